#include "ini_file.h"

#include "core/str_to_int.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcIni, "daylume.settings")

namespace {

// [+-] digits, a decimal separator, digits (at least one digit on either side of it), and an
// exponent [eE][+-]digits; no group separators. A file written under a decimal-comma locale is read
// under another one too (and the other way round): ".", "," and the locale's own separator all
// count, once. Scanned by hand: this is read at every start, and a regular expression would bring
// in its compiler for that alone.
bool IsPlainNumber(QStringView text, QStringView decimalPoint) {
    qsizetype i = 0;
    const auto digits = [&text, &i] {
        const qsizetype start = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
            ++i;
        }
        return i - start;
    };
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        ++i;
    }
    qsizetype mantissa = digits();
    if (i < text.size() && (text[i] == u'.' || text[i] == u',')) {
        ++i;
        mantissa += digits();
    } else if (!decimalPoint.isEmpty() && text.sliced(i).startsWith(decimalPoint)) {
        i += decimalPoint.size();
        mantissa += digits();
    }
    if (mantissa == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
            ++i;
        }
        if (digits() == 0) {
            return false;
        }
    }
    return i == text.size();
}

// The longest value a read returns, as the classic 2048-character buffer allowed.
constexpr qsizetype MaxValueLength = 2047;

const QByteArray BomUtf8("\xEF\xBB\xBF");
const QByteArray BomUtf16LE("\xFF\xFE");
const QByteArray BomUtf16BE("\xFE\xFF");

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// Only blanks and tabs are trimmed: other control characters are part of the text.
QStringView TrimBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(text[end - 1])) {
        --end;
    }
    return text.sliced(begin, end - begin);
}

bool IsBlankLine(QStringView line) {
    return TrimBlanks(line).isEmpty();
}

// The name of the section a header line opens, or a null view when the line is no header ("[]" gives
// an empty name that is not null). The name runs to the last "]"; whatever follows it, such as a
// comment, is not part of it.
QStringView SectionHeaderName(QStringView line) {
    const QStringView trimmed = TrimBlanks(line);
    const qsizetype close = trimmed.lastIndexOf(u']');
    if (trimmed.isEmpty() || trimmed.front() != u'[' || close < 1) {
        return {};
    }
    return TrimBlanks(trimmed.sliced(1, close - 1));
}

bool SameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Where a key of a section lies in the lines. The section runs from its header to the next header
// or the end of the file; only the first section of a name counts, and in it the first key.
struct TKeyPlace {
    qsizetype header = -1;      // index of the section's header line, -1 when there is none
    qsizetype line = -1;        // index of the key's line, -1 when the section has no such key
    qsizetype lastFilled = -1;  // last line of the section that is not blank (the header at least)
};

TKeyPlace FindKey(const QStringList& lines, QStringView section, QStringView key) {
    TKeyPlace place;
    const QStringView wantedSection = TrimBlanks(section);
    const QStringView wantedKey = TrimBlanks(key);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringView line = lines[i];
        const QStringView header = SectionHeaderName(line);
        if (place.header < 0) {
            if (!header.isNull() && SameName(header, wantedSection)) {
                place.header = i;
                place.lastFilled = i;
            }
            continue;
        }
        if (!header.isNull()) {
            break;
        }
        if (IsBlankLine(line)) {
            continue;
        }
        place.lastFilled = i;
        if (place.line < 0) {
            const qsizetype equals = line.indexOf(u'=');
            if (equals >= 0 && SameName(TrimBlanks(line.first(equals)), wantedKey)) {
                place.line = i;
            }
        }
    }
    return place;
}

QStringView Unquote(QStringView value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
        return value.sliced(1, value.size() - 2);
    }
    return value;
}

}  // namespace

