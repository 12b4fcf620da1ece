#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QLatin1String>
#include <QObject>

#include <cstdint>
#include <functional>

// The program's own object on the session bus, through which the thumb buttons' commands reach the
// running program. The desktop file offers them as its actions "Console", "Pause", "Game Mode" and
// "Exit"; each calls
//
//     com.daylume.Daylume.ThumbButton(int32 id)   with id 0, 1, 2 or 3
//
// on the object /com/daylume/Daylume of the bus name com.daylume.Daylume, for example
//
//     gdbus call --session --dest com.daylume.Daylume --object-path /com/daylume/Daylume
//         --method com.daylume.Daylume.ThumbButton 1
//
// (one line)
//
// The object answers at once, with no value, when the id is one of the buttons on offer, and runs
// the button afterwards from the event loop; any other id gets the error
// org.freedesktop.DBus.Error.InvalidArgs. The object only sits on a connection: whoever keeps the
// program to a single instance owns the bus name.
class TThumbButtonService final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.daylume.Daylume")

public:
    static constexpr QLatin1String ServiceName{"com.daylume.Daylume"};
    static constexpr QLatin1String ObjectPath{"/com/daylume/Daylume"};
    static constexpr QLatin1String Interface{"com.daylume.Daylume"};

    // Takes a button's id; false when there is no such button. Runs inside the call, so it should
    // only take note and leave the work to the event loop.
    using THandler = std::function<bool(std::uint32_t iId)>;

    explicit TThumbButtonService(THandler handler, QObject* parent = nullptr);

    // Puts the object on the connection at ObjectPath; false, with a word in the log, when the bus
    // is not connected or the path is taken. The object leaves the connection when it is destroyed.
    bool Export(QDBusConnection& bus);

public Q_SLOTS:
    Q_SCRIPTABLE void ThumbButton(int id);

private:
    THandler FHandler;
};
