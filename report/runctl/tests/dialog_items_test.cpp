// The runner's dialog services over real toolkit controls in a headless dialog window: the
// control wrappers and their text helpers, the item and text utilities, the About box's
// version lines and product file search, and the module file dialog with scripted answers.
#include <gtest/gtest.h>
#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bridge.h"
#include "definition.h"
#include "dialog_items.h"
#include "dostrim.h"
#include "esv.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "kolvane_drawing.h"
#include "run_command.h"
#include "run_fixture.h"
#include "temporary_folder.h"
#include "ut_context.h"
#include "win.h"
#include "win_dialogs.h"

namespace {

// A run of the runner with its toolkit's application started and one dialog window whose
// content view holds the controls of a test.
class DialogItems : public ::testing::Test {
protected:
    // The run is a member, so it is built before SetUp and destroyed after TearDown. That is why
    // TearDown can still use tk, which SetUp borrows from the run's context.
    InitRun run{{"report=a"}};
    run_context *rc = nullptr;
    ut_context *tk = nullptr;
    ui_window *dialog = nullptr;
    ui_view *content = nullptr;

    // Starts the toolkit in layers: application, window system, then the dialog and its content
    // view. Each step is an ASSERT, and a fatal failure in SetUp makes gtest skip the test's body,
    // so the tests use tk, dialog and content without checking them again. TearDown takes the
    // layers down in the opposite order.
    void SetUp() override
    {
        ASSERT_EQ(run.ready, 1);
        rc = run.rc;
        tk = static_cast<ut_context *>(rc->store_context);
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(tk, nullptr), 0);
        ASSERT_EQ(uiwsst(tk, nullptr), 0);
        dialog = uiwnzCreateDialog(tk, "items", 400, 300);
        ASSERT_NE(dialog, nullptr);
        content = uiwnzContentView(dialog);
        ASSERT_NE(content, nullptr);
    }

    void TearDown() override
    {
        std::string text;
        // Scripted dialog texts are queued without any context argument, so one that a test left
        // unused could answer a file dialog of a later test. The loop takes them until none is
        // left.
        while (win_take_dialog_text(nullptr, 0)) {
        }
        // The window has to go while the window system and the application are still up; the two
        // shutdowns after it report 0 when they succeed.
        uiwnzCloseWindow(tk, dialog);
        EXPECT_EQ(uiwssh(tk), 0);
        EXPECT_EQ(uiapsh(tk), 0);
    }

    // The common frame for the control helpers: 200 by 24 at x 10, with y from the caller. The
    // mask names the groups of attributes that are filled in, so a field set without its mask bit
    // would not count. Controls made with the default y lie on top of each other, which does no
    // harm because the tests drive them by calls and not by mouse position.
    ui_view_attrs place(int y)
    {
        ui_view_attrs v{};
        v.mask = 0x4 | 0x10;
        v.x = 10;
        v.y = int16_t(y);
        v.width = 200;
        v.height = 24;
        return v;
    }
    ui_view *field(int y = 0)
    {
        ui_view_attrs v = place(y);
        return uific(tk, content, &v, nullptr);
    }
    ui_view *text_edit(int y = 0)
    {
        ui_view_attrs v = place(y);
        v.height = 80;
        return uitec(tk, content, &v, nullptr);
    }
    ui_view *label(int y = 0)
    {
        ui_view_attrs v = place(y);
        return uilbc(tk, content, &v, nullptr);
    }
    // Made with select style 2 because the tests need several entries selected at once, such as 0
    // and 2 together.
    ui_view *text_list(int y = 0)
    {
        ui_view_attrs v = place(y);
        v.height = 100;
        ui_tlist_attrs a{};
        a.mask = UITLA_SELECTSTYLE;
        a.selectstyle = 2;
        return uitlc(tk, content, &v, &a);
    }
    // The callers pass style 1 for a list whose text can also be typed and style 0 for one that
    // just drops down. The difference matters to item_poplist_get_text, which can return typed
    // text for the first kind.
    ui_view *pop_list(int32_t style, int y = 0)
    {
        ui_view_attrs v = place(y);
        ui_poplist_attrs a{};
        a.mask = UIPLA_STYLE;
        a.style = style;
        return uiplc(tk, content, &v, &a);
    }
    // Number of errors left on the stack of the run's common area. Tests expect 0 after calls that
    // meet an end of file or a missing file inside, since a leftover would be taken for an error
    // of some later call.
    int32_t ca_errors() { return caxernerrors(rc->ca); }
    // The text the view's family reads back (and frees the copy the wrapper made).
    std::string take(char *text)
    {
        // A null pointer becomes the visible word "<null>", so a test can tell "no text" from an
        // empty text. The copy into a std::string has to come before the free, and the caller must
        // not use its pointer afterwards.
        std::string s = text ? text : "<null>";
        fe_free_string(rc, &text);
        return s;
    }
};

// The whole numbers sit on the edges of 16 and 32 bits: 65535 is the largest 16-bit value, 70000
// would show as 4464 if it were cut to 16 bits, and 4294967295 would show as -1 if it were taken
// as signed.
TEST_F(DialogItems, FieldsShowWholeNumbersAndFixedDecimals)
{
    ui_view *f = field();
    ASSERT_NE(f, nullptr);
    struct {
        uint32_t value;
        const char *shown;
    } ints[] = {{70000, "70000"}, {0, "0"}, {65535, "65535"}, {4294967295u, "4294967295"}};
    for (const auto &c : ints) {
        item_field_set_int(rc, f, c.value);
        EXPECT_EQ(take(pform_field_get_text(rc, f)), c.shown) << c.value;
    }
    // The value is a whole number scaled by ten to the power of decimals. 12345 with 2 gives
    // 123.45; 5 with 3 gives .005, with no zero before the point; 1200 with 2 gives 12, because
    // trailing zeros and then a bare point are dropped; 0 still shows one digit.
    struct {
        uint32_t value;
        int32_t decimals;
        const char *shown;
    } decimals[] = {{12345, 2, "123.45"}, {5, 3, ".005"}, {1200, 2, "12"}, {0, 2, "0"}};
    for (const auto &c : decimals) {
        item_field_set_decimal(rc, f, c.value, c.decimals);
        EXPECT_EQ(take(pform_field_get_text(rc, f)), c.shown) << c.value << "/" << c.decimals;
    }
    char buffer[24];
    // 70000 - 65536 = 4464: the argument loses its upper bits before it is printed. Larger numbers
    // therefore have to go through item_field_set_int, which shows 70000 in full.
    EXPECT_STREQ(fe_sprint_ushort(buffer, 70000), "4464") << "the helper of 16-bit words keeps its width";
}

// item_field_get_text trims blanks at both ends, while pform_field_get_text returns the field's
// content as it is. Selection offsets refer to the untrimmed content.
TEST_F(DialogItems, FieldAndTextEditTextsTrimmedOrWholeAndTheirSelections)
{
    ui_view *f = field();
    ui_view *t = text_edit(40);
    item_field_set_text(rc, f, "  two words  ");
    EXPECT_EQ(take(item_field_get_text(rc, f)), "two words");
    EXPECT_EQ(take(pform_field_get_text(rc, f)), "  two words  ");
    ui_field_attrs none{};
    none.mask = UIFIA_SELECTION;
    // Equal start and end are a caret and not a selection. The wrapper then returns a null pointer
    // rather than an empty text.
    none.fselect = none.lselect = 3;
    ASSERT_EQ(uifis(tk, f, &none), 0);
    EXPECT_EQ(take(item_field_get_selection(rc, f)), "<null>") << "nothing selected";
    // The end offset is exclusive. In "  two words  " the two leading blanks take offsets 0 and 1,
    // so 2 to 5 covers the three letters at 2, 3 and 4.
    ui_field_attrs part{};
    part.mask = UIFIA_SELECTION;
    part.fselect = 2;
    part.lselect = 5;
    ASSERT_EQ(uifis(tk, f, &part), 0);
    EXPECT_EQ(take(item_field_get_selection(rc, f)), "two");

    item_text_set(rc, t, "first\nsecond");
    EXPECT_EQ(take(item_text_get(rc, t)), "first\nsecond");
    // The line end counts as one character: "first" is 0 to 4, the line feed is 5, and "second"
    // runs from 6 up to the exclusive end 12.
    ui_tedit_attrs sel{};
    sel.mask = UITEA_SELECTION;
    sel.fselect = 6;
    sel.lselect = 12;
    ASSERT_EQ(uites(tk, t, &sel), 0);
    EXPECT_EQ(take(item_text_get_selection(rc, t)), "second");
    item_text_set(rc, t, nullptr);
    EXPECT_EQ(take(item_text_get(rc, t)), "") << "a null text is the empty text";
}

TEST_F(DialogItems, VersionLabelsLabelsAndButtons)
{
    ui_view *l = label();
    // The version word is split into 8, 4, 8, 4 and 8 bits from the top. 0x02507301 gives 02, 5,
    // 07, 3 and 01, shown as 2.5.7.3.1. With every bit set the parts reach their limits, 255 for
    // the wide ones and 15 for the narrow ones.
    struct {
        uint32_t version;
        const char *shown;
    } cases[] = {{(7u << 24) | (3u << 20) | (0u << 12) | (1u << 8) | 35u, "7.3.0.1.35"},
                 {0x02507301, "2.5.7.3.1"},
                 {0xFFFFFFFF, "255.15.255.15.255"}};
    for (const auto &c : cases) {
        item_show_version(rc, l, c.version);
        EXPECT_EQ(take(item_label_get(rc, l)), c.shown);
    }
    ui_view_attrs v = place(60);
    ui_view *button = uipbc(tk, content, &v, nullptr);
    item_pushbutton_set(rc, button, "Run");
    // The label is read back through the toolkit itself, not through a wrapper, so the check does
    // not depend on the code under test. The text is copied into a string before uipbf releases
    // what the attributes hold.
    ui_pushb_attrs got{};
    got.mask = UIPBA_LABEL;
    ASSERT_EQ(uipbg(tk, button, &got), 0);
    EXPECT_EQ(std::string(got.label.text), "Run");
    uipbf(tk, &got);
    ui_view *box = uicbc(tk, content, &v, nullptr);
    item_checkbox_set(rc, box, 1);
    EXPECT_EQ(item_checkbox_get(rc, box), 1);
    item_checkbox_set(rc, box, 0);
    EXPECT_EQ(item_checkbox_get(rc, box), 0);
}

