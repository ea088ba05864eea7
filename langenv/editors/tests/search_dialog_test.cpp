// The search dialog over a real text view: its hits over a UTF-8 text are grep's (plain,
// case-insensitive and extended regular expressions, grep's byte offsets turned into
// characters), hits never overlap, Replace All moves later hits by the length change, the end
// of the text offers to continue, a read-only pane refuses replacing, and the all-units scope
// walks the namespace from the editor's unit.
#include "editor_host.h"
#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace {

int count_changes(ut_context *, ui_event *event, void *data)
{
    if (event->word[0] == 4202)
        ++*static_cast<int *>(data);
    return 0;
}

class SearchDialog : public EditorHost, public testing::Test {
protected:
    ui_window *window = nullptr;  // a plain window holding the searched text view
    ui_view *view = nullptr;
    ui_window *dialog = nullptr;
    TemporaryFolder folder{"deusr"};

    void SetUp() override
    {
        window = host.window(400, 300);
        ui_view_attrs va{};
        va.mask = 0x4 | 0x10;
        va.width = 400;
        va.height = 300;
        ui_tedit_attrs te{};
        view = uitec(t, uiwngc(t, window), &va, &te);
        ASSERT_NE(view, nullptr);
        focus(view);
        dialog = deusropen(ui, nullptr);
        ASSERT_NE(dialog, nullptr) << std::hex << caxercode(c);
    }
    void TearDown() override { uiwnd(t, window); }
    void focus(ui_view *v)
    {
        deucx_request r{};
        r.mask = 0x40000;
        r.current_field = v;
        deucxset(ui, &r);
    }
    void put(const std::string &text, int32_t caret = 0)
    {
        ui_tedit_attrs a{};
        a.mask = 0x20 | 0x04 | 0x40;
        a.value = ui_string{const_cast<char *>(text.c_str()), -1, 0};
        a.cursorpos = caret;
        a.fselect = a.lselect = caret;
        ASSERT_EQ(uites(t, view, &a), 0);
    }
    void ask(const std::string &what, const std::string &with = "", bool regex = false, bool match_case = true)
    {
        ui_field_attrs f{};
        f.mask = 0x20;
        f.value = ui_string{const_cast<char *>(what.c_str()), -1, 0};
        uifis(t, deuwngview(t, dialog, 1), &f);
        f.value = ui_string{const_cast<char *>(with.c_str()), -1, 0};
        uifis(t, deuwngview(t, dialog, 3), &f);
        ui_checkbox_attrs b{};
        b.mask = 0x2;
        b.value = regex ? 1 : 0;
        uicbs(t, deuwngview(t, dialog, 4), &b);
        b.value = match_case ? 1 : 0;
        uicbs(t, deuwngview(t, dialog, 5), &b);
        // As typing into the search field tells the dialog.
        ui_event e{};
        e.word[0] = 4201;
        e.word[1] = reinterpret_cast<uintptr_t>(deuwngview(t, dialog, 1));
        uivrce(t, deuwngview(t, dialog, 1), &e);
    }
    std::pair<int32_t, int32_t> selection()
    {
        ui_tedit_attrs a{};
        a.mask = 0x40;
        uiteg(t, view, &a);
        return {a.fselect, a.lselect};
    }
    std::string text()
    {
        ui_tedit_attrs a{};
        a.mask = 0x20;
        uiteg(t, view, &a);
        std::string s(a.value.text ? a.value.text : "", a.value.text ? size_t(a.value.length) : 0);
        uitef(t, &a);
        return s;
    }
    // Every hit from the start, by Find after Find until the search comes round to the first
    // hit again (the end of the text's question answered with its default, continue).
    std::vector<int32_t> all_hits()
    {
        std::vector<int32_t> hits;
        for (;;) {
            const auto before = selection();
            EXPECT_EQ(deusrexecute(t, dialog, 1), 0u) << std::hex << caxercode(c);
            const auto now = selection();
            if (now == before || (!hits.empty() && now.first <= hits.back()))
                break;
            hits.push_back(now.first);
        }
        return hits;
    }
    // grep's hits as character offsets.
    std::vector<int32_t> grep_hits(const std::string &file, const std::string &bytes, const std::string &options,
                                   const std::string &pattern)
    {
        std::vector<int32_t> out;
        const std::string listing = run_command("grep -o -b " + options + " -e '" + pattern + "' " + file + " | cut -d: -f1");
        std::istringstream in(listing);
        // grep lists its hits in order: the count of characters goes on from the last one.
        size_t at = 0;
        int32_t chars = 0;
        for (std::string line; std::getline(in, line);) {
            const size_t byte = std::stoul(line);
            for (; at < byte; ++at)
                chars += (static_cast<unsigned char>(bytes[at]) & 0xC0) != 0x80;
            out.push_back(chars);
        }
        return out;
    }
    // A UTF-8 text of at least `size` bytes whose needles come once in `rarity` words: every
    // pass's hits equal grep's.
    void expect_greps_hits(size_t size, unsigned rarity)
    {
        std::mt19937 random(7);
        std::string body;
        const char *words[] = {"alpha ", ("Gr\xC3\xBC\xC3\x9F" "e "), "\xE2\x82\xAC ", "needle ", "NeEdLe ", "neeedle ",
                               "x12y ", "\n"};
        while (body.size() < size) {
            const unsigned pick = random() % rarity;
            body += pick < 1 ? words[3] : pick < 2 ? words[4] : pick < 3 ? words[5] : pick < 4 ? words[6]
                  : words[(pick % 3 == 0) ? 7 : pick % 3];
        }
        const std::string file = folder.file("text.txt");
        std::ofstream(file, std::ios::binary) << body;
        put(body);
        ASSERT_EQ(text().size(), body.size()) << "the text view holds the whole text";
        struct Case {
            std::string pattern, grep_options;
            bool regex, match_case;
        } cases[] = {{"needle", "-F", false, true}, {"needle", "-F -i", false, false}, {"(x[0-9]+y)|(n[e]+dle)", "-E", true, true}};
        for (const Case &k : cases) {
            put(body);
            ask(k.pattern, "", k.regex, k.match_case);
            const std::vector<int32_t> wanted = grep_hits(file, body, k.grep_options, k.pattern);
            ASSERT_GT(wanted.size(), 5u) << k.pattern;
            if (k.regex) {
                const uint32_t status = deusrexecute(t, dialog, 1);
                ASSERT_EQ(status, 0u) << std::hex << status << " " << (caxernerrors(c) ? caxerget(c, 0)->code : 0);
                put(body);
                ask(k.pattern, "", k.regex, k.match_case);
            }
            const std::vector<int32_t> got = all_hits();
            EXPECT_EQ(got.size(), wanted.size()) << k.pattern << " " << k.grep_options;
            EXPECT_TRUE(got == wanted) << k.pattern << " " << k.grep_options;
            for (size_t i = 0; i < got.size() && i < wanted.size(); ++i)
                if (got[i] != wanted[i]) {
                    ADD_FAILURE() << "first difference at hit " << i << ": " << got[i] << " against " << wanted[i];
                    break;
                }
        }
    }
};

