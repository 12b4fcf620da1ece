/*
 * Checks how monitors reachable over DDC are found in a sysfs tree and a device folder, both built
 * in temporary directories. The fixture lays out connectors with their status, EDID and bus, and
 * the tests pass both folder paths to the functions under test. FindDdcConnectors is checked
 * first, for its rows and for the access it reports on each bus. CreateDdcMonitorLinks is then
 * checked on the same tree, with a fake DDC API whose shared state records the buses opened. The
 * hint test at the end needs no tree: it builds connectors by hand and looks for phrases in the
 * text.
 */
#include "display/ddc/ddc_discovery.h"

#include "fakes/fake_ddc_api.h"
#include "fakes/fake_edid.h"
#include "fakes/fake_sysfs.h"
#include "fakes/unprivileged.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tuple>

#include <unistd.h>

namespace {

using TRow = std::tuple<int, QString, QByteArray, TI2cAccess>;

// Flattens the connectors to tuples, so that one comparison covers their order, their count and
// all four values of each.
std::vector<TRow> Rows(const std::vector<TDdcConnector>& connectors) {
    std::vector<TRow> rows;
    for (const TDdcConnector& c : connectors) {
        rows.emplace_back(c.Bus, c.Connector, c.Edid, c.Access);
    }
    return rows;
}

constexpr auto UserOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr auto Everyone = UserOnly | QFileDevice::ReadOther | QFileDevice::WriteOther;
// For the folders: another user needs the execute bit to reach a file inside, whatever the file's
// own permissions are.
constexpr auto Browsable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                           QFileDevice::ReadOther | QFileDevice::ExeOther;

// A laptop's drm connectors as the kernel lays them out: the panel on eDP with its aux channel's
// adapter inside, a monitor on HDMI by its ddc link, an empty DisplayPort, a DisplayPort monitor
// whose adapter is inside its connector, one that gives no EDID, one whose bus has no device, one
// on a second card, and a connector that names no bus. The /dev folder has the devices that exist,
// open to this user only.
class DdcDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Connect("card0-eDP-1", "connected");
        // With no ddc link, the bus number comes from the name of this folder inside the
        // connector, here 3.
        FakeSysfs::SetAttribute(FSysfs.Connector("card0-eDP-1") + QStringLiteral("/i2c-3"), "name", "AUX A/DDI A");
        FakeSysfs::SetBinaryAttribute(FSysfs.Connector("card0-eDP-1"), "edid", FPanel);
        Connect("card0-HDMI-A-1", "connected", 7);
        FakeSysfs::SetBinaryAttribute(FSysfs.Connector("card0-HDMI-A-1"), "edid", FNamed);
        // Bus 8 has a device and a ddc link, so neither can be why this connector is left out. An
        // empty EDID alone would not be either: card0-HDMI-A-2 has one too and is still found.
        Connect("card0-DP-1", "disconnected", 8);
        FakeSysfs::SetBinaryAttribute(FSysfs.Connector("card0-DP-1"), "edid", QByteArray());
        Connect("card0-DP-2", "connected");
        FakeSysfs::SetAttribute(FSysfs.Connector("card0-DP-2") + QStringLiteral("/i2c-9"), "name", "AUX B/DDI B");
        FakeSysfs::SetBinaryAttribute(FSysfs.Connector("card0-DP-2"), "edid", FNameless);
        Connect("card0-HDMI-A-2", "connected", 12);
        FakeSysfs::SetBinaryAttribute(FSysfs.Connector("card0-HDMI-A-2"), "edid", QByteArray());
        Connect("card1-DP-3", "connected", 11);
        FakeSysfs::SetBinaryAttribute(FSysfs.Connector("card1-DP-3"), "edid", FSecondCard);
        Connect("card0-DVI-I-1", "connected");
        // The card itself sits beside its connectors.
        ASSERT_TRUE(QFile::link(FSysfs.Root() + QStringLiteral("/devices/pci0000:00/0000:00:02.0/drm/card0"),
                                FSysfs.DrmDir() + QStringLiteral("/card0")));
        // Bus 11 is left out on purpose, which makes card1-DP-3 the connector whose access is
        // Missing. A failed assertion here ends SetUp, and the test body is then skipped.
        for (const int bus : {3, 7, 8, 9, 12}) {
            QFile device(Device(bus));
            ASSERT_TRUE(device.open(QIODevice::WriteOnly));
            ASSERT_TRUE(device.setPermissions(UserOnly));
        }
    }

    // A negative bus makes no ddc link; the connector then has a bus only if an adapter folder is
    // put inside it.
    void Connect(const QByteArray& connector, const QByteArray& status, int bus = -1) {
        FSysfs.AddConnector(connector);
        FakeSysfs::SetAttribute(FSysfs.Connector(connector), "status", status);
        if (bus >= 0) {
            FSysfs.LinkDdc(connector, bus);
        }
    }
    QString Device(int bus) const { return FDev.filePath(QStringLiteral("i2c-") + QString::number(bus)); }

    FakeSysfs FSysfs;
    QTemporaryDir FDev;
    const QByteArray FPanel = Edid({.maker = QByteArray("\x06\xAF", 2)});
    const QByteArray FNamed =
        Edid({.descriptors = {Timing, TextDescriptor(0xFF, "ABC1234"), TextDescriptor(0xFC, "DELL U2720Q")}});
    // Has a serial number, 2 with its low byte first, but no text descriptors. Its id therefore
    // ends in "-2", and the id stands in for the name.
    const QByteArray FNameless = Edid({.serial = QByteArray("\x02\x00\x00\x00", 4)});
    const QByteArray FSecondCard = Edid({.serial = QByteArray("\x03\x00\x00\x00", 4)});
};

