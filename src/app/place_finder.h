#pragma once

#include "core/app_state.h"
#include "scripting/location_query.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TConsoleIO;
class TSystemLocation;

// Where the full location query takes the place from, after the place the user typed: the system's
// location service while it answers, else the script's own lookup. It also decides what the start
// runs first and when the full query follows.
//
// Without the service (none given, or switched off in the settings) the start runs as it always
// did: from a known place the local query first, and the full query (the lookup) once the fade to
// the first brightness is over; without one, the full query at once.
//
// With it, and no place typed in, no lookup leaves the machine while the service answers. The start runs the local
// query from the known place (or nothing, when no place is known: no curve until the service answers) and asks the
// service. Its first place is applied with a new curve when it names another place (to the decimals the window shows),
// or when no curve could be made before; each later one (the machine travelled) makes a new curve. When the service is
// refused, absent or gives no place in time, one line in the console and the log says why, and the full query runs with
// the script's lookup; a place the service finds later still counts.
class TPlaceFinder : public QObject {
    Q_OBJECT

public:
    // What the start sequence runs first.
    enum class TFirst { Local, Full, Nothing };

    // Makes the service's client; unset: none. nullptr: there is no system bus (which is said).
    using TCreateSystemLocation = std::function<std::unique_ptr<TSystemLocation>()>;

    // console: the scripts' console, where the fallback is told; nullptr: none.
    TPlaceFinder(const TAppState& state, TLocationQuery& query, TCreateSystemLocation createSystem, TConsoleIO* console,
                 QObject* parent = nullptr);
    ~TPlaceFinder() override;

    // The start sequence begins: unless a place is typed in or the settings switch it off
    // (state.SystemLocation), makes the service's client and asks it; tells what to run first.
    // LookUp follows later when the full query is due.
    TFirst Begin(int fadeMSecs);
    // "Manual Location" ticked: the service is not asked any more (the typed place holds, and the
    // service need not know where the machine is); unticked after the start: it is asked again.
    void ManualChanged(bool manual);
    // No curve can be made before the service answers: no place is known yet.
    bool AwaitsPlace() const;

Q_SIGNALS:
    // The full query is due now, from the event loop (then the first cycle's catch-up).
    void LookUp();

private:
    // Makes the service's client when it is to be asked and has not been made, and starts it; false
    // when there is none.
    bool Ask();
    void LookUpSoon();
    // One line in the console and the log: why the script looks the place up.
    void Say(const QString& why);
    void Found(double latitude, double longitude);
    void Unavailable(const QString& why);

    const TAppState& FState;
    TLocationQuery& FQuery;
    TCreateSystemLocation FCreateSystem;
    std::unique_ptr<TSystemLocation> FSystem;
    bool FTriedClient = false;
    TConsoleIO* FConsole;
    QDeadlineTimer FFadeOver;  // when the fade to the first brightness is over
};
