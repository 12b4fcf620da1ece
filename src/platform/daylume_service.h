#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QLatin1String>
#include <QObject>

#include <functional>

// The program's one object on the session bus, under the session's one name for it. Its interface,
// com.daylume.Daylume, is described in resources/dbus/com.daylume.Daylume.xml, from which the
// adaptor that puts this object on the bus and the proxy a later start calls it through are made.
//
//  - Show() brings the window to the front: what a later start asks for when it has no action.
//  - Action(int32 id) runs a desktop action (ActionConsole .. ActionExit): what a later start with
//    "--action=…" asks for. Any other id gets org.freedesktop.DBus.Error.InvalidArgs.
//
// Every call is answered at once, before its work runs from the event loop: the exit action ends
// the program, and the console may lead into a script that waits for input, while the caller waits
// for its answer.
//
// The object only sits on a connection; ClaimInstance owns the bus name.
class TDaylumeService final : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    static constexpr QLatin1String ServiceName{"com.daylume.Daylume"};
    static constexpr QLatin1String ObjectPath{"/com/daylume/Daylume"};

    // The desktop actions, by id; their names on the command line are those of ParseCommandLine.
    static constexpr int ActionConsole = 0;
    static constexpr int ActionPause = 1;
    static constexpr int ActionGame = 2;
    static constexpr int ActionExit = 3;

    // show and action run from the event loop, after the caller has its answer; action gets one of
    // the ids above.
    TDaylumeService(std::function<void()> show, std::function<void(int id)> action, QObject* parent = nullptr);

    // Puts the object on the connection at ObjectPath; false when the bus is not connected (which
    // ClaimInstance has told already) or, with a word in the log, when the path is taken. The object
    // leaves the connection when it is destroyed.
    bool Export(QDBusConnection& bus);

public Q_SLOTS:
    void Show();
    void Action(int id);

private:
    void Refuse(const QString& why);

    std::function<void()> FShow;
    std::function<void(int)> FAction;
};
