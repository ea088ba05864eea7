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

#include "facility_file.h"
#include "rastoke.h"
#include "temporary_folder.h"

namespace tracetest {

// A file that cannot be opened gives an empty vector rather than an error, so check the size
// before reading at fixed offsets.
inline std::vector<uint8_t> read_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// For the definition file and the VERSION record, which are big-endian. The caller must make sure
// that at + 4 does not pass the end.
inline uint32_t be32(const std::vector<uint8_t> &b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Copies in the machine's own byte order, so it matches the little-endian event records on a
// little-endian machine. memcpy also allows unaligned offsets.
inline uint32_t le32(const std::vector<uint8_t> &b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

class TraceHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        old_ = std::filesystem::current_path();
        std::filesystem::create_directories(home_.path() / "admin" / "cdf");
        setenv("rastoke", home_.str().c_str(), 1);
        // Settings inherited from the shell that starts the tests would otherwise change what is
        // collected.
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
        // Eight events, matching the default highest event the runtime tests register with.
        ASSERT_EQ(write_facility(fdf_, 8), 0);
    }
    void TearDown() override
    {
        // The exit handler comes first because it still writes out collections and gives up
        // registry entries, which needs the registries open. The old folder is restored last,
        // since the error log is written relative to the current one.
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
