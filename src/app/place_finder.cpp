#include "app/place_finder.h"

#include "app/app_log.h"
#include "core/app_state.h"
#include "core/translation.h"
#include "platform/system_location.h"
#include "scripting/console_io.h"

#include <QTimer>

TPlaceFinder::TPlaceFinder(const TAppState& state, TLocationQuery& query, TCreateSystemLocation createSystem,
                           TConsoleIO* console, QObject* parent)
    : QObject(parent), FState(state), FQuery(query), FCreateSystem(std::move(createSystem)), FConsole(console) {}

TPlaceFinder::~TPlaceFinder() = default;

TPlaceFinder::TFirst TPlaceFinder::Begin(int fadeMSecs) {
    FFadeOver.setRemainingTime(fadeMSecs);
    const bool known = FState.Geo.lat != 0.0f || FState.Geo.long_ != 0.0f;
    if (FState.ManualLocation) {
        return TFirst::Full;
    }
    if (Ask()) {
        return known ? TFirst::Local : TFirst::Nothing;
    }
    if (!known) {
        return TFirst::Full;
    }
    // The lookup's network modules and answer take longer than all the rest of the start (seconds on
    // a slow network), and it holds the event loop while it runs: the first brightness comes from
    // the known place, and the lookup follows once the fade to it is over.
    LookUpSoon();
    return TFirst::Local;
}

bool TPlaceFinder::AwaitsPlace() const {
    return FQuery.SystemPlace().Kind == TSystemPlace::TKind::Coming && FState.Geo.lat == 0.0f &&
           FState.Geo.long_ == 0.0f && !FState.ManualLocation;
}

void TPlaceFinder::ManualChanged(bool manual) {
    if (manual) {
        if (FSystem) {
            FSystem->Stop();
        }
        FQuery.SetSystemPlace({});
    } else if (FState.Started) {
        Ask();
    }
}

bool TPlaceFinder::Ask() {
    if (!FSystem && FCreateSystem && FState.SystemLocation && !FTriedClient) {
        FTriedClient = true;
        FSystem = FCreateSystem();
        if (!FSystem) {
            Say(QStringLiteral("there is no system bus"));
            return false;
        }
        connect(FSystem.get(), &TSystemLocation::Fix, this,
                [this](double latitude, double longitude, double) { Found(latitude, longitude); });
        connect(FSystem.get(), &TSystemLocation::Unavailable, this, &TPlaceFinder::Unavailable);
    }
    if (!FSystem) {
        return false;
    }
    if (!FSystem->Running()) {
        FQuery.SetSystemPlace({TSystemPlace::TKind::Coming});
        FSystem->Start();
    }
    return true;
}

void TPlaceFinder::Found(double latitude, double longitude) {
    const bool waited = FQuery.SystemPlace().Kind == TSystemPlace::TKind::Coming;
    const bool noCurve = FState.Geo.lat == 0.0f && FState.Geo.long_ == 0.0f;
    const bool moved = MovesPlace(FState, latitude, longitude);
    FQuery.SetSystemPlace({TSystemPlace::TKind::Found, latitude, longitude});
    if (FState.ManualLocation) {
        return;
    }
    // After a fallback the curve may have come from the script's lookup elsewhere; a place the
    // service found is the better one.
    if (moved || (waited && noCurve)) {
        qCInfo(lcApp, "the location service places the machine at %.2f, %.2f: a new curve", latitude, longitude);
        LookUpSoon();
    }
}

void TPlaceFinder::Unavailable(const QString& why) {
    if (FQuery.SystemPlace().Kind != TSystemPlace::TKind::Coming) {
        return;
    }
    FQuery.SetSystemPlace({});
    Say(why);
    LookUpSoon();
}

void TPlaceFinder::Say(const QString& why) {
    QString line =
        Translate("The system's location service cannot tell the place (%s); the location script looks it up.");
    if (FConsole != nullptr && FConsole->Output() != nullptr) {
        FConsole->Output()->AddLine(line.replace(QStringLiteral("%s"), why).left(TConsoleLineSplitter::MaxLineLength));
    }
    qCInfo(lcApp, "the system's location service cannot tell the place (%s); the location script looks it up",
           qUtf8Printable(why));
}

void TPlaceFinder::LookUpSoon() {
    // A query holds the event loop while it runs: not while the first brightness fades in.
    QTimer::singleShot(std::chrono::milliseconds(FFadeOver.remainingTime()), this, &TPlaceFinder::LookUp);
}
