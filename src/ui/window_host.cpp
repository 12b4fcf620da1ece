/*
 * Stands in for the main window until one is made, and passes the program's calls on to it
 * afterwards. Without a window the setters store the last value told; Window() builds the window
 * on first demand, replays those values into it and hands it the console lines. A call such as
 * UpdateChart, which has nothing to store, is dropped meanwhile. The tray icon, its menu and its
 * hint are served in both states, so a program waiting in the tray still shows its modes and
 * monitors there.
 */
#include "ui/window_host.h"

#include "app/daylume.h"
#include "core/translation.h"
#include "scripting/console_io.h"
#include "ui/application.h"
#include "ui/main_form.h"
#include "ui/resource_icons.h"
#include "ui/tray.h"

#include <QAction>
#include <QApplication>

#include <algorithm>

// What scripts print: kept (the last lines, as the memo keeps them) until the window is made, then
// handed to its console page, which takes every line after.
class TWindowHost::TConsoleRelay final : public ConsoleOutput {
public:
    void AddLine(const QString& line) override {
        if (FPage != nullptr) {
            FPage->AddLine(line);
        } else {
            FKept.AddLine(line);
        }
    }
    // The kept lines are replayed before FPage is set, so the page gets the old lines first and
    // later ones after them, in the order printed.
    void HandTo(ConsoleOutput* page) {
        for (const QString& line : FKept.Lines()) {
            page->AddLine(line);
        }
        FKept.Clear();
        FPage = page;
    }

private:
    TConsoleLines FKept;
    ConsoleOutput* FPage = nullptr;
};

TWindowHost::TWindowHost(TDaylume& app) : FApp(app), FConsole(std::make_unique<TConsoleRelay>()) {
    FShowWindowItem = AddItem("miShowWindow", N_("Show Window"), "ShowWindow", false);
    FConsoleItem = AddItem("miConsoleInfo", N_("Console Info"), "ConsoleView", true);
    FPauseItem = AddItem("miPauseMode", N_("Pause Mode"), "PauseMode", true);
    FGameItem = AddItem("miGameMode", N_("Game Mode"), "GameMode", true);
    FExitItem = AddItem("miExit", N_("Exit"), "Exit", false);
    connect(FShowWindowItem, &QAction::triggered, this, &TWindowHost::miShowWindowClick);
    connect(FConsoleItem, &QAction::triggered, this, &TWindowHost::miConsoleInfoClick);
    connect(FPauseItem, &QAction::triggered, this, &TWindowHost::miPauseModeClick);
    connect(FGameItem, &QAction::triggered, this, &TWindowHost::miGameModeClick);
    connect(FExitItem, &QAction::triggered, this, &TWindowHost::miExitClick);
    FTray =
        new TTray({FShowWindowItem, nullptr, FConsoleItem, nullptr, FPauseItem, FGameItem, nullptr, FExitItem}, this);
    connect(FTray, &TTray::Activated, this, &TWindowHost::trayIconDblClick);
    // Last, since the view's calls reach the tray and the menu items, which must exist by then.
    FApp.SetView(this);
}

TWindowHost::~TWindowHost() {
    // The placement is kept from the window, so the way out runs before it goes.
    FApp.Destroy();
    // After Destroy, which still needs the view for the placement, and before the window goes, so
    // that the program has no view left to call while the window is torn down.
    FApp.SetView(nullptr);
    FForm.reset();
}

QAction* TWindowHost::AddItem(const char* name, const char* text, const char* glyph, bool checkable) {
    auto* item = new QAction(ResourceIcon(QLatin1String(glyph)), Translate(text), this);
    item->setObjectName(QLatin1String(name));
    item->setCheckable(checkable);
    return item;
}

