#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window frame of frameSize goes when it should start at topLeft, given each screen's
// available geometry. A frame that overlaps a screen keeps its place: the user put it there. One
// that lies outside every screen (a screen unplugged since, a hand-edited settings file) could not
// be reached; it moves onto the screen nearest to it, wholly when it fits, else with its top-left
// corner at the screen's. Without screens the place is kept. Any int coordinates, however far out.
QPoint PlaceOnNearestScreen(QPoint topLeft, QSize frameSize, const QList<QRect>& screens);

// The same among the screens the desktop has now (their available geometry).
QPoint PlaceOnNearestScreen(QPoint topLeft, QSize frameSize);
