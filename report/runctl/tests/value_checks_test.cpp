// Value checks with their messages, list-of-values lines over a real SQLite query, the
// runtime preferences written back to the preferences file, and the small services.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bridge.h"
#include "ca_prefs.h"
#include "definition.h"
#include "format.h"
#include "run_command.h"
#include "run_fixture.h"
#include "temporary_folder.h"

namespace {

// Checks the runner's small building blocks directly, mostly without running a report: parsing of
// typed values, list-of-values lines, logon, preferences, format masks, host services and tool
// statements. Each test starts a run of its own and passes its context to the functions under
// test, then compares results and, in places, the collected messages. Lists hold bare pointers, so
// this helper copies their texts into strings before the lists are freed, showing a null entry as
// "<null>". Tests that lend stack objects to the run take them back before the run ends.
std::vector<std::string> texts(run_context *rc, ca_list *list)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < calpnitems(rc->ca, list); ++i) {
        auto *t = reinterpret_cast<const char *>(calpitem(rc->ca, list, i));
        out.push_back(t ? t : "<null>");
    }
    return out;
}

TEST(ValueChecks, ChoicesNumbersAndMeasures)
{
    InitRun run({"report=a"});
    ASSERT_EQ(run.ready, 1);
    run_context *rc = run.rc;
    // The choices are given as message numbers, and the texts of those messages are the words
    // compared.
    const int32_t words[] = {20132, 20133};
    char yes[] = "  yes ";
    // Blanks around the value and its case are ignored. The result is the index of the word, here
    // 0, and the buffer is rewritten with the word's own spelling, so it must be writable.
    EXPECT_EQ(fe_match_message_choice(rc, yes, words, nullptr, 2, 0, 157), 0);
    EXPECT_STREQ(yes, "Yes");
    char exact[] = "yes";
    // With the exact flag set, "yes" no longer matches "Yes". Message number 0 keeps the failure
    // silent.
    EXPECT_EQ(fe_match_message_choice(rc, exact, words, nullptr, 2, 1, 0), -1);
    char other[] = "maybe";
    EXPECT_EQ(fe_match_message_choice(rc, other, words, nullptr, 2, 0, 157), -1);
    uint16_t u = 0;
    // 70000 does not fit in 16 bits, whose largest value is 65535, so it fails before a range is
    // considered.
    EXPECT_EQ(fe_parse_ushort(rc, "70000", &u), 0);
    EXPECT_EQ(fe_parse_ushort_in_range(rc, "12", &u, 1, 10), 0);
    int32_t measure = 0;
    EXPECT_EQ(fe_parse_measure_in_range(rc, "0.5", &measure, 1, 10000, 100000), 0);
    // Measures are held in ten-thousandths: 2.5 becomes 25000 and lies within 10000 to 100000,
    // while 0.5 above becomes 5000 and falls short. The message shows the limits as 1 and 10.
    EXPECT_EQ(fe_parse_measure_in_range(rc, "2.5", &measure, 1, 10000, 100000), 1);
    EXPECT_EQ(measure, 25000);
    char blank[] = "   ";
    EXPECT_EQ(fe_require_text(rc, blank, 0), 0);
    EXPECT_EQ(fe_parse_typed_value(rc, "12a", nullptr, nullptr, 1), 0);
    EXPECT_EQ(fe_parse_typed_value(rc, "12.5", nullptr, nullptr, 1), 1);
    // An empty text is valid for a number, since it stands for no value.
    EXPECT_EQ(fe_parse_typed_value(rc, "", nullptr, nullptr, 1), 1);
    EXPECT_EQ(fe_parse_typed_value(rc, "any text", nullptr, "CHAR", 0), 1);
    // Comparing the whole text also proves which failures are silent: the exact match, the blank
    // text and "12a" add no line here.
    EXPECT_EQ(run.joined(), "KVX-0157: Value of keyword maybe is not one of its words.\n"
                            "KVX-0500: Number is too large.\n"
                            "KVX-0630: Value must lie between 1 and 10.\n"
                            "KVX-0630: Value must lie between 1 and 10.\n");
}

