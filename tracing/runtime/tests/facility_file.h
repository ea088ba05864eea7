// A facility definition file for the tracing library's tests and benchmark: one facility
// with n point events, all recorded, each with its item data.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rastoke.h"

namespace tracetest {

constexpr int32_t kVendor = 4242;
constexpr int32_t kFacility = 17;
inline const char *kVersion = "1.0";

// Writes a facility definition: the facility, its event flags (events 1 to n recorded, or
// those given), item flags with fac_items set and the given masks, and n point events.
inline int32_t write_facility(const std::string &path, int32_t n, int32_t resource_mask = 0, int32_t cf_mask = 0,
                           int32_t facility = kFacility, const char *version = kVersion)
{
    epcfdf_fac fac = {};
    fac.type = FDF_FAC;
    fac.vendor = kVendor;
    fac.fac_num = facility;
    std::strcpy(fac.fac_name, "testfac");
    std::strcpy(fac.fac_ver, version);
    std::strcpy(fac.msbProductName, "rastoke");
    std::strcpy(fac.msbFacilityCode, "VUR");
    epcfdf_eventflags ev = {};
    ev.type = FDF_EVENTFLAGS;
    ev.n = n;
    for (int e = 1; e <= n; ++e)
        ev.eventflag[e] = 1;
    auto *it = static_cast<epcfdf_itemflags *>(std::calloc(1, sizeof(epcfdf_itemflags)));
    it->type = FDF_ITEMFLAGS;
    for (int e = 0; e <= n; ++e) {
        it->entry[e].fac_items = 1;
        it->entry[e].resource_mask = resource_mask;
        it->entry[e].cf_mask = cf_mask;
    }
    std::vector<epcfdf_eve> events(static_cast<size_t>(n));
    std::vector<epcsfevent> entries(static_cast<size_t>(n));
    std::vector<epcsfevent *> list(size_t(n) + 1, nullptr);
    for (int e = 0; e < n; ++e) {
        events[size_t(e)] = {};
        events[size_t(e)].type = FDF_EVE_POINT;
        events[size_t(e)].eve_num = e + 1;
        std::snprintf(events[size_t(e)].eve_name, 16, "event%d", e + 1);
        entries[size_t(e)] = {};
        entries[size_t(e)].event = &events[size_t(e)];
        list[size_t(e)] = &entries[size_t(e)];
    }
    epcsffacinfo info = {};
    info.facility = &fac;
    info.file_name = path.c_str();
    info.event_flags = &ev;
    info.item_flags = it;
    info.event_count = n;
    info.events = list.data();
    const int32_t rc = epcst_take(epcsf_create_facility(&info));
    std::free(it);
    return rc;
}

} // namespace tracetest
