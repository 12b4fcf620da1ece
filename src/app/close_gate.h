#pragma once

#include <QObject>

#include <functional>

// Holds the window's close while something is in the middle of its work: a script's input box,
// which runs a loop of its own inside the handler that opened it, or the curve preview, which puts
// the panel back when it ends. A close asked for meanwhile is done from the event loop once the
// last of them has ended.
class TCloseGate final : public QObject {
    Q_OBJECT

public:
    // close: closes the window again.
    explicit TCloseGate(std::function<void()> close, QObject* parent = nullptr)
        : QObject(parent), FClose(std::move(close)) {}

    bool Held() const { return FHolds > 0; }
    void Hold() { ++FHolds; }
    // One holder has ended; the close put off is done now if it was the last.
    void Release();
    // Whether the window may close now; if not, the close is put off until the last holder ends.
    bool MayClose();

private:
    std::function<void()> FClose;
    int FHolds = 0;
    bool FAsked = false;
};
