// The security settings' registry values: the key is made on first use with its class, the
// empty name is the default value, and missing values are told apart from failures.
#include "registry.h"
#include "ulsmere.h"

#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Walks the security value calls through one life cycle against a registry kept in a temporary
// folder: read, write, read back, delete. The steps build on each other, since the first read has
// to create the key and the later ones find what the writes left. Key creation is confirmed twice,
// through the registry call and by querying the database file directly.
TEST(SecurityRegistry, ReadWriteAndDelete)
{
    TemporaryFolder folder("ulsmere-security");
    setenv("QUENDAL_REGISTRY_DIR", folder.str().c_str(), 1);
    setenv("QUENDAL_MACHINE", "security", 1);
    char buffer[33];
    uint32_t length = 0;
    EXPECT_EQ(ulsm_security_read(buffer, 32, &length, "absent"), 2);
    EXPECT_EQ(sys_registry_open_key(SYS_HKEY_LOCAL_MACHINE, "SOFTWARE\\QUENDAL\\SECURITY", 0, nullptr, nullptr),
              SYS_REGISTRY_OK)
        << "reading made the key";
    char path[512];
    ASSERT_GT(sys_registry_path(path, sizeof path), 0);
    EXPECT_EQ(run_command(std::string("sqlite3 ") + path +
                          " \"SELECT class FROM registry_keys WHERE path = 'SOFTWARE\\QUENDAL\\SECURITY'\""),
              "Application Global Data\n");

    // Lengths count the terminating zero, so "on" is written as 3 bytes and must read back with
    // length 3.
    EXPECT_EQ(ulsm_security_write("on", 3, ""), 0);
    EXPECT_EQ(ulsm_security_write("blank", 6, "  "), 0);
    EXPECT_EQ(ulsm_security_read(buffer, 32, &length, ""), 0);
    EXPECT_EQ(length, 3u);
    EXPECT_STREQ(buffer, "on");
    EXPECT_EQ(ulsm_security_read(buffer, 32, &length, "  "), 0);
    EXPECT_STREQ(buffer, "blank") << "a name of blanks is an ordinary name";
    EXPECT_EQ(ulsm_security_read(buffer, 2, &length, "  "), 1) << "larger than the buffer";
    EXPECT_EQ(ulsm_security_delete("  "), 0);
    // A missing value gives 1 from delete but 2 from read, where 1 means the buffer is too small.
    EXPECT_EQ(ulsm_security_delete("  "), 1);
    EXPECT_EQ(ulsm_security_read(buffer, 32, &length, "  "), 2);
    unsetenv("QUENDAL_REGISTRY_DIR");
    unsetenv("QUENDAL_MACHINE");
}

}  // namespace
