/*
 * Counts the holders, and turns a close refused meanwhile into one queued when the count reaches
 * zero.
 */
#include "app/close_gate.h"

#include <QTimer>

void TCloseGate::Release() {
    if (--FHolds == 0 && FAsked) {
        FAsked = false;
        QTimer::singleShot(0, this, [this] { FClose(); });
    }
}

bool TCloseGate::MayClose() {
    if (Held()) {
        FAsked = true;
        return false;
    }
    return true;
}
