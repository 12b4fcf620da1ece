#pragma once

#include "core/sun_time.h"

#include <QString>

#include <optional>

// Reads one sun-time row as the location script delivers it: the text form of a tuple of three
// strings, for example ('2013-07-25', '05:12:34.567890', '19:45:12.345678'). Counting characters
// from 1, the date yyyy-MM-dd stands at 3..12, sunrise at 17..28 and sunset at 36..47, each time
// as hh:mm:ss.fff (the last three of six fraction digits fall outside and are not read).
//
// A time is hours, minutes and optionally seconds, separated by ":", optionally followed by "."
// (or the user's decimal separator, decimalSeparator) and a fraction of a second read to the
// millisecond. A row that is too short or whose date or times do not read gives no value and a
// message saying which field failed.
std::optional<TSunTime> ParseSunTimeRow(const QString& text, QString* error = nullptr,
                                        QChar decimalSeparator = QLatin1Char('.'));

// One field of a row, exposed for the parts of the program that read dates and times typed in the
// same forms. No value when the text does not read.
std::optional<TDate> ParseRowDate(QStringView text);
std::optional<TTime> ParseRowTime(QStringView text, QChar decimalSeparator = QLatin1Char('.'));
