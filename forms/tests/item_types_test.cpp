// The data-entry item types on a form loaded from a module with the toolkit running headless:
// check boxes, radio groups, list items, push buttons, display items and text items, their
// values and states, their widgets and the text item's editing functions with the clipboard.
#include <gtest/gtest.h>

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "ict.h"
#include "ifdff.h"
#include "iffix.h"
#include "iftbf.h"
#include "ifz.h"
#include "ifkzqn.h"
#include "iccd.h"
#include "item_types.h"
#include "iw.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "kolvane_drawing.h"
#include "precomp.h"
#include "sif.h"
#include "text_items.h"
#include "win_controls.h"
#include "win_dc.h"
#include "win.h"

namespace {

using element = form_item_desc::element;

form_item_desc typed(const char *name, uint32_t kind, uint32_t datatype = ICT_CHAR, uint32_t width = 10)
{
    form_item_desc i;
    i.name = name, i.kind = kind, i.datatype = datatype, i.width = width, i.canvas = "MAIN";
    i.display_width = 100, i.display_height = 20;
    return i;
}

struct ItemTypes : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        c = f.engine;
        ASSERT_EQ(icvbaf_start_ui(f.common, 0x36F, 0, nullptr, "Items", nullptr, nullptr, 1), 0);
        iw_register_item_types(c, 1);
        c->current_run = &run;
    }
    void TearDown() override
    {
        if (form) iffix_close_form(c, form);
        icvbaf_shutdown_ui(f.common);
    }
    // Loads a form of one block (rows records shown) on a canvas in a window, shows the canvas
    // so that the items make their widgets, and creates the given number of records.
    void load(const std::vector<form_item_desc> &items, int32_t rows = 1, int32_t records = 1)
    {
        form_desc desc;
        desc.windows = {{"ROOT_WINDOW", "Items", 0x800 | 0x2000, 0, 0, 640, 480}};
        desc.canvases = {{"MAIN", 0x2 | 0x4, 640, 480, 1}};
        form_block_desc b;
        b.name = "B";
        b.records_displayed = uint32_t(rows);
        b.items = items;
        desc.blocks = {b};
        const std::string path = module_writer().form(desc).write(scratch.path("items.fmx"));
        ASSERT_EQ(iffix_load_form(c, &form, &image, path.c_str(), &run), 0) << c->last_message;
        c->ifgc_cfm = form;
        block = form->blocks;
        for (int32_t k = 0; k < records; ++k) ASSERT_NE(iftbf_create_record(c, block, nullptr, 1), nullptr);
        block->runtime->current = block->runtime->records.empty() ? nullptr : block->runtime->records[0];
        for (iwvch &v : form->screen->canvases) iwwn_create_item_widgets(c, &v);
        refresh();
    }
    // Brings every item's widgets in step, as the engine does before it waits.
    void refresh()
    {
        for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next) iwwn_set_widget(c, i);
    }
    iffi_item *item(const char *name)
    {
        for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next)
            if (std::strcmp(i->name, name) == 0) return i;
        return nullptr;
    }
    ifrc_record *record(int32_t k = 0) { return block->runtime->records[size_t(k)]; }
    std::string value(const char *name, int32_t k = 0) { return iwit_value_text(record(k), item(name)); }
    void set(const char *name, const std::string &text, int32_t k = 0)
    {
        ifmc_put_item_value(c, record(k), item(name), item(name)->datatype, text.data(), text.size(), 0);
    }
    const iffix_item_type *type(const char *name) { return iffix_item_type_of(c, item(name)); }
    int32_t validate(const char *name, int32_t k = 0) { return type(name)->check_value(c, item(name), record(k), 2); }
    std::string message() const { return c->last_message; }
    ut_context *tk() const { return f.common->application; }
    std::string clipboard()
    {
        uiclop(tk(), nullptr);
        int32_t size = 0, charset = 0, read = 0;
        uitxcls(tk(), &size);
        std::string text(size_t(size) + 1, '\0');
        uitxclr(tk(), text.data(), &charset, size + 1, &read);
        uiclcl(tk());
        text.resize(size_t(read > 0 ? read : 0));
        return text;
    }
    void put_clipboard(const std::string &text)
    {
        uiclop(tk(), nullptr);
        uiclcr(tk());
        uitxclw(tk(), text.c_str(), 0, int32_t(text.size()));
        uiclcl(tk());
    }
    forms_contexts f;
    forms_scratch scratch;
    pifgc c = nullptr;
    ifxc run{};
    iffm *form = nullptr;
    sif_image *image = nullptr;
    ifbk *block = nullptr;
};

form_item_desc check_box(uint32_t others, const char *initial = "")
{
    form_item_desc i = typed("FLAG", IFFI_CHECKBOX, ICT_CHAR, 1);
    i.label = "Paid";
    i.type_flags = others;
    i.initial = initial;
    i.elements = {element{"", "", "Y"}, element{"", "", "N"}};
    return i;
}

TEST_F(ItemTypes, CheckBoxesMapValuesToStates)
{
    // Other values not allowed, shown checked by default.
    load({check_box(0x04)});
    iffi_item *flag = item("FLAG");
    set("FLAG", "X");
    refresh();
    EXPECT_EQ(iwcb_row_checked(c, flag, 0), 1);  // the default state
    EXPECT_EQ(type("FLAG")->check_text(c, flag, "X", 1, 1), 1);
    EXPECT_EQ(type("FLAG")->check_text(c, flag, "N", 1, 1), 0);
    EXPECT_EQ(ifzprs_set_item_text(c, nullptr, 0, "X", 1, 0, flag, 0), 1);
    EXPECT_EQ(message(), "Invalid value for field FLAG.");
    set("FLAG", "");
    EXPECT_EQ(validate("FLAG"), 2000);
    EXPECT_EQ(message(), "Invalid value for field FLAG.");
    set("FLAG", "N");
    refresh();
    EXPECT_EQ(iwcb_row_checked(c, flag, 0), 0);
    EXPECT_EQ(validate("FLAG"), 0);
    char text[16];
    size_t length = sizeof text;
    ASSERT_EQ(type("FLAG")->get_property(c, flag, 29, text, &length, nullptr, nullptr), 0);
    EXPECT_STREQ(text, "CHECKBOX");
    // A text item's own property is not the check box's: 1, and no message.
    length = sizeof text;
    EXPECT_EQ(type("FLAG")->get_property(c, flag, 306, text, &length, nullptr, nullptr), 1);
}

