#include "display/simulated/simulated_lcd_device.h"

#include "display/display_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSocketNotifier>

#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr std::uint8_t DefaultPercent = 50;

// A value of the state file: a decimal integer that fits the byte the panel record holds. Values
// are not limited to 0..100, because the panel record itself is not.
std::optional<std::uint8_t> ReadPercent(QStringView text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok || value < 0 || value > 255) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

// The values of a state file's text: AC and DC, each unset when its line is missing or does not read.
struct TStateValues {
    std::optional<std::uint8_t> ac;
    std::optional<std::uint8_t> dc;
};

TStateValues ParseState(QStringView text, const QString& stateFile) {
    TStateValues values;
    for (QStringView line : text.split(u'\n')) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) {
            continue;
        }
        const QStringView key = line.left(eq).trimmed();
        std::optional<std::uint8_t>* target = key == u"ac" ? &values.ac : key == u"dc" ? &values.dc : nullptr;
        if (target == nullptr) {
            continue;
        }
        *target = ReadPercent(line.mid(eq + 1));
        if (!*target && !stateFile.isEmpty()) {
            qCWarning(lcDisplay).noquote()
                << QStringLiteral("Simulated panel state %1: line \"%2\" does not read; using %3")
                       .arg(stateFile, line.trimmed().toString())
                       .arg(int{DefaultPercent});
        }
    }
    return values;
}

}  // namespace

TSimulatedLcdDevice::TSimulatedLcdDevice(QString stateFile) : FStateFile(std::move(stateFile)) {
    QFile file(FStateFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // The first run on a machine has no state yet; that is not worth a warning.
        qCInfo(lcDisplay).noquote() << QStringLiteral("Simulated panel state %1 not read (%2); starting at %3 and %3")
                                           .arg(FStateFile, file.errorString())
                                           .arg(int{DefaultPercent});
        return;
    }
    const TStateValues values = ParseState(QString::fromUtf8(file.readAll()), FStateFile);
    FAC = values.ac.value_or(DefaultPercent);
    FDC = values.dc.value_or(DefaultPercent);
}

int TSimulatedLcdDevice::QuerySupportedBrightness(TBRIGHTNESSLIST& levels) {
    constexpr int Count = 11;
    for (int i = 0; i < Count; ++i) {
        levels[i] = static_cast<std::uint8_t>(i * 10);
    }
    return Count;
}

bool TSimulatedLcdDevice::QueryDisplayBrightness(TBRIGHTNESS& brightness) {
    brightness.ucDisplayPolicy = DISPLAYPOLICY_BOTH;
    brightness.ucACBrightness = FAC;
    brightness.ucDCBrightness = FDC;
    return true;
}

bool TSimulatedLcdDevice::SetDisplayBrightness(const TBRIGHTNESS& brightness) {
    const std::uint8_t policy = brightness.ucDisplayPolicy;
    if (policy != DISPLAYPOLICY_AC && policy != DISPLAYPOLICY_DC && policy != DISPLAYPOLICY_BOTH) {
        qCWarning(lcDisplay) << "Simulated panel: display policy" << int{policy} << "names neither AC nor DC, ignored";
        return false;
    }
    if (policy == DISPLAYPOLICY_AC || policy == DISPLAYPOLICY_BOTH) {
        FAC = brightness.ucACBrightness;
    }
    if (policy == DISPLAYPOLICY_DC || policy == DISPLAYPOLICY_BOTH) {
        FDC = brightness.ucDCBrightness;
    }
    return Save();
}

TSimulatedLcdDevice::~TSimulatedLcdDevice() {
    FNotifier.reset();
    if (FWatchFd >= 0) {
        ::close(FWatchFd);
    }
}

bool TSimulatedLcdDevice::ListenForChanges() {
    const QFileInfo file(FStateFile);
    // The folder, not the file: writers replace the file by renaming another over it.
    const QString folder = file.absolutePath();
    if (!QDir().mkpath(folder)) {
        return false;
    }
    FWatchFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FWatchFd < 0 ||
        ::inotify_add_watch(FWatchFd, QFile::encodeName(folder).constData(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        qCInfo(lcDisplay) << "Simulated panel: its folder cannot be watched:" << std::strerror(errno);
        if (FWatchFd >= 0) {
            ::close(FWatchFd);
            FWatchFd = -1;
        }
        return false;
    }
    FNotifier = std::make_unique<QSocketNotifier>(FWatchFd, QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, FNotifier.get(), [this] { ReadWatchEvents(); });
    return true;
}

void TSimulatedLcdDevice::ReadWatchEvents() {
    const QByteArray name = QFile::encodeName(QFileInfo(FStateFile).fileName());
    bool ours = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t size = ::read(FWatchFd, buffer, sizeof buffer);
        if (size <= 0) {
            break;  // EAGAIN: all read
        }
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            ours = ours || (event->mask & IN_Q_OVERFLOW) != 0 ||
                   (event->len > 0 && name == QByteArrayView(event->name, qstrnlen(event->name, event->len)));
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (ours) {
        NotifyChange();
    }
}

bool TSimulatedLcdDevice::PollOutsideChange(TBRIGHTNESS& shown) {
    // Plain system calls and a small buffer: this may run four times a second. The file is replaced
    // whole by every writer that renames, so it is opened afresh each time.
    const QByteArray path = QFile::encodeName(FStateFile);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char text[128];
    const ssize_t size = ::read(fd, text, sizeof text);
    ::close(fd);
    if (size <= 0 || size == static_cast<ssize_t>(sizeof text)) {
        return false;  // empty while another writer truncates it, or not a state file
    }
    // A file caught half-written lacks a line; only a complete pair counts.
    const TStateValues values = ParseState(QString::fromLatin1(text, size), QString());
    if (!values.ac || !values.dc) {
        return false;
    }
    const bool acChanged = *values.ac != FAC;
    const bool dcChanged = *values.dc != FDC;
    if (!acChanged && !dcChanged) {
        return false;
    }
    FAC = *values.ac;
    FDC = *values.dc;
    shown.ucDisplayPolicy = acChanged && dcChanged ? DISPLAYPOLICY_BOTH
                            : acChanged            ? DISPLAYPOLICY_AC
                                                   : DISPLAYPOLICY_DC;
    shown.ucACBrightness = FAC;
    shown.ucDCBrightness = FDC;
    return true;
}

bool TSimulatedLcdDevice::Save() const {
    const QString folder = QFileInfo(FStateFile).absolutePath();
    if (!QDir().mkpath(folder)) {
        qCWarning(lcDisplay) << "Simulated panel: cannot create the folder" << folder;
        return false;
    }
    // Written through a temporary file and renamed, so a process watching the panel never reads a
    // half-written state.
    QSaveFile file(FStateFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qCWarning(lcDisplay) << "Simulated panel: cannot write" << FStateFile << "-" << file.errorString();
        return false;
    }
    const QByteArray text = "ac=" + QByteArray::number(int{FAC}) + "\ndc=" + QByteArray::number(int{FDC}) + "\n";
    file.write(text);
    if (!file.commit()) {
        qCWarning(lcDisplay) << "Simulated panel: cannot write" << FStateFile << "-" << file.errorString();
        return false;
    }
    return true;
}