TEST_F(SearchDialog, HitsAreGrepsInCharacters)
{
    // Past the 16 bits of the edit control's packed offsets, twice over.
    expect_greps_hits(100000, 400);
}

TEST_F(SearchDialog, HitsAreGrepsInCharactersOverAMegabyte)
{
    expect_greps_hits(1000000, 8000);
}

// Characters that share their low byte ("," U+002C and "\u012C", "\u00AC" and "\u20AC") stand
// for each other nowhere: the hits of a pattern made of them are grep's.
TEST_F(SearchDialog, CharactersSharingALowByteAreToldApart)
{
    const std::string comma = ",", i_breve = "\xC4\xAC", not_sign = "\xC2\xAC", euro = "\xE2\x82\xAC";
    std::string body;
    for (const std::string &run : {i_breve + comma, comma + i_breve, euro + not_sign + comma, not_sign + euro + i_breve,
                                   euro + comma + i_breve, comma + comma + euro, i_breve + euro + i_breve})
        body += run + run + " " + run + "\n";
    const std::string file = folder.file("low_bytes.txt");
    std::ofstream(file, std::ios::binary) << body;
    for (const std::string &pattern : {comma + i_breve, euro + comma, not_sign + euro + i_breve, i_breve + euro + i_breve,
                                       comma + comma + euro}) {
        put(body);
        ask(pattern, "", false, true);
        const std::vector<int32_t> wanted = grep_hits(file, body, "-F", pattern);
        ASSERT_FALSE(wanted.empty()) << pattern;
        EXPECT_EQ(all_hits(), wanted) << pattern;
    }
}

TEST_F(SearchDialog, RegularExpressionsFindTheLongestHit)
{
    put("xx needle x12y neeedle");
    ask("(x[0-9]+y)|(n[e]+dle)", "", true, true);
    EXPECT_EQ(all_hits(), (std::vector<int32_t>{3, 10, 15}));
    put("xx NEEDLE x12y");
    ask("(x[0-9]+y)|(n[e]+dle)", "", true, false);
    EXPECT_EQ(all_hits(), (std::vector<int32_t>{3, 10})) << "without case distinction";
}

TEST_F(SearchDialog, HitsNeverOverlapAndReplaceAllMovesTheLaterOnes)
{
    put("aaaa");
    ask("aa");
    EXPECT_EQ(all_hits(), (std::vector<int32_t>{0, 2}));
    put("a-b-a-\xE2\x82\xAC-a");
    ask("a", "xyz");
    int changes = 0;
    ui_view_attrs counting{};
    counting.mask = 0x1;
    counting.callback = count_changes;
    counting.user_data = &changes;
    ASSERT_EQ(uivws(t, view, &counting), 0);
    ASSERT_EQ(deusrexecute(t, dialog, 3), 0u);
    pump();
    EXPECT_EQ(text(), "xyz-b-xyz-\xE2\x82\xAC-xyz");
    EXPECT_EQ(changes, 1) << "the view changes once for all the hits";
    counting.callback = nullptr;
    counting.user_data = nullptr;
    uivws(t, view, &counting);
    put("one two one");
    ask("one", "1");
    ASSERT_EQ(deusrexecute(t, dialog, 1), 0u);
    EXPECT_EQ(selection(), (std::pair<int32_t, int32_t>{0, 3}));
    ASSERT_EQ(deusrexecute(t, dialog, 2), 0u) << "Replace replaces the selected hit and finds the next";
    EXPECT_EQ(text(), "1 two one");
    EXPECT_EQ(selection(), (std::pair<int32_t, int32_t>{6, 9}));
}

