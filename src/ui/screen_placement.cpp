#include "ui/screen_placement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// How far the span [from, from + length) lies from [low, high]; 0 when they overlap. In 64 bits: a
// saved position may be near the ends of int.
std::int64_t Gap(std::int64_t from, std::int64_t length, std::int64_t low, std::int64_t high) {
    return std::max({std::int64_t{0}, low - (from + length - 1), from - high});
}

// The start of a span of length brought within [low, high], or low when it does not fit.
int Fit(std::int64_t from, std::int64_t length, std::int64_t low, std::int64_t high) {
    if (length > high - low + 1) {
        return static_cast<int>(low);
    }
    return static_cast<int>(std::clamp(from, low, high - length + 1));
}

}  // namespace

QPoint PlaceOnNearestScreen(QPoint topLeft, QSize frameSize, const QList<QRect>& screens) {
    const std::int64_t left = topLeft.x();
    const std::int64_t top = topLeft.y();
    const std::int64_t width = std::max(frameSize.width(), 1);
    const std::int64_t height = std::max(frameSize.height(), 1);

    const QRect* nearest = nullptr;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (const QRect& screen : screens) {
        if (screen.isEmpty()) {
            continue;
        }
        const std::int64_t dx = Gap(left, width, screen.left(), screen.right());
        const std::int64_t dy = Gap(top, height, screen.top(), screen.bottom());
        if (dx == 0 && dy == 0) {
            return topLeft;
        }
        const double distance =
            static_cast<double>(dx) * static_cast<double>(dx) + static_cast<double>(dy) * static_cast<double>(dy);
        if (distance < nearestDistance) {
            nearest = &screen;
            nearestDistance = distance;
        }
    }
    if (nearest == nullptr) {
        return topLeft;
    }
    return {Fit(left, width, nearest->left(), nearest->right()), Fit(top, height, nearest->top(), nearest->bottom())};
}

QPoint PlaceOnNearestScreen(QPoint topLeft, QSize frameSize) {
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        screens.append(screen->availableGeometry());
    }
    return PlaceOnNearestScreen(topLeft, frameSize, screens);
}
