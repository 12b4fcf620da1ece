// Integer texts as the settings file and the location script's curve may hold them: a decimal or
// hexadecimal text reads as the number it spells when that fits, anything else gives no value, and
// every value read reads the same in its decimal and hexadecimal forms. The input is UTF-8.

#include "core/str_to_int.h"

#include <QRegularExpression>
#include <QString>
#include <QtGlobal>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

// What the text spells by the rules of the integer texts, worked out with the standard library: no
// value where the text is no such number or the number does not fit.
std::optional<std::int32_t> Spelled(const QString& text) {
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral(" *([+-]?)(?:([0-9]+)|(?:\\$|0[xX])([0-9a-fA-F]+))")));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const bool negative = match.captured(1) == QLatin1String("-");
    const bool hexadecimal = match.capturedLength(3) > 0;
    QByteArray digits = match.captured(hexadecimal ? 3 : 2).toLatin1();
    // Leading zeros say nothing; without them, more than 16 digits overflow 64 bits anyway.
    while (digits.size() > 1 && digits.front() == '0') {
        digits.remove(0, 1);
    }
    if (digits.size() > 16) {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    std::from_chars(digits.constData(), digits.constData() + digits.size(), magnitude, hexadecimal ? 16 : 10);
    if (hexadecimal) {
        if (magnitude > 0xFFFFFFFFull) {
            return std::nullopt;
        }
        // All 32 bits count; the sign applies to the bits as written.
        const auto bits = static_cast<std::uint32_t>(magnitude);
        return static_cast<std::int32_t>(negative ? 0u - bits : bits);
    }
    const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<std::int32_t> value = StrToInt(text);
    if (value != Spelled(text)) {
        qFatal("\"%s\" reads as another number than it spells", qPrintable(text));
    }
    if (StrToInt(QLatin1Char(' ') + text) != value) {
        qFatal("a leading blank changes what \"%s\" reads as", qPrintable(text));
    }
    if (value) {
        const QString hexadecimal = QStringLiteral("0x") + QString::number(static_cast<std::uint32_t>(*value), 16);
        if (StrToInt(QString::number(*value)) != value || StrToInt(hexadecimal) != value) {
            qFatal("%d does not read back from its decimal and hexadecimal forms", *value);
        }
    }
    return 0;
}
