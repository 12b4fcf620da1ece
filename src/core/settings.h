#pragma once

#include "core/app_state.h"

#include <QLocale>
#include <QString>

#include <stdexcept>

// The error raised when the settings file cannot be written.
class ESettingsError : public std::runtime_error {
public:
    explicit ESettingsError(const QString& message) : std::runtime_error(message.toStdString()), FMessage(message) {}
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

// Reads the settings file into the state; never fails: every value that is missing or does not
// read takes its default. The locale gives the decimal separator of the coordinates.
void ReadSettings(const QString& fileName, TAppState& state, const QLocale& locale = QLocale::system());

// Writes the 15 settings the program keeps ("UsingLCDLevel", "StartMinimized", "HonourManual" and
// "FadeMs" are read but never written) and keeps everything else in the file. Throws
// ESettingsError "Unable to write to <path>" when the file cannot be written; the file is then left
// as it was.
void WriteSettings(const QString& fileName, const TAppState& state, const QLocale& locale = QLocale::system());
