#pragma once

#include "core/app_state.h"

#include <QLocale>
#include <QString>
#include <QTime>

// The texts the window shows about where the program thinks it is, worked out without a window.
struct TInfoTexts {
    QString Longitude;   // status panel 1, e.g. "Long(E): 11.58"
    QString Latitude;    // status panel 2, e.g. "Lat(N): 48.14"
    QString Location;    // status panel 3, "Location: " and the place
    QString StatusHint;  // the three panels on three lines
    QString LatEdit;     // "%5.2f" of the latitude
    QString LonEdit;     // "%5.2f" of the longitude
};

// The longest place name shown, in characters; a longer one is cut and ends in an ellipsis.
constexpr qsizetype MaxPlaceNameLength = 64;

// The status texts and coordinate edits for a location. A coordinate of exactly 0 counts as south
// or west. The place name comes from outside (the location service, the settings file): it is cut
// to MaxPlaceNameLength.
TInfoTexts InfoTexts(const TGeoInfo& geo, const QLocale& locale = QLocale::system());

// text for a tool tip, to be read as written: a tool tip takes text that looks like markup for
// rich text, so such text is handed over escaped.
QString PlainToolTip(const QString& text);

// A trackbar's hint: its own hint text and its position, "Current Brightness: 66".
QString TrackbarHint(const QString& hint, int position);

// The chart's hint: its own hint text, then the current time, the panel's brightness and today's
// sunrise and sunset, on five lines. Times are in the user's long time format cut to five
// characters; a sun time is "Unknown" when the table has no row at sunTimeIndex.
QString ChartHint(const QString& hint, const QTime& now, int acBrightness, const TAppState& state,
                  const QLocale& locale = QLocale::system());
