#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

// How far and how readily the room's light moves the brightness. Times in milliseconds of the
// caller's steady clock; light levels in decades (log10 of lux, or of 1 + a vendor value).
struct TAmbientTuning {
    double GainPerDecade = 15.0;           // percentage points of shift per tenfold change of the light
    int MaxShift = 30;                     // the shift stays within -MaxShift..MaxShift
    double BandDecades = 0.25;             // how far the light must move from where the shift was taken
    double NoiseBand = 1.0;                // the band's width against the scatter of a jumpy sensor (see below)
    std::int64_t WindowMs = 2000;          // the light is the time-weighted mean of its level over this long
    std::int64_t LongestWindowMs = 60000;  // or up to this long for a sensor whose readings scatter
    std::int64_t BrightenMs = 3000;        // the mean must stay above the band this long to brighten
    std::int64_t DarkenMs = 5000;          // and below it this long to darken
    std::int64_t MinGapMs = 10000;         // at least this long from one change of the shift to the next
    std::int64_t FirstSettleMs = 2000;     // after a reset, the first shift comes this long after the first reading
    double ReferenceLux = 200.0;           // the light that gives no shift until the user anchors one
};

// What a call did to the shift, and when the caller should call Settle if no reading comes first.
struct TAmbientStep {
    bool Changed = false;                // Shift() differs from what it was before the call
    std::optional<std::int64_t> NextMs;  // nothing: the shift cannot change before the next reading
};

// Turns the readings of an ambient light sensor into a shift of the brightness, in percentage points,
// as the room gets brighter or darker than the light the user chose their brightness in.
//
// Readings are taken in log10 of lux, between 0.01 and 1e6 lux; vendor units (a relative scale,
// commonly 0..100) as log10(1 + value), and only ever against a reference taken from the same sensor.
// A reading holds until the next one: a sensor that reports only when its value changes is not taken
// as gone quiet. The light is the time-weighted mean of the level over a window, so a sensor that
// jumps back and forth gives the middle of its jumps. The shift is taken from that mean when it has
// stayed outside a band around the light the shift was last taken from for BrightenMs (brighter) or
// DarkenMs (darker), and no sooner than MinGapMs after the last change; it is GainPerDecade points
// per decade above or below the reference, within -MaxShift..MaxShift. A glitch keeps the mean out
// for about the window plus its own length, so with holds longer than the window a glitch shorter
// than the difference moves nothing. The reference is ReferenceLux in lux; a sensor in vendor units
// has none until its first settled light, which then gives no shift. Anchor moves the reference to
// the light of the moment. After a reset (and at the start) the first shift is taken FirstSettleMs
// after the first reading, over whatever came in that time, without band or hold: a sensor's first
// reading after it is switched on is the least to be trusted, and a jumpy one's a toss of a coin.
//
// A sensor whose readings jump about at random gives a mean that wanders nearly as far, which a
// narrow band would follow to and fro. So the unit keeps the scatter of the readings, from the jumps
// between successive ones among the last 16 within LongestWindowMs; the two largest are left out,
// since a real change of the light is one jump and a passing shadow two. Each time the shift is
// taken, the window becomes WindowMs times the square of the scatter over BandDecades, within
// WindowMs..LongestWindowMs, and the holds grow with it; the band is NoiseBand times the scatter of
// that window's mean where that is wider than BandDecades. A steady sensor keeps WindowMs, the holds
// and BandDecades.
//
// The unit keeps no timer and never reads a clock: every call carries the time, which must not go
// back (an earlier time is taken as the latest one seen). When the shift could still change without
// a further reading (a step the mean has not yet caught up with, a hold not yet over), the step
// returned names the moment to call Settle; a new reading or Settle replaces any earlier moment.
// Readings closer together than a fortieth of the window are folded into one, so a sensor that floods
// costs no more than one that keeps to that. NaN, infinite and negative readings are left out
// (logged at most once a minute), as if they had not come.
class TAmbientLight {
public:
    explicit TAmbientLight(const TAmbientTuning& tuning = {});