TEST_F(ItemTypes, ACheckBoxConvertsAnOtherValue)
{
    load({check_box(0x01)});
    set("FLAG", "X");
    EXPECT_EQ(iwit_do_function(c, item("FLAG"), -75, nullptr, 0), 0);
    EXPECT_EQ(value("FLAG"), "Y");
    set("FLAG", "N");
    EXPECT_EQ(iwit_do_function(c, item("FLAG"), -75, nullptr, 0), 0);
    EXPECT_EQ(value("FLAG"), "N");
    // Toggling shows and stores the other state.
    EXPECT_EQ(iwit_do_function(c, item("FLAG"), 26, nullptr, 0), 0);
    EXPECT_EQ(value("FLAG"), "Y");
    EXPECT_EQ(iwcb_row_checked(c, item("FLAG"), 0), 1);
}

TEST_F(ItemTypes, ACheckBoxsInitialValueNamesItsStates)
{
    const struct {
        const char *name, *initial, *stored;
    } cases[] = {{"A", "UnChecked", "N"}, {"B", "unchecked", "N"}, {"C", "UNCHECKED", "N"}, {"D", "checked", "Y"},
                 {"E", "CHECKED", "Y"},   {"F", "Y", "Y"},         {"G", "maybe", ""}};
    std::vector<form_item_desc> items;
    for (const auto &k : cases) {
        items.push_back(check_box(0x00, k.initial));
        items.back().name = k.name;
    }
    load(items);
    for (const auto &k : cases) EXPECT_EQ(value(k.name), k.stored) << k.initial;
}

form_item_desc radio_group()
{
    form_item_desc i = typed("ANSWER", IFFI_RADIO_GROUP, ICT_CHAR, 3);
    i.elements = {element{"YES", "Yes", "YES", 0, 0, 60, 20}, element{"NO", "No", "NO", 70, 0, 60, 20},
                  element{"MAYBE", "Maybe", "M", 140, 0, 60, 20}};
    i.initial = "no";
    return i;
}

TEST_F(ItemTypes, RadioGroupsChooseTheirButtons)
{
    load({radio_group()}, 2, 2);
    iffi_item *answer = item("ANSWER");
    // The initial value names a button: its value is stored.
    EXPECT_EQ(value("ANSWER"), "NO");
    // Character values match ignoring case.
    set("ANSWER", "yes");
    set("ANSWER", "M", 1);
    refresh();
    EXPECT_EQ(iwrd_chosen_button(c, answer, 0), 0);
    EXPECT_EQ(iwrd_chosen_button(c, answer, 1), 2);
    EXPECT_EQ(iwrd_check_value(c, answer, "yes", 3, 1), 0);
    EXPECT_EQ(iwrd_check_value(c, answer, "x", 1, 1), 1);
    // MNEMONIC takes the text's first character.
    EXPECT_EQ(iwrd_set_mnemonic(c, answer, "yes", "Yes"), 0);
    EXPECT_EQ(iwrd_mnemonic(c, answer, "YES"), 'Y');
    EXPECT_EQ(iwrd_set_mnemonic(c, answer, "NONE", "N"), 1);
    EXPECT_EQ(message(), "There is no radio button NONE.");
    // Cursor left on the first button goes round to the last enabled one.
    std::string shown;
    ASSERT_EQ(iwrd_set_radio_property(c, answer, "MAYBE", 17, 0, nullptr, 0, 0, 0), 0);
    refresh();
    EXPECT_EQ(iwrd_focused_button(c, answer, 0), 0);
    EXPECT_EQ(type("ANSWER")->do_function(c, record(0), answer, 0, 4, nullptr, 0), 0);
    EXPECT_EQ(iwrd_focused_button(c, answer, 0), 1);
    ASSERT_EQ(iwrd_get_radio_property(c, answer, "maybe", 17, &shown), 0);
    EXPECT_EQ(shown, "FALSE");
    // Disabling every button takes the item's enabled and navigable flags.
    iwrd_set_radio_property(c, answer, "YES", 17, 0, nullptr, 0, 0, 0);
    iwrd_set_radio_property(c, answer, "NO", 17, 0, nullptr, 0, 0, 0);
    EXPECT_FALSE(answer->iffi_flg & (IFFI_ENABLED | IFFI_NAVIGABLE));
    iwrd_set_radio_property(c, answer, "NO", 17, 1, nullptr, 0, 0, 0);
    EXPECT_TRUE(answer->iffi_flg & IFFI_ENABLED);
    EXPECT_FALSE(answer->iffi_flg & IFFI_NAVIGABLE);
}

TEST_F(ItemTypes, PushButtonsHoldNoValueAndRunNoFunction)
{
    form_item_desc button = typed("SAVE", IFFI_BUTTON);
    button.label = "Save";
    load({button});
    iffi_item *save = item("SAVE");
    EXPECT_EQ(type("SAVE")->check_text(c, save, "x", 1, 1), 1);
    EXPECT_EQ(type("SAVE")->check_text(c, save, "", 0, 1), 0);
    EXPECT_EQ(iwit_do_function(c, save, 3, nullptr, 0), 1);
    EXPECT_EQ(message(), "This function is not available here.");
    ui_pushb_attrs a{};
    a.mask = UIPBA_LABEL;
    ASSERT_NE(type("SAVE")->row_widget(c, record(), save, 0), nullptr);
    uipbg(tk(), type("SAVE")->row_widget(c, record(), save, 0), &a);
    EXPECT_EQ(std::string(a.label.text, size_t(a.label.length < 0 ? std::strlen(a.label.text) : a.label.length)), "Save");
    uipbf(tk(), &a);
}

form_item_desc status_list(uint32_t style, bool required, const char *initial = "")
{
    form_item_desc i = typed("STATUS", IFFI_LIST, ICT_CHAR, 1);
    i.type_flags = style;
    i.initial = initial;
    if (required) i.flags |= IFFI_REQUIRED;
    i.elements = {element{"", "Open", "O"}, element{"", "Closed", "C"}};
    return i;
}