TIniFile::TIniFile(QString fileName) : FFileName(std::move(fileName)) {
    QByteArray bytes;
    // Not blocking: a pipe nobody writes would hold the start for ever.
    const int fd = ::open(QFile::encodeName(FFileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat info {};
        QFile file;
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > MaxFileBytes) {
            // A device that never ends, a pipe, or far more than settings: not read. Its settings
            // read as defaults, and whatever it is, it is not replaced by ours.
            FUnreadable = true;
            FProblem = QStringLiteral("Not reading %1 as settings: it is no regular file of at most %2 bytes")
                           .arg(FFileName)
                           .arg(MaxFileBytes);
            ::close(fd);
        } else if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            bytes = file.read(MaxFileBytes);
        } else {
            FUnreadable = true;
            FProblem = QStringLiteral("Cannot read %1: %2").arg(FFileName, file.errorString());
            ::close(fd);
        }
    } else if (errno != ENOENT) {
        // Its settings read as defaults, but the file must not be replaced by ours: what it holds
        // would be lost.
        FUnreadable = true;
        FProblem = QStringLiteral("Cannot read %1: %2").arg(FFileName, QString::fromLocal8Bit(std::strerror(errno)));
    }

    QString text;
    if (bytes.startsWith(BomUtf16LE) || bytes.startsWith(BomUtf16BE)) {
        FEncoding = bytes.startsWith(BomUtf16LE) ? Encoding::Utf16LE : Encoding::Utf16BE;
        // The mark is taken off here; a second one would be text and stays.
        QStringDecoder decoder(FEncoding == Encoding::Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        text = decoder(QByteArrayView(bytes).sliced(2));
    } else {
        const bool utf8Bom = bytes.startsWith(BomUtf8);
        const QByteArrayView body = QByteArrayView(bytes).sliced(utf8Bom ? BomUtf8.size() : 0);
        // Stateless, so that a sequence cut off at the end of the file also counts as invalid.
        QStringDecoder decoder(QStringConverter::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        text = decoder(body);
        if (!decoder.hasError()) {
            FEncoding = utf8Bom ? Encoding::Utf8Bom : Encoding::Utf8;
        } else {
            // Every byte is a Latin-1 character. The file is written back as UTF-8: written as
            // Latin-1, bytes that happen to form UTF-8 would read back as other characters once the
            // byte that made the file invalid UTF-8 is gone (a value written over it), and a
            // character beyond Latin-1 could not be written at all.
            FEncoding = Encoding::Utf8;
            text = QString::fromLatin1(bytes);
        }
    }

    // The first line break decides the ending of the lines the program adds.
    const qsizetype firstBreak = text.indexOf(u'\n');
    FCrLf = firstBreak > 0 && text.at(firstBreak - 1) == u'\r';
    // The last element holds what follows the last line break: empty when the file ends with one,
    // so that joining the lines with their endings gives the file back. Only the one CR right before
    // a line feed belongs to the ending; a CR that ends the file is taken as the ending of the last
    // line too, which keeps it out of the value read there.
    FLines = text.split(u'\n');
    FBreaks.reserve(FLines.size());
    for (qsizetype i = 0; i < FLines.size(); ++i) {
        const bool last = i + 1 == FLines.size();
        QString& line = FLines[i];
        if (line.endsWith(u'\r')) {
            line.chop(1);
            FBreaks.append(last ? QStringLiteral("\r") : QStringLiteral("\r\n"));
        } else {
            FBreaks.append(last ? QString() : QStringLiteral("\n"));
        }
    }
}

void TIniFile::InsertLine(qsizetype index, const QString& line) {
    const QString lineBreak = FCrLf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    if (index < FLines.size()) {
        FLines.insert(index, line);
        FBreaks.insert(index, lineBreak);
        return;
    }
    // The last line gets a line break before the new one: a lone CR that ended the file becomes
    // the start of a CR LF, so that no byte of the file is dropped.
    FBreaks.last() = FBreaks.last().isEmpty() ? lineBreak : QStringLiteral("\r\n");
    FLines.append(line);
    FBreaks.append(QString());
}

QStringList TIniFile::SectionNames() const {
    QStringList names;
    for (const QString& line : FLines) {
        const QStringView header = SectionHeaderName(line);
        if (!header.isNull() && !names.contains(header.toString(), Qt::CaseInsensitive)) {
            names << header.toString();
        }
    }
    return names;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    const TKeyPlace place = FindKey(FLines, section, key);
    if (place.line < 0) {
        return def;
    }
    const QStringView line = FLines[place.line];
    QStringView value = Unquote(TrimBlanks(line.sliced(line.indexOf(u'=') + 1)));
    if (value.size() > MaxValueLength) {
        value.truncate(MaxValueLength);
        // Never leave half of a character that needs two UTF-16 units.
        if (value.back().isHighSurrogate()) {
            value.chop(1);
        }
    }
    return value.toString();
}

std::int32_t TIniFile::ReadInteger(const QString& section, const QString& key, std::int32_t def) const {
    return StrToIntDef(ReadString(section, key, QString()), def);
}

double TIniFile::ReadFloat(const QString& section, const QString& key, double def, const QLocale& locale) const {
    const QString text = ReadString(section, key, QString());
    if (!IsPlainNumber(text, locale.decimalPoint())) {
        return def;
    }
    QString plain = text;
    plain.replace(locale.decimalPoint(), QStringLiteral("."));
    plain.replace(u',', u'.');
    bool ok = false;
    const double value = QLocale::c().toDouble(plain, &ok);
    // ok is false both for an overflow (infinite) and for an underflow (zero); only the first is
    // refused, a tiny number reads as the zero it is closest to.
    if (!std::isfinite(value)) {
        return def;
    }
    return value;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    QString flat = value;
    flat.replace(u'\r', u' ').replace(u'\n', u' ');
    const QString keyLine = key + u'=' + flat;

    const TKeyPlace place = FindKey(FLines, section, key);
    if (place.line >= 0) {
        // The line keeps its ending.
        FLines[place.line] = keyLine;
    } else if (place.header >= 0) {
        InsertLine(place.lastFilled + 1, keyLine);
    } else {
        // New sections go at the end, before the empty remainder that stands for the final line
        // break; a file without a final line break gets one before the new section.
        if (!FLines.last().isEmpty()) {
            InsertLine(FLines.size(), QString());
        }
        InsertLine(FLines.size() - 1, u'[' + section + u']');
        InsertLine(FLines.size() - 1, keyLine);
    }
}

void TIniFile::WriteInteger(const QString& section, const QString& key, std::int32_t value) {
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteFloat(const QString& section, const QString& key, float value, const QLocale& locale) {
    // The shortest digits that read back as this float: the user's 40.71 stays 40.71 instead of
    // the double image of the float, 40.7099990844727. Fixed notation, so that any reader of the
    // file takes it as a plain decimal number. 48 characters hold the longest float so written.
    std::array<char, 64> digits{};
    const std::to_chars_result result =
        std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
    QString text = QString::fromLatin1(digits.data(), result.ec == std::errc() ? result.ptr - digits.data() : 0);
    // QLocale::toString would add group separators and could use native digits; only the decimal
    // separator follows the locale.
    text.replace(u'.', locale.decimalPoint());
    WriteString(section, key, text);
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::UpdateFile() {
    if (FUnreadable) {
        // The reason it was not read stays the problem.
        return false;
    }
    const QFileInfo info(FFileName);
    if (!QDir().mkpath(info.absolutePath())) {
        FProblem = QStringLiteral("Cannot create the folder %1").arg(info.absolutePath());
        return false;
    }

    QString text;
    for (qsizetype i = 0; i < FLines.size(); ++i) {
        text += FLines[i];
        text += FBreaks[i];
    }
    QByteArray bytes;
    switch (FEncoding) {
        case Encoding::Utf8:
            bytes = text.toUtf8();
            break;
        case Encoding::Utf8Bom:
            bytes = BomUtf8 + text.toUtf8();
            break;
        case Encoding::Utf16LE:
        case Encoding::Utf16BE: {
            QStringEncoder encoder(
                FEncoding == Encoding::Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                QStringConverter::Flag::WriteBom);
            bytes = encoder(text);
            break;
        }
    }

    // A rename would replace a read-only file whenever its folder is writable; QSaveFile refuses to
    // open over a file that is not writable, so the file's own permission still counts as refusal.
    // Unbuffered, so that a write the disk cannot take fails here: buffered, a flush that fails for
    // lack of space still lets the commit put the cut-off file in place of the old one.
    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() ||
        !file.commit()) {
        FProblem = QStringLiteral("Cannot write %1: %2").arg(FFileName, file.errorString());
        return false;
    }
    FProblem.clear();
    return true;
}
