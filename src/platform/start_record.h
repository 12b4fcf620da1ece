#pragma once

#include <QString>

#include <map>
#include <optional>

// The panel's brightness as a run found it at start, in percent.
struct TStartBrightness {
    int AC = 0;
    int DC = 0;
};

// The brightness found at start, kept in a small file in the runtime folder while Daylume runs and
// removed when it has put that brightness back. A run that ends without putting it back (killed,
// crashed, a flat battery, a script that ended the process) leaves the file, and the next start
// takes the user's brightness from it instead of from the panel, which still shows the curve.
// Only the process holding the session lock may read or write it: a file found then is a leftover.
class TStartRecord {
public:
    explicit TStartRecord(QString path) : FPath(std::move(path)) {}

    const QString& Path() const { return FPath; }
    // What a run that did not end cleanly found at its start, when it drove the same panel (device
    // is the panel backend's name). Nothing when there is no file, it is unreadable or damaged, or it
    // was another panel's.
    std::optional<TStartBrightness> Left(const QString& device) const;
    // The external monitors' brightness (percent) that a run that did not end cleanly found at its
    // start, by monitor id; empty when there is no record or it is unreadable. Entries outside
    // 0..100 or with an id that could not be a monitor's are left out.
    std::map<QString, int> LeftMonitors() const;
    // Keeps what this run found at start, the panel's and the monitors' (by id), replacing the file
    // at once (never half written). False, logged, when it cannot be written.
    bool Keep(const QString& device, const TStartBrightness& found, const std::map<QString, int>& monitors = {}) const;
    // The brightness has been put back: nothing is left to mend.
    void Remove() const;

private:
    // The record's lines, read without following a link and only from a plain file; nothing when
    // there is none or it cannot be read (logged).
    std::optional<QString> ReadText() const;

    QString FPath;
};
