// The menu runtime: module images made by the test writer read with checked references, the
// macro commands and their queue, the menu parameters and host commands, the full-screen
// lists, role checks and command states, the menu bar as the toolkit holds it, and the
// application list from an object table and role view that sqlite3 and psql made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "forms/menu_module_writer.h"
#include "forms/test_host.h"
#include "ca_context.h"
#include "ib.h"
#include "ifgc.h"
#include "iffix.h"
#include "iftmnu_menus.h"
#include "ifz.h"
#include "ifzmac.h"
#include "im.h"
#include "ip.h"
#include "utt.h"
#include "rem.h"
#include "it.h"
#include "iw.h"
#include "icvbaf.h"
#include "kolvane.h"
#include "precomp.h"
#include "sif.h"
#include "win.h"

namespace {

// Builds an entry description from the parts the tests vary; the other fields keep their defaults
// until a test sets them, such as kind, roles, group and access_key. The command kind tells how
// the command text is read: 1 is a numeric engine command ("1012"), 3 a host command ("echo
// list"), 4 a menu's name ("STOCKM") and 6 a macro text, whose commands end in ";" ("WHERE;").
menu_entry_desc entry(const char *name, const char *label, const char *command, int32_t command_kind,
                      const char *submenu = "")
{
    menu_entry_desc e;
    e.name = name;
    e.label = label;
    e.command = command;
    e.command_kind = command_kind;
    e.submenu = submenu;
    return e;
}
// The name serves as the title too, so a test that needs another title sets it afterwards. The
// entries are taken by value and moved into the description.
menu_desc menu(const char *name, std::vector<menu_entry_desc> entries)
{
    menu_desc m;
    m.name = name;
    m.title = name;
    m.entries = std::move(entries);
    return m;
}

// Shared ground of the tests. c is the menu context under test; its host callbacks lead back here
// through host.data, so what the runtime shows lands in messages and what it asks the host to run
// lands in commands. The scratch folder holds the module images that the tests write.
struct MenuTest : testing::Test {
    forms_contexts f;
    forms_scratch scratch;
    pimgc c = nullptr;
    std::vector<std::string> messages;
    std::vector<std::string> commands;

    // A null text is stored as an empty string, because building a std::string from a null pointer
    // is undefined.
    static void on_message(void *data, const char *text) { static_cast<MenuTest *>(data)->messages.push_back(text ? text : ""); }
    // Records the command and then really runs it. That lets a test judge quoting by what the
    // shell did, for instance whether a file came into being. The command is recorded before it
    // runs, so one that fails still counts; the result is folded to 0 for success and 1 for
    // anything else.
    static int32_t on_host(void *data, const char *command)
    {
        static_cast<MenuTest *>(data)->commands.push_back(command);
        return sif_run_and_wait(command, 0) == 0 ? 0 : 1;
    }
    // The callbacks are set after the context exists and before the body runs. If an assertion
    // fails earlier, c is still null, which is why TearDown tests it before destroying.
    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        c = imad_create_context(nullptr, f.common, 0);
        ASSERT_NE(c, nullptr);
        c->host.data = this;
        c->host.message = on_message;
        c->host.host_command = on_host;
    }
    void TearDown() override
    {
        if (c) imad_destroy_context(c, 1);
    }
    // Gives an empty string when nothing was shown, so a comparison fails plainly instead of
    // reading the back of an empty vector.
    std::string last() const { return messages.empty() ? "" : messages.back(); }
    // Expected messages are taken from the runtime's own table by number, so the tests check which
    // message came and not how it is worded.
    std::string text(int32_t number) const { return imad_message_text(c, number); }
    // Loads a module of the description into the context.
    int32_t load(const menu_module_desc &desc, const std::string &name = "ORDERS")
    {
        // The file is named after the module, so loading twice with the same name in one test
        // overwrites the first image. The result is that of imlc_open_module: 0 when the module
        // was taken, 1 when it was refused.
        const std::string path = scratch.path(name + ".mmx");
        menu_module(desc).write(path, SIF_MENU);
        return imlc_open_module(c, path.c_str(), nullptr);
    }
    // The order here is relied on throughout. Menus are 0 ORDERS, 1 QUERYM, 2 STOCKM; entries are
    // numbered across the menus from 0: QUERY, STOCK, RUN, LIST, ONE, TWO, THREE, FOUR. So
    // node_store[2] is RUN and IMAD_ENTRY_BASE + 3 chooses LIST. Moving or inserting an entry
    // changes those positions in many tests; append new menus at the end instead.
    menu_module_desc orders() const
    {
        menu_module_desc s;
        // Both entries lead to a submenu but by different command kinds: QUERY carries a macro
        // text besides its submenu, while STOCK names its menu both as command and as submenu.
        s.menus.push_back(menu("ORDERS", {entry("QUERY", "Query", "MAINMENU;", 6, "QUERYM"),
                                          entry("STOCK", "Stock", "STOCKM", 4, "STOCKM")}));
        s.menus.push_back(menu("QUERYM", {entry("RUN", "Run query", "1012", 1), entry("LIST", "List", "echo list", 3)}));
        s.menus.push_back(menu("STOCKM", {entry("ONE", "One", "1", 1), entry("TWO", "Two", "2", 1),
                                          entry("THREE", "Three", "3", 1), entry("FOUR", "Four", "4", 1)}));
        return s;
    }
};

TEST_F(MenuTest, ContextsAreCurrentLastInFirstOut)
{
    // The new context is made on top of c and becomes the current one; destroying it makes c
    // current again. The message that follows shows that c's own host callbacks still work after
    // the inner context is gone.
    pimgc inner = imad_create_context(c, f.common, 0);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(imad_current_context(), inner);
    EXPECT_EQ(imgc_get_int(inner, 79), 3);
    EXPECT_STREQ(static_cast<char *>(imgc_get_address(inner, 19)), "$apl$");
    EXPECT_EQ(imad_destroy_context(inner, 1), 0);
    EXPECT_EQ(imad_current_context(), c);
    imad_show_message(c, "hello");
    EXPECT_EQ(last(), "hello");
}

TEST_F(MenuTest, StoredReferenceNamesSegmentBasePlusOffset)
{
    // Six segments of 8 bytes, small enough that the limits of a reference can be worked out by
    // hand. The low byte of a reference is the segment's number, the bits above it the offset, and
    // the last argument is how many bytes must fit at that place.
    unsigned char bytes[6][8] = {};
    sif_piece pieces[6];
    for (int i = 0; i < 6; ++i) pieces[i] = {bytes[i], 8};
    sif_image image{};
    image.piece_count = 6;
    image.pieces = pieces;
    // 0x105 is segment 5, offset 1, so the address is bytes[5] + 1. In the cases below, offset 8
    // is the first byte outside an 8-byte segment, and a record of 8 bytes at offset 4 would need
    // 12. A reference that doesn't fit gives null instead of an address.
    EXPECT_EQ(imzlts_relocate_word(&image, 0x00000105, 1), bytes[5] + 1);
    EXPECT_EQ(imzlts_relocate_word(&image, 0x00000106, 1), nullptr);   // no segment 6
    EXPECT_EQ(imzlts_relocate_word(&image, 0x00000805, 1), nullptr);   // offset 8 of 8 bytes
    EXPECT_EQ(imzlts_relocate_word(&image, 0x00000405, 8), nullptr);   // record runs past the end
}

TEST_F(MenuTest, ModuleReadsMenusEntriesAndParameters)
{
    menu_module_desc s = orders();
    // The fields are name, prompt, hint, value, a string of Y and N switches, and width. As the
    // dialog tests below show, N in the first switch hides what is typed and Y in the second makes
    // the parameter required.
    s.params.push_back({"XY", "Prompt", "Hint", "abc", "YNNNN", 10});
    ASSERT_EQ(load(s), 0);
    imin *m = c->imgc_mdi;
    ASSERT_NE(m, nullptr);
    // Three menus with 2 + 2 + 4 entries, so the node store holds 8 in one run across the menus.
    EXPECT_EQ(m->menu_count, 3);
    EXPECT_EQ(m->node_count, 8);
    EXPECT_STREQ(m->element_store[2].name, "STOCKM");
    // STOCK names its submenu by text in the description; after loading, the entry points straight
    // at the element in the module's own store.
    EXPECT_EQ(m->node_store[1].submenu, &m->element_store[2]);
    imcm *stock = imsl_find_command_menu(c, "STOCKM");
    ASSERT_NE(stock, nullptr);
    // Entry numbers within a menu count from 1, so 4 is the last entry of STOCKM. Zero, a negative
    // number and one past the end give null, not a neighbouring entry.
    EXPECT_EQ(imlc_entry_at(c, stock, 4)->label, "Four");
    for (int32_t n : {0, -1, 5}) EXPECT_EQ(imlc_entry_at(c, stock, n), nullptr) << n;
    ASSERT_NE(m->params, nullptr);
    EXPECT_STREQ(m->params->value, "abc");
    EXPECT_EQ(imme_element_index(c, &m->element_store[2]), 2);
}

TEST_F(MenuTest, StartMenuTakenFromModuleUnlessItIsTheModulesName)
{
    menu_module_desc s = orders();
    // The module's name must be in the context before the load, since the start menu found in the
    // image is compared with it. When the two are equal the start menu stays empty and the flag
    // stays off; the second load, naming STOCKM, sets both.
    std::snprintf(c->imgc_mod, sizeof c->imgc_mod, "%s", "ORDERS");
    s.start_menu = "ORDERS";
    ASSERT_EQ(load(s), 0);
    EXPECT_STREQ(c->imgc_smn, "");
    EXPECT_FALSE(c->imgc_flg & IMGC_START_FROM_MODULE);
    s.start_menu = "STOCKM";
    ASSERT_EQ(load(s), 0);
    EXPECT_STREQ(c->imgc_smn, "STOCKM");
    EXPECT_TRUE(c->imgc_flg & IMGC_START_FROM_MODULE);
}

TEST_F(MenuTest, DamagedImagesAreRefused)
{
    // One row is one word overwritten in an otherwise good image: the segment, the offset in it
    // and the new value. The two rows with zeros are recognised by their text, since their place
    // must first be read from the image itself.
    struct damage {
        const char *what;
        uint32_t piece, offset, value;
    };
    const damage cases[] = {
        {"module record outside its segment", 1, 0, module_writer::reference(2, 0xFFFFF)},
        {"reference to a missing segment", 1, 0, module_writer::reference(9, 4)},
        {"count cell past the end", 1, 20, module_writer::reference(2, 0xFFFFF0)},
        {"menu chain that loops", 2, 0, 0},  // filled below
        {"entry count the chain lacks", 2, 0, 0},
    };
    for (const damage &d : cases) {
        module_writer w = menu_module(orders());
        if (std::string(d.what) == "menu chain that loops") {
            // The word at offset 4 of segment 1 is the reference to the first menu, stored low
            // byte first. Shifting out the segment byte leaves the menu's offset in segment 2, and
            // the word there is its link to the next menu. Writing the menu's own reference into
            // it makes a chain without an end, which the loader has to notice rather than follow.
            const uint32_t first = w.pieces[1][4] | w.pieces[1][5] << 8 | w.pieces[1][6] << 16 | w.pieces[1][7] << 24;
            w.put_word(2, first >> 8, first);  // the first menu's next is itself
        } else if (std::string(d.what) == "entry count the chain lacks") {
            const uint32_t first = w.pieces[1][4] | w.pieces[1][5] << 8 | w.pieces[1][6] << 16 | w.pieces[1][7] << 24;
            // The word 28 bytes into the menu's record is its entry count. ORDERS has two entries
            // chained, so a count of 7 promises five that the chain doesn't hold.
            w.put_word(2, (first >> 8) + 28, 7);
        } else {
            w.put_word(d.piece, d.offset, d.value);
        }
        const std::string path = scratch.path("bad.mmx");
        w.write(path, SIF_MENU);
        // Without this, the "damaged" message of an earlier row could satisfy the check for a row
        // that reported nothing.
        messages.clear();
        EXPECT_EQ(imlc_open_module(c, path.c_str(), nullptr), 1) << d.what;
        // A refused image leaves no module in the context, not even a partly read one.
        EXPECT_EQ(c->imgc_mdi, nullptr) << d.what;
        EXPECT_NE(last().find("damaged"), std::string::npos) << d.what;
    }
}

TEST_F(MenuTest, MacroTextsParseIntoQueuedCommands)
{
    // The parser returns 1 on success and puts the commands of one text in a chain hung on the
    // queue. EXIT takes no argument, so its text is null rather than empty.
    ASSERT_EQ(imad_parse_macro_text(c, "EXIT;"), 1);
    ASSERT_NE(c->imgc_que, nullptr);
    EXPECT_EQ(c->imgc_que->chain->code, 24);
    EXPECT_EQ(c->imgc_que->chain->text, nullptr);
    EXPECT_EQ(c->imgc_que->chain->next, nullptr);
    // This text is parsed but not run, so its list is freed here; otherwise it would still lie
    // behind the lists that the next checks look at.
    imad_free_command_lists(c, &c->imgc_que);

    // A single ";" ends a command, and a doubled one stands for a ";" inside the argument: "echo
    // a;;b;" becomes the one command "echo a;b".
    ASSERT_EQ(imad_parse_macro_text(c, "OSCMD echo a;;b;"), 1);
    EXPECT_STREQ(c->imgc_que->chain->text, "echo a;b");
    // A second text runs before the rest of the first.
    ASSERT_EQ(imad_parse_macro_text(c, "WHERE;"), 1);
    // WHERE (11002) was parsed last and stands at the head; OSCMD (11007), parsed before it, has
    // moved to the next place. The queue is thus a stack of texts, with the commands inside one
    // text kept in their written order.
    EXPECT_EQ(c->imgc_que->chain->code, 11002);
    EXPECT_EQ(c->imgc_que->next->chain->code, 11007);

    struct refusal {
        const char *text;
        int32_t message;
        const char *argument;
    };
    // An unknown name gives 235 even when good commands precede it, and an empty text gives 236.
    // WHERE takes no argument, so both an argument and a missing ";" give 237. OSCMD does take
    // one, and its missing ";" gives 234. The two messages name the command in both its long and
    // its short form.
    for (const refusal &r : {refusal{"WHERE; REDISP; NOSUCH;", 235, "NOSUCH"}, refusal{"", 236, ""},
                             refusal{"WHERE x;", 237, "WHERE_DISPLAY/WHERE"}, refusal{"OSCMD dir", 234, "OS_COMMAND/OSCMD"},
                             refusal{"WHERE", 237, "WHERE_DISPLAY/WHERE"}}) {
        // A good command is queued first, so that the null queue after the refusal shows that
        // commands of earlier texts are dropped too, not just those of the bad one.
        ASSERT_EQ(imad_parse_macro_text(c, "WHERE;"), 1);
        EXPECT_EQ(imad_parse_macro_text(c, r.text), 0) << r.text;
        EXPECT_EQ(c->imgc_que, nullptr) << r.text;  // everything queued is gone
        char expected[80];
        EXPECT_STREQ(c->imgc_msg, imad_format_message(c, r.message, expected, sizeof expected, r.argument)) << r.text;
    }
}

