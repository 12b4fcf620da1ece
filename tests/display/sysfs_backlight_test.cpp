#include "display/sysfs/sysfs_backlight.h"

#include "display/sys_display_factory.h"

#include "fakes/display_log_capture.h"
#include "fakes/fake_sysfs.h"
#include "fakes/lcd_test_support.h"
#include "fakes/private_bus_test.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace sysfs_backlight_test {

const QString LogindService = QStringLiteral("org.freedesktop.login1");
const QString SessionPath = QStringLiteral("/org/freedesktop/login1/session/auto");
const QString SessionInterface = QStringLiteral("org.freedesktop.login1.Session");

struct BrightnessCall {
    QString subsystem;
    QString name;
    uint raw;
    bool operator==(const BrightnessCall&) const = default;
};

void PrintTo(const BrightnessCall& call, std::ostream* os) {
    *os << call.subsystem.toStdString() << '/' << call.name.toStdString() << '=' << call.raw;
}

using lcd_test::WriteFile;

// logind's session object as far as the backlight uses it. It records every SetBrightness and
// answers at once (setting the fake device, as logind would), refuses, or holds the answer back
// until the test releases it, which is how a test keeps a call in flight.
class FakeLogindSession : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")

public:
    enum class Answer { Done, Refuse, Hold };

    Answer FAnswer = Answer::Done;
    QString FBrightnessFile;  // what a successful call writes
    std::vector<BrightnessCall> FCalls;

    // Answers the held calls in order, each as logind would after setting the device.
    void ReleaseHeld() {
        for (const QDBusMessage& call : std::exchange(FHeld, {})) {
            WriteFile(FBrightnessFile, QByteArray::number(call.arguments().at(2).toUInt()) + '\n');
            FHeldConnection->send(call.createReply());
        }
    }
    void RefuseHeld() {
        for (const QDBusMessage& call : std::exchange(FHeld, {})) {
            FHeldConnection->send(call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                                        QStringLiteral("Not the active session")));
        }
    }

public Q_SLOTS:
    void SetBrightness(const QString& subsystem, const QString& name, uint brightness) {
        FCalls.push_back({subsystem, name, brightness});
        switch (FAnswer) {
            case Answer::Done:
                WriteFile(FBrightnessFile, QByteArray::number(brightness) + '\n');
                break;
            case Answer::Refuse:
                sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                               QStringLiteral("Not the active session"));
                break;
            case Answer::Hold:
                setDelayedReply(true);
                FHeld.push_back(message());
                FHeldConnection.emplace(connection());
                break;
        }
    }

    // Not logind's: the tests' barrier, see SysfsBacklightLogindTest::Settle.
    void Mark() {}

private:
    std::vector<QDBusMessage> FHeld;
    std::optional<QDBusConnection> FHeldConnection;
};

}  // namespace sysfs_backlight_test

namespace {

using sysfs_backlight_test::BrightnessCall;
using sysfs_backlight_test::FakeLogindSession;
using sysfs_backlight_test::LogindService;
using sysfs_backlight_test::SessionInterface;
using sysfs_backlight_test::SessionPath;

using lcd_test::Brightness;
using lcd_test::Query;
using lcd_test::ReadFile;
using lcd_test::Values;
using lcd_test::WriteFile;

// A connection that never reached a bus: the backlight writes the file itself.
QDBusConnection NoBus() {
    return QDBusConnection(QStringLiteral("sysfs-backlight-test-no-bus"));
}

// One backlight device in a sysfs tree of its own (<root>/class/backlight/<name>), of type raw.
// Nothing given, no file.
class FakeBacklight {
public:
    FakeBacklight(std::optional<QByteArray> max, std::optional<QByteArray> brightness,
                  const QByteArray& name = "intel_backlight")
        : FDir(FSysfs.BacklightDevice(name)) {
        FakeSysfs::TAttributes attributes{{"type", "raw"}};
        if (max) {
            attributes.emplace_back("max_brightness", *max);
        }
        if (brightness) {
            attributes.emplace_back("brightness", *brightness);
        }
        FSysfs.AddBacklight(name, attributes, FakeSysfs::Placement::InPlace);
    }