TMainForm& TWindowHost::Window() {
    if (FForm) {
        return *FForm;
    }
    FForm = std::make_unique<TMainForm>(FApp, *FTray);
    // FForm is already set here, so a call that comes back to this host during the replay goes to
    // the window instead of into the kept values.
    TMainForm& form = *FForm;
    // In the order the program tells a new view at its start.
    if (FPlace) {
        form.MoveTo(FPlace->x(), FPlace->y());
    }
    if (!FTitle.isEmpty()) {
        form.SetTitle(FTitle);
    }
    if (!FIcon.isNull()) {
        form.setWindowIcon(FIcon);
    }
    // Unset means the program has said nothing about the trackbars, and they stay as the window
    // built them; that is not the same as 0.
    if (FTrackbarStep) {
        if (*FTrackbarStep > 0) {
            form.EnableTrackbars(*FTrackbarStep);
        } else {
            form.DisableTrackbars();
        }
    }
    for (TTrackbar trackbar : {TTrackbar::BrightCur, TTrackbar::BrightMin, TTrackbar::BrightMax}) {
        if (const std::optional<int> position = FPositions[IndexOf(trackbar)]) {
            form.SetTrackbarPosition(trackbar, *position);
        }
    }
    if (FSettings) {
        form.ShowSettings(FSettings->IntervalItem, FSettings->BatteryOption, FSettings->ManualLocation);
    }
    if (FModes) {
        form.ShowModes(FModes->Console, FModes->Pause, FModes->Game);
    }
    if (FLocation) {
        form.ShowLocation(FLocation->first, FLocation->second);
    }
    if (FDisplays) {
        form.ShowDisplays(*FDisplays);
    }
    FConsole->HandTo(form.Console());
    // Earlier DisplayInfo calls reached only the tray, so the new window is told once here, after
    // the values above are in place.
    form.DisplayInfo();
    return form;
}

void TWindowHost::Show() {
    Window().show();
}

void TWindowHost::MoveTo(int left, int top) {
    if (FForm) {
        FForm->MoveTo(left, top);
    } else {
        FPlace = QPoint(left, top);
    }
}

std::optional<QRect> TWindowHost::FrameGeometry() const {
    if (!FForm) {
        return std::nullopt;
    }
    return FForm->frameGeometry();
}

// A Wayland client is not told where its window is on the screen, so a position read there means
// nothing.
bool TWindowHost::KnowsPosition() const {
    return !OnWayland();
}

bool TWindowHost::HasTray() const {
    return FTray->HoldsWindow();
}

void TWindowHost::SetTitle(const QString& title) {
    QApplication::setApplicationDisplayName(title);
    FTitle = title;
    // The tray gets the translated title, while the window and the application name get the title
    // as it came.
    FTrayTitle = Translate(title.toUtf8().constData());
    ShowTrayHint();
    if (FForm) {
        FForm->SetTitle(title);
    }
}

void TWindowHost::SetWindowIcon(const QIcon& icon) {
    if (FForm) {
        FForm->setWindowIcon(icon);
    } else {
        FIcon = icon;
    }
}

int TWindowHost::TrackbarPosition(TTrackbar trackbar) const {
    if (FForm) {
        return FForm->TrackbarPosition(trackbar);
    }
    return FPositions[IndexOf(trackbar)].value_or(0);
}

void TWindowHost::SetTrackbarPosition(TTrackbar trackbar, int position) {
    if (FForm) {
        FForm->SetTrackbarPosition(trackbar, position);
    } else {
        // TrackbarPosition reads this value back while there is no window, so it is kept in range
        // here: 120 is kept as 100, -5 as 0.
        FPositions[IndexOf(trackbar)] = std::clamp(position, 0, 100);
    }
}

void TWindowHost::EnableTrackbars(int step) {
    if (FForm) {
        FForm->EnableTrackbars(step);
    } else {
        FTrackbarStep = step;
    }
}

void TWindowHost::DisableTrackbars() {
    if (FForm) {
        FForm->DisableTrackbars();
    } else {
        FTrackbarStep = 0;
        // Window() replays the positions after the step, so without this the old positions would
        // be set again on the disabled trackbars.
        FPositions.fill(0);
    }
}

void TWindowHost::ShowSettings(int intervalItem, std::uint8_t batteryOption, bool manualLocation) {
    // HasTray needs a visible icon, so the icon is put in the tray here whether or not there is a
    // window.
    FTray->Show(ResourceIcon(QStringLiteral("MAINICON")));
    if (FForm) {
        FForm->ShowSettings(intervalItem, batteryOption, manualLocation);
    } else {
        FSettings = TShownSettings{intervalItem, batteryOption, manualLocation};
    }
}

void TWindowHost::DisplayInfo() {
    ShowTrayHint();
    if (FForm) {
        FForm->DisplayInfo();
    }
}

void TWindowHost::UpdateChart() {
    if (FForm) {
        FForm->UpdateChart();
    }
}

