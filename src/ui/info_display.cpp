/*
 * Builds the window's location, trackbar and chart texts as plain strings, without touching a
 * widget. Callers pass in the state and set the results themselves. The wording goes through
 * Translate and the values through FormatText, while PlainToolTip is a separate last step for text
 * bound for a tool tip.
 */
#include "ui/info_display.h"

#include "core/date_time.h"
#include "core/text_format.h"
#include "core/translation.h"

#include <QTextDocument>

#include <cmath>

namespace {

// The long time format of the locale, cut to five characters: "10:02", or "7:05:" for formats with
// a one-digit hour.
QString ShortTime(const QTime& time, const QLocale& locale) {
    return locale.toString(time, locale.timeFormat(QLocale::LongFormat)).left(5);
}

// Sizes count UTF-16 units: a name of 70 keeps its first 63 and gains the ellipsis, 64 in all.
QString CappedPlaceName(const QString& name) {
    if (name.size() <= MaxPlaceNameLength) {
        return name;
    }
    QString capped = name.left(MaxPlaceNameLength - 1);
    // The cut can fall inside a surrogate pair; the orphaned first half is dropped, as it is no
    // character by itself.
    if (capped.back().isHighSurrogate()) {
        capped.chop(1);
    }
    return capped + QChar(0x2026);
}

}  // namespace

TInfoTexts InfoTexts(const TGeoInfo& geo, const QLocale& locale) {
    // The letter carries the sign, so the number beside it is absolute: -33.87 gives S and 33.87.
    const QString latLetter = geo.lat > 0 ? Translate("N") : Translate("S");
    const QString lonLetter = geo.long_ > 0 ? Translate("E") : Translate("W");
    TInfoTexts texts;
    texts.Longitude = FormatText(Translate("Long(%s): %5.2f"), {lonLetter, std::abs(double(geo.long_))}, locale);
    texts.Latitude = FormatText(Translate("Lat(%s): %5.2f"), {latLetter, std::abs(double(geo.lat))}, locale);
    texts.Location = FormatText(Translate("Location: %s"), {CappedPlaceName(geo.loc)}, locale);
    texts.StatusHint = texts.Longitude + QStringLiteral("\n") + texts.Latitude + QStringLiteral("\n") + texts.Location;
    if (geo.lat == 0 && geo.long_ == 0 && geo.loc.isEmpty()) {
        // 0, 0 and no name is what the location script gives when every source failed: the curve
        // is then that of a place in the Gulf of Guinea, which the user should know, and why.
        texts.Location = Translate("Location unknown: no lookup, no time zone");
        // StatusHint was joined before Location was replaced, so it still has the ordinary
        // location line, and the explanation follows below it.
        texts.StatusHint +=
            QStringLiteral("\n") + Translate(
                                       "The location service gave no answer (the Console page says why) and the time "
                                       "zone names no place: type your location under Manual Location.");
    }
    // The edits have no letter beside the number, so here the sign stays.
    texts.LatEdit = FormatText(QStringLiteral("%5.2f"), {double(geo.lat)}, locale);
    texts.LonEdit = FormatText(QStringLiteral("%5.2f"), {double(geo.long_)}, locale);
    return texts;
}

QString TrackbarHint(const QString& hint, int position) {
    return FormatText(QStringLiteral("%s: %d"), {hint, position});
}

QString ChartHint(const QString& hint, const QTime& now, int acBrightness, const TAppState& state,
                  const QLocale& locale) {
    // Guards both table reads below: with an empty table, no index counts as known.
    const bool known = state.SunTimeIndex >= 0 && static_cast<std::size_t>(state.SunTimeIndex) < state.SunTimes.size();
    const QString unknown = Translate("Unknown");
    const QString rise = known ? ShortTime(ToQTime(state.SunTimes[state.SunTimeIndex].Rise), locale) : unknown;
    const QString set = known ? ShortTime(ToQTime(state.SunTimes[state.SunTimeIndex].Sets), locale) : unknown;
    const QString lineBreak = QStringLiteral("\n");
    // The line breaks are arguments too, so the list must match the placeholders one for one, in
    // order.
    return FormatText(
        Translate("%s%sCurrent Time: %s%sCurrent Brightness: %d%sToday's Sunrise: %s%sToday's Sunset: %s"),
        {hint, lineBreak, ShortTime(now, locale), lineBreak, acBrightness, lineBreak, rise, lineBreak, set}, locale);
}

QString PlainToolTip(const QString& text) {
    // Text that does not look like markup is returned unchanged. For the rest, WhiteSpacePre keeps
    // line breaks and runs of spaces, which rich text would otherwise fold.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}
