// A stand-in for libddcutil 1.4, loaded by the tests through dlopen as the real one is: the calls
// the program makes, over monitors the test plugs in and out. Like the real library it finds the
// monitors on the first lookup and again only when told to redetect, which drops every display
// reference it handed out before.

#include <ddcutil_c_api.h>
#include <ddcutil_status_codes.h>

#include <deque>
#include <map>
#include <mutex>
#include <set>

namespace {

struct TPlugged {
    int Value = 0;
    int Max = 0;
};

struct TReference {
    int Bus = -1;
    unsigned Generation = 0;
};

std::mutex Lock;
std::map<int, TPlugged> Plugged;
std::set<int> Detected;
bool DetectedOnce = false;
unsigned Generation = 0;
int Detections = 0;
// Every reference handed out; they stay where they are as more are added.
std::deque<TReference> References;

void Detect() {
    Detected.clear();
    for (const auto& [bus, monitor] : Plugged) {
        Detected.insert(bus);
    }
    DetectedOnce = true;
    ++Detections;
}

// The monitor behind a handle, while its reference is of the current detection and it is plugged.
TPlugged* MonitorOf(DDCA_Display_Handle handle) {
    const auto* reference = static_cast<const TReference*>(handle);
    const auto monitor = Plugged.find(reference->Bus);
    return reference->Generation == Generation && monitor != Plugged.end() ? &monitor->second : nullptr;
}

}  // namespace

extern "C" {

// What the tests steer it with.
__attribute__((visibility("default"))) void fake_ddcutil_plug(int bus, int value, int max) {
    const std::lock_guard lock(Lock);
    Plugged[bus] = {value, max};
}
__attribute__((visibility("default"))) void fake_ddcutil_unplug(int bus) {
    const std::lock_guard lock(Lock);
    Plugged.erase(bus);
}
__attribute__((visibility("default"))) int fake_ddcutil_detections() {
    const std::lock_guard lock(Lock);
    return Detections;
}
__attribute__((visibility("default"))) int fake_ddcutil_value(int bus) {
    const std::lock_guard lock(Lock);
    const auto monitor = Plugged.find(bus);
    return monitor != Plugged.end() ? monitor->second.Value : -1;
}

const char* ddca_rc_name(DDCA_Status) {
    return "DDCRC_FAKE";
}

void ddca_set_fout(FILE*) {}

void ddca_set_ferr(FILE*) {}

bool ddca_enable_report_ddc_errors(bool) {
    return false;
}

DDCA_Status ddca_create_busno_display_identifier(int busno, DDCA_Display_Identifier* did_loc) {
    *did_loc = new int(busno);
    return DDCRC_OK;
}

DDCA_Status ddca_free_display_identifier(DDCA_Display_Identifier did) {
    delete static_cast<int*>(did);
    return DDCRC_OK;
}

DDCA_Status ddca_get_display_ref(DDCA_Display_Identifier did, DDCA_Display_Ref* dref_loc) {
    const std::lock_guard lock(Lock);
    if (!DetectedOnce) {
        Detect();
    }
    const int bus = *static_cast<int*>(did);
    if (!Detected.contains(bus)) {
        return DDCRC_INVALID_DISPLAY;
    }
    // Handed out for good, as the library's are (until a redetection makes them invalid).
    *dref_loc = &References.emplace_back(TReference{bus, Generation});
    return DDCRC_OK;
}

DDCA_Status ddca_redetect_displays() {
    const std::lock_guard lock(Lock);
    ++Generation;
    Detect();
    return DDCRC_OK;
}

DDCA_Status ddca_open_display2(DDCA_Display_Ref ddca_dref, bool, DDCA_Display_Handle* ddca_dh_loc) {
    const std::lock_guard lock(Lock);
    if (MonitorOf(ddca_dref) == nullptr) {
        return DDCRC_ARG;
    }
    *ddca_dh_loc = ddca_dref;
    return DDCRC_OK;
}

DDCA_Status ddca_close_display(DDCA_Display_Handle) {
    return DDCRC_OK;
}

DDCA_Status ddca_get_non_table_vcp_value(DDCA_Display_Handle ddca_dh, DDCA_Vcp_Feature_Code feature_code,
                                         DDCA_Non_Table_Vcp_Value* valrec) {
    const std::lock_guard lock(Lock);
    const TPlugged* monitor = MonitorOf(ddca_dh);
    if (monitor == nullptr) {
        return DDCRC_DDC_DATA;
    }
    if (feature_code != 0x10) {
        return DDCRC_REPORTED_UNSUPPORTED;
    }
    valrec->mh = static_cast<uint8_t>(monitor->Max >> 8);
    valrec->ml = static_cast<uint8_t>(monitor->Max & 0xFF);
    valrec->sh = static_cast<uint8_t>(monitor->Value >> 8);
    valrec->sl = static_cast<uint8_t>(monitor->Value & 0xFF);
    return DDCRC_OK;
}

DDCA_Status ddca_set_non_table_vcp_value(DDCA_Display_Handle ddca_dh, DDCA_Vcp_Feature_Code feature_code,
                                         uint8_t hi_byte, uint8_t lo_byte) {
    const std::lock_guard lock(Lock);
    TPlugged* monitor = MonitorOf(ddca_dh);
    if (monitor == nullptr) {
        return DDCRC_DDC_DATA;
    }
    if (feature_code != 0x10) {
        return DDCRC_REPORTED_UNSUPPORTED;
    }
    monitor->Value = hi_byte << 8 | lo_byte;
    return DDCRC_OK;
}

}  // extern "C"
