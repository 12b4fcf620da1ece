#include "ui/tray.h"

#include "ui/application.h"
#include "ui/info_display.h"
#include "ui/window_log.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

TTray::TTray(const QList<QAction*>& items, QObject* parent) : QObject(parent), FMenu(std::make_unique<QMenu>()) {
    FMenu->setObjectName(QStringLiteral("pmTray"));
    for (QAction* item : items) {
        if (item == nullptr) {
            FMenu->addSeparator();
        } else {
            FMenu->addAction(item);
        }
    }
    if (!items.isEmpty() && items.first() != nullptr) {
        FMenu->setDefaultAction(items.first());
    }
    FIcon = new QSystemTrayIcon(this);
    FIcon->setObjectName(QStringLiteral("trayIcon"));
    FIcon->setContextMenu(FMenu.get());
    connect(FIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Desktops differ: some report a double click, others only a click on the icon.
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) {
            Q_EMIT Activated();
        }
    });
}

TTray::~TTray() {
    // The icon outlives this body (it is a child), the menu does not.
    FIcon->setContextMenu(nullptr);
}

void TTray::Show(const QIcon& icon) {
    FIcon->setIcon(icon);
    // An icon shown on Wayland without a tray only makes the toolkit warn about a signal of the
    // X11 tray.
    const bool tray = QSystemTrayIcon::isSystemTrayAvailable();
    FIcon->setVisible(HasScreen() && (tray || !OnWayland()));
    if (HasScreen() && !tray) {
        // Said once, in the log: many a desktop has no tray by choice, and a box at every start
        // would only nag.
        qCInfo(lcWindow,
               "the desktop has no tray (no StatusNotifierItem host, no X11 notification area): the window "
               "stays on the screen, and closing it ends the program");
    }
}

bool TTray::HoldsWindow() const {
    // Our icon must be in the tray, not just a tray on the desktop: on Wayland the icon is only
    // shown when a tray was there at start, and one that came later has no way back to the window.
    return FIcon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

bool TTray::TakesClose(bool endAsked) const {
    return !endAsked && OnWayland() && HoldsWindow();
}

void TTray::SetChangingItems(const QList<QAction*>& items, QAction* before) {
    for (QAction* item : FChanging) {
        FMenu->removeAction(item);
    }
    if (FChangingEnd == nullptr) {
        FChangingEnd = new QAction(this);
        FChangingEnd->setSeparator(true);
    }
    FMenu->removeAction(FChangingEnd);
    FChanging = items;
    if (!items.isEmpty()) {
        FMenu->insertActions(before, items);
        FMenu->insertAction(before, FChangingEnd);
    }
}

void TTray::SetHint(const QString& title, const QString& notice) {
    // The tray passes every hint on to the desktop, changed or not.
    const QString hint = PlainToolTip(notice.isEmpty() ? title : title + u'\n' + notice);
    if (FIcon->toolTip() != hint) {
        FIcon->setToolTip(hint);
    }
}
