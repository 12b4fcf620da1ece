#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QAction;
class QIcon;
class QMenu;
class QSystemTrayIcon;

// The program's icon in the desktop's tray (notification area) and its menu, and the one rule of
// whether the window may hide there: only where our icon is in a tray, or the user could never get
// the window back.
class TTray final : public QObject {
    Q_OBJECT

public:
    // items: the menu's entries in order, nullptr for a separator; the first is the default, which
    // a click on the icon runs as well.
    explicit TTray(const QList<QAction*>& items, QObject* parent = nullptr);
    ~TTray() override;

    // Puts the icon in the tray where there is one to show it in. The invisible platforms have no
    // tray at all, and on Wayland the toolkit looks for one only now, at start (an X11 desktop's
    // tray may come later, and the icon then appears in it). Without a tray it says so once, in
    // the log.
    void Show(const QIcon& icon);
    // Whether the window may hide in the tray now: our icon is shown and a tray holds it.
    bool HoldsWindow() const;
    // Whether a close of the window only hides it in the tray: on Wayland a client is never told
    // that its window was minimised, so the close box (endAsked false: the compositor's, not the
    // program's own Exit) takes it into the tray there instead.
    bool TakesClose(bool endAsked) const;
    // The icon's hint: the title, and the notice on a line below when there is one.
    void SetHint(const QString& title, const QString& notice);
    // Items of the menu that come and go (one per external monitor), put before the item before,
    // with a separator after them; those given last time leave the menu (they stay their owner's).
    void SetChangingItems(const QList<QAction*>& items, QAction* before);

Q_SIGNALS:
    // A click or double click on the icon.
    void Activated();

private:
    // Not a child of the window: the preview disables the window, and tray commands are meant to
    // run meanwhile.
    std::unique_ptr<QMenu> FMenu;
    QSystemTrayIcon* FIcon = nullptr;
    QList<QAction*> FChanging;
    QAction* FChangingEnd = nullptr;  // the separator after the changing items
};
