#include "display/sysfs/sysfs_power_source.h"

#include "display/display_log.h"
#include "display/sysfs/uevent_listener.h"

#include <QByteArray>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

using std::chrono::steady_clock;

// Attribute values of interest are short words ("Discharging", "1"); anything longer is cut and
// then simply not recognised.
constexpr std::size_t AttributeBufferSize = 32;

int OpenAttribute(const QByteArray& supplyDir, const char* name) {
    const QByteArray path = supplyDir + '/' + name;
    int fd;
    do {
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Reads a sysfs attribute from its start into buf, without the trailing newline. A sysfs file
// read from offset 0 is generated afresh, so the open descriptor serves every poll. Returns false
// when nothing could be read: the device went away (ENODEV), or the file is not a file.
bool ReadOpenAttribute(int fd, char (&buf)[AttributeBufferSize], std::string_view& value) {
    if (fd < 0) {
        return false;
    }
    ssize_t n;
    do {
        n = ::pread(fd, buf, sizeof buf, 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        return false;
    }
    std::size_t len = static_cast<std::size_t>(n);
    while (len > 0 && (buf[len - 1] == '\n' || buf[len - 1] == ' ')) {
        --len;
    }
    value = std::string_view(buf, len);
    return true;
}

// The whole of a small attribute, while the supplies are being looked up.
QByteArray ReadAttributeOnce(const QByteArray& supplyDir, const char* name) {
    const int fd = OpenAttribute(supplyDir, name);
    if (fd < 0) {
        return {};
    }
    char buf[AttributeBufferSize];
    std::string_view value;
    const bool ok = ReadOpenAttribute(fd, buf, value);
    ::close(fd);
    return ok ? QByteArray(value.data(), static_cast<qsizetype>(value.size())) : QByteArray();
}

// Calls f(name) for each entry of an open directory but "." and "..", reading it from the start
// into a stack buffer. Returns false when the directory cannot be read.
template <class F>
bool ForEachEntry(int dirFd, F&& f) {
    if (dirFd < 0 || ::lseek(dirFd, 0, SEEK_SET) < 0) {
        return false;
    }
    alignas(dirent64) char buf[4096];
    for (;;) {
        const ssize_t n = ::getdents64(dirFd, buf, sizeof buf);
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        for (ssize_t pos = 0; pos < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buf + pos);
            pos += entry->d_reclen;
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                f(entry->d_name);
            }
        }
    }
}

// FNV-1a; the names' hashes are added up, so the order in which the directory lists them does
// not matter.
std::uint64_t NameHash(const char* name) {
    std::uint64_t h = 1469598103934665603ULL;
    for (; *name != '\0'; ++name) {
        h = (h ^ static_cast<unsigned char>(*name)) * 1099511628211ULL;
    }
    return h;
}

void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

const char* StatusName(std::uint8_t status) {
    switch (status) {
        case AC_LINE_OFFLINE:
            return "battery";
        case AC_LINE_ONLINE:
            return "mains";
        default:
            return "unknown";
    }
}

}  // namespace

TSysfsPowerSource::TSysfsPowerSource(QString sysfsRoot, std::chrono::milliseconds rescanInterval)
    : FSupplyDir(QFile::encodeName(sysfsRoot + QStringLiteral("/class/power_supply"))),
      FRescanInterval(rescanInterval) {
    Scan();
}

TSysfsPowerSource::~TSysfsPowerSource() {
    CloseAll();
}

void TSysfsPowerSource::CloseAll() {
    for (TSupply& supply : FSupplies) {
        CloseFd(supply.OnlineFd);
        CloseFd(supply.StatusFd);
        CloseFd(supply.PresentFd);
    }
    FSupplies.clear();
    FUnreadableSupplies = 0;
    CloseFd(FDirFd);
}

void TSysfsPowerSource::Scan() {
    CloseAll();
    FLastScan = FLastListingCheck = steady_clock::now();
    FListingHash = 0;
    FListingCount = 0;

    const QByteArray& dir = FSupplyDir;
    FDirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FDirFd < 0) {
        // No power-supply class at all: a desktop or a virtual machine.
        const int error = errno;
        qCDebug(lcDisplay) << "Power supplies:" << FSupplyDir << "cannot be opened -" << std::strerror(error);
        return;
    }

    std::vector<QByteArray> names;
    ForEachEntry(FDirFd, [&](const char* name) {
        names.emplace_back(name);
        FListingHash += NameHash(name);
        ++FListingCount;
    });

    for (const QByteArray& name : names) {
        const QByteArray supplyDir = dir + '/' + name;
        const QByteArray type = ReadAttributeOnce(supplyDir, "type");
        if (type.isEmpty()) {
            // Debug only: a supply that stays unreadable is looked at again every few seconds.
            qCDebug(lcDisplay) << "Power supply" << name << "has no readable type";
            ++FUnreadableSupplies;
            continue;
        }
        // Peripherals (a wireless mouse, a graphics tablet and its charger) have their own supplies
        // that say nothing about this machine. Most system supplies have no scope at all.
        if (ReadAttributeOnce(supplyDir, "scope") == "Device") {
            qCDebug(lcDisplay) << "Power supply" << name << "of a device, left out";
            continue;
        }
        TSupply supply;
        supply.Battery = type == "Battery";
        if (supply.Battery) {
            supply.PresentFd = OpenAttribute(supplyDir, "present");
            supply.StatusFd = OpenAttribute(supplyDir, "status");
            if (supply.StatusFd < 0) {
                const int error = errno;
                qCDebug(lcDisplay) << "Battery" << name << "has no readable status -" << std::strerror(error);
                CloseFd(supply.PresentFd);
                ++FUnreadableSupplies;
                continue;
            }
        } else {
            supply.OnlineFd = OpenAttribute(supplyDir, "online");
            if (supply.OnlineFd < 0) {
                const int error = errno;
                qCDebug(lcDisplay) << "Power supply" << name << "of type" << type << "has no readable online state -"
                                   << std::strerror(error);
                // A supply without that attribute cannot tell; one that has it but hides it leaves
                // the question open.
                if (error != ENOENT) {
                    ++FUnreadableSupplies;
                }
                continue;
            }
        }
        qCDebug(lcDisplay) << "Power supply" << name << "of type" << type << "followed";
        FSupplies.push_back(supply);
    }
}

