#pragma once

#include <QDBusConnection>
#include <QStringList>

#include <optional>

// One Daylume per desktop session, so that two never fight over the panel. The first start owns the
// session bus name TDaylumeService::ServiceName and offers its TDaylumeService; a later start hands
// over to it — the running one shows its window, or runs the desktop action the later start was
// given (see command_line.h) — and ends.

enum class TInstanceClaim {
    Claimed,     // this start is the session's Daylume (also when there is no session bus)
    HandedOver,  // a running Daylume took the start over; this one ends
    Busy,        // a Daylume owns the name but is busy (a long query): it gets the request when it is free
    NoAnswer,    // a Daylume owns the name but refused the request
};

// Claims the session for this start, or hands the start over to the Daylume that has it: Action
// with the action, Show without one. A minimized start without an action asks for nothing (so it
// never reports NoAnswer): the session already has its Daylume, and a start at login must not
// bring its window up.
TInstanceClaim ClaimInstance(QDBusConnection& bus, std::optional<int> action, bool minimized = false);
