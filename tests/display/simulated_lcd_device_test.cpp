#include "display/simulated/simulated_lcd_device.h"
#include "display/lcd_device.h"
#include "display/sys_display_factory.h"
#include "display/sysfs/backlight_choice.h"
#include "display/sysfs/sysfs_backlight.h"

#include "fakes/display_log_capture.h"
#include "fakes/fake_sysfs.h"
#include "fakes/lcd_test_support.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using lcd_test::Brightness;
using lcd_test::Query;
using lcd_test::ReadFile;
using lcd_test::Values;
using lcd_test::WriteFile;

// ---------------------------------------------------------------------------------------------
// The simulated panel

class SimulatedLcdDeviceTest : public ::testing::Test {
protected:
    QTemporaryDir FDir;
    QString FState = FDir.filePath(QStringLiteral("panel-state"));
};

TEST_F(SimulatedLcdDeviceTest, ListsElevenLevelsAndLeavesTheRestAlone) {
    TSimulatedLcdDevice device(FState);
    TBRIGHTNESSLIST levels;
    levels.fill(0xAA);
    ASSERT_EQ(device.QuerySupportedBrightness(levels), 11);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(levels[i], i * 10) << "level " << i;
    }
    EXPECT_EQ(levels[11], 0xAA);
    EXPECT_EQ(levels[255], 0xAA);
}

// Another process (an end-to-end test, a demo watcher) learns the panel's state only from the file,
// so the file must hold exactly the values set, in a missing folder too, and a fresh panel must read
// them back. Values outside the levels and above 100 are kept as they are.
TEST_F(SimulatedLcdDeviceTest, StateSurvivesIntoASecondInstance) {
    const QString state = FDir.filePath(QStringLiteral("run/user/daylume-panel"));
    {
        TSimulatedLcdDevice writer(state);
        ASSERT_TRUE(writer.SetDisplayBrightness(Brightness(DISPLAYPOLICY_BOTH, 37, 255)));
        EXPECT_EQ(ReadFile(state), QByteArray("ac=37\ndc=255\n"));
        ASSERT_TRUE(writer.SetDisplayBrightness(Brightness(DISPLAYPOLICY_DC, 99, 0)));
        EXPECT_EQ(ReadFile(state), QByteArray("ac=37\ndc=0\n"));
    }
    TSimulatedLcdDevice reader(state);
    EXPECT_EQ(Query(reader), (Values{37, 0}));
}

// Another process writing the state file stands for the brightness keys; our own writes do not
// count, a half-written file says nothing, and each change is told once.
TEST_F(SimulatedLcdDeviceTest, ChangeWrittenByAnotherProcessIsToldOnce) {
    TSimulatedLcdDevice device(FState);
    TBRIGHTNESS shown = Brightness(0, 0, 0);
    ASSERT_TRUE(device.SetDisplayBrightness(Brightness(DISPLAYPOLICY_BOTH, 60, 40)));
    EXPECT_FALSE(device.PollOutsideChange(shown));

    WriteFile(FState, "ac=60\n");
    EXPECT_FALSE(device.PollOutsideChange(shown));
    WriteFile(FState, "ac=35\ndc=40\n");
    ASSERT_TRUE(device.PollOutsideChange(shown));
    EXPECT_EQ(shown.ucDisplayPolicy, DISPLAYPOLICY_AC);
    EXPECT_EQ(shown.ucACBrightness, 35);
    EXPECT_FALSE(device.PollOutsideChange(shown));
    EXPECT_EQ(Query(device), (Values{35, 40}));

    WriteFile(FState, "ac=20\ndc=10\n");
    ASSERT_TRUE(device.PollOutsideChange(shown));
    EXPECT_EQ(shown.ucDisplayPolicy, DISPLAYPOLICY_BOTH);
    QFile::remove(FState);
    EXPECT_FALSE(device.PollOutsideChange(shown));
}

