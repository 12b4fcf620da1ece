#include "display/sysfs/uevent_listener.h"

#include "display/sysfs/sysfs_monitor_watch.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::optional<TUevent> Parse(const std::string& message) {
    return ParseUevent(message.data(), message.size());
}

// The kernel's messages as the socket delivers them, and what is not one of them.
TEST(UeventTest, ParsesTheKernelsMessagesOnly) {
    using namespace std::string_literals;
    const auto change = Parse(
        "change@/devices/LNXPWRBN/AC\0ACTION=change\0DEVPATH=/devices/LNXPWRBN/AC\0"
        "SUBSYSTEM=power_supply\0POWER_SUPPLY_ONLINE=0\0SEQNUM=4711\0"s);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->Action, "change");
    EXPECT_EQ(change->DevPath, "/devices/LNXPWRBN/AC");
    EXPECT_EQ(change->Subsystem, "power_supply");
    EXPECT_FALSE(change->Lost);

    // The last pair may lack its terminator; a value may hold "=".
    const auto last = Parse("add@/x\0ACTION=add\0DEVPATH=/x\0NAME=a=b\0SUBSYSTEM=backlight"s);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->Subsystem, "backlight");

    for (const std::string& bad : {
             ""s,
             "change@/x"s,                                                   // no pairs
             "libudev\0\xfe\xed\xca\xfe"s,                                   // udev's own format
             "change/x\0ACTION=change\0DEVPATH=/x\0SUBSYSTEM=backlight\0"s,  // no "@"
             "change@/x\0ACTION=change\0SUBSYSTEM=backlight\0"s,             // no DEVPATH
             "change@/x\0ACTION=change\0DEVPATH=/x\0SUBSYSTEM\0"s,           // no SUBSYSTEM value
         }) {
        EXPECT_FALSE(Parse(bad)) << testing::PrintToString(bad);
    }
}

// The socket end to end: a change the kernel announces reaches the handler of its subsystem only.
// Announcing one by hand takes a writable uevent file (root, outside a read-only /sys).
TEST(UeventTest, TheKernelsAnnouncementsReachTheListener) {
    std::vector<TUevent> heard;
    TUeventListener listener(QByteArrayLiteral("net"), [&heard](const TUevent& event) { heard.push_back(event); });
    TUeventListener other(QByteArrayLiteral("backlight"), [](const TUevent& event) {
        ADD_FAILURE() << "another subsystem's event: " << event.DevPath.constData();
    });
    if (!listener.Listening()) {
        GTEST_SKIP() << "no kernel device events here";
    }
    QFile trigger(QStringLiteral("/sys/class/net/lo/uevent"));
    if (!trigger.open(QIODevice::WriteOnly) || trigger.write("change") < 0 || !trigger.flush()) {
        GTEST_SKIP() << "cannot announce a change by hand here";
    }
    trigger.close();
    ASSERT_TRUE(QTest::qWaitFor([&heard] { return !heard.empty(); }, 2000));
    EXPECT_EQ(heard.front().Action, "change");
    EXPECT_EQ(heard.front().DevPath, "/devices/virtual/net/lo");
    EXPECT_FALSE(heard.front().Lost);
    QTest::qWait(50);
}

}  // namespace

// The monitors look again when a connector, an i2c bus or a backlight comes or goes, and read a
// monitor again when its backlight was set; a battery's change means nothing to them.
TEST(UeventTest, WhatAKernelEventMeansToTheMonitors) {
    struct TCase {
        const char* Action;
        const char* DevPath;
        const char* Subsystem;
        bool Lost;
        bool Devices;
        const char* Backlight;
    };
    const TCase cases[] = {
        {"change", "/devices/pci0000:00/0000:00:02.0/i2c-7/7-0037/ddcci7/backlight/ddcci7", "backlight", false, false,
         "ddcci7"},
        {"add", "/devices/pci0000:00/0000:00:02.0/i2c-7/7-0037/ddcci7/backlight/ddcci7", "backlight", false, true, ""},
        {"remove", "/devices/pci0000:00/0000:00:02.0/i2c-7", "i2c", false, true, ""},
        {"change", "/devices/pci0000:00/0000:00:02.0/drm/card0", "drm", false, true, ""},
        {"add", "/devices/virtual/i2c-dev/i2c-7", "i2c-dev", false, true, ""},
        {"bind", "/devices/pci0000:00/0000:00:02.0/i2c-7", "i2c", false, false, ""},
        {"", "", "", true, true, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Action) + " " + c.Subsystem);
        const TSysfsMonitorWatch::TMeaning meaning =
            TSysfsMonitorWatch::Meaning(TUevent{c.Action, c.DevPath, c.Subsystem, c.Lost});
        EXPECT_EQ(meaning.DevicesChanged, c.Devices);
        EXPECT_EQ(meaning.BacklightChanged, QString::fromUtf8(c.Backlight));
    }
}
