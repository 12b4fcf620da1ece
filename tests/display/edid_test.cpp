#include "display/edid.h"

#include "fakes/fake_edid.h"
#include "fakes/fake_sysfs.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

QByteArray Serial(unsigned char b0, unsigned char b1, unsigned char b2, unsigned char b3) {
    return QByteArray{} + char(b0) + char(b1) + char(b2) + char(b3);
}

TEST(ParseEdidTest, ReadsTheIdentityOfARealLookingMonitor) {
    const QByteArray edid = Edid(
        {.serial = Serial(0x4C, 0x4C, 0x30, 0x32),
         .descriptors = {Timing, TextDescriptor(0xFF, "ABC1234"), TextDescriptor(0xFC, "DELL U2720Q"), RangeLimits}});
    const auto identity = ParseEdid(edid);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->Maker, u"DEL");
    EXPECT_EQ(identity->Model, u"A0F5");
    EXPECT_EQ(identity->Serial, u"ABC1234");  // the text, not the number beside it
    EXPECT_EQ(identity->Name, u"DELL U2720Q");
    EXPECT_EQ(StableId(*identity), u"DEL-A0F5-ABC1234");
}

// A monitor with a CTA extension: the extension has its own checksum, which the base block's
// must not take in.
TEST(ParseEdidTest, IgnoresTheExtensionBlocks) {
    QByteArray edid = Edid({.descriptors = {Timing, TextDescriptor(0xFC, "TV")}});
    edid[126] = 1;
    SetChecksum(edid);
    edid += QByteArray("\x02\x03\x3A\xF0", 4) + QByteArray(124, '\x55');
    const auto identity = ParseEdid(edid);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->Name, u"TV");
}

// Known manufacturers' codes, the ends of the alphabet, and a reserved top bit that is set.
TEST(ParseEdidTest, ReadsTheManufacturerAndTheProductCode) {
    struct Case {
        QByteArray maker;
        QByteArray product;
        const char* expectedMaker;
        const char* expectedModel;
    };
    for (const Case& c : {
             Case{QByteArray("\x10\xAC", 2), QByteArray("\xF5\xA0", 2), "DEL", "A0F5"},
             Case{QByteArray("\x4C\x2D", 2), QByteArray("\x0A\x00", 2), "SAM", "000A"},
             Case{QByteArray("\x06\xAF", 2), QByteArray("\xED\x3B", 2), "AUO", "3BED"},
             Case{QByteArray("\x1E\x6D", 2), QByteArray("\x00\x00", 2), "GSM", "0000"},
             Case{QByteArray("\x04\x21", 2), QByteArray("\xFF\xFF", 2), "AAA", "FFFF"},
             Case{QByteArray("\x6B\x5A", 2), QByteArray("\x01\x00", 2), "ZZZ", "0001"},
             Case{QByteArray("\x90\xAC", 2), QByteArray("\x00\x10", 2), "DEL", "1000"},
         }) {
        SCOPED_TRACE(c.expectedMaker);
        const auto identity = ParseEdid(Edid({.maker = c.maker, .product = c.product}));
        ASSERT_TRUE(identity);
        EXPECT_EQ(identity->Maker, QString::fromLatin1(c.expectedMaker));
        EXPECT_EQ(identity->Model, QString::fromLatin1(c.expectedModel));
    }
}

TEST(ParseEdidTest, ReadsTheSerialAndTheNameFromTheDescriptors) {
    struct Case {
        const char* what;
        QByteArray serial;
        std::vector<QByteArray> descriptors;
        const char* expectedSerial;
        const char* expectedName;
    };
    const QByteArray none = Serial(0, 0, 0, 0);
    for (const Case& c : {
             Case{"number only, low byte first", Serial(0x01, 0x02, 0x03, 0x04), {Timing}, "67305985", ""},
             Case{"number with the top bit set", Serial(0xFF, 0xFF, 0xFF, 0xFF), {}, "4294967295", ""},
             Case{"neither text nor number", none, {Timing, RangeLimits}, "", ""},
             Case{"text filling all 13 bytes", none, {TextDescriptor(0xFF, "0123456789ABC")}, "0123456789ABC", ""},
             Case{"blanks around the text", none, {TextDescriptor(0xFC, "  U27 Pro")}, "", "U27 Pro"},
             Case{"bytes after the line feed",
                  none,
                  {QByteArray(3, '\0') + "\xFF" + '\0' + "SN1\nXYZXYZXYZ"},
                  "SN1",
                  ""},
             Case{"blank text falls back to the number", Serial(7, 0, 0, 0), {TextDescriptor(0xFF, "")}, "7", ""},
             Case{"the fourth slot", none, {Timing, Dummy, RangeLimits, TextDescriptor(0xFC, "LAST")}, "", "LAST"},
             // A detailed timing whose fourth byte is a tag, followed by text-like bytes: no descriptor.
             Case{"timing that looks like a tag",
                  Serial(5, 0, 0, 0),
                  {QByteArray("\x01\x1D\x00\xFF\x00", 5) + "NOT A SERIAL\n",
                   QByteArray("\x01\x1D\x00\xFC\x00", 5) + "NOT A NAME\n  "},
                  "5",
                  ""},
         }) {
        SCOPED_TRACE(c.what);
        const auto identity = ParseEdid(Edid({.serial = c.serial, .descriptors = c.descriptors}));
        ASSERT_TRUE(identity);
        EXPECT_EQ(identity->Serial, QString::fromLatin1(c.expectedSerial));
        EXPECT_EQ(identity->Name, QString::fromLatin1(c.expectedName));
    }
}

