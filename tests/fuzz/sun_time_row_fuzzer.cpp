// Sun-time rows as the location script might deliver them, whatever it prints: a row either reads,
// as a real day with times inside it that read the same when written out again, or gives a message.
// The first byte chooses the user's decimal separator, the rest is the row as UTF-8.

#include "curve/sun_time_row.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::int64_t MSecsPerDay = 24 * 60 * 60 * 1000;

std::int64_t CheckedTimeOfDay(TTime time) {
    const std::int64_t msecs = TimeOfDayMSecs(time);
    if (msecs < 0 || msecs >= MSecsPerDay || DayNumber(time) != 0) {
        qFatal("a row time lies outside its day");
    }
    return msecs;
}

// The row form of a time, with the six fraction digits the script prints.
QString RowTime(std::int64_t msecs) {
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs));
    return QString::asprintf("%02d:%02d:%02d.%03d000", time.hour(), time.minute(), time.second(), time.msec());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const QChar separators[] = {QLatin1Char('.'), QLatin1Char(','), QChar(0x066B), QLatin1Char(':')};
    const QChar separator = separators[data[0] % std::size(separators)];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    QString error;
    const std::optional<TSunTime> row = ParseSunTimeRow(text, &error, separator);
    if (!row) {
        if (error.isEmpty()) {
            qFatal("a refused row gives no message");
        }
    } else {
        const QDate date = ToQDate(row->Date);
        if (!date.isValid() || EncodeDate(date) != row->Date) {
            qFatal("a row's date is no whole, valid day");
        }
        const std::int64_t rise = CheckedTimeOfDay(row->Rise);
        const std::int64_t sets = CheckedTimeOfDay(row->Sets);
        const QString again = QString::asprintf("('%04d-%02d-%02d', '", date.year(), date.month(), date.day()) +
                              RowTime(rise) + QStringLiteral("', '") + RowTime(sets) + QStringLiteral("')");
        const std::optional<TSunTime> reread = ParseSunTimeRow(again);
        if (!reread || reread->Date != row->Date || TimeOfDayMSecs(reread->Rise) != rise ||
            TimeOfDayMSecs(reread->Sets) != sets) {
            qFatal("a row read as %s reads otherwise once written out", qPrintable(again));
        }
    }

    // The single fields, on the whole text as the parts of the program that read typed dates and times
    // do.
    if (const std::optional<TDate> date = ParseRowDate(text)) {
        if (!ToQDate(*date).isValid() || EncodeDate(ToQDate(*date)) != *date) {
            qFatal("a date field is no whole, valid day");
        }
    }
    if (const std::optional<TTime> time = ParseRowTime(text, separator)) {
        CheckedTimeOfDay(*time);
    }
    return 0;
}
