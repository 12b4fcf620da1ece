/*
 * Checks the building of a colour gamma ramp and the resampling of its channels to and from tables
 * of other sizes. A ramp is one flat array holding 256 red, then 256 green, then 256 blue 16-bit
 * levels. Two fixtures feed the tests: a nearly constant ramp, which shows what a call wrote and
 * what it left, and an irregular one, which shows entries that moved. Expected levels are fixed
 * numbers, so a change in rounding or clamping fails here.
 */
#include "display/gamma_ramp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace {

constexpr int Red = 0;
constexpr int Green = 1;
constexpr int Blue = 2;

// Does no range check: channel must be 0 to 2 and i 0 to 255, since an i of 256 would silently
// read the next colour's first entry.
std::uint16_t Entry(const TGammaRamp& ramp, int channel, int i) {
    return ramp[channel * 256 + i];
}

// Every entry 7, except entry 0 of each colour, which the builder must leave alone.
TGammaRamp Base() {
    TGammaRamp base;
    base.fill(7);
    // Three different values, so an entry 0 copied from the wrong colour fails too.
    base[0] = 111;
    base[256] = 222;
    base[512] = 333;
    return base;
}

// Entries that change irregularly from one to the next, so that an entry taken from the wrong
// position shows.
TGammaRamp Jagged() {
    TGammaRamp ramp;
    for (int i = 0; i < 768; ++i) {
        // The sum peaks near 24.3 million at i = 767, so it neither overflows an int nor goes
        // negative before the remainder is taken.
        ramp[i] = static_cast<std::uint16_t>((i * 7919 + i * i * 31) % 65536);
    }
    return ramp;
}

TEST(GammaRampTest, EntryZeroComesFromTheBase) {
    const TGammaRamp base = Base();
    for (const TGammaRamp& ramp : {BuildColorGammaRamp(base, 0xFFB96E, 22), BuildColorGammaRamp(base, 0x000000, 10),
                                   BuildColorGammaRamp(base, 0xFFFFFF, 0)}) {
        EXPECT_EQ(Entry(ramp, Red, 0), 111);
        EXPECT_EQ(Entry(ramp, Green, 0), 222);
        EXPECT_EQ(Entry(ramp, Blue, 0), 333);
    }
}

TEST(GammaRampTest, ColourLevels) {
    const TGammaRamp ramp = BuildColorGammaRamp(Base(), 0xFFB96E, 22);
    struct Row {
        int channel;
        int entry;
        std::uint16_t level;
    };
    // A gamma of 22 acts as the exponent 2.2: from red entry 50 to 93 the level grows by
    // (93/50)^2.2, about 3.917, which takes 16430 to 64354. The same curve would put entry 94 near
    // 65885, so that is the first red entry held at 65535.
    const std::vector<Row> rows = {
        {Red, 1, 3},         {Red, 50, 16430},   {Red, 93, 64354},   {Red, 94, 65535},
        {Green, 128, 64145}, {Blue, 200, 54557}, {Blue, 255, 65535},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Entry(ramp, row.channel, row.entry), row.level)
            << "channel " << row.channel << " entry " << row.entry;
    }
    for (int i = 94; i < 256; ++i) {
        EXPECT_EQ(Entry(ramp, Red, i), 65535) << "red entry " << i;
    }
}

TEST(GammaRampTest, ColourRampOfNoGammaReadsItAsOne) {
    const TGammaRamp one = BuildColorGammaRamp(Base(), 0xFFB96E, 1);
    EXPECT_EQ(BuildColorGammaRamp(Base(), 0xFFB96E, 0), one);
    EXPECT_EQ(BuildColorGammaRamp(Base(), 0xFFB96E, INT_MIN), one);
}

// Levels far beyond 65535 (even infinite) must end at the full level, not wrap or turn into
// whatever an out-of-range conversion happens to give.
TEST(GammaRampTest, ColourRampOfHugeGammaSaturates) {
    // The colour gives each channel its own case: red 0, green 255, blue 1.
    const TGammaRamp ramp = BuildColorGammaRamp(Base(), 0x00FF01, INT_MAX);
    for (int i = 1; i < 256; ++i) {
        SCOPED_TRACE(testing::Message() << "entry " << i);
        EXPECT_EQ(Entry(ramp, Red, i), 0);  // a colour that is off stays off
        EXPECT_EQ(Entry(ramp, Green, i), 65535);
        EXPECT_EQ(Entry(ramp, Blue, i), i == 1 ? 1 : 65535);  // 1 to any power is 1
    }
}