TEST(ValueLists, DisplayLinesAlignAndCut)
{
    InitRun run({"report=a"});
    run_context *rc = run.rc;
    ca_list *rows = calpcreate(rc->ca, 0, nullptr);
    char a[] = "7", b[] = "Sales", c[] = "1200", d[] = "Research";
    lov_cell row1[] = {{a, 1, 2}, {b, 5, 1}};
    lov_cell row2[] = {{c, 4, 2}, {d, 8, 1}};
    // The list stores the addresses of the row arrays, which must therefore outlive it. Position
    // -2 appends, so the rows keep this order.
    calpinsert(rc->ca, rows, -2, reinterpret_cast<uintptr_t>(row1));
    calpinsert(rc->ca, rows, -2, reinterpret_cast<uintptr_t>(row2));
    const int32_t widths[] = {4, 8};
    ca_list *lines = calpcreate(rc->ca, 0, nullptr);
    int32_t cut = 0;
    // The cells of type 2 are set to the right of their width and those of type 1 to the left: "7"
    // in width 4 gets three blanks, then " - " and the name, with no blanks after the last column.
    ASSERT_EQ(pform_lov_format_rows(rc, 0, 2, widths, rows, lines, &cut), 0);
    EXPECT_EQ(texts(rc, lines), (std::vector<std::string>{"   7 - Sales", "1200 - Research"}));
    pform_lov_free_texts(rc, lines);
    lines = calpcreate(rc->ca, 0, nullptr);
    // Starting at column 1 leaves the number out, and the separator goes with it.
    ASSERT_EQ(pform_lov_format_rows(rc, 1, 2, widths, rows, lines, &cut), 0);
    EXPECT_EQ(texts(rc, lines), (std::vector<std::string>{"Sales", "Research"}));
    pform_lov_free_texts(rc, lines);
    std::string long_text(1500, 'x');
    lov_cell wide[] = {{a, 1, 1}, {long_text.data(), 1500, 1}};
    calpdestroy(rc->ca, rows);
    rows = calpcreate(rc->ca, 0, nullptr);
    calpinsert(rc->ca, rows, -2, reinterpret_cast<uintptr_t>(wide));
    const int32_t wide_widths[] = {1, 1500};
    lines = calpcreate(rc->ca, 0, nullptr);
    // The full line would be "7", " - " and 1500 characters, 1504 in all. It is cut to 1024 and
    // the cut flag is set, while the call still returns 0.
    ASSERT_EQ(pform_lov_format_rows(rc, 0, 2, wide_widths, rows, lines, &cut), 0);
    EXPECT_EQ(cut, 1);
    EXPECT_EQ(texts(rc, lines)[0].size(), 1024u);
    pform_lov_free_texts(rc, lines);
    calpdestroy(rc->ca, rows);
}

TEST(ValueLists, QueryRowsOnSqlite)
{
    TemporaryFolder dir("lov");
    const std::string db = dir.file("d.db");
    int status = -1;
    run_command("sqlite3 " + db + " \"create table dept (deptno number, dname varchar(14));"
                                  " insert into dept values (10, 'ACCOUNTING'); insert into dept values (7, 'OPS');\"",
                &status);
    ASSERT_EQ(status, 0);
    InitRun run({"report=a", "userid=scott/tiger@" + db});
    run_context *rc = run.rc;
    ca_list *lines = calpcreate(rc->ca, 0, nullptr), *values = calpcreate(rc->ca, 0, nullptr);
    // The userid among the run's words does not log on by itself, so a fetch at this point ends
    // with 504.
    EXPECT_EQ(pform_lov_fetch(rc, "select deptno, dname from dept order by deptno", nullptr, 0, lines, values), 504);
    const std::string user = "scott/tiger@" + db;
    ASSERT_EQ(fe_logon(rc, user.c_str()), 1);
    ASSERT_EQ(pform_lov_fetch(rc, "select deptno, dname from dept order by deptno", nullptr, 0, lines, values), 0);
    // The number column is as wide as its longest value, two characters, so 7 gets one blank in
    // front. The values list takes the first column without any padding.
    EXPECT_EQ(texts(rc, lines), (std::vector<std::string>{" 7 - OPS", "10 - ACCOUNTING"}));
    EXPECT_EQ(texts(rc, values), (std::vector<std::string>{"7", "10"}));
    int32_t found = 0;
    pform_lov_contains(rc, values, "10", &found);
    EXPECT_EQ(found, 1);
    // Values are compared whole, so "1" is not found although "10" starts with it.
    pform_lov_contains(rc, values, "1", &found);
    EXPECT_EQ(found, 0);
    pform_lov_free_texts(rc, lines);
    pform_lov_free_texts(rc, values);
    lines = calpcreate(rc->ca, 0, nullptr);
    values = calpcreate(rc->ca, 0, nullptr);
    EXPECT_EQ(pform_lov_fetch(rc, "select dname from dept where deptno = :p_dept", nullptr, 0, lines, values), 0);
    // A query without rows is no failure: it returns 0 and leaves both lists empty.
    EXPECT_EQ(pform_lov_fetch(rc, "select dname from dept where deptno < 0", nullptr, 0, lines, values), 0);
    EXPECT_TRUE(texts(rc, lines).empty());
    EXPECT_TRUE(texts(rc, values).empty());
    pform_lov_free_texts(rc, lines);
    pform_lov_free_texts(rc, values);
    EXPECT_NE(run.joined().find("KVX-0781"), std::string::npos) << run.joined();
}