TEST_F(MenuTest, ExitInsideAFormIsRefused)
{
    c->imgc_flg |= IMGC_EMBEDDED;
    ASSERT_EQ(imad_parse_macro_text(c, "EXIT;"), 1);
    // The call itself returns 1 although EXIT was refused; the refusal shows in imgc_code, which
    // becomes -7, and in message 241 followed by the command's two names. A caller must therefore
    // look at the code and not rely on the result alone.
    EXPECT_EQ(imad_run_next_command(c, c->imgc_que), 1);
    EXPECT_EQ(c->imgc_code, -7);
    EXPECT_EQ(last(), text(241) + " EXIT_MENU/EXIT");
    ASSERT_EQ(imad_parse_macro_text(c, "NEWUSER u/;"), 1);
    EXPECT_EQ(imlc_run_command(c), 0);
    // A user name with a slash but nothing after it is refused before any logon is tried. The
    // third argument is the length of the text: 2 for "u/", 11 for "scott/tiger".
    EXPECT_EQ(imsm_newuser_argument(c, "u/", 2), 0);
    EXPECT_EQ(imsm_newuser_argument(c, "scott/tiger", 11), 1);
}

TEST_F(MenuTest, ReferencesAreSubstituted)
{
    // The blanks on both sides are there to show that a value is trimmed when it replaces its
    // reference.
    std::snprintf(c->imgc_un, sizeof c->imgc_un, "%s", "  abc  ");
    char out[64];
    struct row {
        const char *in, *out;
    };
    // Names match without regard to case. An unknown reference and a lone "&" at the end stay as
    // typed, so ordinary text with an ampersand comes through. References that touch are both
    // replaced, since a name is two characters long and needs no separator.
    for (const row &r : {row{"run &un now", "run abc now"}, row{"&XY stays", "&XY stays"}, row{"end &", "end &"},
                         row{"&UN&un", "abcabc"}}) {
        EXPECT_STREQ(imlc_substitute_params(c, r.in, out, sizeof out), r.out) << r.in;
    }
    // The whole result would be "x abc y", 7 characters. Six bytes hold 5 characters and the
    // terminator, so the text is cut to "x abc". With the last argument 1 a cut result is refused,
    // and null comes back instead.
    char small[6];
    EXPECT_STREQ(imlc_substitute_params(c, "x &UN y", small, sizeof small), "x abc");
    EXPECT_EQ(imlc_substitute_params(c, "x &UN y", small, sizeof small, 1), nullptr);
}

TEST_F(MenuTest, AssignChecksNamesAndValues)
{
    menu_module_desc s = orders();
    // A required parameter that already has a value, so that a refused assignment can be told from
    // one that emptied it.
    s.params.push_back({"RQ", "", "", "kept", "YYNNN", 10});
    ASSERT_EQ(load(s), 0);
    // The password can't be set through ASSIGN, whatever the value.
    EXPECT_EQ(imsm_assign_argument(c, "PW=secret", 9), 0);
    // SO holds 40 characters: the 50 given are cut to 40 and the assignment still counts as done,
    // unlike the refusals around it.
    const std::string long_value(50, 'x');
    const std::string assign = "SO=" + long_value;
    EXPECT_EQ(imsm_assign_argument(c, assign.c_str(), int32_t(assign.size())), 1);
    EXPECT_EQ(std::string(c->imgc_so), std::string(40, 'x'));  // SO keeps the case typed
    // Blanks count as empty, so they are refused for a required parameter and the old value stays.
    // The name QQ below belongs to no parameter and is refused as well.
    EXPECT_EQ(imsm_assign_argument(c, "RQ=   ", 6), 0);
    EXPECT_STREQ(c->imgc_mdi->params->value, "kept");
    EXPECT_EQ(imsm_assign_argument(c, "QQ=1", 4), 0);
    std::snprintf(c->imgc_pw, sizeof c->imgc_pw, "%s", "tiger");
    // The display form of the password has one asterisk per character: the five letters of "tiger"
    // give five.
    EXPECT_EQ(imlc_param_display(c, c->imgc_prm[IMPRM_PW]), "*****");
    // Echo mode shows each command before it runs, the password as asterisks.
    ASSERT_EQ(imad_parse_macro_text(c, "DEBUG; ASSIGN XX=&PW;"), 1);
    // The run ends with 0 because no parameter XX is loaded, so ASSIGN fails. Its failure message
    // is the last one, and the echo of the command stands just before it, which is why the next
    // check looks at the last but one.
    EXPECT_EQ(imlc_run_command(c), 0);
    EXPECT_EQ(last(), text(238).substr(0, text(238).find('%')) + "ASSIGN failed.");
    EXPECT_EQ(messages[messages.size() - 2], "ASSIGN XX=*****");
    // Looks through the whole record, not just the echo, so the password can't slip out in the
    // failure message either.
    for (const std::string &m : messages) EXPECT_EQ(m.find("tiger"), std::string::npos) << m;
}

TEST_F(MenuTest, ParameterCommandsCollectTheirFields)
{
    menu_module_desc s = orders();
    s.params.push_back({"AA", "", "", "one", "YNNNN", 10});
    s.params.push_back({"BB", "", "", "", "YYNNN", 10});
    // A menu's parameter list is a run of two-letter names without separators: "AAZZ" is AA and
    // ZZ. No parameter ZZ is loaded, so MENUPARM fails with message 208 naming it.
    s.menus[2].params = "AAZZ";
    ASSERT_EQ(load(s), 0);
    ASSERT_EQ(imad_build_menus(c), 1);
    // MENUPARM works on the current menu, so STOCKM has to be entered first; entering in turn
    // needs the menus built.
    ASSERT_EQ(imad_enter_menu(c, &c->imgc_mdi->element_store[2]), 1);
    ASSERT_EQ(imad_parse_macro_text(c, "MENUPARM;"), 1);
    EXPECT_EQ(imlc_run_command(c), 0);
    char expected[80];
    EXPECT_EQ(last(), imad_format_message(c, 208, expected, sizeof expected, "ZZ"));
    ASSERT_EQ(imad_parse_macro_text(c, "ASSIGN SO=2; ASK &AA &SO &UN;"), 1);
    EXPECT_EQ(imlc_run_command(c), 1);
    // The collected fields are counted in imgc_pr1 and listed in imgc_lpa in the order they were
    // asked for. UN was the third name in the command and is left out of both.
    EXPECT_EQ(c->imgc_pr1, 2);  // AA and SO; UN is never asked
    EXPECT_EQ(c->imgc_lpa[0]->name, "AA");
    EXPECT_EQ(c->imgc_lpa[1]->name, "SO");
    // Every user parameter: BB is required and empty, so the dialog does not end accepted.
    ASSERT_EQ(imad_parse_macro_text(c, "APLPARM;"), 1);
    EXPECT_EQ(imlc_run_command(c), 0);
    // APLPARM collects the module's own parameters, AA and BB, and leaves out built-in ones such
    // as SO. The count is kept although the command returned 0, as the fields were gathered before
    // the empty required one was found.
    EXPECT_EQ(c->imgc_pr1, 2);
    EXPECT_EQ(last(), imad_format_message(c, 210, expected, sizeof expected, "BB"));
    // In the pull-down style MENUPARM is refused outright with message 200, before its parameter
    // list matters.
    c->imgc_flg |= IMGC_PULLDOWN;
    ASSERT_EQ(imad_parse_macro_text(c, "MENUPARM;"), 1);
    EXPECT_EQ(imlc_run_command(c), 0);
    EXPECT_EQ(last(), text(200));
}

TEST_F(MenuTest, HostCommandsNeedThePrivilegeAndQuoteValues)
{
    menu_module_desc s = orders();
    s.params.push_back({"XX", "", "", "", "YNNYN", 40});
    ASSERT_EQ(load(s), 0);
    // If the value reached the shell unquoted, its "; touch" part would run as a second command
    // and create this file. The file's absence after the run is the proof that the value was
    // passed as one word.
    const std::string marker = scratch.path("marker");
    const std::string value = "x; touch " + marker;
    // Written straight into the parameter's store, 40 characters of width plus the terminator, so
    // the value's path into the command is tested apart from ASSIGN.
    std::snprintf(c->imgc_mdi->params->value, 41, "%s", value.c_str());
    ASSERT_EQ(imad_parse_macro_text(c, "OSCMD echo &XX;"), 1);
    // Without IMGC_OSCMD the command fails and the host callback isn't reached at all. The same
    // text succeeds once the flag is set, so it is the flag alone that decides.
    EXPECT_EQ(imlc_run_command(c), 0);  // no host-command privilege
    EXPECT_TRUE(commands.empty());
    c->imgc_flg |= IMGC_OSCMD;
    ASSERT_EQ(imad_parse_macro_text(c, "OSCMD echo &XX;"), 1);
    EXPECT_EQ(imlc_run_command(c), 1);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(access(marker.c_str(), F_OK), -1);
}

// CLRSTACK drops what is still queued: the host command after it never runs. DISP and NODISP
// turn the screen's synchronisation after each command on and off, and REDISP shows the menus
// again; each succeeds, so the commands after it run.
TEST_F(MenuTest, QueueAndDisplaySwitchesDoWhatTheyName)
{
    ASSERT_EQ(load(orders()), 0);
    c->imgc_flg |= IMGC_OSCMD;
    ASSERT_EQ(imad_parse_macro_text(c, "OSCMD echo a; CLRSTACK; OSCMD echo b;"), 1);
    // The loop returns 1 and leaves the queue empty: "echo a" ran, CLRSTACK dropped the rest, and
    // "echo b" went with it.
    EXPECT_EQ(imsm_run_menu_loop(c), 1);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(c->imgc_que, nullptr);
    ASSERT_EQ(imad_parse_macro_text(c, "DISP; REDISP; OSCMD echo c;"), 1);
    EXPECT_EQ(imsm_run_menu_loop(c), 1);
    EXPECT_TRUE(c->imgc_flg & IMGC_DISPLAY);
    ASSERT_EQ(imad_parse_macro_text(c, "NODISP; OSCMD echo d;"), 1);
    EXPECT_EQ(imsm_run_menu_loop(c), 1);
    EXPECT_FALSE(c->imgc_flg & IMGC_DISPLAY);
    // The count runs over the three texts: a, c and d reached the host, b did not.
    EXPECT_EQ(commands.size(), 3u);
}

TEST_F(MenuTest, FullScreenListsNumberAndWrap)
{
    menu_module_desc s = orders();
    // Kind 2 with a common group name makes ONE and TWO a radio pair; THREE and FOUR stay plain
    // entries. The flag for the full-screen style is set before the menus are built, because the
    // build makes the lists checked below.
    s.menus[2].entries[0].kind = 2;
    s.menus[2].entries[0].group = "G";
    s.menus[2].entries[1].kind = 2;
    s.menus[2].entries[1].group = "G";
    c->imgc_flg |= IMGC_FULLSCREEN;
    ASSERT_EQ(load(s), 0);
    ASSERT_EQ(imad_build_menus(c), 1);
    imfs *r = c->imgc_mdi->element_store[2].idy->mnu;
    ASSERT_NE(r, nullptr);
    // With nothing chosen, the first entry of a group starts out marked. A label is made of the
    // mark, the number and the entry's text.
    EXPECT_EQ(std::string(r->imfs_ent[0].label), " (o)   1. One");
    EXPECT_EQ(std::string(r->imfs_ent[1].label), " ( )   2. Two");
    // Choosing the second entry of the pair also clears the first one's mark; the labels are
    // rewritten, since the mark is part of their text.
    imtofs_toggle(c, r, 1);
    EXPECT_EQ(std::string(r->imfs_ent[0].label), " ( )   1. One");
    EXPECT_EQ(std::string(r->imfs_ent[1].label), " (o)   2. Two");
    // The first entry is chosen again before the second is hidden. Hiding leaves the record where
    // it is but takes away its number: array places 2 and 3 now carry the numbers 2 and 3, and the
    // item count falls to 3.
    imtofs_toggle(c, r, 0);
    imtofs_set_hidden(c, &r->imfs_ent[1], 0, r);
    EXPECT_EQ(imtofs_item_count(r), 3);
    EXPECT_EQ(r->imfs_ent[2].number, 2);
    EXPECT_EQ(r->imfs_ent[3].number, 3);
    // imfs_cur counts visible numbers, not array places. Code 7 moves down and code 6 up, so from
    // 3, the last visible one, down goes to 1, and up from there returns to 3.
    r->imfs_cur = 3;
    imtofs_move(c, r, 7);
    EXPECT_EQ(r->imfs_cur, 1);
    imtofs_move(c, r, 6);
    EXPECT_EQ(r->imfs_cur, 3);

    imfs *top = c->imgc_mdi->element_store[0].idy->mnu;
    EXPECT_EQ(std::string(top->imfs_ent[0].label), "  1. Query");
    // The lines are the title, the entries and the prompt with the number of the current entry,
    // here 1.
    EXPECT_EQ(imtofs_lines(c, top, "Orders"),
              (std::vector<std::string>{"Orders", "  1. Query", "  2. Stock", text(113) + " 1"}));

    // The number typed at the prompt chooses among the visible entries; "menu-n" names the menu.
    std::vector<int32_t> ran;
    // The callback is a lambda without captures, so it can't see the local vector; the static
    // pointer is set to it before the lambda is used. Each engine command returns 0 and leaves its
    // code in the vector.
    static std::vector<int32_t> *seen;
    seen = &ran;
    c->host.engine_command = [](void *, int32_t code) {
        seen->push_back(code);
        return 0;
    };
    ASSERT_EQ(imad_enter_menu(c, &c->imgc_mdi->element_store[2]), 1);
    // The list and the module's entry keep their own hidden state, so TWO is hidden here as well.
    // Of the visible entries ONE, THREE and FOUR, the number 2 then means THREE, whose command is
    // 3.
    c->imgc_mdi->node_store[5].hidden = 1;  // TWO, hidden above in the list
    EXPECT_EQ(imtofs_accept_text(c, r, "2"), 1);
    EXPECT_EQ(imtofs_accept_text(c, r, "STOCKM-1"), 1);
    // Three entries are visible, so 4 chooses nothing and gives message 203, even though the menu
    // has four entries.
    EXPECT_EQ(imtofs_accept_text(c, r, "4"), 0);
    EXPECT_EQ(last(), text(203));
    EXPECT_EQ(ran, (std::vector<int32_t>{3, 1}));
    // A menu's name enters it; with a starting menu named by the form, names are refused.
    EXPECT_EQ(imtofs_accept_text(c, r, "queryM"), 1);
    EXPECT_STREQ(c->imgc_cmu->name, "QUERYM");
    // A starting menu without IMGC_START_FROM_MODULE is one that didn't come from the module. In
    // that state a menu's name typed at the prompt is refused with message 248, though the same
    // kind of input worked just above.
    std::snprintf(c->imgc_smn, sizeof c->imgc_smn, "%s", "ORDERS");
    c->imgc_flg &= ~IMGC_START_FROM_MODULE;
    EXPECT_EQ(imtofs_accept_text(c, r, "STOCKM"), 0);
    EXPECT_EQ(last(), text(248));
}

