/*
 * Fills a combo box with display rows and edits the offset and the follows setting of the one
 * picked. Rows arrive through Show, which keeps a copy in the same order as the list's entries, so
 * the current index leads from an entry to its row. ShowPicked carries that row into the offset
 * box and the check box, and the two edit handlers carry the user's changes out to the display
 * list under the row's Id.
 */
#include "ui/displays_group.h"

#include "app/display_list.h"
#include "core/translation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>

TDisplaysGroup::TDisplaysGroup(QGroupBox* grpDisplays, QComboBox* cbbDisplays, QSpinBox* spnDisplayOffset,
                               QCheckBox* chkDisplayFollows, TDisplayList& displays, QObject* parent)
    : QObject(parent),
      FGroup(grpDisplays),
      FList(cbbDisplays),
      FOffset(spnDisplayOffset),
      FFollows(chkDisplayFollows),
      FDisplays(displays),
      FListToolTip(cbbDisplays->toolTip()) {
    // Shown once a monitor joins the panel.
    FGroup->setVisible(false);
    connect(FList, &QComboBox::currentIndexChanged, this, &TDisplaysGroup::cbbDisplaysChange);
    // The spin box reports values set by code too, so ShowPicked blocks its signals; clicked comes
    // from the user alone, so setting the check box needs no blocker.
    connect(FOffset, &QSpinBox::valueChanged, this, &TDisplaysGroup::spnDisplayOffsetChange);
    connect(FFollows, &QCheckBox::clicked, this, &TDisplaysGroup::chkDisplayFollowsClick);
}

void TDisplaysGroup::Show(const std::vector<TDisplayRow>& rows) {
    // A copy, since Picked points into FRows, which is replaced below.
    const TDisplayRow picked = Picked() != nullptr ? *Picked() : TDisplayRow{};
    // This comes every minute: the same displays only get their texts, so that an open list stays
    // open and keeps its place.
    const bool same =
        rows.size() == FRows.size() &&
        std::equal(rows.begin(), rows.end(), FRows.begin(), [](const TDisplayRow& a, const TDisplayRow& b) {
            return a.Id == b.Id && a.Name == b.Name && a.Problem == b.Problem;
        });
    FRows = rows;
    // Clearing and filling would move the current index and call cbbDisplaysChange halfway;
    // ShowPicked runs once at the end instead.
    const QSignalBlocker blocker(FList);
    if (!same) {
        FList->clear();
    }
    int index = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TDisplayRow& row = rows[i];
        // A row named Desk with the value 66 reads "Desk  66%"; without a value the name stands
        // alone.
        QString text = row.Value ? QStringLiteral("%1  %2%").arg(row.Name).arg(*row.Value) : row.Name;
        if (!row.Problem.isEmpty()) {
            text = Translate("%1 (cannot be reached)").arg(row.Name);
        }
        if (same) {
            FList->setItemText(static_cast<int>(i), text);
        } else {
            FList->addItem(text);
            FList->setItemData(static_cast<int>(i), row.Problem, Qt::ToolTipRole);
        }
        // Stays 0, the first row, when the display picked before is gone.
        index = row.Id == picked.Id && row.Name == picked.Name ? static_cast<int>(i) : index;
    }
    if (!same) {
        FList->setCurrentIndex(rows.empty() ? -1 : index);
    }
    FGroup->setVisible(rows.size() > 1);
    ShowPicked();
}

// The pointer leads into FRows and holds until the next Show.
const TDisplayRow* TDisplaysGroup::Picked() const {
    const int index = FList->currentIndex();
    return index >= 0 && index < static_cast<int>(FRows.size()) ? &FRows[static_cast<std::size_t>(index)] : nullptr;
}

void TDisplaysGroup::ShowPicked() {
    const TDisplayRow* row = Picked();
    // A row with an empty Id is the panel, whose settings are shown but locked.
    const bool monitor = row != nullptr && !row->Id.isEmpty();
    // The offset is not set again under the user's hands while they type one.
    if (!FOffset->hasFocus()) {
        const QSignalBlocker blocker(FOffset);
        FOffset->setValue(row != nullptr ? row->Offset : 0);
    }
    FFollows->setChecked(row == nullptr || row->Follows);
    FOffset->setEnabled(monitor);
    FFollows->setEnabled(monitor);
    // What to do for a monitor that cannot be reached is read where it is listed.
    FList->setToolTip(row != nullptr && !row->Problem.isEmpty() ? row->Problem : FListToolTip);
}

void TDisplaysGroup::cbbDisplaysChange() {
    ShowPicked();
}

void TDisplaysGroup::spnDisplayOffsetChange() {
    if (const TDisplayRow* row = Picked()) {
        FDisplays.SetOffset(row->Id, FOffset->value());
    }
}

void TDisplaysGroup::chkDisplayFollowsClick() {
    if (const TDisplayRow* row = Picked()) {
        FDisplays.SetFollows(row->Id, FFollows->isChecked());
    }
}