TEST_F(DdcDiscoveryTest, FindsTheConnectedExternalMonitorsWithTheirBusAndEdid) {
    // The rows come in order of connector name, not of bus: 9, 7, 12, 11. The panel, the
    // disconnected port and the connector without a bus are absent.
    EXPECT_EQ(Rows(FindDdcConnectors(FSysfs.Root(), FDev.path())),
              (std::vector<TRow>{
                  {9, "card0-DP-2", FNameless, TI2cAccess::Open},
                  {7, "card0-HDMI-A-1", FNamed, TI2cAccess::Open},
                  {12, "card0-HDMI-A-2", {}, TI2cAccess::Open},
                  {11, "card1-DP-3", FSecondCard, TI2cAccess::Missing},
              }));
    EXPECT_TRUE(FindDdcConnectors(FSysfs.Root() + QStringLiteral("/missing"), FDev.path()).empty());
}

// Root may open any device, so the check runs as a user who is not the devices' owner.
TEST_F(DdcDiscoveryTest, ADeviceNotOpenToTheUserIsDenied) {
    // Three modes are now in play: 9 is closed even to its owner, 7 is open to everyone, and 12
    // keeps the owner-only mode from SetUp.
    ASSERT_TRUE(QFile::setPermissions(Device(9), {}));
    ASSERT_TRUE(QFile::setPermissions(Device(7), Everyone));
    ASSERT_TRUE(QFile::setPermissions(FSysfs.Root(), Browsable));
    ASSERT_TRUE(QFile::setPermissions(FDev.path(), Browsable));
    const QString root = FSysfs.Root();
    const QString dev = FDev.path();
    // 12 is open to its owner only: open to a check run as its owner, denied to one run as nobody.
    const TI2cAccess ownerOnly = ::geteuid() == 0 ? TI2cAccess::Denied : TI2cAccess::Open;
    EXPECT_TRUE(RunUnprivileged([root, dev, ownerOnly] {
        std::vector<TI2cAccess> access;
        for (const TDdcConnector& connector : FindDdcConnectors(root, dev)) {
            access.push_back(connector.Access);
        }
        // Same connector order as above: buses 9, 7, 12, 11.
        return access == std::vector<TI2cAccess>{TI2cAccess::Denied, TI2cAccess::Open, ownerOnly, TI2cAccess::Missing};
    }));
}