// A new connection reads its user's product profile, the user name upper-cased as the
// database keeps it.
TEST(Logon, ReadsTheUsersProductProfile)
{
    TemporaryFolder dir("logon-profile");
    const std::string db = dir.file("d.db");
    int status = -1;
    run_command("sqlite3 " + db + " \"create table product_user_profile (product varchar(30), attribute varchar(30),"
                                  " userid varchar(30), numeric_value number);"
                                  " insert into product_user_profile values ('DOLBRIN', 'PAGE_LIMIT', 'SCOTT', 5);\"",
                &status);
    ASSERT_EQ(status, 0);
    InitRun run({"report=a"});
    const std::string user = "scott/tiger@" + db;
    ASSERT_EQ(fe_logon(run.rc, user.c_str()), 1) << run.joined();
    // The limit comes from the profile row stored under SCOTT, although the logon was given as
    // scott.
    EXPECT_EQ(run.rc->page_limit, 5);
    EXPECT_EQ(run.rc->own_logon, 1);
    // Logging off has to clear both the connection and the connect string, so that later code can
    // tell from the null that there is none.
    fe_logoff(run.rc);
    EXPECT_EQ(run.rc->database, nullptr);
    EXPECT_EQ(run.rc->connect_string, nullptr);
}

TEST(Preferences, WrittenOnlyWhenChanged)
{
    TemporaryFolder dir("prefs");
    // Set before the run starts, so that the preferences file is looked for in the test's folder.
    setenv("CA_UPREFS", dir.str().c_str(), 1);
    InitRun run({"report=a"});
    run_context *rc = run.rc;
    const std::string file = dir.file("cauprefs.zqn");
    run_preferences p{};
    // The file does not exist yet, so only the memory bit of the answer is tested; other bits may
    // be set.
    ASSERT_EQ(capopen(rc->ca, "TARVEX", &p.file) & CAP_NOMEM, 0);
    // The changed flag is not set, so closing must not create the file.
    pref_close(rc, &p);
    EXPECT_EQ(run_command("cat " + file + " 2>/dev/null"), "");
    // The close above ended the first open, so the file is opened again before values are stored.
    capopen(rc->ca, "TARVEX", &p.file);
    p.flags = PREF_CHANGED | 0x1;
    p.unit = 2;
    // Margins are kept in ten-thousandths, so 12500 is written as 1.25.
    p.margins[0] = 12500;
    p.number_masks = calpcreate(rc->ca, 0, nullptr);
    fe_add_unique_name(rc, p.number_masks, "999.99");
    fe_add_unique_name(rc, p.number_masks, "0999");
    // The second 999.99 is dropped, and the list is in sorted order and not in the order of the
    // calls.
    fe_add_unique_name(rc, p.number_masks, "999.99");
    EXPECT_EQ(texts(rc, p.number_masks), (std::vector<std::string>{"0999", "999.99"}));
    pref_close(rc, &p);
    const std::string written = run_command("cat " + file);
    EXPECT_NE(written.find("LeftMargin"), std::string::npos) << written;
    EXPECT_NE(written.find("1.25"), std::string::npos) << written;
    EXPECT_NE(written.find("centimeter"), std::string::npos) << written;
    EXPECT_NE(written.find("999.99"), std::string::npos) << written;
    unsetenv("CA_UPREFS");
}

