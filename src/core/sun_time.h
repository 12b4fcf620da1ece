#pragma once

#include "core/date_time.h"

#include <QString>

// One row of the sun-time table: the date it is for and that day's local sunrise and sunset.
struct TSunTime {
    TDate Date = 0.0;  // whole day count
    TTime Rise = 0.0;  // time of day, no date part
    TTime Sets = 0.0;  // time of day, no date part
};

// The location. "long" is a C++ keyword, so the longitude field is spelt long_.
struct TGeoInfo {
    float lat = 0.0f;    // degrees, north positive
    float long_ = 0.0f;  // degrees, east positive
    QString loc;         // place description from the location script, may be empty
};