TEST_F(MenuTest, MenuLevelsAndBackgroundEntries)
{
    menu_module_desc s = orders();
    s.menus.push_back(menu("BGM", {entry("B1", "B1", "WHERE;", 6), entry("B2", "B2", "WHERE;", 6)}));
    ASSERT_EQ(load(s), 0);
    ASSERT_EQ(imad_build_menus(c), 1);
    imme *stock = &c->imgc_mdi->element_store[2];
    // Nine levels fit, and the same menu may take several of them. The tenth is refused with 0 and
    // message 202, and the levels already entered are left as they were.
    for (int32_t i = 0; i < 9; ++i) ASSERT_EQ(imad_enter_menu(c, stock), 1) << i;
    EXPECT_EQ(imad_enter_menu(c, stock), 0);
    EXPECT_EQ(std::string(c->imgc_msg), text(202));
    // The depth is set to 1 by hand so that PRVMENU leaves the last level: the depth becomes 0 and
    // the state goes to 2, where an application is chosen.
    c->imgc_dep = 1;
    ASSERT_EQ(imad_parse_macro_text(c, "PRVMENU;"), 1);
    EXPECT_EQ(imlc_run_command(c), 1);
    EXPECT_EQ(c->imgc_state, 2);
    EXPECT_EQ(c->imgc_dep, 0);
    // The digit after BGM is the number of a background entry. The menu has two, so 3 fails with
    // message 204 and 2 runs.
    ASSERT_EQ(imad_parse_macro_text(c, "BGM3;"), 1);
    EXPECT_EQ(imlc_run_command(c), 0);
    EXPECT_EQ(std::string(c->imgc_msg), text(204));
    ASSERT_EQ(imad_parse_macro_text(c, "BGM2;"), 1);
    EXPECT_EQ(imlc_run_command(c), 1);
}

TEST_F(MenuTest, EntriesFollowTheUsersRoles)
{
    menu_module_desc s = orders();
    // Role numbers in an entry count from 1 in this list: 1 is CLERK, 2 is MANAGER. The user holds
    // CLERK, so ONE is left out, TWO is shown but disabled because it asks to be shown without
    // privilege, and THREE and FOUR are enabled. One matching role is enough for FOUR.
    s.roles = {"CLERK", "MANAGER"};
    s.role_security = 1;
    s.menus[2].entries[0].roles = {2};
    s.menus[2].entries[1].roles = {2};
    s.menus[2].entries[1].shown_without_privilege = true;
    s.menus[2].entries[2].roles = {1};
    s.menus[2].entries[3].roles = {1, 2};
    ASSERT_EQ(load(s), 0);
    // The role record is handed to the context through imgc_rol and isn't deleted by the test.
    auto *clerk = new imrole{};
    std::snprintf(clerk->name, sizeof clerk->name, "%s", "CLERK");
    c->imgc_rol = clerk;
    c->imgc_flg |= IMGC_PULLDOWN;
    for (int k = 0; k < 2; ++k)
        for (auto &e : s.menus[static_cast<size_t>(k)].entries) e.roles = {1};
    imad_build_menus(c);
    // The display's items hold what is shown, so their places differ from those of the module's
    // entries: with ONE left out, place 0 is TWO.
    imme_display *d = c->imgc_mdi->element_store[2].idy;
    ASSERT_EQ(d->items.size(), 3u);  // ONE is not shown at all
    EXPECT_STREQ(d->items[0]->label.text, "Two");
    EXPECT_EQ(d->items[0]->enabled, 0);
    EXPECT_EQ(d->items[1]->enabled, 1);
    EXPECT_EQ(d->items[2]->enabled, 1);
}

TEST_F(MenuTest, KeysOfMenuWindowsBecomeMenuCommands)
{
    ASSERT_EQ(load(orders()), 0);
    ASSERT_EQ(imad_build_menus(c), 1);
    ASSERT_EQ(imad_enter_menu(c, &c->imgc_mdi->element_store[2]), 1);
    // WHERE turns its flag over, so the flag is cleared first to make the change visible.
    c->imgc_flg &= ~IMGC_WHERE;
    EXPECT_EQ(imte_run_window_code(c, 11002, nullptr), 1);  // WHERE
    EXPECT_TRUE(c->imgc_flg & IMGC_WHERE);
    EXPECT_EQ(imte_run_window_code(c, 77, nullptr), 0);     // an engine key function: ignored
    EXPECT_EQ(imte_run_window_code(c, 1002, nullptr), 1);   // Exit: the menu's EXIT
    EXPECT_TRUE(c->imgc_flg & IMGC_LEAVE);
    // Entry 1 exists but its description carries no help, which gives message 215. Entry 9 lies
    // past the menu's four entries and gives 220. Both return 0.
    EXPECT_EQ(imlc_show_entry_help(c, c->imgc_mdi->element_store[2].commands, 1), 0);
    EXPECT_EQ(last(), text(215));
    EXPECT_EQ(imlc_show_entry_help(c, c->imgc_mdi->element_store[2].commands, 9), 0);
    EXPECT_EQ(last(), text(220));
}

TEST_F(MenuTest, ThreeFailedLogonsEndTheMenu)
{
    int calls = 0;
    // A logon that fails each time and counts its calls through the data pointer it is handed.
    auto fails = [](void *data, const char *, const char *) -> int32_t {
        ++*static_cast<int *>(data);
        return 1;
    };
    std::snprintf(c->imgc_pw, sizeof c->imgc_pw, "%s", "wrong");
    // After the third failure the loop gives up with 0 and sets the code to 24, the same code that
    // EXIT parses to. It also wipes the password, so none is left in the context once the menu
    // ends.
    EXPECT_EQ(imzlts_logon_loop(c, fails, &calls), 0);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(c->imgc_code, 24);
    EXPECT_EQ(last(), text(213));
    EXPECT_STREQ(c->imgc_pw, "");
}

TEST_F(MenuTest, DatabaseErrorsAreCutAtTheirFirstLine)
{
    imad_database_error(c, "ORA-00942: no such table\nsecond line");
    EXPECT_STREQ(c->imgc_msg, "ORA-00942: no such table");
    // A single long line is cut as well: 78 of the 100 characters are kept.
    imad_database_error(c, std::string(100, 'e').c_str());
    EXPECT_EQ(std::strlen(c->imgc_msg), 78u);
}

TEST_F(MenuTest, AttributesDecodeByLength)
{
    std::string v;
    // An attribute is its key, " = ", the length of the value, "|" and the value, and the next key
    // follows with no separator. "Orders|Stock" is 12 characters, so its own "|" belongs to the
    // value, and the "1" right after "/app" is not taken into the 4 characters of the directory.
    const std::string t = "1=1431 = 4|/app1=1428 = 12|Orders|Stock1=868 = 3|ORD";
    EXPECT_EQ(imad_decode_attribute(t.data(), t.size(), "1=1428", &v), 1);
    EXPECT_EQ(v, "Orders|Stock");
    EXPECT_EQ(imad_decode_attribute(t.data(), t.size(), "1=1431", &v), 1);
    EXPECT_EQ(v, "/app");
    // A key that isn't there gives 0, and a flag that isn't there reads as 0, the same as one
    // stored as off.
    EXPECT_EQ(imad_decode_attribute(t.data(), t.size(), "1=1434", &v), 0);
    EXPECT_EQ(imad_decode_flag(t.data(), t.size(), "1=1383"), 0);
}

TEST_F(MenuTest, ABarMenuWithCommandsBelowItsStartAsksWhetherToGoOn)
{
    ASSERT_EQ(icvbaf_start_ui(f.common, 0x36F, 0, nullptr, "Menus", nullptr, nullptr, 1), 0);
    // A check entry below the starting menu, which a bar cannot show.
    menu_module_desc s = orders();
    menu_entry_desc check = entry("AUTO", "Auto refresh", "1013", 1);
    check.kind = 1;
    s.menus[1].entries.push_back(check);
    c->imgc_flg |= IMGC_BAR;
    ASSERT_EQ(load(s), 0);
    struct row {
        int32_t pressed, built;
    };
    for (const row &r : {row{2, 0}, row{1, 1}}) {
        // The answer has to be scripted before the build, since the question is asked and answered
        // inside it. Cancel makes the build fail; Continue lets it succeed without the entry. A
        // false result from win_take_dialog_answer means the scripted answer was used up.
        win_script_dialog_answer(r.pressed);  // 1 "Continue", 2 "Cancel"
        EXPECT_EQ(imad_build_menus(c), r.built);
        EXPECT_FALSE(win_take_dialog_answer(nullptr));  // the question was asked
        // Without giving up the display, the second row would meet the state left by the first
        // instead of building afresh.
        imad_free_display(c);
    }
    icvbaf_shutdown_ui(f.common);
}

TEST_F(MenuTest, PullDownBarReachesTheToolkit)
{
    forms_toolkit tk(f.engine);
    ASSERT_NE(tk.context, nullptr);
    c->imgc_flg |= IMGC_PULLDOWN;
    ASSERT_EQ(load(orders()), 0);
    ASSERT_EQ(imad_build_menus(c), 1);
    ASSERT_EQ(imad_attach_menu_bar(c, tk.context, nullptr), 0);
    ui_menu_description bar{};
    ASSERT_EQ(uiwsgm(tk.context, &bar), 0);
    // The item count is in the low 16 bits of nitems, so the upper bits are masked off before
    // comparing.
    ASSERT_EQ(bar.nitems & 0xFFFF, 2);
    EXPECT_STREQ(bar.items[0]->label.text, "Query");
    ASSERT_EQ(bar.items[0]->submenu.nitems & 0xFFFF, 2);
    EXPECT_STREQ(bar.items[0]->submenu.items[0]->label.text, "Run query");
    // An item's identifier is IMAD_ENTRY_BASE plus the entry's place in the module: RUN is at
    // place 2, which gives 11052.
    EXPECT_EQ(bar.items[0]->submenu.items[0]->id, 11052);
    // Releases what uiwsgm filled in. The display is then given up while the toolkit still exists,
    // because tk goes at the end of this body and the fixture destroys c later.
    uimnf(tk.context, &bar);
    imad_free_display(c);
}

// ---- the application list from real databases

class ApplicationList : public MenuTest, public testing::WithParamInterface<std::string> {
protected:
    // The schema's name stays empty for sqlite and when no server is named; TearDown uses that to
    // tell whether there is a schema to drop.
    std::string file, pg, schema;
    // The statement is put between double quotes on the command line, so the SQL passed in here
    // must use single quotes for its strings and contain no double quotes.
    std::string shell(const std::string &sql)
    {
        if (GetParam() == "sqlite") return forms_shell("sqlite3 " + file + " \"" + sql + "\"");
        return forms_shell("psql \"" + pg + "\" -qAt -v ON_ERROR_STOP=1 -c \"" + sql + "\"");
    }
    // GTEST_SKIP returns from here and the body isn't run, but TearDown still is, so what it does
    // must also work without tables or a connection.
    void SetUp() override
    {
        MenuTest::SetUp();
        file = scratch.path("objects.db");
        if (GetParam() == "postgres") {
            const char *server = std::getenv("QUENDAL_PG");
            if (!server) GTEST_SKIP() << "QUENDAL_PG names no PostgreSQL server";
            // The tables lie in a schema of this run's own: the test server may be shared with
            // a copy of the suite from another build tree, whose tables of these names are its own.
            schema = "menu_objects_" + std::to_string(getpid());
            // The schema is dropped and created over the plain connection. After that, search_path
            // is added to the same string, which both psql and the program's own connection use,
            // so the unqualified table names below resolve inside the schema on either side.
            pg = server;
            shell("drop schema if exists " + schema + " cascade");
            shell("create schema " + schema);
            pg += " options='-c search_path=" + schema + "'";
        }
        // The view goes before the table it reads, as PostgreSQL refuses to drop a table that a
        // view depends on.
        shell("drop view if exists BVN45_ENABLED_ROLES");
        shell("drop table if exists BVN45_ROLES");
        shell("drop table if exists BVN45_OBJECT");
        shell("create table BVN45_OBJECT (NAME varchar(30), OBJECTTYPE integer, MODID integer, SCOPE2 integer, "
              "TEXTDATA1 varchar(255), TEXTDATA2 varchar(255), TEXTDATA3 varchar(255), TEXTDATA4 varchar(255))");
        // Roles lie in a table behind the view, so a test can take the user's roles away with a
        // plain delete while the runtime goes on reading the view.
        shell("create table BVN45_ROLES (ROLE varchar(30), FLAG integer)");
        shell("create view BVN45_ENABLED_ROLES as select ROLE, FLAG from BVN45_ROLES");
        // Rows of type 17 are modules and rows of type 22 are role grants, joined by MODID. ORDERS
        // has attribute 1383 at 0 and is open to everyone; PAYROLL and SECRET have it at 1 and
        // need a role. MANAGER is granted module 2, PAYROLL, and AUDIT module 3, SECRET. ORDERS
        // spreads its attributes over three text columns, so they have to be read together.
        shell("insert into BVN45_OBJECT values "
              "('ORDERS', 17, 1, null, '1=1431 = 4|/app1=1428 = 12|Orders|Stock', '1=868 = 3|ORD1=1434 = 10|orders.mmx', "
              "'1=1383 = 0', null), "
              "('PAYROLL', 17, 2, null, '1=1428 = 7|Payroll1=1383 = 1', null, null, null), "
              "('MANAGER', 22, 2, null, null, null, null, null), "
              "('SECRET', 17, 3, null, '1=1428 = 6|Secret1=1383 = 1', null, null, null), "
              "('AUDIT', 22, 3, null, null, null, null, null)");
        // The user gets MANAGER and not AUDIT, so SECRET must stay out of reach. The flags 6 are
        // the bits 2 and 4, without bit 1.
        shell("insert into BVN45_ROLES values ('MANAGER', 6)");
        const std::string connect = GetParam() == "sqlite" ? "scott/tiger@sqlite:" + file : "quendal@pg:" + pg;
        ASSERT_EQ(precomp_connect(connect.c_str(), uint16_t(connect.size())), 0);
    }
    void TearDown() override
    {
        // The program's session ends first, because a transaction still open there could hold
        // locks that make the drop of the schema wait.
        precomp_logoff();
        if (!schema.empty())
            shell("drop schema " + schema + " cascade");
        MenuTest::TearDown();
    }
    // Walks the linked list in order, which keeps the closing exit row at the end of the result.
    std::vector<std::string> labels() const
    {
        std::vector<std::string> out;
        for (imapl_entry *e = c->imgc_apr->first; e; e = e->next) out.push_back(e->label);
        return out;
    }
};

