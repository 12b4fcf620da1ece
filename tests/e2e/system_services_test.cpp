// End-to-end runs of the real program with the system's services as stand-ins on a system bus of
// the test's own: the place the location service tells makes the curve, and no lookup runs; refused,
// it leaves the place to the location script. The room's light from the sensor service moves the
// panel.
#include "e2e/program_run.h"
#include "fakes/fake_geoclue.h"
#include "fakes/fake_sensor_proxy.h"
#include "fakes/private_bus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>

#include <gtest/gtest.h>

namespace {

// The stand-in script of the other runs, writing down how it was asked.
constexpr char RecordingScript[] = R"(import datetime, __main__
def QueryInfo(ip=None, lat=0.0, long=0.0, **kwargs):
    with open("queries", "a") as f:
        f.write("%s %.2f %.2f\n" % (ip, lat, long))
    now = datetime.datetime.now().replace(second=0, microsecond=0)
    rise = now - datetime.timedelta(minutes=kwargs["interval"])
    sets = now + datetime.timedelta(hours=2)
    row = (now.date().isoformat(), rise.strftime("%H:%M:%S.%f"), sets.strftime("%H:%M:%S.%f"))
    if ip == "local":
        __main__.UpdateData(lat, long, "", [str(row)])
    else:
        __main__.UpdateData(48.5, 9.25, "Testville", [str(row)])
    __main__.UpdateCurve([37] * 12)
)";

class SystemServicesRunTest : public ProgramRunTest {
protected:
    void SetUp() override {
        ProgramRunTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        if (!FBus.Installed()) {
            GTEST_SKIP() << qPrintable(FBus.Why());
        }
        ASSERT_TRUE(FBus.Started()) << qPrintable(FBus.Why());
        FConnection = QDBusConnection::connectToBus(FBus.Address(), QStringLiteral("e2e-geoclue"));
        ASSERT_TRUE(FConnection.isConnected());
        WriteAll(Path("geoapi.py"), RecordingScript);
    }
    void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("e2e-geoclue")); }

    void Start(QProcess& process) {
        ASSERT_TRUE(service.Serve(FConnection));
        ASSERT_TRUE(sensor.Serve(FConnection));
        QProcessEnvironment environment = Environment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), FBus.Address());
        ProgramRunTest::Start(process, environment);
    }

    FakeGeoClue service;
    FakeSensorProxy sensor;

private:
    PrivateBus FBus;
    QDBusConnection FConnection{QString()};
};

// A first run: no place is known, and the service's place makes the first curve. The script is asked
// only with those coordinates, never to look the place up; the location does not become manual.
TEST_F(SystemServicesRunTest, TheServicesPlaceMakesTheCurveWithoutALookup) {
    service.PlaceOnStart = FakeGeoClue::Place(50.94, 6.96, 25000);
    QProcess process;
    Start(process);
    ASSERT_TRUE(Serving(process, [this] { return Panel() == PanelOnCurve; }))
        << Panel().constData() << qPrintable(Log());
    EXPECT_TRUE(service.Calls().contains(QStringLiteral("Set DesktopId=daylume (s)")))
        << qPrintable(service.Calls().join(u'\n'));
    EXPECT_EQ(StopServing(process), 0) << qPrintable(Log());
    EXPECT_EQ(ReadAll(Path("queries")), "local 50.94 6.96\n");
    auto settings = ReadIni(Path("settings/daylume.ini"));
    EXPECT_FLOAT_EQ(settings[QStringLiteral("GeoInfo/Lat")].toFloat(), 50.94f);
    EXPECT_FLOAT_EQ(settings[QStringLiteral("GeoInfo/Long")].toFloat(), 6.96f);
    EXPECT_EQ(settings[QStringLiteral("GeoInfo/Loc")], QString());
    EXPECT_EQ(settings[QStringLiteral("GeoInfo/Manual")], QStringLiteral("0"));
    EXPECT_TRUE(service.Calls().contains(QStringLiteral("Stop"))) << qPrintable(service.Calls().join(u'\n'));
}

// Location services switched off: one line says so, and the script looks the place up.
TEST_F(SystemServicesRunTest, ARefusalLeavesThePlaceToTheScript) {
    service.RefuseStart = FakeGeoClue::TRefusal{QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                                QStringLiteral("Geolocation disabled for UID 1000")};
    QProcess process;
    Start(process);
    ASSERT_TRUE(Serving(process, [this] { return Panel() == PanelOnCurve; }))
        << Panel().constData() << qPrintable(Log());
    EXPECT_EQ(StopServing(process), 0) << qPrintable(Log());
    EXPECT_EQ(ReadAll(Path("queries")), "None 0.00 0.00\n");
    EXPECT_EQ(Log().count(QStringLiteral("Geolocation disabled for UID 1000")), 1) << qPrintable(Log());
    EXPECT_TRUE(Log().contains(QStringLiteral("the location script looks it up"))) << qPrintable(Log());
    EXPECT_EQ(ReadIni(Path("settings/daylume.ini"))[QStringLiteral("GeoInfo/Loc")], QStringLiteral("Testville"));
}

// Switched off in the settings, the service is not asked at all.
TEST_F(SystemServicesRunTest, SwitchedOffTheServiceIsNotAsked) {
    ASSERT_TRUE(QDir().mkpath(Path("settings")));
    WriteAll(Path("settings/daylume.ini"), "[GeoInfo]\nSystemLocation=0\n");
    QProcess process;
    Start(process);
    ASSERT_TRUE(Serving(process, [this] { return Panel() == PanelOnCurve; }))
        << Panel().constData() << qPrintable(Log());
    EXPECT_EQ(StopServing(process), 0) << qPrintable(Log());
    EXPECT_TRUE(service.Calls().isEmpty()) << qPrintable(service.Calls().join(u'\n'));
    EXPECT_EQ(ReadAll(Path("queries")), "None 0.00 0.00\n");
}

// A room ten times brighter than the light of no shift raises the curve's 37 by 15 points once the
// first readings have settled; a dark one lowers it, down to the lower limit. The end puts back what
// the panel had.
TEST_F(SystemServicesRunTest, TheRoomsLightMovesThePanel) {
    ASSERT_TRUE(QDir().mkpath(Path("settings")));
    WriteAll(Path("settings/daylume.ini"), "[GeoInfo]\nSystemLocation=0\n");
    sensor.SetLevel(2000);
    QProcess process;
    Start(process);
    ASSERT_TRUE(Serving(process, [this] { return Panel() == "ac=52\ndc=41\n"; }))
        << Panel().constData() << qPrintable(Log());
    EXPECT_TRUE(sensor.Claimed());
    EXPECT_TRUE(Log().contains(QStringLiteral("the room's light moves the brightness by +15%"))) << qPrintable(Log());
    sensor.SetLevel(0.5);
    EXPECT_TRUE(Serving(process, [this] { return Panel() == "ac=15\ndc=41\n"; }))
        << Panel().constData() << qPrintable(Log());
    EXPECT_EQ(StopServing(process), 0) << qPrintable(Log());
    EXPECT_EQ(Panel(), PanelAtStart);
}

}  // namespace