// Each block is valid but for the one fault, its checksum fixed where the fault is elsewhere.
TEST(ParseEdidTest, RefusesWhatIsNoValidBaseBlock) {
    const QByteArray good = Edid({.descriptors = {TextDescriptor(0xFC, "DELL U2720Q")}});
    ASSERT_TRUE(ParseEdid(good));
    QByteArray firstHeaderByte = good;
    firstHeaderByte[0] = '\x01';
    SetChecksum(firstHeaderByte);
    QByteArray lastHeaderByte = good;
    lastHeaderByte[7] = '\xFF';
    SetChecksum(lastHeaderByte);
    QByteArray checksum = good;
    checksum[20] = char(checksum[20] + 1);
    struct Case {
        const char* what;
        QByteArray edid;
    };
    for (const Case& c : {
             Case{"empty", QByteArray()},
             Case{"one byte short", good.left(127)},
             Case{"header's first byte", firstHeaderByte},
             Case{"header's last byte", lastHeaderByte},
             Case{"checksum", checksum},
             Case{"checksum with an extension after it", checksum + good},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ParseEdid(c.edid));
    }
}

TEST(StableIdTest, JoinsMakerModelAndSerialIntoAnIdFitForASectionName) {
    struct Case {
        TMonitorIdentity identity;
        const char* expected;
    };
    for (const Case& c : {
             Case{{"DEL", "A0F5", "ABC1234", "DELL U2720Q"}, "DEL-A0F5-ABC1234"},
             Case{{"DEL", "A0F5", "ABC1234", "another name"}, "DEL-A0F5-ABC1234"},
             Case{{"DEL", "A0F5", "", "DELL U2720Q"}, "DEL-A0F5"},
             Case{{"SAM", "0E5B", "H4ZR-90_1.a", ""}, "SAM-0E5B-H4ZR-90_1.a"},
             Case{{"DEL", "A0F5", "AB 12[3]=x\r\n\t", ""}, "DEL-A0F5-AB_12_3__x___"},
             Case{{"DEL", "A0F5", "../s;n#1/\u00e9", ""}, "DEL-A0F5-.._s_n_1__"},
         }) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(StableId(c.identity), QString::fromLatin1(c.expected));
    }
}

// Whatever bytes a monitor sends, the id from them keeps to the characters a section name may hold:
// letter codes outside A-Z (0 is '@', 27 '[', 29 ']', 31 '_') and every byte in the serial text.
TEST(StableIdTest, AnyBlockGivesAnIdFitForASectionName) {
    static const QRegularExpression fit(QStringLiteral("^[A-Za-z0-9._-]+$"));
    const QByteArray oddMaker("\x6F\xBF", 2);
    const auto odd = ParseEdid(Edid({.maker = oddMaker, .descriptors = {TextDescriptor(0xFF, "[a] b=c")}}));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->Maker, u"[]_");
    EXPECT_EQ(StableId(*odd), u"___-A0F5-_a__b_c");
    for (int first = 0; first < 256; first += 13) {
        QByteArray text;
        for (int byte = first; byte < first + 13 && byte < 256; ++byte) {
            text += byte == '\n' ? char(0x7F) : char(byte);
        }
        const QByteArray maker = first == 0 ? QByteArray(2, '\0') : oddMaker;
        const auto identity = ParseEdid(Edid({.maker = maker, .descriptors = {TextDescriptor(0xFF, text)}}));
        ASSERT_TRUE(identity);
        const QString id = StableId(*identity);
        EXPECT_TRUE(fit.match(id).hasMatch()) << "bytes from " << first << ": " << id.toStdString();
    }
}

