#pragma once

#include <QString>

class TSysDisplay;

// Mends a run that ended without putting the panel back (killed, crashed, a flat battery): the
// brightness that run found at start is what this one puts back at its end, and this run's is kept
// in the runtime folder until it has put it back. Only the session's one Daylume may use the path.
class TStartRecordKeeper {
public:
    // path: the start record's file; empty: nowhere to keep it, and nothing is mended.
    explicit TStartRecordKeeper(QString path) : FPath(std::move(path)) {}

    // The display component is there: takes the start brightness a run that did not end cleanly
    // left for this panel, and keeps this run's.
    void Adopt(TSysDisplay& display) const;
    // The start brightness is back on the panel: nothing is left to mend.
    void Release() const;

private:
    QString FPath;
};
