#include "scripting/location_query.h"

#include "core/app_state.h"
#include "core/text_format.h"
#include "scripting/python.h"

#include <cmath>

namespace {

// Coordinates compared as written with that many decimals, so that a float's last bits do not
// count as a move.
bool SameCoordinates(const TGeoInfo& a, const TGeoInfo& b, int decimals) {
    const auto text = [decimals](float value) { return QString::number(static_cast<double>(value), 'f', decimals); };
    return text(a.lat) == text(b.lat) && text(a.long_) == text(b.long_);
}

// The call text carries three decimals.
constexpr int CallDecimals = 3;
// The location edits and the status bar show two.
constexpr int ShownDecimals = 2;

}  // namespace

QString PythonStringLiteral(const QString& text) {
    QString literal = QStringLiteral("\"");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t code = c.unicode();
        // A character beyond the first plane stays as it is: both its halves go in together.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            literal += c;
            literal += text[++i];
            continue;
        }
        switch (code) {
            case u'\\':
                literal += QStringLiteral("\\\\");
                break;
            case u'"':
                literal += QStringLiteral("\\\"");
                break;
            case u'\n':
                literal += QStringLiteral("\\n");
                break;
            case u'\r':
                literal += QStringLiteral("\\r");
                break;
            case u'\t':
                literal += QStringLiteral("\\t");
                break;
            default:
                // Other control characters, the C1 range and the Unicode line separators are written
                // as escapes; a lone surrogate half could not be encoded as source at all.
                if (code < 0x20 || (code >= 0x7f && code < 0xa0) || code == 0x2028 || code == 0x2029 ||
                    c.isSurrogate()) {
                    literal += QStringLiteral("\\u%1").arg(static_cast<unsigned>(code), 4, 16, QLatin1Char('0'));
                } else {
                    literal += c;
                }
        }
    }
    literal += QLatin1Char('"');
    return literal;
}

QString CallNumber(double value) {
    return QString::asprintf("%6.3f", value);
}

QString QueryInfoCallText(const TAppState& state) {
    return QStringLiteral("QueryInfo(lat=%1, long=%2, interval=%3, min=%4, max=%5, proxy=%6)")
        .arg(CallNumber(state.Geo.lat), CallNumber(state.Geo.long_), QString::number(state.CheckInterval),
             QString::number(state.BrightnessMin), QString::number(state.BrightnessMax), state.ProxyServer);
}

QString QueryInfoLocalCallText(const TAppState& state) {
    return QStringLiteral("QueryInfo(ip=\"%1\", lat=%2, long=%3, interval=%4, min=%5, max=%6)")
        .arg(QStringLiteral("local"), CallNumber(state.Geo.lat), CallNumber(state.Geo.long_),
             QString::number(state.CheckInterval), QString::number(state.BrightnessMin),
             QString::number(state.BrightnessMax));
}

bool MovesPlace(const TAppState& state, double latitude, double longitude) {
    TGeoInfo place;
    place.lat = static_cast<float>(latitude);
    place.long_ = static_cast<float>(longitude);
    return !SameCoordinates(state.Geo, place, ShownDecimals);
}

TLocationQuery::TLocationQuery(TPython* python, TAppState& state, ProxySource& proxy)
    : FPython(python), FState(state), FProxy(proxy) {}

bool TLocationQuery::QueryInfo() {
    if (FPython == nullptr || FPython->Module() == nullptr) {
        return true;
    }
    if (FState.ManualLocation) {
        QueryInfoLocal();
        return true;
    }
    switch (FSystemPlace.Kind) {
        case TSystemPlace::TKind::Found:
            if (MovesPlace(FState, FSystemPlace.Latitude, FSystemPlace.Longitude)) {
                FState.Geo.loc.clear();
            }
            FState.Geo.lat = static_cast<float>(FSystemPlace.Latitude);
            FState.Geo.long_ = static_cast<float>(FSystemPlace.Longitude);
            QueryInfoLocal();
            return true;
        case TSystemPlace::TKind::Coming:
            if (FState.Geo.lat == 0.0f && FState.Geo.long_ == 0.0f) {
                return false;
            }
            QueryInfoLocal();
            return true;
        case TSystemPlace::TKind::None:
            break;
    }
    FState.ProxyServer = QStringLiteral("None");
    if (FState.AutoProxy) {
        if (const std::optional<QString> proxy = FProxy.SystemProxy()) {
            FState.ProxyServer = PythonStringLiteral(*proxy);
        }
    }
    FPython->Run(QueryInfoCallText(FState));
    return true;
}

void TLocationQuery::QueryInfoLocal() {
    if (FPython == nullptr || FPython->Module() == nullptr) {
        return;
    }
    const TGeoInfo asked = FState.Geo;
    FPython->Run(QueryInfoLocalCallText(FState));
    // A script need not name the place for coordinates it was handed (the bundled one names none):
    // the name found for them before still holds, through every limit move and every query of a
    // manual location.
    if (FState.Geo.loc.isEmpty() && SameCoordinates(FState.Geo, asked, CallDecimals)) {
        FState.Geo.loc = asked.loc;
    }
}

void TLocationQuery::CalcSun(const QString& latitudeText, const QString& longitudeText, const QLocale& locale) {
    const TGeoInfo known = FState.Geo;
    FState.Geo.lat = ReadCoordinate(latitudeText, FState.Geo.lat, locale);
    FState.Geo.long_ = ReadCoordinate(longitudeText, FState.Geo.long_, locale);
    // Coordinates applied as the window shows them (the box ticked, nothing typed) are no move: the
    // place keeps its name. Other coordinates are a new place, for the script to name.
    if (!SameCoordinates(known, FState.Geo, ShownDecimals)) {
        FState.Geo.loc.clear();
    }
    FState.ManualLocation = true;
    QueryInfoLocal();
}

float ReadCoordinate(const QString& text, float old, const QLocale& locale) {
    // "48,85" under a locale with a decimal point is not 4885; nor is "nan" a coordinate.
    QLocale reader = locale;
    reader.setNumberOptions(reader.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = reader.toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(static_cast<float>(value)) ? static_cast<float>(value) : old;
}

QString FormatCoordinate(double value, const QLocale& locale) {
    return FormatText(QStringLiteral("%8.3f"), {value}, locale);
}