TEST_F(SearchDialog, AFindAfterAnEditSearchesTheEditedText)
{
    put("needle x needle");
    ask("needle");
    ASSERT_EQ(deusrexecute(t, dialog, 1), 0u);
    EXPECT_EQ(selection(), (std::pair<int32_t, int32_t>{0, 6}));
    // Two characters of three bytes each typed in front: the next Find counts them.
    ui_string euros{const_cast<char *>("\xE2\x82\xAC\xE2\x82\xAC"), -1, 0};
    ASSERT_EQ(uitere(t, view, 0, 0, &euros), 0);
    put(text(), 0);
    ASSERT_EQ(deusrexecute(t, dialog, 1), 0u);
    EXPECT_EQ(selection(), (std::pair<int32_t, int32_t>{2, 8}));
    // Bytes that are no whole character count as the view counts them: the replacement lands
    // on the needle's own bytes.
    ask("needle", "N");
    for (const std::string odd : {"\x80", "\xC3", "\xE2\x82", "\xE2\x82\xAC\x80"}) {
        put(odd + "needle " + odd + "needle", 0);
        ASSERT_EQ(deusrexecute(t, dialog, 3), 0u);
        EXPECT_EQ(text(), odd + "N " + odd + "N") << testing::PrintToString(odd);
    }
}

TEST_F(SearchDialog, TheEndOfTheTextOffersToContinueFromTheStart)
{
    put("find me, find me", 10);
    ask("find");
    ASSERT_EQ(deusrexecute(t, dialog, 1), 0u);
    EXPECT_EQ(selection(), (std::pair<int32_t, int32_t>{0, 4})) << "a new search text starts at the start";
    ASSERT_EQ(deusrexecute(t, dialog, 1), 0u);
    EXPECT_EQ(selection(), (std::pair<int32_t, int32_t>{9, 13}));
    win_script_dialog_answer(1);
    ASSERT_EQ(deusrexecute(t, dialog, 1), 0u);
    EXPECT_EQ(selection(), (std::pair<int32_t, int32_t>{0, 4})) << "continued from the start";
    ask("absent");
    win_script_dialog_answer(1);
    EXPECT_EQ(deusrexecute(t, dialog, 1), 0u) << "continued once, then the search ends";
    ask("");
    EXPECT_EQ(deusrexecute(t, dialog, 1), DEUSR_ERR_EMPTY);
    caxerclear(c);
}

TEST_F(SearchDialog, AReadOnlyPaneDisablesReplace)
{
    ui_tedit_attrs a{};
    a.mask = 0x08;
    a.editable = 0;
    ASSERT_EQ(uites(t, view, &a), 0);
    put("abc abc");
    ASSERT_EQ(deusrcancel(t, dialog), 0u);
    ASSERT_EQ(deusrshow(t, dialog), 0u);
    EXPECT_FALSE(enabled(deuwngview(t, dialog, 7)));
    EXPECT_FALSE(enabled(deuwngview(t, dialog, 8)));
    EXPECT_TRUE(enabled(deuwngview(t, dialog, 6)));
    ask("abc", "x");
    ASSERT_EQ(deusrexecute(t, dialog, 3), 0u);
    EXPECT_EQ(text(), "abc abc");
}

TEST_F(SearchDialog, TheAllUnitsScopeWalksTheNamespaceFromTheEditorsUnit)
{
    dep_progunit *a = unit("PROCEDURE A IS BEGIN NULL; END; -- mark");
    unit("PROCEDURE B IS BEGIN NULL; END;");
    dep_progunit *cc = unit("PROCEDURE C IS BEGIN NULL; END; -- mark");
    ASSERT_NE(open(a), nullptr);
    deusr_request r{};
    r.mask = 0x40;
    r.all_units = 1;
    ASSERT_EQ(deusrset(t, dialog, &r), 0u);
    ask("mark");
    ASSERT_EQ(deusrexecute(t, dialog, 1), 0u) << std::hex << caxercode(c);
    deupw_request g{};
    g.mask = 0x100 | 0x1;
    ASSERT_EQ(deupwget(t, last, &g), 0u);
    EXPECT_EQ(deppuzero(c, g.unit), a);
    win_script_dialog_answer(1);  // go on in the next unit (B has no hit, C has)
    win_script_dialog_answer(1);
    ASSERT_EQ(deusrexecute(t, dialog, 1), 0u) << std::hex << caxercode(c);
    ASSERT_EQ(deupwget(t, last, &g), 0u);
    EXPECT_EQ(deppuzero(c, g.unit), cc);
}

}  // namespace
