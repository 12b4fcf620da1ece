#include "display/ddc/ddcutil_api.h"

#include "fakes/display_log_capture.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

#include <dlfcn.h>

namespace {

TEST(DdcutilApiTest, WithoutTheLibraryNothingOpensAndTheLogSaysSoOnce) {
    DisplayLogCapture log;
    TDdcutilApi api(QStringLiteral("libddcutil-absent.so.4"));
    for (const int bus : {7, 9}) {
        QString why;
        EXPECT_EQ(api.Open(bus, &why), nullptr);
        EXPECT_TRUE(why.contains(QStringLiteral("libddcutil4"))) << why.toStdString();
    }
    EXPECT_EQ(log.Count(QStringLiteral("libddcutil4")), 1) << log.All().toStdString();
}

// The library of this machine, loaded by two monitors' threads at once; no monitor answers on these
// buses, and each says why.
TEST(DdcutilApiTest, ABusWithoutAMonitorOpensNothingAndSaysWhy) {
    if (::dlopen("libddcutil.so.4", RTLD_NOW | RTLD_LOCAL) == nullptr) {
        GTEST_SKIP() << "libddcutil4 is not installed";
    }
    const std::shared_ptr<DdcApi> api = SharedDdcutilApi();
    EXPECT_EQ(api, SharedDdcutilApi());
    std::array<QString, 2> why;
    std::array<bool, 2> opened{};
    std::thread first([&] { opened[0] = api->Open(98, &why[0]) != nullptr; });
    std::thread second([&] { opened[1] = api->Open(99, &why[1]) != nullptr; });
    first.join();
    second.join();
    EXPECT_FALSE(opened[0]);
    EXPECT_FALSE(opened[1]);
    EXPECT_TRUE(why[0].contains(QStringLiteral("i2c-98"))) << why[0].toStdString();
    EXPECT_TRUE(why[1].contains(QStringLiteral("i2c-99"))) << why[1].toStdString();
}

}  // namespace