// Covers both ways to fill a list, with and without a preselected entry, and who owns what is read
// back: index arrays and text arrays come from run memory and the caller frees them.
TEST_F(DialogItems, TextListEntriesAndSelections)
{
    ui_view *list = text_list();
    ASSERT_NE(list, nullptr);
    const char *const entries[] = {"EMP", "DEPT", "SALGRADE"};
    item_textlist_set_list(rc, list, entries, 3);
    EXPECT_EQ(item_textlist_get_index(rc, list), -1) << "no selection";
    // Despite its name this counts the selected entries, not the entries of the list: it is 0 here
    // with three entries present, and 2 further down once two of them are selected.
    EXPECT_EQ(item_textlist_get_count(rc, list), 0);
    int32_t *indexes = nullptr;
    // Starts at -1, a value the call does not produce here, so the 0 expected below shows that the
    // count was written even though nothing is selected.
    int32_t count = -1;
    item_textlist_get_selected_list(rc, list, &indexes, &count);
    EXPECT_EQ(indexes, nullptr);
    EXPECT_EQ(count, 0);

    item_textlist_set_items(rc, list, entries, 3, 1);
    EXPECT_EQ(item_textlist_get_index(rc, list), 1);
    const int32_t two[] = {0, 2};
    // Setting a range replaces the earlier selection instead of adding to it: entry 1 was selected
    // just before, yet afterwards the list reports 0 and 2 and a count of 2.
    item_textlist_set_range(rc, list, two, 2);
    item_textlist_get_selected_list(rc, list, &indexes, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(indexes[0], 0);
    EXPECT_EQ(indexes[1], 2);
    rmem_free(rc, indexes);
    EXPECT_EQ(item_textlist_get_count(rc, list), 2);

    char **texts = nullptr;
    // Two levels of ownership: the array and each text in it are separate pieces of run memory.
    // The texts have to be freed first, since the array holds the only pointers to them.
    item_textlist_get_items(rc, list, &texts, &count);
    ASSERT_EQ(count, 3);
    std::string all;
    for (int32_t i = 0; i < count; ++i) {
        all += std::string(texts[i]) + ";";
        fe_free_string(rc, &texts[i]);
    }
    rmem_free(rc, texts);
    EXPECT_EQ(all, "EMP;DEPT;SALGRADE;");

    item_textlist_set_list(rc, list, nullptr, 0);
    item_textlist_get_items(rc, list, &texts, &count);
    EXPECT_EQ(texts, nullptr);
    EXPECT_EQ(count, 0) << "an empty list passes and reads no array";
}

TEST_F(DialogItems, PopListTextFallsBackToTheSelectedEntry)
{
    ui_view *edit = pop_list(1);
    ui_view *drop = pop_list(0, 40);
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(drop, nullptr);
    const char *const entries[] = {"Screen", "File", " Printer ", "Mail"};
    // Both styles must agree here. Index 2 is " Printer ", and although nothing was typed the text
    // comes from that entry, with its blanks trimmed.
    for (ui_view *p : {edit, drop}) {
        item_poplist_set_list(rc, p, entries, 4);
        item_poplist_set_index(rc, p, 2);
        EXPECT_EQ(item_poplist_get_index(rc, p), 2);
        EXPECT_EQ(take(item_poplist_get_text(rc, p)), "Printer") << "the selected entry, trimmed";
    }
    // Entry 2 is still the last one chosen by index, but a text put into the editable part takes
    // precedence over it, and it is trimmed on reading as well.
    item_poplist_select_text(rc, edit, " typed ");
    EXPECT_EQ(take(item_poplist_get_text(rc, edit)), "typed");
    char **texts = nullptr;
    int32_t count = 0;
    item_poplist_get_list(rc, drop, &texts, &count);
    ASSERT_EQ(count, 4);
    EXPECT_STREQ(texts[3], "Mail");
    for (int32_t i = 0; i < count; ++i)
        fe_free_string(rc, &texts[i]);
    rmem_free(rc, texts);
    // Sets the new index and returns the one it replaces: 2 was selected before, and 0 is selected
    // afterwards.
    EXPECT_EQ(item_poplist_swap_index(rc, drop, 0), 2);
    EXPECT_EQ(item_poplist_get_index(rc, drop), 0);
}

// A tab control's labels and page names go in as run-memory texts and come back as copies.
TEST_F(DialogItems, TabControlLabelsAndPageNames)
{
    ui_view_attrs v = place(0);
    ui_view *tabs = uctcc(tk, content, &v, nullptr);
    ASSERT_NE(tabs, nullptr);
    const char *const labels[] = {"Destination", "Format", "Mail"};
    const char *const pages[] = {"DEST_PAGE", "FORMAT_PAGE"};
    // Labels and page names have counts of their own and need not match; three labels stand beside
    // two page names here, and each list must come back with its own length.
    item_tab_set_lists(rc, tabs, labels, 3, pages, 2);
    char **got_labels = nullptr, **got_pages = nullptr;
    int32_t label_count = 0, page_count = 0;
    item_tab_get_lists(rc, tabs, &got_labels, &label_count, &got_pages, &page_count);
    ASSERT_EQ(label_count, 3);
    ASSERT_EQ(page_count, 2);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_STREQ(got_labels[i], labels[i]);
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_STREQ(got_pages[i], pages[i]);
    // Both arrays are released by the same steps. The loop variable is a copy of the array
    // pointer, but list[i] still names the element in the array, so fe_free_string works on the
    // real entries before the array itself goes.
    for (auto [list, count] : {std::pair{got_labels, label_count}, std::pair{got_pages, page_count}}) {
        for (int32_t i = 0; i < count; ++i)
            fe_free_string(rc, &list[i]);
        rmem_free(rc, list);
    }
    item_tab_set_lists(rc, tabs, nullptr, 0, nullptr, 0);
    // got_labels still holds the address freed above, so the null expected below can only come
    // from this call. Empty lists are read back as a null array with count 0.
    item_tab_get_lists(rc, tabs, &got_labels, &label_count, &got_pages, &page_count);
    EXPECT_EQ(label_count, 0);
    EXPECT_EQ(got_labels, nullptr);
    EXPECT_EQ(page_count, 0);
    item_tab_get_lists(rc, content, &got_labels, &label_count, &got_pages, &page_count);
    EXPECT_EQ(label_count, 0) << "a view that is no tab control has none";
    EXPECT_EQ(uivwd(tk, tabs), 0);
}

// A handler whose address is all that is needed. The test sends no event; it checks which views
// carry the user data that was set along with this handler.
int32_t heard(ut_context *, ui_event *, void *) { return 0; }

// The tree under panel has two branches: inner with deep below it, and second. Setting the handler
// has to go down to deep and then come back up to reach second, which a walk along first children
// alone would miss.
TEST_F(DialogItems, EventHandlerReachesEveryViewOfTheTree)
{
    ui_view_attrs v = place(0);
    v.height = 200;
    ui_view *panel = uivwc(tk, uidnvc(), content, &v, nullptr);
    ui_view *inner = uivwc(tk, uidnvc(), panel, &v, nullptr);
    // In spite of its name this is no leaf of the panel's tree: field() creates it directly under
    // the content view, so it is panel's sibling and has to be left alone.
    ui_view *leaf = field();
    ui_view *deep = uivwc(tk, uidnvc(), inner, &v, nullptr);
    ASSERT_NE(deep, nullptr);
    ui_view *second = uivwc(tk, uidnvc(), panel, &v, nullptr);
    int marker = 0;
    // The address of marker serves as a unique user data value: a view that has it can have got it
    // just from this call.
    item_view_set_callback(rc, panel, heard, &marker);
    for (ui_view *view : {panel, inner, deep, second}) {
        ui_view_attrs got{};
        got.mask = 0x1;
        ASSERT_EQ(uivwg(tk, view, &got), 0);
        EXPECT_EQ(got.user_data, &marker);
    }
    ui_view_attrs outside{};
    outside.mask = 0x1;
    ASSERT_EQ(uivwg(tk, leaf, &outside), 0);
    EXPECT_NE(outside.user_data, &marker) << "a view beside the tree keeps its handler";
}

// The kind comes back as a set of bits: Report is 2, QUERY is 4 and LIB is 8, read without regard
// to case. With no usable kind the result is 14, which is 2 + 4 + 8, so any of the three fits. An
// empty name also gives 14 although :LIB was written. A refused kind gives result 0 and kind 0,
// yet the name is still cut at the colon.
TEST_F(DialogItems, ModuleNamesWithTheirKind)
{
    struct {
        const char *text;
        int32_t result, kind;
        const char *name;
    } cases[] = {
        {"emp:QUERY", 1, 4, "emp"}, {"emp", 1, 14, "emp"},   {" emp : lib ", 1, 8, "emp"},
        {"emp:Report", 1, 2, "emp"}, {" :LIB", 1, 14, ""},   {"emp: ", 1, 14, ""},
        {"emp:FORM", 0, 0, "emp"},
    };
    for (const auto &c : cases) {
        // The parser shortens the name in place, so it needs a writable buffer. The + 1 takes in
        // the terminating zero, without which the text would have no end.
        std::vector<char> text(c.text, c.text + std::strlen(c.text) + 1);
        int32_t kind = -1;
        EXPECT_EQ(fe_parse_module_kind(rc, text.data(), &kind), c.result) << c.text;
        EXPECT_EQ(kind, c.kind) << c.text;
        EXPECT_STREQ(text.data(), c.name) << c.text;
    }
    EXPECT_EQ(run.joined(), "KVX-0531: The module name FORM is not valid here.\n");
    // These helpers take a kind number, not the bits that the parser returns. Number 2 is QUERY,
    // whose bit is 4, and number 4 is LIB, whose bit is 8. fe_kind_flag translates from one to the
    // other and gives 0 for a number that has no bit, such as 3.
    EXPECT_EQ(take(fe_decorate_text(rc, "emp", 2)), "emp:QUERY");
    EXPECT_EQ(take(fe_decorate_text(rc, "lib1", 4)), "lib1:LIB");
    // A null name is allowed and leaves just the suffix with its colon.
    EXPECT_EQ(take(fe_copy_entry_text(rc, nullptr, 7)), ":REPORT");
    EXPECT_EQ(fe_kind_flag(4), 8);
    EXPECT_EQ(fe_kind_flag(3), 0);
}

TEST_F(DialogItems, StringsThroughDefinitionHandlesAndRunMemory)
{
    defhandle *h = fe_dm_set_string(rc, nullptr, "first text");
    ASSERT_NE(h, nullptr);
    // With a null handle the first call made a new one; this call puts a longer text into it. The
    // returned handle has to replace the old variable, because the result is what stays valid
    // after the text has grown.
    h = fe_dm_set_string(rc, h, "a longer second text");
    char *copy = nullptr;
    fe_dm_get_string(rc, &copy, h);
    EXPECT_STREQ(copy, "a longer second text");
    // A null handle reads as the empty text, not as a null pointer. fe_replace_string below does
    // the same with a null source, so callers can use either result as a string.
    fe_dm_get_string(rc, &copy, nullptr);
    EXPECT_STREQ(copy, "");
    defmem_unlock(rc, h);
    fe_dm_free(rc, h);
    fe_dm_free(rc, nullptr);
    ASSERT_EQ(fe_replace_string(rc, &copy, nullptr), 1);
    EXPECT_STREQ(copy, "");
    fe_free_string(rc, &copy);
    EXPECT_EQ(copy, nullptr);
}

// Reads in binary mode so that line ends are compared byte for byte. A file that cannot be opened
// gives an empty string just as an empty file does, which is why the test of the empty file also
// asks whether it can be opened.
std::string file_bytes(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

TEST_F(DialogItems, FileTextGoesIntoTheSelectionAsFarAsTheItemTakesIt)
{
    TemporaryFolder folder{"dialog-items"};
    // The stream is a temporary object, destroyed at the end of the statement. That flushes and
    // closes the file before item_insert_file_text opens it.
    std::ofstream(folder.file("long.txt"), std::ios::binary) << "abcdefghijklmnop";
    std::ofstream(folder.file("exact.txt"), std::ios::binary) << "abcdefgh";
    ui_view_attrs v = place(0);
    ui_field_attrs limited{};
    limited.mask = UIFIA_MAXLEN;
    // The limit of 10 with "xy" already in the field leaves room for 8 characters. Of the 16
    // letters in long.txt the first 8 go in and a message says so; exact.txt has 8 and fits
    // without one. Both end as xabcdefghy, which is 1 + 8 + 1 = 10.
    limited.maxlen = 10;
    struct {
        const char *file;
        const char *after;
        const char *messages;
    } cases[] = {
        {"long.txt", "xabcdefghy", "KVX-0530: The file's text does not fit into the item: only its first part was inserted.\n"},
        {"exact.txt", "xabcdefghy", ""},
    };
    for (const auto &c : cases) {
        ui_view *f = uific(tk, content, &v, &limited);
        ASSERT_NE(f, nullptr);
        item_field_set_text(rc, f, "xy");
        ui_field_attrs caret{};
        caret.mask = UIFIA_CURSORPOS;
        // The caret stands between x and y, so the file's text must land there, not at the end and
        // not in place of the field's content.
        caret.cursorpos = 1;
        ASSERT_EQ(uifis(tk, f, &caret), 0);
        // The result is 1 even when the text was cut: a shortened insertion counts as done, and
        // the message alone tells the two cases apart.
        EXPECT_EQ(item_insert_file_text(rc, folder.file(c.file).c_str(), f), 1);
        EXPECT_EQ(take(pform_field_get_text(rc, f)), c.after) << c.file;
        EXPECT_EQ(take(item_field_get_selection(rc, f)), "abcdefgh") << "the inserted text is selected";
        EXPECT_EQ(run.joined(), c.messages) << c.file;
        // Messages add up in the run, so they are cleared before the next case compares its own.
        run.drain();
    }

    ui_view *t = text_edit(40);
    item_text_set(rc, t, "one two");
    ui_tedit_attrs sel{};
    sel.mask = UITEA_SELECTION;
    // Offsets 4 to 7 cover "two" in "one two". The inserted text replaces a selection, and the
    // file's last line feed is kept.
    sel.fselect = 4;
    sel.lselect = 7;
    ASSERT_EQ(uites(tk, t, &sel), 0);
    std::ofstream(folder.file("lines.txt"), std::ios::binary) << "first\nsecond\n";
    EXPECT_EQ(item_insert_file_text(rc, folder.file("lines.txt").c_str(), t), 1);
    EXPECT_EQ(take(item_text_get(rc, t)), "one first\nsecond\n");
    EXPECT_EQ(ca_errors(), 0) << "the end of file left nothing on the error stack";

    // A file that cannot be opened gives result 0 and a message. The message may go on after the
    // part looked for here, so it is searched for instead of compared as a whole.
    EXPECT_EQ(item_insert_file_text(rc, folder.file("missing.txt").c_str(), t), 0);
    EXPECT_NE(run.joined().find("KVX-0101: File " + folder.file("missing.txt") + " cannot be opened."), std::string::npos)
        << run.joined();
    EXPECT_EQ(ca_errors(), 0);
}

TEST_F(DialogItems, ItemTextWrittenLineByLineWithoutAddingALineEnd)
{
    TemporaryFolder folder{"dialog-items"};
    ui_view *t = text_edit();
    item_text_set(rc, t, "first\nsecond");
    // With nothing selected the whole text is written. The last line has no line end in the item,
    // and the file must not gain one.
    EXPECT_EQ(item_write_text_to_file(rc, folder.file("all.txt").c_str(), t), 1);
    EXPECT_EQ(file_bytes(folder.file("all.txt")), "first\nsecond");
    ui_tedit_attrs sel{};
    sel.mask = UITEA_SELECTION;
    // Offsets 3 to 8 of "first\nsecond" are s, t, the line feed, s and e. A selection limits what
    // is written, even where it begins and ends in the middle of a line.
    sel.fselect = 3;
    sel.lselect = 8;
    ASSERT_EQ(uites(tk, t, &sel), 0);
    EXPECT_EQ(item_write_text_to_file(rc, folder.file("part.txt").c_str(), t), 1);
    EXPECT_EQ(file_bytes(folder.file("part.txt")), "st\nse");
    item_text_set(rc, t, "");
    EXPECT_EQ(item_write_text_to_file(rc, folder.file("empty.txt").c_str(), t), 1);
    // file_bytes cannot tell an empty file from an absent one, so this checks that the empty text
    // did create the file.
    EXPECT_TRUE(std::ifstream(folder.file("empty.txt")).good());
    EXPECT_EQ(file_bytes(folder.file("empty.txt")), "");
    EXPECT_EQ(run.joined(), "");
    // The result is 1 although the folder does not exist; what reports the failure is the message.
    // Code that calls this cannot read success from the result.
    EXPECT_EQ(item_write_text_to_file(rc, folder.file("no/such/folder.txt").c_str(), t), 1);
    EXPECT_NE(run.joined().find("KVX-0102: File " + folder.file("no/such/folder.txt") + " cannot be read or written."),
              std::string::npos)
        << run.joined();
}

// item_has_value returns the view class of an item that has a value and null otherwise. An empty
// field, an unchecked box, a label and a null view all count as having none.
TEST_F(DialogItems, ValuesFocusAndWholeTextSelection)
{
    ui_view *f = field();
    ui_view_attrs v = place(40);
    ui_view *box = uicbc(tk, content, &v, nullptr);
    ui_view *l = label(80);
    EXPECT_EQ(item_has_value(rc, f), nullptr);
    EXPECT_EQ(item_has_value(rc, box), nullptr);
    EXPECT_EQ(item_has_value(rc, l), nullptr);
    EXPECT_EQ(item_has_value(rc, nullptr), nullptr);
    item_field_set_text(rc, f, "x");
    item_checkbox_set(rc, box, 1);
    EXPECT_EQ(item_has_value(rc, f), uifivc(tk));
    EXPECT_EQ(item_has_value(rc, box), uicbvc(tk));

    // The cached text has to be run memory because the wrapper replaces it through the pointer it
    // is given. What comes back is the field's present content with its blanks, and the caller
    // frees the last copy.
    char *cached = rmem_strdup(rc, "old");
    item_field_set_text(rc, f, " new ");
    EXPECT_STREQ(item_field_get_text_cached(rc, f, &cached), " new ");
    fe_free_string(rc, &cached);

    // item_select_all_text takes the window and works on whichever item has the focus, so the
    // focus must be set first. With the focus on a check box there is no text to select, and a
    // message is given instead.
    ASSERT_EQ(uifst(tk, f), 0);
    item_select_all_text(rc, dialog);
    EXPECT_EQ(take(item_field_get_selection(rc, f)), " new ");
    ASSERT_EQ(uifst(tk, box), 0);
    item_select_all_text(rc, dialog);
    EXPECT_EQ(run.joined(), "KVX-0800: No text item has the focus.\n");
}

TEST_F(DialogItems, ListsFilledFromTypeCodesWithTheValuePreselected)
{
    ui_view *list = text_list();
    const int32_t codes[] = {1, 3, 12, 15};
    // The last argument is a code, not a position: 12 stands third among the codes, so index 2 is
    // selected. With a count of 0 the same value matches nothing, the list is emptied and the
    // selection is -1.
    item_fill_list_from_messages(rc, list, codes, 4, nullptr, 12);
    char **texts = nullptr;
    int32_t count = 0;
    item_textlist_get_items(rc, list, &texts, &count);
    std::string all;
    for (int32_t i = 0; i < count; ++i) {
        all += std::string(texts[i]) + ";";
        fe_free_string(rc, &texts[i]);
    }
    rmem_free(rc, texts);
    EXPECT_EQ(all, "Report;Current Date;Physical Page Number;Total Logical Pages;");
    EXPECT_EQ(item_textlist_get_index(rc, list), 2);
    item_fill_list_from_messages(rc, list, codes, 0, nullptr, 12);
    item_textlist_get_items(rc, list, &texts, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(item_textlist_get_index(rc, list), -1);
}

// A pick list: code texts, then the objects' names; the entry of the current code or item id.
TEST_F(DialogItems, PickListsShowCodesAndObjectsWithTheCurrentOneSelected)
{
    defhandle *module = defmod_new(rc, "pick", 1);
    ASSERT_NE(module, nullptr);
    ca_list *objects = calpcreate(rc->ca, 0, nullptr);
    uint32_t ids[2] = {};
    for (int i = 0; i < 2; ++i) {
        defhandle *q = nullptr;
        defobj_create(rc, module, DEFK_QUERY, &q);
        ASSERT_NE(q, nullptr);
        // The object's header may be used just between lock and unlock. The name has to be a
        // definition memory text, and the item id is copied out here because it is needed after
        // the unlock.
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, q));
        h->name = defmem_strdup(rc, i ? "Q_DEPT" : "Q_EMP");
        ids[i] = h->item_id;
        defmem_unlock(rc, q);
        // Position -2 puts the entry at the end, so the list keeps the order Q_EMP, Q_DEPT that
        // the expected entries rely on.
        calpinsert(rc->ca, objects, -2, reinterpret_cast<uintptr_t>(q));
    }
    // Joins a pop list's entries into one string that is easy to compare, and frees the texts and
    // their array on the way.
    auto entries = [&](ui_view *p) {
        char **texts = nullptr;
        int32_t count = 0;
        item_poplist_get_list(rc, p, &texts, &count);
        std::string all;
        for (int32_t i = 0; i < count; ++i) {
            all += std::string(texts[i]) + ";";
            fe_free_string(rc, &texts[i]);
        }
        rmem_free(rc, texts);
        return all;
    };
    ui_view *drop = pop_list(0);
    ui_view *edit = pop_list(1, 40);
    const int32_t codes[] = {1, 2, 3, 16};
    // One number is looked for among both the codes and the item ids. The four codes take entries
    // 0 to 3, so the first object is entry 4 and the second is entry 5; 77 is neither and gives
    // -1. The cases hold as long as the new queries' ids are none of the numbers 1, 2, 3, 16 and
    // 77.
    struct {
        int32_t current;
        int32_t selected;
    } cases[] = {{2, 1}, {16, 3}, {int32_t(ids[1]), 5}, {int32_t(ids[0]), 4}, {77, -1}};
    for (const auto &c : cases) {
        EXPECT_EQ(rtm_fill_poplist(rc, edit, codes, 4, objects, c.current), c.selected) << c.current;
        EXPECT_EQ(item_poplist_get_index(rc, edit), c.selected) << c.current;
    }
    EXPECT_EQ(entries(edit), "Report;USER;Current Date;Summary;Q_EMP;Q_DEPT;");
    // Just one code is passed, the 2 at codes + 1, so the objects begin at entry 1 and the same
    // query that was entry 4 before is now entry 1.
    EXPECT_EQ(rtm_fill_poplist(rc, drop, codes + 1, 1, objects, int32_t(ids[0])), 1);
    EXPECT_EQ(item_poplist_get_index(rc, drop), 1);
    EXPECT_EQ(entries(drop), "USER;Q_EMP;Q_DEPT;");

    EXPECT_EQ(rtm_fill_poplist(rc, edit, codes, 0, nullptr, 1), -1);
    EXPECT_EQ(entries(edit), "") << "no code and no object empty the list";
    EXPECT_EQ(item_poplist_get_index(rc, edit), -1);

    // Given texts, then the texts of handles: entry count + offset is selected.
    ca_list *handles = calpcreate(rc->ca, 0, nullptr);
    for (const char *t : {"second", "third"})
        calpinsert(rc->ca, handles, -2, reinterpret_cast<uintptr_t>(defmem_strdup(rc, t)));
    const char *const given[] = {"first"};
    EXPECT_EQ(rtm_fill_poplist_texts(rc, drop, given, 1, handles, 1), 2);
    EXPECT_EQ(entries(drop), "first;second;third;");
    EXPECT_EQ(item_poplist_get_index(rc, drop), 2);
    // With nothing to show there is nothing to select, so the result is -1 although the offset
    // passed is 0.
    EXPECT_EQ(rtm_fill_poplist_texts(rc, drop, nullptr, 0, nullptr, 0), -1);
    EXPECT_EQ(entries(drop), "");
    // The list stores the handles as plain numbers, so the texts are freed one by one before the
    // list is destroyed. The queries in objects are left to defmod_free, since the module owns
    // them.
    for (int32_t i = 0; i < calpnitems(rc->ca, handles); ++i)
        defmem_free(rc, reinterpret_cast<defhandle *>(calpitem(rc->ca, handles, i)));
    calpdestroy(rc->ca, handles);
    calpdestroy(rc->ca, objects);
    defmod_free(rc, module);
    EXPECT_EQ(ca_errors(), 0);
}

TEST_F(DialogItems, AccessPreferencesGiveTheDatabaseFlagAndFileKinds)
{
    // Either of 0x400 and 0x800 sets the database flag. The file kinds are moved to other bits:
    // 0x200 becomes 0x1, 0x20 becomes 0x2, 0x40 becomes 0x4 and 0x100 becomes 0x8. So 0x800 | 0x20
    // gives database 1 and kinds 0x2.
    struct {
        uint32_t flags;
        int32_t database;
        uint32_t kinds;
    } cases[] = {{0, 0, 0}, {0x400, 1, 0}, {0x800 | 0x20, 1, 0x2}, {0x40 | 0x100, 0, 0x4 | 0x8}, {0x200, 0, 0x1}};
    for (const auto &c : cases) {
        run_preferences prefs{};
        prefs.flags = c.flags;
        // The results start at -1 and 99, which no case expects, so a zero result shows that the
        // function wrote it and did not just leave it.
        int32_t database = -1;
        uint32_t kinds = 99;
        dlg_get_access_prefs(&prefs, &database, &kinds);
        EXPECT_EQ(database, c.database) << c.flags;
        EXPECT_EQ(kinds, c.kinds) << c.flags;
    }
}

TEST_F(DialogItems, LabelsFromNamesAndGrowingTexts)
{
    // Runs of characters other than letters and digits become one blank between words and vanish
    // at the ends: "__total__sal__" gives "Total Sal" and "--" gives nothing. Each word gets a
    // capital first and small letters after it. A digit does not start a new word, so x1Y becomes
    // X1y.
    struct {
        const char *name, *label;
    } cases[] = {{"EMP_NAME", "Emp Name"}, {"__total__sal__", "Total Sal"}, {"x1Y", "X1y"},
                 {"a.b c", "A B C"},       {"", ""},                     {"--", ""}};
    for (const auto &c : cases)
        EXPECT_EQ(take(fe_label_from_name(rc, c.name)), c.label) << c.name;

    char *text = nullptr;
    // A null or empty text adds nothing, not even the line end asked for by the last argument, so
    // the result stays null.
    fe_append_text(rc, &text, nullptr, 1);
    fe_append_text(rc, &text, "", 1);
    EXPECT_EQ(text, nullptr);
    // The last argument asks for a line end after the text, not before it: "one" with 1 and then
    // "two" with 0 give "one\ntwo".
    fe_append_text(rc, &text, "one", 1);
    fe_append_text(rc, &text, "two", 0);
    EXPECT_EQ(take(text), "one\ntwo");
}

TEST_F(DialogItems, ErrorShownWithTheSourceLineItPointsInto)
{
    const std::string long_line(300, 'z');
    // The position is an offset from 0 into the whole source, and the marker goes in front of the
    // character there. The second line begins at 9, so 13 is 4 characters into it, right after
    // "from"; 17 is the end of the text, 9 + 8, and puts the marker last.
    struct {
        int32_t position;
        std::string source;
        const char *expected;
    } cases[] = {
        {7, "select x\nfrom emp", "bad: select <<<x"},
        {13, "select x\nfrom emp", "bad: from<<< emp"},
        {17, "select x\nfrom emp", "bad: from emp<<<"},
        // A line feed at the position ends its own line, which keeps the marker.
        {8, "select x\nfrom emp", "bad: select x<<<"},
        {2, long_line, nullptr},
    };
    for (const auto &c : cases) {
        conv_report_error_stack_text(rc, 1001, c.position, c.source.c_str(), "bad: ");
        // The line of 300 characters is cut to 250 of them, 2 before the marker and 248 after it.
        // The prefix and the marker are not counted in the 250.
        std::string expected = c.expected ? c.expected : "bad: zz<<<" + std::string(248, 'z');
        EXPECT_EQ(run.joined(), expected + "\n") << c.position;
        run.drain();
    }
    // Without a source there is no line to point into, and the message stands alone.
    conv_report_error_stack_text(rc, 1001, 0, nullptr, "only the message");
    EXPECT_EQ(run.joined(), "only the message\n");
    // A cancelled call's statement is forgotten once its message is shown, not before.
    rc->pending_statement[0] = 7;
    rc->pending_statement[1] = 9;
    conv_report_error_stack_text(rc, 1001, 0, nullptr, "other");
    EXPECT_EQ(rc->pending_statement[0], 7);
    // The code decides: 1001 left the pending statement in place, while 1013 clears both of its
    // words.
    conv_report_error_stack_text(rc, 1013, 0, "select 1", "cancelled: ");
    EXPECT_EQ(rc->pending_statement[0], 0);
    EXPECT_EQ(rc->pending_statement[1], 0);
}

TEST_F(DialogItems, AboutLinesNameEveryComponentWithItsVersion)
{
    char *text = nullptr;
    ASSERT_EQ(fe_about_versions(rc, &text), 1);
    std::string all = take(text);
    std::vector<std::string> lines;
    std::stringstream in(all);
    // std::getline drops the line ends and gives no extra empty line after the last one. So ten
    // lines are counted although the text ends with a line feed, which is checked separately.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 10u) << all;
    EXPECT_EQ(all.back(), '\n');
    EXPECT_EQ(lines[0], "Tarvex 2.5.7.3.1");
    EXPECT_EQ(lines[1], "QUENDAL7 Server Release 7.3.0.0.0");
    // rfind with start position 0 can match just at the beginning, so this tests a prefix. The
    // version numbers behind these names are left open.
    EXPECT_EQ(lines[2].rfind("Quendal Pravik ", 0), 0u);
    EXPECT_EQ(lines[6].rfind("Quendal Tools Common Area ", 0), 0u);
    EXPECT_EQ(lines[8].rfind("Resource Object Store ", 0), 0u);
    EXPECT_EQ(lines[9].rfind("Quendal Help ", 0), 0u);

    // With the decimal argument set, a word below 1000000 is read as pairs of decimal digits:
    // 30201 is 3, 02, 01. From 1000000 up, or with the argument 0, the bits are split 8, 4, 8, 4,
    // 8 instead. 1000000 is 0xF4240, which gives 0, 0, 0xF4 = 244, 2 and 0x40 = 64; 30201 is
    // 0x75F9, which gives 0, 0, 7, 5 and 249.
    struct {
        uint32_t word;
        int32_t decimal;
        const char *numbers;
    } words[] = {{999999, 1, "99.99.99.0.0"},  {1000000, 1, "0.0.244.2.64"}, {30201, 1, "3.2.1.0.0"},
                 {30201, 0, "0.0.7.5.249"},    {0x07300100, 1, "7.3.0.1.0"}};
    for (const auto &w : words) {
        uint16_t v[5];
        fe_unpack_version(w.word, w.decimal, v);
        char shown[64];
        std::snprintf(shown, sizeof shown, "%u.%u.%u.%u.%u", v[0], v[1], v[2], v[3], v[4]);
        EXPECT_STREQ(shown, w.numbers) << w.word;
    }
    // 0 and 1 share one text. Numbers outside 0 to 5 give an empty text rather than null, so the
    // result can be printed without a check.
    struct {
        int32_t status;
        const char *text;
    } statuses[] = {{0, "Development"}, {1, "Development"}, {2, "Pre-release"}, {3, "Alpha"},
                    {4, "Beta"},        {5, "Production"},  {6, ""},            {-1, ""}};
    for (const auto &st : statuses)
        EXPECT_STREQ(fe_version_status_text(rc, st.status), st.text) << st.status;
}

TEST_F(DialogItems, HelpFilesAndDocumentationReportsFoundAlongTheProductPath)
{
    TemporaryFolder folder{"dialog-items"};
    std::ofstream(folder.file("tvom.hlp")) << "x";
    std::ofstream(folder.file("tvmsg.hlp")) << "x";
    std::ofstream(folder.file("guqdocpb.rdf")) << "x";
    // The search path comes from the process environment, which other tests share. It is set after
    // the files exist and taken away again at the end, because the folder lasts no longer than
    // this test.
    setenv("QDL_ym", folder.str().c_str(), 1);
    char buffer[512];
    // The searches return null when they find nothing, and a std::string must not be built from
    // null, so ?: puts in a readable word. The last two arguments choose the file: 1, 0 looks for
    // tvom.hlp, while 0, 1 looks for tvmsg.hlp.
    EXPECT_EQ(std::string(fe_find_help_file(rc, buffer, sizeof buffer, 0, 1, 0) ?: "<none>"), folder.file("tvom.hlp"));
    EXPECT_EQ(fe_find_help_file(rc, buffer, sizeof buffer, 0, 0, 0), nullptr) << "other programs look for tvrm";
    EXPECT_EQ(std::string(fe_find_help_file(rc, buffer, sizeof buffer, 0, 0, 1) ?: "<none>"), folder.file("tvmsg.hlp"));
    EXPECT_EQ(fe_find_help_file(rc, buffer, sizeof buffer, 1, 1, 0), nullptr) << "no cue cards";
    // The name is given without an extension and the search adds .rdf itself.
    EXPECT_EQ(std::string(fe_find_file_by_search(buffer, "guqdocpb") ?: "<none>"), folder.file("guqdocpb.rdf"));
    EXPECT_EQ(fe_find_file_by_search(buffer, "guqdoclb"), nullptr);
    unsetenv("QDL_ym");
}

// The accept callback of the file dialog tests: the names it was told, and its answers.
struct accepting {
    std::vector<std::string> told;
    // Taken from the front, one for each name offered. When none is left the name is accepted with
    // 1.
    std::vector<int32_t> answers;
    // Makes the callback leave a pending error instead of taking an answer.
    bool raise = false;
};
// Answers for a user who accepts or refuses a chosen name: 0 refuses it and makes the dialog run
// again, 1 accepts it. The name is copied into told before anything else, so refused names and
// those that raise an error are recorded too.
int32_t accept_name(run_context *rc, const dlg_chosen_name *chosen, int32_t two, void *data)
{
    auto *a = static_cast<accepting *>(data);
    EXPECT_EQ(two, 2);
    EXPECT_EQ(chosen->zero, 0);
    a->told.push_back(chosen->name);
    if (a->raise) {
        // The 0 returned here is the same as a refusal; the pending error is what makes the dialog
        // stop instead of asking again.
        err_set_pending(rc, ERR_KIND_REPORT, 1);
        return 0;
    }
    int32_t answer = a->answers.empty() ? 1 : a->answers.front();
    if (!a->answers.empty())
        a->answers.erase(a->answers.begin());
    return answer;
}

TEST_F(DialogItems, FileDialogRunsUntilANameIsAcceptedWithItsFilterList)
{
    TemporaryFolder folder{"dialog-items"};
    ui_file_dialog *fd = uifdc(tk, nullptr);
    ASSERT_NE(fd, nullptr);
    // Reads the filter list from the dialog control, where it stays after the last run, so the
    // list can be checked even when the dialog was cancelled.
    auto filters = [&]() {
        ui_file_dialog_attrs got{};
        got.mask = UIFDA_FILETYPE;
        EXPECT_EQ(uifdg(tk, fd, &got), 0);
        std::string list = got.filetype.text ? got.filetype.text : "";
        uifdf(tk, &got);
        return list;
    };
    const std::string initial = folder.file("emp.rep");
    accepting a;
    a.answers = {0, 1};
    // Each scripted text answers one run of the dialog. The first name is refused and the second
    // accepted, so exactly two are needed; with none left the dialog counts as cancelled. The
    // texts have no folder, and the names told to the callback have the folder of the initial name
    // in front.
    win_script_dialog_text("first.rdf");
    win_script_dialog_text("second.rdf");
    EXPECT_EQ(dlg_file_dialog(rc, fd, 10310, DLG_KIND_RDF | DLG_KIND_REP, accept_name, &a, initial.c_str()), 1);
    ASSERT_EQ(a.told.size(), 2u) << "a refused name runs the dialog again";
    EXPECT_EQ(a.told[0], folder.file("first.rdf"));
    EXPECT_EQ(a.told[1], folder.file("second.rdf"));
    EXPECT_EQ(filters(), "Run-only Reports (*.rep)!*.rep!Report Definitions (*.rdf)!*.rdf!All Files (*.*)!*!")
        << "the runner lists the initial extension's entry first";

    a = accepting{};
    // Nothing is scripted, so the dialog is cancelled: the result is 0 and the accept callback is
    // not called. The filter list comes out the same as before although no initial name was given.
    EXPECT_EQ(dlg_file_dialog(rc, fd, 10310, DLG_KIND_RDF, accept_name, &a, nullptr), 0) << "cancelled";
    EXPECT_TRUE(a.told.empty());
    EXPECT_EQ(filters(), "Run-only Reports (*.rep)!*.rep!Report Definitions (*.rdf)!*.rdf!All Files (*.*)!*!");

    a = accepting{};
    a.raise = true;
    win_script_dialog_text("third.rdf");
    EXPECT_EQ(dlg_file_dialog(rc, fd, 10310, DLG_KIND_RDF, accept_name, &a, nullptr), 0) << "an error ends it";
    EXPECT_EQ(a.told.size(), 1u);
    // The error ended the dialog and was dealt with there: no pending flag is left to stop the
    // next operation of the run.
    EXPECT_EQ(rc->pending_flags, 0u);

    // Other programs choose their list by dialog type and kinds.
    rc->program_type = RUN_TYPE_CONVERT;
    struct {
        int32_t type;
        uint32_t kinds;
        const char *initial;
        // Message numbers in the order their texts must stand in the filter list. The texts are
        // joined with nothing between them, so a change in the order of the entries shows up as
        // well as a missing one.
        std::vector<int32_t> entries;
    } cases[] = {
        {10331, 0x10, nullptr, {25305, 25300}},
        {10331, 0x20 | 0x10, nullptr, {25304, 25300}},
        {10311, 0x2 | 0x8, "lib1.DOZ", {25306, 25303, 25300}},
        {10311, 0x1 | 0x2, "x.rdf", {25300, 25303, 25301, 25306}},
        {10310, 0x1000, nullptr, {25317, 25300}},
        {10310, 0x4, "q.sql", {25301, 25300}},
        {10321, 0, nullptr, {25300, 25301}},
        {10330, 0x100, nullptr, {25309, 25300}},
        {10318, 0x2, nullptr, {25300}},
    };
    for (const auto &c : cases) {
        a = accepting{};
        // No text is scripted for these cases, so each run is cancelled and returns 0; the filter
        // list is set before the dialog comes up and can be checked all the same.
        EXPECT_EQ(dlg_file_dialog(rc, fd, c.type, c.kinds, accept_name, &a, c.initial), 0);
        std::string expected;
        for (int32_t number : c.entries)
            expected += msg_text(rc, number);
        EXPECT_EQ(filters(), expected) << c.type << " " << c.kinds;
    }
    rc->program_type = RUN_TYPE_RUNTIME;
    uifdd(tk, fd);
}

TEST_F(DialogItems, FileFiltersByCodesOrByExtension)
{
    // The first filter judges by file type and creator, the second by the name's extension, and
    // they can disagree: emp.rdf with TEXT is refused by its codes and taken by its extension.
    // Without codes the first filter falls back on the extension, in either case of letters. The
    // creator counts too: qREP passes with qYMR but not with qYMD.
    struct {
        uint32_t kinds;
        const char *name, *type, *creator;
        int32_t by_codes, by_extension;
    } cases[] = {
        {0x8, "lib.doz", "XXXX", "YYYY", 1, 1},
        {0x8, "lib.rdf", "XXXX", "YYYY", 1, 0},
        {0x2, "emp.rdf", "qRDF", "qYMD", 1, 1},
        {0x2, "emp.rdf", "TEXT", "ttxt", 0, 1},
        {0x2, "emp.RDF", nullptr, nullptr, 1, 1},
        {0x2, "emp.rex", nullptr, nullptr, 0, 0},
        {0x20 | 0x4, "q.txt", "TEXT", "ttxt", 1, 0},
        {0x80, "anything", "DATA", "xxxx", 0, 1},
        {0x1, "anything", "DATA", "xxxx", 1, 1},
        {0x10, "run.rep", "qREP", "qYMR", 1, 1},
        {0x10, "run.rep", "qREP", "qYMD", 0, 1},
    };
    for (const auto &c : cases) {
        dlg_filter_record filter{rc, c.kinds};
        EXPECT_EQ(dlg_file_filter(&filter, c.name, c.type, c.creator), c.by_codes) << c.name << " " << c.kinds;
        EXPECT_EQ(dlg_file_filter_by_extension(&filter, c.name, c.type, c.creator), c.by_extension)
            << c.name << " " << c.kinds;
    }
}

TEST_F(DialogItems, AlertsWithoutTheRunsDialogsAskTheToolkit)
{
    const char *name = "emp.rdf";
    // Scripts the press of the second button. The first alert uses it up, so the next one finds no
    // answer and takes its default button, and the final check shows that none is left over.
    win_script_dialog_answer(2);
    EXPECT_EQ(fe_alert(rc, 2, 20109, nullptr, 20100, 20101, 0, 1, 1, &name), 2) << "the button pressed";
    EXPECT_EQ(fe_alert(rc, 2, 20109, nullptr, 20100, 20101, 10307, 2, 1, &name), 2)
        << "nobody there: the Return key presses the default button";
    // With message number 0 the given text is shown as it is. A button number of 0 means no
    // button, so this alert has one, and its answer is 1.
    EXPECT_EQ(fe_alert(rc, 3, 0, "plain text", 10306, 0, 0, 1, 0, nullptr), 1);
    int32_t left = 0;
    EXPECT_FALSE(win_take_dialog_answer(&left));
}

// ---- Find and replace ----------------------------------------------------------------

// The matches a search selects one step after another, to the end of the text.
std::vector<std::pair<int32_t, int32_t>> all_matches(run_context *rc, const std::string &text, const char *pattern,
                                                     uint32_t options)
{
    std::vector<std::pair<int32_t, int32_t>> found;
    // The mask tells the search which members of the request are set. The position is named in it
    // but stays at the 0 from the initialiser, so the search begins at the start of the text.
    find_request r{};
    r.mask = FIND_REQ_TEXT | FIND_REQ_PATTERN | FIND_REQ_OPTIONS | FIND_REQ_SELECT | FIND_REQ_DATA | FIND_REQ_FLAGS |
             FIND_REQ_POSITION;
    r.text = text.c_str();
    r.pattern = pattern;
    r.options = options;
    r.flags = FIND_SELECT;
    // A lambda without captures can be passed as a plain function pointer, so the vector has to
    // travel through the data member. Each match is recorded as a start and an exclusive end.
    r.select = [](void *data, const char *, int32_t, int32_t start, int32_t end) -> int32_t {
        static_cast<std::vector<std::pair<int32_t, int32_t>> *>(data)->push_back({start, end});
        return 0;
    };
    r.data = &found;
    find_search *search = find_search_create(rc, &r);
    EXPECT_NE(search, nullptr);
    // Each run finds one match and goes on behind the last. The limit of 100 ends the loop if a
    // search should keep matching at the same place.
    while (find_search_run(rc, search) == FIND_MATCHED && found.size() < 100) {
    }
    find_search_destroy(rc, search);
    return found;
}

// Writes the matches as grep -b -o prints them, offset:text with a line feed after each. The
// offsets are used as byte positions in the string, which fits text with one byte per character.
std::string shown(const std::vector<std::pair<int32_t, int32_t>> &matches, const std::string &text)
{
    std::string out;
    for (const auto &m : matches)
        out += std::to_string(m.first) + ":" + text.substr(size_t(m.first), size_t(m.second - m.first)) + "\n";
    return out;
}

TEST_F(DialogItems, RegularExpressionHitsAreGrepsByteOffsets)
{
    TemporaryFolder folder{"find-replace"};
    const std::string text = "emp 10 sal 2000, emp2 x12y; Emp SAL xy salary";
    std::ofstream(folder.file("text.txt"), std::ios::binary) << text;
    struct {
        const char *pattern;
        bool match_case;
    } cases[] = {{"[0-9]+", true}, {"sal|emp", true}, {"e[a-z]p", true}, {"x[0-9]*y", true},
                 {"s.l", true},    {"sal|emp", false}, {"zzz", true}};
    for (const auto &c : cases) {
        // grep serves as an independent reference for the same text and pattern. The text is one
        // line, so its byte offsets count from the start of the text. The single quotes keep the
        // shell away from the pattern, which must not contain one itself. For zzz both sides are
        // empty.
        const std::string grep = run_command(std::string("grep -b -o -E ") + (c.match_case ? "" : "-i ") + "'" +
                                             c.pattern + "' " + folder.file("text.txt"));
        const uint32_t options = FIND_OPT_REGEX | (c.match_case ? uint32_t(FIND_OPT_CASE) : 0u);
        EXPECT_EQ(shown(all_matches(rc, text, c.pattern, options), text), grep) << c.pattern;
    }
}

TEST_F(DialogItems, PlainSearchesFindEveryMatchWithoutOverlap)
{
    struct {
        std::string text;
        const char *pattern;
        uint32_t options;
        const char *expected;
    } cases[] = {
        {"aaaa", "aa", FIND_OPT_CASE, "0:aa\n2:aa\n"},
        {"aaaa", "aa", FIND_OPT_REGEX | FIND_OPT_CASE, "0:aa\n2:aa\n"},
        {"Sal sal SAL", "sal", 0, "0:Sal\n4:sal\n8:SAL\n"},
        {"Sal sal SAL", "sal", FIND_OPT_CASE, "4:sal\n"},
        {"ab", "abc", 0, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shown(all_matches(rc, c.text, c.pattern, c.options), c.text), c.expected) << c.text << " " << c.pattern;

    // A multibyte character set: offsets count characters, and letters of either case match.
    ASSERT_NE(esv_lang_set(rc->ca->langp, ESV_CHARSET_UTF8, 79, 0, &rc->ca->global), 0);
    const std::string text = "\xC3\x84rger \xC3\xA4rger \xC3\x84RGER";
    auto found = all_matches(rc, text, "\xC3\xA4rger", 0);
    ASSERT_EQ(found.size(), 3u);
    // Each word has 5 characters and a blank follows, so the second begins at 6 and the third at
    // 12. Counted in bytes the second would begin at 7, since its predecessor's first letter takes
    // two bytes.
    EXPECT_EQ(found[1], (std::pair<int32_t, int32_t>{6, 11}));
    EXPECT_EQ(found[2], (std::pair<int32_t, int32_t>{12, 17}));
    EXPECT_EQ(all_matches(rc, text, "\xC3\xA4rger", FIND_OPT_CASE).size(), 1u);
    // The class holds both forms of the first letter, but the r after it must be small, so the
    // third word with its capital R drops out and two matches remain. Without the case option, in
    // the next search, all three match.
    EXPECT_EQ(all_matches(rc, text, "[\xC3\xA4\xC3\x84]r", FIND_OPT_REGEX | FIND_OPT_CASE).size(), 2u);
    EXPECT_EQ(all_matches(rc, text, "\xC3\xA4R", FIND_OPT_REGEX).size(), 3u);
}

// The alerts of a run answered from a script, with the texts they showed.
struct alerts {
    std::vector<int32_t> answers;
    std::vector<std::string> shown;
    // The alert service is a plain function, so it finds its script through the run's dialog
    // services. Once the scripted answers are used up it presses the default button, and an alert
    // that was not scripted shows up in the number of texts.
    static int32_t answer(run_context *rc, int32_t, const char *text, const int32_t[3], int32_t default_button)
    {
        auto *a = static_cast<alerts *>(rc->dialogs->data);
        a->shown.push_back(text);
        if (a->answers.empty())
            return default_button;
        int32_t first = a->answers.front();
        a->answers.erase(a->answers.begin());
        return first;
    }
};

// Adds scripted alerts and a text edit item to the dialog. The find commands search the item that
// has the focus, which is why SetUp gives it to the text edit.
class FindReplace : public DialogItems {
protected:
    alerts script;
    run_dialog_services services{};
    find_state *state = nullptr;
    ui_view *edit = nullptr;

    void SetUp() override
    {
        DialogItems::SetUp();
        services.alert = alerts::answer;
        services.data = &script;
        rc->dialogs = &services;
        edit = text_edit();
        ASSERT_EQ(uifst(tk, edit), 0);
    }
    void TearDown() override
    {
        // The find state is freed while the run and the window still exist. After that the run
        // must drop its pointer to services, a member of this fixture, before the base class shuts
        // the toolkit down.
        dlg_find_state_free(rc, &state);
        EXPECT_EQ(state, nullptr);
        rc->dialogs = nullptr;
        DialogItems::TearDown();
    }
    // Prepares one search: text, caret, find state, pattern and replacement. The caret is placed
    // before the state is made because the search begins there. A test may call this several
    // times; the existing state is then passed in again, and TearDown frees the last one. A failed
    // ASSERT here leaves this helper but not the test that called it.
    void start(const char *text, int32_t caret, const char *pattern, const char *replacement = "")
    {
        item_text_set(rc, edit, text);
        ui_tedit_attrs at{};
        at.mask = UITEA_SELECTION;
        at.fselect = at.lselect = caret;
        ASSERT_EQ(uites(tk, edit, &at), 0);
        ASSERT_EQ(dlg_find_state_create(rc, dialog, &state), 1);
        find_request r{};
        // Just the pattern and the options are set; the text is not part of this request because
        // the command takes it from the item with the focus.
        r.mask = FIND_REQ_PATTERN | FIND_REQ_OPTIONS;
        r.pattern = pattern;
        r.options = FIND_OPT_CASE;
        ASSERT_EQ(find_search_set(rc, state->search, &r), 0);
        ASSERT_EQ(fe_replace_string(rc, &state->replacement, replacement), 1);
    }
    std::string selected() { return take(item_text_get_selection(rc, edit)); }
    int32_t selection_start()
    {
        ui_tedit_attrs got{};
        got.mask = UITEA_SELECTION;
        EXPECT_EQ(uiteg(tk, edit, &got), 0);
        return got.fselect;
    }
};

TEST_F(FindReplace, WrapAroundAsksFirstAndStopsWhereTheSearchBegan)
{
    // The matches are at 0, 3 and 6 and the caret is at 4. The first find gives 6, the second
    // reaches the end, asks, is answered with button 1 and gives 0, and the third gives 3. A
    // fourth would pass the starting point 4, so it stops with the second message.
    start("ab ab ab", 4, "ab");
    script.answers = {1};
    std::vector<int32_t> starts;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(dlg_find_next(rc, dialog, state, FIND_SELECT), 1);
        EXPECT_EQ(selected(), "ab");
        starts.push_back(selection_start());
    }
    EXPECT_EQ(starts, (std::vector<int32_t>{6, 0, 3})) << "after the question the matches before the start";
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0], "The end of the text was reached. Go on from the beginning?");
    EXPECT_EQ(dlg_find_next(rc, dialog, state, FIND_SELECT), 1);
    ASSERT_EQ(script.shown.size(), 2u);
    EXPECT_EQ(script.shown[1], "The search has reached the point where it began.");

    start("ab ab ab", 4, "ab");
    script.shown.clear();
    script.answers = {2};
    ASSERT_EQ(dlg_find_next(rc, dialog, state, FIND_SELECT), 1);
    // Button 2 declines to wrap and the command returns 0. The other ways for a search to end, not
    // found or back where it began, return 1.
    EXPECT_EQ(dlg_find_next(rc, dialog, state, FIND_SELECT), 0) << "No ends the command";
    EXPECT_EQ(script.shown.size(), 1u);

    start("ab ab ab", 0, "zz");
    script.shown.clear();
    EXPECT_EQ(dlg_find_next(rc, dialog, state, FIND_SELECT), 1);
    ASSERT_EQ(script.shown.size(), 1u) << "from the start there is nothing to wrap to";
    EXPECT_EQ(script.shown[0], "The text was not found.");
}

