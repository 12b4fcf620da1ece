#include "display/sysfs/uevent_listener.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