// A field's or parameter's mask goes to the list its type names (or the default's without a type),
// each mask once and in order; another type adds it nowhere.
TEST(Preferences, FormatMasksByType)
{
    InitRun run({"report=a"});
    run_context *rc = run.rc;
    run_mask_lists lists{};
    const struct {
        const char *mask, *type;
        int32_t default_list;
    } adds[] = {
        {"999.99", "NUMBER", 0}, {"DD-MON-YY", "DATE", 1}, {"0999", nullptr, 1},   {"999.99", "NUMBER", 2},
        {"YYYY", nullptr, 2},    {"AAA", "CHARACTER", 1},  {"BBB", nullptr, 0},    {"", "NUMBER", 0},
        {"$9", "number", 0},
    };
    // Masks that belong nowhere still return 0. "AAA" has a type without a list, "BBB" has default
    // 0, the empty mask is skipped, and "$9" is dropped because the type name "number" is not in
    // capitals.
    for (const auto &a : adds)
        EXPECT_EQ(fe_add_format_mask(rc, &lists, a.mask, a.type, a.default_list), 0) << a.mask;
    EXPECT_EQ(texts(rc, lists.number_masks), (std::vector<std::string>{"0999", "999.99"}));
    EXPECT_EQ(texts(rc, lists.date_masks), (std::vector<std::string>{"DD-MON-YY", "YYYY"}));
    // Freeing also sets both list pointers to null, so the structure holds no stale addresses.
    fe_free_mask_lists(rc, &lists);
    EXPECT_EQ(lists.number_masks, nullptr);
    EXPECT_EQ(lists.date_masks, nullptr);
}

// The current document's masks: a field's by its source column's type or its system source,
// a parameter's by its own type; each mask once, sorted; a character column's and an unknown
// source's masks nowhere.
TEST(Preferences, FormatMasksCollectedFromTheCurrentDocument)
{
    InitRun run({"report=a"});
    run_context *rc = run.rc;
    defhandle *module = defmod_new(rc, "MASKS", 1);
    auto column = [&](uint16_t source, uint8_t type, const char *mask) {
        defhandle *h = nullptr;
        const uint32_t id = defobj_create(rc, module, DEFK_COLUMN, &h);
        // An EXPECT and not an ASSERT, because an ASSERT returns without a value and this lambda
        // returns the column's id.
        EXPECT_NE(h, nullptr);
        auto *c = static_cast<defobj_column *>(defmem_lock(rc, h));
        c->source = source;
        c->data_type = type;
        c->input_mask = mask ? defmem_strdup(rc, mask) : nullptr;
        defmem_unlock(rc, h);
        return id;
    };
    auto field = [&](uint32_t source, const char *mask) {
        defhandle *h = nullptr;
        defobj_create(rc, module, DEFK_FIELD, &h);
        ASSERT_NE(h, nullptr);
        auto *f = static_cast<defobj_field *>(defmem_lock(rc, h));
        f->mask = defmem_strdup(rc, mask);
        // The source is stored as a named integer on the object: either the id of a column or the
        // number of a system source.
        ASSERT_EQ(defobj_stored_int_set(rc, &f->h, "SOURCE_ID", source), 1);
        defmem_unlock(rc, h);
    };
    const uint32_t number = column(0, 1, "0999");  // a number column: its input mask is no parameter's
    const uint32_t date = column(0, 2, nullptr);
    const uint32_t text = column(0, 3, nullptr);
    column(3, 2, "DD/MM/RR");                      // a user parameter of type date
    column(2, 1, "9G999");                         // a system parameter of type number
    // Ids from the columns above are mixed with system sources: 3 counts as a date, 12 and 96 as
    // numbers, and 50 is unknown, so "XX" is dropped. The doubled 999.99 must appear once.
    const struct {
        uint32_t source;
        const char *mask;
    } fields[] = {
        {number, "999.99"}, {number, "999.99"}, {date, "YYYY"}, {text, "AAA"}, {3, "HH24:MI"},
        {12, "0999"},       {96, "99"},         {50, "XX"},     {date, "DD-MON"},
    };
    for (const auto &f : fields)
        field(f.source, f.mask);
    // The collector takes its document from the run's current module, not from an argument.
    rc->current_module = module;
    run_mask_lists lists{};
    EXPECT_EQ(fe_collect_format_masks(rc, &lists), 0);
    // "0999" is here because of the field with source 12, not because of the number column's input
    // mask. The order is by character, so "999.99" comes before "9G999".
    EXPECT_EQ(texts(rc, lists.number_masks), (std::vector<std::string>{"0999", "99", "999.99", "9G999"}));
    EXPECT_EQ(texts(rc, lists.date_masks), (std::vector<std::string>{"DD-MON", "DD/MM/RR", "HH24:MI", "YYYY"}));
    fe_free_mask_lists(rc, &lists);
    // Cleared before the module is freed, so the run does not keep a pointer to it.
    rc->current_module = nullptr;
    defmod_free(rc, module);
}