TEST_F(FindReplace, ReplaceAllReplaceSelectedAndFindAndReplace)
{
    // Replacing goes on behind the inserted text: the four letters hold two matches and become
    // "bb". The search started at 0, so no question about going on from the beginning is asked.
    start("aaaa", 0, "aa", "b");
    EXPECT_EQ(dlg_find_next(rc, dialog, state, FIND_REPLACE_EACH), 1);
    EXPECT_EQ(take(item_text_get(rc, edit)), "bb");
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0], "The search has reached the point where it began.");

    // A match of one character is a selected match like any other.
    start("x-y-z", 0, "-", "+");
    ASSERT_EQ(dlg_find_next(rc, dialog, state, FIND_SELECT), 1);
    EXPECT_EQ(selection_start(), 1);
    // Replaces the match that is selected already and selects the new text, without moving on to
    // the next match.
    ASSERT_EQ(dlg_find_next(rc, dialog, state, FIND_REPLACE_FIRST), 1);
    EXPECT_EQ(take(item_text_get(rc, edit)), "x+y-z");
    EXPECT_EQ(selected(), "+");
    // The selected "+" is no match, so this finds the next "-" at 3, replaces it and selects the
    // replacement there.
    ASSERT_EQ(dlg_find_next(rc, dialog, state, FIND_REPLACE_SELECT), 1);
    EXPECT_EQ(take(item_text_get(rc, edit)), "x+y+z");
    EXPECT_EQ(selection_start(), 3);

    start("one two", 0, "o", "0");
    EXPECT_EQ(dlg_find_next(rc, dialog, state, FIND_REPLACE_EACH), 1);
    EXPECT_EQ(take(item_text_get(rc, edit)), "0ne tw0");
}