TEST_F(DdcDiscoveryTest, MakesLinksForTheMonitorsOnOpenBusesNotDrivenAlready) {
    auto state = std::make_shared<FakeDdcApi::TState>();
    const auto api = std::make_shared<FakeDdcApi>(state);
    struct Case {
        std::set<int> taken;
        std::vector<std::tuple<int, QString, QString>> expected;  // bus, id, name
    };
    // Bus 11 is in neither list, having no device to open. Bus 12 gave no EDID, so "i2c-12" serves
    // as both its id and its name.
    for (const Case& c : {
             Case{{},
                  {{9, "DEL-A0F5-2", "DEL-A0F5-2"}, {7, "DEL-A0F5-ABC1234", "DELL U2720Q"}, {12, "i2c-12", "i2c-12"}}},
             Case{{7, 12}, {{9, "DEL-A0F5-2", "DEL-A0F5-2"}}},
         }) {
        std::vector<std::tuple<int, QString, QString>> links;
        // Links is a member of the returned temporary; binding the loop's range to it keeps the
        // whole result alive until the loop ends.
        for (const auto& link : CreateDdcMonitorLinks(FSysfs.Root(), FDev.path(), c.taken, api).Links) {
            links.emplace_back(link->I2cBus(), link->Id(), link->Name());
        }
        EXPECT_EQ(links, c.expected);
    }
    EXPECT_TRUE(state->OpenedBuses.empty()) << "a link opens its monitor when first used";

    // The monitor on the second card has no device for its bus: it is told with what to do, unless
    // the ddcci driver drives it.
    const TFoundMonitors found = CreateDdcMonitorLinks(FSysfs.Root(), FDev.path(), {}, api);
    // Must stop the test on failure, as front() on an empty list is undefined.
    ASSERT_EQ(found.Closed.size(), 1u);
    EXPECT_TRUE(found.Closed.front().Why.contains(QStringLiteral("i2c-dev is not loaded")))
        << found.Closed.front().Why.toStdString();
    EXPECT_TRUE(CreateDdcMonitorLinks(FSysfs.Root(), FDev.path(), {11}, api).Closed.empty());
}

TEST(DdcAccessHintTest, TellsWhatOpensTheClosedBuses) {
    struct Case {
        std::vector<std::pair<int, TI2cAccess>> buses;
        std::vector<QString> told;
        std::vector<QString> untold;
    };
    const QString modprobe = QStringLiteral("sudo modprobe i2c-dev");
    const QString modulesLoad = QStringLiteral("a line \"i2c-dev\" into /etc/modules-load.d/i2c-dev.conf");
    const QString rule = QStringLiteral("package ddcutil");
    const QString relogin = QStringLiteral("log in again");
    // A missing device calls for the module and a denied one for the rule and the group. In the
    // last row both apply, yet only bus 9 is named, since bus 7 has no device whose access could
    // be granted.
    for (const Case& c : {
             Case{{}, {}, {}},
             Case{{{7, TI2cAccess::Open}, {9, TI2cAccess::Open}}, {}, {}},
             Case{{{7, TI2cAccess::Missing}, {9, TI2cAccess::Open}}, {modprobe, modulesLoad}, {rule, "/dev/i2c-"}},
             Case{{{7, TI2cAccess::Denied}, {8, TI2cAccess::Open}, {9, TI2cAccess::Denied}},
                  {"/dev/i2c-7 is not open to you", "/dev/i2c-9 is not open to you", rule, "group i2c", relogin},
                  {modprobe, "/dev/i2c-8"}},
             Case{{{7, TI2cAccess::Missing}, {9, TI2cAccess::Denied}}, {modprobe, "/dev/i2c-9", rule}, {"/dev/i2c-7"}},
         }) {
        std::vector<TDdcConnector> connectors;
        for (const auto& [bus, access] : c.buses) {
            // Only the bus and the access are set; the connector name and EDID stay at their
            // defaults.
            TDdcConnector& connector = connectors.emplace_back();
            connector.Bus = bus;
            connector.Access = access;
        }
        const QString hint = I2cAccessHint(connectors);
        SCOPED_TRACE(hint.toStdString());
        // A row that expects no phrases demands an empty hint, so open buses, or no buses at all,
        // must produce no advice.
        EXPECT_EQ(hint.isEmpty(), c.told.empty());
        for (const QString& part : c.told) {
            EXPECT_TRUE(hint.contains(part)) << part.toStdString();
        }
        for (const QString& part : c.untold) {
            EXPECT_FALSE(hint.contains(part)) << part.toStdString();
        }
    }
}

}  // namespace