TEST(HostServices, RepliesAndArguments)
{
    InitRun run({"report=a"});
    svc_service_block block;
    svc_block_init(run.rc, &block);
    const svc_text a[] = {{"a", 1}};
    // Each text goes by its length and not by its terminator: "cz" with length 1 contributes just
    // "c".
    const svc_text bc[] = {{"b", 1}, {"cz", 1}};
    EXPECT_EQ(svc_host_append_message(&block, 5, 1, a), 0u);
    EXPECT_EQ(svc_host_append_message(&block, 9, 2, bc), 0u);
    EXPECT_STREQ(block.reply_text, "a\nb\nc");
    // The status of the first message stays; the 9 of the second call does not replace it.
    EXPECT_EQ(block.reply_status, 5);
    // This copy shares the reply text with the original, so only the original is freed below. The
    // changed magic number alone must get it refused.
    svc_service_block stranger = block;
    stranger.magic = 346;
    EXPECT_EQ(svc_host_append_message(&stranger, 1, 1, a), SVC_BAD_BLOCK);
    EXPECT_EQ(svc_convert_units(&block, nullptr, nullptr, 0, nullptr, 0, nullptr, 0), int32_t(SVC_BAD_BLOCK))
        << "a run has no graphics context to convert units on";
    svc_block_free(&block);
    int32_t count = 0;
    char **vector = nullptr;
    const char *parts[] = {"USERID", "=", "scott"};
    char *joined = nullptr;
    // The parts are joined with nothing between them, giving "USERID=scott".
    ASSERT_EQ(svc_join_args(run.rc, 3, parts, &joined), 0u);
    // Starts from a null vector and a count of 0; each call enlarges the vector and updates both.
    ASSERT_EQ(svc_append_arg(run.rc, joined, &count, &vector), 0u);
    ASSERT_EQ(svc_append_arg(run.rc, "BATCH=Delete", &count, &vector), 0u);
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(vector[0], "USERID=scott");
    EXPECT_STREQ(vector[1], "BATCH=Delete");
    rmem_free(run.rc, vector);
    rmem_free(run.rc, joined);
}

TEST(SmallServices, DevicesSizesAndDate)
{
    InitRun run({"report=a"});
    for (int32_t d : {22052, 22053, 22055, 22059})
        EXPECT_TRUE(run_dest_is_device(run.rc, d));
    for (int32_t d : {22054, 22051, 22056})
        EXPECT_FALSE(run_dest_is_device(run.rc, d));
    // Starts at 7 so that the 0 below proves the function writes a size even for a file that does
    // not exist.
    uint64_t size = 7;
    util_file_size(run.rc, "/nonexistent/file", &size);
    EXPECT_EQ(size, 0u);
    unsigned char *date = nullptr;
    ASSERT_EQ(util_get_sysdate(run.rc, &date), 0);
    EXPECT_GE(date[0], 120);  // century + 100
    EXPECT_GE(date[2], 1);
    rmem_free(run.rc, date);
}

} // namespace