TEST_F(FindReplace, OnlyTextItemsAndReplacingNeedsText)
{
    start("", 0, "a", "b");
    // Replacing in an empty text is refused with a message and 0, while finding in it is an
    // ordinary search without a hit and returns 1.
    EXPECT_EQ(dlg_find_next(rc, dialog, state, FIND_REPLACE_EACH), 0);
    EXPECT_EQ(dlg_find_next(rc, dialog, state, FIND_SELECT), 1) << "finding in an empty text ends at once";
    ui_view_attrs v = place(120);
    ui_view *box = uicbc(tk, content, &v, nullptr);
    ASSERT_EQ(uifst(tk, box), 0);
    // A check box has no text to search, so the command is refused. The messages are compared
    // together at the end and stand in the order of the calls.
    EXPECT_EQ(dlg_find_next(rc, dialog, state, FIND_SELECT), 0);
    EXPECT_EQ(run.joined(), "KVX-0616: There is no text to replace in.\n"
                            "KVX-0615: The item that has the focus holds no text to search.\n");
}


// The runtime's alert window over a stand-in of the user interface: "rwbhre" made of real
// controls (push buttons 101 to 104, drawn views 1234 to 1236) under a flat layout tree,
// laid out again by stacking the buttons below the text, and button presses scripted into
// the window's queue before its modal run.
struct AlertShell {
    ut_context *tk = nullptr;
    std::vector<int32_t> presses;     // buttons pressed in turn once the window is up
    std::vector<int32_t> helps;       // messages whose help was asked for
    // Pretends that window 46 is up, so that an alert started now has to give way.
    bool window_46 = false;
    int32_t layouts = 0;
    ui_window *window = nullptr;
    // The root and one node for each of the seven views. The nodes are members and outlive the
    // alert's window, so a test can still look at the links after the window has closed.
    run_layout_node nodes[8]{};
    std::vector<int32_t> laid_out;    // the views the layout tree held at the last layout
    std::pair<int, int> text_size;    // the text area's size then
    void *text_font = nullptr;        // and its font (none: its window kind's)