bool TSysfsPowerSource::ListingChanged() {
    if (FDirFd < 0) {
        // The class folder may have come since (a module loaded late); any listing is a change then.
        const int fd = ::open(FSupplyDir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        ::close(fd);
        return true;
    }
    std::uint64_t hash = 0;
    int count = 0;
    if (!ForEachEntry(FDirFd, [&](const char* name) {
            hash += NameHash(name);
            ++count;
        })) {
        return true;
    }
    return hash != FListingHash || count != FListingCount;
}

std::uint8_t TSysfsPowerSource::Evaluate(bool& readFailed) const {
    char buf[AttributeBufferSize];
    std::string_view value;
    readFailed = FUnreadableSupplies > 0;

    // Any supply that feeds the machine settles it; "online" is 1, or 2 for an adjustable USB source.
    for (const TSupply& supply : FSupplies) {
        if (supply.Battery) {
            continue;
        }
        if (!ReadOpenAttribute(supply.OnlineFd, buf, value)) {
            readFailed = true;
        } else if (value != "0") {
            return AC_LINE_ONLINE;
        }
    }

    bool discharging = false;
    bool notDrained = false;
    bool batteryUnsure = false;
    for (const TSupply& supply : FSupplies) {
        if (!supply.Battery) {
            continue;
        }
        if (supply.PresentFd >= 0) {
            if (!ReadOpenAttribute(supply.PresentFd, buf, value)) {
                readFailed = true;
                continue;
            }
            if (value == "0") {
                continue;  // an empty bay
            }
        }
        if (!ReadOpenAttribute(supply.StatusFd, buf, value)) {
            readFailed = true;
        } else if (value == "Discharging") {
            discharging = true;
        } else if (value == "Charging" || value == "Full" || value == "Not charging") {
            notDrained = true;
        } else {
            batteryUnsure = true;  // "Unknown", or a word we do not know
        }
    }

    if (discharging) {
        return AC_LINE_OFFLINE;
    }
    // A battery that is not being drained while nothing we can see is online: the power comes
    // from a source the kernel does not list (a charger behind the embedded controller, a dock).
    if (notDrained) {
        return AC_LINE_ONLINE;
    }
    if (readFailed || batteryUnsure) {
        return AC_LINE_UNKNOWN;
    }
    // Everything read, and no battery to run from: a desktop, perhaps with USB-C ports.
    return AC_LINE_ONLINE;
}

bool TSysfsPowerSource::ListenForKernelEvents() {
    FEvents = std::make_unique<TUeventListener>(QByteArrayLiteral("power_supply"), [this](const TUevent& event) {
        if (event.Lost || event.Action != "change") {
            // A supply came or went (or we cannot tell): the next question looks them up again.
            FLastListingCheck = FLastScan = steady_clock::time_point{};
        }
        NotifyChange();
    });
    if (!FEvents->Listening()) {
        FEvents.reset();
    }
    return FEvents != nullptr;
}

bool TSysfsPowerSource::NotifiesChanges() const {
    return FEvents != nullptr;
}

std::optional<std::uint8_t> TSysfsPowerSource::ACLineStatus() {
    const auto now = steady_clock::now();
    if (now - FLastListingCheck >= FRescanInterval) {
        FLastListingCheck = now;
        if (ListingChanged()) {
            qCDebug(lcDisplay) << "Power supplies came or went; looking them up again";
            Scan();
        }
    }
    bool readFailed = false;
    std::uint8_t status = Evaluate(readFailed);
    // A failed read usually means the supply went away and its files with it. Looking again is
    // limited to once per interval so that a file that stays unreadable is not looked up on
    // every poll.
    if (readFailed && now - FLastScan >= FRescanInterval) {
        qCDebug(lcDisplay) << "A power-supply read failed; looking the supplies up again";
        Scan();
        status = Evaluate(readFailed);
    }
    if (!FReported || status != FLastStatus) {
        qCInfo(lcDisplay).noquote() << "Power source:" << StatusName(status) << "from" << FSupplies.size()
                                    << (readFailed ? "supplies (some unreadable)" : "supplies");
        FReported = true;
        FLastStatus = status;
    }
    return status;
}