    // The sensor read value at nowMs; vendorUnits: value is on the sensor's own scale, not lux. A
    // change of units (another sensor) starts over as after Reset, and drops a reference anchored in
    // the other units.
    TAmbientStep Reading(double value, bool vendorUnits, std::int64_t nowMs);
    // Nothing new was read: what the readings so far give at nowMs.
    TAmbientStep Settle(std::int64_t nowMs);
    // The user set the brightness by hand: the light at nowMs becomes the reference, so the shift
    // is 0 there (Changed when it was not; the caller carries the dropped shift into the user's
    // own difference to the curve). The next change comes no sooner than MinGapMs later. Nothing
    // before the first reading: the reference stays what it was.
    TAmbientStep Anchor(std::int64_t nowMs);
    // The sensor went away or was let go (screen saver, inactive session): no shift until readings
    // come again. The reference is kept. True when the shift was not 0.
    bool Reset();

    // Percentage points to add to the brightness; 0 until the first readings have settled.
    int Shift() const { return FShift; }
    // The readings have settled since the last reset: Shift() rests on the room's light.
    bool Settled() const { return FSettled; }

private:
    struct TSample {
        std::int64_t T = 0;  // from this moment
        double Level = 0.0;  // the sensor showed this (decades)
        double Sum = 0.0;    // the integral of the level up to T, from an arbitrary origin
    };
    struct TJump {
        std::int64_t T = 0;  // when the second reading came
        double Size = 0.0;   // decades, either way
    };

    // The integral of the level up to t; before the first sample, the first level is taken to have held.
    double Integral(double t) const;
    // The time-weighted mean level over (t - FWindow, t].
    double Mean(double t) const;
    // The first moment after t at which the mean changes its slope.
    double NextBreak(double t) const;
    // Follows the mean over [p, q], where it runs straight, updating lastInBand (the last moment it
    // was within the band). Returns the first moment in it at which a change would be due, if any.
    std::optional<double> Piece(double p, double q, double& lastInBand) const;
    // The first moment in [from, to] (to itself left out when open) at which a change is due while
    // the mean stays on side (+1 above the band, -1 below) from lastInBand on.
    std::optional<double> DueWithin(double from, double to, int side, double lastInBand, bool open) const;
    // Brings FLastInBand up to nowMs along the readings so far.
    void Advance(std::int64_t nowMs);
    // Takes the shift from the mean at nowMs when it is due.
    void Decide(std::int64_t nowMs);
    // Takes the light at nowMs over a window chosen for the scatter now; the band moves there.
    // Returns the light.
    double TakeLight(std::int64_t nowMs);
    // When Settle should be called if no reading comes, from nowMs on.
    std::optional<std::int64_t> NextDue(std::int64_t nowMs) const;
    std::int64_t Now(std::int64_t nowMs) const;
    // Keeps the jump from the last reading to one at level at nowMs, and the scatter and band it gives.
    void Jump(double level, std::int64_t nowMs);
    // The scatter and the band from the jumps that are recent enough at nowMs.
    void UpdateScatter(std::int64_t nowMs);
    // When the next jump counted in the scatter grows too old, if any is counted.
    std::optional<std::int64_t> NextAgeing(std::int64_t nowMs) const;
    // When the shift could change, by the readings so far and the band as it is now.
    std::optional<std::int64_t> NextChange(std::int64_t nowMs) const;
    // The band's half width for the scatter and the window now.
    void UpdateBand();
    // Adds a reading at nowMs, folded into the one before where they come faster than the mean needs.
    void Append(double level, std::int64_t nowMs);
    void DropOldSamples();
    // How long the mean must stay above (side 1) or below (-1) the band before the shift follows.
    double Hold(int side) const;
    double Reference() const;

    TAmbientTuning FTuning;
    std::deque<TSample> FSamples;
    bool FVendor = false;  // the samples' units
    bool FSettled = false;
    int FShift = 0;
    double FLevel = 0.0;                     // the light the shift was taken from; the band lies around it
    double FWindow = 0.0;                    // the window of the mean, since the shift was taken
    double FBand = 0.0;                      // the band's half width
    double FLastInBand = 0.0;                // the last moment the mean was within the band
    std::int64_t FFirstMs = 0;               // the first reading since the reset
    std::optional<std::int64_t> FChangedMs;  // the last change of the shift since the reset
    std::optional<double> FAnchor;           // the reference the user chose (or the first vendor light)
    bool FAnchorVendor = false;
    std::optional<std::int64_t> FLastMs;  // the latest time seen
    int FDropped = 0;                     // readings left out, and when that was last logged
    std::optional<std::int64_t> FDropLoggedMs;
    std::array<TJump, 16> FJumps{};  // the latest jumps between successive readings, a ring
    std::size_t FJumpCount = 0;      // how many there have been, and so where the next goes
    double FScatter = 0.0;           // the scatter of a single reading they give (decades)
};
