#pragma once

#include "core/app_state.h"

#include <QLocale>
#include <QString>

#include <stdexcept>

// The error raised when the settings file cannot be written.
class ESettingsError : public std::runtime_error {
public:
    ESettingsError(const QString& message, const QString& reason)
        : std::runtime_error(message.toStdString()), FMessage(message), FReason(reason) {}
    // What the user is told: "Unable to write to <path>", in the user's language.
    const QString& Message() const { return FMessage; }
    // Why, for the log (the file's own refusal, untranslated).
    const QString& Reason() const { return FReason; }

private:
    QString FMessage;
    QString FReason;
};

// Reads the settings file into the state; never fails: every value that is missing or does not
// read takes its default. The locale gives the decimal separator of the coordinates.
void ReadSettings(const QString& fileName, TAppState& state, const QLocale& locale = QLocale::system());

// Writes the 15 settings the program keeps ("UsingLCDLevel", "StartMinimized", "HonourManual" and
// "FadeMs" are read but never written) and keeps everything else in the file. Throws
// ESettingsError "Unable to write to <path>" when the file cannot be written; the file is then left
// as it was.
void WriteSettings(const QString& fileName, const TAppState& state, const QLocale& locale = QLocale::system());