    QString Root() const { return FSysfs.Root(); }
    const QString& Dir() const { return FDir; }
    QString BrightnessFile() const { return FDir + QStringLiteral("/brightness"); }
    QByteArray Brightness() const { return ReadFile(BrightnessFile()).trimmed(); }
    // As the brightness keys would, behind the program's back.
    void SetBrightness(const QByteArray& raw) const { FakeSysfs::SetAttribute(FDir, "brightness", raw); }

private:
    FakeSysfs FSysfs;
    QString FDir;
};

// ---------------------------------------------------------------------------------------------
// Levels and mappings

std::vector<int> Percents(int step) {
    std::vector<int> result;
    for (int p = 0; p <= 100; p += step) {
        result.push_back(p);
    }
    return result;
}

struct LevelCase {
    const char* name;
    std::optional<QByteArray> max;  // nothing: no max_brightness file
    std::vector<int> expected;
};

void PrintTo(const LevelCase& row, std::ostream* os) {
    *os << row.name;
}

class SysfsBacklightLevelsTest : public ::testing::TestWithParam<LevelCase> {};

// The entries past the count belong to the caller and must keep what it put there.
TEST_P(SysfsBacklightLevelsTest, ListsOneLevelPerStepOrEveryPercent) {
    const FakeBacklight fake(GetParam().max, "1");
    TSysfsBacklight device(fake.Dir(), NoBus());
    TBRIGHTNESSLIST levels;
    levels.fill(0xAA);
    const std::vector<int>& expected = GetParam().expected;
    ASSERT_EQ(device.QuerySupportedBrightness(levels), static_cast<int>(expected.size()));
    EXPECT_EQ(std::vector<int>(levels.begin(), levels.begin() + expected.size()), expected);
    EXPECT_EQ(levels[expected.size()], 0xAA);
    EXPECT_EQ(levels[255], 0xAA);
}

INSTANTIATE_TEST_SUITE_P(TSysfsBacklight, SysfsBacklightLevelsTest,
                         ::testing::Values(LevelCase{"Ten", "10", Percents(10)},
                                           LevelCase{"EightHalvesRoundUp", "8", {0, 13, 25, 38, 50, 63, 75, 88, 100}},
                                           LevelCase{"Seven", "7", {0, 14, 29, 43, 57, 71, 86, 100}},
                                           LevelCase{"OneOnOff", "1", {0, 100}},
                                           LevelCase{"Hundred", "100", Percents(1)},
                                           LevelCase{"JustAboveHundred", "101", Percents(1)},
                                           LevelCase{"FinerThanPercent", "120000", Percents(1)},
                                           LevelCase{"PaddedWithBlanks", "  10 ", Percents(10)},
                                           LevelCase{"Zero", "0", {}}, LevelCase{"Negative", "-3", {}},
                                           LevelCase{"NotANumber", "lots", {}}, LevelCase{"TrailingJunk", "10x", {}},
                                           LevelCase{"Empty", "", {}}, LevelCase{"Missing", std::nullopt, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SysfsBacklightMappingTest, PercentToRaw) {
    struct Row {
        int percent;
        int max;
        int raw;
    };
    const std::vector<Row> rows = {
        {0, 10, 1},       // raw 0 would switch the panel off
        {0, 96000, 1},    //
        {3, 15, 1},       // 0.45 rounds to 0, written as 1 too
        {-5, 100, 1},     //
        {1, 96000, 960},  //
        {50, 255, 128},   // 127.5: halves round up
        {10, 15, 2},      // 1.5
        {4, 15, 1},       // 0.6
        {100, 255, 255},  //
        {101, 255, 255},  // the record holds up to 255 %
        {255, 96000, 96000},
        {0, 1, 1},                  // a panel that is only on or off stays on
        {100, 1, 1},                //
        {50, 0, 0},                 // no range: nothing to map to
        {100, -1, 0},               //
        {99, 100000000, 99000000},  // past 32 bits on the way
    };
    for (const Row& row : rows) {
        EXPECT_EQ(TSysfsBacklight::PercentToRaw(row.percent, row.max), row.raw) << row.percent << "% of " << row.max;
    }
}

TEST(SysfsBacklightMappingTest, RawToPercent) {
    struct Row {
        int raw;
        int max;
        int percent;
    };
    const std::vector<Row> rows = {
        {1, 10, 10},         {128, 255, 50}, {127, 255, 50},
        {1, 8, 13},          {1, 96000, 0},  {0, 96000, 0},
        {96000, 96000, 100}, {5, 0, 0},      {50000000, 100000000, 50},
        {-3, 10, 0},         {11, 10, 100},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(TSysfsBacklight::RawToPercent(row.raw, row.max), row.percent) << row.raw << " of " << row.max;
    }
}

// Every level the panel advertises must read back as itself once written, or the program would
// keep correcting a value it can never reach; only 0 % comes back as the lowest lit step.
TEST(SysfsBacklightMappingTest, AdvertisedLevelsReadBackAsThemselves) {
    for (const int max : {1, 3, 7, 8, 10, 99, 100, 101, 255, 937, 96000, 120000}) {
        TBRIGHTNESSLIST levels{};
        const int count = TSysfsBacklight::LevelList(max, levels);
        for (int i = 0; i < count; ++i) {
            const int raw = TSysfsBacklight::PercentToRaw(levels[i], max);
            const int expected = levels[i] == 0 ? TSysfsBacklight::RawToPercent(1, max) : levels[i];
            EXPECT_EQ(TSysfsBacklight::RawToPercent(raw, max), expected) << int{levels[i]} << "% of " << max;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Without logind: the brightness file

TEST(SysfsBacklightDirectTest, WritesTheRawValueOverTheOldOne) {
    const FakeBacklight fake("96000", "96000");
    TSysfsBacklight device(fake.Dir(), NoBus());
    EXPECT_EQ(device.Name(), QStringLiteral("intel_backlight"));
    ASSERT_TRUE(device.SetDisplayBrightness(Brightness(DISPLAYPOLICY_AC, 1, 0)));
    EXPECT_EQ(fake.Brightness(), QByteArray("960"));
    ASSERT_TRUE(device.SetDisplayBrightness(Brightness(DISPLAYPOLICY_BOTH, 0, 0)));
    EXPECT_EQ(fake.Brightness(), QByteArray("1"));
}

// A panel of 15 steps holds each percentage only roughly: read back right after writing, the value
// asked for is the answer while the device holds its step; a step set by someone else reads as
// that step's percentage.
TEST(SysfsBacklightDirectTest, FewStepsReadBackTheValueAskedFor) {
    struct Case {
        int asked;
        const char* raw;  // what the device then holds
    };
    for (const Case c : {Case{15, "2"}, Case{50, "8"}, Case{0, "1"}, Case{99, "15"}}) {
        SCOPED_TRACE(c.asked);
        const FakeBacklight fake("15", "15");
        TSysfsBacklight device(fake.Dir(), NoBus());
        ASSERT_TRUE(device.SetDisplayBrightness(
            Brightness(DISPLAYPOLICY_AC, static_cast<std::uint8_t>(c.asked), static_cast<std::uint8_t>(c.asked))));
        EXPECT_EQ(fake.Brightness(), QByteArray(c.raw));
        EXPECT_EQ(Query(device).ac, c.asked);
        fake.SetBrightness("3");
        EXPECT_EQ(Query(device).ac, 20);
    }
}

// The panel has one brightness; the device keeps the value of the other source and shows it when
// the source changes. The present source's value is what the panel really has, keys included.
TEST(SysfsBacklightDirectTest, PanelShowsTheValueOfThePresentSource) {
    const FakeBacklight fake("100", "40");
    TSysfsBacklight device(fake.Dir(), NoBus());
    EXPECT_EQ(Query(device), (Values{40, 40}));

    ASSERT_TRUE(device.SetDisplayBrightness(Brightness(DISPLAYPOLICY_AC, 70, 99)));
    EXPECT_EQ(fake.Brightness(), QByteArray("70"));
    ASSERT_TRUE(device.SetDisplayBrightness(Brightness(DISPLAYPOLICY_DC, 99, 20)));
    EXPECT_EQ(fake.Brightness(), QByteArray("70"));
    EXPECT_EQ(Query(device), (Values{70, 20}));

    device.SetOnBattery(true);
    EXPECT_EQ(fake.Brightness(), QByteArray("20"));
    EXPECT_EQ(Query(device), (Values{70, 20}));

    fake.SetBrightness("35");
    EXPECT_EQ(Query(device), (Values{70, 35}));

    ASSERT_TRUE(device.SetDisplayBrightness(Brightness(DISPLAYPOLICY_BOTH, 80, 10)));
    EXPECT_EQ(fake.Brightness(), QByteArray("10"));
    device.SetOnBattery(false);
    EXPECT_EQ(fake.Brightness(), QByteArray("80"));
    EXPECT_EQ(Query(device), (Values{80, 10}));

    for (const std::uint8_t policy : {0, 4, 255}) {
        EXPECT_FALSE(device.SetDisplayBrightness(Brightness(policy, 5, 5))) << int{policy};
    }
    EXPECT_EQ(fake.Brightness(), QByteArray("80"));
    EXPECT_EQ(Query(device), (Values{80, 10}));
}

// The brightness keys write the device behind the program's back: the change is told once, in the
// source the panel shows; the program's own writes never count.
TEST(SysfsBacklightDirectTest, ChangeMadeOutsideIsToldOnce) {
    const FakeBacklight fake("200", "80");
    TSysfsBacklight device(fake.Dir(), NoBus());
    TBRIGHTNESS shown = Brightness(0, 0, 0);
    EXPECT_FALSE(device.PollOutsideChange(shown));
    ASSERT_TRUE(device.SetDisplayBrightness(Brightness(DISPLAYPOLICY_AC, 50, 0)));
    EXPECT_FALSE(device.PollOutsideChange(shown));

    fake.SetBrightness("150");
    ASSERT_TRUE(device.PollOutsideChange(shown));
    EXPECT_EQ(shown.ucDisplayPolicy, DISPLAYPOLICY_AC);
    EXPECT_EQ(shown.ucACBrightness, 75);
    EXPECT_FALSE(device.PollOutsideChange(shown));
    EXPECT_EQ(Query(device).ac, 75);

    device.SetOnBattery(true);  // shows the battery value, written by us
    EXPECT_FALSE(device.PollOutsideChange(shown));
    fake.SetBrightness("20");
    ASSERT_TRUE(device.PollOutsideChange(shown));
    EXPECT_EQ(shown.ucDisplayPolicy, DISPLAYPOLICY_DC);
    EXPECT_EQ(shown.ucDCBrightness, 10);
    EXPECT_EQ(shown.ucACBrightness, 75);
    EXPECT_FALSE(device.TakeReappearance()) << "a change of the panel's own is no return of the device";
}

// On a coarse panel one raw step stands for several percentages: a desktop's dim undone to the step
// the program wrote shows the percentage the program asked for, not the step's own (65 % is step 5
// of 7, which reads back as 71 %), so no difference to the curve is left that nobody made.
TEST(SysfsBacklightDirectTest, ADimUndoneOnACoarsePanelShowsWhatWasAskedFor) {
    const FakeBacklight fake("7", "7");
    TSysfsBacklight device(fake.Dir(), NoBus());
    TBRIGHTNESS shown = Brightness(0, 0, 0);
    ASSERT_TRUE(device.SetDisplayBrightness(Brightness(DISPLAYPOLICY_AC, 65, 0)));
    ASSERT_EQ(fake.Brightness(), QByteArray("5"));
    fake.SetBrightness("2");
    ASSERT_TRUE(device.PollOutsideChange(shown));
    EXPECT_EQ(shown.ucACBrightness, 29);
    fake.SetBrightness("5");
    ASSERT_TRUE(device.PollOutsideChange(shown));
    EXPECT_EQ(shown.ucACBrightness, 65);
}

// A fine panel has several raw values per percentage: the one found at start is the one put back,
// not the one the percentage maps to (9696 is 50 %, which maps to 9697).
TEST(SysfsBacklightDirectTest, ThePercentageFoundIsPutBackAsTheRawValueFound) {
    const FakeBacklight fake("19393", "9696");
    TSysfsBacklight device(fake.Dir(), NoBus());
    ASSERT_TRUE(device.SetDisplayBrightness(Brightness(DISPLAYPOLICY_AC, 80, 0)));
    ASSERT_EQ(fake.Brightness(), QByteArray("15514"));
    ASSERT_TRUE(device.SetDisplayBrightness(Brightness(DISPLAYPOLICY_BOTH, 50, 50)));
    EXPECT_EQ(fake.Brightness(), QByteArray("9696"));
}

// A driver reload removes the device and makes it anew at the driver's default: the change it
// brings is told as the device's return, once; one that comes back at the value it had tells none.
TEST(SysfsBacklightDirectTest, ADeviceThatComesBackIsToldSo) {
    const FakeBacklight fake("200", "80");
    const QString dir = fake.Dir();
    TSysfsBacklight device(dir, NoBus());
    TBRIGHTNESS shown = Brightness(0, 0, 0);
    ASSERT_TRUE(device.SetDisplayBrightness(Brightness(DISPLAYPOLICY_AC, 50, 0)));
    EXPECT_FALSE(device.PollOutsideChange(shown));

    for (const QByteArray& back : {QByteArray("100"), QByteArray("200")}) {
        SCOPED_TRACE(back.constData());
        ASSERT_TRUE(QFile::remove(fake.BrightnessFile()));
        EXPECT_FALSE(device.PollOutsideChange(shown));  // gone
        FakeSysfs::SetAttribute(dir, "brightness", back);
        if (back == "100") {
            EXPECT_FALSE(device.PollOutsideChange(shown)) << "back at the value it had";
            EXPECT_FALSE(device.TakeReappearance());
        } else {
            ASSERT_TRUE(device.PollOutsideChange(shown));
            EXPECT_EQ(shown.ucACBrightness, 100);
            EXPECT_TRUE(device.TakeReappearance());
            EXPECT_FALSE(device.TakeReappearance());
        }
    }
}

// A device can go away while the program runs (an external monitor's backlight, a driver reload).
TEST(SysfsBacklightDirectTest, VanishedDeviceFailsQuietly) {
    const FakeBacklight fake("100", "40");
    TSysfsBacklight device(fake.Dir(), NoBus());
    ASSERT_TRUE(QDir(fake.Dir()).removeRecursively());

    TBRIGHTNESS b = Brightness(9, 8, 7);
    EXPECT_FALSE(device.QueryDisplayBrightness(b));
    EXPECT_EQ(b.ucDisplayPolicy, 9);
    EXPECT_EQ(b.ucACBrightness, 8);
    EXPECT_EQ(b.ucDCBrightness, 7);
    TBRIGHTNESSLIST levels;
    levels.fill(0xAA);
    EXPECT_EQ(device.QuerySupportedBrightness(levels), 0);
    EXPECT_EQ(levels[0], 0xAA);
    EXPECT_FALSE(device.SetDisplayBrightness(Brightness(DISPLAYPOLICY_BOTH, 50, 50)));
    device.SetOnBattery(true);
    device.SetOnBattery(false);
    EXPECT_FALSE(QFileInfo::exists(fake.Dir())) << "nothing may be created in place of the device";
}

// Root may write any file, so the write is made to fail by a brightness that is a folder. The
// program sets the panel every minute; the log must not grow with it.
TEST(SysfsBacklightDirectTest, UnwritableBrightnessIsLoggedOnce) {
    const FakeBacklight fake("100", std::nullopt);
    ASSERT_TRUE(QDir().mkpath(fake.BrightnessFile()));
    DisplayLogCapture log;
    TSysfsBacklight device(fake.Dir(), NoBus());
    TBRIGHTNESS b = Brightness(9, 8, 7);
    EXPECT_FALSE(device.QueryDisplayBrightness(b));
    EXPECT_EQ(b.ucACBrightness, 8);
    for (int minute = 0; minute < 3; ++minute) {
        EXPECT_FALSE(device.SetDisplayBrightness(Brightness(DISPLAYPOLICY_AC, 30 + minute, 0)));
    }
    EXPECT_EQ(log.Count(QStringLiteral("cannot write")), 1) << log.All().toStdString();
    EXPECT_TRUE(QFileInfo(fake.BrightnessFile()).isDir());
}

// ---------------------------------------------------------------------------------------------
// Through logind, on a bus of the test's own

class SysfsBacklightLogindTest : public PrivateBusTest {
protected:
    void SetUpOnBus() override {
        FLogind = Connect(QStringLiteral("logind"));
        ASSERT_TRUE(FLogind.registerService(LogindService));
        ASSERT_TRUE(FLogind.registerObject(SessionPath, &FSession, QDBusConnection::ExportAllSlots));
        FBus = Connect(QStringLiteral("backlight"));
        ASSERT_TRUE(FBus.isConnected());
        FSession.FBrightnessFile = FFake.BrightnessFile();
    }

    // Returns once everything the backlight has sent so far has reached the fake session, and the
    // session's answers so far have reached the backlight: the bus keeps the order of one
    // connection's messages, so a call made on the backlight's connection now is answered after them.
    bool Settle() {
        QDBusPendingCallWatcher marker(FBus.asyncCall(
            QDBusMessage::createMethodCall(LogindService, SessionPath, SessionInterface, QStringLiteral("Mark"))));
        bool answered = false;
        QObject::connect(&marker, &QDBusPendingCallWatcher::finished, [&answered] { answered = true; });
        return QTest::qWaitFor([&answered] { return answered; }, 5000);
    }

    bool WaitForCalls(std::size_t count) {
        return QTest::qWaitFor([&] { return FSession.FCalls.size() >= count; }, 5000);
    }

    std::vector<uint> Raws() const {
        std::vector<uint> raws;
        for (const BrightnessCall& call : FSession.FCalls) {
            raws.push_back(call.raw);
        }
        return raws;
    }

    FakeBacklight FFake{"100", "40"};
    FakeLogindSession FSession;
    QDBusConnection FLogind{QString()};
    QDBusConnection FBus{QString()};
};

TEST_F(SysfsBacklightLogindTest, AsksLogindForTheDeviceAndRawStep) {
    const FakeBacklight fake("96000", "48000", "acpi_video0");
    FSession.FAnswer = FakeLogindSession::Answer::Hold;
    TSysfsBacklight device(fake.Dir(), FBus);
    ASSERT_TRUE(device.SetDisplayBrightness(Brightness(DISPLAYPOLICY_AC, 25, 0)));
    ASSERT_TRUE(WaitForCalls(1));
    EXPECT_EQ(FSession.FCalls.front(),
              (BrightnessCall{QStringLiteral("backlight"), QStringLiteral("acpi_video0"), 24000}));
    EXPECT_EQ(fake.Brightness(), QByteArray("48000")) << "logind writes the file, not the program";
}

// Only one call is in flight; of the requests made meanwhile only the newest is sent after it.
TEST_F(SysfsBacklightLogindTest, LatestRequestWinsWhileACallIsInFlight) {
    FSession.FAnswer = FakeLogindSession::Answer::Hold;
    TSysfsBacklight device(FFake.Dir(), FBus);
    ASSERT_TRUE(device.SetDisplayBrightness(Brightness(DISPLAYPOLICY_AC, 10, 0)));
    for (const std::uint8_t percent : {20, 30, 60}) {
        ASSERT_TRUE(device.SetDisplayBrightness(Brightness(DISPLAYPOLICY_AC, percent, 0)));
    }
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Raws(), (std::vector<uint>{10}));

    FSession.ReleaseHeld();
    ASSERT_TRUE(WaitForCalls(2));
    FSession.ReleaseHeld();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Raws(), (std::vector<uint>{10, 60}));
    EXPECT_EQ(FFake.Brightness(), QByteArray("60"));
}

// The adjustment cycle and the script read the brightness back right after setting it; until
// logind has acted the device still holds the old value, which must not be taken for the new one.
TEST_F(SysfsBacklightLogindTest, ReadBackWhileAWriteIsOnItsWayGivesTheNewValue) {
    FSession.FAnswer = FakeLogindSession::Answer::Hold;
    TSysfsBacklight device(FFake.Dir(), FBus);
    ASSERT_TRUE(device.SetDisplayBrightness(Brightness(DISPLAYPOLICY_AC, 70, 0)));
    TBRIGHTNESS read{};
    ASSERT_TRUE(device.QueryDisplayBrightness(read));
    EXPECT_EQ(read.ucACBrightness, 70);
    EXPECT_EQ(FFake.Brightness(), QByteArray("40"));  // the device itself has not changed yet
    FSession.ReleaseHeld();
    ASSERT_TRUE(Settle());
}

// While logind has not answered, the device still holds the old value: that is no change of the
// user's. Once it has answered, a change is one again.
TEST_F(SysfsBacklightLogindTest, NoChangeIsToldWhileAWriteIsOnItsWay) {
    FSession.FAnswer = FakeLogindSession::Answer::Hold;
    TSysfsBacklight device(FFake.Dir(), FBus);
    TBRIGHTNESS shown = Brightness(0, 0, 0);
    ASSERT_TRUE(device.SetDisplayBrightness(Brightness(DISPLAYPOLICY_AC, 70, 0)));
    ASSERT_TRUE(WaitForCalls(1));
    FFake.SetBrightness("55");
    EXPECT_FALSE(device.PollOutsideChange(shown));
    FSession.ReleaseHeld();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(FFake.Brightness(), QByteArray("70"));
    EXPECT_FALSE(device.PollOutsideChange(shown));
    FFake.SetBrightness("30");
    ASSERT_TRUE(device.PollOutsideChange(shown));
    EXPECT_EQ(shown.ucACBrightness, 30);
}

// The brightness put back at exit is often set just before the device goes away, behind a call
// whose answer the program will no longer wait for.
TEST_F(SysfsBacklightLogindTest, WaitingRequestIsSentWhenTheDeviceGoesAway) {
    FSession.FAnswer = FakeLogindSession::Answer::Hold;
    auto device = std::make_unique<TSysfsBacklight>(FFake.Dir(), FBus);
    ASSERT_TRUE(device->SetDisplayBrightness(Brightness(DISPLAYPOLICY_BOTH, 10, 10)));
    ASSERT_TRUE(device->SetDisplayBrightness(Brightness(DISPLAYPOLICY_BOTH, 70, 70)));
    device.reset();
    ASSERT_TRUE(WaitForCalls(2));
    EXPECT_EQ(Raws(), (std::vector<uint>{10, 70}));
}

// A switch of power source while a write is on its way: the device still reads the old value,
// which may equal the new source's, yet the write in flight will change it.
TEST_F(SysfsBacklightLogindTest, SwitchingSourceQueuesBehindAWriteInFlight) {
    FSession.FAnswer = FakeLogindSession::Answer::Hold;
    TSysfsBacklight device(FFake.Dir(), FBus);  // AC and DC start at 40, as the panel is
    ASSERT_TRUE(device.SetDisplayBrightness(Brightness(DISPLAYPOLICY_AC, 70, 0)));
    device.SetOnBattery(true);
    ASSERT_TRUE(WaitForCalls(1));
    FSession.ReleaseHeld();
    ASSERT_TRUE(WaitForCalls(2));
    FSession.ReleaseHeld();
    EXPECT_EQ(FFake.Brightness(), QByteArray("40"));

    // Nothing pending: a source whose value the panel already shows costs no call.
    FSession.FAnswer = FakeLogindSession::Answer::Done;
    device.SetOnBattery(false);
    ASSERT_TRUE(WaitForCalls(3));
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(device.SetDisplayBrightness(Brightness(DISPLAYPOLICY_DC, 0, 70)));
    device.SetOnBattery(true);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Raws(), (std::vector<uint>{70, 40, 70}));
    EXPECT_EQ(Query(device), (Values{70, 70}));
}

TEST_F(SysfsBacklightLogindTest, RefusalFallsBackToTheFileForTheRestOfTheRun) {
    FSession.FAnswer = FakeLogindSession::Answer::Refuse;
    DisplayLogCapture log;
    TSysfsBacklight device(FFake.Dir(), FBus);
    ASSERT_TRUE(device.SetDisplayBrightness(Brightness(DISPLAYPOLICY_AC, 25, 0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return FFake.Brightness() == "25"; }, 5000));

    for (const int percent : {30, 35}) {
        device.SetDisplayBrightness(Brightness(DISPLAYPOLICY_AC, static_cast<std::uint8_t>(percent), 0));
        EXPECT_EQ(FFake.Brightness(), QByteArray::number(percent)) << "written at once";
    }
    ASSERT_TRUE(Settle());
    EXPECT_EQ(FSession.FCalls.size(), 1U);
    EXPECT_EQ(log.Count(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied: Not the active session")), 1)
        << log.All().toStdString();
}

TEST_F(SysfsBacklightLogindTest, RefusalWritesTheLatestRequest) {
    FSession.FAnswer = FakeLogindSession::Answer::Hold;
    TSysfsBacklight device(FFake.Dir(), FBus);
    ASSERT_TRUE(device.SetDisplayBrightness(Brightness(DISPLAYPOLICY_AC, 25, 0)));
    ASSERT_TRUE(device.SetDisplayBrightness(Brightness(DISPLAYPOLICY_AC, 50, 0)));
    ASSERT_TRUE(WaitForCalls(1));
    FSession.RefuseHeld();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FFake.Brightness() == "50"; }, 5000));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Raws(), (std::vector<uint>{25}));
}

// logind knows only the real /sys: asked about a test's or a demo's tree it would set the
// machine's own panel of the same name.
TEST_F(SysfsBacklightLogindTest, OtherSysfsRootIsNeverSentToLogind) {
    QTemporaryDir stateDir;
    const auto device = CreateLcdDevice(FFake.Root(), QString(), stateDir.filePath(QStringLiteral("panel")), FBus);
    ASSERT_EQ(device->Name(), QStringLiteral("intel_backlight"));
    ASSERT_TRUE(device->SetDisplayBrightness(Brightness(DISPLAYPOLICY_AC, 25, 0)));
    EXPECT_EQ(FFake.Brightness(), QByteArray("25"));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(FSession.FCalls.empty());
}

}  // namespace

#include "sysfs_backlight_test.moc"
