#pragma once

#include <QIcon>

// The icon with the overlay laid over its lower right quarter, at every size the icon is asked for.
// It is drawn when someone asks for a size, not here, so making one is cheap. A null overlay gives
// the icon itself.
QIcon OverlaidIcon(const QIcon& icon, const QIcon& overlay);
