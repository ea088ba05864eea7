// Key maps over bind tables stored in a resource file of the terminal definition: multi-key
// sequences answered 8001, 8000 and 8002, the engine's key translation through group 4, key
// texts cut to a buffer, and the key list record group sorted by action.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "forms/test_host.h"
#include "icrg.h"
#include "icvbaf.h"
#include "ifzmac.h"
#include "it.h"
#include "kolvane.h"
#include "rem.h"
#include "utt.h"
#include "terminal_keys.h"

namespace {

struct KeyMaps : ::testing::Test {
    forms_contexts f;
    forms_scratch scratch;
    hicgc c = nullptr;
    ut_context *tk = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        c = f.common;
        ASSERT_EQ(icvbaf_start_ui(c, 0x36F, 0, nullptr, "Keys", nullptr, nullptr, 1), 0);
        tk = c->application;
        ASSERT_NE(c->keymaps, nullptr);  // the start allocates the eight groups
        const std::string path = scratch.path("terminal.res");
        rem_file_request request{0x11, path.c_str(), 0, nullptr, nullptr, 1};
        auto *file = remfcr(tk, &request);
        ASSERT_NE(file, nullptr);
        c->resource_file = file;
        store("normal", {{"CONTROL+X CONTROL+S", 1000, "Accept"},
                         {"F5", 67, "Next_record"},
                         {"CONTROL+Q", 1002, "Exit"},
                         {"SHIFT+F1", 1003, "Show_keys"}});
        store("editor", {{"CONTROL+Z", 1001, "Cancel"}, {"CONTROL+F", 1200, "Search"}, {"F10", 1000, "Accept"}});
        ASSERT_EQ(ittb_load_keymap(c, 4), 0);  // as the start loads the normal group
    }
    void TearDown() override { icvbaf_shutdown_ui(c); }

    void store(const char *group, const std::vector<binding_text> &bindings)
    {
        auto *file = static_cast<rem_resource_file *>(c->resource_file);
        store_key_group(tk, file, group, bindings);
    }
    static ut_key key(uint32_t character, uint32_t modifiers = 0, uint32_t code = 0)
    {
        return ut_key{{code, character, modifiers, 0}};
    }
    // A list window's request over the editor group's key list, with two columns.
    bool editor_key_list(const itbt_list_column *columns, itlm_list_request *r)
    {
        icrg_group *g = nullptr;
        if (ittb_load_keymap(c, 1) != 0 || ittb_key_list_group(c, 1, &g) != 0) return false;
        r->width = 400, r->height = 240;
        r->group = g;
        r->title = "Keys";
        r->column_count = 2;
        r->columns = columns;
        r->binding_group = 1;
        return true;
    }
    int32_t feed(const ut_key &k, int32_t *code)
    {
        return ittb_keymap_lookup(c, 4, &k, code);
    }
};

TEST_F(KeyMaps, ATwoKeyBindingWaitsForItsSecondKey)
{
    int32_t code = -1;
    EXPECT_EQ(feed(key('X', 4), &code), ITTB_KEY_PREFIX);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(feed(key('S', 4), &code), ITTB_KEY_BOUND);
    EXPECT_EQ(code, 1000);
    // A wrong second key: nothing, and the next key starts afresh.
    EXPECT_EQ(feed(key('X', 4), &code), ITTB_KEY_PREFIX);
    EXPECT_EQ(feed(key('A', 4), &code), ITTB_KEY_UNBOUND);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(feed(key('Q', 4), &code), ITTB_KEY_BOUND);
    EXPECT_EQ(code, 1002);
    // Caps lock (bit 0x2 of the modifiers) does not matter.
    EXPECT_EQ(feed(key('Q', 4 | 2), &code), ITTB_KEY_BOUND);
    EXPECT_EQ(code, 1002);
    const ut_key q = key('Q', 4);
    EXPECT_EQ(ittb_keymap_lookup(c, 6, &q, &code), 14);  // "dedarad" has no table
}

TEST_F(KeyMaps, TheEngineTranslatesKeySequencesOfTheNormalGroup)
{
    pifgc e = f.engine;
    ui_event event{};
    event.word[0] = UIEV_KEY;
    const auto press = [&](uint32_t character, uint32_t modifiers) {
        event.word[4] = character;
        event.word[5] = modifiers;
        e->pending_kind = 0;
        e->pending_code = 99;
        return ifrg_translate_key(e, &event, 0);
    };
    EXPECT_EQ(press('X', 4), 0);
    EXPECT_EQ(e->pending_code, 99);  // the first key of a sequence hands on nothing
    EXPECT_EQ(press('S', 4), 0);
    EXPECT_EQ(e->pending_kind, 3);
    EXPECT_EQ(e->pending_code, 36);  // Accept is the engine's function 36
    const char *text = ifrg_key_text(e, 36);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Control+X Control+S");
}

