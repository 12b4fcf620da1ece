#include "display/ddc/ddcutil_api.h"

#include "display/display_log.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include <ddcutil_c_api.h>
#include <ddcutil_status_codes.h>
#include <dlfcn.h>
#include <unistd.h>

// The library's entry points, typed from its header; all of them are there once it has loaded.
struct TDdcutilApi::TFunctions {
    decltype(&ddca_rc_name) RcName = nullptr;
    decltype(&ddca_set_fout) SetFout = nullptr;
    decltype(&ddca_set_ferr) SetFerr = nullptr;
    decltype(&ddca_enable_report_ddc_errors) EnableReportDdcErrors = nullptr;
    decltype(&ddca_create_busno_display_identifier) CreateBusnoDisplayIdentifier = nullptr;
    decltype(&ddca_get_display_ref) GetDisplayRef = nullptr;
    decltype(&ddca_free_display_identifier) FreeDisplayIdentifier = nullptr;
    decltype(&ddca_open_display2) OpenDisplay2 = nullptr;
    decltype(&ddca_close_display) CloseDisplay = nullptr;
    decltype(&ddca_get_non_table_vcp_value) GetNonTableVcpValue = nullptr;
    decltype(&ddca_set_non_table_vcp_value) SetNonTableVcpValue = nullptr;
    decltype(&ddca_redetect_displays) RedetectDisplays = nullptr;

    // Every call on a monitor holds this shared; a new detection, which drops every monitor the
    // library knows, holds it alone. Generation counts the detections after the first: a handle of
    // an earlier one refers to a monitor the library no longer has.
    mutable std::shared_mutex Calls;
    mutable std::atomic<unsigned> Generation{0};
    // When the library last looked for monitors (under the detection lock); unset before the first.
    mutable std::optional<std::chrono::steady_clock::time_point> Detected;
};

namespace {

using TFunctions = TDdcutilApi::TFunctions;

// Loading, and the library's detection of the monitors, which probes every i2c bus and is not to
// be run from several threads at once. One for the process: the library's state is the process's.
std::mutex& DetectionLock() {
    static std::mutex lock;
    return lock;
}

template <typename TFunction>
void Resolve(void* library, const char* name, TFunction& function, QStringList& missing) {
    function = reinterpret_cast<TFunction>(::dlsym(library, name));
    if (function == nullptr) {
        missing.append(QString::fromLatin1(name));
    }
}

// The library writes its messages to standard output and standard error unless told otherwise, and
// that is told per thread: once on every thread that calls it.
void QuietThread(const TFunctions& functions) {
    thread_local bool quiet = false;
    if (!quiet) {
        functions.SetFout(nullptr);
        functions.SetFerr(nullptr);
        quiet = true;
    }
}

QString RcName(const TFunctions& functions, DDCA_Status rc) {
    const char* name = functions.RcName(rc);
    return name != nullptr ? QString::fromLatin1(name) : QString::number(rc);
}

// What a status means for the user of the monitor, for the log.
QString Reason(const TFunctions& functions, DDCA_Status rc, int bus) {
    const QString device = QStringLiteral("/dev/i2c-%1").arg(bus);
    QString what;
    switch (rc) {
        case -EACCES:
        case -EPERM:
            what = device + QStringLiteral(" is not open to this user");
            break;
        case -ENOENT:
            what = device + QStringLiteral(" does not exist");
            break;
        case DDCRC_INVALID_DISPLAY:
        case DDCRC_NOT_FOUND:
            what = QStringLiteral("no monitor on i2c-%1 speaks DDC/CI").arg(bus);
            break;
        case DDCRC_LOCKED:
        case DDCRC_ALREADY_OPEN:
        case -EBUSY:
            what = QStringLiteral("the monitor is in use");
            break;
        case DDCRC_REPORTED_UNSUPPORTED:
        case DDCRC_DETERMINED_UNSUPPORTED:
            what = QStringLiteral("the monitor does not support the feature");
            break;
        case DDCRC_VERIFY:
            what = QStringLiteral("the monitor shows another value than the one written");
            break;
        default:
            what = QStringLiteral("no answer");
            break;
    }
    return what + QStringLiteral(" (") + RcName(functions, rc) + u')';
}

void SetWhy(QString* why, const QString& text) {
    if (why != nullptr) {
        *why = text;
    }
}

// A monitor the library has found, by its display reference (which lives as long as the library).
class TDdcutilHandle final : public DdcHandle {
public:
    TDdcutilHandle(std::shared_ptr<const TFunctions> functions, DDCA_Display_Ref display, int bus)
        : FFunctions(std::move(functions)), FDisplay(display), FBus(bus), FGeneration(FFunctions->Generation) {}