    static AlertShell *of(run_context *rc) { return static_cast<AlertShell *>(rc->dialogs->data); }
    static int32_t raise(run_context *rc, int32_t number) { return number == 46 && of(rc)->window_46; }
    std::map<int32_t, ui_view *> numbered;
    static ui_view *by_number(run_context *rc, ui_view *, int32_t number)
    {
        // Looks the number up with find, because the map's index operator would add an empty entry
        // for a number that is not there.
        auto it = of(rc)->numbered.find(number);
        return it == of(rc)->numbered.end() ? nullptr : it->second;
    }
    static int32_t number_of(run_context *rc, ui_view *view)
    {
        for (auto &[number, v] : of(rc)->numbered)
            if (v == view)
                return number;
        return 0;
    }
    // Builds a new window for each alert and replaces the entries in numbered, so views of an
    // earlier window are not handed out again. The seven nodes form one chain under the root: node
    // 4 is button 101, 5 is 102, 6 is 103 and 7 is 104, and the last has no successor.
    static ui_window *load(run_context *rc, const char *name, run_layout_node **layout)
    {
        AlertShell *shell = of(rc);
        EXPECT_STREQ(name, "rwbhre");
        shell->window = uiwnzCreateDialog(shell->tk, "alert", 300, 200);
        ui_view *content = uiwnzContentView(shell->window);
        const int32_t numbers[7] = {1234, 1235, 1236, 101, 102, 103, 104};
        shell->nodes[0] = run_layout_node{content, &shell->nodes[1], nullptr};
        for (int i = 0; i < 7; ++i) {
            ui_view_attrs v{};
            v.mask = 0x4 | 0x10;
            v.width = 60;
            v.height = 20;
            ui_view *view = numbers[i] < 1000 ? uipbc(shell->tk, content, &v, nullptr)
                                              : uivwc(shell->tk, uidnvc(), content, &v, nullptr);
            EXPECT_NE(view, nullptr);
            shell->numbered[numbers[i]] = view;
            shell->nodes[i + 1] = run_layout_node{view, nullptr, i < 6 ? &shell->nodes[i + 2] : nullptr};
        }
        for (int32_t b : shell->presses) {
            ui_view *button = shell->numbered[b];
            EXPECT_NE(button, nullptr) << b;
            // The press is queued, not handled at once: the alert's modal run takes it from the
            // queue once it starts, and several presses come in the order given.
            uipbzCommandNotify(shell->tk, button, 0);
        }
        *layout = &shell->nodes[0];
        return shell->window;
    }
    // Notes what the alert has prepared by the time it asks for a layout. The window and its views
    // are gone when alert_window_run returns, so the order of views and the text area's size and
    // font have to be saved here.
    static int32_t layout(run_context *rc, ui_window *, run_layout_node *root)
    {
        AlertShell *shell = of(rc);
        ++shell->layouts;
        shell->laid_out.clear();
        for (run_layout_node *n = root->first_child; n; n = n->next)
            shell->laid_out.push_back(number_of(rc, n->view));
        ui_view_attrs size{};
        size.mask = 0x10 | 0x20000;
        uivwg(shell->tk, shell->numbered[1236], &size);
        shell->text_size = {size.width, size.height};
        shell->text_font = size.font;
        return 0;
    }
    static void help(run_context *rc, int32_t message, const char *) { of(rc)->helps.push_back(message); }
};

