#pragma once

#include <QString>

class QLabel;
class QStatusBar;
struct TInfoTexts;

// The window's status bar: panel 0 for what the program has to say about the panel (or the
// preview's text), panels 1 to 3 for the longitude, the latitude and the place. The panels keep
// fixed widths, except that a notice in panel 0 borrows what the place panel does not need, so that
// it can be read.
class TStatusBar {
public:
    // The widths of the panels 1 to 3; panel 0 takes the rest on the left.
    static constexpr int PanelWidths[4] = {0, 96, 96, 256};

    // Makes the four panels ("statusPanel0" .. "statusPanel3") in bar.
    explicit TStatusBar(QStatusBar* bar);

    // Panels 1 to 3 and the bar's hint.
    void ShowPlace(const TInfoTexts& texts);
    // Panel 0 with its hint (the panel is narrow; its hint has the whole text); empty: nothing.
    // While the preview runs it shows the preview's text instead, and the notice after it.
    void ShowNotice(const QString& notice);
    void ShowPreview(bool running);
    // Lays the panels out again for the bar's width and their texts.
    void Fit();

private:
    QStatusBar* FBar;
    QLabel* FPanels[4] = {};
    QString FNotice;
    bool FPreviewing = false;
};
