#include "display/edid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

constexpr qsizetype BaseBlockSize = 128;
// 256 blocks of 128 bytes: the most an EDID with all its extensions can hold.
constexpr qsizetype MaxEdidSize = 32 * 1024;
constexpr qsizetype DescriptorSize = 18;
constexpr qsizetype DescriptorOffsets[] = {54, 72, 90, 108};
constexpr qsizetype DescriptorTextOffset = 5;
constexpr unsigned char SerialTag = 0xFF;
constexpr unsigned char NameTag = 0xFC;

unsigned char Byte(const QByteArray& edid, qsizetype index) {
    return static_cast<unsigned char>(edid[index]);
}

// A display descriptor starts 00 00 00 <tag> 00; a detailed timing starts with its non-zero pixel
// clock instead, and any of its later bytes may happen to equal a tag.
std::optional<QString> DescriptorText(const QByteArray& edid, unsigned char tag) {
    for (const qsizetype offset : DescriptorOffsets) {
        if (Byte(edid, offset) != 0 || Byte(edid, offset + 1) != 0 || Byte(edid, offset + 2) != 0 ||
            Byte(edid, offset + 3) != tag || Byte(edid, offset + 4) != 0) {
            continue;
        }
        QByteArray text = edid.mid(offset + DescriptorTextOffset, DescriptorSize - DescriptorTextOffset);
        const qsizetype end = text.indexOf('\n');
        if (end >= 0) {
            text.truncate(end);
        }
        // The text is plain ASCII in practice; Latin-1 keeps any other byte as one character.
        return QString::fromLatin1(text.trimmed());
    }
    return std::nullopt;
}

QString Maker(const QByteArray& edid) {
    // Three 5-bit letter codes, big-endian, below a reserved top bit.
    const unsigned code = (unsigned{Byte(edid, 8)} << 8) | Byte(edid, 9);
    QString maker;
    for (const int shift : {10, 5, 0}) {
        maker += QChar(u'@' + ((code >> shift) & 0x1F));
    }
    return maker;
}

QString Serial(const QByteArray& edid) {
    // An empty serial number text says nothing about the monitor; the number may still.
    if (const auto text = DescriptorText(edid, SerialTag); text && !text->isEmpty()) {
        return *text;
    }
    const quint32 number = quint32{Byte(edid, 12)} | quint32{Byte(edid, 13)} << 8 | quint32{Byte(edid, 14)} << 16 |
                           quint32{Byte(edid, 15)} << 24;
    return number != 0 ? QString::number(number) : QString();
}

bool IsIdChar(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' ||
           c == u'.';
}

QString IdPart(QString part) {
    for (QChar& c : part) {
        if (!IsIdChar(c)) {
            c = u'_';
        }
    }
    return part;
}

// The connector's folder names its bus either by its "ddc" link or, on drivers that make none, by
// the i2c adapter it holds. Only the link's name is looked at; it is never followed.
bool ConnectorHasBus(const QString& connector, const QString& busName) {
    const QFileInfo ddc(connector + QStringLiteral("/ddc"));
    if (ddc.isSymLink()) {
        return QFileInfo(ddc.symLinkTarget()).fileName() == busName;
    }
    return QFileInfo(connector + u'/' + busName).isDir();
}

// The file's first MaxEdidSize bytes, provided it resolves to a regular file inside root (a
// canonical path ending in '/'): a tree that is not the kernel's may link anywhere, and a fifo or
// device would block or never end.
std::optional<QByteArray> ReadEdidFile(const QString& path, const QString& root) {
    const QFileInfo info(path);
    const QString resolved = info.canonicalFilePath();
    if (resolved.isEmpty() || !resolved.startsWith(root) || !QFileInfo(resolved).isFile()) {
        return std::nullopt;
    }
    QFile file(resolved);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return std::nullopt;
    }
    // sysfs gives a binary attribute's size as 0 or a page, whatever it holds: read until it ends.
    QByteArray bytes;
    while (bytes.size() < MaxEdidSize) {
        const QByteArray chunk = file.read(MaxEdidSize - bytes.size());
        if (chunk.isEmpty()) {
            break;
        }
        bytes += chunk;
    }
    return bytes;
}

}  // namespace

std::optional<TMonitorIdentity> ParseEdid(const QByteArray& edid) {
    static const QByteArray header = QByteArrayLiteral("\x00\xFF\xFF\xFF\xFF\xFF\xFF\x00");
    if (edid.size() < BaseBlockSize || !edid.startsWith(header)) {
        return std::nullopt;
    }
    unsigned sum = 0;
    for (qsizetype i = 0; i < BaseBlockSize; ++i) {
        sum += Byte(edid, i);
    }
    if (sum % 256 != 0) {
        return std::nullopt;
    }
    const unsigned product = unsigned{Byte(edid, 10)} | unsigned{Byte(edid, 11)} << 8;
    return TMonitorIdentity{
        .Maker = Maker(edid),
        .Model = QStringLiteral("%1").arg(product, 4, 16, QLatin1Char('0')).toUpper(),
        .Serial = Serial(edid),
        .Name = DescriptorText(edid, NameTag).value_or(QString()),
    };
}

QString StableId(const TMonitorIdentity& identity) {
    QString id = IdPart(identity.Maker) + u'-' + IdPart(identity.Model);
    if (!identity.Serial.isEmpty()) {
        id += u'-' + IdPart(identity.Serial);
    }
    return id;
}

std::optional<QByteArray> EdidForI2cBus(const QString& sysfsRoot, int bus) {
    if (bus < 0) {
        return std::nullopt;
    }
    QString root = QFileInfo(sysfsRoot).canonicalFilePath();
    if (root.isEmpty()) {
        return std::nullopt;
    }
    if (!root.endsWith(u'/')) {
        root += u'/';
    }
    // Connectors are card<n>-<type>-<n>; the cards themselves and the render nodes sit beside them.
    static const QRegularExpression connectorName(QStringLiteral("^card\\d+-"));
    const QString busName = QStringLiteral("i2c-") + QString::number(bus);
    const QDir drm(sysfsRoot + QStringLiteral("/class/drm"));
    for (const QString& name : drm.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!connectorName.match(name).hasMatch()) {
            continue;
        }
        const QString connector = drm.filePath(name);
        if (!ConnectorHasBus(connector, busName)) {
            continue;
        }
        // A connector without a monitor has an empty edid; another may still claim the bus.
        if (auto edid = ReadEdidFile(connector + QStringLiteral("/edid"), root);
            edid && edid->size() >= BaseBlockSize) {
            return edid;
        }
    }
    return std::nullopt;
}