// With the folder watched, a write to the state file is noticed when it is made, in place or by a
// rename over it; other files in the folder are not the panel's.
TEST_F(SimulatedLcdDeviceTest, AWriteToTheStateFileIsNoticedWhenMade) {
    const QString state = FDir.filePath(QStringLiteral("run/daylume-panel"));
    TSimulatedLcdDevice device(state);
    int notices = 0;
    device.SetChangeHandler([&notices] { ++notices; });
    ASSERT_TRUE(device.ListenForChanges()) << "the missing folder is made";
    EXPECT_TRUE(device.NotifiesChanges());

    WriteFile(state, "ac=35\ndc=40\n");
    EXPECT_TRUE(QTest::qWaitFor([&notices] { return notices == 1; }, 2000));
    const QString other = FDir.filePath(QStringLiteral("run/other"));
    WriteFile(other, "ac=20\ndc=10\n");
    ASSERT_TRUE(QFile::rename(state, FDir.filePath(QStringLiteral("run/old"))));
    ASSERT_TRUE(QFile::rename(other, state));
    EXPECT_TRUE(QTest::qWaitFor([&notices] { return notices == 2; }, 2000));
    TBRIGHTNESS shown = Brightness(0, 0, 0);
    ASSERT_TRUE(device.PollOutsideChange(shown));
    EXPECT_EQ(shown.ucACBrightness, 20);
    QTest::qWait(50);
    EXPECT_EQ(notices, 2);

    TSimulatedLcdDevice unwatched(FState);
    EXPECT_FALSE(unwatched.NotifiesChanges());
}

struct StateFileCase {
    const char* name;
    std::optional<QByteArray> contents;  // nothing: no file at all
    Values expected;
};

class SimulatedStateFileTest : public SimulatedLcdDeviceTest, public ::testing::WithParamInterface<StateFileCase> {};

