#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <utility>
#include <vector>

// A sysfs tree of the test's making in a temporary folder (the backends' "/sys"), shaped like the
// real one: every attribute ends in a newline, as the kernel writes it, and is rewritten in place,
// as the kernel's attribute keeps its inode. Nothing exists until a test adds it.
class FakeSysfs {
public:
    // Attribute name and contents (without the newline), in the order they are written.
    using TAttributes = std::vector<std::pair<QByteArray, QByteArray>>;

    // An attribute given this value becomes a folder, which opens but cannot be read.
    static inline const QByteArray Unreadable = QByteArrayLiteral("<folder>");

    // Where a backlight device's folder lies: under devices/ with a link to it in class/backlight,
    // as on a real machine, or in class/backlight itself.
    enum class Placement { Linked, InPlace };

    QString Root() const { return FDir.path(); }

    // class/power_supply/<name>
    QString SupplyDir() const;
    void MakeSupplyDir();
    void AddSupply(const QByteArray& name, const TAttributes& attributes);
    void SetSupplyAttribute(const QByteArray& supply, const QByteArray& attribute, const QByteArray& value);
    void RemoveSupply(const QByteArray& supply);

    // class/backlight/<name>
    QString BacklightDir() const;
    void MakeBacklightDir();
    void AddBacklight(const QByteArray& name, const TAttributes& attributes, Placement placement = Placement::Linked);
    // As the kernel lays a device out: its folder at devices/<parent>/<name> (parent as in
    // "pci0000:00/0000:00:02.0/drm/card0/card0-eDP-1"), a link to it in class/backlight.
    void AddBacklightUnder(const QByteArray& parent, const QByteArray& name, const TAttributes& attributes);
    // The device's folder as the backends see it, through class/backlight.
    QString BacklightDevice(const QByteArray& name) const;

    // class/drm/<name>
    QString DrmDir() const;
    // A drm connector such as "card0-DP-1" as the kernel lays it out: its folder beside its card's
    // under devices/pci0000:00/0000:00:02.0/drm, a link to it in class/drm.
    void AddConnector(const QByteArray& name);
    // The connector's folder as the display layer sees it, through class/drm.
    QString Connector(const QByteArray& name) const;
    // The connector's "ddc" link to its graphics card's i2c adapter i2c-<bus>, relative like the kernel's.
    void LinkDdc(const QByteArray& connector, int bus);

    // Writes one attribute into folder, making the folder first.
    static void SetAttribute(const QString& folder, const QByteArray& attribute, const QByteArray& value);
    // The same for a binary attribute such as an edid: its bytes as given, without a newline.
    static void SetBinaryAttribute(const QString& folder, const QByteArray& attribute, const QByteArray& value);

private:
    QTemporaryDir FDir;
};
