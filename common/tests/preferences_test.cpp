// Preference files: user and global files merged with their statuses, the written layout
// read back identically, syntax errors with their line numbers, and other products' lines.
#include "ca_prefs.h"
#include "sosd/sca_env.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Takes preference files through open, query, change, write and reopen, with the user and global
// files kept in a temporary folder. The fixture points CA_UPREFS and CA_GPREFS at its subfolders
// before it creates the context, then learns both file names from scapfn. A test writes its files
// before capopen, since the handle answers from what was read then. Statuses are compared as bit
// masks, and slurp reads the file itself where the written layout matters.
struct Prefs : ::testing::Test {
    // Declared before dir, which is initialised from it; it is also destroyed after the destructor
    // body has closed the context.
    TemporaryFolder folder{"caprefs"};
    fs::path dir = folder.path();
    ca_context *c = nullptr;
    std::string user_file, global_file;
    Prefs()
    {
        fs::create_directories(dir / "u");
        fs::create_directories(dir / "g");
        setenv("CA_UPREFS", (dir / "u").c_str(), 1);
        setenv("CA_GPREFS", (dir / "g").c_str(), 1);
        c = caxcreate(nullptr);
        char name[1024];
        EXPECT_EQ(scapfn(name, sizeof name, 0x2000), 0);
        user_file = name;
        EXPECT_EQ(scapfn(name, sizeof name, 0x1000), 0);
        global_file = name;
    }
    ~Prefs() override
    {
        caxdestroy(c);
    }
    // Copies each text before the list is destroyed, so the result does not depend on the list's
    // memory. A null list gives an empty vector, and the status tells why.
    std::vector<std::string> get(cap_handle *h, const char *name, uint16_t selector, uint16_t *status)
    {
        ca_list *out = nullptr;
        *status = capget(h, name, selector, nullptr, &out);
        std::vector<std::string> values;
        for (int32_t i = 0; out && i < out->count; i++)
            values.push_back(reinterpret_cast<const char *>(out->items[i]));
        if (out)
            calpdestroy(c, out);
        return values;
    }
    std::string slurp(const std::string &file)
    {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(Prefs, UserAndGlobalFilesMerge)
{
    std::ofstream(user_file) << "runner.copies = 3\ncolour = (red, 'dark blue')\nother.width = 5\n";
    std::ofstream(global_file) << "copies = 1\nother.height = 7 -- ignored here\n";
    cap_handle *h = nullptr;
    ASSERT_EQ(capopen(c, "runner", &h), 0);
    uint16_t status = 0;
    EXPECT_EQ(get(h, "copies", 0, &status), std::vector<std::string>{"3"});
    // The expected statuses combine a file bit, 0x2000 for user or 0x1000 for global, with 0x8000
    // for a name qualified by the product or 0x4000 for a plain one. So runner.copies in the user
    // file gives 0xA000, and plain copies in the global file 0x5000.
    EXPECT_EQ(status, 0xA000);
    EXPECT_EQ(get(h, "copies", 0x1000, &status), std::vector<std::string>{"1"});
    EXPECT_EQ(status, 0x5000);
    // Selector 0 returns the values sorted; 0x8, used after the reopening below, keeps the order
    // of the file.
    EXPECT_EQ(get(h, "colour", 0, &status), (std::vector<std::string>{"dark blue", "red"}));
    EXPECT_EQ(status, 0x6000);
    EXPECT_TRUE(get(h, "nowhere", 0, &status).empty());
    EXPECT_EQ(status, 4);
    EXPECT_EQ(capremove(h, "copies", 0x2000), 1);
    EXPECT_EQ(capwrite(h), 0);
    capclose(h);
    // Writing puts the plain name first, breaks the list over lines and turns single quotes into
    // double ones. The other product's line is kept, and runner.copies is still there after the
    // removal that returned 1.
    EXPECT_EQ(slurp(user_file), "colour = \n (red,\n  \"dark blue\")\nrunner.copies = 3\nother.width = 5\n");
    // Read back, the same entries come out and are written the same way again.
    ASSERT_EQ(capopen(c, "runner", &h), 0);
    EXPECT_EQ(get(h, "colour", 0x8, &status), (std::vector<std::string>{"red", "dark blue"}));
    EXPECT_EQ(capwrite(h), 0);
    capclose(h);
    EXPECT_EQ(slurp(user_file), "colour = \n (red,\n  \"dark blue\")\nrunner.copies = 3\nother.width = 5\n");
}

TEST_F(Prefs, ValuesRoundTripAndSyntaxErrorsHaveTheirLines)
{
    std::ofstream(user_file) << "12 = x\nmode = 'a''b'\nbad = 'a' 'b'\nspan = 'two\nlines' joined = a-b\n";
    cap_handle *h = nullptr;
    uint16_t open = capopen(c, "runner", &h);
    // 0x80 goes with the syntax errors. 0x10 appears in the tests that have no global file, also
    // when the user file reads without errors.
    EXPECT_EQ(open, 0x80 | 0x10);
    EXPECT_EQ(caperrlin(h, open), 1);
    uint16_t status = 0;
    // A doubled quote inside quotes stands for one quote. Below, a quoted value runs over a line
    // end and the next entry starts on the same line.
    EXPECT_EQ(get(h, "mode", 0, &status), std::vector<std::string>{"a'b"});
    EXPECT_EQ(get(h, "span", 0, &status), std::vector<std::string>{"two\nlines"});
    EXPECT_EQ(get(h, "joined", 0, &status), std::vector<std::string>{"a-b"});
    EXPECT_EQ(status, 0x6000);
    ca_list *values = calpcreate(c, 1, nullptr);
    char *v = static_cast<char *>(c->allocate(c, 16));
    // The dot, the blank and the double quote must all come back unchanged after writing and
    // reading.
    std::strcpy(v, "x.y z\"q");
    calpinsert(c, values, -2, reinterpret_cast<uintptr_t>(v));
    EXPECT_EQ(capset(h, "path", values, 0x4000), 0);
    calpdestroy(c, values);
    EXPECT_EQ(capwrite(h), 0);
    capclose(h);
    // The 0x80 is gone: the rewritten file no longer holds the faulty entries.
    ASSERT_EQ(capopen(c, "runner", &h), 0x10);
    EXPECT_EQ(get(h, "path", 0, &status), std::vector<std::string>{"x.y z\"q"});
    EXPECT_EQ(get(h, "mode", 0, &status), std::vector<std::string>{"a'b"});
    capclose(h);
}

TEST_F(Prefs, MultiByteWordsAndValuesReadAndWriteBack)
{
    // The character set is chosen before capopen, so the file is read as UTF-8.
    ASSERT_TRUE(esv_lang_set(c->langp, ESV_CHARSET_UTF8, 79, 0, &c->global));
    std::ofstream(user_file) << "titre = caf\u00e9\nnom = 'Zo\u00eb''s'\n";
    cap_handle *h = nullptr;
    ASSERT_EQ(capopen(c, "runner", &h), 0x10);
    uint16_t status = 0;
    EXPECT_EQ(get(h, "titre", 0, &status), std::vector<std::string>{"caf\u00e9"});
    EXPECT_EQ(get(h, "nom", 0, &status), std::vector<std::string>{"Zo\u00eb's"});
    // A value holding a white-space character of three bytes is written between quotes, or
    // it would read back as two values.
    ca_list *values = calpcreate(c, 1, nullptr);
    char *v = static_cast<char *>(c->allocate(c, 16));
    // Three characters of three bytes each and the terminator take 10 of the 16 bytes.
    std::strcpy(v, "\u65e5\u3000\u672c");
    calpinsert(c, values, -2, reinterpret_cast<uintptr_t>(v));
    // 0x4000 stores the plain name, so the file shows gap and not runner.gap.
    EXPECT_EQ(capset(h, "gap", values, 0x4000), 0);
    calpdestroy(c, values);
    EXPECT_EQ(capwrite(h), 0);
    capclose(h);
    EXPECT_NE(slurp(user_file).find("gap = \"\u65e5\u3000\u672c\"\n"), std::string::npos) << slurp(user_file);
    ASSERT_EQ(capopen(c, "runner", &h), 0x10);
    EXPECT_EQ(get(h, "gap", 0, &status), std::vector<std::string>{"\u65e5\u3000\u672c"});
    EXPECT_EQ(get(h, "titre", 0, &status), std::vector<std::string>{"caf\u00e9"});
    capclose(h);
}

}  // namespace