// Items are reused by monitor id, so a change of name or check mark leaves the menu's structure
// alone. The menu is rebuilt only when the list of items or its order differs: with items for A
// and B, rows for the panel and A give one item against two, so A is put in anew and B is dropped.
void TWindowHost::ShowDisplays(const std::vector<TDisplayRow>& rows) {
    std::vector<std::pair<QString, QAction*>> items;
    for (const TDisplayRow& row : rows) {
        if (row.Id.isEmpty()) {
            continue;  // the panel follows as long as the curve runs; Pause is its switch
        }
        const auto known = std::find_if(FDisplayItems.begin(), FDisplayItems.end(),
                                        [&row](const auto& item) { return item.first == row.Id; });
        QAction* item = known != FDisplayItems.end() ? known->second : nullptr;
        if (item == nullptr) {
            item = new QAction(this);
            item->setCheckable(true);
            const QString id = row.Id;
            // The id is copied into the handler, since rows belongs to the caller and the item
            // outlives this call.
            connect(item, &QAction::triggered, this, [this, id](bool on) { FApp.Displays().SetFollows(id, on); });
        }
        item->setText(row.Name);
        // setChecked does not emit triggered, so showing the state does not call SetFollows back.
        item->setChecked(row.Follows);
        items.emplace_back(row.Id, item);
    }
    const bool same = items.size() == FDisplayItems.size() &&
                      std::equal(items.begin(), items.end(), FDisplayItems.begin(),
                                 [](const auto& a, const auto& b) { return a.second == b.second; });
    if (!same) {
        QList<QAction*> actions;
        for (const auto& [id, item] : items) {
            actions << item;
        }
        // The tray still holds the old items and takes them out of the menu here, so this comes
        // before any of them is given up.
        FTray->SetChangingItems(actions, FExitItem);
        for (const auto& [id, item] : FDisplayItems) {
            if (std::none_of(items.begin(), items.end(),
                             [item = item](const auto& kept) { return kept.second == item; })) {
                // Deferred, so that the item stays valid should this run from within its own
                // triggered signal.
                item->deleteLater();
            }
        }
        FDisplayItems = std::move(items);
    }
    if (FForm) {
        FForm->ShowDisplays(rows);
    } else {
        // Kept whole, with the row that has no id: only the tray menu leaves that one out.
        FDisplays = rows;
    }
}

void TWindowHost::ShowModes(bool console, bool pause, bool game) {
    FConsoleItem->setChecked(console);
    FPauseItem->setChecked(pause);
    FGameItem->setChecked(game);
    if (FForm) {
        FForm->ShowModes(console, pause, game);
    } else {
        FModes = TShownModes{console, pause, game};
    }
}

void TWindowHost::ShowPreview(bool running) {
    // The preview is started from the window: it is there.
    if (FForm) {
        FForm->ShowPreview(running);
    }
    if (!running) {
        ShowTrayHint();
    }
}

// The notice is asked for at each call and not kept, so a new one reaches the tray only with
// SetTitle, DisplayInfo or the end of a preview.
void TWindowHost::ShowTrayHint() {
    FTray->SetHint(FTrayTitle, FApp.Notice());
}

ConsoleOutput* TWindowHost::Console() {
    // The relay, not the window's page: the pointer stays the same when the window is made, so a
    // caller may hold it from before.
    return FConsole.get();
}

QString TWindowHost::AskForLine() {
    // The box's parent, even while the window waits in the tray.
    return Window().AskForLine();
}

void TWindowHost::EndLineInput() {
    // AskForLine makes the window before it asks, so without a window no box is waiting.
    if (FForm) {
        FForm->EndLineInput();
    }
}

void TWindowHost::ShowError(const QString& message) {
    ShowErrorBox(message, FApp.State().AppTitle);
}

void TWindowHost::ShowWindow() {
    Window().ShowWindow();
}

void TWindowHost::CloseWindow() {
    if (FForm) {
        // With a window, the closing is left to it; without one the program is asked directly, and
        // if MayClose refuses, nothing happens and it runs on.
        FForm->CloseWindow();
    } else if (FApp.MayClose()) {
        // Nothing to close but the program.
        QCoreApplication::quit();
    }
}

void TWindowHost::ShowLocation(const QString& latitude, const QString& longitude) {
    if (FForm) {
        FForm->ShowLocation(latitude, longitude);
    } else {
        FLocation = std::pair{latitude, longitude};
    }
}

void TWindowHost::miShowWindowClick() {
    trayIconDblClick();
}

// The click has already flipped the item's own check mark; ShowModes then sets it to the mode the
// program reports.
void TWindowHost::miConsoleInfoClick() {
    FApp.Command(TCommand::Console);
}

void TWindowHost::miPauseModeClick() {
    FApp.Command(TCommand::Pause);
}

void TWindowHost::miGameModeClick() {
    FApp.Command(TCommand::Game);
}

void TWindowHost::miExitClick() {
    CloseWindow();
}

void TWindowHost::trayIconDblClick() {
    ShowWindow();
}
