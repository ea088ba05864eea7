// The variable lookup: names and values cleaned of white space, the environment before the
// registry (read back with the sqlite3 tool), limits, and chains of indirection.
#include "registry.h"
#include "ulsmere.h"

#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>

namespace {

// Gives each test its own registry folder and a fixed machine name through the environment, and
// removes both variables afterwards so that later tests do not inherit them.
class VariableLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QUENDAL_REGISTRY_DIR", folder.str().c_str(), 1);
        setenv("QUENDAL_MACHINE", "lookup", 1);
    }
    void TearDown() override
    {
        unsetenv("QUENDAL_REGISTRY_DIR");
        unsetenv("QUENDAL_MACHINE");
    }
    // The result and the delivered text of one lookup.
    std::pair<int32_t, std::string> get(const std::string &name, uint32_t size = 255, int32_t flags = 0)
    {
        // Larger than the default size of 255, so the limit that a test meets is the one it passes
        // as size.
        char out[600];
        std::memset(out, 0, sizeof out);
        // The name goes with its length and not as a C string, so a name with a NUL inside arrives
        // whole.
        int32_t n = slctbev(&status, name.data(), uint32_t(name.size()), out, size, flags);
        // The text is cut by the returned count; a negative result gives an empty string.
        return {n, std::string(out, n > 0 ? size_t(n) : 0)};
    }
    void set_registry(const char *key, const char *name, const char *value)
    {
        // The stored length includes the terminating NUL, hence the 1 added.
        ASSERT_EQ(sys_registry_set(SYS_HKEY_LOCAL_MACHINE, key, name, SYS_REG_SZ, value, uint32_t(std::strlen(value) + 1)),
                  SYS_REGISTRY_OK);
    }
    TemporaryFolder folder{"ulsmere-lookup"};
    slctstatus status{};
};

TEST_F(VariableLookup, NamesAreCleanedAndValuesKeepTheirInnerBlanks)
{
    setenv("QUENDAL_HOME", "/opt/quendal", 1);
    setenv("TWO WORDS", "both", 1);
    setenv("ULSM_PATH", "C:\\Program  Files\\x  ", 1);
    using namespace std::string_literals;
    // A run of tab and blanks in a name shrinks to one blank, and a NUL ends the name. The last
    // value keeps its two inner blanks but only one of the two at its end, which makes 20
    // characters.
    struct {
        std::string name;
        const char *value;
    } cases[] = {{"  QUENDAL_HOME\t", "/opt/quendal"},
                 {"TWO\t  WORDS", "both"},
                 {"QUENDAL_HOME\0ignored"s, "/opt/quendal"},
                 {"ULSM_PATH", "C:\\Program  Files\\x "}};
    for (const auto &c : cases) {
        auto [n, value] = get(c.name);
        EXPECT_EQ(n, int32_t(std::strlen(c.value))) << c.name.c_str();
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(status.code, 0);
    }
    auto [n, value] = get("ULSM_PATH", 20);
    EXPECT_EQ(n, 20) << "an output exactly the value's length";
    // One byte less than the 20 needed fails with -2 instead of giving a shortened value.
    std::tie(n, value) = get("ULSM_PATH", 19);
    EXPECT_EQ(n, -2);
    EXPECT_EQ(status.code, SLCT_NAME_OR_RESULT_TOO_LONG);
    EXPECT_EQ(status.second, 0);
    EXPECT_EQ(status.third, 9999);
    unsetenv("TWO WORDS");
    unsetenv("ULSM_PATH");
}

TEST_F(VariableLookup, RegistryValuesUnderTheProductKey)
{
    set_registry("software\\quendal", "ULSM_PLAIN", "plain");
    set_registry("software\\quendal\\SUBKEY", "VALUE", "nested");
    // The environment is asked first, so a variable of this name left over from outside would hide
    // the registry value.
    unsetenv("ULSM_PLAIN");
    EXPECT_EQ(get("ULSM_PLAIN").second, "plain");
    EXPECT_EQ(get("SUBKEY\\VALUE").second, "nested");
    EXPECT_EQ(get("\\SUBKEY\\VALUE").second, "nested") << "one leading backslash is ignored";
    EXPECT_EQ(get("\\").first, -1);
    EXPECT_EQ(get("SUBKEY\\NONE").first, -1);
    EXPECT_EQ(status.code, SLCT_NO_VALUE);

    // An empty environment value counts as none; a too-long one gives way to the registry.
    setenv("ULSM_PLAIN", "", 1);
    EXPECT_EQ(get("ULSM_PLAIN").second, "plain");
    setenv("ULSM_PLAIN", std::string(512, 'e').c_str(), 1);
    EXPECT_EQ(get("ULSM_PLAIN").second, "plain");
    unsetenv("ULSM_PLAIN");
    // With the environment variable gone there is no further source for this name, so 512
    // characters in the registry end in an error.
    set_registry("software\\quendal", "ULSM_BIG", std::string(512, 'r').c_str());
    EXPECT_EQ(get("ULSM_BIG").first, -1);
    EXPECT_EQ(status.code, SLCT_TOO_LONG);

    char path[512];
    ASSERT_GT(sys_registry_path(path, sizeof path), 0);
    // Reading the file with a separate tool checks what was stored without relying on the lookup
    // under test.
    std::string dump = run_command(std::string("sqlite3 ") + path + " .dump");
    EXPECT_NE(dump.find("'software\\quendal\\SUBKEY','VALUE',1"), std::string::npos) << dump;
}

TEST_F(VariableLookup, LimitsAndIndirection)
{
    char out[8];
    EXPECT_EQ(slctbev(&status, nullptr, 3, out, 8, 0), -2);
    EXPECT_EQ(status.code, SLCT_BAD_ARGUMENTS);
    EXPECT_EQ(slctbev(&status, "HOME", 4, out, 0, 0), -2);
    EXPECT_EQ(slctbev(&status, "HOME", 0, out, 8, 0), -2);
    // 1025 characters are refused as too long, while 1024 are accepted as a name that merely has
    // no value: -2 against -1.
    EXPECT_EQ(get(std::string(1025, 'N')).first, -2);
    EXPECT_EQ(status.code, SLCT_NAME_OR_RESULT_TOO_LONG);
    EXPECT_EQ(get(std::string(1024, 'N')).first, -1);

    // A variable that names itself would be followed without end; with indirection the lookup
    // gives -2.
    setenv("ULSM_SELF", "ULSM_SELF", 1);
    EXPECT_EQ(get("ULSM_SELF", 255, 1).first, -2);
    EXPECT_EQ(status.code, SLCT_BAD_ARGUMENTS);
    EXPECT_EQ(get("ULSM_SELF", 255, 0).second, "ULSM_SELF") << "without indirection the value is the result";
    // The blanks around the value must go before it can serve as the next name. While ULSM_B has
    // no value, that cleaned name is itself the result.
    setenv("ULSM_A", " ULSM_B ", 1);
    unsetenv("ULSM_B");
    EXPECT_EQ(get("ULSM_A", 255, 1).second, "ULSM_B");
    setenv("ULSM_B", "end", 1);
    EXPECT_EQ(get("ULSM_A", 255, 1 | 2).second, "end");
    unsetenv("ULSM_SELF");
    unsetenv("ULSM_A");
    unsetenv("ULSM_B");
}

}  // namespace
