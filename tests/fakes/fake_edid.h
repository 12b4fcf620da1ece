#pragma once

#include <QByteArray>

#include <vector>

// EDID base blocks built from their parts, as a monitor's would be, for the tests of what reads them.

// The bytes of an EDID's base block that say who the monitor is; the rest is left as a plain
// monitor has it.
struct EdidParts {
    QByteArray maker = QByteArray("\x10\xAC", 2);    // bytes 8-9: "DEL"
    QByteArray product = QByteArray("\xF5\xA0", 2);  // bytes 10-11, low byte first
    QByteArray serial = QByteArray(4, '\0');         // bytes 12-15, low byte first
    std::vector<QByteArray> descriptors = {};        // 18 bytes each, from offset 54; the rest dummies
};

// A display descriptor's text as a monitor writes it: ended by a line feed and padded with blanks
// when shorter than its 13 bytes.
inline QByteArray TextDescriptor(unsigned char tag, const QByteArray& text) {
    QByteArray descriptor = QByteArray(3, '\0') + char(tag) + '\0' + text;
    if (descriptor.size() < 18) {
        descriptor += '\n';
    }
    return descriptor.leftJustified(18, ' ', true);
}

// 1920x1080 at 60 Hz, the usual first descriptor.
inline const QByteArray Timing("\x02\x3A\x80\x18\x71\x38\x2D\x40\x58\x2C\x45\x00\x0F\x28\x21\x00\x00\x1E", 18);
// Range limits: a display descriptor with a tag other than the ones read.
inline const QByteArray RangeLimits("\x00\x00\x00\xFD\x00\x38\x4C\x1E\x53\x11\x00\x0A\x20\x20\x20\x20\x20\x20", 18);
// The dummy descriptor that fills an unused slot.
inline const QByteArray Dummy = QByteArray(3, '\0') + '\x10' + QByteArray(14, '\0');

inline void SetChecksum(QByteArray& block) {
    unsigned sum = 0;
    for (int i = 0; i < 127; ++i) {
        sum += static_cast<unsigned char>(block[i]);
    }
    block[127] = char((256 - sum % 256) % 256);
}

inline QByteArray Edid(const EdidParts& parts) {
    QByteArray block = QByteArray("\x00\xFF\xFF\xFF\xFF\xFF\xFF\x00", 8) + parts.maker + parts.product + parts.serial;
    block += QByteArray("\x0C\x1E\x01\x04", 4);  // made in week 12 of 2020; EDID 1.4
    block += QByteArray(54 - block.size(), '\x01');
    for (int slot = 0; slot < 4; ++slot) {
        block += slot < int(parts.descriptors.size()) ? parts.descriptors[slot] : Dummy;
    }
    block += QByteArray(2, '\0');  // no extension blocks; the checksum
    SetChecksum(block);
    return block;
}
