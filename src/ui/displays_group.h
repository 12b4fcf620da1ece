#pragma once

#include "app/daylume_view.h"

#include <QObject>

#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QSpinBox;
class TDisplayList;

// The window's displays group: the list of the displays that follow the curve (the panel first,
// each with the brightness it shows), and the offset and the follows box of the one picked, which
// take input for a monitor only (the panel's difference is the user's hand, and it always follows).
// The group shows only where a monitor joins the panel. What the user sets goes to displays.
class TDisplaysGroup final : public QObject {
    Q_OBJECT

public:
    TDisplaysGroup(QGroupBox* grpDisplays, QComboBox* cbbDisplays, QSpinBox* spnDisplayOffset,
                   QCheckBox* chkDisplayFollows, TDisplayList& displays, QObject* parent = nullptr);

    void Show(const std::vector<TDisplayRow>& rows);

    // Handlers.
    void cbbDisplaysChange();
    void spnDisplayOffsetChange();
    void chkDisplayFollowsClick();

private:
    void ShowPicked();
    // The display picked in the list; nullptr when there is none.
    const TDisplayRow* Picked() const;

    QGroupBox* FGroup;
    QComboBox* FList;
    QSpinBox* FOffset;
    QCheckBox* FFollows;
    TDisplayList& FDisplays;
    std::vector<TDisplayRow> FRows;
    QString FListToolTip;  // the list's own, shown while no monitor that cannot be reached is picked
};
