/*
 * Builds a sysfs-shaped tree of folders, links and attribute files inside a temporary folder. A
 * device added as linked has its folder under devices/ and a symbolic link in its class folder, so
 * whatever follows the class path reaches the same files. Text attributes go through SetAttribute,
 * raw bytes through SetBinaryAttribute. The assertions end just the method they stand in: a
 * failure inside a nested call is recorded while its caller carries on. LinkDdc puts its link
 * inside a connector's folder, so AddConnector has to run first.
 */
#include "fakes/fake_sysfs.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

QString FakeSysfs::SupplyDir() const {
    return FDir.filePath(QStringLiteral("class/power_supply"));
}

void FakeSysfs::MakeSupplyDir() {
    // mkpath also succeeds on a folder that is there already, so this may be called again, and it
    // lets a test have the class folder with nothing in it.
    ASSERT_TRUE(QDir().mkpath(SupplyDir())) << SupplyDir().toStdString();
}

void FakeSysfs::AddSupply(const QByteArray& name, const TAttributes& attributes) {
    const QString folder = SupplyDir() + u'/' + QString::fromUtf8(name);
    ASSERT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
    for (const auto& [attribute, value] : attributes) {
        SetAttribute(folder, attribute, value);
    }
}

void FakeSysfs::SetSupplyAttribute(const QByteArray& supply, const QByteArray& attribute, const QByteArray& value) {
    SetAttribute(SupplyDir() + u'/' + QString::fromUtf8(supply), attribute, value);
}

void FakeSysfs::RemoveSupply(const QByteArray& supply) {
    // A supply lives in the class folder itself, not behind a link, so this takes its attributes
    // along with it.
    ASSERT_TRUE(QDir(SupplyDir() + u'/' + QString::fromUtf8(supply)).removeRecursively());
}

QString FakeSysfs::BacklightDir() const {
    return FDir.filePath(QStringLiteral("class/backlight"));
}

void FakeSysfs::MakeBacklightDir() {
    ASSERT_TRUE(QDir().mkpath(BacklightDir())) << BacklightDir().toStdString();
}

QString FakeSysfs::BacklightDevice(const QByteArray& name) const {
    return BacklightDir() + u'/' + QString::fromUtf8(name);
}

void FakeSysfs::AddBacklight(const QByteArray& name, const TAttributes& attributes, Placement placement) {
    MakeBacklightDir();
    const QString folder = placement == Placement::Linked
                               ? FDir.filePath(QStringLiteral("devices/") + QString::fromUtf8(name))
                               : BacklightDevice(name);
    ASSERT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
    for (const auto& [attribute, value] : attributes) {
        SetAttribute(folder, attribute, value);
    }
    // The link comes last, so the device appears in class/backlight with its attributes already
    // written. QFile::link does not replace an existing entry, so adding the same linked name
    // twice fails the test.
    if (placement == Placement::Linked) {
        ASSERT_TRUE(QFile::link(folder, BacklightDevice(name)));
    }
}

void FakeSysfs::AddBacklightUnder(const QByteArray& parent, const QByteArray& name, const TAttributes& attributes) {
    MakeBacklightDir();
    // The parent may hold several levels; mkpath makes them all. The class link carries the last
    // part alone, the name.
    const QString folder = FDir.filePath(QStringLiteral("devices/") + QString::fromUtf8(parent + '/' + name));
    ASSERT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
    for (const auto& [attribute, value] : attributes) {
        SetAttribute(folder, attribute, value);
    }
    ASSERT_TRUE(QFile::link(folder, BacklightDevice(name)));
}

namespace {
const QByteArray CardDevice = "devices/pci0000:00/0000:00:02.0";
}  // namespace

QString FakeSysfs::DrmDir() const {
    return FDir.filePath(QStringLiteral("class/drm"));
}

QString FakeSysfs::Connector(const QByteArray& name) const {
    return DrmDir() + u'/' + QString::fromUtf8(name);
}

void FakeSysfs::AddConnector(const QByteArray& name) {
    // The card is what stands before the first hyphen: "card0-DP-1" gives "card0", and the folder
    // becomes drm/card0/card0-DP-1 under CardDevice.
    const QByteArray card = name.left(name.indexOf('-'));
    const QString folder = FDir.filePath(QString::fromUtf8(CardDevice + "/drm/" + card + '/' + name));
    ASSERT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
    ASSERT_TRUE(QDir().mkpath(DrmDir())) << DrmDir().toStdString();
    ASSERT_TRUE(QFile::link(folder, Connector(name)));
}

void FakeSysfs::LinkDdc(const QByteArray& connector, int bus) {
    const QByteArray adapter = "i2c-" + QByteArray::number(bus);
    // The adapter lies directly under CardDevice, three levels above the inside of a connector's
    // folder, which is what the relative target below counts on. Several connectors may share a
    // bus, since an existing folder is accepted.
    const QString folder = FDir.filePath(QString::fromUtf8(CardDevice + '/' + adapter));
    ASSERT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
    // From <card device>/drm/<card>/<connector>/ddc up to <card device>.
    ASSERT_TRUE(QFile::link(QString::fromUtf8("../../../" + adapter), Connector(connector) + QStringLiteral("/ddc")));
}

void FakeSysfs::SetBinaryAttribute(const QString& folder, const QByteArray& attribute, const QByteArray& value) {
    ASSERT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
    const QString path = folder + u'/' + QString::fromUtf8(attribute);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(value), value.size()) << path.toStdString();
}

void FakeSysfs::SetAttribute(const QString& folder, const QByteArray& attribute, const QByteArray& value) {
    const QString path = folder + u'/' + QString::fromUtf8(attribute);
    // The value is compared by content. An attribute already written as a file cannot turn into a
    // folder this way: mkpath fails on it, and the test with it.
    if (value == Unreadable) {
        ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
        return;
    }
    ASSERT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(value + '\n');
}