TEST_F(DialogItems, AlertWindowLaysOutItsButtonsAndAnswersThePressedOne)
{
    AlertShell shell;
    shell.tk = tk;
    run_dialog_services services{};
    services.raise_window = AlertShell::raise;
    services.load_resource_window = AlertShell::load;
    services.layout_window = AlertShell::layout;
    services.item_by_number = AlertShell::by_number;
    services.number_of_item = AlertShell::number_of;
    services.message_help = AlertShell::help;
    services.data = &shell;
    rc->dialogs = &services;

    // Three buttons, the second the default; the help button asks and leaves the window up.
    shell.presses = {102, 103};
    int32_t result = -1;
    ASSERT_EQ(alert_window_run(rc, 2, 1012, "first line\nsecond\nthird", 20100, 20101, 10307, 2, &result), 0);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(shell.helps, (std::vector<int32_t>{1012}));
    EXPECT_EQ(shell.layouts, 1);
    EXPECT_EQ(shell.laid_out, (std::vector<int32_t>{1234, 1235, 1236, 101, 102, 103, 104}));

    // One button: 103 and 104 leave the layout tree and the window; the text area takes the
    // widest line and the lines' height, with 20 to spare each way.
    shell.presses = {101};
    shell.helps.clear();
    ASSERT_EQ(alert_window_run(rc, 1, 0, "a\nmuch longer line", 20100, 0, 0, 1, &result), 0);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(shell.laid_out, (std::vector<int32_t>{1234, 1235, 1236, 101, 102}));
    // The text view's own font measures, which views take by their window's kind; the view
    // went with its window, so its font is the one the layout saw.
    ui_font *text_font = shell.text_font ? static_cast<ui_font *>(shell.text_font) : uiwsgf(tk);
    ui_font_metrics metrics{};
    metrics.mask = 0xFFFF;
    ASSERT_EQ(uifngm(tk, text_font, &metrics), 0);
    EXPECT_EQ(shell.text_size, std::make_pair(int(uitxma(tk, "much longer line", 16, text_font, 0, 0)) + 20,
                                              2 * metrics.height + 20));
    // Node 6 is button 103, which was unlinked from the tree, so the search does not reach it;
    // node 4 is button 101, which is still there. The node array keeps its entry for 103, and what
    // changed is the chain of links.
    EXPECT_EQ(alert_find_view(tk, &shell.nodes[0], shell.nodes[6].view), nullptr);
    EXPECT_EQ(alert_find_view(tk, &shell.nodes[0], shell.nodes[4].view), &shell.nodes[4]);
    EXPECT_TRUE(shell.helps.empty());

    // Nobody answers: the window closes without a choice.
    shell.presses = {};
    result = -1;
    ASSERT_EQ(alert_window_run(rc, 3, 0, "note", 10306, 0, 0, 1, &result), 0);
    EXPECT_EQ(result, 0);

    // While window 46 is up a second alert gives way to it and keeps the result.
    shell.window_46 = true;
    shell.layouts = 0;
    // A value no alert gives as its answer, so finding it unchanged shows that the second alert
    // did not write a result. The layout count of 0 shows that it did not open a window either.
    result = 7;
    ASSERT_EQ(alert_window_run(rc, 2, 0, "again", 20100, 20101, 0, 1, &result), 0);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(shell.layouts, 0);
    // services and shell are local to this test, while the run is still used in TearDown, so the
    // run must not keep a pointer to them.
    rc->dialogs = nullptr;
}

