#include "display/simulated/simulated_lcd_device.h"

#include "display/display_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>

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
    const QString text = QString::fromUtf8(file.readAll());
    for (QStringView line : QStringView(text).split(u'\n')) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) {
            continue;
        }
        const QStringView key = line.left(eq).trimmed();
        std::uint8_t* target = key == u"ac" ? &FAC : key == u"dc" ? &FDC : nullptr;
        if (target == nullptr) {
            continue;
        }
        if (const auto value = ReadPercent(line.mid(eq + 1))) {
            *target = *value;
        } else {
            qCWarning(lcDisplay).noquote()
                << QStringLiteral("Simulated panel state %1: line \"%2\" does not read; using %3")
                       .arg(FStateFile, line.trimmed().toString())
                       .arg(int{DefaultPercent});
        }
    }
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
