/*
 * Searches for monitors once on construction and again whenever the settle timer runs out, giving
 * the result to TMonitors::Refresh. Device events only restart that single-shot timer, so a burst
 * of them ends in one search. Backlight events bypass it and go straight to TMonitors::Recheck.
 */
#include "display/monitor_finder.h"

#include "display/monitor_watch.h"
#include "display/monitors.h"

TMonitorFinder::TMonitorFinder(TMonitors& monitors, TFind find, const TCreateWatch& createWatch, QObject* parent)
    : QObject(parent), FMonitors(monitors), FFind(std::move(find)), FWatch(createWatch ? createWatch() : nullptr) {
    FSettle.setSingleShot(true);
    FSettle.setInterval(Settle);
    connect(&FSettle, &QTimer::timeout, this, &TMonitorFinder::Look);
    if (FWatch) {
        connect(FWatch.get(), &MonitorWatch::DevicesChanged, this, &TMonitorFinder::LookAgain);
        connect(FWatch.get(), &MonitorWatch::BacklightChanged, &FMonitors, &TMonitors::Recheck);
    }
    Look();
}

TMonitorFinder::~TMonitorFinder() = default;

void TMonitorFinder::LookAgain() {
    FSettle.start();
}

void TMonitorFinder::Look() {
    if (FFind) {
        FMonitors.Refresh(FFind());
    }
    // Done after Refresh, so that the watch is given the list as it stands now.
    if (FWatch) {
        QStringList backlights;
        for (const auto& monitor : FMonitors.List()) {
            if (!monitor->Device().isEmpty()) {
                backlights << monitor->Device();
            }
        }
        FWatch->Follow(backlights);
    }
}
