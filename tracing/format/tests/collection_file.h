// A collection for the formatter's tests and benchmark: a facility definition of facility 5
// of vendor 192216243 with chosen items and events, and data-file event records made by hand.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "epcbase.h"

namespace formattest {

constexpr int32_t kBigVendor = 192216243;
constexpr int32_t kFac = 5;

// Aggregate order matters: callers fill these positionally, as in {3, 6, 0, 40, "TEXT"}, and may
// leave out ite_char, which is then 0.
struct Item {
    int32_t num, type, usage, size;
    const char *name;
    int32_t ite_char = 0;
};

struct EventDef {
    int32_t num, type;  // FDF_EVE_POINT or FDF_EVE
    // An empty name leaves the formatter to build one from vendor, facility and event, such as
    // V_192216243_F_5_E_1_7_3; "STMTS" becomes STMTS_7_3.
    const char *table;
    std::vector<std::pair<int32_t, int32_t>> items;  // (event-item type, item number)
};

// Writes a facility definition (0, or the writer's code) of facility 5 of vendor 192216243 with the given items and
// events, every event and item recorded.
inline int32_t write_definition(const std::string &path, const std::vector<Item> &items, const std::vector<EventDef> &events,
                      const char *version = "7.3")
{
    epcfdf_fac fac = {};
    fac.type = FDF_FAC;
    fac.vendor = kBigVendor;
    fac.fac_num = kFac;
    std::strcpy(fac.fac_name, "fmtfac");
    std::strcpy(fac.fac_ver, version);
    std::strcpy(fac.class_name, "TEST");
    std::strcpy(fac.msbProductName, "rastoke");
    std::strcpy(fac.msbFacilityCode, "VUR");
    epcfdf_eventflags ev = {};
    ev.type = FDF_EVENTFLAGS;
    // Flags cover event numbers up to 16, the same limit the tests pass to vur_init. Entry 0 of
    // the event flags stays zero, while the item flags below are set from entry 0.
    ev.n = 16;
    for (int e = 1; e <= 16; ++e)
        ev.eventflag[e] = 1;
    std::vector<epcfdf_itemflags> flags(1);
    flags[0] = {};
    flags[0].type = FDF_ITEMFLAGS;
    for (int e = 0; e <= 16; ++e)
        flags[0].entry[e].fac_items = 1;
    // Sized before the loop because item_list keeps the address of each element; growing this
    // vector later would leave those pointers dangling.
    std::vector<epcfdf_item> item_records(items.size());
    std::vector<epcfdf_item *> item_list;
    for (size_t i = 0; i < items.size(); ++i) {
        epcfdf_item &r = item_records[i];
        r = {};
        r.type = FDF_ITEM;
        r.ite_num = items[i].num;
        r.ite_type = items[i].type;
        r.ite_usage = items[i].usage;
        r.ite_size = items[i].size;
        r.ite_width = 10;
        r.ite_char = items[i].ite_char;
        std::snprintf(r.ite_name, sizeof r.ite_name, "%s", items[i].name);
        item_list.push_back(&r);
    }
    item_list.push_back(nullptr);
    // These outer vectors get their final size here for the same reason: entries points into eve
    // and into the buffers of firsts and seconds, and list points into entries.
    std::vector<epcfdf_eve> eve(events.size());
    std::vector<std::vector<epcfdf_eite>> eites(events.size());
    std::vector<std::vector<epcfdf_eite *>> firsts(events.size()), seconds(events.size());
    std::vector<epcsfevent> entries(events.size());
    std::vector<epcsfevent *> list;
    for (size_t e = 0; e < events.size(); ++e) {
        eve[e] = {};
        eve[e].type = events[e].type;
        eve[e].eve_num = events[e].num;
        std::snprintf(eve[e].eve_name, sizeof eve[e].eve_name, "ev%d", int(events[e].num));
        std::snprintf(eve[e].table_name, sizeof eve[e].table_name, "%s", events[e].table);
        eites[e].resize(events[e].items.size());
        // Items of type FDF_EITE_END go to the second list and every other type to the first, each
        // keeping the caller's order.
        for (size_t k = 0; k < events[e].items.size(); ++k) {
            eites[e][k] = {};
            eites[e][k].type = events[e].items[k].first;
            eites[e][k].ite_num = events[e].items[k].second;
            (eites[e][k].type == FDF_EITE_END ? seconds[e] : firsts[e]).push_back(&eites[e][k]);
        }
        // The null must go in before data() is read, since push_back may move the buffer. An event
        // without end items gets a second list holding just the null.
        firsts[e].push_back(nullptr);
        seconds[e].push_back(nullptr);
        entries[e] = {};
        entries[e].event = &eve[e];
        entries[e].first = firsts[e].data();
        entries[e].second = seconds[e].data();
        list.push_back(&entries[e]);
    }
    list.push_back(nullptr);
    // info only borrows: its pointers lead to the locals above and to path, so they must stay
    // alive until epcsf_create_facility returns.
    epcsffacinfo info = {};
    info.facility = &fac;
    info.file_name = path.c_str();
    info.event_flags = &ev;
    info.item_flags = &flags[0];
    info.item_count = int32_t(items.size());
    info.items = item_list.data();
    info.event_count = int32_t(events.size());
    info.events = list.data();
    return epcst_take(epcsf_create_facility(&info));
}

// One data-file event record: header words, then the item bytes.
inline std::vector<uint8_t> record(int32_t kind, int32_t epid, int32_t seconds, int32_t eve, uint32_t handle,
                            const std::vector<uint8_t> &items)
{
    // Eight words put the items at byte 32. Kinds other than 30 add the handle, which moves them
    // to byte 36; for kind 30 the handle argument is ignored. The 250 is the thousandths at byte
    // 12, which a test overwrites in place.
    std::vector<int32_t> words = {kind, epid, seconds, 250, kBigVendor, kFac, eve, 0};
    if (kind != 30)
        words.push_back(int32_t(handle));
    std::vector<uint8_t> out(words.size() * 4);
    std::memcpy(out.data(), words.data(), out.size());
    out.insert(out.end(), items.begin(), items.end());
    return out;
}

inline std::vector<uint8_t> num(int32_t v)
{
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// An ite_type 6 value: its length, the text, filler up to size.
inline std::vector<uint8_t> text6(const std::string &s, size_t size)
{
    // The length takes one byte, so s must not exceed 255 characters.
    std::vector<uint8_t> b = {uint8_t(s.size())};
    b.insert(b.end(), s.begin(), s.end());
    // text6("alpha", 16) gives 17 bytes: 5, the text, then 11 dots. A text longer than size is
    // kept whole.
    b.resize(1 + std::max(size, s.size()), '.');
    return b;
}

// A record carries no item numbers, so the parts must come in the order of the event's items.
inline std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline void append(const std::string &dat, const std::vector<std::vector<uint8_t>> &records)
{
    std::ofstream out(dat, std::ios::binary | std::ios::app);
    for (const auto &r : records) {
        // The length excludes its own four bytes: a point record with one number has n = 36 and
        // takes 40 bytes in the file.
        const uint32_t n = uint32_t(r.size());
        out.write(reinterpret_cast<const char *>(&n), 4);
        out.write(reinterpret_cast<const char *>(r.data()), std::streamsize(r.size()));
    }
}

} // namespace formattest