TEST_F(DialogItems, AlertsWithHelpTakeTheAlertWindowAndOthersTheToolkits)
{
    AlertShell shell;
    shell.tk = tk;
    run_dialog_services services{};
    services.raise_window = AlertShell::raise;
    services.load_resource_window = AlertShell::load;
    services.layout_window = AlertShell::layout;
    services.item_by_number = AlertShell::by_number;
    services.number_of_item = AlertShell::number_of;
    services.message_help = AlertShell::help;
    services.data = &shell;
    rc->dialogs = &services;
    shell.presses = {103};
    // Button 103 gives answer 2 here, while the default is button 1. So the result has to come
    // from the press in the alert window.
    EXPECT_EQ(fe_alert(rc, 2, 1012, nullptr, 20100, 20101, 0, 1, 0, nullptr), 2);
    EXPECT_EQ(shell.layouts, 1);
    // A question of the runtime's own (20105) has no help: the toolkit's alert answers with
    // its default, the window is never loaded.
    EXPECT_EQ(fe_alert(rc, 2, 20105, nullptr, 20100, 20101, 0, 2, 0, nullptr), 2);
    // The answer alone proves nothing, since the default button and the press still scripted would
    // both give 2. The unchanged layout count shows which way was taken.
    EXPECT_EQ(shell.layouts, 1);
    rc->dialogs = nullptr;
}


// The runtime's answers to the language environment and the shell's document windows, over a
// stand-in of the user interface that records what it was asked.
struct LanguageShell {
    // One log for all services, so that a test can compare not just which were called but in which
    // order.
    std::vector<std::string> calls;
    int32_t editors = 0;
    static LanguageShell *of(run_context *rc) { return static_cast<LanguageShell *>(rc->dialogs->data); }
    static void help_open(run_context *rc) { of(rc)->calls.push_back("help"); }
    // Notes whether both callbacks are the runtime's own, without calling them.
    static int32_t install(run_context *rc, run_confirm_fn confirm, run_open_editor_fn editor)
    {
        of(rc)->calls.push_back(confirm == qroenv_confirm_callback && editor == qroenv_open_editor_callback
                                    ? "install"
                                    : "install other");
        return 0;
    }
    static int32_t interpret(run_context *rc, runtime_session *, const char *command)
    {
        of(rc)->calls.push_back(command);
        return 0;
    }
    static void editor(run_context *rc, void *) { ++of(rc)->editors; }
    static int32_t set_current(run_context *rc, shell_document *d)
    {
        of(rc)->calls.push_back(d ? "current" : "none current");
        return 0;
    }
    // Hands out the main window as the document's window, so the test can recognise it in the
    // document.
    static ui_window *window_for(run_context *rc, shell_document *)
    {
        of(rc)->calls.push_back("window");
        return rc->dialogs->main_window;
    }
    static void destroy(run_context *rc, ui_window *) { of(rc)->calls.push_back("destroy"); }
    static void fire(run_context *rc, int32_t event, void *) { of(rc)->calls.push_back("event " + std::to_string(event)); }
};