TEST_P(ApplicationList, ReadsOneModuleByName)
{
    // The stored name is in capitals, so finding it from "orders" shows that case is ignored. The
    // second argument 1 asks for the one named module, 0 for the whole list.
    std::snprintf(c->imgc_mod, sizeof c->imgc_mod, "%s", "orders");
    ASSERT_EQ(imad_load_application_list(c, 1), 1) << c->imgc_msg;
    // The second row is the exit row that the runtime adds after the modules; its command is
    // "EXIT;". The stored file "orders.mmx" comes back without its extension.
    EXPECT_EQ(c->imgc_apr->count, 2);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Orders|Stock", text(115)}));
    imapp *app = c->imgc_apr->first->module;
    EXPECT_STREQ(app->name, "ORDERS");
    EXPECT_STREQ(app->directory, "/app");
    EXPECT_STREQ(app->short_name, "ORD");
    EXPECT_STREQ(app->file, "orders");
    EXPECT_EQ(c->imgc_apr->first->next->command, "EXIT;");
    std::snprintf(c->imgc_mod, sizeof c->imgc_mod, "%s", "NOSUCH");
    EXPECT_EQ(imad_load_application_list(c, 1), 0);
    EXPECT_EQ(std::string(c->imgc_msg), text(249).substr(0, text(249).find('%')) + "NOSUCH is not available.");
}

TEST_P(ApplicationList, ReadsOpenModulesAndThoseARoleGrants)
{
    ASSERT_EQ(imad_load_application_list(c, 0), 1) << c->imgc_msg;
    std::vector<std::string> got = labels();
    // The modules may come from the database in either order, so they are sorted before comparing.
    // The last element is kept out of the sort, since the exit row has to be last and sorting it
    // in would hide a misplaced one.
    std::sort(got.begin(), got.end() - 1);
    // ORDERS is open and PAYROLL comes through the role MANAGER. SECRET is missing, as its grant
    // is to a role the user lacks.
    EXPECT_EQ(got, (std::vector<std::string>{"Orders|Stock", "Payroll", text(115)}));
    EXPECT_TRUE(c->imgc_flg & IMGC_ALL_APPS);
    // In the full-screen style the list is numbered.
    c->imgc_flg |= IMGC_FULLSCREEN;
    std::snprintf(c->imgc_mod, sizeof c->imgc_mod, "%s", "orders");
    ASSERT_EQ(imad_load_application_list(c, 1), 1) << c->imgc_msg;
    // The list by itself is only data; in the full-screen style the same call also makes a menu
    // out of it, imgc_alm, whose lines carry numbers.
    ASSERT_NE(c->imgc_alm, nullptr);
    EXPECT_EQ(imtofs_lines(c, c->imgc_alm->idy->mnu, c->imgc_apr->title),
              (std::vector<std::string>{text(108), "  1. Orders|Stock", "  2. " + text(115), text(113) + " 1"}));
}

TEST_P(ApplicationList, RolesGrantPrivilegesOrRefuse)
{
    // Here 0 means that roles were found and 1 that there were none, the reverse of the load
    // functions below, which return 1 on success.
    ASSERT_EQ(imlc_load_roles(c), 0) << c->imgc_msg;
    ASSERT_NE(c->imgc_rol, nullptr);
    EXPECT_STREQ(c->imgc_rol->name, "MANAGER");
    std::snprintf(c->imgc_mod, sizeof c->imgc_mod, "%s", "PAYROLL");
    ASSERT_EQ(imad_load_application_by_role(c), 1) << c->imgc_msg;
    // One byte per privilege bit, in the order 1, 2, 4. The role's flags 6 lack bit 1 and have the
    // other two, which gives 0, 1, 1.
    const uint8_t *p = c->imgc_apr->first->module->privilege;
    EXPECT_EQ(std::vector<int>(p, p + 3), (std::vector<int>{0, 1, 1}));

    auto *role = new imrole{};
    std::snprintf(role->name, sizeof role->name, "%s", "AUDIT");
    // The list read from the database is freed before the pointer is overwritten, or its records
    // would be lost.
    imad_free_role_list(c);
    c->imgc_rol = role;
    // AUDIT is granted another module, so PAYROLL is refused with message 214 and the role list is
    // cleared. A caller can't go on using the roles after a refusal.
    EXPECT_EQ(imad_load_application_by_role(c), 0);
    EXPECT_EQ(last(), text(214));
    EXPECT_EQ(c->imgc_rol, nullptr);

    shell("delete from BVN45_ROLES");
    std::snprintf(c->imgc_mod, sizeof c->imgc_mod, "%s", "PAYROLL");
    EXPECT_EQ(imlc_load_roles(c), 1);
    EXPECT_TRUE(c->imgc_flg & IMGC_NO_ROLES);
    // The module's name stands where the message text has its "%", which shows that message 249
    // was filled in with this name.
    EXPECT_EQ(std::string(c->imgc_msg).find("PAYROLL"), text(249).find('%'));
}

TEST_P(ApplicationList, MissingTableGivesItsMessage)
{
    shell("drop view BVN45_ENABLED_ROLES");
    shell("drop table BVN45_OBJECT");
    EXPECT_EQ(imad_load_application_list(c, 0), 0);
    // A missing table has a message of its own, 256, in place of the database's error text. It is
    // compared up to 79 characters because the message field holds no more of it.
    EXPECT_EQ(std::string(c->imgc_msg), text(256).substr(0, 79));
}

TEST_P(ApplicationList, OtherDatabaseErrorsGiveTheirFirstLine)
{
    shell("drop view BVN45_ENABLED_ROLES");
    shell("drop table BVN45_OBJECT");
    // The table exists but lacks the text columns, so the query fails for another reason than a
    // missing table. The view is made again, so that the columns are the one thing wrong.
    shell("create table BVN45_OBJECT (NAME varchar(30), OBJECTTYPE integer, MODID integer, SCOPE2 integer)");
    shell("create view BVN45_ENABLED_ROLES as select ROLE, FLAG from BVN45_ROLES");
    EXPECT_EQ(imad_load_application_list(c, 0), 0);
    const std::string message = c->imgc_msg;
    EXPECT_FALSE(message.empty());
    // The wording differs between the two databases, so the test checks the shape instead: not
    // empty, one line, at most 78 characters, and not the message for a missing table.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_LE(message.size(), 78u);
    EXPECT_NE(message, text(256).substr(0, 79));
}

// Runs each of the parameterised tests above once per database; the postgres runs are skipped when
// QUENDAL_PG isn't set.
INSTANTIATE_TEST_SUITE_P(Databases, ApplicationList, testing::Values("sqlite", "postgres"));

}  // namespace

namespace {

TEST_F(MenuTest, StartSplitsTheLoginAndLeavesNothingBehindTheSlash)
{
    // A writable array and not a literal, because the start routine changes the text in place: it
    // takes the password out and leaves "scott/".
    char login[] = "scott/tiger";
    ASSERT_EQ(imad_start_menu_runtime(f.engine, nullptr, nullptr, login, "ORDERS"), 1);
    // The runtime started here is a second context, held by the engine and separate from the
    // fixture's c. Stopping it sets the engine's pointer back to null.
    auto *menu = static_cast<pimgc>(f.engine->menu);
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->imgc_un, "scott");
    EXPECT_STREQ(menu->imgc_pw, "tiger");
    EXPECT_STREQ(login, "scott/");
    EXPECT_TRUE(menu->imgc_flg & IMGC_EMBEDDED);
    EXPECT_EQ(imad_form_event(menu, f.engine, 11001), 0);
    EXPECT_EQ(imad_form_event(menu, f.engine, 11004), 0);
    EXPECT_EQ(imad_stop_menu_runtime(menu), 1);
    EXPECT_EQ(f.engine->menu, nullptr);
}

TEST_F(MenuTest, AFormThatNamesAMenuModuleGetsItsMenu)
{
    // A database of its own, so this test runs without the parameterised fixture. The role view is
    // replaced by an empty table, and ORDERS has no attribute 1383, which leaves it open without a
    // role. The folder's length is computed, since an attribute's value is read by its length and
    // the scratch path differs from run to run.
    const std::string db = scratch.path("objects.db");
    forms_shell("sqlite3 " + db + " \"create table BVN45_OBJECT (NAME varchar(30), OBJECTTYPE integer, MODID integer, "
                "SCOPE2 integer, TEXTDATA1 varchar(255), TEXTDATA2 varchar(255), TEXTDATA3 varchar(255), "
                "TEXTDATA4 varchar(255)); create table BVN45_ENABLED_ROLES (ROLE varchar(30), FLAG integer); "
                "insert into BVN45_OBJECT values ('ORDERS', 17, 1, null, '1=1431 = " +
                std::to_string(scratch.folder.size()) + "|" + scratch.folder +
                "1=1428 = 6|Orders1=1434 = 10|orders.mmx', null, null, null)\"");
    const std::string connect = "scott/tiger@sqlite:" + db;
    ASSERT_EQ(precomp_connect(connect.c_str(), uint16_t(connect.size())), 0);
    menu_module(orders()).write(scratch.path("orders.mmx"), SIF_MENU);
    form_desc desc;
    desc.menu_module = "orders";
    // Type 3 asks for the pull-down style, which shows below as IMGC_PULLDOWN in the started
    // runtime.
    desc.menu_type = 3;
    ifxc run{};
    iffm *form = nullptr;
    sif_image *image = nullptr;
    const std::string path = module_writer().form(desc).write(scratch.path("menu.fmx"));
    ASSERT_EQ(iffix_load_form(f.engine, &form, &image, path.c_str(), &run), 0);
    ASSERT_EQ(ifzexe_start_form(f.engine, form, nullptr, 1), 0);
    auto *menu = static_cast<pimgc>(f.engine->menu);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(f.engine->menu_mode, IFTMNU_MODULE);
    EXPECT_TRUE(menu->imgc_flg & IMGC_PULLDOWN);
    // State 3 is a menu being shown: starting the form looked up the application, loaded its
    // module and entered the starting menu in one go.
    EXPECT_EQ(menu->imgc_state, 3);
    ASSERT_NE(menu->imgc_cmu, nullptr);
    EXPECT_STREQ(menu->imgc_cmu->name, "ORDERS");
    // The bar's "Run query" entry (the third of the module, command 1012) chosen in the
    // toolkit reaches the engine as its command.
    ui_event chosen{};
    chosen.word[0] = 7;
    chosen.word[2] = IMAD_ENTRY_BASE + 2;
    menu->imgc_dep = 1;
    ifrg_dispatch_view_event(nullptr, &chosen, f.engine);
    // The entry isn't carried out inside the event; the command is left pending in the engine as
    // kind 3 with the code 1012.
    EXPECT_EQ(f.engine->pending_kind, 3);
    EXPECT_EQ(f.engine->pending_code, 1012);
    // The menu runtime is stopped before the form's menu texts are freed and the form is closed,
    // and the database session ends last.
    iftmnu_stop_menus(f.engine);
    EXPECT_EQ(f.engine->menu, nullptr);
    ifz_free_form_menu_texts(f.engine, form);
    EXPECT_EQ(iffix_close_form(f.engine, form), 0);
    precomp_logoff();
}

}  // namespace

namespace {

TEST_F(MenuTest, MenuBuiltinsReachTheModulesEntries)
{
    c->imgc_flg |= IMGC_PULLDOWN;
    ASSERT_EQ(load(orders()), 0);
    ASSERT_EQ(imad_build_menus(c), 1);
    const ibm_menu_runtime *services = imad_builtin_services();
    // A reference into the module's store, so the checks read the same record that the services
    // change by name.
    imen &run = c->imgc_mdi->node_store[2];
    ASSERT_STREQ(run.name, "RUN");
    EXPECT_EQ(services->entry_enabled(c, "QUERYM", "RUN"), 1);
    EXPECT_EQ(services->entry_off(c, "QUERYM", "RUN"), 1);
    // The lower-case name finds the same entry. The item's own enabled field is checked too,
    // because the bar is drawn from the item and not from the service's answer.
    EXPECT_EQ(services->entry_enabled(c, "QUERYM", "run"), 0);
    EXPECT_EQ(run.state.item->enabled, 0);
    EXPECT_EQ(services->entry_on(c, "QUERYM", "RUN"), 1);
    EXPECT_EQ(run.state.item->enabled, 1);
    EXPECT_EQ(services->entry_off(c, "QUERYM", "NOSUCH"), 0);
    // A built-in's command text, with its argument's ";" doubled, runs as one command.
    EXPECT_EQ(services->run_now(c, "WHERE ;"), 1);
    EXPECT_TRUE(c->imgc_flg & IMGC_WHERE);
    // run_now carried the command out at once; queue just stores it, and imad_run_pending_menus
    // runs it. WHERE turns its flag over, so the second run clears what the first one set.
    EXPECT_EQ(services->queue(c, "WHERE ;"), 1);
    EXPECT_EQ(imad_run_pending_menus(c), 1);
    EXPECT_FALSE(c->imgc_flg & IMGC_WHERE);
    EXPECT_EQ(services->mode(c) & IMGC_LOADED, IMGC_LOADED);
}

}  // namespace

