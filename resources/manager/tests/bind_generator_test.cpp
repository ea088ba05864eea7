// The bind-table generator: overriding of actions and bindings level by level, the resources
// it writes (read back through the binding-table builders), its error texts and the message
// texts taken from the message resource file.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kolvane.h"
#include "rem_fixture.h"
#include "rem_internal.h"
#include "rem_keys.h"
#include "ut_memory.h"
#include "utt.h"
#include "win.h"

namespace {

class BindGeneratorTest : public RemTest {
public:
    void SetUp() override
    {
        RemTest::SetUp();
        family = remncr(ctx);
        bindings = remncr(ctx);
        output = remncr(ctx);
        // forms: next, prev at the top; the editor group adds save; its leaves field and menu.
        rem_node *c = remncl(ctx, family, "common");
        action(c, "next", 1);
        action(c, "prev", 2, "Previous field");
        remnct(ctx, family, "editor");
        action(remncl(ctx, family, "editor.common"), "save", 3);
        action(remncl(ctx, family, "editor.field"), "clear", 4);
        action(remncl(ctx, family, "editor.menu"), "open", 5);

        c = remncl(ctx, bindings, "common");
        entry(c, "next", "F1");
        entry(c, "prev", "SHIFT+TAB");
        remnct(ctx, bindings, "editor");
        remncl(ctx, bindings, "editor.common");
        c = remncl(ctx, bindings, "editor.field");
        entry(c, "clear", "F1 F2");      // F1 alone goes: it prefixes this
        entry(c, "save", "CONTROL+S");
        entry(c, "next", "CONTROL+S");   // the same keys again: the later binding wins
        entry(remncl(ctx, bindings, "editor.menu"), "open", "CONTROL+O");
        file = create("gen.res");
        ASSERT_NE(file, nullptr);
    }
    void TearDown() override
    {
        remndy(ctx, family, nullptr);
        remndy(ctx, bindings, nullptr);
        remndy(ctx, output, nullptr);
        if (file) remfcl(ctx, file);
        remcfr(ctx, error.text);
        // The error cases start afresh for each case: nothing may outlive its context.
        file = nullptr;
        error = utt_gen_error{};
        RemTest::TearDown();
    }
    rem_resource_file *create(const char *path)
    {
        rem_file_request q{0x11, path, 0, nullptr, nullptr, 1};
        return remfcr(ctx, &q);
    }
    void action(rem_node *list, const char *name, uint16_t code, const char *description = nullptr)
    {
        rem_node *item = remnct(ctx, list, "@tail");
        remnsc(ctx, item, "action", name);
        remnsu2(ctx, item, "code", code);
        if (description) remnss(ctx, item, "description", description, -1, 1);
    }
    void entry(rem_node *list, const char *name, const char *binding)
    {
        rem_node *item = remnct(ctx, list, "@tail");
        remnsc(ctx, item, "action", name);
        remnsc(ctx, item, "binding", binding);
    }
    utt_gen_request request(const char *component, int32_t list_flag = 0)
    {
        return utt_gen_request{ctx, file, "vt220", "forms", component, list_flag, output, family, bindings, &error};
    }
    // {action, binding} of every entry of an entry list, sorted.
    std::vector<std::pair<int, std::string>> entries(rem_node *list)
    {
        std::vector<std::pair<int, std::string>> out;
        for (rem_node *item = remnfd(ctx, list, "@first"); item; item = item->next) {
            uint16_t code = 0;
            char text[64] = {};
            int32_t len = 0;
            EXPECT_EQ(remngu2(ctx, item, "action", &code), 0);
            EXPECT_EQ(remnlc(ctx, item, "binding", sizeof text - 1, &len, text), 0);
            out.emplace_back(code, text);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Feeds the strokes of a binding string to a fresh state of the table; the completed
    // action or -1.
    int32_t match(ut_binding_table *table, const char *keys)
    {
        ut_tkstring t{const_cast<char *>(keys), -1, 0};
        ut_binding b{};
        if (rem_parse_binding(ctx, &t, &b, nullptr) != 0) return -2;
        ut_binding_state *state = utbnsc(ctx, table);
        int32_t action = -1, got = -1;
        for (int32_t i = 0; i < b.count; ++i)
            if (utbnsap(ctx, state, &b.keys[i], &action) == UTBN_COMPLETE) got = action;
        utbnsd(ctx, state);
        sutmmfr(ctx, b.keys);
        return got;
    }
    std::string error_text() const { return error.text ? error.text : ""; }

    rem_node *family = nullptr, *bindings = nullptr, *output = nullptr;
    rem_resource_file *file = nullptr;
    utt_gen_error error{};
};

using Entries = std::vector<std::pair<int, std::string>>;

TEST_F(BindGeneratorTest, LowerLevelsOverrideAndLongerSequencesWin)
{
    struct Case {
        const char *component;
        Entries want;
    };
    const Case cases[] = {
        // The top level alone: the component named like the family.
        {"forms", {{1, "F1"}, {2, "SHIFT+TAB"}}},
        {"field", {{1, "CONTROL+S"}, {2, "SHIFT+TAB"}, {4, "F1 F2"}}},
        {"menu", {{1, "F1"}, {2, "SHIFT+TAB"}, {5, "CONTROL+O"}}},
    };
    for (const Case &c : cases) {
        utt_gen_request r = request(c.component);
        rem_node *at = remncr(ctx);
        ASSERT_EQ(uttgbi(&r, &error, at, "t"), 0) << c.component << ": " << error_text();
        EXPECT_EQ(entries(remnfd(ctx, at, "t")), c.want) << c.component;
        remndy(ctx, at, nullptr);
    }
    EXPECT_EQ(error.flag, 0);
}

// A group generates a "bindtable" per leaf, named after the leaf, as bind blobs that the
// table builders match; the description says what it was generated from.
TEST_F(BindGeneratorTest, GroupWritesOneBindTablePerLeaf)
{
    utt_gen_request r = request("editor");
    ASSERT_EQ(uttgen(&r, &error), 0) << error_text();
    int32_t count = 0;
    rem_listing *list = nullptr;
    ASSERT_EQ(remrlst(ctx, file, &count, &list), 0);
    std::set<std::string> names;
    for (int32_t i = 0; i < count; ++i) {
        names.insert(list[i].name);
        EXPECT_STREQ(list[i].type, "bindtable");
    }
    remcfr(ctx, list);
    EXPECT_EQ(names, (std::set<std::string>{"vt220-forms-field", "vt220-forms-menu"}));
    char description[80];
    ASSERT_EQ(remrgd(ctx, file, "vt220-forms-menu", "bindtable", sizeof description, description), 0);
    EXPECT_STREQ(description, "Generated for menu component in forms componentfamily on vt220");

    rem_node *read = remncr(ctx);
    ASSERT_EQ(remrgc(ctx, file, "vt220-forms-field", "bindtable", read, "b"), 0);
    ASSERT_EQ(remnty(ctx, read, "b"), REM_BINARY);
    int32_t len = 0;
    void *blob = nullptr;
    ASSERT_EQ(remngb(ctx, read, "b", &len, &blob), 0);
    ut_binding_table *table = rem_bind_blob_table(ctx, static_cast<uint8_t *>(blob), static_cast<size_t>(len));
    remcfr(ctx, blob);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(match(table, "CONTROL+S"), 1);
    EXPECT_EQ(match(table, "F1 F2"), 4);
    EXPECT_EQ(match(table, "SHIFT+TAB"), 2);
    EXPECT_EQ(match(table, "F1"), -1);
    ut_binding_desc d{1, nullptr, 0};
    ASSERT_EQ(utbntg(ctx, table, &d), 0);
    bool described = false;
    for (int32_t i = 0; i < d.count; ++i)
        if (d.bindings[i]->action == 2 && (d.bindings[i]->flags & 2))
            described = std::string(d.bindings[i]->description.text, d.bindings[i]->description.length) ==
                        "Previous field";
    EXPECT_TRUE(described);
    utbntf(ctx, &d);
    utbntd(ctx, table);
    remndy(ctx, read, nullptr);
}

TEST_F(BindGeneratorTest, ListFlagWritesOneBindTableListWithAnItemPerLeaf)
{
    utt_gen_request r = request("editor", 1);
    ASSERT_EQ(uttgen(&r, &error), 0) << error_text();
    rem_node *read = remncr(ctx);
    ASSERT_EQ(remrgc(ctx, file, "vt220-forms-editor", "btlist", read, "l"), 0);
    std::set<std::string> names;
    for (rem_node *item = remnfd(ctx, read, "l.@first"); item; item = item->next) {
        char name[32] = {};
        int32_t len = 0;
        ASSERT_EQ(remnlc(ctx, item, "name", 31, &len, name), 0);
        names.insert(name);
        EXPECT_EQ(remnty(ctx, item, "bindblob"), REM_BINARY);
    }
    EXPECT_EQ(names, (std::set<std::string>{"field", "menu"}));
    EXPECT_EQ(remrno(ctx, file), 1);
    remndy(ctx, read, nullptr);
}

// Each error: its number, and the header and message texts with their arguments.
TEST_F(BindGeneratorTest, ErrorsNameWhatFailed)
{
    struct Case {
        const char *what;
        void (*spoil)(BindGeneratorTest &);
        const char *component;
        int32_t number;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"unknown action",
         [](BindGeneratorTest &t) { t.entry(remnfd(t.ctx, t.bindings, "editor.menu"), "nosuch", "F3"); }, "menu", 1007,
         {"Resource Name: vt220-forms Type: bindings.\n",
          "Failed to find action \"nosuch\"\nfor an entry in \"menu\"\nin \"forms\" componentfamily resource.\n"}},
        {"bad token",
         [](BindGeneratorTest &t) { t.entry(remnfd(t.ctx, t.bindings, "editor.menu"), "open", "CONTROL+BOGUS"); },
         "menu", 1008,
         {"Error while parsing the binding string\n\"CONTROL+BOGUS\"\nof an entry in component \"menu\".\n",
          "Failed to parse token \"BOGUS\".\n"}},
        {"no token", [](BindGeneratorTest &t) { t.entry(remnfd(t.ctx, t.bindings, "editor.menu"), "open", ""); },
         "menu", 1008, {"No key tokens in the binding.\n"}},
        {"mismatch",
         [](BindGeneratorTest &t) {
             remnmv(t.ctx, t.bindings, "other", t.bindings, "editor");
         },
         "menu", 1003,
         {"Component \"other\" does not match with \ncorresponding component \"editor\" \nin \"forms\" "
          "componentfamily resource.\n"}},
        {"missing component", [](BindGeneratorTest &) {}, "nowhere", 1011, {"Component \"nowhere\" not found.\n"}},
        {"no common", [](BindGeneratorTest &t) { remndy(t.ctx, t.bindings, "editor.common"); }, "field", 1000,
         {"Missing \"common\" entry in component \"editor\".\n"}},
        {"no code",
         [](BindGeneratorTest &t) { remndy(t.ctx, t.family, "editor.common.@first.code"); }, "field", 1010,
         {"Resource Name: forms Type: componentfamily.\n",
          "Error while loading action code for entry 1\nin \"editor\" component.\n"}},
        {"family leaf",
         [](BindGeneratorTest &t) {
             remndy(t.ctx, t.family, "editor");
             remncl(t.ctx, t.family, "editor");
             t.action(remnfd(t.ctx, t.family, "editor"), "save", 3);
         },
         "field", 1002, {"Component \"field\" not found\n in \"forms\" componentfamily resource.\n"}},
    };
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        c.spoil(*this);
        utt_gen_request r = request(c.component);
        EXPECT_EQ(uttgen(&r, &error), c.number) << c.what;
        EXPECT_EQ(error.flag, 1) << c.what;
        for (const std::string &t : c.texts) EXPECT_NE(error_text().find(t), std::string::npos) << c.what << ": " << error_text();
    }
}

TEST_F(BindGeneratorTest, ShowsTheErrorInAStopBox)
{
    utt_gen_request r = request("nowhere");
    ASSERT_EQ(uttgen(&r, &error), 1011);
    win_message_box_clear();
    uttgepr(&error);
    ASSERT_EQ(win_message_box_count(), 1u);
    const char *title = nullptr;
    std::string shown = win_message_box_text(0, &title);
    EXPECT_STREQ(title, "UTT Error");
    EXPECT_EQ(shown, "   ***   Resource Name: vt220-forms Type: bindings.\n   ***   Component \"nowhere\" not found.\n");
    utt_gen_error none{};
    uttgepr(&none);
    EXPECT_EQ(win_message_box_count(), 1u);
    win_message_box_clear();
}

// A message file found beside the program supplies the texts; its "%" signs other than the
// argument places are shown as they are, never taken as formatting directives.
TEST_F(BindGeneratorTest, MessageTextsComeFromTheMessageFile)
{
    ASSERT_EQ(mkdir("yq", 0755), 0);
    rem_resource_file *m = create("yq/yq_msw.res");
    ASSERT_NE(m, nullptr);
    rem_node *n = remncr(ctx);
    remnss(ctx, n, "string", "Komponente %s fehlt %n%x%d.\n", -1, 1);
    ASSERT_EQ(remrcr(ctx, m, "yqgbindnocomp", "string"), 0);
    ASSERT_EQ(remrsc(ctx, m, "yqgbindnocomp", "string", n, nullptr), 0);
    remnss(ctx, n, "string", "", 0, 1);
    ASSERT_EQ(remrcr(ctx, m, "yqgbinddesc", "string"), 0);
    ASSERT_EQ(remrsc(ctx, m, "yqgbinddesc", "string", n, nullptr), 0);
    remndy(ctx, n, nullptr);
    ASSERT_EQ(remfco(ctx, m), 0);
    ASSERT_EQ(remfcl(ctx, m), 0);

    utt_gen_request r = request("nowhere");
    ASSERT_EQ(uttgen(&r, &error), 1011);
    // The empty header text counts as missing: the default stands in.
    EXPECT_EQ(error_text(), "Resource Name: vt220-forms Type: bindings.\nKomponente nowhere fehlt %n%x%d.\n");

    ut_tkstring t{};
    EXPECT_NE(uttumsg(ctx, nullptr, "yqgnosuchkey", &t, "fallback"), 0);
    EXPECT_EQ(std::string(t.text, t.length), "fallback");
    EXPECT_EQ(t.charset, 1);
    remcfr(ctx, t.text);
}

TEST_F(BindGeneratorTest, BindingsResourceNamesAreCutTo31Characters)
{
    char buffer[32];
    EXPECT_STREQ(uttubsn(ctx, "vt220", "forms", buffer), "vt220-forms");
    char *made = uttubsn(ctx, "a-very-long-terminal-name", "and-a-long-family", nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made, "a-very-long-terminal-name-and-a");
    remcfr(ctx, made);
}

}  // namespace
