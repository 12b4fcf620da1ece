/*
 * Stores the starting brightness as short text lines of the form Key=value and reads them back in
 * a later run. Keep writes the Panel, AC, DC and Pid lines and one Monitor line for each external
 * monitor; Left and LeftMonitors each read the file anew through ReadText and pick out their own
 * lines, passing over the rest. No state is held between calls except the path, so Left and
 * LeftMonitors must run before Keep replaces the old record or Remove deletes it.
 */
#include "platform/start_record.h"

#include "platform/instance_log.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int MaxRecordBytes = 4096;

// Empty text, "abc", "-1" and "101" all give nothing; "0" and "100" are accepted.
std::optional<int> Percent(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0 || value > 100) {
        return std::nullopt;
    }
    return value;
}

// Whether path is a link or anything else than a regular file (a pipe, a device): the record is
// ours to read and write only as a plain file of its own, never through what it points at.
bool NoPlainFile(const QString& path) {
    // A missing file makes lstat fail and so counts as no obstacle, which lets Keep create the
    // first record.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode);
}

}  // namespace

std::optional<QString> TStartRecord::ReadText() const {
    // Not following a link, and not waiting on a pipe nobody writes.
    const int fd = ::open(QFile::encodeName(FPath).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is the normal case after Remove, so it is not logged.
        if (errno != ENOENT) {
            qCWarning(lcInstance, "the start-up record %s cannot be read (%s); it is not used", qUtf8Printable(FPath),
                      std::strerror(errno));
        }
        return std::nullopt;
    }
    struct stat info {};
    // Checked on the open descriptor, not the path, so that the file tested is the one read even
    // if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        qCWarning(lcInstance, "the start-up record %s is no plain file; it is not used", qUtf8Printable(FPath));
        return std::nullopt;
    }
    QFile file;
    // Once opened, the QFile owns fd and closes it on destruction; if opening fails, fd must be
    // closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    return QString::fromUtf8(file.read(MaxRecordBytes));
}

std::map<QString, int> TStartRecord::LeftMonitors() const {
    std::map<QString, int> monitors;
    const std::optional<QString> text = ReadText();
    if (!text) {
        return monitors;
    }
    // An id cannot contain a comma, so "Monitor=DP-1,80" splits only into "DP-1" and 80.
    // "Monitor=DP-1,150" matches too, but Percent then refuses it.
    static const QRegularExpression entry(QStringLiteral("^Monitor=([A-Za-z0-9._-]+),(\\d+)$"));
    for (const QString& line : text->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (const QRegularExpressionMatch match = entry.match(line.trimmed()); match.hasMatch()) {
            if (const std::optional<int> value = Percent(match.captured(2))) {
                // With a repeated id the first valid entry stays, since emplace does not
                // overwrite.
                monitors.emplace(match.captured(1), *value);
            }
        }
    }
    return monitors;
}

std::optional<TStartBrightness> TStartRecord::Left(const QString& device) const {
    const std::optional<QString> read = ReadText();
    if (!read) {
        return std::nullopt;
    }
    const QString& text = *read;
    QString panel;
    std::optional<int> ac;
    std::optional<int> dc;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Panel")) {
            panel = value;
        } else if (key == QLatin1String("AC")) {
            // The last AC line decides, even when invalid: "AC=40" followed by "AC=x" leaves no
            // value, and the record counts as damaged.
            ac = Percent(value);
        } else if (key == QLatin1String("DC")) {
            dc = Percent(value);
        }
    }
    if (!ac || !dc) {
        qCWarning(lcInstance, "the start-up record %s is damaged; it is not used", qUtf8Printable(FPath));
        return std::nullopt;
    }
    if (panel != device) {
        qCInfo(lcInstance, "the start-up record %s is for another panel (%s)", qUtf8Printable(FPath),
               qUtf8Printable(panel));
        return std::nullopt;
    }
    return TStartBrightness{*ac, *dc};
}

bool TStartRecord::Keep(const QString& device, const TStartBrightness& found,
                        const std::map<QString, int>& monitors) const {
    // Must come before the save: QSaveFile resolves a link and would replace the file it points
    // at.
    if (NoPlainFile(FPath)) {
        qCWarning(lcInstance,
                  "the start-up record %s is a link or no plain file; it is left alone, and this run keeps no record",
                  qUtf8Printable(FPath));
        return false;
    }
    // Unbuffered, so that a write the disk cannot take fails here instead of committing a cut-off
    // record.
    QSaveFile file(FPath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        QString lines = QStringLiteral("Panel=%1\nAC=%2\nDC=%3\nPid=%4\n")
                            .arg(device)
                            .arg(found.AC)
                            .arg(found.DC)
                            .arg(QCoreApplication::applicationPid());
        for (const auto& [id, value] : monitors) {
            lines += QStringLiteral("Monitor=%1,%2\n").arg(id).arg(value);
        }
        const QByteArray text = lines.toUtf8();
        // After a short write commit is not reached, and the QSaveFile discards its temporary
        // file, leaving an earlier record as it was.
        if (file.write(text) == text.size() && file.commit()) {
            return true;
        }
    }
    qCWarning(lcInstance, "cannot keep the start-up brightness in %s: %s", qUtf8Printable(FPath),
              qUtf8Printable(file.errorString()));
    return false;
}

void TStartRecord::Remove() const {
    QFile::remove(FPath);
}
