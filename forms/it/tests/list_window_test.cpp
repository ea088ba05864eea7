// The list-of-values window over record groups filled from SQLite and PostgreSQL: typed
// characters reduce the rows to those whose key begins with the search text, which is
// completed to what they share; the rows left are the ones the database's own tool prints for
// the same LIKE condition. Validation, cancel, auto-select, refusals and the stored list
// definitions' references are checked as well.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "forms/test_host.h"
#include "icrg.h"
#include "icvbaf.h"
#include "ifksql.h"
#include "ifpfu_groups.h"
#include "it.h"
#include "kolvane.h"
#include "postgres_server.h"
#include "rem.h"
#include "utt.h"
#include "terminal_keys.h"

namespace {

struct Lov : ::testing::TestWithParam<std::string> {
    forms_contexts f;
    forms_scratch scratch;
    pifgc c = nullptr;
    hicgc common = nullptr;
    iffm form{};
    upi_logon_area lda{};
    std::string check, table;
    icrg_group *g = nullptr;
    const itbt_list_column columns[2] = {{10, "Key", 1}, {20, "Name", 2}};

    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        c = f.engine;
        common = f.common;
        std::string database;
        if (GetParam() == "sqlite") {
            const std::string file = scratch.path("lov.db");
            database = "sqlite:" + file;
            check = "sqlite3 " + file + " ";
        } else {
            const char *pg = test_postgres();
            ASSERT_NE(pg, nullptr);
            database = std::string("pg:") + pg;
            check = std::string("psql \"") + pg + "\" -qAt -c ";
        }
        table = "lov_t" + std::to_string(getpid());
        sql("drop table if exists " + table);
        sql("create table " + table + " (k varchar(10), name varchar(20))");
        sql("insert into " + table +
            " values ('ABC1', 'first'), ('ABD2', 'second'), ('B77', 'third'), ('BZ1', 'fourth'), ('CQ', 'fifth'),"
            " ('DUP', 'one'), ('DUP', 'two')");
        const std::string user = "quendal@" + database;
        ASSERT_EQ(upilon(&lda, user.c_str(), -1, "", 0, 0), 0);
        common->connection = &lda;
        icgc_set_flags(common, ICGC_CONNECTED);
        common->connection_identity = 1;
        char banner[256];
        upivsn(&lda, banner, sizeof banner);
        ickds_detect_db_kind(common, banner, nullptr);
        c->ifgc_cfm = &form;
        const std::string query = "select k, name from " + table + " order by k, name";
        ASSERT_EQ(ifpfu_create_query_group(c, "G", 1, &g, query.c_str(), query.size()), 0);
        g->next = form.groups, form.groups = g;
        int32_t error = 0;
        ASSERT_EQ(ifpfu_populate_group(c, g, &error), 0);
        ASSERT_EQ(icrg_row_count(common, g), 7);
    }
    void TearDown() override
    {
        if (!c) return;
        ifpfu_delete_groups(c, form.groups);
        form.groups = nullptr;
        ifkdb_free_state(c);
        if (lda.connection) {
            upirol(&lda);
            upilof(&lda);
        }
        common->connection = nullptr;
        sql("drop table if exists " + table);
        if (common->application) icvbaf_shutdown_ui(common);
    }
    std::string sql(const std::string &text) { return forms_shell(check + "\"" + text + "\""); }
    itbt_list_request request(uint16_t flags = 0, const char *initial = nullptr)
    {
        itbt_list_request r{};
        r.x = 20, r.y = 20, r.width = 300, r.height = 200;
        r.group = g;
        r.title = "Keys";
        r.column_count = 2;
        r.columns = columns;
        r.flags = flags;
        r.initial = initial;
        return r;
    }
    // The keys of the rows the list shows, one a line, as the database tool prints them.
    std::string shown(itbt_list_window *w)
    {
        std::string out;
        for (int32_t i = 1; i <= itbt_list_window_row_count(common, w); ++i) {
            int32_t row = 0;
            EXPECT_EQ(icrgl_selected_row(common, g, i, &row), 0);
            char key[32], name[32];
            icrg_get_cell(common, g, 1, row, key, sizeof key);
            icrg_get_cell(common, g, 2, row, name, sizeof name);
            out += (out.empty() ? "" : "\n") + std::string(key) + "|" + name;
        }
        return out;
    }
    std::string expected(const std::string &like)
    {
        return sql("select k || '|' || name from " + table + " where k like '" + like + "' order by k, name");
    }
    // Starts the user interface with the list group's key bindings in the terminal's file.
    void screen()
    {
        ASSERT_EQ(icvbaf_start_ui(common, 0x36F, 0, nullptr, "Lists", nullptr, nullptr, 1), 0);
        ut_context *tk = common->application;
        const std::string path = scratch.path("terminal.res");
        rem_file_request file_request{0x11, path.c_str(), 0, nullptr, nullptr, 1};
        auto *file = remfcr(tk, &file_request);
        ASSERT_NE(file, nullptr);
        common->resource_file = file;
        store_key_group(tk, file, "listvalues", {{"RETURN", 1000, "Accept"}, {"ESCAPE", 1001, "Cancel"},
                         {"BACKSPACE", 1300, "Backspace"}});
    }
};