namespace {

// The report's values as a binding: one text value NOTE of at most 4 characters.
struct Values {
    std::string note = "KING";
    // Answers 2001 for an unknown name, and accepts the name in capitals or in small letters.
    static int32_t get(void *d, const char *name, qro_value *v)
    {
        if (std::string(name) != "NOTE" && std::string(name) != "note")
            return 2001;
        *v = qro_value{1, static_cast<Values *>(d)->note, false};
        return 0;
    }
    static int32_t set(void *d, const char *name, const qro_value &v)
    {
        if (std::string(name) != "NOTE")
            return 2002;
        // The first four characters are stored even when the value is too long, and 2005 reports
        // the loss: "LONGER" leaves "LONG".
        static_cast<Values *>(d)->note = v.bytes.substr(0, 4);
        return v.bytes.size() > 4 ? 2005 : 0;
    }
    static int32_t kind(void *, const char *name) { return std::string(name) == "NOTE" ? 1 : 0; }
    // Carries the address of this object, so the object must stay where it is for as long as the
    // binding is in use.
    qro_binding binding{this, get, set, kind};
};

TEST(ToolStatements, HostVariablesGetAndSetReportValuesByName)
{
    InitRun run({"report=a"});
    run_options options{};
    // Lent only if the run has no options of its own; the end of the test takes them back.
    if (!run.rc->options)
        run.rc->options = &options;
    Values values;
    // The bridge and its session must exist before the values can be bound to them.
    ASSERT_EQ(qroenv_init_runtime(run.rc), 0u);
    qroenv_bind_module(run.rc, run.rc->bridge->session, nullptr, &values.binding, nullptr);

    sqlcb_runtime rt;
    char fixed[8];
    EXPECT_TRUE(sqlcb_get_into_host(&rt, "NOTE", 4, SQLCB_FIXED_CHAR, fixed, 8, SQLCB_CHAR, nullptr, 0));
    // The value fills the whole host buffer with blanks and gets no terminator, so it is compared
    // by length.
    EXPECT_EQ(std::string(fixed, 8), "KING    ");
    char varchar[10];
    // The name carries a two-byte length, low byte first, ahead of its four characters, which
    // makes six bytes. The value comes back in the same form, so its text starts at byte 2.
    const char named[] = {4, 0, 'N', 'O', 'T', 'E'};
    EXPECT_TRUE(sqlcb_get_into_host(&rt, named, 6, SQLCB_VARCHAR, varchar, 10, SQLCB_VARCHAR, nullptr, 0));
    EXPECT_EQ(std::string(varchar + 2, static_cast<size_t>(varchar[0])), "KING");
    EXPECT_EQ(rt.warning, 0);

    const std::string long_name(64, 'N');
    EXPECT_FALSE(sqlcb_get_into_host(&rt, long_name.c_str(), 64, SQLCB_CHAR, fixed, 8, SQLCB_CHAR, nullptr, 0));
    EXPECT_EQ(rt.warning, SQLCB_WARN_TRUNCATED) << "a 64-character name is cut to 60";
    EXPECT_EQ(rt.error, SQLCB_ERR_VALUE) << "and names no value";
    // Errors and warnings stay in the runtime, so it is reset before the next outcome is checked.
    rt = sqlcb_runtime{};
    EXPECT_FALSE(sqlcb_get_into_host(&rt, "NOTE", 4, 5, fixed, 8, SQLCB_CHAR, nullptr, 0));
    EXPECT_EQ(rt.error, SQLCB_ERR_NAME);

    rt = sqlcb_runtime{};
    EXPECT_TRUE(sqlcb_set_from_host(&rt, "NOTE   ", 7, SQLCB_CHAR, "DONE", 4, SQLCB_STRING, nullptr, 0));
    EXPECT_EQ(values.note, "DONE") << "trailing blanks of a name are dropped";
    EXPECT_TRUE(sqlcb_set_from_host(&rt, "NOTE", 4, SQLCB_STRING, "LONGER", 6, SQLCB_CHAR, nullptr, 0));
    // A truncated value counts as set: the call returns true and only the warning tells.
    EXPECT_EQ(rt.warning, SQLCB_WARN_TRUNCATED);
    EXPECT_FALSE(sqlcb_set_from_host(&rt, "OTHER", 5, SQLCB_CHAR, "x", 1, SQLCB_CHAR, nullptr, 0));
    EXPECT_EQ(rt.error, SQLCB_ERR_VALUE);

    // The same through precompiled tool statements: the code character at the descriptor's
    // version decides GET or SET; the context keeps the version, the file and the outcome.
    char got[8] = {};
    sql_host_variable out[] = {{"NOTE", 4, SQLCB_CHAR, got, 8, SQLCB_CHAR, nullptr, 0}};
    // The version counts from 1, so version 3 picks the third code character, ")", which makes
    // this a GET. The SET below has version 2 and picks the "*" of ".*".
    const sql_statement_descriptor get{3, 1, "..)", nullptr, nullptr, 0, out, 1};
    // A null context is allowed; the one that was used is then fetched with sqlgcx.
    rsvc_sql_execute(nullptr, 5, &get, "exit.pc");
    sql_runtime_context *context = sqlgcx();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(std::string(got, 8), "LONG    ");
    EXPECT_EQ(context->version, 3);
    EXPECT_EQ(context->version_index, 1);
    EXPECT_EQ(std::string(context->file, context->file_length), "exit.pc");
    EXPECT_EQ(context->error, 0);
    EXPECT_EQ(context->bind_count + context->define_count, 0) << "cleaned up";
    char text[] = "SET BY EXIT";
    sql_host_variable in[] = {{"NOTE  ", 6, SQLCB_CHAR, text, 11, SQLCB_CHAR, nullptr, 0}};
    const sql_statement_descriptor set{2, 1, ".*", nullptr, in, 1, nullptr, 0};
    rsvc_sql_execute(context, 6, &set, nullptr);
    // The binding keeps four characters of "SET BY EXIT", the blank among them.
    EXPECT_EQ(values.note, "SET ");
    EXPECT_EQ(context->warning, SQLCB_WARN_TRUNCATED);
    // A value no report object has leaves its error, which the next tool statement raises.
    sql_host_variable unknown[] = {{"OTHER", 5, SQLCB_CHAR, got, 8, SQLCB_CHAR, nullptr, 0}};
    const sql_statement_descriptor bad{1, 1, ")", nullptr, nullptr, 0, unknown, 1};
    rsvc_sql_execute(context, 7, &bad, nullptr);
    EXPECT_EQ(context->error, SQLCB_ERR_VALUE);
    rsvc_sql_execute(context, 7, &get, nullptr);
    // The earlier error is raised with its sign reversed and the error field is cleared, so a
    // failure shows up one statement late.
    EXPECT_EQ(context->raised, -SQLCB_ERR_VALUE);
    EXPECT_EQ(context->error, 0);
    // A statement with SQL needs the current connection.
    const sql_statement_descriptor plain{1, 3, "U", "delete from nowhere", nullptr, 0, nullptr, 0};
    // The run never logged on, so this statement has no connection to work on and must leave an
    // error.
    rsvc_sql_execute(context, 8, &plain, nullptr);
    EXPECT_NE(context->error, 0);
    // Cleared by hand, so that no later statement raises the error, before the current context is
    // set to none.
    context->error = context->warning = 0;
    sqlscx(nullptr);

    // A built-in query's cursor record goes with its texts; none drops the error level only.
    auto *record = static_cast<rsvc_cursor_record *>(rmem_alloc(run.rc, sizeof(rsvc_cursor_record)));
    // Both texts come from run memory, because freeing the record frees them too.
    record->statement_text = rmem_strdup(run.rc, "select 1 from dual");
    record->bind_text = rmem_strdup(run.rc, ":a");
    EXPECT_EQ(rsvc_free_cursor_record(run.rc, record), 0);
    EXPECT_EQ(rsvc_free_cursor_record(run.rc, nullptr), -1);
    // The values were declared after the run and are destroyed before it, so the bridge that
    // refers to their binding has to go first.
    qro_bridge_destroy(run.rc);
    if (run.rc->options == &options)
        run.rc->options = nullptr;
}

}  // namespace

