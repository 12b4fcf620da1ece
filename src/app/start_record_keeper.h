#pragma once

#include "platform/start_record.h"

#include <QString>

#include <chrono>
#include <map>

class TMonitor;
class TMonitors;
class TSysDisplay;

// Mends a run that ended without putting the displays back (killed, crashed, a flat battery): the
// brightness that run found at start is what this one puts back at its end, the panel's and each
// external monitor's, and this run's is kept in the runtime folder until it has put it back. Only
// the session's one Daylume may use the path.
class TStartRecordKeeper {
public:
    // path: the start record's file; empty: nowhere to keep it, and nothing is mended.
    explicit TStartRecordKeeper(QString path) : FPath(std::move(path)) {}

    // The display component is there: takes the start brightness a run that did not end cleanly
    // left for this panel, and keeps this run's. What it left for monitors waits for them to answer.
    void Adopt(TSysDisplay& display);
    // A monitor has answered: takes the start value the last run left for it, if any, and keeps
    // this run's with the panel's.
    void AdoptMonitor(TMonitor& monitor);
    // The end of the run: every display gets its own start brightness back, the monitors (may be
    // nullptr) all at once, waiting up to bound for them. The record goes only when each took it,
    // so that the next start mends a display that could not take it (its device gone).
    void PutBack(TSysDisplay& panel, TMonitors* monitors, std::chrono::milliseconds bound) const;

private:
    void Keep() const;

    QString FPath;
    bool FAdopted = false;
    QString FDevice;
    TStartBrightness FPanel;
    std::map<QString, int> FMonitors;
    std::map<QString, int> FLeftMonitors;
};