namespace {

TEST_F(MenuTest, TheUsersRolesGrantTheChosenApplicationsPrivileges)
{
    menu_module_desc s = orders();
    s.roles = {"CLERK"};
    s.role_security = 1;
    for (menu_desc &m : s.menus)
        for (menu_entry_desc &e : m.entries) e.roles = {1};
    // Written but not loaded here: imad_choose_application has to find the file by the
    // application's directory and file name.
    menu_module(s).write(scratch.path("orders.mmx"), SIF_MENU);
    auto *clerk = new imrole{};
    std::snprintf(clerk->name, sizeof clerk->name, "%s", "CLERK");
    // With the flags at 2, host commands are the one privilege granted; the check below masks the
    // three low bits to show that the other two stay off.
    clerk->flags = 2;  // host commands
    c->imgc_rol = clerk;
    auto *app = new imapp{};
    std::snprintf(app->name, sizeof app->name, "%s", "ORDERS");
    std::snprintf(app->file, sizeof app->file, "%s", "orders");
    std::snprintf(app->directory, sizeof app->directory, "%s", scratch.folder.c_str());
    // A list of one application, filled in by hand where the database would otherwise supply it.
    // The records are handed to the context and not deleted here.
    auto *e = new imapl_entry{};
    e->kind = 1;
    e->label = "Orders";
    e->module = app;
    c->imgc_apr->first = e;
    c->imgc_apr->count = 1;
    // An application can be chosen in state 2; a successful choice moves to state 3 with the
    // starting menu entered.
    c->imgc_state = 2;
    c->imgc_flg |= IMGC_PULLDOWN;
    std::snprintf(c->imgc_mod, sizeof c->imgc_mod, "%s", "orders");
    ASSERT_EQ(imad_choose_application(c), 1) << last();
    EXPECT_EQ(c->imgc_flg & 0x7, IMGC_OSCMD);
    EXPECT_EQ(c->imgc_state, 3);
    EXPECT_STREQ(c->imgc_cmu->name, "ORDERS");
    // A check entry's mark follows the choice.
    imen &query = c->imgc_mdi->node_store[0];
    // QUERY is turned into a check entry after the build, straight in the module's store, so the
    // mark that changes is the entry's own field and doesn't depend on how the bar shows it.
    query.kind_word = 1;
    imad_dispatch_code(c, IMAD_ENTRY_BASE + 0);
    EXPECT_EQ(query.checked, 1);
}

}  // namespace

namespace {

// Two instances of one shareable module in one menu runtime (a form that calls another with
// the same menu module): the second shows the first one's menus and bar, each instance keeps
// its own check marks, and the menus stay while an instance still shows them.
TEST_F(MenuTest, InstancesOfAShareableModuleShareOneBar)
{
    forms_toolkit tk(f.engine);
    ASSERT_NE(tk.context, nullptr);
    menu_module_desc s = orders();
    s.sharing = IMIN_SHAREABLE;
    // LIST gets a menu command in place of its host command, so choosing it needs no privilege and
    // starts nothing outside, and kind 1 gives it a check mark.
    s.menus[1].entries[1] = entry("LIST", "List", "WHERE;", 6);
    s.menus[1].entries[1].kind = 1;
    menu_module(s).write(scratch.path("orders.mmx"), SIF_MENU);
    auto *app = new imapp{};
    std::snprintf(app->name, sizeof app->name, "%s", "ORDERS");
    std::snprintf(app->file, sizeof app->file, "%s", "orders");
    std::snprintf(app->directory, sizeof app->directory, "%s", scratch.folder.c_str());
    auto *e = new imapl_entry{};
    e->kind = 1;
    e->label = "Orders";
    e->module = app;
    c->imgc_apr->first = e;
    c->imgc_apr->count = 1;
    c->imgc_flg |= IMGC_PULLDOWN;
    // The bar is attached before a module is chosen; each later choice then puts its menus into
    // this same toolkit context.
    ASSERT_EQ(imad_attach_menu_bar(c, tk.context, nullptr), 0);
    // A successful choice moves the state on, so both the state and the module's name are set
    // again for each instance.
    auto choose = [&] {
        c->imgc_state = 2;
        std::snprintf(c->imgc_mod, sizeof c->imgc_mod, "%s", "orders");
        return imad_choose_application(c);
    };
    // The marks of LIST (the fourth entry) in the bar the toolkit holds.
    auto toolkit_mark = [&] {
        ui_menu_item_record item{};
        item.mask = UIMIA_STATE;
        return uiwsgi(tk.context, IMAD_ENTRY_BASE + 3, &item) == 0 ? item.state : -1;
    };
    constexpr int32_t kList = IMAD_ENTRY_BASE + 3;

    ASSERT_EQ(choose(), 1) << last();
    imin *first = c->imgc_mdi;
    EXPECT_EQ(first->sharing, IMIN_SHAREABLE);
    ASSERT_NE(c->imgc_shr, nullptr);
    EXPECT_EQ(c->imgc_shr->refs, 1);
    // This item's address is kept to show later that the second instance uses the same record and
    // not an equal copy.
    ui_menu_item_record *list = first->node_store[3].state.item;
    ASSERT_NE(list, nullptr);
    imad_dispatch_code(c, kList);
    EXPECT_EQ(list->state, 1);
    EXPECT_EQ(toolkit_mark(), 1);
    const ui_menu_description *bar = c->bar;

    // The second instance borrows the first one's menus; the first goes, its menus stay.
    ASSERT_EQ(choose(), 1) << last();
    imin *second = c->imgc_mdi;
    EXPECT_NE(second, first);
    // The second instance is marked as borrowing, while the shared record still names the first as
    // owner. The count is 1 again: the first one's use ended and the second one's began, and the
    // owner's menus outlive its own use.
    EXPECT_EQ(second->sharing, IMIN_BORROWS);
    EXPECT_EQ(c->imgc_shr->owner, first);
    EXPECT_EQ(c->imgc_shr->refs, 1);
    EXPECT_EQ(second->module->nodes[3].state.item, list);
    EXPECT_EQ(c->bar, bar);
    ui_menu_description shown{};
    ASSERT_EQ(uiwsgm(tk.context, &shown), 0);
    ASSERT_EQ(shown.nitems & 0xFFFF, 2);
    EXPECT_STREQ(shown.items[0]->label.text, "Query");
    uimnf(tk.context, &shown);
    // The first instance's tick was its own.
    EXPECT_EQ(list->state, 0);
    EXPECT_EQ(toolkit_mark(), 0);
    imad_dispatch_code(c, kList);
    EXPECT_EQ(list->state, 1);
    ASSERT_NE(c->imgc_mvl, nullptr);
    ASSERT_NE(c->imgc_mvl->overrides, nullptr);
    EXPECT_EQ(c->imgc_mvl->overrides->id, kList);
    // An override says which property it sets and to what: IMSM_CHECKED names the check mark and
    // IMSM_CHECKED_ON makes it on. The shared item shows the mark, but it is the view's record
    // that remembers it for this instance.
    EXPECT_EQ(c->imgc_mvl->overrides->flags, IMSM_CHECKED | IMSM_CHECKED_ON);

    // A third instance sees the menus unticked again; ticking twice leaves no override.
    ASSERT_EQ(choose(), 1) << last();
    EXPECT_EQ(c->imgc_mdi->sharing, IMIN_BORROWS);
    EXPECT_EQ(list->state, 0);
    EXPECT_EQ(toolkit_mark(), 0);
    // The second tick brings the entry back to the shared state, so the override has nothing left
    // to say and is removed instead of being kept with an off value.
    imad_dispatch_code(c, kList);
    imad_dispatch_code(c, kList);
    EXPECT_EQ(list->state, 0);
    EXPECT_EQ(c->imgc_mvl->overrides, nullptr);
    EXPECT_EQ(imad_close_menus(c), c->imgc_shr);
}

TEST_F(MenuTest, OverridesKeepTheirOrderAndTakeBackWhatTheyChanged)
{
    c->imgc_flg |= IMGC_PULLDOWN;
    ASSERT_EQ(load(orders()), 0);
    ASSERT_EQ(imad_build_menus(c), 1);
    imad_menu_view view{};
    // The numbers come out of order and 11051 comes twice: adding sorts by identifier and keeps
    // duplicates. Looking up 11052 therefore finds the third record.
    for (uint16_t id : {11053, 11051, 11052, 11051}) ASSERT_NE(imsm_add_override(c, &view, id, nullptr), nullptr);
    std::vector<uint16_t> ids;
    for (imsm_override *o = view.overrides; o; o = o->next) ids.push_back(o->id);
    EXPECT_EQ(ids, (std::vector<uint16_t>{11051, 11051, 11052, 11053}));
    EXPECT_EQ(imsm_get_override(c, &view, 11052), view.overrides->next->next);
    imsm_free_overrides(c, &view.overrides);

    // RUN (the third entry) disabled and relabelled in one view, hidden in the other.
    imen &run = c->imgc_mdi->node_store[2];
    imad_menu_view a{}, b{};
    // The view is empty at this point, so getting an override makes one, and it is tied to the
    // entry's node by the identifier.
    imsm_override *in_a = imsm_get_override(c, &a, IMAD_ENTRY_BASE + 2);
    ASSERT_EQ(in_a->node, &run);
    // IMSM_ENABLED without its "on" bit sets the entry to disabled, just as IMSM_VISIBLE alone
    // hides it below.
    in_a->flags = IMSM_ENABLED | IMSM_LABEL;
    std::snprintf(in_a->label, sizeof in_a->label, "%s", "Run it");
    imsm_get_override(c, &b, IMAD_ENTRY_BASE + 2)->flags = IMSM_VISIBLE;
    imsm_switch_overrides(c, nullptr, a.overrides);
    EXPECT_EQ(run.state.item->enabled, 0);
    EXPECT_STREQ(run.state.item->label.text, "Run it");
    // Switching first takes back what the old list changed and then applies the new one. RUN is
    // enabled with its own label again, though the second view says nothing about either; without
    // that step the first view's changes would stay.
    imsm_switch_overrides(c, a.overrides, b.overrides);
    EXPECT_EQ(run.state.item->enabled, 1);
    EXPECT_STREQ(run.state.item->label.text, "Run query");
    EXPECT_EQ(run.state.item->hidden, 1);
    // A null list on either side stands for the plain state, so this leaves the entry as the
    // module describes it. The lists themselves aren't freed by switching.
    imsm_switch_overrides(c, b.overrides, nullptr);
    EXPECT_EQ(run.state.item->hidden, 0);
    imsm_free_overrides(c, &a.overrides);
    imsm_free_overrides(c, &b.overrides);
}

}  // namespace

namespace {

TEST_F(MenuTest, BuiltinsFindEntriesAndChangeTheirStates)
{
    forms_toolkit tk(f.engine);
    ASSERT_NE(tk.context, nullptr);
    menu_module_desc s = orders();
    s.menus[2].entries[1].kind = 2;
    s.menus[2].entries[2].kind = 2;
    s.menus[2].entries[1].group = s.menus[2].entries[2].group = "G";
    c->imgc_flg |= IMGC_PULLDOWN;
    ASSERT_EQ(load(s), 0);
    ASSERT_EQ(imad_build_menus(c), 1);
    ASSERT_EQ(imad_attach_menu_bar(c, tk.context, nullptr), 0);
    // Positions count from 1 across the whole module: LIST is the fourth entry. Without an entry
    // name the menu's first entry is found, which for STOCKM is 2 + 2 + 1 = 5. Case is ignored.
    EXPECT_EQ(imzlts_find_menu_entry(c, "querym", "list"), 4);
    EXPECT_EQ(imzlts_find_menu_entry(c, "STOCKM", nullptr), 5);
    imen *two = nullptr, *three = nullptr;
    imme *element = nullptr;
    ASSERT_EQ(imzlts_find_entry_node(c, "STOCKM", "TWO", &two, &element), 1);
    ASSERT_EQ(imzlts_find_entry_node(c, "STOCKM", "THREE", &three, nullptr), 1);
    EXPECT_STREQ(element->name, "STOCKM");

    // The radio pair: the group's first is chosen; a zero changes nothing.
    EXPECT_EQ(imzlts_entry_checked_by_name(c, "STOCKM", "TWO"), 1);
    // The call reports success but leaves TWO chosen, since a radio group can lose its choice only
    // to another member. Setting THREE below clears TWO.
    EXPECT_EQ(imzlts_set_entry_checked(c, two, 0), 1);
    EXPECT_EQ(imzlts_entry_check_state(c, two), 1);
    EXPECT_EQ(imzlts_set_entry_checked_by_name(c, "STOCKM", "THREE", 1), 1);
    EXPECT_EQ(imzlts_entry_check_state(c, two), 0);
    EXPECT_EQ(imzlts_entry_check_state(c, three), 1);
    // The value of a radio group is the name of its chosen entry; asked of an entry that isn't
    // chosen, the answer is null.
    EXPECT_STREQ(imzlts_entry_radio_value(c, three, "STOCKM"), "THREE");
    EXPECT_EQ(imzlts_entry_radio_value(c, two, "STOCKM"), nullptr);

    // Labels lose their single "&" to the access key; "&&" keeps one "&".
    struct {
        const char *given, *label;
        int32_t key;
    } const labels[] = {{"&File", "File", 'F'}, {"Fish && Chips", "Fish & Chips", 0}, {"Save &as", "Save as", 'a'}};
    for (const auto &l : labels) {
        ASSERT_EQ(imzlts_set_entry_label(c, two, l.given, int32_t(std::strlen(l.given))), 1);
        EXPECT_STREQ(imzlts_entry_label(c, two), l.label) << l.given;
        // The access key keeps the case of the letter after the "&", so "&as" gives a small a. A
        // label without a single "&" resets the key to 0, which the middle row shows after the F
        // of the first.
        EXPECT_EQ(two->access_key, l.key) << l.given;
    }
    // The same change must have reached the bar. The state is 0 because THREE was chosen in place
    // of TWO above.
    ui_menu_item_record item{};
    item.mask = UIMIA_LABEL | UIMIA_STATE;
    ASSERT_EQ(uiwsgi(tk.context, two->state.item->id, &item), 0);
    EXPECT_STREQ(item.label.text, "Save as");
    EXPECT_EQ(item.state, 0);
    uimniu(tk.context, &item);

    EXPECT_EQ(imzlts_set_entry_visible(c, three, 0), 1);
    EXPECT_EQ(imzlts_entry_visible(c, three), 0);
    // Form code's FIND_MENU_ITEM and GET_MENU_ITEM_PROPERTY reach the entries through the
    // runtime's services by position.
    const ibm_menu_runtime *services = imad_builtin_services();
    // Positions count from 1, so 0 is free to mean that nothing was found.
    const int32_t at = services->find_entry(c, "STOCKM", "THREE");
    ASSERT_GT(at, 0);
    const char *label = nullptr;
    // The third argument picks the property: 0 visible, 2 checked, 3 the label, which comes back
    // through the last argument. A position without an entry gives -1, which keeps it apart from a
    // property that is off.
    EXPECT_EQ(services->entry_state(c, at, 0, nullptr), 0) << "hidden";
    EXPECT_EQ(services->entry_state(c, at, 2, nullptr), 1) << "the chosen one of its pair";
    EXPECT_EQ(services->entry_state(c, services->find_entry(c, "STOCKM", "TWO"), 3, &label), 0);
    EXPECT_STREQ(label, "Save as");
    EXPECT_EQ(services->find_entry(c, "STOCKM", "NOSUCH"), 0);
    EXPECT_EQ(services->entry_state(c, 999, 1, nullptr), -1) << "no entry there";
    EXPECT_EQ(services->set_entry_state(c, at, 0, 1, nullptr, 0), 1);
    EXPECT_EQ(imzlts_entry_visible(c, three), 1) << "shown again through the services";
    EXPECT_EQ(imzlts_set_entry_visible(c, three, 0), 1);
    EXPECT_EQ(imzlts_menu_entry_off(c, "STOCKM", "NOSUCH"), 0);
    EXPECT_EQ(last(), "The menu STOCKM has no entry NOSUCH.");

    // A menu that was not built hides its entries once a built menu came before it.
    c->imgc_mdi->module->menus[2].idy->flags &= uint16_t(~1u);
    EXPECT_EQ(imzlts_find_entry_node(c, "STOCKM", "TWO", nullptr, nullptr), 0);
    EXPECT_EQ(imzlts_find_menu_entry(c, "QUERYM", "RUN"), 3);
    EXPECT_EQ(imzlts_entry_flags_at(c, 2), IMAD_ENTRY_BASE + 1);
    EXPECT_EQ(imzlts_entry_flags_at(c, 3), 1);
    EXPECT_EQ(imzlts_context_flag22(c), 1);
    imad_free_display(c);
}

}  // namespace