    std::optional<TVcpValue> Read(std::uint8_t feature, QString* why) override {
        std::optional<TVcpValue> value;
        WithDisplay(why, [&](DDCA_Display_Handle display) {
            DDCA_Non_Table_Vcp_Value reply{};
            const DDCA_Status rc = FFunctions->GetNonTableVcpValue(display, feature, &reply);
            if (rc == DDCRC_OK) {
                value = TVcpValue{.Current = reply.sh << 8 | reply.sl, .Max = reply.mh << 8 | reply.ml};
            }
            return rc;
        });
        return value;
    }

    bool Write(std::uint8_t feature, int value, QString* why) override {
        const int raw = std::clamp(value, 0, 0xFFFF);
        return WithDisplay(why, [&](DDCA_Display_Handle display) {
            return FFunctions->SetNonTableVcpValue(display, feature, std::uint8_t(raw >> 8), std::uint8_t(raw & 0xFF));
        });
    }

    // Opens and closes the monitor: whether it can be opened.
    bool Probe(QString* why) {
        return WithDisplay(why, [](DDCA_Display_Handle) { return DDCRC_OK; });
    }

private:
    // Opens the monitor on this thread, makes the call and closes it again; whether all went well.
    template <typename TCall>
    bool WithDisplay(QString* why, const TCall& call) {
        QuietThread(*FFunctions);
        const std::shared_lock calls(FFunctions->Calls);
        if (FFunctions->Generation != FGeneration) {
            SetWhy(why, QStringLiteral("the monitors were looked for again; i2c-%1 is opened afresh").arg(FBus));
            return false;
        }
        DDCA_Display_Handle display = nullptr;
        DDCA_Status rc = FFunctions->OpenDisplay2(FDisplay, false, &display);
        if (rc == DDCRC_OK) {
            rc = call(display);
            FFunctions->CloseDisplay(display);
        }
        if (rc != DDCRC_OK) {
            SetWhy(why, Reason(*FFunctions, rc, FBus));
        }
        return rc == DDCRC_OK;
    }

    std::shared_ptr<const TFunctions> FFunctions;
    DDCA_Display_Ref FDisplay;
    int FBus;
    unsigned FGeneration;
};

// Finds the monitor on bus; the first call runs the library's detection.
DDCA_Status LookUp(const TFunctions& functions, int bus, DDCA_Display_Ref* display) {
    DDCA_Display_Identifier identifier = nullptr;
    DDCA_Status rc = functions.CreateBusnoDisplayIdentifier(bus, &identifier);
    if (rc == DDCRC_OK) {
        rc = functions.GetDisplayRef(identifier, display);
        functions.FreeDisplayIdentifier(identifier);
    }
    if (!functions.Detected) {
        functions.Detected = std::chrono::steady_clock::now();
    }
    return rc;
}

}  // namespace

TDdcutilApi::TDdcutilApi(QString library, QString devDir, std::chrono::milliseconds lookAgainAfter)
    : FLibrary(std::move(library)), FDevDir(std::move(devDir)), FLookAgainAfter(lookAgainAfter) {}

// The library stays loaded: its detection may have left threads of its own behind.
TDdcutilApi::~TDdcutilApi() = default;

