// A tracing home of the test's own: the product home variable, the administration folder
// with its "cdf" folder and fresh registries, the test's current folder (where the error
// log goes), and a facility definition file to collect from.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rastoke.h"
#include "temporary_folder.h"

namespace tracetest {

constexpr int32_t kVendor = 4242;
constexpr int32_t kFacility = 17;
inline const char *kVersion = "1.0";

inline std::vector<uint8_t> read_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline uint32_t be32(const std::vector<uint8_t> &b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

inline uint32_t le32(const std::vector<uint8_t> &b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Writes a facility definition: the facility, its event flags (events 1 to n recorded, or
// those given), item flags with fac_items set and the given masks, and n point events.
inline void write_facility(const std::string &path, int32_t n, int32_t resource_mask = 0, int32_t cf_mask = 0,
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
    epcstatus *st = epcsf_create_facility(&info);
    EXPECT_EQ(epcst_first(st), 0);
    epcst_free(st);
    std::free(it);
}

class TraceHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        old_ = std::filesystem::current_path();
        std::filesystem::create_directories(home_.path() / "admin" / "cdf");
        setenv("rastoke", home_.str().c_str(), 1);
        unsetenv("VUR_COL");
        unsetenv("VUR_PRO");
        unsetenv("VUR_REGID");
        unsetenv("VUR_DISABLED");
        unsetenv("VUR_GROUP");
        std::filesystem::current_path(home_.path());
        for (epcstatus *st : {epccol_create(), epcpro_create(), epcrid_create()}) {
            ASSERT_EQ(epcst_first(st), 0);
            epcst_free(st);
        }
        fdf_ = home_.file("test.fdf");
        write_facility(fdf_, 8);
    }
    void TearDown() override
    {
        vur_exit_handler();
        epcst_free(epccol_close(&epcgcolcxt));
        epcst_free(epcpro_close(&epcgprocxt));
        epcst_free(epcrid_close(&epcgridcxt));
        ss_trc_thread_detach();
        std::filesystem::current_path(old_);
    }
    std::string admin(const std::string &name) const { return (home_.path() / "admin" / name).string(); }
    std::string collection(const std::string &name) const { return home_.file(name); }

    TemporaryFolder home_{"rastoke-test"};
    std::filesystem::path old_;
    std::string fdf_;
};

} // namespace tracetest