namespace {

// APLPARM's dialog on the toolkit: a prompt and a field per parameter, the hidden one's
// characters not shown; OK checks every field before anything is stored, Cancel keeps the
// old values, and ASK's modal dialog that nobody answers takes the values as they stand.
// A toolkit whose window system's events belong to no form (the dialog's modal run
// dispatches them).
struct bare_toolkit {
    // The window system needs a started application first. If one of the steps fails, context
    // becomes null and the test stops at its assertion. The callback answers 0, which leaves the
    // events to the toolkit.
    bare_toolkit()
    {
        win_use_manual_clock();
        context = utcnc();
        ui_application_attrs app{};
        ui_ws_attrs ws{};
        ws.mask = 0x1;
        ws.callback = [](ut_context *, ui_event *, void *) { return 0; };
        if (ssuiapst(0x400000, 0, 1) != 0 || uiapst(context, &app) != 0 || uiwsst(context, &ws) != 0) context = nullptr;
    }
    // Shuts down in the reverse order of the start: window system, application, then the context
    // they belong to.
    ~bare_toolkit()
    {
        if (!context) return;
        uiwssh(context);
        uiapsh(context);
        utcnd(context);
    }
    ut_context *context = nullptr;
};

TEST_F(MenuTest, ParameterDialogStoresCheckedValues)
{
    bare_toolkit tk;
    ASSERT_NE(tk.context, nullptr);
    menu_module_desc s = orders();
    // The value has blanks around it to show that the field gets it trimmed. CC's first switch is
    // N, so its characters are hidden.
    s.params.push_back({"AA", "Account:", "The account to show", "  one ", "YNNNN", 10});
    s.params.push_back({"BB", "Branch:", "", "", "YYNNN", 10});
    s.params.push_back({"CC", "Code:", "", "k", "NNNNN", 4});
    ASSERT_EQ(load(s), 0);
    ASSERT_EQ(imad_build_menus(c), 1);
    ASSERT_EQ(imad_attach_menu_bar(c, tk.context, nullptr), 0);
    ASSERT_EQ(imad_enter_menu(c, c->imgc_tmu), 1);
    ASSERT_EQ(imad_parse_macro_text(c, "APLPARM;"), 1);
    EXPECT_EQ(imlc_run_command(c), 1);
    ASSERT_NE(c->imgc_vw2, nullptr);
    // The command returns with the dialog still open: view state 2 is the parameter dialog, and
    // state 5 holds the menu until it ends.
    EXPECT_EQ(c->imgc_vst, 2);
    EXPECT_EQ(c->imgc_state, 5);
    ASSERT_EQ(c->imgc_pr1, 3);
    impr *aa = c->imgc_lpa[0], *bb = c->imgc_lpa[1], *cc = c->imgc_lpa[2];
    // Reads the value from the toolkit, not from the parameter, since the two differ until OK is
    // accepted. The text is copied before uifif releases what uifig filled in.
    auto field = [&](impr *p, int32_t *secure = nullptr) {
        ui_field_attrs a{};
        a.mask = UIFIA_VALUE | UIFIA_SECURE;
        EXPECT_EQ(uifig(tk.context, p->field, &a), 0);
        std::string text = a.value.text ? a.value.text : "";
        if (secure) *secure = a.secure;
        uifif(tk.context, &a);
        return text;
    };
    // Puts text into the field as if typed; the length -1 means that the text ends at its
    // terminator.
    auto type = [&](impr *p, const char *text) {
        ui_field_attrs a{};
        a.mask = UIFIA_VALUE;
        a.value = ui_string{const_cast<char *>(text), -1, 0};
        ASSERT_EQ(uifis(tk.context, p->field, &a), 0);
    };
    int32_t secure = -1;
    EXPECT_EQ(field(aa, &secure), "one");
    EXPECT_EQ(secure, 0);
    EXPECT_EQ(field(cc, &secure), "k");
    EXPECT_NE(secure, 0);
    // The required branch is empty: nothing is stored and the dialog stays.
    type(aa, "two");
    ui_event pressed{};
    pressed.word[0] = UIEV_BUTTON_PRESSED;
    pressed.word[1] = reinterpret_cast<uintptr_t>(c->dialog_ok);
    // The handler returns 1 because the event was taken, even though the values were refused. The
    // refused field becomes the current one, and AA still holds "one" although "two" was typed,
    // since storing waits until all fields have passed.
    EXPECT_EQ(imma_param_ok_button(tk.context, &pressed, c), 1);
    char expected[80];
    EXPECT_EQ(last(), imad_format_message(c, 210, expected, sizeof expected, "BB"));
    EXPECT_EQ(c->imgc_cif, bb);
    EXPECT_EQ(c->imgc_vst, 2);
    EXPECT_STREQ(aa->value, "one");
    type(bb, "north");
    type(cc, "zz");
    EXPECT_EQ(imma_param_ok_button(tk.context, &pressed, c), 1);
    EXPECT_EQ(c->imgc_vst, 0);
    EXPECT_EQ(c->imgc_vw2, nullptr);
    EXPECT_EQ(c->imgc_state, 3);
    EXPECT_STREQ(aa->value, "two");
    EXPECT_STREQ(bb->value, "north");
    EXPECT_STREQ(cc->value, "zz");
    // Closing the dialog destroys its views, so the parameter's pointer to its field is cleared
    // with them.
    EXPECT_EQ(aa->field, nullptr);

    // Cancel keeps what was there.
    ASSERT_EQ(imad_parse_macro_text(c, "APLPARM;"), 1);
    EXPECT_EQ(imlc_run_command(c), 1);
    type(aa, "three");
    EXPECT_EQ(imma_param_cancel_button(tk.context, &pressed, c), 1);
    EXPECT_EQ(c->imgc_vst, 0);
    EXPECT_EQ(c->imgc_state, 3);
    EXPECT_STREQ(aa->value, "two");

    // A menu choice ends a dialog left open.
    ASSERT_EQ(imad_parse_macro_text(c, "APLPARM;"), 1);
    EXPECT_EQ(imlc_run_command(c), 1);
    // STOCK is chosen while the dialog is open, and the view state falls back to 0 without OK or
    // Cancel being pressed.
    imad_dispatch_code(c, IMAD_ENTRY_BASE + 1);
    EXPECT_EQ(c->imgc_vst, 0);

    // ASK runs modally; headless its values are taken as they stand.
    ASSERT_EQ(imad_parse_macro_text(c, "ASK &AA;"), 1);
    EXPECT_EQ(imlc_run_command(c), 1);
    EXPECT_EQ(c->imgc_vst, 0);
    EXPECT_EQ(c->imgc_state, 3);
    EXPECT_STREQ(aa->value, "two");
    imad_free_display(c);
}

}  // namespace

namespace {

// The menu code that opened a parameter dialog learns how it ended through the menu status
// (MENU_SUCCESS and MENU_FAILURE): accepted values store 0; Cancel of ASK's modal dialog stores 1, while
// Cancel of APLPARM's dialog, which runs beside the menu, leaves the status alone.
TEST_F(MenuTest, TheParameterDialogsEndIsTheMenuStatus)
{
    bare_toolkit tk;
    ASSERT_NE(tk.context, nullptr);
    menu_module_desc s = orders();
    s.params.push_back({"AA", "Account:", "", "one", "YNNNN", 10});
    s.params.push_back({"BB", "Branch:", "", "", "YYNNN", 10});
    ASSERT_EQ(load(s), 0);
    ASSERT_EQ(imad_build_menus(c), 1);
    ASSERT_EQ(imad_attach_menu_bar(c, tk.context, nullptr), 0);
    ASSERT_EQ(imad_enter_menu(c, c->imgc_tmu), 1);
    // The status is kept in the language context, which here is a local lent to c. It has to be
    // taken back before the test returns, as c is destroyed later, in TearDown.
    ipgc language{};
    c->imgc_ipc = &language;
    ui_event pressed{};
    pressed.word[0] = UIEV_BUTTON_PRESSED;
    // For the ASK rows the status starts at the opposite of what is expected, so an untouched
    // status would fail. For APLPARM both are 0: a Cancel that stored its 1 would show.
    struct {
        const char *macro;  // the command that opens the dialog
        bool ok;            // OK (else Cancel) pressed, or headless the values checked
        int32_t before, after;
    } const cases[] = {
        {"APLPARM;", false, 0, 0},  // modeless, cancelled: not a menu run's end
        {"ASK &AA;", true, 1, 0},   // modal: headless the filled value passes
        {"ASK &BB;", false, 0, 1},  // modal: headless the required empty value fails, cancelled
    };
    for (const auto &k : cases) {
        language.menu_status = k.before;
        ASSERT_EQ(imad_parse_macro_text(c, k.macro), 1) << k.macro;
        imlc_run_command(c);
        // ASK has ended by the time the command returns, so its window is gone and nothing is
        // pressed. The block runs for the dialog that APLPARM left open.
        if (c->imgc_vw2) {
            pressed.word[1] = reinterpret_cast<uintptr_t>(k.ok ? c->dialog_ok : c->dialog_cancel);
            if (k.ok) imma_param_ok_button(tk.context, &pressed, c);
            else imma_param_cancel_button(tk.context, &pressed, c);
        }
        EXPECT_EQ(c->imgc_vw2, nullptr) << k.macro;
        EXPECT_EQ(language.menu_status, k.after) << k.macro << (k.ok ? " OK" : " Cancel");
    }
    c->imgc_ipc = nullptr;
    imad_free_display(c);
}

TEST_F(MenuTest, AssignReachesTheFormsGlobalsOnlyInsideAForm)
{
    ASSERT_EQ(imad_parse_macro_text(c, "ASSIGN :GLOBAL.CUST=42;"), 1);
    EXPECT_EQ(imlc_run_command(c), 0);
    EXPECT_EQ(forms_global(f.engine, "CUST"), "<none>");
    // The runtime started on the engine is the one inside a form; c from the fixture is not, which
    // is why the same kind of command fails there.
    char login[] = "scott/tiger";
    ASSERT_EQ(imad_start_menu_runtime(f.engine, nullptr, nullptr, login, "ORDERS"), 1);
    auto *menu = static_cast<pimgc>(f.engine->menu);
    struct {
        // The scope's name may be in small letters, and blanks around the "=" and the value are
        // dropped, so the global holds "42". An empty variable name and another scope, :SYSTEM,
        // are refused.
        const char *macro;
        int32_t ok;
    } const cases[] = {{"ASSIGN :global.cust = 42 ;", 1}, {"ASSIGN :GLOBAL.=1;", 0}, {"ASSIGN :SYSTEM.X=1;", 0}};
    for (const auto &k : cases) {
        ASSERT_EQ(imad_parse_macro_text(menu, k.macro), 1) << k.macro;
        EXPECT_EQ(imlc_run_command(menu), k.ok) << k.macro;
    }
    EXPECT_EQ(forms_global(f.engine, "CUST"), "42");
    EXPECT_EQ(imad_stop_menu_runtime(menu), 1);
}

}  // namespace

namespace {

// SHOWBGM lists at most ten of the background entries the user may reach, numbered as the
// BGM commands choose them.
TEST_F(MenuTest, BackgroundMenuWindowListsTenReachableEntries)
{
    // With no background menu set, SHOWBGM fails with message 207.
    ASSERT_EQ(imad_parse_macro_text(c, "SHOWBGM;"), 1);
    EXPECT_EQ(imlc_run_command(c), 0);
    EXPECT_EQ(last(), text(207));
    menu_module_desc s = orders();
    std::vector<menu_entry_desc> entries;
    // Twelve entries, two more than the window shows.
    for (int i = 1; i <= 12; ++i) {
        const std::string name = "B" + std::to_string(i);
        entries.push_back(entry(name.c_str(), ("Task " + std::to_string(i)).c_str(), "WHERE;", 6));
    }
    entries[0].roles = {1};  // CLERK only
    s.roles = {"CLERK"};
    s.role_security = 1;
    for (menu_desc &m : s.menus)
        for (menu_entry_desc &e : m.entries) e.roles = {1};
    s.menus.push_back(menu("BGM", entries));
    for (size_t i = 1; i < s.menus.back().entries.size(); ++i) s.menus.back().entries[i].shown_without_privilege = true;
    auto *clerk = new imrole{};
    std::snprintf(clerk->name, sizeof clerk->name, "%s", "MANAGER");
    c->imgc_rol = clerk;
    ASSERT_EQ(load(s), 0);
    imad_build_menus(c);
    // The background menu is looked up by name and put into the context by hand, since this test
    // loads the module directly.
    c->imgc_bgm = imad_find_menu_by_name(c, nullptr, "BGM", 0);
    ASSERT_NE(c->imgc_bgm, nullptr);
    const auto lines = imzlts_background_menu_lines(c);
    ASSERT_EQ(lines.size(), 10u);
    // The user holds no CLERK role, so Task 1 drops out and eleven entries remain. The first ten
    // are listed, Task 2 to Task 11, and Task 12 is cut. The numbers count the listed entries, so
    // 1 is Task 2, and they are right-aligned.
    EXPECT_EQ(lines[0].first, "   1. Task 2");  // Task 1 is the clerk's alone
    EXPECT_EQ(lines[9].first, "  10. Task 11");
    ASSERT_EQ(imad_parse_macro_text(c, "SHOWBGM;"), 1);
    EXPECT_EQ(imlc_run_command(c), 1);
}

}  // namespace

