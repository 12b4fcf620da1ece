#pragma once

#include "display/lcd_device.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <ostream>

// Small pieces the panel backends' tests share.
namespace lcd_test {

// Writes a whole file, making its folder first.
inline void WriteFile(const QString& path, const QByteArray& contents) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath())) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(contents);
}

// The whole file; empty when it cannot be read.
inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline TBRIGHTNESS Brightness(std::uint8_t policy, std::uint8_t ac, std::uint8_t dc) {
    TBRIGHTNESS b;
    b.ucDisplayPolicy = policy;
    b.ucACBrightness = ac;
    b.ucDCBrightness = dc;
    return b;
}

// A panel's AC and DC values, comparable and printable in test output.
struct Values {
    int ac;
    int dc;
    bool operator==(const Values&) const = default;
};

inline void PrintTo(const Values& v, std::ostream* os) {
    *os << "ac=" << v.ac << " dc=" << v.dc;
}

// Reads the panel; the read must succeed and report both values (policy 3).
inline Values Query(LcdDevice& device) {
    TBRIGHTNESS b = Brightness(0, 0, 0);
    EXPECT_TRUE(device.QueryDisplayBrightness(b));
    EXPECT_EQ(b.ucDisplayPolicy, DISPLAYPOLICY_BOTH);
    return {b.ucACBrightness, b.ucDCBrightness};
}

}  // namespace lcd_test
