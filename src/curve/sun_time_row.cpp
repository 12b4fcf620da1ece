/*
 * Turns the text of a sun-time row into a date and two times by cutting fixed columns and parsing
 * each piece. ParseSunTimeRow checks the length, then hands the cuts to ParseRowDate and
 * ParseRowTime, stopping at the first that fails. Both trim their text and walk it with a position
 * that ReadNumber advances, and both must end exactly at its end, so trailing characters make a
 * field unreadable.
 */
#include "sun_time_row.h"

#include <QDate>

namespace {

// Reads an unsigned decimal number of 1..maxDigits digits at pos; advances pos.
std::optional<int> ReadNumber(QStringView text, qsizetype& pos, int maxDigits) {
    int value = 0;
    int digits = 0;
    // isDigit also accepts digits of other scripts, for which subtracting u'0' would give a wrong
    // value, so only ASCII ones count.
    while (pos < text.size() && text[pos].isDigit() && text[pos].unicode() < 128) {
        // One digit too many fails the whole number instead of ending it: with maxDigits 2, "123"
        // gives no value, not 12.
        if (++digits > maxDigits) {
            return std::nullopt;
        }
        value = value * 10 + (text[pos].unicode() - u'0');
        ++pos;
    }
    if (digits == 0) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<TDate> ParseRowDate(QStringView text) {
    const QStringView t = text.trimmed();
    qsizetype pos = 0;
    const auto year = ReadNumber(t, pos, 4);
    if (!year || pos >= t.size() || t[pos++] != u'-') {
        return std::nullopt;
    }
    const auto month = ReadNumber(t, pos, 2);
    if (!month || pos >= t.size() || t[pos++] != u'-') {
        return std::nullopt;
    }
    const auto day = ReadNumber(t, pos, 2);
    if (!day || pos != t.size()) {
        return std::nullopt;
    }
    // The digit limits alone would let 2013-02-30 through; QDate knows the month lengths.
    const QDate date(*year, *month, *day);
    if (!date.isValid()) {
        return std::nullopt;
    }
    return EncodeDate(date);
}

std::optional<TTime> ParseRowTime(QStringView text, QChar decimalSeparator) {
    const QStringView t = text.trimmed();
    qsizetype pos = 0;
    const auto hour = ReadNumber(t, pos, 2);
    if (!hour || pos >= t.size() || t[pos++] != u':') {
        return std::nullopt;
    }
    const auto minute = ReadNumber(t, pos, 2);
    if (!minute) {
        return std::nullopt;
    }
    int second = 0;
    int msec = 0;
    if (pos < t.size() && t[pos] == u':') {
        ++pos;
        const auto s = ReadNumber(t, pos, 2);
        if (!s) {
            return std::nullopt;
        }
        second = *s;
        if (pos < t.size() && (t[pos] == u'.' || t[pos] == decimalSeparator)) {
            ++pos;
            // A fraction of a second: ".5" is 500 ms; digits past the third are dropped.
            int digits = 0;
            while (pos < t.size() && t[pos].isDigit() && t[pos].unicode() < 128) {
                if (digits < 3) {
                    msec = msec * 10 + (t[pos].unicode() - u'0');
                }
                // Dropped digits count too, so .567890 ends with digits at 6 and the padding below
                // adds nothing.
                ++digits;
                ++pos;
            }
            if (digits == 0) {
                return std::nullopt;
            }
            // For .5, msec is 5 after one digit and two rounds make it 500; .05 takes one round
            // and gives 50.
            for (int d = digits; d < 3; ++d) {
                msec *= 10;
            }
        }
    }
    // Two digits reach 99, hence the range checks; hour 24 and second 60 are refused.
    if (pos != t.size() || *hour > 23 || *minute > 59 || second > 59) {
        return std::nullopt;
    }
    return EncodeTime(*hour, *minute, second, msec);
}

std::optional<TSunTime> ParseSunTimeRow(const QString& text, QString* error, QChar decimalSeparator) {
    const auto fail = [error](const QString& message) -> std::optional<TSunTime> {
        if (error) {
            *error = message;
        }
        return std::nullopt;
    };
    const QStringView row(text);
    // Positions counted from 1 as the row layout is documented: 3..12, 17..28, 36..47.
    if (row.size() < 47) {
        return fail(QStringLiteral("sun-time row too short (%1 characters, 47 needed): %2").arg(row.size()).arg(text));
    }
    const auto date = ParseRowDate(row.mid(2, 10));
    if (!date) {
        return fail(QStringLiteral("unreadable date in sun-time row: %1").arg(text));
    }
    // mid counts from 0, so column 17 is offset 16; twelve characters of 05:12:34.567890 leave
    // 05:12:34.567.
    const auto rise = ParseRowTime(row.mid(16, 12), decimalSeparator);
    if (!rise) {
        return fail(QStringLiteral("unreadable sunrise in sun-time row: %1").arg(text));
    }
    const auto sets = ParseRowTime(row.mid(35, 12), decimalSeparator);
    if (!sets) {
        return fail(QStringLiteral("unreadable sunset in sun-time row: %1").arg(text));
    }
    return TSunTime{*date, *rise, *sets};
}
