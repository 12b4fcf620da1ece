/*
 * Checks how the power source is told from the files the kernel keeps for each power supply, using
 * a fake directory tree. The table test builds one machine per row and asks TSysfsPowerSource for
 * its line status, where an online charger outranks any battery, a discharging battery comes next,
 * and doubtful readings give unknown. The other tests change the tree between calls on one source,
 * which keeps its files open and lists the supplies again once its interval has passed.
 */
#include "display/sysfs/sysfs_power_source.h"

#include "fakes/fake_sysfs.h"

#include <QDir>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Stands for an attribute that exists but cannot be read, which is not the same as leaving it out
// of the list. A battery without a present file still counts, while one whose present file is
// unreadable makes the answer unknown.
const QByteArray Unreadable = FakeSysfs::Unreadable;

// One supply directory: each attribute becomes a file, and an attribute not listed has no file at
// all.
struct TFakeSupply {
    QByteArray Name;
    FakeSysfs::TAttributes Attributes;
};

TFakeSupply Mains(QByteArray name, QByteArray online) {
    return {std::move(name), {{"type", "Mains"}, {"online", std::move(online)}}};
}

TFakeSupply Usb(QByteArray name, QByteArray online) {
    return {std::move(name), {{"type", "USB"}, {"online", std::move(online)}}};
}

// Passing "0" for present makes an empty battery bay, which must be ignored whatever its status
// says.
TFakeSupply Battery(QByteArray name, QByteArray status, QByteArray present = "1") {
    return {std::move(name), {{"type", "Battery"}, {"present", std::move(present)}, {"status", std::move(status)}}};
}

void AddSupply(FakeSysfs& sysfs, const TFakeSupply& supply) {
    sysfs.AddSupply(supply.Name, supply.Attributes);
}

// Expected is one of the AC_LINE_ values. An empty supply list is a valid machine, a desktop, and
// must give AC_LINE_ONLINE.
struct TMachine {
    const char* Name;
    std::vector<TFakeSupply> Supplies;
    std::uint8_t Expected;
};

class PowerMachineTest : public ::testing::TestWithParam<TMachine> {};

TEST_P(PowerMachineTest, TellsThePowerSource) {
    FakeSysfs sysfs;
    // Made even when the machine has no supplies, so that the desktop row tests an empty directory
    // and not an absent one.
    sysfs.MakeSupplyDir();
    for (const TFakeSupply& supply : GetParam().Supplies) {
        AddSupply(sysfs, supply);
    }
    TSysfsPowerSource source(sysfs.Root());
    const std::optional<std::uint8_t> status = source.ACLineStatus();
    ASSERT_TRUE(status.has_value());
    // Compared as ints, because a std::uint8_t is a character type and would print as one on
    // failure.
    EXPECT_EQ(int{*status}, int{GetParam().Expected});
    // The kept files give the same answer again.
    EXPECT_EQ(source.ACLineStatus(), status);
}