TEST_P(Lov, TypingACompletesToWhatTheRowsShareAndTheRowsAreTheDatabasesOwn)
{
    itbt_list_window *w = nullptr;
    const itbt_list_request r = request();
    ASSERT_EQ(itbt_run_list_window(common, &r, &w, nullptr), 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(itbt_list_window_row_count(common, w), 7);
    ASSERT_EQ(itbt_list_window_type_char(common, w, 'a'), 0);
    EXPECT_EQ(shown(w), expected("AB%"));
    EXPECT_EQ(itbt_list_window_row_count(common, w), 2);
    // The search text now reads AB: the next character extends it.
    ASSERT_EQ(itbt_list_window_type_char(common, w, 'D'), 0);
    EXPECT_EQ(shown(w), expected("ABD%"));
    // A character that matches nothing rings the bell and changes nothing.
    const uint32_t bells = common->console.bells;
    ASSERT_EQ(itbt_list_window_type_char(common, w, 'Q'), 0);
    EXPECT_EQ(common->console.bells, bells + 1);
    EXPECT_EQ(shown(w), expected("ABD%"));
    // Back one character: the rows of AB again.
    ASSERT_EQ(itbt_list_window_backspace(common, w), 0);
    EXPECT_EQ(shown(w), expected("AB%"));
    // Cancel gives -1 after a reduction too, and every row is selected again.
    ASSERT_EQ(itbt_list_window_cancel(common, w), 0);
    EXPECT_EQ(itbt_list_window_row(common, w), -1);
    EXPECT_EQ(icrgl_count(common, g), 7);
    EXPECT_EQ(itbt_list_window_free(common, w), 0);
}

TEST_P(Lov, AWildcardSearchCollapsesToTheRowsCommonPrefix)
{
    itbt_list_window *w = nullptr;
    const itbt_list_request r = request();
    ASSERT_EQ(itbt_run_list_window(common, &r, &w, nullptr), 0);
    ASSERT_EQ(itbt_list_window_set_filter(common, w, "_B%"), 0);
    ASSERT_EQ(itbt_list_window_refill(common, w), 0);
    EXPECT_EQ(shown(w), expected("_B%"));
    // The rows share "AB": the next character narrows from there.
    ASSERT_EQ(itbt_list_window_type_char(common, w, 'C'), 0);
    EXPECT_EQ(shown(w), expected("ABC%"));
    itbt_list_window_free(common, w);
}

TEST_P(Lov, ValidationChoosesASingleEqualRowWithoutAWindow)
{
    screen();
    itbt_list_window *w = nullptr;
    const itbt_list_request one = request(0x4, "bz1");
    ASSERT_EQ(itbt_run_list_window(common, &one, &w, nullptr), 0);
    EXPECT_EQ(itbt_list_window_shown(common, w), nullptr);
    char key[16];
    icrg_get_cell(common, g, 1, itbt_list_window_row(common, w), key, sizeof key);
    EXPECT_STREQ(key, "BZ1");
    itbt_list_window_free(common, w);
    // Two equal rows: the window is shown for the person to choose.
    const itbt_list_request two = request(0x4, "DUP");
    ASSERT_EQ(itbt_run_list_window(common, &two, &w, nullptr), 0);
    EXPECT_NE(itbt_list_window_shown(common, w), nullptr);
    EXPECT_EQ(shown(w), expected("DUP%"));
    itbt_list_window_free(common, w);
}

TEST_P(Lov, AutoSelectChoosesTheLastRowAndRefusalsComeFirst)
{
    screen();
    itbt_list_window *w = nullptr;
    const itbt_list_request r = request(0x1);
    ASSERT_EQ(itbt_run_list_window(common, &r, &w, nullptr), 0);
    ASSERT_NE(itbt_list_window_shown(common, w), nullptr);
    ASSERT_EQ(itbt_list_window_type_char(common, w, 'c'), 0);  // CQ alone
    EXPECT_EQ(itbt_list_window_shown(common, w), nullptr);
    char key[16];
    icrg_get_cell(common, g, 1, itbt_list_window_row(common, w), key, sizeof key);
    EXPECT_STREQ(key, "CQ");
    itbt_list_window_free(common, w);
    const itbt_list_column hidden[2] = {{0, "Key", 1}, {0, "Name", 2}};
    itbt_list_request none = request();
    none.columns = hidden;
    EXPECT_EQ(itbt_run_list_window(common, &none, &w, nullptr), 1);
    EXPECT_EQ(w, nullptr);
}

TEST_P(Lov, TheRecordGoesOnceWhicheverOfTheOwnerAndTheWindowGoesFirst)
{
    screen();
    ut_context *tk = common->application;
    for (const bool window_first : {false, true}) {
        SCOPED_TRACE(window_first ? "the window goes first" : "the owner frees first");
        itbt_list_window *w = nullptr;
        const itbt_list_request r = request();
        ASSERT_EQ(itbt_run_list_window(common, &r, &w, nullptr), 0);
        ui_window *window = itbt_list_window_shown(common, w);
        ASSERT_NE(window, nullptr);
        if (window_first) {
            // Closed under the owner (the window system going, a person closing it).
            ASSERT_EQ(uiwnd(tk, window), 0);
            ittl_flush_events(common);
            EXPECT_EQ(itbt_list_window_shown(common, w), nullptr);
        }
        EXPECT_EQ(itbt_list_window_free(common, w), 0);
        ittl_flush_events(common);  // whatever was still queued for the window
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, Lov, ::testing::Values("sqlite", "postgresql"));

// The list keeps its keys sorted to find a typed prefix's rows at once; whatever it finds must
// be what testing every row finds. A second window over an equal group reaches its rows
// through operations of its own, which makes it test every row.
int32_t own_cell_text(hicgc c, void *g, int32_t column, int32_t row, char *buffer, size_t size)
{
    return icrg_get_cell(c, static_cast<icrg_group *>(g), column, row, buffer, size);
}

std::string selection(hicgc c, icrg_group *g, itbt_list_window *w)
{
    std::string out = std::to_string(itbt_list_window_row(c, w)) + ":";
    for (int32_t i = 1; i <= icrgl_count(c, g); ++i) {
        int32_t row = 0;
        icrgl_selected_row(c, g, i, &row);
        out += " " + std::to_string(row);
    }
    return out;
}

TEST(ListOfValues, TheSortedKeysLeaveTheRowsThatTestingEveryRowLeaves)
{
    forms_contexts f;
    ASSERT_TRUE(f.ready());
    hicgc c = f.common;
    std::mt19937 random(7);
    std::vector<std::string> keys = {"abc1", "ABD2", "  abd3", "Ab", "b", "", "ABE%x", "AB_Q"};
    for (int i = 0; i < 300; ++i) {
        std::string key(size_t(1 + random() % 4), ' ');
        for (char &ch : key) ch = "aAbBc"[random() % 5];
        keys.push_back(key);
    }
    icrg_group *groups[2] = {};
    for (icrg_group *&g : groups) {
        ASSERT_EQ(icrg_create(c, "KEYS", 4, &g), 0);
        ASSERT_EQ(icrg_add_column(c, g, ICRG_CHAR, "K", 1, 10, 0), 0);
        for (size_t i = 0; i < keys.size(); ++i) {
            const char *text = keys[i].c_str();
            ASSERT_EQ(icrg_add_row_values(c, g, int32_t(i + 1), 1, &text), 0);
        }
    }
    itbt_list_ops walk{};
    walk.selected_count = [](hicgc cc, void *g, int32_t *n) { return (*n = icrgl_count(cc, static_cast<icrg_group *>(g))), 0; };
    walk.total_count = [](hicgc cc, void *g, int32_t *n) { return (*n = icrg_row_count(cc, static_cast<icrg_group *>(g))), 0; };
    walk.selected_row = [](hicgc cc, void *g, int32_t i, int32_t *row) { return icrgl_selected_row(cc, static_cast<icrg_group *>(g), i, row); };
    walk.select_all = [](hicgc cc, void *g) { return icrgl_reset(cc, static_cast<icrg_group *>(g)); };
    walk.cell_text = own_cell_text;
    walk.keep_row = [](hicgc cc, void *g, int32_t row) { return icrgl_select_row(cc, static_cast<icrg_group *>(g), row); };
    walk.drop_row = [](hicgc cc, void *g, int32_t row) { return icrgl_unselect_row(cc, static_cast<icrg_group *>(g), row); };
    walk.select_none = [](hicgc cc, void *g) { return icrgl_empty(cc, static_cast<icrg_group *>(g)); };
    const itbt_list_column columns[1] = {{10, "Key", 1}};
    // Typed keys; '<' is a backspace, '*' a filter of "%B" and a refill. Between two windows the
    // rows change (a cell, a new row, a row gone), so the next window's keys are the new ones.
    int32_t change = 0;
    for (const char *typed : {"a", "ab", "abd", "abq", "abdz<<c", "b", "bbb", "c<<a", "A_", "ab%", "*a", "aaaa", "x",
                              "abz", "ab", "abz"}) {
        SCOPED_TRACE(typed);
        const char *now = change % 3 == 1 ? "abzy" : "ABZX";
        for (icrg_group *g : groups) {
            if (change % 3 == 0) ASSERT_EQ(icrg_set_cell_text(c, g, 1, 1 + change, now, std::strlen(now)), 0);
            else if (change % 3 == 1) ASSERT_EQ(icrg_add_row_values(c, g, 2, 1, &now), 0);
            else ASSERT_EQ(icrg_delete_row(c, g, 3), 0);
        }
        ++change;
        itbt_list_window *w[2] = {};
        for (int k = 0; k < 2; ++k) {
            itbt_list_request r{};
            r.group = groups[k];
            r.column_count = 1;
            r.columns = columns;
            ASSERT_EQ(itbt_run_list_window(c, &r, &w[k], k ? &walk : nullptr), 0);
        }
        for (const char *t = typed; *t; ++t) {
            for (int k = 0; k < 2; ++k) {
                if (*t == '<') ASSERT_EQ(itbt_list_window_backspace(c, w[k]), 0);
                else if (*t == '*') {
                    ASSERT_EQ(itbt_list_window_set_filter(c, w[k], "%B"), 0);
                    ASSERT_EQ(itbt_list_window_refill(c, w[k]), 0);
                } else ASSERT_EQ(itbt_list_window_type_char(c, w[k], uint32_t(*t)), 0);
            }
            EXPECT_EQ(selection(c, groups[0], w[0]), selection(c, groups[1], w[1])) << "after " << *t;
        }
        for (itbt_list_window *l : w) {
            itbt_list_window_cancel(c, l);
            itbt_list_window_free(c, l);
        }
    }
    for (icrg_group *g : groups) icrg_delete(c, g);
}

void put_word(std::vector<unsigned char> &image, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) image[at + size_t(i)] = static_cast<unsigned char>(value >> (8 * i));
}

TEST(ListDefinitions, ReferencesResolveIntoTheirSegmentsAndDamageIsRefused)
{
    // Segment 0 holds two definitions of a chain; segment 1 the texts they name.
    std::vector<unsigned char> defs(144), texts(64);
    const itlm_segment segments[2] = {{defs.data(), uint32_t(defs.size())}, {texts.data(), uint32_t(texts.size())}};
    put_word(defs, 0, (5u << 8) | 1);        // 1st word: a text at offset 5 of segment 1
    put_word(defs, 4, (72u << 8) | 0);       // next: the second definition
    put_word(defs, 72 + 0, (9u << 8) | 1);
    itlm_list_def out[4];
    int32_t made = 0;
    ASSERT_EQ(itlm_relocate_list_defs(nullptr, segments, 2, nullptr, 0, defs.data(), out, 4, &made), 0);
    ASSERT_EQ(made, 2);
    EXPECT_EQ(out[0].references[0], texts.data() + 5);
    EXPECT_EQ(out[0].references[1], defs.data() + 72);
    EXPECT_EQ(out[1].references[0], texts.data() + 9);
    EXPECT_EQ(out[1].references[1], nullptr);
    // A reference past its segment, to a segment that is not there, or a chain that loops.
    put_word(defs, 72 + 28, (64u << 8) | 1);
    EXPECT_EQ(itlm_relocate_list_defs(nullptr, segments, 2, nullptr, 0, defs.data(), out, 4, &made), 1);
    put_word(defs, 72 + 28, (1u << 8) | 7);
    EXPECT_EQ(itlm_relocate_list_defs(nullptr, segments, 2, nullptr, 0, defs.data(), out, 4, &made), 1);
    put_word(defs, 72 + 28, 0);
    put_word(defs, 72 + 4, (0u << 8) | 0);  // offset 0 of segment 0: back to the first
    put_word(defs, 72 + 4, 0);
    put_word(defs, 4, (72u << 8) | 0);
    put_word(defs, 72 + 4, (72u << 8) | 0);  // the second names itself
    EXPECT_EQ(itlm_relocate_list_defs(nullptr, segments, 2, nullptr, 0, defs.data(), out, 4, &made), 1);
    // The array of two definitions.
    put_word(defs, 72 + 4, 0);
    ASSERT_EQ(itlm_relocate_list_defs(nullptr, segments, 2, defs.data(), 2, nullptr, out, 4, &made), 0);
    EXPECT_EQ(made, 2);
}

}  // namespace