namespace {

TEST(ValueChecks, ValuesReadUnderTheirMasks)
{
    InitRun run({"report=a"});
    // Number masks are read through these two hooks of the run, so they are set before the first
    // value is parsed.
    run.rc->parse_number_mask = fmask_parse_number_callback;
    run.rc->release_number_mask = fmask_release_number_callback;
    struct Case {
        const char *text;
        // 0 is text, 1 a number and 2 a date.
        int32_t type;
        const char *mask;
        int32_t valid;
    } cases[] = {
        {"", 1, "999", 1},           {"abc", 0, nullptr, 1},        {"12.5", 1, nullptr, 1},
        {"12x", 1, nullptr, 0},      {"1,234.50", 1, "9,999.99", 1}, {"1.2.3", 1, "9,999.99", 0},
        {"31-12-2026", 2, "DD-MM-YYYY", 1}, {"31-13-2026", 2, "DD-MM-YYYY", 0}, {"2026/12/31", 2, "DD-MM-YYYY", 0},
        {"17-DEC-26", 2, nullptr, 1},
    };
    // An empty text passes under a mask, and a grouped number passes when its mask has the same
    // groups. 31-13-2026 fails on the month, and 2026/12/31 does not follow DD-MM-YYYY. Without a
    // mask a date is read like 17-DEC-26.
    for (const Case &c : cases)
        EXPECT_EQ(fe_parse_value_with_mask(run.rc, c.text, nullptr, c.type, c.mask), c.valid) << c.text;
}

}  // namespace
