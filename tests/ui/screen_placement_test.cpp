/*
 * Pins down where a window frame goes for a given list of screen rectangles. A frame that overlaps
 * a screen stays put, one outside them all moves just far enough to fit the nearest, and without a
 * usable screen the position is returned unchanged.
 */
#include "ui/screen_placement.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Two screens side by side, of different heights, as availableGeometry gives them.
const QList<QRect> Screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
// Adding a width of 400 to this overflows int, so the placement has to cope with corners at the
// ends of the range.
constexpr int IntMax = std::numeric_limits<int>::max();
constexpr int IntMin = std::numeric_limits<int>::min();

TEST(ScreenPlacement, AFrameOutsideEveryScreenComesOntoTheNearestOne) {
    struct Case {
        const char* name;
        QPoint from;
        QSize size;
        QPoint expected;
    };
    // The limits are the screen's end minus the frame: 1920 + 1280 - 400 = 2800, 1024 - 300 = 724
    // and 1080 - 300 = 780. At (-390, -290) a corner of 10 by 10 still shows, which is enough to
    // stay.
    const Case cases[] = {
        {"on a screen", {100, 100}, {400, 300}, {100, 100}},
        {"across both screens", {1900, 100}, {400, 300}, {1900, 100}},
        {"mostly off the left edge", {-390, -290}, {400, 300}, {-390, -290}},
        {"far right", {5000, 500}, {400, 300}, {2800, 500}},
        {"far left and below", {-3000, 2000}, {400, 300}, {0, 780}},
        {"just below the shorter screen", {2500, 1050}, {400, 300}, {2500, 724}},
        {"below the taller screen", {1000, 1100}, {400, 300}, {1000, 780}},
        {"larger than the nearest screen", {-5000, 0}, {2000, 1200}, {0, 0}},
        {"the ends of int", {IntMax, IntMin}, {400, 300}, {2800, 0}},
        {"the other ends of int", {IntMin, IntMax}, {400, 300}, {0, 780}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlaceOnNearestScreen(c.from, c.size, Screens), c.expected) << c.name;
    }
}

TEST(ScreenPlacement, WithoutAUsableScreenThePlaceIsKept) {
    // An empty rectangle in the list counts the same as no screen.
    for (const QList<QRect>& screens : {QList<QRect>{}, QList<QRect>{QRect(0, 0, 0, 0)}}) {
        EXPECT_EQ(PlaceOnNearestScreen({5000, -5000}, {400, 300}, screens), QPoint(5000, -5000));
    }
}

}  // namespace