TEST_P(SimulatedStateFileTest, ReadsWhatReadsAndFiftyForTheRest) {
    if (GetParam().contents) {
        WriteFile(FState, *GetParam().contents);
    }
    TSimulatedLcdDevice device(FState);
    EXPECT_EQ(Query(device), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Simulated, SimulatedStateFileTest,
    ::testing::Values(StateFileCase{"Missing", std::nullopt, {50, 50}},
                      StateFileCase{"Empty", QByteArray(""), {50, 50}},
                      StateFileCase{"Both", QByteArray("ac=70\ndc=20\n"), {70, 20}},
                      StateFileCase{"SwappedCrlfAndBlanks", QByteArray("dc = 20\r\n\r\n ac=70 \r\n"), {70, 20}},
                      StateFileCase{"ByteBounds", QByteArray("ac=0\ndc=255\n"), {0, 255}},
                      StateFileCase{"OutOfByteRange", QByteArray("ac=256\ndc=-1\n"), {50, 50}},
                      StateFileCase{"NotNumbers", QByteArray("ac=bright\ndc=7x\n"), {50, 50}},
                      StateFileCase{"EmptyValueAndOtherLines", QByteArray("ac=\nmode=night\ndc=30\n"), {50, 30}},
                      StateFileCase{"OnlyOneLine", QByteArray("dc=30"), {50, 30}},
                      StateFileCase{"Binary", QByteArray("\x00\xff\xfe=\x01\n", 6), {50, 50}}),
    [](const auto& info) { return std::string(info.param.name); });

struct PolicyCase {
    const char* name;
    std::uint8_t policy;
    bool accepted;
    Values expected;
};

class SimulatedPolicyTest : public SimulatedLcdDeviceTest, public ::testing::WithParamInterface<PolicyCase> {};

// The panel starts at 50/50 with no file; the request carries 20 for AC and 80 for DC, so each row
// shows which of the two the policy let through, and an ignored request writes nothing.
TEST_P(SimulatedPolicyTest, StoresWhatThePolicyNames) {
    TSimulatedLcdDevice device(FState);
    EXPECT_EQ(device.SetDisplayBrightness(Brightness(GetParam().policy, 20, 80)), GetParam().accepted);
    EXPECT_EQ(Query(device), GetParam().expected);
    EXPECT_EQ(QFile::exists(FState), GetParam().accepted);
    TSimulatedLcdDevice reread(FState);
    EXPECT_EQ(Query(reread), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Simulated, SimulatedPolicyTest,
                         ::testing::Values(PolicyCase{"Ac", DISPLAYPOLICY_AC, true, {20, 50}},
                                           PolicyCase{"Dc", DISPLAYPOLICY_DC, true, {50, 80}},
                                           PolicyCase{"Both", DISPLAYPOLICY_BOTH, true, {20, 80}},
                                           PolicyCase{"Zero", 0, false, {50, 50}},
                                           PolicyCase{"Four", 4, false, {50, 50}},
                                           PolicyCase{"AllBits", 255, false, {50, 50}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A state file whose folder is a regular file can neither be read nor written: the panel starts at
// 50/50, reports the failed write, and still holds the value it was given.
TEST_F(SimulatedLcdDeviceTest, UnwritableStateFailsQuietly) {
    const QString blocker = FDir.filePath(QStringLiteral("not-a-folder"));
    WriteFile(blocker, "x");
    TSimulatedLcdDevice device(blocker + QStringLiteral("/panel"));
    EXPECT_EQ(Query(device), (Values{50, 50}));
    EXPECT_FALSE(device.SetDisplayBrightness(Brightness(DISPLAYPOLICY_BOTH, 10, 90)));
    EXPECT_EQ(Query(device), (Values{10, 90}));
    EXPECT_EQ(ReadFile(blocker), QByteArray("x"));
}

// ---------------------------------------------------------------------------------------------
// Choosing the backlight device

struct FakeDevice {
    const char* name;
    const char* type;           // nullptr: no type file
    const char* maxBrightness;  // nullptr: no max_brightness file
};

// Adds the device as on a real machine: it lives under devices/ and class/backlight holds a link.
void Add(FakeSysfs& sysfs, const FakeDevice& device) {
    FakeSysfs::TAttributes attributes;
    if (device.type != nullptr) {
        attributes.emplace_back("type", device.type);
    }
    if (device.maxBrightness != nullptr) {
        attributes.emplace_back("max_brightness", device.maxBrightness);
    }
    sysfs.AddBacklight(device.name, attributes);
}

struct ChoiceCase {
    const char* name;
    std::vector<FakeDevice> devices;
    bool makeFolder;
    const char* requested;
    const char* expected;
};

class ChooseBacklightDeviceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseBacklightDeviceTest, PicksTheDeviceACarefulDesktopWould) {
    FakeSysfs sysfs;
    if (GetParam().makeFolder) {
        sysfs.MakeBacklightDir();
    }
    for (const FakeDevice& device : GetParam().devices) {
        Add(sysfs, device);
    }
    EXPECT_EQ(ChooseBacklightDevice(sysfs.BacklightDir(), QString::fromUtf8(GetParam().requested)),
              QString::fromUtf8(GetParam().expected));
}

// Device names sort against the expected winner, so that picking the first listed fails the rows.
INSTANTIATE_TEST_SUITE_P(
    Choose, ChooseBacklightDeviceTest,
    ::testing::Values(
        ChoiceCase{"FirmwareBeatsPlatformBeatsRaw",
                   {{"a_raw", "raw", "255"}, {"b_platform", "platform", "15"}, {"c_firmware", "firmware", "100"}},
                   true,
                   "",
                   "c_firmware"},
        ChoiceCase{
            "PlatformBeatsRaw", {{"a_raw", "raw", "255"}, {"b_platform", "platform", "15"}}, true, "", "b_platform"},
        ChoiceCase{"RawAlone", {{"intel_backlight", "raw", "96000"}}, true, "", "intel_backlight"},
        ChoiceCase{"ZeroMaxSkipped", {{"a_raw", "raw", "255"}, {"b_firmware", "firmware", "0"}}, true, "", "a_raw"},
        ChoiceCase{
            "NonNumericMaxSkipped", {{"a_raw", "raw", "255"}, {"b_firmware", "firmware", "lots"}}, true, "", "a_raw"},
        ChoiceCase{
            "MissingMaxSkipped", {{"a_raw", "raw", "255"}, {"b_firmware", "firmware", nullptr}}, true, "", "a_raw"},
        ChoiceCase{"NoneUsable", {{"a_raw", "raw", "0"}, {"b_firmware", "firmware", "-5"}}, true, "", ""},
        ChoiceCase{
            "RequestedWins", {{"a_raw", "raw", "255"}, {"b_firmware", "firmware", "100"}}, true, "a_raw", "a_raw"},
        ChoiceCase{"RequestedMissingFallsBack",
                   {{"a_raw", "raw", "255"}, {"b_firmware", "firmware", "100"}},
                   true,
                   "ddcci0",
                   "b_firmware"},
        ChoiceCase{"RequestedOutsideFolderIgnored", {{"a_raw", "raw", "255"}}, true, "../../devices/a_raw", "a_raw"},
        ChoiceCase{"EmptyFolder", {}, true, "", ""}, ChoiceCase{"NoFolder", {}, false, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The kernel's own layouts: a laptop with Intel graphics and the ddcci driver, whose monitor sorts
// before the panel and is as raw as it; one whose firmware interface sits beside the graphics
// driver's device under the eDP connector; a DSI tablet panel; two monitors and no panel; a
// monitor asked for by name, which the user may do.
TEST(BacklightChoiceTest, ThePanelIsTheOneBehindTheBuiltInConnectorAndNeverAMonitor) {
    const QByteArray gpu = "pci0000:00/0000:00:02.0";
    const FakeSysfs::TAttributes raw{{"type", "raw"}, {"max_brightness", "96000"}};
    const FakeSysfs::TAttributes monitor{{"type", "raw"}, {"max_brightness", "100"}};
    const FakeSysfs::TAttributes firmware{{"type", "firmware"}, {"max_brightness", "100"}};
    struct Device {
        QByteArray parent;
        QByteArray name;
        FakeSysfs::TAttributes attributes;
    };
    struct Case {
        const char* what;
        std::vector<Device> devices;
        const char* requested;
        const char* expected;
    };
    const Device panel{gpu + "/drm/card0/card0-eDP-1", "intel_backlight", raw};
    const Device ddcci7{gpu + "/i2c-7/7-0037/ddcci7", "ddcci7", monitor};
    const Device ddcci8{gpu + "/drm/card0/card0-DP-1/i2c-8/8-0037/ddcci8", "ddcci8", monitor};
    for (const Case& c : {
             Case{"panel and monitor", {panel, ddcci7}, "", "intel_backlight"},
             Case{"firmware beside the connector", {panel, {gpu, "acpi_video0", firmware}}, "", "intel_backlight"},
             Case{"DSI panel", {{"platform/soc/ae94000.dsi/drm/card1/card1-DSI-1", "backlight", raw}}, "", "backlight"},
             Case{"firmware alone", {{gpu, "acpi_video0", firmware}, ddcci8}, "", "acpi_video0"},
             Case{"two monitors", {ddcci7, ddcci8}, "", ""},
             Case{"a monitor asked for", {panel, ddcci7}, "ddcci7", "ddcci7"},
         }) {
        SCOPED_TRACE(c.what);
        FakeSysfs sysfs;
        for (const Device& device : c.devices) {
            sysfs.AddBacklightUnder(device.parent, device.name, device.attributes);
        }
        EXPECT_EQ(ChooseBacklightDevice(sysfs.BacklightDir(), QString::fromUtf8(c.requested)),
                  QString::fromUtf8(c.expected));
    }
}

TEST(BacklightPlaceTest, TellsTheConnectorAndTheMonitorFromTheResolvedPath) {
    struct Case {
        const char* name;
        const char* path;
        TBacklightPlace place;
    };
    for (const Case& c : {
             Case{"intel_backlight", "/sys/devices/pci0000:00/0000:00:02.0/drm/card0/card0-eDP-1/intel_backlight",
                  TBacklightPlace::BuiltInConnector},
             Case{"amdgpu_bl1", "/sys/devices/pci0000:00/0000:00:08.1/0000:05:00.0/drm/card1/card1-LVDS-1/amdgpu_bl1",
                  TBacklightPlace::BuiltInConnector},
             Case{"ddcci7", "/sys/devices/pci0000:00/0000:00:02.0/i2c-7/7-0037/ddcci7/backlight/ddcci7",
                  TBacklightPlace::ExternalMonitor},
             Case{"mon", "/sys/devices/pci0000:00/0000:00:02.0/drm/card0/card0-DP-1/i2c-8/8-0037/mon",
                  TBacklightPlace::ExternalMonitor},
             Case{"ddcci3", "", TBacklightPlace::ExternalMonitor},
             Case{"acpi_video0", "/sys/devices/pci0000:00/0000:00:02.0/backlight/acpi_video0", TBacklightPlace::Other},
             Case{"card0-DP-1", "/sys/devices/pci0000:00/0000:00:02.0/drm/card0/card0-DP-1/x", TBacklightPlace::Other},
         }) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(BacklightPlace(QString::fromUtf8(c.name), QString::fromUtf8(c.path)), c.place);
    }
}

// ---------------------------------------------------------------------------------------------
// Picking the panel

// A connection that never reached a bus, so a chosen backlight is written directly.
QDBusConnection NoBus() {
    return QDBusConnection(QStringLiteral("lcd-device-test-no-bus"));
}

TEST(CreateLcdDeviceTest, SimulatedOnRequestEvenWithABacklight) {
    FakeSysfs sysfs;
    Add(sysfs, {"intel_backlight", "raw", "96000"});
    QTemporaryDir dir;
    const QString state = dir.filePath(QStringLiteral("panel"));
    const auto device = CreateLcdDevice(sysfs.Root(), QStringLiteral("simulated"), state, NoBus());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->Name(), QStringLiteral("simulated"));
    ASSERT_TRUE(device->SetDisplayBrightness(Brightness(DISPLAYPOLICY_AC, 60, 0)));
    EXPECT_TRUE(ReadFile(state).startsWith("ac=60\n"));
}

// Without XDG_RUNTIME_DIR the toolkit warns at each question about it; the panel's default state
// file adds no warning of its own to the one the user has seen.
TEST(CreateLcdDeviceTest, TheDefaultStateFileAddsNoRuntimeFolderWarning) {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    const auto restore = qScopeGuard([&saved] { qputenv("XDG_RUNTIME_DIR", saved); });
    static int warnings = 0;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            warnings += message.contains(QStringLiteral("XDG_RUNTIME_DIR not set")) ? 1 : 0;
        });
    const auto device = CreateLcdDevice(QString(), QStringLiteral("simulated"), QString(), NoBus());
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings, 0);
    EXPECT_NE(device, nullptr);
}

// Which panel is picked, and why, is what someone debugging a dark screen reads first.
TEST(CreateLcdDeviceTest, LogsWhichPanelIsUsedAndWhy) {
    QTemporaryDir dir;
    const QString state = dir.filePath(QStringLiteral("panel"));
    {
        FakeSysfs sysfs;  // no class/backlight at all
        DisplayLogCapture log;
        EXPECT_EQ(CreateLcdDevice(sysfs.Root(), QString(), state, NoBus())->Name(), QStringLiteral("simulated"));
        EXPECT_TRUE(log.Lines().contains(
            QStringLiteral("No backlight device under %1; using the simulated panel").arg(sysfs.BacklightDir())))
            << log.Lines().join(u'\n').toStdString();
    }
    {
        FakeSysfs sysfs;
        sysfs.MakeBacklightDir();
        DisplayLogCapture log;
        EXPECT_EQ(CreateLcdDevice(sysfs.Root(), QString(), state, NoBus())->Name(), QStringLiteral("simulated"));
        EXPECT_TRUE(log.Lines().contains(
            QStringLiteral("No backlight device under %1; using the simulated panel").arg(sysfs.BacklightDir())))
            << log.Lines().join(u'\n').toStdString();
    }
    {
        FakeSysfs sysfs;
        Add(sysfs, {"acpi_video0", "firmware", "0"});  // unusable: the folder has devices, none to drive
        DisplayLogCapture log;
        EXPECT_EQ(CreateLcdDevice(sysfs.Root(), QString(), state, NoBus())->Name(), QStringLiteral("unavailable"));
        EXPECT_TRUE(log.Lines().contains(
            QStringLiteral("No usable backlight device under %1; the panel cannot be set").arg(sysfs.BacklightDir())))
            << log.Lines().join(u'\n').toStdString();
    }
}

// The user is told only of a simulated panel that takes the place of a missing backlight: one asked
// for is a choice of their own, and a backlight that cannot be set is no stand-in.
TEST(CreateSysDisplayTest, FlagsTheSimulatedPanelOnlyWhereItStandsInForAMissingBacklight) {
    struct TCase {
        const char* Name;
        const char* Backlight;  // DAYLUME_BACKLIGHT
        bool BacklightDir;
        std::vector<FakeDevice> Devices;
        bool StandIn;
    };
    const std::vector<TCase> cases{
        {"NoBacklightFolder", "", false, {}, true},
        {"EmptyBacklightFolder", "", true, {}, true},
        {"RequestedWithoutBacklight", "simulated", false, {}, false},
        {"RequestedBesideABacklight", "simulated", true, {{"intel_backlight", "raw", "96000"}}, false},
        {"Backlight", "", true, {{"intel_backlight", "raw", "96000"}}, false},
        {"UnusableBacklight", "", true, {{"acpi_video0", "firmware", "0"}}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeSysfs sysfs;
        if (c.BacklightDir) {
            sysfs.MakeBacklightDir();
        }
        for (const FakeDevice& device : c.Devices) {
            Add(sysfs, device);
        }
        QTemporaryDir dir;
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("DAYLUME_SYSFS_ROOT"), sysfs.Root());
        environment.insert(QStringLiteral("DAYLUME_BACKLIGHT"), QString::fromUtf8(c.Backlight));
        environment.insert(QStringLiteral("DAYLUME_SIMULATED_STATE"), dir.filePath(QStringLiteral("panel")));
        const std::unique_ptr<TSysDisplay> display = CreateSysDisplay(environment);
        ASSERT_NE(display, nullptr);
        EXPECT_EQ(display->StandInPanel(), c.StandIn);
    }
}

// The chosen device is the one driven, and the log names it once.
TEST(CreateLcdDeviceTest, DrivesTheChosenBacklight) {
    FakeSysfs sysfs;
    Add(sysfs, {"acpi_video0", "firmware", "15"});
    Add(sysfs, {"intel_backlight", "raw", "96000"});
    const QString chosen = sysfs.BacklightDir() + QStringLiteral("/acpi_video0/brightness");
    const QString other = sysfs.BacklightDir() + QStringLiteral("/intel_backlight/brightness");
    WriteFile(chosen, "3\n");
    WriteFile(other, "500\n");
    QTemporaryDir dir;
    DisplayLogCapture log;
    const auto device = CreateLcdDevice(sysfs.Root(), QString(), dir.filePath(QStringLiteral("panel")), NoBus());
    ASSERT_NE(dynamic_cast<TSysfsBacklight*>(device.get()), nullptr);
    EXPECT_EQ(device->Name(), QStringLiteral("acpi_video0"));
    EXPECT_EQ(log.Lines().count(QStringLiteral("Backlight device acpi_video0")), 1)
        << log.Lines().join(u'\n').toStdString();
    ASSERT_TRUE(device->SetDisplayBrightness(Brightness(DISPLAYPOLICY_AC, 100, 0)));
    EXPECT_EQ(ReadFile(chosen).trimmed(), QByteArray("15"));
    EXPECT_EQ(ReadFile(other), QByteArray("500\n"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("panel"))));
}

TEST(CreateLcdDeviceTest, StateFileDefaultsToTheRuntimeFolder) {
    QTemporaryDir runtime;  // made 0700 and owned by us, as the runtime folder must be
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const auto device = CreateLcdDevice(QString(), QStringLiteral("simulated"), QString(), NoBus());
    if (saved.isNull()) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else {
        qputenv("XDG_RUNTIME_DIR", saved);
    }
    const auto* simulated = dynamic_cast<const TSimulatedLcdDevice*>(device.get());
    ASSERT_NE(simulated, nullptr);
    EXPECT_EQ(simulated->StateFile(), runtime.filePath(QStringLiteral("daylume-panel")));
}

}  // namespace
