#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Who an external monitor is, as its EDID tells it. Maker and Model are always set for a block that
// parsed; Serial and Name are empty when the monitor does not give them.
struct TMonitorIdentity {
    QString Maker;   // three-letter manufacturer id, e.g. "DEL"
    QString Model;   // product code, four upper-case hex digits, e.g. "A0F5"
    QString Serial;  // the serial number text, else the numeric serial in decimal, else empty
    QString Name;    // the monitor's name text, e.g. "DELL U2720Q"; empty when absent
};

// The identity in the base block of an EDID (its first 128 bytes; extension blocks are ignored).
// Nothing when the block is shorter than 128 bytes, does not start with the fixed header
// 00 FF FF FF FF FF FF 00, or its 128 bytes do not sum to 0 modulo 256. The serial is the serial
// number descriptor's text when it holds any, otherwise the 32-bit number of bytes 12-15 when it is
// not 0. Texts are cut at their line feed and stripped of the blanks around them; a letter code of
// the manufacturer id outside 1-26 shows as the character that far from '@'.
std::optional<TMonitorIdentity> ParseEdid(const QByteArray& edid);

// "Maker-Model-Serial", e.g. "DEL-A0F5-ABC1234", or "Maker-Model" when the serial is empty: the
// same monitor gives the same id on any port. Every character of the parts other than an ASCII
// letter or digit, '-', '_' or '.' becomes '_', so the id never holds '[', ']', '=', blanks or line
// breaks and can be part of a settings section name.
QString StableId(const TMonitorIdentity& identity);

// The EDID of the monitor on the DDC bus /dev/i2c-<bus>, read from the drm connector under
// <sysfsRoot>/class/drm (sysfsRoot is "/sys" outside tests) whose "ddc" link ends in i2c-<bus> or,
// for a connector without that link, which holds a folder i2c-<bus>. At most its first 32 KiB (the
// most an EDID can be). Nothing when no connector has that bus, when its edid file lies outside
// sysfsRoot or is not a regular file, or when it holds fewer than 128 bytes (no monitor attached).
std::optional<QByteArray> EdidForI2cBus(const QString& sysfsRoot, int bus);
