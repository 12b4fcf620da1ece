#pragma once

#include "app/daylume_view.h"

#include <QIcon>
#include <QObject>
#include <QPoint>

#include <array>
#include <memory>
#include <optional>
#include <utility>

class QAction;
class TDaylume;
class TMainForm;
class TTray;

// The program's view for the whole run: the tray icon and its menu, and the window, which is made
// only when it is first needed (shown, or a script's input box wants its parent). A start in the
// tray at login makes no window at all until the user opens it; until then this keeps what the
// program has told the view, and the window, once made, starts out showing it. Everything said
// after that goes straight to the window.
class TWindowHost final : public QObject, public DaylumeView {
    Q_OBJECT

public:
    // Builds the tray and makes this app's view.
    explicit TWindowHost(TDaylume& app);
    // Ends the program's way out (if main has not) while the window, if made, still exists.
    ~TWindowHost() override;

    // The window, made (hidden) if it was not yet.
    TMainForm& Window();
    // The window, or nullptr while it has not been made.
    TMainForm* MadeWindow() const { return FForm.get(); }
    // The window as a start that does not wait in the tray shows it.
    void Show();

    // DaylumeView
    void MoveTo(int left, int top) override;
    std::optional<QRect> FrameGeometry() const override;
    bool KnowsPosition() const override;
    bool HasTray() const override;
    void SetTitle(const QString& title) override;
    void SetWindowIcon(const QIcon& icon) override;
    int TrackbarPosition(TTrackbar trackbar) const override;
    void SetTrackbarPosition(TTrackbar trackbar, int position) override;
    void EnableTrackbars(int step) override;
    void DisableTrackbars() override;
    void ShowSettings(int intervalItem, std::uint8_t batteryOption, bool manualLocation) override;
    void DisplayInfo() override;
    void UpdateChart() override;
    void ShowDisplays(const std::vector<TDisplayRow>& rows) override;
    void ShowModes(bool console, bool pause, bool game) override;
    void ShowPreview(bool running) override;
    ConsoleOutput* Console() override;
    QString AskForLine() override;
    void EndLineInput() override;
    void ShowError(const QString& message) override;
    void ShowWindow() override;
    void CloseWindow() override;
    void ShowLocation(const QString& latitude, const QString& longitude) override;

    // The tray menu's handlers, and a click on the icon.
    void miShowWindowClick();
    void miConsoleInfoClick();
    void miPauseModeClick();
    void miGameModeClick();
    void miExitClick();
    void trayIconDblClick();

private:
    struct TShownSettings {
        int IntervalItem;
        std::uint8_t BatteryOption;
        bool ManualLocation;
    };
    struct TShownModes {
        bool Console;
        bool Pause;
        bool Game;
    };
    class TConsoleRelay;

    QAction* AddItem(const char* name, const char* text, const char* glyph, bool checkable);
    // The tray's hint: the title, and under it what the program has to say about the panel.
    void ShowTrayHint();

    TDaylume& FApp;
    QAction* FShowWindowItem;
    QAction* FConsoleItem;
    QAction* FPauseItem;
    QAction* FGameItem;
    QAction* FExitItem;
    TTray* FTray;
    std::unique_ptr<TConsoleRelay> FConsole;
    QString FTrayTitle;

    // What the window is to show when it is made; the window itself holds it from then on.
    QString FTitle;
    QIcon FIcon;
    std::optional<QPoint> FPlace;
    std::optional<int> FTrackbarStep;  // 0: the trackbars are disabled
    std::array<std::optional<int>, 3> FPositions;
    std::optional<TShownSettings> FSettings;
    std::optional<TShownModes> FModes;
    std::optional<std::pair<QString, QString>> FLocation;
    std::optional<std::vector<TDisplayRow>> FDisplays;
    // The tray's check item of each external monitor ("follows the curve"), by monitor id.
    std::vector<std::pair<QString, QAction*>> FDisplayItems;

    // Last, so that it goes first: it reaches the tray and the console relay.
    std::unique_ptr<TMainForm> FForm;
};
