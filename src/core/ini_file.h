#pragma once

#include <QLocale>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <cstdint>

// The settings file and the values read from it.
Q_DECLARE_LOGGING_CATEGORY(lcIni)

// An INI settings file with the reading and writing rules of the classic private-profile
// functions, kept in memory between the first read and UpdateFile():
// - sections and keys match without regard to case; the first matching section and the first
//   matching key win; the text before the first "=" is the key;
// - a value is read as at most 2047 characters, blanks trimmed at both ends, and one pair of
//   enclosing single or double quotes removed;
// - every line the program does not write (unknown sections, keys, comments, blank lines) is
//   kept as it was; a written key replaces its line, a new key is appended to its section, a new
//   section is appended to the file;
// - a file stored as UTF-16 with a byte-order mark stays UTF-16, a UTF-8 one stays UTF-8 (with its
//   mark if it had one), a file that is not valid UTF-8 is read as Latin-1 and written as UTF-8 (so
//   that it reads back as the same text); a new file is UTF-8;
// - every line keeps its own line ending (LF, CR LF, or at the end of the file none or a lone CR);
//   lines the program adds take the ending of the file's first line break, LF in a new file;
// - a file that is missing or cannot be read reads as empty.
class TIniFile {
public:
    // The largest file read as settings (1 MiB); a settings file is a few hundred bytes.
    static constexpr qint64 MaxFileBytes = 1 << 20;

    // Reads the file. One that is no regular file (a device, a pipe) or is larger than MaxFileBytes
    // is not read: its settings read as defaults, it is never written over, and Problem says why.
    explicit TIniFile(QString fileName);

    const QString& FileName() const { return FFileName; }
    // Why the file was not read, or why the last UpdateFile failed, as a line for the log; empty
    // when neither. Its owner says it where and as often as it fits: a file read again before each
    // write would otherwise repeat the same line at every change.
    const QString& Problem() const { return FProblem; }

    // The names of the sections in the file's order, each once (as first spelt; names match
    // without regard to case).
    QStringList SectionNames() const;

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // Decimal with an optional sign, or hexadecimal after "0x" (see StrToInt); def when the key is
    // missing, empty or not a number.
    std::int32_t ReadInteger(const QString& section, const QString& key, std::int32_t def) const;
    // A decimal number with the locale's decimal separator and an optional exponent; def when the
    // key is missing or the value is not a finite number.
    double ReadFloat(const QString& section, const QString& key, double def, const QLocale& locale) const;
    // ReadInteger(section, key, def ? 1 : 0) != 0.
    bool ReadBool(const QString& section, const QString& key, bool def) const;

    // Line breaks in the value are written as blanks: a value can never add lines to the file.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, std::int32_t value);
    // The shortest plain decimal number that reads back as the same float, without exponent, with
    // the locale's decimal separator (40.71; 0.00000015).
    void WriteFloat(const QString& section, const QString& key, float value, const QLocale& locale);
    void WriteBool(const QString& section, const QString& key, bool value);  // "1" or "0"

    // Writes the whole file at once through a temporary file in the same folder and a rename, so a
    // failed write leaves the old file untouched. Creates the folder when it is missing. Returns
    // false when the file, its folder or the rename is refused (an existing file that is not
    // writable counts as refused), and when the file exists but could not be read, so that its
    // content is never lost. Problem then says which.
    bool UpdateFile();

    // The file's lines as read and changed by the writes since, without their line endings; the last
    // one holds what follows the last line break (empty when the file ends with one).
    const QStringList& Lines() const { return FLines; }

private:
    // Adds a line before the one at index, or after the last one when index is the number of lines.
    void InsertLine(qsizetype index, const QString& line);

    QString FFileName;
    QStringList FLines;
    QStringList FBreaks;  // the line ending after each line: "\n" or "\r\n"; after the last "" or "\r"
    enum class Encoding { Utf8, Utf8Bom, Utf16LE, Utf16BE } FEncoding = Encoding::Utf8;
    bool FCrLf = false;        // lines the program adds end with CR LF
    bool FUnreadable = false;  // the file exists but could not be read
    QString FProblem;
};