// An unreadable charger is settled by the battery when there is one: Full means online,
// Discharging means offline, and with no battery the answer stays unknown. One discharging battery
// is enough for offline even if another is not. Names become part of the test names, so they must
// be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    PowerMachines, PowerMachineTest,
    ::testing::Values(
        TMachine{"AcOnline", {Mains("AC", "1"), Battery("BAT0", "Charging")}, AC_LINE_ONLINE},
        // Some firmware still says "Discharging" for a moment after the plug goes in.
        TMachine{"AcOnlineBeatsDischargingBattery", {Mains("AC", "1"), Battery("BAT0", "Discharging")}, AC_LINE_ONLINE},
        TMachine{"OnBattery", {Mains("AC", "0"), Battery("BAT0", "Discharging")}, AC_LINE_OFFLINE},
        TMachine{"UsbCOnline",
                 {Mains("ADP1", "0"), Usb("ucsi-source-psy-USBC000:001", "1"), Battery("BAT0", "Discharging")},
                 AC_LINE_ONLINE},
        // An adjustable USB power-delivery source says 2.
        TMachine{"UsbPdProgrammableOnline",
                 {Usb("tcpm-source-psy-4-0022", "2"), Battery("BAT0", "Discharging")},
                 AC_LINE_ONLINE},
        TMachine{"Desktop", {}, AC_LINE_ONLINE},
        TMachine{"DesktopWithIdleUsbCPorts", {Usb("ucsi-source-psy-USBC000:001", "0")}, AC_LINE_ONLINE},
        TMachine{"OnlyAMouseBattery",
                 {{"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}}}},
                 AC_LINE_ONLINE},
        // A graphics tablet's charger being online says nothing about the laptop.
        TMachine{"DeviceChargerLeftOut",
                 {{"wacom_ac", {{"type", "Mains"}, {"scope", "Device"}, {"online", "1"}}},
                  Mains("AC", "0"),
                  Battery("BAT0", "Discharging")},
                 AC_LINE_OFFLINE},
        TMachine{"SystemScopeBattery",
                 {{"BAT0", {{"type", "Battery"}, {"scope", "System"}, {"status", "Discharging"}}}},
                 AC_LINE_OFFLINE},
        // Fuel gauges often have no "present" file.
        TMachine{"FuelGaugeWithoutPresentFile",
                 {{"bq27500-0", {{"type", "Battery"}, {"status", "Discharging"}}}},
                 AC_LINE_OFFLINE},
        TMachine{"ChargingWithAcOffline", {Mains("AC", "0"), Battery("BAT0", "Charging")}, AC_LINE_ONLINE},
        TMachine{"FullWithNoMainsListed", {Battery("BAT0", "Full")}, AC_LINE_ONLINE},
        TMachine{"HeldAtChargeLimitWithNoMainsListed", {Battery("BAT0", "Not charging")}, AC_LINE_ONLINE},
        TMachine{"BatteryUnsure", {Mains("AC", "0"), Battery("BAT0", "Unknown")}, AC_LINE_UNKNOWN},
        TMachine{"TwoBatteriesOneDischarging",
                 {Mains("AC", "0"), Battery("BAT0", "Not charging"), Battery("BAT1", "Discharging")},
                 AC_LINE_OFFLINE},
        TMachine{"EmptyBatteryBayIsIgnored", {Mains("AC", "0"), Battery("BAT1", "Discharging", "0")}, AC_LINE_ONLINE},
        TMachine{"OnlineUnreadable", {Mains("AC", Unreadable), Battery("BAT0", "Full")}, AC_LINE_ONLINE},
        TMachine{"OnlineUnreadableNoBattery", {Mains("AC", Unreadable)}, AC_LINE_UNKNOWN},
        TMachine{"OnlineUnreadableBatteryDischarging",
                 {Mains("AC", Unreadable), Battery("BAT0", "Discharging")},
                 AC_LINE_OFFLINE},
        TMachine{"NothingReadable", {Mains("AC", Unreadable), Battery("BAT0", Unreadable)}, AC_LINE_UNKNOWN},
        TMachine{"PresentUnreadable", {Mains("AC", "0"), Battery("BAT0", "Discharging", Unreadable)}, AC_LINE_UNKNOWN},
        TMachine{"SupplyWithoutType", {{"AC", {{"online", "1"}}}}, AC_LINE_UNKNOWN}),
    [](const ::testing::TestParamInfo<TMachine>& info) { return std::string(info.param.Name); });

TEST(PowerSourceTest, FollowsAttributeChangesThroughTheKeptFiles) {
    FakeSysfs sysfs;
    AddSupply(sysfs, Mains("AC", "1"));
    AddSupply(sysfs, Battery("BAT0", "Charging"));
    // A long interval: only the kept files are read.
    TSysfsPowerSource source(sysfs.Root(), std::chrono::hours(1));
    EXPECT_EQ(source.ACLineStatus(), AC_LINE_ONLINE);

    sysfs.SetSupplyAttribute("AC", "online", "0");
    sysfs.SetSupplyAttribute("BAT0", "status", "Discharging");
    EXPECT_EQ(source.ACLineStatus(), AC_LINE_OFFLINE);

    // The battery still says Discharging here, so the answer turns only because an online charger
    // is looked at before any battery.
    sysfs.SetSupplyAttribute("AC", "online", "1");
    EXPECT_EQ(source.ACLineStatus(), AC_LINE_ONLINE);
}

TEST(PowerSourceTest, FollowsSuppliesComingAndGoing) {
    FakeSysfs sysfs;
    AddSupply(sysfs, Battery("BAT0", "Discharging"));
    // An interval of 0 makes the source list the supplies again on each call, so a supply added or
    // removed between two calls is noticed at once.
    TSysfsPowerSource source(sysfs.Root(), 0ms);
    EXPECT_EQ(source.ACLineStatus(), AC_LINE_OFFLINE);

    // A USB-C charger whose supply only exists while it is plugged in.
    AddSupply(sysfs, Usb("cros-usbpd-charger", "1"));
    EXPECT_EQ(source.ACLineStatus(), AC_LINE_ONLINE);

    sysfs.RemoveSupply("cros-usbpd-charger");
    EXPECT_EQ(source.ACLineStatus(), AC_LINE_OFFLINE);

    // The battery taken out as well: what is left runs on mains.
    sysfs.RemoveSupply("BAT0");
    // With no supplies left this is the same case as the desktop row, so the answer is online and
    // not unknown.
    EXPECT_EQ(source.ACLineStatus(), AC_LINE_ONLINE);
}

// A failed read must not stick: the source has to drop what it kept for the supply and open the
// file anew on a later call. The unreadable attribute is a directory in the file's place, so it is
// removed before the readable value is written.
TEST(PowerSourceTest, LooksAgainAfterAFailedRead) {
    FakeSysfs sysfs;
    AddSupply(sysfs, Mains("AC", Unreadable));
    TSysfsPowerSource source(sysfs.Root(), 0ms);
    EXPECT_EQ(source.ACLineStatus(), AC_LINE_UNKNOWN);

    // The list of supplies stays the same, so only the failed read can make the source open the
    // mended file.
    ASSERT_TRUE(QDir(sysfs.SupplyDir() + QStringLiteral("/AC/online")).removeRecursively());
    sysfs.SetSupplyAttribute("AC", "online", "1");
    EXPECT_EQ(source.ACLineStatus(), AC_LINE_ONLINE);
}

}  // namespace
