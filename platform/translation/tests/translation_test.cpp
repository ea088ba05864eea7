// The translation-data stand-in: PO text read and written as the gettext tools do, and
// entries with nested items kept in one data file.
#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

#include "po_text.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "translation.h"

// Checks the PO reader and writer on a text using most of the syntax, then the mrv_ functions on a
// data file built up entry by entry. The second test depends on its order: two entries are written
// and a third refused before msgfmt judges the file, and a new handle then lists the entries and
// inserts one. Callbacks collect their results in vectors passed as the user pointer.
TEST(PoText, ReadsWhatGettextWrites) {
    const std::string text =
        "# translator\n"
        "#. CRN gadget\n"
        "#, fuzzy, c-format\n"
        "#| msgid \"before\"\n"
        "msgctxt \"1/3/ZM2/WNT/0\"\n"
        "msgid \"\"\n"
        "\"two\\n\"\n"
        "\"lines \\\"quoted\\\" \\\\ \\t\\101\\x42\"\n"
        "msgstr \"x\"\n"
        "\n"
        "#~ msgid \"gone\"\n"
        "#~ msgstr \"weg\"\n"
        "msgid \"plain\"\n"
        "msgstr \"\"\n";
    std::vector<mrv::PoMessage> m;
    std::string error;
    ASSERT_TRUE(mrv::parse_po(text, m, error)) << error;
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].context, "1/3/ZM2/WNT/0");
    // Three quoted lines joined, the first of them empty; \101 and \x42 decode to A and B.
    EXPECT_EQ(m[0].id, "two\nlines \"quoted\" \\ \tAB");
    EXPECT_TRUE(m[0].fuzzy);
    EXPECT_EQ(m[0].extracted, std::vector<std::string>{"CRN gadget"});
    // The "#~" lines hold a msgid and msgstr of their own, yet add no message: the plain one comes
    // second.
    EXPECT_FALSE(m[1].has_context);
    EXPECT_EQ(m[1].id, "plain");

    std::vector<mrv::PoMessage> again;
    std::string written;
    for (const auto &x : m) written += mrv::write_po_message(x);
    ASSERT_TRUE(mrv::parse_po(written, again, error)) << error;
    EXPECT_EQ(again[0].id, m[0].id);

    // In order: plural forms, a string without its closing quote, a msgstr with no msgid, a msgid
    // with no msgstr, and a string with no keyword before it.
    for (const char *bad : {"msgid \"a\"\nmsgid_plural \"b\"\nmsgstr[0] \"\"\n", "msgid \"unterminated\nmsgstr \"\"\n",
                            "msgstr \"\"\n", "msgid \"a\"\n", "\"loose\"\n"}) {
        std::vector<mrv::PoMessage> out;
        EXPECT_FALSE(mrv::parse_po(bad, out, error)) << bad;
    }
}

TEST(TranslationData, EntriesWithTheirItemsAreKeptInOneFile) {
    TemporaryFolder dir("translation-test");
    const std::string path = dir.file("data.po");
    auto entry = [&](const char *module, const char *charset) {
        mrv_handle *h = nullptr;
        EXPECT_EQ(mrv_create(&h, 1, "US", 0), 0);
        // Opening comes first so that later calls add to the file already written; it is created
        // only when it cannot be opened.
        if (mrv_open_file(h, path.c_str()) != 0) {
            EXPECT_EQ(mrv_create_file(h, path.c_str()), 0);
        }
        mrv_entry_header header{};
        std::snprintf(header.type, sizeof header.type, "RES");
        std::snprintf(header.module, sizeof header.module, "%s", module);
        std::snprintf(header.version, sizeof header.version, "1.0.0");
        std::snprintf(header.file, sizeof header.file, "a.res");
        std::snprintf(header.language, sizeof header.language, "US");
        std::snprintf(header.charset, sizeof header.charset, "%s", charset);
        // The result is handed back and not checked here, since the third call expects a refusal.
        // Items and writing are then skipped, but the handle is still closed.
        int result = mrv_add_header(h, &header);
        if (result == 0) {
            mrv_item group{1, "ZM2"};
            EXPECT_EQ(mrv_begin_item(h, &group), 0);
            int32_t mark = 0;
            // Taken while the group is open and before the window begins; mrv_close_to gets it
            // back once the string item has ended.
            mrv_mark(h, &mark);
            mrv_item window{1, "WINDOW"};
            EXPECT_EQ(mrv_begin_item(h, &window), 0);
            // The 7, the 2 and the text are what the put callback must receive at the end, as
            // "7:2:Title".
            mrv_string_item s{"WNT", "XXX", nullptr, 7, 2, 0, "Title", 5, 0};
            mrv_item item{2, &s};
            EXPECT_EQ(mrv_begin_item(h, &item), 0);
            EXPECT_EQ(mrv_end_item(h), 0);
            EXPECT_EQ(mrv_close_to(h, mark), 0);
            EXPECT_EQ(mrv_write_file(h, 0), 0);
        }
        mrv_close(h, 1);
        return result;
    };
    ASSERT_EQ(entry("ONE", "UTF8"), 0);
    ASSERT_EQ(entry("TWO", "UTF8"), 0);
    EXPECT_EQ(entry("THREE", "WE8ISO8859P1"), 1) << "a data file has one character set";
    int status = 0;
    // With -c msgfmt checks the file as well as parsing it, and its output is thrown away. Its
    // complaints are sent to standard output so that the failing check can print them.
    std::string out = run_command("msgfmt -c -o /dev/null '" + path + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << out;

    mrv_handle *h = nullptr;
    ASSERT_EQ(mrv_create(&h, 1, "US", 0), 0);
    ASSERT_EQ(mrv_open_file(h, path.c_str()), 0);
    std::vector<std::string> modules;
    mrv_enumerate_entries(
        h, [](mrv_handle *, const mrv_entry_header *e, void *, void *user) {
            static_cast<std::vector<std::string> *>(user)->push_back(std::to_string(e->id) + e->module);
            return 0;
        },
        &modules);
    // Each string is the entry's id followed by its module, so ids count from 1 and the refused
    // THREE has left no entry.
    EXPECT_EQ(modules, (std::vector<std::string>{"1ONE", "2TWO"}));
    std::vector<std::string> put;
    mrv_set_put_callback(
        h, [](void *user, int32_t resource, int32_t index, const char *text, int32_t length) {
            // Builds the string from the given length and so does not count on a terminating null.
            static_cast<std::vector<std::string> *>(user)->push_back(std::to_string(resource) + ":" + std::to_string(index) + ":" +
                                                                     std::string(text, static_cast<size_t>(length)));
            return 0;
        },
        &put);
    // The callback must be set before this call, which reports the texts through it; 2 is the id
    // TWO was listed under.
    ASSERT_EQ(mrv_insert(h, 2), 0);
    EXPECT_EQ(put, std::vector<std::string>{"7:2:Title"}) << "the base language puts its own texts back";
    mrv_close(h, 1);
}