namespace {

TEST_F(MenuTest, WhereLineNamesTheLastSevenMenus)
{
    ASSERT_EQ(load(orders()), 0);
    imme *menus = c->imgc_mdi->module->menus;
    // Level 0 is the application list, shown as "apl$", so the menus start at place 1 of the stack
    // and a depth of 2 gives three filled columns.
    c->imgc_dep = 2;
    c->imgc_stk[1] = &menus[0];
    c->imgc_stk[2] = &menus[1];
    EXPECT_EQ(imma_where_text(c), "   |apl$    |ORDERS  |QUERYM  |        |        |        |        |");
    // Levels 0 to 8 make nine, two more than fit. The line then shows levels 2 to 8, QUERYM and
    // six times STOCKM, and starts with "<- " to tell that earlier ones are left out. Its length
    // doesn't change: 3 characters, a bar, and seven columns of 8 characters and a bar make 67.
    for (int32_t i = 3; i <= 8; ++i) c->imgc_stk[i] = &menus[2];
    c->imgc_dep = 8;
    const std::string deep = imma_where_text(c);
    EXPECT_EQ(deep, "<- |QUERYM  |STOCKM  |STOCKM  |STOCKM  |STOCKM  |STOCKM  |STOCKM  |");
    EXPECT_EQ(deep.size(), 67u);
}

}  // namespace

namespace {

// The keys of the menu's windows through the terminal definition's bindings of group 4:
// Exit leaves the menu, and with the parameter dialog open it cancels the dialog instead;
// Accept accepts the dialog; a key bound to nothing is left to the toolkit.
struct MenuKeys : MenuTest {
    hicgc services = nullptr;
    ut_context *tk = nullptr;
    // The bindings must exist as a resource before the key map can be loaded, so the order is:
    // start the interface, create the resource file, store the table, load group 4. The fixture
    // uses f.common's own toolkit, which icvbaf_start_ui made.
    void SetUp() override
    {
        MenuTest::SetUp();
        services = f.common;
        ASSERT_EQ(icvbaf_start_ui(services, 0x36F, 0, nullptr, "Keys", nullptr, nullptr, 1), 0);
        tk = services->application;
        const std::string path = scratch.path("terminal.res");
        rem_file_request request{0x11, path.c_str(), 0, nullptr, nullptr, 1};
        auto *file = remfcr(tk, &request);
        ASSERT_NE(file, nullptr);
        services->resource_file = file;
        char terminal[64];
        ASSERT_EQ(utttdng(tk, terminal), 0);
        // The table is looked up under a name that begins with the terminal's, so the name is
        // built from what the toolkit reports; it is cut to 31 characters.
        const std::string name = (std::string(terminal) + "-sqlmerrow-normal").substr(0, 31);
        rem_node *root = remncr(tk);
        rem_node *list = remncl(tk, root, "entries");
        struct {
            const char *keys;
            uint16_t action;
            const char *name;
        } const bindings[] = {{"CONTROL+Q", 1002, "Exit"}, {"F10", 1000, "Accept"}, {"F5", 11004, "Menu"},
                              {"F6", 5, "Next"},       {"UP", 6, "Up"},         {"DOWN", 7, "Down"}};
        for (const auto &b : bindings) {
            rem_node *item = remnct(tk, list, "@tail");
            remnsu2(tk, item, "action", b.action);
            remnss(tk, item, "binding", b.keys, -1, 1);
            remnss(tk, item, "description", b.name, -1, 1);
        }
        ASSERT_EQ(remrcr(tk, file, name.c_str(), "bindtable"), 0);
        ASSERT_EQ(remrsc(tk, file, name.c_str(), "bindtable", root, "entries"), 0);
        // The tree has been written to the resource, so it can go before the map is loaded.
        remndy(tk, root, nullptr);
        ASSERT_EQ(ittb_load_keymap(services, 4), 0);
        c->toolkit = tk;
    }
    // Stands in for the base class's TearDown and doesn't call it. The display and the context go
    // while the interface is still up, and c is set to null once it is destroyed.
    void TearDown() override
    {
        imad_free_display(c);
        imad_destroy_context(c, 1);
        c = nullptr;
        icvbaf_shutdown_ui(services);
    }
    // A window's key event: virtual key, character and modifiers (4 control) in words 2 to 4.
    int32_t press(uint32_t character, uint32_t modifiers, uint32_t virtual_key = 0)
    {
        ui_event key{};
        key.word[0] = 8203;
        key.word[2] = virtual_key;
        key.word[3] = character;
        key.word[4] = modifiers;
        int32_t code = 0, used = 0;
        // Translates the key through the bindings of group 4. A code that comes out is then run as
        // a window code. The result is the code if it ran, -1 if the key was taken but no code
        // ran, and 0 if the key is left to the toolkit.
        imma_dialog_key_event(c, &key, &code, 4, &used);
        return code && imte_run_window_code(c, code, &key) ? code : -used;
    }
};

TEST_F(MenuKeys, WindowKeysRunTheMenusFunctions)
{
    menu_module_desc s = orders();
    s.params.push_back({"AA", "Account:", "", "one", "YNNNN", 10});
    ASSERT_EQ(load(s), 0);
    ASSERT_EQ(imad_build_menus(c), 1);
    ASSERT_EQ(imad_enter_menu(c, c->imgc_tmu), 1);
    EXPECT_EQ(press('A', 0), 0);  // bound to nothing
    ASSERT_EQ(imad_parse_macro_text(c, "APLPARM;"), 1);
    ASSERT_EQ(imlc_run_command(c), 1);
    ASSERT_EQ(c->imgc_vst, 2);
    // The same key gives 1002 both times but does different things. With the dialog open it closes
    // just the dialog and the menu stays; the second press finds no dialog and sets IMGC_LEAVE.
    EXPECT_EQ(press('Q', 4), 1002);
    EXPECT_EQ(c->imgc_vst, 0);
    EXPECT_EQ(c->imgc_state, 3);
    EXPECT_FALSE(c->imgc_flg & IMGC_LEAVE);
    EXPECT_STREQ(imsc_find_param_record(c, "AA")->value, "one");
    EXPECT_EQ(press('Q', 4), 1002);
    EXPECT_TRUE(c->imgc_flg & IMGC_LEAVE);
}

}  // namespace

namespace {

// The menu's own window: a menu command is carried out, and closing the window leaves the
// menu as EXIT does.
TEST_F(MenuTest, MenuWindowEventsRunTheMenu)
{
    ASSERT_EQ(load(orders()), 0);
    ASSERT_EQ(imad_build_menus(c), 1);
    ASSERT_EQ(imad_enter_menu(c, &c->imgc_mdi->element_store[1]), 1);
    ui_event command{};
    command.word[0] = UIEV_WIN_MENU_ITEM;
    command.word[2] = IMAD_ENTRY_BASE + 3;  // LIST: "echo list", a host command without the privilege
    EXPECT_EQ(imma_window_event(nullptr, &command, c), 1);
    // The choice is noted as menu name and entry number before its command is tried, so it stands
    // even though the host command is refused. The event itself counts as taken, and a refused
    // command doesn't end the menu.
    EXPECT_STREQ(c->imgc_so, "QUERYM-2");
    EXPECT_FALSE(c->imgc_flg & IMGC_LEAVE);
    ui_event closed{};
    closed.word[0] = UIEV_WIN_CLOSED;
    EXPECT_EQ(imma_window_event(nullptr, &closed, c), 1);
    EXPECT_TRUE(c->imgc_flg & IMGC_LEAVE);
}

}  // namespace

namespace {

// The records by attribute code: the module family's code 10 always reads 0 and codes 30 and
// 31 are 16-bit; a menu element's fields and index; the context's pointers; a module record
// made and freed with its image cell; an unknown element code stops the program.
TEST_F(MenuTest, AccessorsReachTheRecordsByCode)
{
    ASSERT_EQ(load(orders()), 0);
    imin *m = c->imgc_mdi;
    EXPECT_EQ(imad_get_module_int(m, 10), 0);
    // A 16-bit field keeps just the low half: 0x12345 reads back as 0x2345 and 0x10007 as 7.
    imad_set_module_int(m, 30, 0x12345);
    imad_set_module_int(m, 31, 0x10007);
    EXPECT_EQ(imad_get_module_int(m, 30), 0x2345);
    EXPECT_EQ(imad_get_module_int(m, 31), 7);
    EXPECT_EQ(imad_get_module_pointer(m, 5), m->module->menus);
    // Code 9 gives the cell that holds the menu count, not the count itself, so it is read through
    // the pointer.
    EXPECT_EQ(*static_cast<int32_t *>(imad_get_module_pointer(m, 9)), 3);
    imad_set_module_word(m, 25, 77);
    EXPECT_EQ(imad_get_module_word(m, 25), 77u);
    imme *first = m->module->menus;
    EXPECT_EQ(imme_element_index(c, first), 0);
    // Code 4 is the link to the next menu; following it twice from the first gives the menu with
    // index 2.
    EXPECT_EQ(imme_element_index(c, static_cast<imme *>(imme_get_field(static_cast<imme *>(imme_get_field(first, 4)), 4))), 2);
    EXPECT_STREQ(static_cast<char *>(imme_get_field(first, 1)), "ORDERS");
    EXPECT_EQ(imme_get_field(first, 5), first->first);
    EXPECT_EQ(imme_element_size(), 84);
    // EXPECT_DEATH runs the call in a child process, so the program that stops is not this one and
    // the test goes on with its context whole.
    EXPECT_DEATH(imme_get_field(first, 7), "imme");

    imgc_set_pointer(c, 30, first);
    EXPECT_EQ(imgc_get_pointer(c, 30), first);
    EXPECT_EQ(c->imgc_cmu, first);
    imgc_set_pointer2(c, 68, &m);
    EXPECT_EQ(c->imgc_nsp, &m);
    // The pointer leads to a local variable, so it is cleared before the function returns.
    imgc_set_pointer2(c, 68, nullptr);

    // Making the state gives the record a module with its image cell; freeing sets the pointer
    // back to null, so the record on the stack holds nothing afterwards.
    imin fresh{};
    EXPECT_EQ(imad_menu_state_size(), 64);
    ASSERT_EQ(imad_alloc_menu_state(c, f.common, &fresh), 1);
    ASSERT_NE(fresh.module, nullptr);
    EXPECT_NE(imad_get_module_pointer(&fresh, 11), nullptr);
    imad_free_menu_state(c, &fresh);
    EXPECT_EQ(fresh.module, nullptr);
    EXPECT_EQ(imad_next_role(c, m, 1), 2);
}

}  // namespace

namespace {

// Without a menu bar the application-menu key runs the bar menu over the module's menus: the
// first level is the starting menu's entries with the access keys as mnemonics, an entry with
// a submenu descends into it (and 0 comes back up), any other entry is the answer; the menu
// windows' keys become the bar menu's codes.
TEST_F(MenuKeys, TheApplicationMenuKeyRunsTheBarMenuWithoutAMenuBar)
{
    menu_module_desc s = orders();
    // The key is a capital T, while the label "Stock" has a small t in second place. The mnemonic
    // found below is 1, the letter's place counted from 0, so case doesn't matter.
    s.menus[0].entries[1].access_key = 'T';
    ASSERT_EQ(load(s), 0);
    ASSERT_EQ(imad_build_menus(c), 1);
    ASSERT_EQ(imad_enter_menu(c, c->imgc_tmu), 1);
    c->imgc_flg |= IMGC_NO_BAR;
    // F5 is APLMENU: the key is taken and the bar menu runs from the starting menu; with no
    // input it leaves at once, choosing nothing.
    EXPECT_EQ(press(0, 0, 0x74), -1);
    EXPECT_EQ(c->imgc_dep, 1);
    EXPECT_STREQ(c->imgc_tmu->name, "ORDERS");
    EXPECT_EQ(c->imgc_fst[0], 1);

    // With a null array the call gives the number of items, so a caller can size its array first.
    // The last argument 0 means the present level, and a number means the submenu of that entry.
    ASSERT_EQ(imlc_bar_menu_items(c, nullptr, 0), 2);
    itlm_bar_item items[4]{};
    EXPECT_EQ(imlc_bar_menu_items(c, items, 0), 1);
    // The text comes with a length, so the comparison is built from both and doesn't rely on a
    // terminator.
    EXPECT_EQ(std::string(items[1].text, size_t(items[1].length)), "Stock");
    EXPECT_EQ(items[1].mnemonic, 1);
    EXPECT_EQ(items[0].kind, 3);
    EXPECT_EQ(items[0].hint, nullptr);  // it has a submenu
    EXPECT_EQ(imlc_bar_menu_items(c, nullptr, 2), 4);  // STOCK's submenu
    EXPECT_EQ(imlc_bar_menu_items(c, nullptr, 3), 1);  // no third entry
    EXPECT_EQ(imlc_bar_menu_choice(c, 0), -1);           // nothing above the first level
    // The answers share one number: -7 says that a submenu was entered and its items should be
    // fetched, 0 that the level above is back, -1 that there is nothing above, and a positive
    // number is the entry chosen. Going back also restores the first shown entry of the outer
    // level.
    EXPECT_EQ(imlc_bar_menu_choice(c, 1), -7);           // into QUERYM
    EXPECT_STREQ(c->imgc_tmu->name, "QUERYM");
    EXPECT_EQ(c->imgc_dep, 2);
    EXPECT_EQ(imlc_bar_menu_choice(c, 1), 1);  // "Run query" is the answer
    EXPECT_EQ(imlc_bar_menu_choice(c, 0), 0);  // back up
    EXPECT_STREQ(c->imgc_tmu->name, "ORDERS");
    EXPECT_EQ(c->imgc_fst[0], 1);

    // The bar menu's key events: virtual key, character and modifiers in words 3 to 5.
    ui_event key{};
    key.word[3] = 0x79;  // F10: Accept confirms
    EXPECT_EQ(imzlts_bar_menu_key(c, &key), 1000);
    key.word[3] = 0x75;  // F6: the next item
    EXPECT_EQ(imzlts_bar_menu_key(c, &key), 1404);
    key.word[3] = 0;
    // A key without a binding isn't refused here but becomes 1402, which lets the bar menu compare
    // the letter with its mnemonics.
    key.word[4] = 'x';  // unbound: a mnemonic letter
    EXPECT_EQ(imzlts_bar_menu_key(c, &key), 1402);
}

}  // namespace

