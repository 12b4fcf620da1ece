#pragma once

#include <QStringView>

#include <cstdint>
#include <optional>

// Reads a 32-bit signed integer the way the settings file and the curve values have always been
// read: leading blanks skipped, an optional sign, then decimal digits, or hexadecimal digits after
// "$", "0x" or "0X". Nothing may follow. Decimal values must fit 32 bits; hexadecimal ones may use
// all 32 bits and wrap to negative (0xFFFFFFFF is -1). Anything else gives no value.
std::optional<std::int32_t> StrToInt(QStringView text);

inline std::int32_t StrToIntDef(QStringView text, std::int32_t def) {
    return StrToInt(text).value_or(def);
}
