#include "settings.h"

#include "core/ini_file.h"
#include "core/translation.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString SectionApplication = QStringLiteral("Application");
const QString SectionBrightness = QStringLiteral("Brightness");
const QString SectionGeoInfo = QStringLiteral("GeoInfo");
const QString SectionProxy = QStringLiteral("Proxy");

// Percentages are kept in a byte: a value read from the file keeps its low 8 bits, as it always has
// (300 reads as 44, -1 as 255).
std::uint8_t ReadByte(const TIniFile& ini, const QString& section, const QString& key, std::uint8_t def) {
    return static_cast<std::uint8_t>(ini.ReadInteger(section, key, def));
}

// Coordinates are held as 32-bit floats; a number beyond their range is as unusable as an infinite
// one and gives the default.
float ReadIniCoordinate(const TIniFile& ini, const QString& key, const QLocale& locale) {
    const double value = ini.ReadFloat(SectionGeoInfo, key, 0.0, locale);
    if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
        return 0.0f;
    }
    return static_cast<float>(value);
}

}  // namespace

void ReadSettings(const QString& fileName, TAppState& state, const QLocale& locale) {
    const TIniFile ini(fileName);
    if (!ini.Problem().isEmpty()) {
        qCWarning(lcIni, "%s", qUtf8Printable(ini.Problem()));
    }

    // The window keeps where it is when the file does not say otherwise.
    state.WindowLeft = ini.ReadInteger(SectionApplication, QStringLiteral("PoxX"), state.WindowLeft);
    state.WindowTop = ini.ReadInteger(SectionApplication, QStringLiteral("PoxY"), state.WindowTop);
    state.WindowWidth = ini.ReadInteger(SectionApplication, QStringLiteral("PoxW"), state.WindowWidth);
    state.WindowHeight = ini.ReadInteger(SectionApplication, QStringLiteral("PoxH"), state.WindowHeight);
    // A hand-set option, like UsingLCDLevel: read, and left in the file as the user wrote it.
    state.StartMinimized = ini.ReadBool(SectionApplication, QStringLiteral("StartMinimized"), false);

    const std::int32_t interval = ini.ReadInteger(SectionBrightness, QStringLiteral("Interval"), DefaultCheckInterval);
    state.CheckInterval = UsableCheckInterval(interval);
    if (state.CheckInterval != interval) {
        // The query, the slot layout and the list then agree, and the file gets the value used.
        qCInfo(lcIni, "Interval=%d is not offered by the interval list; %d minutes used", interval,
               state.CheckInterval);
    }
    state.BrightnessMax = ReadByte(ini, SectionBrightness, QStringLiteral("BrightnessMax"), 85);
    state.BrightnessMin = ReadByte(ini, SectionBrightness, QStringLiteral("BrightnessMin"), 15);
    state.BrightnessNor = ReadByte(ini, SectionBrightness, QStringLiteral("BrightnessNor"), 25);
    state.UsingLCDLevel = ReadByte(ini, SectionBrightness, QStringLiteral("UsingLCDLevel"), 0);
    state.BatteryOption = ReadByte(ini, SectionBrightness, QStringLiteral("BatteryOption"), 0);
    state.HonourManual = ini.ReadBool(SectionBrightness, QStringLiteral("HonourManual"), true);
    // A fade longer than a few seconds would still run when the next slot begins.
    state.FadeMSecs = std::clamp(ini.ReadInteger(SectionBrightness, QStringLiteral("FadeMs"), 1000), 0, 10000);
    state.AmbientLight = ini.ReadBool(SectionBrightness, QStringLiteral("AmbientLight"), true);

    state.Geo.lat = ReadIniCoordinate(ini, QStringLiteral("Lat"), locale);
    state.Geo.long_ = ReadIniCoordinate(ini, QStringLiteral("Long"), locale);
    state.Geo.loc = ini.ReadString(SectionGeoInfo, QStringLiteral("Loc"), QString());
    state.ManualLocation = ini.ReadBool(SectionGeoInfo, QStringLiteral("Manual"), false);
    state.SystemLocation = ini.ReadBool(SectionGeoInfo, QStringLiteral("SystemLocation"), true);

    state.AutoProxy = ini.ReadBool(SectionProxy, QStringLiteral("AutoProxy"), true);
    state.ProxyServer = ini.ReadString(SectionProxy, QStringLiteral("ProxyServer"), QStringLiteral("None"));

    // "[Monitor <id>]": an external monitor's own settings.
    state.Monitors.clear();
    static const QRegularExpression monitorSection(QStringLiteral("^Monitor +([A-Za-z0-9._-]+)$"),
                                                   QRegularExpression::CaseInsensitiveOption);
    for (const QString& section : ini.SectionNames()) {
        if (const QRegularExpressionMatch match = monitorSection.match(section); match.hasMatch()) {
            TMonitorSetting& monitor = state.Monitors[match.captured(1)];
            monitor.Offset = std::clamp(ini.ReadInteger(section, QStringLiteral("Offset"), 0), -100, 100);
            monitor.Follows = ini.ReadBool(section, QStringLiteral("Follows"), true);
        }
    }
}

void WriteSettings(const QString& fileName, const TAppState& state, const QLocale& locale) {
    TIniFile ini(fileName);

    ini.WriteInteger(SectionApplication, QStringLiteral("PoxX"), state.WindowLeft);
    ini.WriteInteger(SectionApplication, QStringLiteral("PoxY"), state.WindowTop);
    ini.WriteInteger(SectionApplication, QStringLiteral("PoxW"), state.WindowWidth);
    ini.WriteInteger(SectionApplication, QStringLiteral("PoxH"), state.WindowHeight);

    // UsingLCDLevel, HonourManual, FadeMs, AmbientLight and SystemLocation are hand-set options: they are read, and
    // left in the file as the user wrote them.
    ini.WriteInteger(SectionBrightness, QStringLiteral("Interval"), state.CheckInterval);
    ini.WriteInteger(SectionBrightness, QStringLiteral("BrightnessMax"), state.BrightnessMax);
    ini.WriteInteger(SectionBrightness, QStringLiteral("BrightnessMin"), state.BrightnessMin);
    ini.WriteInteger(SectionBrightness, QStringLiteral("BrightnessNor"), state.BrightnessNor);
    ini.WriteInteger(SectionBrightness, QStringLiteral("BatteryOption"), state.BatteryOption);

    ini.WriteFloat(SectionGeoInfo, QStringLiteral("Lat"), state.Geo.lat, locale);
    ini.WriteFloat(SectionGeoInfo, QStringLiteral("Long"), state.Geo.long_, locale);
    ini.WriteString(SectionGeoInfo, QStringLiteral("Loc"), state.Geo.loc);
    ini.WriteBool(SectionGeoInfo, QStringLiteral("Manual"), state.ManualLocation);

    ini.WriteBool(SectionProxy, QStringLiteral("AutoProxy"), state.AutoProxy);
    ini.WriteString(SectionProxy, QStringLiteral("ProxyServer"), state.ProxyServer);

    for (const auto& [id, monitor] : state.Monitors) {
        const QString section = QStringLiteral("Monitor ") + id;
        ini.WriteInteger(section, QStringLiteral("Offset"), monitor.Offset);
        ini.WriteBool(section, QStringLiteral("Follows"), monitor.Follows);
    }

    if (!ini.UpdateFile()) {
        // The catalogs hold the text with a C-style "%s"; QString::arg knows only "%1".
        QString message = Translate("Unable to write to %s");
        message.replace(QStringLiteral("%s"), QFileInfo(fileName).absoluteFilePath());
        throw ESettingsError(message, ini.Problem());
    }
}