TEST_F(DialogItems, LanguageEnvironmentCallbacksAndDocumentWindows)
{
    LanguageShell shell;
    run_dialog_services services{};
    services.help_open = LanguageShell::help_open;
    services.install_language_callbacks = LanguageShell::install;
    services.interpret = LanguageShell::interpret;
    services.program_unit_editor = LanguageShell::editor;
    services.set_current_document = LanguageShell::set_current;
    services.window_for_document = LanguageShell::window_for;
    services.destroy_window = LanguageShell::destroy;
    services.fire_listeners = LanguageShell::fire;
    services.data = &shell;
    rc->dialogs = &services;

    // Window events: help for any window; hide and show for the runtime's main window only.
    ui_window *other = uiwnzCreateDialog(tk, "other", 100, 100);
    services.main_window = dialog;
    auto *system = static_cast<win_window *>(ui0mgwh(tk, dialog));
    ASSERT_TRUE(win_is_shown(system));
    // The window and the run travel as plain integers. Event 1 hides the main window and event 2
    // shows it again; for any other window they leave the main window alone, as this first call
    // checks. Event 8 opens the help whichever window it names.
    EXPECT_EQ(qroenv_window_event(nullptr, 0, 1, reinterpret_cast<uintptr_t>(other), reinterpret_cast<uintptr_t>(rc)), 0u);
    EXPECT_TRUE(win_is_shown(system));
    EXPECT_EQ(qroenv_window_event(nullptr, 0, 1, reinterpret_cast<uintptr_t>(dialog), reinterpret_cast<uintptr_t>(rc)), 0u);
    EXPECT_FALSE(win_is_shown(system));
    EXPECT_EQ(qroenv_window_event(nullptr, 0, 2, reinterpret_cast<uintptr_t>(dialog), reinterpret_cast<uintptr_t>(rc)), 0u);
    EXPECT_TRUE(win_is_shown(system));
    EXPECT_EQ(qroenv_window_event(nullptr, 0, 8, reinterpret_cast<uintptr_t>(other), reinterpret_cast<uintptr_t>(rc)), 0u);
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"help"}));
    // One of the run's interpreter windows shown and hidden: the environment's questions are
    // asked only in between; another window shown changes nothing.
    qro_bridge *b = qro_bridge_of(rc);
    ASSERT_NE(b, nullptr);
    b->interpreter_windows[1] = other;
    // Sends one window event and returns the bridge's mark for an open interpreter window. Event 1
    // for the registered window sets it and event 2 clears it; the same events for the main window
    // in between leave it at 1.
    const auto told = [&](uint32_t event, ui_window *w) {
        qroenv_window_event(nullptr, 0, event, reinterpret_cast<uintptr_t>(w), reinterpret_cast<uintptr_t>(rc));
        return b->interpreter_open;
    };
    EXPECT_EQ(told(1, other), 1);
    EXPECT_EQ(told(1, dialog), 1);
    EXPECT_EQ(told(2, dialog), 1);
    EXPECT_EQ(told(2, other), 0);
    // The bridge still holds the window in its table, so it is destroyed before that window is
    // closed.
    qro_bridge_destroy(rc);
    uiwnzCloseWindow(tk, other);

    // The size check: both callbacks installed; the command only for the designer.
    shell.calls.clear();
    EXPECT_EQ(rsvc_enable_compiler_sizecheck(rc), 0);
    const int32_t type = rc->program_type;
    rc->program_type = 1;
    EXPECT_EQ(rsvc_enable_compiler_sizecheck(rc), 0);
    // The program type was changed just for the second call. The first call installs the callbacks
    // and sends nothing, so the log holds two installs and one command.
    rc->program_type = type;
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"install", "install", ".ENABLE COMPILER SIZECHECK"}));

    // Questions: any other request is a yes; without an interactive window the yes/no one
    // leaves the answer alone.
    int32_t answer = 5;
    EXPECT_EQ(qroenv_confirm_callback(rc->ca, 0, rc, 0x19290001u, 0, nullptr, &answer), 0u);
    EXPECT_EQ(answer, 1);
    // Without a main window there is nobody to ask. The 5 set before the call is neither yes nor
    // no, so finding it unchanged shows that the answer was not written.
    services.main_window = nullptr;
    answer = 5;
    EXPECT_EQ(qroenv_confirm_callback(rc->ca, 0, rc, 0x19292b01u, 1, "X", &answer), 0u);
    EXPECT_EQ(answer, 5);
    // Only the open-editor request opens the editor.
    qroenv_open_editor_callback(nullptr, nullptr, 0x1928fb01u, 0);
    qroenv_open_editor_callback(nullptr, nullptr, 0x1928fb00u, 0);
    EXPECT_EQ(shell.editors, 1);

    // A mode-switch record goes with the run's event 32; with no report current the other
    // events change nothing.
    auto *record = static_cast<qroenv_mode_switch *>(rmem_alloc(rc, sizeof(qroenv_mode_switch)));
    *record = qroenv_mode_switch{rc, 1, 2};
    EXPECT_EQ(qroenv_mode_event(rc->ca, 0, 2, 0, reinterpret_cast<uintptr_t>(record)), 0u);
    // This has to come after the call with event 2: event 32 takes over the record, which
    // therefore has to be run memory, and the test must not touch or free it afterwards.
    EXPECT_EQ(qroenv_mode_event(rc->ca, 0, 32, 0, reinterpret_cast<uintptr_t>(record)), 0u);

    // A module's document: made current with the module, shown in its window, the listeners
    // told; closed again, and a second close finds none.
    services.main_window = dialog;
    shell.calls.clear();
    defhandle *module = defmod_new(rc, "DOC", 1);
    shell_document *document = shell_open_document_window(rc, module);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(rc->current_document, document);
    EXPECT_EQ(rc->current_module, module);
    EXPECT_EQ(document->window, dialog);
    EXPECT_EQ(calpnitems(rc->ca, rc->documents), 1);
    EXPECT_EQ(shell_close_object_windows(rc, module), 0);
    EXPECT_EQ(rc->current_document, nullptr);
    // The list of documents goes away with its last document, so no empty list is left behind.
    EXPECT_EQ(rc->documents, nullptr);
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"current", "window", "event 28", "destroy"}));
    EXPECT_EQ(shell_close_object_windows(rc, module), 17);
    EXPECT_NE(rc->pending_flags & ERR_PENDING_SET, 0u);
    // The second close returned 17 and left a pending error. The test clears it by hand because it
    // runs no caller that would report it.
    rc->pending_flags = 0;
    // The run still refers to the module through its current module parts. They are reset first,
    // so that freeing the module leaves no pointer to it.
    run_set_current_module_parts(rc, nullptr);
    defmod_free(rc, module);
    rc->dialogs = nullptr;
}

}  // namespace

namespace {

// Refuses every second field by its item id's parity.
int32_t odd_items_only(run_context *rc, defhandle *object, void *)
{
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, object));
    // The parity is read while the object is locked, because the header may not be used after the
    // unlock. The lock is given back whichever way the answer goes.
    const bool odd = h->item_id % 2 == 1;
    defmem_unlock(rc, object);
    return odd;
}

}  // namespace

// The current module's fields for a dialog list: those marked detached, deleted or temporary
// (0x4, 0x8, 0x10) left out, the rest in a stable sort by the run's text comparison (equal
// names in the order the module lists them); a filter leaves out just what it refuses.
TEST_F(DialogItems, ListItemsAreTheModulesObjectsSortedByName)
{
    defhandle *module = defmod_new(rc, "lists", 1);
    ASSERT_NE(module, nullptr);
    // Names that differ just in case, and two with letters outside ASCII, so that sorting by plain
    // byte values would not be enough to pass.
    static const char *const names[] = {"F_sal",     "f_Sal", "F_ENAME", "\xC4rger", "Arger", "f_dept", "F_SAL",
                                        "zeta",      "Zeta",  "\xE9t\xE9", "ete",   "F_sal",  "b",      "B"};
    struct made {
        defhandle *object;
        uint32_t item;
        std::string name;
    };
    std::vector<made> fields;
    for (int i = 0; i < 40; ++i) {
        defhandle *f = nullptr;
        defobj_create(rc, module, DEFK_FIELD, &f);
        ASSERT_NE(f, nullptr);
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, f));
        // Fourteen names for forty fields: 0 to 13 and 14 to 27 use each name once, and from 28 on
        // a "2" is added. "F_sal" stands twice in the table, at 0 and 11, so the fields 0, 11, 14
        // and 25 share it.
        const std::string name = names[i % 14] + std::string(i >= 28 ? "2" : "");
        h->name = defmem_strdup(rc, name.c_str());
        const uint8_t marks[] = {0x4, 0x8, 0x10};
        // Fields 5, 17 and 33 get one mark each, 0x4, 0x8 and 0x10, so each mark has to exclude a
        // field by itself. That leaves 40 - 3 = 37.
        if (i == 5 || i == 17 || i == 33)
            h->state |= marks[i == 5 ? 0 : i == 17 ? 1 : 2];
        fields.push_back({f, h->item_id, name});
        defmem_unlock(rc, f);
    }
    run_set_current_module_parts(rc, module);
    // Turns a collected list into item ids, which are easy to compare, and destroys the list,
    // which belongs to the caller. The objects in it stay with the module.
    auto items = [&](ca_list *list) {
        std::vector<uint32_t> out;
        for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i) {
            auto *o = reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i));
            auto *h = static_cast<defobj_header *>(defmem_lock(rc, o));
            out.push_back(h->item_id);
            defmem_unlock(rc, o);
        }
        calpdestroy(rc->ca, list);
        return out;
    };
    // Works out the expected order on its own from the recorded fields: drop the marked ones,
    // apply the filter, then sort. It has to be a stable sort with the run's own comparison,
    // because equal names must keep the module's order.
    auto expected = [&](bool odd_only) {
        std::vector<made> kept;
        for (size_t i = 0; i < fields.size(); ++i)
            if (i != 5 && i != 17 && i != 33 && (!odd_only || fields[i].item % 2 == 1))
                kept.push_back(fields[i]);
        std::stable_sort(kept.begin(), kept.end(), [&](const made &a, const made &b) {
            return defobj_compare_texts(rc, a.name.c_str(), b.name.c_str()) < 0;
        });
        std::vector<uint32_t> out;
        for (const made &m : kept)
            out.push_back(m.item);
        return out;
    };
    const std::vector<uint32_t> all = items(fe_collect_list_items(rc, DEFK_FIELD, nullptr, nullptr));
    EXPECT_EQ(all.size(), 37u);
    EXPECT_EQ(all, expected(false));
    // The four "F_sal" fields come together in the module's order.
    std::vector<uint32_t> same, made_order;
    // Goes through the result in its own order and picks the fields named exactly "F_sal", so that
    // same shows how the sort arranged them.
    for (uint32_t item : all)
        for (const made &m : fields)
            if (m.item == item && m.name == "F_sal")
                same.push_back(item);
    for (int i : {0, 11, 14, 25})
        made_order.push_back(fields[i].item);
    EXPECT_EQ(same, made_order);
    const auto first = std::find(all.begin(), all.end(), same[0]);
    ASSERT_NE(first, all.end());
    // The four must also stand directly one after another, so a name that differs just in case,
    // such as "F_SAL", may not come between them.
    EXPECT_EQ(std::vector<uint32_t>(first, first + 4), made_order);
    EXPECT_EQ(items(fe_collect_list_items(rc, DEFK_FIELD, odd_items_only, nullptr)), expected(true));
    EXPECT_TRUE(items(fe_collect_list_items(rc, DEFK_QUERY, nullptr, nullptr)).empty());
    // The collection works on the run's current module. Without one it returns no list at all,
    // unlike a module that has no object of the kind asked for.
    run_set_current_module_parts(rc, nullptr);
    EXPECT_EQ(fe_collect_list_items(rc, DEFK_FIELD, nullptr, nullptr), nullptr);
    defmod_free(rc, module);
}