std::shared_ptr<const TFunctions> TDdcutilApi::Load(QString* why) {
    if (!FTried) {
        FTried = true;
        void* library = ::dlopen(FLibrary.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* error = ::dlerror();
            FMissing = QStringLiteral("%1 is not installed (Debian package libddcutil4)").arg(FLibrary);
            qCWarning(lcDisplay).noquote()
                << QStringLiteral("%1: %2; monitors without the ddcci driver are not driven over DDC/CI")
                       .arg(FMissing, QString::fromLocal8Bit(error ? error : "dlopen failed"));
        } else {
            auto functions = std::make_shared<TFunctions>();
            QStringList missing;
            Resolve(library, "ddca_rc_name", functions->RcName, missing);
            Resolve(library, "ddca_set_fout", functions->SetFout, missing);
            Resolve(library, "ddca_set_ferr", functions->SetFerr, missing);
            Resolve(library, "ddca_enable_report_ddc_errors", functions->EnableReportDdcErrors, missing);
            Resolve(library, "ddca_create_busno_display_identifier", functions->CreateBusnoDisplayIdentifier, missing);
            Resolve(library, "ddca_get_display_ref", functions->GetDisplayRef, missing);
            Resolve(library, "ddca_free_display_identifier", functions->FreeDisplayIdentifier, missing);
            Resolve(library, "ddca_open_display2", functions->OpenDisplay2, missing);
            Resolve(library, "ddca_close_display", functions->CloseDisplay, missing);
            Resolve(library, "ddca_get_non_table_vcp_value", functions->GetNonTableVcpValue, missing);
            Resolve(library, "ddca_set_non_table_vcp_value", functions->SetNonTableVcpValue, missing);
            Resolve(library, "ddca_redetect_displays", functions->RedetectDisplays, missing);
            if (missing.isEmpty()) {
                // For the whole process; the messages themselves are switched off per thread.
                functions->EnableReportDdcErrors(false);
                FFunctions = std::move(functions);
            } else {
                FMissing = QStringLiteral("%1 is not the libddcutil this program was built for (it lacks %2)")
                               .arg(FLibrary, missing.join(QStringLiteral(", ")));
                qCWarning(lcDisplay).noquote()
                    << FMissing + QStringLiteral("; monitors without the ddcci driver are not driven over DDC/CI");
            }
        }
    }
    if (!FFunctions) {
        SetWhy(why, FMissing);
    }
    return FFunctions;
}

std::unique_ptr<DdcHandle> TDdcutilApi::Open(int bus, QString* why) {
    if (bus < 0) {
        SetWhy(why, QStringLiteral("no i2c bus"));
        return nullptr;
    }
    std::shared_ptr<const TFunctions> functions;
    DDCA_Display_Ref display = nullptr;
    {
        const std::lock_guard lock(DetectionLock());
        functions = Load(why);
        if (!functions) {
            return nullptr;
        }
        QuietThread(*functions);
        DDCA_Status rc = LookUp(*functions, bus, &display);
        // The library leaves out a bus it could not open, and then only says it found no monitor
        // there: the device itself tells why.
        const QByteArray device = QFile::encodeName(FDevDir) + "/i2c-" + QByteArray::number(bus);
        int error = 0;
        if (rc == DDCRC_INVALID_DISPLAY && ::access(device.constData(), R_OK | W_OK) != 0) {
            error = errno;
            rc = error == ENOENT || error == EACCES || error == EPERM ? -error : rc;
        }
        // A monitor on an open bus that the library did not find may have been plugged in since it
        // looked: it looks again, once all calls on other monitors are done, and not more often
        // than every so long (a monitor that is silent for a while is asked every half second).
        if (rc == DDCRC_INVALID_DISPLAY && error == 0 &&
            std::chrono::steady_clock::now() - *functions->Detected >= FLookAgainAfter) {
            {
                const std::unique_lock calls(functions->Calls);
                functions->RedetectDisplays();
                ++functions->Generation;
                functions->Detected = std::chrono::steady_clock::now();
            }
            qCInfo(lcDisplay, "DDC/CI: the monitors were looked for again for i2c-%d", bus);
            rc = LookUp(*functions, bus, &display);
        }
        if (rc != DDCRC_OK) {
            SetWhy(why, Reason(*functions, rc, bus));
            return nullptr;
        }
    }
    auto handle = std::make_unique<TDdcutilHandle>(std::move(functions), display, bus);
    // Opened once here, so that a monitor that cannot be opened at all is told now, with its reason.
    if (!handle->Probe(why)) {
        return nullptr;
    }
    return handle;
}

std::shared_ptr<DdcApi> SharedDdcutilApi() {
    static const std::shared_ptr<DdcApi> api = std::make_shared<TDdcutilApi>();
    return api;
}