TEST_F(KeyMaps, AKeyTextIsCutToTheBufferAndReportsItsLength)
{
    char buffer[64];
    char *out = buffer;
    int32_t length = sizeof buffer;
    ASSERT_EQ(itbt_key_binding_text(c, 4, 35, &out, &length), 0);  // searched as 1003
    EXPECT_EQ(std::string(buffer), "Shift+F1 ");
    EXPECT_EQ(length, 9);
    length = 4;
    out = buffer;
    ASSERT_EQ(itbt_key_binding_text(c, 4, 36, &out, &length), 0);  // searched as 1000
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::string(buffer), "Con");
    length = 10;
    EXPECT_EQ(itbt_key_binding_text(c, 4, 555, &out, &length), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(length, 0);
    ut_key first{};
    ASSERT_EQ(itbt_binding_keys(c, 4, "Exit", &first), 0);
    EXPECT_EQ(first.word[1], uint32_t('Q'));
    EXPECT_EQ(first.word[2], 4u);
    EXPECT_EQ(itbt_binding_keys(c, 4, "Nothing", &first), 1);
}

TEST_F(KeyMaps, TheKeyListIsARecordGroupSortedByAction)
{
    icrg_group *g = nullptr;
    EXPECT_EQ(ittb_key_list_group(c, 1, &g), 1);  // not loaded yet
    ASSERT_EQ(ittb_load_keymap(c, 1), 0);
    ASSERT_EQ(ittb_key_list_group(c, 1, &g), 0);
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(g->name, "Showkeys1");
    std::vector<std::string> rows;
    for (int32_t r = 1; r <= icrg_row_count(c, g); ++r) {
        std::string row;
        for (int32_t col = 1; col <= 5; ++col) {
            char cell[64] = "";
            icrg_get_cell(c, g, col, r, cell, sizeof cell);
            row += std::string(col > 1 ? "|" : "") + cell;
        }
        rows.push_back(row);
    }
    // Bit-mapped: only the group's own table.
    EXPECT_EQ(rows, (std::vector<std::string>{"Accept|F10 |1000|T|", "Cancel|Control+Z |1001|T|",
                                              "Search|Control+F |1200|T|"}));
    icrg_group *again = nullptr;
    ASSERT_EQ(ittb_key_list_group(c, 1, &again), 0);
    EXPECT_EQ(again, g);  // built once and kept
}

TEST_F(KeyMaps, TheKeyListWindowShowsTheGroupsKeyList)
{
    icrg_group *seen = nullptr;
    const auto note = [](void *data, icrg_group *g) { *static_cast<icrg_group **>(data) = g; };
    EXPECT_EQ(ittb_key_list_window(c, 1, 1, note, &seen, 0), 1);  // the editor group is not loaded yet
    EXPECT_EQ(seen, nullptr);
    ASSERT_EQ(ittb_load_keymap(c, 1), 0);
    // Headless the window shows and, with no key typed, closes again.
    EXPECT_EQ(ittb_key_list_window(c, 1, 1, note, &seen, 0), 0);
    ASSERT_NE(seen, nullptr);
    EXPECT_STREQ(seen->name, "Showkeys1");
    EXPECT_EQ(icrg_row_count(c, seen), 3);
}

TEST_F(KeyMaps, AListWindowDestroyedUnderItsOwnerIsStillFreedOnce)
{
    static const itbt_list_column kColumns[2] = {{180, "Function", 1}, {140, "Key", 2}};
    itlm_list_request r{};
    ASSERT_TRUE(editor_key_list(kColumns, &r));
    itlm_list *l = nullptr;
    ASSERT_EQ(itlm_create_list(c, &r, &l), 0);
    ASSERT_EQ(uiwnd(tk, itlm_list_window(l)), 0);
    ittl_flush_events(c);
    EXPECT_EQ(itlm_list_window(l), nullptr);
    EXPECT_EQ(itlm_hide_list(c, l), 1);  // nothing left to hide
    EXPECT_EQ(itlm_free_list(c, l), 0);
}

// The owner frees its list and then its columns before the window's destruction, which the
// toolkit queues, has come: the list view is left neither the record nor the columns.
TEST_F(KeyMaps, AListWindowDestroyedAfterItsOwnerAsksItNothing)
{
    auto *columns = new itbt_list_column[2]{{180, "Function", 1}, {140, "Key", 2}};
    itlm_list_request r{};
    ASSERT_TRUE(editor_key_list(columns, &r));
    r.titles = 1;
    itlm_list *l = nullptr;
    ASSERT_EQ(itlm_create_list(c, &r, &l), 0);
    ui_window *window = itlm_list_window(l);
    ASSERT_NE(window, nullptr);
    // A redraw asked for before the free is still queued when the window goes.
    ASSERT_EQ(uiwnsh(tk, window), 0);
    EXPECT_EQ(itlm_free_list(c, l), 0);
    delete[] columns;
    EXPECT_EQ(ittl_flush_events(c), 0);
}

}  // namespace