TEST_F(ItemTypes, ListItemsFindTheirElements)
{
    // A text list of a CHAR item: YES is found on the second, case-ignoring pass.
    form_item_desc yes_no = typed("ANSWER", IFFI_LIST, ICT_CHAR, 3);
    yes_no.type_flags = 0x2;
    yes_no.elements = {element{"", "Yes", "Yes"}, element{"", "No", "No"}};
    load({yes_no, status_list(0x1, false, "closed")});
    int32_t index = -1;
    EXPECT_EQ(iwls_find_element(c, item("ANSWER"), "YES", &index), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(iwls_check_value(c, item("ANSWER"), "YES", 3, 1), 0);
    EXPECT_EQ(iwls_check_value(c, item("ANSWER"), "Maybe", 5, 1), 1);
    // The initial value names a label ignoring case: its value is stored.
    EXPECT_EQ(value("STATUS"), "C");
    // A pop list that may stay empty offers its blank after its elements; choosing it clears.
    EXPECT_EQ(iwls_row_labels(c, item("STATUS"), 0), (std::vector<std::string>{"Open", "Closed", " "}));
    EXPECT_EQ(iwls_row_selection(c, item("STATUS"), 0), 1);
    EXPECT_EQ(iwls_choose(c, item("STATUS"), 0, 2), 0);
    EXPECT_EQ(value("STATUS"), "");
}

TEST_F(ItemTypes, ARequiredPopListShowsItsBlankOnlyWhereNoValueIs)
{
    load({status_list(0x1, true)}, 3, 2);
    iffi_item *status = item("STATUS");
    set("STATUS", "O");
    refresh();
    const std::vector<std::string> elements{"Open", "Closed"}, with_blank{"Open", "Closed", " "};
    EXPECT_EQ(iwls_row_labels(c, status, 0), elements);
    EXPECT_EQ(iwls_row_labels(c, status, 1), with_blank);  // a record without a value
    EXPECT_EQ(iwls_row_labels(c, status, 2), with_blank);  // no record
    set("STATUS", "C", 1);
    refresh();
    EXPECT_EQ(iwls_row_labels(c, status, 1), elements);
    // In enter-query mode the list itself carries the blank.
    ifzenq_set_query_mode(c, block, 1);
    refresh();
    EXPECT_EQ(iwls_row_labels(c, status, 0), with_blank);
    ifzenq_set_query_mode(c, block, 0);
    refresh();
    EXPECT_EQ(iwls_row_labels(c, status, 0), elements);
    set("STATUS", "");
    EXPECT_EQ(validate("STATUS"), 2000);
}

TEST_F(ItemTypes, ADisplayItemBecomesATextEditForSeveralLines)
{
    form_item_desc shown = typed("SHOWN", IFFI_DISPLAY_ITEM, ICT_CHAR, 40);
    shown.initial = "ready";
    load({typed("NOTE", IFFI_DISPLAY_ITEM, ICT_CHAR, 40), shown});
    EXPECT_EQ(value("SHOWN"), "ready");
    iffi_item *note = item("NOTE");
    ui_view *field = type("NOTE")->row_widget(c, record(), note, 0);
    ASSERT_NE(field, nullptr);
    set("NOTE", "one\ntwo");
    refresh();
    ui_view *edit = type("NOTE")->row_widget(c, record(), note, 0);
    ASSERT_NE(edit, nullptr);
    ui_tedit_attrs t{};
    t.mask = UITEA_VALUE;
    ASSERT_EQ(uiteg(tk(), edit, &t), 0);
    EXPECT_EQ(std::string(t.value.text), "one\ntwo");
    uitef(tk(), &t);
    set("NOTE", "");
    refresh();
    ui_field_attrs a{};
    a.mask = UIFIA_VALUE;
    EXPECT_EQ(uifig(tk(), type("NOTE")->row_widget(c, record(), note, 0), &a), 0);
    uifif(tk(), &a);
}

form_item_desc amount(const char *name = "AMOUNT", uint32_t flags = 0, const char *low = "", const char *high = "")
{
    form_item_desc i = typed(name, IFFI_TEXT_ITEM, ICT_NUMBER, 10);
    i.type_flags = flags;
    i.range_low = low;
    i.range_high = high;
    return i;
}

TEST_F(ItemTypes, TextItemsStoreWhatIsTypedWithoutTrailingBlanks)
{
    load({typed("NAME", IFFI_TEXT_ITEM, ICT_CHAR, 20), amount()});
    iffi_item *name = item("NAME");
    iwei_type_text(c, name, 0, "Smith   ");
    EXPECT_EQ(type("NAME")->has_pending_edit(c, record(), name, 0), 1);
    ASSERT_EQ(iwei_commit_edit(c, record(), name, 0), 0);
    EXPECT_EQ(value("NAME"), "Smith");
    iwei_type_text(c, name, 0, "    ");
    ASSERT_EQ(iwei_commit_edit(c, record(), name, 0), 0);
    EXPECT_EQ(value("NAME"), "");
    EXPECT_FALSE(record()->values[size_t(name->iffi_fdn)].present);
    // In enter-query mode a criterion with an operator is kept as text in a number item.
    ifzenq_set_query_mode(c, block, 1);
    ifrc_record *query = &block->runtime->query_record;
    iwei_type_text(c, item("AMOUNT"), 0, ">5");
    ASSERT_EQ(iwei_commit_edit(c, query, item("AMOUNT"), 0), 0);
    EXPECT_EQ(iwit_value_text(query, item("AMOUNT")), ">5");
    ifzenq_set_query_mode(c, block, 0);
}

TEST_F(ItemTypes, TextItemsShowValuesThroughTheirMasks)
{
    form_item_desc money = amount("MONEY");
    money.mask = "999,990.00";
    form_item_desc when = typed("WHEN", IFFI_TEXT_ITEM, ICT_DATE4, 10);
    when.mask = "DD-MM-YYYY";
    load({money, when}, 2, 2);
    set("MONEY", "603.8");
    set("MONEY", "1234.5", 1);
    set("WHEN", "05-09-2026");
    refresh();
    auto shown = [&](const char *name, int32_t row) {
        ui_field_attrs a{};
        a.mask = UIFIA_VALUE;
        uifig(tk(), type(name)->row_widget(c, record(), item(name), row), &a);
        std::string text = a.value.text ? a.value.text : "";
        uifif(tk(), &a);
        return text;
    };
    EXPECT_EQ(shown("MONEY", 0), "    603.80");
    EXPECT_EQ(shown("MONEY", 1), "  1,234.50");
    EXPECT_EQ(shown("WHEN", 0), "05-09-2026");
    EXPECT_EQ(shown("WHEN", 1), "");
}

// Committed through the block's own SQL, the typed text reaches the table without its trailing
// blanks, as sqlite3 shows it; an all-blank text leaves the column empty.
// A committed text's trailing blanks are not stored, and an all-blank text clears the value,
// as the database's own client shows: sqlite3 for a SQLite file, psql for the server named
// by QUENDAL_PG.
struct StoredText : ItemTypes, ::testing::WithParamInterface<std::string> {};

TEST_P(StoredText, ACommittedTextIsStoredWithoutTrailingBlanks)
{
    std::string database, client;
    const std::string table = "people" + std::to_string(getpid());
    if (GetParam() == "sqlite") {
        const std::string file = scratch.path("people.db");
        database = "sqlite:" + file;
        client = "sqlite3 " + file + " ";
    } else {
        const char *pg = std::getenv("QUENDAL_PG");
        if (!pg) GTEST_SKIP() << "QUENDAL_PG names no PostgreSQL server";
        database = std::string("pg:") + pg;
        client = std::string("psql \"") + pg + "\" -qAtc ";
    }
    ASSERT_EQ(forms_shell(client + "\"drop table if exists " + table + "; create table " + table +
                          " (name varchar(20), note varchar(20))\" > /dev/null && echo ok"),
              "ok");
    upi_logon_area lda{};
    ASSERT_EQ(upilon(&lda, ("quendal@" + database).c_str(), -1, "", 0, 0), 0);
    f.common->connection = &lda;
    icgc_set_flags(f.common, ICGC_CONNECTED);
    f.common->connection_identity = 1;
    char banner[256];
    upivsn(&lda, banner, sizeof banner);
    ickds_detect_db_kind(f.common, banner, nullptr);
    form_item_desc name = typed("NAME", IFFI_TEXT_ITEM, ICT_CHAR, 20), note = typed("NOTE", IFFI_TEXT_ITEM, ICT_CHAR, 20);
    name.column = "name", note.column = "note";
    name.flags |= IFFI_BASE_TABLE, note.flags |= IFFI_BASE_TABLE;
    form_desc desc;
    desc.windows = {{"ROOT_WINDOW", "People", 0x800 | 0x2000, 0, 0, 400, 200}};
    desc.canvases = {{"MAIN", 0x2 | 0x4, 400, 200, 1}};
    form_block_desc b;
    b.name = "PEOPLE", b.table = table, b.key_mode = 1, b.items = {name, note};
    desc.blocks = {b};
    const std::string path = module_writer().form(desc).write(scratch.path("people.fmx"));
    ASSERT_EQ(iffix_load_form(c, &form, &image, path.c_str(), &run), 0) << c->last_message;
    c->ifgc_cfm = form;
    block = form->blocks;
    ASSERT_NE(iftbf_create_record(c, block, nullptr, 1), nullptr);
    for (iwvch &v : form->screen->canvases) iwwn_create_item_widgets(c, &v);
    iwei_type_text(c, item("NAME"), 0, "Smith   ");
    iwei_type_text(c, item("NOTE"), 0, "     ");
    ASSERT_EQ(iwei_commit_edit(c, record(), item("NAME"), 0), 0);
    ASSERT_EQ(iwei_commit_edit(c, record(), item("NOTE"), 0), 0);
    ASSERT_EQ(ifkcom_post_and_commit(c, 1), 0) << c->last_message;
    EXPECT_EQ(forms_shell(client + "\"select name || '|', length(name), note is null from " + table + "\""),
              GetParam() == "sqlite" ? "Smith||5|1" : "Smith||5|t");
    iffix_close_form(c, form);
    form = nullptr;
    upilof(&lda);
    f.common->connection = nullptr;
    forms_shell(client + "\"drop table " + table + "\"");
}

INSTANTIATE_TEST_SUITE_P(Databases, StoredText, ::testing::Values("sqlite", "pg"));

// Navigation passes over items whose type the platform gives no cursor: on a platform without
// check boxes (kind 7), a check box flagged navigable.
TEST_F(ItemTypes, NavigationSkipsTypesWithoutACursorOnThePlatform)
{
    load({typed("NAME", IFFI_TEXT_ITEM), check_box(0x00), typed("CITY", IFFI_TEXT_ITEM)});
    int32_t wrapped = 0;
    EXPECT_EQ(iffrf_next_navigable_item(c, block, item("NAME"), &wrapped), item("FLAG"));  // 32-bit Windows
    f.common->platform_kind = 7;
    EXPECT_EQ(iffrf_next_navigable_item(c, block, item("NAME"), &wrapped), item("CITY"));
    f.common->platform_kind = 3;
}

TEST_F(ItemTypes, RangesAndFixedLengths)
{
    load({amount("LOW", 0, "10"), amount("FIXED", IWEI_FIXED_LENGTH)});
    iffi_item *low = item("LOW"), *fixed = item("FIXED");
    ifmc_put_item_value(c, record(), low, ICT_NUMBER, "5", 1, 0);
    EXPECT_EQ(iffix_item_type_of(c, low)->check_value(c, low, record(), 2), 2000);
    EXPECT_EQ(message(), "Must be in the range 10 to ....");
    ifmc_put_item_value(c, record(), low, ICT_NUMBER, "12", 2, 0);
    EXPECT_EQ(iffix_item_type_of(c, low)->check_value(c, low, record(), 2), 0);
    // The formatted length without its leading blanks must fill the item.
    ifmc_put_item_value(c, record(), fixed, ICT_NUMBER, "  12345", 7, 0);
    EXPECT_EQ(iffix_item_type_of(c, fixed)->check_value(c, fixed, record(), 2), 2000);
    EXPECT_EQ(message(), "Field must be of a fixed length.");
    ifmc_put_item_value(c, record(), fixed, ICT_NUMBER, " 1234567890", 11, 0);
    EXPECT_EQ(iffix_item_type_of(c, fixed)->check_value(c, fixed, record(), 2), 0);
    // Skipped while criteria are entered.
    ifzenq_set_query_mode(c, block, 1);
    ifmc_put_item_value(c, &block->runtime->query_record, fixed, ICT_NUMBER, "12", 2, 0);
    EXPECT_EQ(iffix_item_type_of(c, fixed)->check_value(c, fixed, &block->runtime->query_record, 2), 0);
    ifzenq_set_query_mode(c, block, 0);
}

std::string property(pifgc c, iffi_item *item, int32_t code)
{
    char text[128];
    size_t length = sizeof text;
    if (iffix_item_type_of(c, item)->get_property(c, item, code, text, &length, nullptr, nullptr) != 0) return "<none>";
    return std::string(text, length);
}

TEST_F(ItemTypes, TextItemPropertiesReachTheWidgets)
{
    form_item_desc name = typed("NAME", IFFI_TEXT_ITEM, ICT_CHAR, 20);
    name.mask = "";
    form_item_desc when = typed("WHEN", IFFI_TEXT_ITEM, ICT_DATE4, 10);
    when.mask = "DD-MM-YYYY";
    name.type_flags = IWEI_SECURE;
    load({name, when}, 3, 3);
    iffi_item *n = item("NAME"), *w = item("WHEN");
    const iffix_item_type *t = type("NAME");
    // A run-time mask wins until it is set empty.
    EXPECT_EQ(property(c, w, 313), "DD-MM-YYYY");
    ASSERT_EQ(t->set_property(c, w, 313, 0, "YYYY-MM-DD", 10, 0, 0), 0);
    EXPECT_EQ(property(c, w, 313), "YYYY-MM-DD");
    ASSERT_EQ(t->set_property(c, w, 313, 0, "", 0, 0, 0), 0);
    EXPECT_EQ(property(c, w, 313), "DD-MM-YYYY");
    // ECHO TRUE clears SECURE: the field is made again where it was, with its text.
    iwei_type_text(c, n, 0, "secret");
    ui_view *before = t->row_widget(c, record(), n, 0);
    ui_view_attrs old{};
    old.mask = 0x4 | 0x10;
    uivwg(tk(), before, &old);
    ASSERT_EQ(t->set_property(c, n, 351, 1, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(property(c, n, 306), "FALSE");
    refresh();
    ui_view *after = t->row_widget(c, record(), n, 0);
    EXPECT_NE(after, before);
    ui_view_attrs now{};
    now.mask = 0x4 | 0x10;
    uivwg(tk(), after, &now);
    EXPECT_EQ(now.x, old.x);
    EXPECT_EQ(now.y, old.y);
    EXPECT_EQ(now.width, old.width);
    EXPECT_EQ(now.height, old.height);
    ui_field_attrs f{};
    f.mask = UIFIA_VALUE | UIFIA_SECURE;
    uifig(tk(), after, &f);
    EXPECT_EQ(std::string(f.value.text), "secret");
    EXPECT_EQ(f.secure, 0);
    uifif(tk(), &f);
    uivwf(tk(), &old);
    uivwf(tk(), &now);
    // CASE_RESTRICTION makes every displayed row's field again.
    std::vector<ui_view *> rows;
    for (int32_t r = 0; r < 3; ++r) rows.push_back(t->row_widget(c, record(), w, r));
    ASSERT_EQ(t->set_property(c, w, 304, 0, nullptr, 0, 1, 0), 0);
    refresh();
    for (int32_t r = 0; r < 3; ++r) EXPECT_NE(t->row_widget(c, record(), w, r), rows[size_t(r)]) << r;
    EXPECT_EQ(property(c, w, 304), "UPPERCASE");
}

// KEEP_POSITION, stored or set at run time, keeps the caret where it was when the cursor
// comes back to a field or text edit; without it the whole text is selected on each entry.
TEST_F(ItemTypes, KeepPositionReachesEveryRowsWidget)
{
    form_item_desc kept = typed("KEPT", IFFI_TEXT_ITEM, ICT_CHAR, 20), note = typed("NOTE", IFFI_TEXT_ITEM, ICT_CHAR, 20);
    kept.type_flags = IWEI_KEEP_POSITION;
    note.type_flags = IWEI_MULTI_LINE;
    kept.x = 120, note.x = 240;
    load({typed("CODE", IFFI_TEXT_ITEM, ICT_CHAR, 20), kept, note}, 2, 2);
    const auto home = [&](const char *name, int32_t r) {
        ui_view *v = type(name)->row_widget(c, record(), item(name), r);
        if (std::strcmp(name, "NOTE") == 0) {
            ui_tedit_attrs a{};
            a.mask = UITEA_ALWAYSHOME;
            uiteg(tk(), v, &a);
            return a.alwayshome;
        }
        ui_field_attrs a{};
        a.mask = UIFIA_ALWAYSHOME;
        uifig(tk(), v, &a);
        return a.alwayshome;
    };
    for (int32_t r = 0; r < 2; ++r) {
        EXPECT_EQ(home("CODE", r), 1) << r;
        EXPECT_EQ(home("KEPT", r), 0) << r;
        EXPECT_EQ(home("NOTE", r), 1) << r;
    }
    for (const char *name : {"CODE", "NOTE"}) {
        ASSERT_EQ(type(name)->set_property(c, item(name), 308, 1, nullptr, 0, 0, 0), 0);
        refresh();
        for (int32_t r = 0; r < 2; ++r) EXPECT_EQ(home(name, r), 0) << name << r;
        ASSERT_EQ(type(name)->set_property(c, item(name), 308, 0, nullptr, 0, 0, 0), 0);
        refresh();
        for (int32_t r = 0; r < 2; ++r) EXPECT_EQ(home(name, r), 1) << name << r;
    }
}

// DIRECTION and ALIGNMENT of text and display items reach every displayed row's field; an
// alignment code the fields do not know is their leading edge.
TEST_F(ItemTypes, DirectionAndAlignmentReachEveryRow)
{
    load({typed("NAME", IFFI_TEXT_ITEM, ICT_CHAR, 20), typed("SHOWN", IFFI_DISPLAY_ITEM, ICT_CHAR, 20)}, 3, 3);
    for (const char *name : {"NAME", "SHOWN"}) {
        iffi_item *w = item(name);
        const iffix_item_type *t = type(name);
        const auto row_direction = [&](int32_t r) {
            ui_view_attrs v{};
            v.mask = 0x80000000u;
            v.mask2 = 0x10;
            uivwg(tk(), t->row_widget(c, record(), w, r), &v);
            return v.keyboard_direction;
        };
        const auto row_alignment = [&](int32_t r) {
            ui_field_attrs a{};
            a.mask = UIFIA_ALIGNMENT;
            uifig(tk(), t->row_widget(c, record(), w, r), &a);
            return a.alignment;
        };
        ASSERT_EQ(t->set_property(c, w, 61, 0, nullptr, 0, 2, 0), 0);
        ASSERT_EQ(t->set_property(c, w, 309, 0, nullptr, 0, 2, 0), 0);
        refresh();
        for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(row_direction(r), 2) << name << r;
        for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(row_alignment(r), 2) << name << r;
        ASSERT_EQ(t->set_property(c, w, 61, 0, nullptr, 0, 1, 0), 0);
        ASSERT_EQ(t->set_property(c, w, 309, 0, nullptr, 0, 7, 0), 0);
        refresh();
        for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(row_direction(r), 1) << name << r;
        for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(row_alignment(r), 3) << name << r;
    }
}

// A MULTI_LINE item with SCROLLBAR: every row's text edit gives up the bar's width on its right,
// the bar standing there as high as the edit and scrolling it, also after the edit is made
// again (CASE_RESTRICTION) and at a new width; hidden with the item; a single-line item has
// no bar.
TEST_F(ItemTypes, AMultiLineItemsScrollBarStandsBesideEachRowsTextEdit)
{
    form_item_desc note = typed("NOTE", IFFI_TEXT_ITEM, ICT_CHAR, 200);
    note.type_flags = IWEI_MULTI_LINE | IWEI_SCROLLBAR;
    note.display_width = 160, note.display_height = 60;
    form_item_desc code = typed("CODE", IFFI_TEXT_ITEM, ICT_CHAR, 8);
    code.type_flags = IWEI_SCROLLBAR;
    code.x = 200;
    load({note, code}, 3, 3);
    iffi_item *n = item("NOTE");
    iwei_data *d = iwei_data_of(n);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->rows.size(), 3u);
    const auto rect = [&](ui_view *v) {
        ui_view_attrs a{};
        a.mask = 0x4 | 0x10;
        uivwg(tk(), v, &a);
        return std::vector<int>{a.x, a.y, a.width, a.height};
    };
    const auto scrollee = [&](ui_view *bar) {
        ui_scrollbar_attrs a{};
        a.mask = UISBA_SCROLLEE;
        uisbg(tk(), bar, &a);
        return a.scrollee;
    };
    std::vector<std::vector<int>> places;
    for (int32_t r = 0; r < 3; ++r) {
        ui_view_attrs whole{};
        iwit_place_row(c, n, r, &whole);
        places.push_back({whole.x, whole.y, whole.width, whole.height});
    }
    const auto check = [&](const char *when) {
        for (int32_t r = 0; r < 3; ++r) {
            iweirw &row = d->rows[size_t(r)];
            ASSERT_NE(row.scroll_bar, nullptr) << when << r;
            const std::vector<int> edit = rect(row.view), bar = rect(row.scroll_bar), &whole = places[size_t(r)];
            EXPECT_GT(bar[2], 0) << when << r;
            EXPECT_EQ(edit[0], whole[0]) << when << r;
            EXPECT_EQ(edit[2] + bar[2], whole[2]) << when << r;
            EXPECT_EQ(bar[0], edit[0] + edit[2]) << when << r;
            EXPECT_EQ(bar[1], edit[1]) << when << r;
            EXPECT_EQ(bar[3], edit[3]) << when << r;
            EXPECT_EQ(scrollee(row.scroll_bar), row.view) << when << r;
        }
    };
    check("made ");
    EXPECT_EQ(iwei_data_of(item("CODE"))->rows[0].scroll_bar, nullptr);
    ASSERT_EQ(type("NOTE")->set_property(c, n, 304, 0, nullptr, 0, 1, 0), 0);
    refresh();
    check("made again ");
    const auto mapped = [&](ui_view *v) {
        ui_view_attrs a{};
        a.mask = 0x80000000u;
        a.mask2 = 0x1;
        uivwg(tk(), v, &a);
        return a.mapped;
    };
    EXPECT_NE(mapped(d->rows[0].scroll_bar), 0);
    // A new width: the bar moves to the new right edge.
    ASSERT_EQ(iffix_set_item_property(c, n, 5, 0, nullptr, 0, 220, 0), 0);
    refresh();
    for (int32_t r = 0; r < 3; ++r) {
        ui_view_attrs whole{};
        iwit_place_row(c, n, r, &whole);
        places[size_t(r)] = {whole.x, whole.y, whole.width, whole.height};
    }
    EXPECT_GT(places[0][2], 160);
    check("resized ");
    ASSERT_EQ(iffix_set_item_property(c, n, 8, 0, nullptr, 0, 0, 0), 0);
    refresh();
    EXPECT_EQ(mapped(d->rows[0].scroll_bar), 0);
    EXPECT_EQ(mapped(d->rows[0].view), 0);
}

TEST_F(ItemTypes, EditingFunctionsAndTheClipboard)
{
    form_item_desc note = typed("NOTE", IFFI_TEXT_ITEM, ICT_CHAR, 20);
    note.type_flags = IWEI_MULTI_LINE;
    form_item_desc code = typed("CODE", IFFI_TEXT_ITEM, ICT_CHAR, 8);
    form_item_desc pin = typed("PIN", IFFI_TEXT_ITEM, ICT_CHAR, 8);
    pin.type_flags = IWEI_SECURE;
    load({typed("NAME", IFFI_TEXT_ITEM, ICT_CHAR, 80), note, code, pin});
    iffi_item *name = item("NAME");
    // Copy without a selection is refused; after select-all the whole value is copied.
    set("NAME", "Ada Lovelace");
    refresh();
    put_clipboard("before");
    EXPECT_EQ(iwit_do_function(c, name, 21, nullptr, 0), 9006);
    EXPECT_EQ(message(), "Nothing is selected.");
    EXPECT_EQ(iwit_do_function(c, name, -78, nullptr, 0), 0);
    EXPECT_EQ(iwit_do_function(c, name, 21, nullptr, 0), 0);
    EXPECT_EQ(clipboard(), "Ada Lovelace");
    // A clipboard text longer than the item is read only up to its limit.
    put_clipboard("ABCDEFGHIJKL");
    EXPECT_EQ(iwit_do_function(c, item("CODE"), 20, nullptr, 0), 0);
    ASSERT_EQ(iwei_commit_edit(c, record(), item("CODE"), 0), 0);
    EXPECT_EQ(value("CODE"), "ABCDEFGH");
    // Scrolling right in a field 400 pixels wide inside its border, with characters 8 pixels
    // wide, moves 80 % of it: 40 characters, and no further than the line end.
    ui_view *field = type("NAME")->row_widget(c, record(), name, 0);
    ui_view_attrs inner{}, outer{};
    inner.mask = 0x8;
    outer.mask = 0x10;
    uivwg(tk(), field, &inner);
    uivwg(tk(), field, &outer);
    ui_view_attrs v{};
    v.mask = 0x10;
    v.width = int16_t(400 + outer.width - inner.inner_width);
    v.height = outer.height;
    uivws(tk(), field, &v);
    uivwf(tk(), &inner);
    uivwf(tk(), &outer);
    f.common->cell_width = 8;
    set("NAME", std::string(70, 'x'));
    refresh();
    iweipc_set_caret(c, tk(), field, 0, 0);
    EXPECT_EQ(iwit_do_function(c, name, 15, nullptr, 0), 0);
    int32_t caret = 0, end = 0;
    iweipc_caret(c, record(), name, 0, &caret, &end, 0);
    EXPECT_EQ(caret, 40);
    EXPECT_EQ(iwit_do_function(c, name, 15, nullptr, 0), 0);
    iweipc_caret(c, record(), name, 0, &caret, &end, 0);
    EXPECT_EQ(caret, 70);
    // Multi-line: caret right stops at the line feed, clear to the line end keeps the next line.
    iffi_item *n = item("NOTE");
    set("NOTE", "ab\ncd");
    refresh();
    ui_view *edit = type("NOTE")->row_widget(c, record(), n, 0);
    iweipc_set_caret(c, tk(), edit, 1, 1);
    EXPECT_EQ(iwit_do_function(c, n, 5, nullptr, 0), 0);
    EXPECT_EQ(iwit_do_function(c, n, 5, nullptr, 0), 0);
    iweipc_caret(c, record(), n, 0, &caret, &end, 1);
    EXPECT_EQ(caret, 2);
    iweipc_set_caret(c, tk(), edit, 1, 1);
    EXPECT_EQ(iwit_do_function(c, n, 92, nullptr, 0), 0);
    ASSERT_EQ(iwei_commit_edit(c, record(), n, 0), 0);
    EXPECT_EQ(value("NOTE"), "a\ncd");
    // An unknown code is not for a text item.
    EXPECT_EQ(iwit_do_function(c, n, 12345, nullptr, 0), 1);
    EXPECT_EQ(message(), "This function is not available here.");
    // A SECURE item's text never reaches the clipboard.
    set("PIN", "1234");
    refresh();
    put_clipboard("kept");
    EXPECT_EQ(iwit_do_function(c, item("PIN"), -78, nullptr, 0), 0);
    EXPECT_EQ(iwit_do_function(c, item("PIN"), 21, nullptr, 0), 0);
    EXPECT_EQ(clipboard(), "");
}

// The widgets of every kind around a called form: insensitive while it runs, sensitive again
// (through the next set_widget where the type recomputes its rows) once it returned.
TEST_F(ItemTypes, ACalledFormTakesTheWidgetsAndGivesThemBack)
{
    form_item_desc button = typed("SAVE", IFFI_BUTTON);
    button.label = "Save";
    form_item_desc text = amount();
    std::vector<form_item_desc> items{check_box(0), radio_group(), status_list(0x1, false), button, text};
    for (form_item_desc &i : items) i.flags |= IFFI_ENABLED;
    load(items);
    auto sensitive = [&](const char *name) {
        ui_view *view = type(name)->row_widget(c, record(), item(name), 0);
        if (!view) return -1;
        ui_view_attrs v{};
        v.mask = 0x1000;
        uivwg(tk(), view, &v);
        return int(v.enabled);
    };
    const char *names[] = {"FLAG", "ANSWER", "STATUS", "SAVE", "AMOUNT"};
    for (const char *n : names) ASSERT_EQ(sensitive(n), 1) << n;
    iffix_disable_form_widgets(c, form);
    for (const char *n : names) EXPECT_EQ(sensitive(n), 0) << n;
    iffix_enable_form_widgets(c, form);
    refresh();
    for (const char *n : names) EXPECT_EQ(sensitive(n), 1) << n;
}

// The record's column of each kind: the datatype's fixed internal length where it is longer
// than the item's width and its end; a push button keeps nothing, so the fetch keeps its width.
TEST_F(ItemTypes, ColumnsAreDescribedByTheirTypes)
{
    form_item_desc button = typed("SAVE", IFFI_BUTTON, ICT_CHAR, 4);
    form_item_desc count = typed("COUNT", IFFI_TEXT_ITEM, ICT_INT, 5);
    form_item_desc name = typed("NAME", IFFI_TEXT_ITEM, ICT_CHAR, 30);
    form_item_desc shown = typed("SHOWN", IFFI_DISPLAY_ITEM, ICT_INT, 3);
    load({button, count, name, shown, status_list(0x1, false)});
    struct { const char *item; size_t described, fetched; } cases[] = {
        {"SAVE", 0, 5}, {"COUNT", 23, 23}, {"NAME", 31, 31}, {"SHOWN", 23, 23}, {"STATUS", 2, 2}};
    for (const auto &k : cases) {
        iffix_column column;
        iwwn_item_describe(c, item(k.item), &column);
        EXPECT_EQ(column.length, k.described) << k.item;
        EXPECT_NE(column.format, nullptr);
        EXPECT_EQ(iffix_item_column_length(c, item(k.item)), k.fetched) << k.item;
    }
    const int32_t *codes = nullptr;
    int32_t n = 0;
    ASSERT_EQ(type("NAME")->property_list(c, item("NAME"), &codes, &n), 0);
    ASSERT_EQ(n, 26);
    EXPECT_EQ(codes[0], 301);
    EXPECT_EQ(codes[22], 323);
    EXPECT_EQ(codes[25], 327);
    EXPECT_EQ(type("STATUS")->property_list(c, item("STATUS"), &codes, &n), 1);
}

// A record's new status reaches the rows that show it: the item is queued for redisplay.
TEST_F(ItemTypes, ARecordsStatusQueuesItsRows)
{
    load({check_box(0), status_list(0x1, false)});
    for (const char *name : {"FLAG", "STATUS"}) {
        iffi_item *i = item(name);
        i->iffi_flg &= ~IFFI_PENDING;
        ASSERT_EQ(type(name)->update_row(c, record(), i, -1, 0), 0);
        record()->status = 5;
        EXPECT_EQ(type(name)->update_row(c, record(), i, -1, 0), 0);
        EXPECT_TRUE(i->iffi_flg & IFFI_PENDING) << name;
        record()->status = 0;
    }
}

// WINDOW_HANDLE names the platform window of the current record's row, as decimal text.
TEST_F(ItemTypes, WindowHandlesOfListAndDisplayItems)
{
    form_item_desc shown = typed("SHOWN", IFFI_DISPLAY_ITEM, ICT_CHAR, 10);
    load({status_list(0x1, false), shown});
    for (const char *name : {"STATUS", "SHOWN"}) {
        ui_view *view = type(name)->row_widget(c, record(), item(name), 0);
        ASSERT_NE(view, nullptr);
        const win_window *window = uivwzSystemWindow(view);
        ASSERT_NE(window, nullptr) << name;
        char text[40] = {}, label[40] = {};
        size_t length = sizeof text, label_size = sizeof label;
        ASSERT_EQ(type(name)->get_property(c, item(name), 328, text, &length, label, &label_size), 0) << name;
        EXPECT_EQ(std::string(text, length), std::to_string(reinterpret_cast<uintptr_t>(window))) << name;
    }
    // The current record shown in no row: nothing to name.
    block->runtime->current = nullptr;
    char text[40] = "x";
    size_t length = sizeof text;
    ASSERT_EQ(type("STATUS")->get_property(c, item("STATUS"), 328, text, &length, nullptr, nullptr), 0);
    EXPECT_EQ(length, 0u);
}

// A radio button moved by its property goes to its own new place in every row, not to the
// group's rectangle; a canvas laid out again keeps the buttons where they belong.
// Relocation of the group (row 13) walks every button: a button without a name, or whose value
// cannot be a value of the item (a literal longer than any value), refuses the module; a
// button whose value is empty has nothing to relocate.
TEST_F(ItemTypes, RadioButtonRelocationRefusesButtonsThatDoNotRead)
{
    load({radio_group()});
    iffi_item *answer = item("ANSWER");
    const iffi_type_definition *stored = answer->type_definition;
    ASSERT_NE(stored, nullptr);
    const std::string too_long(IFDFF_VALUE_SIZE + 10, 'x');
    struct {
        const char *what;
        int32_t button;
        const char *name, *value;
        int32_t status;  // -1: refused with the value parser's own status
    } const cases[] = {
        {"as loaded", -1, nullptr, nullptr, 0},
        {"no name", 1, nullptr, "NO", SIF_WRONG_FILE},
        {"value too long", 2, "MAYBE", too_long.c_str(), -1},
        {"no value", 0, "YES", nullptr, 0},
    };
    for (const auto &k : cases) {
        iffi_type_definition copy = *stored;
        std::vector<iffi_type_element> buttons(stored->elements, stored->elements + stored->element_count);
        if (k.button >= 0) {
            buttons[size_t(k.button)].name = k.name;
            buttons[size_t(k.button)].value = k.value;
        }
        copy.elements = buttons.data();
        answer->type_definition = &copy;
        const int32_t status = type("ANSWER")->relocate(c, answer);
        answer->type_definition = stored;
        if (k.status < 0) EXPECT_NE(status, 0) << k.what;
        else EXPECT_EQ(status, k.status) << k.what;
    }
}

TEST_F(ItemTypes, RadioButtonsKeepTheirOwnPlaces)
{
    load({radio_group()}, 2, 2);
    iffi_item *answer = item("ANSWER");
    set("ANSWER", "NO");
    set("ANSWER", "NO", 1);
    refresh();
    auto x_of = [&](int32_t row) {
        ui_view_attrs v{};
        v.mask = 0x4;
        uivwg(tk(), type("ANSWER")->row_widget(c, record(row), answer, row), &v);
        return int(v.x);
    };
    const int before = x_of(0);
    ASSERT_GT(before, 0);
    ASSERT_EQ(iwrd_set_radio_property(c, answer, "NO", 3, 1, nullptr, 0, 200, 0), 0);
    refresh();
    const int after = x_of(0);
    EXPECT_GT(after, before);
    EXPECT_EQ(x_of(1), after);
    iwvch *canvas = iwwn_item_canvas(c, answer);
    ASSERT_NE(canvas, nullptr);
    ASSERT_EQ(iwwn_set_canvas_size(c, canvas, 640, 480), 0);
    EXPECT_EQ(x_of(0), after);
}

// On a right-to-left canvas a row widget is measured from the right edge: when the canvas
// grows, the rows are laid out again and move with that edge.
TEST_F(ItemTypes, ARightToLeftCanvasLaysItsRowsOutFromTheRightEdge)
{
    load({amount("LOW", 0, "10")}, 2, 2);
    iffi_item *low = item("LOW");
    auto geometry = [&](int32_t row) {
        ui_view_attrs v{};
        v.mask = 0x4 | 0x10;
        uivwg(tk(), type("LOW")->row_widget(c, record(row), low, row), &v);
        return std::make_pair(int(v.x), int(v.width));
    };
    const auto [x, width] = geometry(0);
    iwvch *canvas = iwwn_item_canvas(c, low);
    ASSERT_NE(canvas, nullptr);
    canvas->direction = 2;
    ASSERT_EQ(iwwn_set_canvas_size(c, canvas, canvas->canvas_width + 200, canvas->canvas_height), 0);
    const int right = iw_scale(c, c->ifgc_cfm, canvas->canvas_width, 0);
    EXPECT_EQ(geometry(0).first, right - width - x);
    EXPECT_EQ(geometry(1).first, right - width - x);
    // Back to left to right, the view's direction and the rows follow.
    canvas->direction = 1;
    iwwn_refresh_view(c, canvas);
    EXPECT_EQ(geometry(0).first, x);
}

// A row failing validation shows the built-in fail-validation colours, in the edit control the
// operator types in too (it takes its colours from the toolkit as it paints), and its own
// look once it passes.
TEST_F(ItemTypes, AFailedRowShowsTheFailValidationLook)
{
    load({amount("LOW", 0, "10")});
    iffi_item *low = item("LOW");
    ui_view *view = type("LOW")->row_widget(c, record(), low, 0);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(type("LOW")->take_focus(c, record(), low, 0), 0);
    auto background = [&]() {
        refresh();
        win_window *window = uivwzSystemWindow(view);
        if (!window) return uint32_t(0xFFFFFFFF);
        win_send(window, WIN_PAINT, 0, 0);
        win_dc *dc = win_get_dc(window);
        const uint32_t pixel = win_dc_get_pixel(dc, 3, 3) & 0xFFFFFF;
        win_release_dc(window, dc);
        return pixel;
    };
    const uint32_t plain = background();
    EXPECT_EQ(plain, uint32_t(WIN_COLOUR_WINDOW));
    ifmc_put_item_value(c, record(), low, ICT_NUMBER, "5", 1, 0);
    ASSERT_EQ(type("LOW")->check_value(c, low, record(), 2), 2000);
    const uint32_t failed = background();
    EXPECT_NE(failed, plain);
    EXPECT_NE(failed, uint32_t(WIN_COLOUR_FACE));
    ifmc_put_item_value(c, record(), low, ICT_NUMBER, "12", 2, 0);
    ASSERT_EQ(type("LOW")->check_value(c, low, record(), 2), 0);
    EXPECT_EQ(background(), plain);
}

// A SECURE item draws none of its value's characters: two rows holding different texts of
// one length look the same, while a plain item's rows do not.
TEST_F(ItemTypes, ASecureItemDrawsNoneOfItsCharacters)
{
    form_item_desc pin = typed("PIN", IFFI_TEXT_ITEM, ICT_CHAR, 8), code = typed("CODE", IFFI_TEXT_ITEM, ICT_CHAR, 8);
    pin.type_flags = IWEI_SECURE;
    pin.display_width = code.display_width = 90;
    code.x = 120;
    load({pin, code}, 2, 2);
    set("PIN", "1234"), set("PIN", "5678", 1);
    set("CODE", "1234"), set("CODE", "5678", 1);
    refresh();
    // Each row as the operator types in it: its edit control painted, its pixels read.
    auto pixels = [&](const char *name, int32_t row) {
        std::vector<uint32_t> out;
        if (type(name)->take_focus(c, record(row), item(name), row) != 0) return out;
        win_window *window = uivwzSystemWindow(type(name)->row_widget(c, record(row), item(name), row));
        if (!window) return out;
        win_send(window, WIN_PAINT, 0, 0);
        win_dc *dc = win_get_dc(window);
        for (int y = 0; y < win_dc_height(dc); ++y)
            for (int x = 0; x < win_dc_width(dc); ++x) out.push_back(win_dc_get_pixel(dc, x, y));
        win_release_dc(window, dc);
        return out;
    };
    ASSERT_FALSE(pixels("PIN", 0).empty());
    EXPECT_NE(pixels("CODE", 0), pixels("CODE", 1));
    EXPECT_EQ(pixels("PIN", 0), pixels("PIN", 1));
}

} // namespace