namespace {

// The full-screen window's titles are written again by imtofs_set_titles: the subtitle label
// takes its text, and a missing bottom text clears its label.
TEST_F(MenuKeys, FullScreenTitlesAreWrittenAgain)
{
    menu_module_desc s = orders();
    s.menus[0].title = "Orders";
    ASSERT_EQ(load(s), 0);
    c->imgc_flg |= IMGC_FULLSCREEN;
    ASSERT_EQ(imad_build_menus(c), 1);
    ASSERT_EQ(imad_enter_menu(c, c->imgc_tmu), 1);
    ASSERT_NE(c->imgc_win, nullptr);
    ASSERT_NE(c->subtitle_view, nullptr);
    // A label's length may be negative, which means that the text ends at its terminator. The text
    // is copied before uilbf releases the attributes.
    auto label = [&](ui_view *view) {
        ui_label_attrs a{};
        a.mask = UILBA_LABEL;
        EXPECT_EQ(uilbg(tk, view, &a), 0);
        std::string text = a.label.text ? std::string(a.label.text, a.label.length >= 0 ? size_t(a.label.length)
                                                                                          : std::strlen(a.label.text))
                                        : "";
        uilbf(tk, &a);
        return text;
    };
    imtofs_set_titles(c, "Stock", "Items in store", "Choose one");
    EXPECT_EQ(label(c->subtitle_view), "Items in store");
    EXPECT_EQ(label(c->bottom_view), "Choose one");
    // The bottom text was set by the call before, so an empty label now shows that null clears it
    // rather than leaving the old text.
    imtofs_set_titles(c, "Stock", "Items in store", nullptr);
    EXPECT_EQ(label(c->bottom_view), "");
}

}  // namespace

namespace {

// The parameter dialog made larger keeps its buttons at the lower right: OK 70 units and
// Cancel 150 units plus three cells from the right edge, 25 units above the bottom.
TEST_F(MenuKeys, TheParameterDialogsButtonsFollowItsSize)
{
    menu_module_desc s = orders();
    s.params.push_back({"AA", "Account:", "", "one", "YNNNN", 10});
    ASSERT_EQ(load(s), 0);
    ASSERT_EQ(imad_build_menus(c), 1);
    ASSERT_EQ(imad_enter_menu(c, c->imgc_tmu), 1);
    ASSERT_EQ(imad_parse_macro_text(c, "APLPARM;"), 1);
    ASSERT_EQ(imlc_run_command(c), 1);
    ASSERT_EQ(c->imgc_vst, 2);
    ui_window *w = static_cast<ui_window *>(c->imgc_vw2);
    ui_window_attrs size{};
    size.mask = 0x20;
    ASSERT_EQ(uiwng(tk, w, &size), 0);
    // The window is really resized, and the layout routine reads its new size. The event is then
    // passed by hand, as this test runs no event loop.
    size.width = int16_t(size.width + 200);
    size.height = int16_t(size.height + 100);
    ASSERT_EQ(uiwns(tk, w, &size), 0);
    ui_event resized{};
    resized.word[0] = UIEV_RESIZE;
    imma_param_dialog_layout(tk, &resized, c);
    // Uses 8 when the common area reports no cell width. With a cell of 8, three cells are 24, so
    // OK stands at the width less 94 and Cancel at the width less 174.
    const int32_t cell = services->cell_width > 0 ? services->cell_width : 8;
    for (const auto &[button, units] : {std::pair{c->dialog_ok, 70}, std::pair{c->dialog_cancel, 150}}) {
        ui_view_attrs v{};
        v.mask = 0x4;
        ASSERT_EQ(uivwg(tk, button, &v), 0);
        EXPECT_EQ(v.x, size.width - units - 3 * cell);
        EXPECT_EQ(v.y, size.height - 25);
    }
    // Closes the dialog that the command left open, before the fixture gives up the display.
    imlc_cancel_param_dialog(c);
}

}  // namespace

namespace {

// Keys in the help window's text area: an unbound letter stays with the text, Exit (bound to
// Control+Q) ends the help as Return does.
TEST_F(MenuKeys, TheHelpTextEndsTheHelpOnExit)
{
    ASSERT_EQ(load(orders()), 0);
    // Each ending key closes the window, so each pass makes a new one and puts it into the context
    // with view state 3, the help.
    for (int step = 0; step < 2; ++step) {
        ui_window *w = uiwnzCreateDialog(tk, "Help", 200, 100);
        ASSERT_NE(w, nullptr);
        c->help_window = w;
        c->imgc_vst = 3;
        ui_event key{};
        key.word[0] = UIEV_KEY;
        key.word[4] = 'a';
        // Result 0 leaves the letter to the text area, and the window is still there.
        EXPECT_EQ(imma_help_text_event(tk, &key, c), 0);
        EXPECT_EQ(c->help_window, w);
        // The first pass sends a virtual key without a character, the second a character with the
        // Control modifier. Return works without a binding; Control+Q gets its meaning from the
        // fixture's table.
        key.word[3] = step == 0 ? 13 : 0;  // Return, then Control+Q
        key.word[4] = step == 0 ? 0 : 'Q';
        key.word[5] = step == 0 ? 0 : 4;
        EXPECT_EQ(imma_help_text_event(tk, &key, c), 1) << step;
        EXPECT_EQ(c->help_window, nullptr) << step;
        EXPECT_EQ(c->imgc_vst, 0) << step;
    }
}

}  // namespace

namespace {

// Up and Down in the full-screen window move the current entry, wrapping at the ends, and
// the choice field shows its number; Return then chooses it.
TEST_F(MenuKeys, UpAndDownMoveTheFullScreenChoice)
{
    ASSERT_EQ(load(orders()), 0);
    c->imgc_flg |= IMGC_FULLSCREEN;
    ASSERT_EQ(imad_build_menus(c), 1);
    ASSERT_EQ(imad_enter_menu(c, imad_find_menu_by_name(c, nullptr, "STOCKM", 0)), 1);
    ASSERT_NE(c->choice_field, nullptr);
    auto field = [&] {
        ui_field_attrs f{};
        f.mask = UIFIA_VALUE;
        EXPECT_EQ(uifig(tk, c->choice_field, &f), 0);
        // Takes the length when it is given and otherwise measures up to the terminator; a null
        // text becomes an empty string.
        std::string text(f.value.text ? f.value.text : "", f.value.text && f.value.length >= 0 ? size_t(f.value.length)
                                                            : f.value.text ? std::strlen(f.value.text) : 0);
        uifif(tk, &f);
        return text;
    };
    auto key = [&](uint32_t vk) {
        ui_event e{};
        e.word[0] = UIEV_WIN_KEY;
        e.word[2] = vk;
        return imma_window_event(tk, &e, c);
    };
    // The field starts with the number of the first entry. Down gives 2, the first Up 1, and the
    // second Up goes past the top to 4, the last entry of STOCKM.
    EXPECT_EQ(field(), "1");
    EXPECT_EQ(key(0x28), 1);  // Down
    EXPECT_EQ(field(), "2");
    EXPECT_EQ(key(0x26), 1);  // Up
    EXPECT_EQ(key(0x26), 1);  // Up again wraps to the last
    EXPECT_EQ(field(), "4");
}

}  // namespace

namespace {

// The built-in packages as the language environment's views list them: the debugger's own
// package only while debugging, a short array refused.
TEST(MenuLanguage, BuiltinPackagesListInOrderAndTheDebuggersOnlyWhileDebugging)
{
    imzlts_package packages[IMZLTS_PACKAGE_ROWS] = {};
    // These functions return 0 on success. An array that is too short is refused as a whole, and
    // the size needed depends on debugging: one row less than the full array without it, the full
    // array with it.
    EXPECT_EQ(imzlts_list_builtin_packages(nullptr, packages, 5, 0), 1);
    ASSERT_EQ(imzlts_list_builtin_packages(nullptr, packages, IMZLTS_PACKAGE_ROWS - 1, 0), 0);
    EXPECT_STREQ(packages[0].name, "STANDARD");
    EXPECT_EQ(packages[0].part, 4);
    EXPECT_EQ(packages[1].part, 8);
    EXPECT_EQ(packages[0].flags, 31);
    struct expected { int index; const char *name; int part, flag; };
    for (const expected &e : {expected{2, "TOOLS", 4, 1}, expected{12, "MERROW40", 4, 1}, expected{14, "VBX", 4, 0},
                              expected{20, "HALVENOR", 4, 1}, expected{32, "TOOL_RES", 4, 0},
                              expected{39, "TOOL_ERR", 8, 0}}) {
        EXPECT_STREQ(packages[e.index].name, e.name) << e.index;
        EXPECT_EQ(packages[e.index].part, e.part) << e.name;
        EXPECT_EQ(packages[e.index].flag, e.flag) << e.name;
        EXPECT_EQ(packages[e.index].name_length, int32_t(std::strlen(e.name)));
    }
    EXPECT_EQ(imzlts_list_builtin_packages(nullptr, packages, IMZLTS_PACKAGE_ROWS - 1, 1), 1);
    ASSERT_EQ(imzlts_list_builtin_packages(nullptr, packages, IMZLTS_PACKAGE_ROWS, 1), 0);
    // While debugging, DEBUG takes row 32, where TOOL_RES stood before, so the rows from there on
    // move. Code that looks up a package should go by its name and not by a fixed row.
    EXPECT_STREQ(packages[32].name, "DEBUG");
    EXPECT_EQ(packages[32].part, 4);
    EXPECT_EQ(packages[32].flags, 63);
}

// The language engine's memory comes zero-filled from the common area, and a resized block
// keeps what it held.
TEST(MenuLanguage, HeapCallbacksGiveZeroedMemoryThatResizes)
{
    ca_context *area = caxcreate(nullptr);
    ASSERT_NE(area, nullptr);
    auto *block = static_cast<unsigned char *>(imzlts_heap_alloc(area, 64));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], 0) << i;
    // Copies the terminator as well, so the text can be compared after the block has grown.
    // Resizing may move the block, so the pointer is replaced by the result.
    std::memcpy(block, "menu", 5);
    block = static_cast<unsigned char *>(imzlts_heap_realloc(area, block, 4096));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(reinterpret_cast<char *>(block), "menu");
    imzlts_heap_free(area, block);
    // Without an area there is nothing to allocate from and null comes back, while the execution
    // record can be made and freed without one. The area is destroyed last, after the blocks taken
    // from it.
    EXPECT_EQ(imzlts_heap_alloc(nullptr, 8), nullptr);
    imzlts_exec_record *record = imzlts_new_exec_record(nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->session, nullptr);
    imzlts_free_exec_record(nullptr, record);
    caxdestroy(area);
}

}  // namespace

namespace {

// Where a form window puts its full-screen menu: on a platform that shows menus in the
// application's main window the list is laid out in that window (six views, the choice field
// holding the first entry's number) and its views go with imtofs_destroy_views while the
// window stays; elsewhere the menu runtime's own window holds it, and destroying the form
// window's views leaves that window alone.
TEST_F(MenuTest, TheFullScreenListGoesWhereTheFormWindowPutsMenus)
{
    bare_toolkit tk;
    ASSERT_NE(tk.context, nullptr);
    ui_window *main = nullptr;
    uiwsgr(tk.context, &main);
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(load(orders()), 0);
    c->toolkit = tk.context;
    c->imgc_flg |= IMGC_FULLSCREEN;
    ASSERT_EQ(imad_build_menus(c), 1);
    // The routines that take a form window find the menu context through the engine, so c is lent
    // to it and the pointer is cleared at the end. The platform kind is saved and put back for the
    // same reason.
    f.engine->menu = c;
    const int32_t platform = f.common->platform_kind;
    iwwn form_window{};
    // Kind 1 stands for a platform that shows the menu in the main window, kind 3 for one where
    // the menu has its own. The order matters to the checks: the first pass has to leave no views
    // behind for the second.
    for (const int32_t kind : {1, 3}) {
        SCOPED_TRACE(kind);
        f.common->platform_kind = kind;
        imtofs_set_menu_window_title(f.engine, &form_window);
        ASSERT_EQ(imad_enter_menu(c, &c->imgc_mdi->element_store[2]), 1);
        ASSERT_NE(c->imgc_win, nullptr);
        ASSERT_NE(c->choice_field, nullptr);
        ui_field_attrs shown{};
        shown.mask = UIFIA_VALUE;
        ASSERT_EQ(uifig(tk.context, c->choice_field, &shown), 0);
        EXPECT_STREQ(shown.value.text, "1");
        uifif(tk.context, &shown);
        ASSERT_EQ(c->places.size(), 1u);
        const imtofs_place &place = c->places.front();
        if (kind == 1) {
            EXPECT_EQ(c->imgc_win, main);
            EXPECT_FALSE(c->imgc_flg & IMGC_OWN_WINDOW);
            EXPECT_EQ(uivwzWindow(c->choice_field), main);
            for (ui_view *view : place.views) EXPECT_NE(view, nullptr);
            EXPECT_EQ(place.views[4], c->choice_field);
            EXPECT_EQ(place.lines.size(), 3u) << "the four entries of STOCKM, one line each";
            // 2 typed in the field and Return choose the second entry, and the key goes no further.
            c->host.engine_command = [](void *data, int32_t code) {
                static_cast<MenuTest *>(data)->commands.push_back(std::to_string(code));
                return 0;
            };
            ui_field_attrs typed{};
            typed.mask = UIFIA_VALUE;
            typed.value = ui_string{const_cast<char *>("2"), -1, 0};
            ASSERT_EQ(uifis(tk.context, c->choice_field, &typed), 0);
            ui_event key{};
            key.word[0] = UIEV_KEY;
            key.word[1] = reinterpret_cast<uintptr_t>(c->choice_field);
            key.word[3] = 13;
            uiedvw(tk.context, c->choice_field, &key);
            // Word 7 set to 1 marks the key as used, so the text field doesn't act on Return as
            // well.
            EXPECT_EQ(key.word[7], 1u);
            EXPECT_EQ(commands, std::vector<std::string>{"2"});
            imtofs_destroy_views(f.engine, &form_window);
            // The place's record itself stays valid after its views are destroyed; its pointers
            // are null and its lines empty, as is the context's choice field, so nothing still
            // points at a destroyed view.
            for (ui_view *view : place.views) EXPECT_EQ(view, nullptr);
            EXPECT_TRUE(place.lines.empty());
            EXPECT_EQ(c->choice_field, nullptr);
            ui_window_attrs still{};
            still.mask = 0x20;
            EXPECT_EQ(uiwng(tk.context, main, &still), 0) << "the main window stays";
        } else {
            EXPECT_NE(c->imgc_win, main);
            EXPECT_TRUE(c->imgc_flg & IMGC_OWN_WINDOW);
            ui_window *own = c->imgc_win;
            // The same call as in the first pass, but here the views belong to the runtime's own
            // window, so window and choice field must both still be there.
            imtofs_destroy_views(f.engine, &form_window);
            EXPECT_EQ(c->imgc_win, own);
            EXPECT_NE(c->choice_field, nullptr);
        }
    }
    f.common->platform_kind = platform;
    f.engine->menu = nullptr;
    // The own window goes while the toolkit exists; the pointer is then cleared, because tk ends
    // with this body and c lives on until TearDown.
    imtofs_destroy_window(c);
    c->toolkit = nullptr;
}

}  // namespace