// A laptop's card: its panel on eDP with the aux channel's adapter inside the connector and no ddc
// link, two monitor ports with ddc links, a port without a monitor, and a second card.
class EdidForI2cBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const QByteArray name : {"card0-eDP-1", "card0-DP-1", "card0-DP-2", "card0-HDMI-A-1", "card1-HDMI-A-1"}) {
            FSysfs.AddConnector(name);
        }
        FakeSysfs::SetAttribute(FSysfs.Connector("card0-eDP-1") + QStringLiteral("/i2c-3"), "name", "AUX A/DDI A");
        FakeSysfs::SetBinaryAttribute(FSysfs.Connector("card0-eDP-1"), "edid", FPanel);
        FSysfs.LinkDdc("card0-DP-1", 17);
        FakeSysfs::SetBinaryAttribute(FSysfs.Connector("card0-DP-1"), "edid", FMonitor);
        // The adapter inside counts only where there is no ddc link.
        FSysfs.LinkDdc("card0-DP-2", 5);
        FakeSysfs::SetAttribute(FSysfs.Connector("card0-DP-2") + QStringLiteral("/i2c-6"), "name", "AUX B/DDI B");
        FakeSysfs::SetBinaryAttribute(FSysfs.Connector("card0-DP-2"), "edid", FOther);
        // Nothing plugged in: the kernel's edid is empty.
        FSysfs.LinkDdc("card0-HDMI-A-1", 8);
        FakeSysfs::SetBinaryAttribute(FSysfs.Connector("card0-HDMI-A-1"), "edid", QByteArray());
        FSysfs.LinkDdc("card1-HDMI-A-1", 11);
        FakeSysfs::SetBinaryAttribute(FSysfs.Connector("card1-HDMI-A-1"), "edid", FSecondCard);
    }

    FakeSysfs FSysfs;
    const QByteArray FPanel = Edid({.maker = QByteArray("\x06\xAF", 2)});
    const QByteArray FMonitor = Edid({.serial = Serial(1, 0, 0, 0)});
    const QByteArray FOther = Edid({.serial = Serial(2, 0, 0, 0)});
    const QByteArray FSecondCard = Edid({.serial = Serial(3, 0, 0, 0)});
};

TEST_F(EdidForI2cBusTest, FindsTheConnectorOnTheBus) {
    struct Case {
        int bus;
        std::optional<QByteArray> expected;
    };
    for (const Case& c : {
             Case{17, FMonitor},     // by its ddc link
             Case{3, FPanel},        // by the adapter inside, without a ddc link
             Case{11, FSecondCard},  // on another card
             Case{5, FOther},        //
             Case{6, std::nullopt},  // the adapter inside a connector whose ddc link names another bus
             Case{8, std::nullopt},  // no monitor on it
             Case{1, std::nullopt},  // i2c-1 is not i2c-17 nor i2c-11
             Case{7, std::nullopt},  // no connector has it
             Case{-1, std::nullopt},
         }) {
        SCOPED_TRACE(c.bus);
        EXPECT_EQ(EdidForI2cBus(FSysfs.Root(), c.bus), c.expected);
    }
}

TEST_F(EdidForI2cBusTest, TakesOnlyAWholeBlockAndAtMost32KiB) {
    FakeSysfs::SetBinaryAttribute(FSysfs.Connector("card0-DP-1"), "edid", FMonitor.left(127));
    EXPECT_EQ(EdidForI2cBus(FSysfs.Root(), 17), std::nullopt);

    QByteArray large = FMonitor;
    while (large.size() < 40 * 1024) {
        large += QByteArray(128, char(large.size() / 128));
    }
    FakeSysfs::SetBinaryAttribute(FSysfs.Connector("card0-DP-1"), "edid", large);
    EXPECT_EQ(EdidForI2cBus(FSysfs.Root(), 17), large.left(32 * 1024));
}

// A tree that is not the kernel's may link its edid anywhere: nothing outside the root is read.
TEST_F(EdidForI2cBusTest, ReadsNothingOutsideTheRoot) {
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    FakeSysfs::SetBinaryAttribute(outside.path(), "edid", FOther);
    const QString edid = FSysfs.Connector("card0-DP-1") + QStringLiteral("/edid");
    ASSERT_TRUE(QFile::remove(edid));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("edid")), edid));
    EXPECT_EQ(EdidForI2cBus(FSysfs.Root(), 17), std::nullopt);
    // Nor a connector folder that lies outside.
    ASSERT_TRUE(QFile::link(outside.path(), FSysfs.DrmDir() + QStringLiteral("/card2-DP-1")));
    ASSERT_TRUE(QFile::link(QStringLiteral("i2c-9"), outside.filePath(QStringLiteral("ddc"))));
    EXPECT_EQ(EdidForI2cBus(FSysfs.Root(), 9), std::nullopt);
}

TEST(EdidForI2cBusTreeTest, GivesNothingWithoutADrmFolder) {
    FakeSysfs sysfs;
    EXPECT_EQ(EdidForI2cBus(sysfs.Root(), 3), std::nullopt);
    EXPECT_EQ(EdidForI2cBus(sysfs.Root() + QStringLiteral("/missing"), 3), std::nullopt);
}

}  // namespace
