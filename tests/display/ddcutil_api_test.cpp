#include "display/ddc/ddcutil_api.h"

#include "fakes/display_log_capture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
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

// The stand-in library's own controls.
struct TFakeLibrary {
    void (*Plug)(int bus, int value, int max) = nullptr;
    void (*Unplug)(int bus) = nullptr;
    int (*Detections)() = nullptr;
    int (*Value)(int bus) = nullptr;

    bool Load() {
        void* library = ::dlopen(DAYLUME_FAKE_DDCUTIL, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            return false;
        }
        Plug = reinterpret_cast<decltype(Plug)>(::dlsym(library, "fake_ddcutil_plug"));
        Unplug = reinterpret_cast<decltype(Unplug)>(::dlsym(library, "fake_ddcutil_unplug"));
        Detections = reinterpret_cast<decltype(Detections)>(::dlsym(library, "fake_ddcutil_detections"));
        Value = reinterpret_cast<decltype(Value)>(::dlsym(library, "fake_ddcutil_value"));
        return Plug && Unplug && Detections && Value;
    }
};

void Touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// Through the library as the program loads it: a monitor is read and set in its own range; one
// plugged in after the library looked for monitors is found, because an open that finds nothing on
// a bus open to the user makes it look again (which gives up the handles from before, so that they
// are opened afresh); a bus without its device, or an open too soon after the last look, does not
// make it look again.
TEST(DdcutilApiTest, AMonitorPluggedInLaterIsFoundByLookingAgain) {
    TFakeLibrary fake;
    ASSERT_TRUE(fake.Load()) << ::dlerror();
    QTemporaryDir dev;
    ASSERT_TRUE(dev.isValid());
    Touch(dev.filePath(QStringLiteral("i2c-7")));
    Touch(dev.filePath(QStringLiteral("i2c-8")));
    fake.Plug(7, 30, 200);
    TDdcutilApi api(QStringLiteral(DAYLUME_FAKE_DDCUTIL), dev.path(), std::chrono::milliseconds(0));

    QString why;
    std::unique_ptr<DdcHandle> first = api.Open(7, &why);
    ASSERT_NE(first, nullptr) << why.toStdString();
    EXPECT_EQ(fake.Detections(), 1);
    const std::optional<TVcpValue> read = first->ReadBrightness(&why);
    ASSERT_TRUE(read.has_value()) << why.toStdString();
    EXPECT_EQ(read->Current, 30);
    EXPECT_EQ(read->Max, 200);
    EXPECT_TRUE(first->WriteBrightness(150, &why)) << why.toStdString();
    EXPECT_EQ(fake.Value(7), 150);

    EXPECT_EQ(api.Open(8, &why), nullptr);
    EXPECT_EQ(fake.Detections(), 2) << "no second look for a bus open to the user";
    EXPECT_TRUE(why.contains(QStringLiteral("no monitor on i2c-8"))) << why.toStdString();

    fake.Plug(8, 50, 100);
    std::unique_ptr<DdcHandle> later = api.Open(8, &why);
    ASSERT_NE(later, nullptr) << why.toStdString();
    EXPECT_EQ(fake.Detections(), 3);
    EXPECT_EQ(later->ReadBrightness(&why)->Current, 50);
    EXPECT_FALSE(first->ReadBrightness(&why)) << "a handle from before the new look still answered";
    EXPECT_TRUE(why.contains(QStringLiteral("looked for again"))) << why.toStdString();
    first = api.Open(7, &why);
    ASSERT_NE(first, nullptr) << why.toStdString();
    EXPECT_EQ(first->ReadBrightness(&why)->Current, 150);

    EXPECT_EQ(api.Open(9, &why), nullptr);
    EXPECT_TRUE(why.contains(QStringLiteral("does not exist"))) << why.toStdString();
    TDdcutilApi patient(QStringLiteral(DAYLUME_FAKE_DDCUTIL), dev.path(), std::chrono::hours(1));
    fake.Unplug(8);
    EXPECT_EQ(api.Open(8, &why), nullptr);
    const int looks = fake.Detections();
    EXPECT_EQ(patient.Open(8, &why), nullptr);
    EXPECT_EQ(fake.Detections(), looks) << "looked again too soon";
    fake.Unplug(7);
}

}  // namespace
