// Format texts as a translator's catalog might hold them, with the arguments the program passes:
// whatever the format, the result is made without reading beyond the arguments (the sanitizers
// watch), a text without directives comes back as it is, and with no arguments no directive is
// filled in, so the result is never longer than the format.
// The first byte chooses the arguments (as many as its value modulo 8, taken in turn from the pool
// below from its value / 8 on) and the locale (German with the high bit), the rest is the format as
// UTF-8.

#include "core/text_format.h"

#include <QLocale>
#include <QString>
#include <QVariantList>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const QString format = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    // The kinds of arguments the program passes, and the extremes of each.
    const QVariantList pool{QStringLiteral("N"),
                            48.8566,
                            QStringLiteral("Z\u00FCrich \u0141\u00F3d\u017A"),
                            std::numeric_limits<int>::min(),
                            -std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::quiet_NaN(),
                            QString(),
                            std::numeric_limits<double>::infinity()};
    const int count = data[0] % 8;
    QVariantList arguments;
    for (int i = 0; i < count; ++i) {
        arguments.append(pool[(data[0] / 8 + i) % pool.size()]);
    }
    const QLocale locale = data[0] & 0x80 ? QLocale(QLocale::German) : QLocale::c();

    const QString result = FormatText(format, arguments, locale);
    if (!format.contains(QLatin1Char('%')) && result != format) {
        qFatal("a text without directives changed");
    }
    if (FormatText(format, {}, locale).size() > format.size()) {
        qFatal("a format grew without arguments");
    }
    return 0;
}
