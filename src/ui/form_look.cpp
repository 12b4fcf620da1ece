/*
 * Adjusts the built form by code: it widens the interval box to fit its texts, shifting what
 * stands beside it, and gives six buttons their icons.
 */
#include "ui/form_look.h"

#include "ui/resource_icons.h"
// The generated set-up code translates through UiTranslate.
#include "ui/form_translation.h"
#include "ui_main_form.h"

#include <algorithm>
#include <utility>

void FitIntervalBox(Ui::TMainForm& ui) {
    ui.cbbCheckIntervalUnit->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // A hint of 110 against a width of 96 gives 14, which the box and the group gain and both
    // buttons move by. A second call finds nothing left to grow while the font and the entries
    // stay the same.
    const int grow = std::max(0, ui.cbbCheckIntervalUnit->sizeHint().width() - ui.cbbCheckIntervalUnit->width());
    if (grow == 0) {
        return;
    }
    ui.cbbCheckIntervalUnit->resize(ui.cbbCheckIntervalUnit->width() + grow, ui.cbbCheckIntervalUnit->height());
    for (QWidget* button : {static_cast<QWidget*>(ui.btnIntervalPreview), static_cast<QWidget*>(ui.btnCheckManual)}) {
        button->move(button->x() + grow, button->y());
    }
    ui.grpInterval->resize(ui.grpInterval->width() + grow, ui.grpInterval->height());
}

void SetGlyphs(Ui::TMainForm& ui) {
    const std::pair<QAbstractButton*, const char*> buttons[] = {
        {ui.btnIntervalPreview, "Preview"}, {ui.btnCheckManual, "Reload"}, {ui.btnConsoleInfo, "ConsoleView"},
        {ui.btnPauseMode, "PauseMode"},     {ui.btnGameMode, "GameMode"},  {ui.btnExit, "Exit"},
    };
    for (const auto& [button, name] : buttons) {
        button->setIcon(ResourceIcon(QLatin1String(name)));
    }
}
