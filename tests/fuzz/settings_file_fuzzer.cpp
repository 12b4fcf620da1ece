// The settings file read from arbitrary bytes, saved, and read again: what was read (and what was
// written over it) must read back the same, and a save without writes must give the file back as it
// was, every line with its own line ending, converted only where it was read as Latin-1.

#include "core/ini_file.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

void Put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
}

QByteArray Get(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("cannot read %s", qPrintable(path));
    }
    return file.readAll();
}

bool DecodesCleanly(QStringConverter::Encoding encoding, QByteArrayView bytes) {
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

// The bytes a save without writes gives, where that is known without reading the file the way the
// settings code does: the same bytes for UTF-8 and for clean UTF-16, the Latin-1 characters as UTF-8
// otherwise. A UTF-16 file with broken units or a byte left over comes back with replacement
// characters, which only the read-back check covers. (The decoder says nothing of a byte left over.)
std::optional<QByteArray> ExpectedUnchangedSave(const QByteArray& input) {
    const bool wholeUnits = input.size() % 2 == 0;
    if (input.startsWith("\xFF\xFE")) {
        return wholeUnits && DecodesCleanly(QStringConverter::Utf16LE, input) ? std::optional(input) : std::nullopt;
    }
    if (input.startsWith("\xFE\xFF")) {
        return wholeUnits && DecodesCleanly(QStringConverter::Utf16BE, input) ? std::optional(input) : std::nullopt;
    }
    if (DecodesCleanly(QStringConverter::Utf8, input)) {
        return input;
    }
    return QString::fromLatin1(input).toUtf8();
}

QStringView TrimBlanks(QStringView text) {
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t')) {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t')) {
        text.chop(1);
    }
    return text;
}

// The first section of the file and the first key in it, named as the file's rules name them, to
// write over.
struct TFirstKey {
    std::optional<QString> section;
    std::optional<QString> key;
};

TFirstKey FindFirstKey(const QStringList& lines) {
    TFirstKey first;
    for (const QString& line : lines) {
        const QStringView trimmed = TrimBlanks(line);
        const qsizetype close = trimmed.lastIndexOf(u']');
        const bool header = !trimmed.isEmpty() && trimmed.front() == u'[' && close >= 1;
        if (header) {
            if (first.section) {
                break;
            }
            first.section = TrimBlanks(trimmed.sliced(1, close - 1)).toString();
        } else if (first.section && line.contains(u'=')) {
            first.key = TrimBlanks(QStringView(line).first(line.indexOf(u'='))).toString();
            break;
        }
    }
    return first;
}

void WriteAndCheck(TIniFile& ini, const QString& section, const QString& key, const QString& value) {
    ini.WriteString(section, key, value);
    if (ini.ReadString(section, key, QString()) != value) {
        qFatal("[%s] %s does not read as it was written", qPrintable(section), qPrintable(key));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A save syncs the file to disk; in memory that costs nothing, and the fuzzer runs a hundred
    // times faster.
    static const QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                       ? QStringLiteral("/dev/shm/daylume-fuzz-XXXXXX")
                                       : QDir::tempPath() + QStringLiteral("/daylume-fuzz-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("fuzz.ini"));
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // Saved without writes.
    Put(path, input);
    TIniFile unchanged(path);
    if (!unchanged.UpdateFile()) {
        qFatal("an unchanged file could not be saved");
    }
    const QByteArray saved = Get(path);
    if (TIniFile(path).Lines() != unchanged.Lines()) {
        qFatal("an unchanged file reads back differently after a save");
    }
    const std::optional<QByteArray> expected = ExpectedUnchangedSave(input);
    if (expected && saved != *expected) {
        qFatal("an unchanged file was saved with other bytes");
    }
    // Saving what was read back gives the same bytes again.
    if (!TIniFile(path).UpdateFile() || Get(path) != saved) {
        qFatal("a second save changed the file");
    }

    // Written over: the first key of the first section, a key added to that section, a new section.
    Put(path, input);
    TIniFile changed(path);
    const TFirstKey first = FindFirstKey(changed.Lines());
    if (first.key) {
        WriteAndCheck(changed, *first.section, *first.key, QStringLiteral("1"));
    }
    if (first.section) {
        WriteAndCheck(changed, *first.section, QStringLiteral("FuzzAdded"), QStringLiteral("2"));
    }
    WriteAndCheck(changed, QStringLiteral("FuzzSection"), QStringLiteral("Key"),
                  QStringLiteral("\u00C5r\u00F8 \u0141\u00F3d\u017A"));
    if (!changed.UpdateFile()) {
        qFatal("a changed file could not be saved");
    }
    if (TIniFile(path).Lines() != changed.Lines()) {
        qFatal("a changed file reads back differently after a save");
    }
    return 0;
}
