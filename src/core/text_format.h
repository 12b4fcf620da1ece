#pragma once

#include <QLocale>
#include <QString>
#include <QVariantList>

// printf-style formatting of run-time texts whose format may come from a translator's catalog:
// %s, %d and %[-][0][width][.precision]f take the arguments in order, %% is a percent sign. A
// directive without an argument left, or of a kind not listed, is kept as written, so a faulty
// catalog entry shows a wrong text but can never read memory it should not. Numbers use the
// locale's decimal separator.
QString FormatText(const QString& format, const QVariantList& arguments, const QLocale& locale = QLocale::c());