TEST(GammaRampTest, ResamplingRoundTripsThroughCrtcSizes) {
    const TGammaRamp original = Jagged();
    for (int size : {256, 512, 1024, 4096}) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        TGammaRamp back;
        back.fill(0);
        for (int channel : {Red, Green, Blue}) {
            const std::vector<std::uint16_t> entries = ResampleRampChannel(original, channel, size);
            // Must stop the test on a mismatch, because the next call is told to read size entries
            // through a bare pointer.
            ASSERT_EQ(entries.size(), static_cast<std::size_t>(size));
            SetRampChannelFrom(back, channel, entries.data(), size);
        }
        EXPECT_EQ(back, original);
    }
    // At 256 entries both tables have the same positions, so the result must be an exact copy.
    for (int channel : {Red, Green, Blue}) {
        const std::vector<std::uint16_t> same = ResampleRampChannel(original, channel, 256);
        EXPECT_TRUE(std::equal(same.begin(), same.end(), original.begin() + channel * 256));
    }
}

TEST(GammaRampTest, ResamplingInterpolatesBetweenNeighbours) {
    TGammaRamp ramp = Base();
    ramp[256 + 0] = 0;
    ramp[256 + 1] = 400;
    ramp[256 + 254] = 60000;
    ramp[256 + 255] = 65535;
    const std::vector<std::uint16_t> up = ResampleRampChannel(ramp, Green, 1024);
    // Four output entries span one input step, so output 1 lies a quarter of the way from 0 to
    // 400, at 100. Near the end, output 1019 stands at input position 254.75: 60000 + 0.75 * 5535
    // = 64151.25, stored as 64151.
    EXPECT_EQ(std::vector<std::uint16_t>(up.begin(), up.begin() + 5),
              (std::vector<std::uint16_t>{0, 100, 200, 300, 400}));
    // Nothing lies beyond the last entry, so the last few hold it.
    EXPECT_EQ(std::vector<std::uint16_t>(up.end() - 5, up.end()),
              (std::vector<std::uint16_t>{64151, 65535, 65535, 65535, 65535}));

    const std::uint16_t half[128] = {0, 1000};  // the rest 0
    TGammaRamp down = Base();
    SetRampChannelFrom(down, Blue, half, 128);
    EXPECT_EQ(Entry(down, Blue, 0), 0);
    // Entry i reads position i / 2 of the 128 given: entry 1 falls midway between 0 and 1000,
    // entry 3 midway between 1000 and the 0 after it.
    EXPECT_EQ(Entry(down, Blue, 1), 500);
    EXPECT_EQ(Entry(down, Blue, 2), 1000);
    EXPECT_EQ(Entry(down, Blue, 3), 500);
    EXPECT_EQ(Entry(down, Red, 1), 7);  // other colours untouched
}

TEST(GammaRampTest, ResamplingDegenerateSizes) {
    const TGammaRamp ramp = Jagged();
    EXPECT_TRUE(ResampleRampChannel(ramp, Red, 0).empty());
    EXPECT_TRUE(ResampleRampChannel(ramp, Red, -4).empty());
    EXPECT_TRUE(ResampleRampChannel(ramp, 3, 256).empty());
    EXPECT_TRUE(ResampleRampChannel(ramp, -1, 256).empty());
    EXPECT_EQ(ResampleRampChannel(ramp, Green, 1), std::vector<std::uint16_t>{Entry(ramp, Green, 0)});

    // Starts as a copy of the irregular ramp, so a stray write by any of the four calls below
    // breaks the comparison with it. Channel 3 would begin at index 768, past the blue entries.
    TGammaRamp target = ramp;
    const std::uint16_t one[1] = {4242};
    SetRampChannelFrom(target, Red, one, 0);
    SetRampChannelFrom(target, Red, one, -1);
    SetRampChannelFrom(target, Red, nullptr, 256);
    SetRampChannelFrom(target, 3, one, 1);
    EXPECT_EQ(target, ramp);

    // With a single source entry there is no neighbour to blend with, so it fills the whole
    // channel.
    SetRampChannelFrom(target, Green, one, 1);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(Entry(target, Green, i), 4242) << "entry " << i;
    }
    EXPECT_EQ(Entry(target, Red, 5), Entry(ramp, Red, 5));
}

}  // namespace
