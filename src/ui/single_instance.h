#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

// One Daylume per desktop session, so that two never fight over the panel. The first start owns
// the session bus name and offers an object at InstancePath; a later start hands over to it — the
// running one shows its window, or runs the desktop action the later start was given — and ends.
class TInstanceService final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.daylume.Daylume.Instance")

public:
    static constexpr QLatin1String ServiceName{"com.daylume.Daylume"};
    static constexpr QLatin1String InstancePath{"/com/daylume/Daylume/Instance"};
    static constexpr QLatin1String InstanceInterface{"com.daylume.Daylume.Instance"};

    // show: bring the window to the front; action: run the thumb-button dispatcher with the id
    // (0 console, 1 pause, 2 game mode, 3 exit). Both run from the event loop, after the caller
    // has its answer.
    TInstanceService(std::function<void()> show, std::function<void(int)> action, QObject* parent = nullptr);

    // Puts the object on the connection; false when the bus is not connected or the path is taken.
    bool Export(QDBusConnection& bus);

public Q_SLOTS:
    Q_SCRIPTABLE void Show();
    Q_SCRIPTABLE void Action(int id);

private:
    std::function<void()> FShow;
    std::function<void(int)> FAction;
};

// The desktop action of a start: "--action=console", "pause", "game" or "exit" give 0 .. 3;
// no value without one (or for an unknown one).
std::optional<int> ActionFromArguments(const QStringList& arguments);

enum class TInstanceClaim {
    Claimed,     // this start is the session's Daylume (also when there is no session bus)
    HandedOver,  // a running Daylume took the start over; this one ends
    NoAnswer,    // a Daylume owns the name but does not answer
};

// Claims the session for this start, or hands the start over to the Daylume that has it.
TInstanceClaim ClaimInstance(QDBusConnection& bus, std::optional<int> action);
