/*
 * Checks how one sunrise and sunset row, printed as a tuple of quoted strings, becomes a date and
 * two times of day. The first three tests pass whole rows to ParseSunTimeRow, which takes its
 * fields from fixed positions, and the last one hands single 12-character fields to ParseRowTime.
 * Both return a result that is empty when the text does not read, and a failed row also fills the
 * error text if the caller passed one.
 */
#include "curve/sun_time_row.h"

#include <gtest/gtest.h>

TEST(SunTimeRow, TupleTextGivesDateRiseAndSet) {
    QString error;
    const auto row = ParseSunTimeRow(QStringLiteral("('2013-07-25', '05:12:34.567890', '19:45:12.345678')"), &error);
    ASSERT_TRUE(row) << error.toStdString();
    EXPECT_EQ(ToQDate(row->Date), QDate(2013, 7, 25));
    EXPECT_EQ(row->Date, EncodeDate(QDate(2013, 7, 25)));
    // The field ends after the milliseconds, so .567890 is cut to 567, not rounded to 568.
    EXPECT_EQ(TimeOfDayMSecs(row->Rise), QTime(5, 12, 34, 567).msecsSinceStartOfDay());
    EXPECT_EQ(TimeOfDayMSecs(row->Sets), QTime(19, 45, 12, 345).msecsSinceStartOfDay());
}

// The date sits at characters 2 to 11 and the times at 16 to 27 and 35 to 46, so 47 characters
// reach exactly to the end of the second time.
TEST(SunTimeRow, OnlyTheDocumentedCharactersAreRead) {
    // 47 characters are enough; whatever follows each 12-character time is not looked at.
    const QString row = QStringLiteral("('2013-07-25', '05:12:34.567x90', '19:45:12.345");
    ASSERT_EQ(row.size(), 47);
    const auto parsed = ParseSunTimeRow(row);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(TimeOfDayMSecs(parsed->Sets), QTime(19, 45, 12, 345).msecsSinceStartOfDay());
    EXPECT_FALSE(ParseSunTimeRow(row.chopped(1)));
    EXPECT_TRUE(ParseSunTimeRow(QStringLiteral("('2013-07-25', '05:12:34.567890', '19:45:12.345x")));
}

TEST(SunTimeRow, UnreadableRowsGiveAnError) {
    const char* rows[] = {
        "",
        "('2013-07-25', '05:12:34.567890')",                        // too short
        "(u'2013-07-25', u'05:12:34.567890', u'19:45:12.345678')",  // shifted by the u prefixes
        "('25.07.2013', '05:12:34.567890', '19:45:12.345678')",     // another date layout
        "('2013-02-30', '05:12:34.567890', '19:45:12.345678')",     // no such day
        "('2013-07-25', '25:12:34.567890', '19:45:12.345678')",     // no such hour
        "('2013-07-25', '05.12.34.567890', '19:45:12.345678')",     // another time separator
        "('2013-07-25', '05:12:34.567890', '19:45:xx.345678')",
    };
    for (const char* text : rows) {
        QString error;
        EXPECT_FALSE(ParseSunTimeRow(QString::fromUtf8(text), &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
}

// Fields are padded to 12 characters. The fraction is a decimal one, so .5 means 500 ms, and a
// separator with no digit after it fails. Seconds may be left out, minutes may not.
TEST(SunTimeRow, TimeFields) {
    struct Case {
        const char* text;
        int expectedMsecs;  // -1: does not read
    };
    const Case cases[] = {
        {"05:12:34.567", QTime(5, 12, 34, 567).msecsSinceStartOfDay()},
        {"05:12:34.5  ", QTime(5, 12, 34, 500).msecsSinceStartOfDay()},
        {"05:12:34    ", QTime(5, 12, 34).msecsSinceStartOfDay()},
        {"5:07        ", QTime(5, 7).msecsSinceStartOfDay()},
        {"05:12:34,567", QTime(5, 12, 34, 567).msecsSinceStartOfDay()},  // the user's decimal comma
        {"05:60:00.000", -1},
        {"05:12:34.   ", -1},
        {"05          ", -1},
    };
    for (const Case& c : cases) {
        const auto t = ParseRowTime(QString::fromUtf8(c.text), QLatin1Char(','));
        if (c.expectedMsecs < 0) {
            EXPECT_FALSE(t) << c.text;
        } else {
            ASSERT_TRUE(t) << c.text;
            EXPECT_EQ(TimeOfDayMSecs(*t), c.expectedMsecs) << c.text;
        }
    }
}
