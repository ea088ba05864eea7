// Lookups in a form's objects by name, sorted trigger entries, the application properties and
// cursor styles, and the attribute access of the common-services context.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include <string>

#include "forms/test_host.h"
#include "iccd.h"
#include "icrg.h"
#include "ict.h"
#include "ifksql.h"
#include "ifkzqn.h"

namespace {

// Builds a small form in memory, two blocks with two items each, and runs the data layer's lookup
// and conversion calls on it, using the engine and common contexts of a fresh test host. The
// linked objects are members of the fixture, so the pointers between them hold for the whole test
// body. Tests of calls that consult the current form first store it in the engine's ifgc_cfm.
// Expected values are mostly status codes, with 0 for success, and the texts or pointers handed
// back through output arguments.
struct Lookups : ::testing::Test {
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test uses contexts that
        // failed to start.
        ASSERT_TRUE(f.ready());
        // Two blocks that both have an item CODE; rings close on their first entry.
        orders_code.next = &orders_total;
        orders_total.next = &orders_code;
        lines_qty.next = &lines_code;
        lines_code.next = &lines_qty;
        orders.next = &lines;
        lines.next = &orders;
        // The form enters the block ring at orders, which makes orders block 1 and lines block 2
        // in the positions that the item lookup reports.
        form.blocks = &orders;
        form.name = "ORDERS";
    }
    forms_contexts f;
    iffi_item orders_code{"CODE", 4, nullptr}, orders_total{"TOTAL", 0, nullptr};
    iffi_item lines_qty{"QTY", 0, nullptr}, lines_code{"CODE", 0, nullptr};
    // Only lines carries the 0x100 mark, so the search for the first navigation block has to pass
    // over orders although it comes first in the ring.
    ifbk orders{"ORDERS", 6, 0, &orders_code, nullptr}, lines{"LINES", 0, 0x100, &lines_qty, nullptr};
    iffm form{};
};

// An undotted name is searched for in both blocks, while a dotted one is confined to the block it
// names. Status 0 means found, 1 not found and 15 that more than one item matches.
TEST_F(Lookups, ItemsByNameDottedNamesAndAmbiguity)
{
    iffih item = nullptr;
    int32_t position = 0;
    EXPECT_EQ(iffi_find_item(f.engine, &form, "code", 4, &item, &position, 0), 15);
    // The last argument set to 1 settles an ambiguous name by taking the first match in ring
    // order, here the CODE of the first block, instead of answering 15.
    EXPECT_EQ(iffi_find_item(f.engine, &form, "code", 4, &item, &position, 1), 0);
    EXPECT_EQ(item, &orders_code);
    // The position packs the block number in the high 16 bits and the item number in the low 16,
    // both counted from 1. The second item of the second block is therefore 2 << 16 | 2, or
    // 0x20002.
    EXPECT_EQ(position, 1 << 16 | 1);
    EXPECT_EQ(iffi_find_item(f.engine, &form, "lines.code", 10, &item, &position, 0), 0);
    EXPECT_EQ(item, &lines_code);
    EXPECT_EQ(position, 2 << 16 | 2);
    EXPECT_EQ(iffi_find_item(f.engine, &form, "total", 5, &item, &position, 0), 0);
    // TOTAL exists, but in the other block: a dotted name does not fall back to the rest of the
    // form.
    EXPECT_EQ(iffi_find_item(f.engine, &form, "lines.total", 11, &item, &position, 0), 1);
    EXPECT_EQ(iffi_find_item(f.engine, &form, "", 0, &item, &position, 0), 1);
    const std::string long_name(40, 'X');
    EXPECT_EQ(iffi_find_item(f.engine, &form, long_name.c_str(), long_name.size(), &item, &position, 0), 1);
    // Ring positions count from 0, unlike the packed position above: the same item is number 2
    // there and 1 here.
    EXPECT_EQ(iffi_ring_position(f.engine, &lines_code, &lines), 1);
    EXPECT_EQ(iffix_first_navigation_block(f.engine, &form), &lines);
    f.engine->ifgc_cfm = &form;
    // This lookup has no argument for taking the first match, so the shared name stays ambiguous.
    // For a missing name it also leaves a message in last_error, which quotes the name as the
    // caller spelled it.
    EXPECT_EQ(iffix_lookup_item(f.engine, &form, "code", 4, &item, &position), 15);
    EXPECT_EQ(iffix_lookup_item(f.engine, &form, "nosuch", 6, &item, &position), 1);
    EXPECT_STREQ(f.engine->last_error, "Field nosuch is not found.");
}

TEST_F(Lookups, OpenFormsByName)
{
    f.run.form = &form;
    EXPECT_EQ(iffix_find_open_form(f.engine, "orders", 6), &f.run);
    EXPECT_EQ(iffix_find_open_form(f.engine, "other", 5), nullptr);
    // A failed search leaves its mark in two places besides the null result: the failure code on
    // the run and the result on the engine.
    EXPECT_EQ(f.run.failure_code, 108);
    EXPECT_EQ(f.engine->result, 2);
}

// The entries stand in ascending order of trigger number, with the negative number of a user-named
// trigger first. With the last argument set to 1, an entry counts only if it has flag 0x8, so 49
// is found without that demand and missed with it.
TEST_F(Lookups, SortedTriggerEntries)
{
    const ifzmac_trigger_entry entries[] = {{-2, 0}, {3, 0x8}, {49, 0}, {55, 0x8}};
    EXPECT_EQ(iffm_find_trigger_entry(f.engine, entries, 4, 49, 0), &entries[2]);
    EXPECT_EQ(iffm_find_trigger_entry(f.engine, entries, 4, 49, 1), nullptr);
    EXPECT_EQ(iffm_find_trigger_entry(f.engine, entries, 4, 55, 1), &entries[3]);
    EXPECT_EQ(iffm_find_trigger_entry(f.engine, entries, 4, 60, 0), nullptr);
    // 4 falls between the entries 3 and 49, and 60 above lies past the last one; both misses must
    // give null and not a neighbouring entry.
    EXPECT_EQ(iffm_find_trigger_entry(f.engine, entries, 4, 4, 0), nullptr);
    iffm named{};
    char slots[2][31] = {"FIRST", "SECOND"};
    named.user_triggers = slots[0];
    named.user_trigger_count = 2;
    // User-named triggers have negative numbers, and -n selects slot n - 1: -2 gives slot 1,
    // "SECOND". With two slots, -3 is out of range and gets the fallback text.
    EXPECT_STREQ(iffm_trigger_name(f.engine, &named, -2), "SECOND");
    EXPECT_STREQ(iffm_trigger_name(f.engine, &named, -3), "unknown");
}

TEST_F(Lookups, CursorStylesAndApplicationProperties)
{
    f.engine->ifgc_cfm = &form;
    EXPECT_EQ(iflv_set_cursor_style(f.engine, "/", "Busy", 4), 0);
    // The style is stored in upper case whatever the caller's spelling. The refused "hourglass"
    // below leaves it alone, as property 47 still reads BUSY afterwards.
    EXPECT_STREQ(f.common->cursor_style, "BUSY");
    EXPECT_EQ(iflv_set_cursor_style(f.engine, "/", "hourglass", 9), 1);
    EXPECT_NE(f.engine->result, 0);
    char text[64];
    size_t length = 0;
    f.engine->savepoints = 7;
    ASSERT_EQ(iflv_application_property(f.engine, 3, text, &length), 0);
    // The string is built from the returned length, so the check does not depend on a terminator
    // in the buffer.
    EXPECT_EQ(std::string(text, length), "FM_7");
    length = 0;
    ASSERT_EQ(iflv_application_property(f.engine, 29, text, &length), 0);
    EXPECT_EQ(std::string(text, length), "ORDERS");
    length = 0;
    ASSERT_EQ(iflv_application_property(f.engine, 47, text, &length), 0);
    EXPECT_EQ(std::string(text, length), "BUSY");
    EXPECT_EQ(iflv_application_property(f.engine, 99, text, &length), 1);
    f.engine->ifgc_flg |= 0x40000;
    // Cleared because an earlier call left the 4 of "BUSY" here; a call that wrote nothing would
    // otherwise appear to return a name.
    length = 0;
    iflv_application_property(f.engine, 3, text, &length);
    EXPECT_EQ(length, 0u) << "no savepoint name during a full rollback";
}

TEST_F(Lookups, CommonContextFieldsByKind)
{
    icgc_set_value(f.common, 4, 8);
    icgc_set_value(f.common, 5, 16);
    EXPECT_EQ(icgc_get_value(f.common, 4), 8);
    EXPECT_EQ(icgc_get_value(f.common, 42), 32);
    EXPECT_EQ(icgc_get_value(f.common, 51), 1);
    // Kinds 4 and 5 hold the width and height of a character cell, set to 8 and 16 above, so 10
    // columns make 80 units and 3 rows make 48.
    EXPECT_EQ(icgc_xchars_to_units(f.common, 10), 80);
    EXPECT_EQ(icgc_ychars_to_units(f.common, 3), 48);
    // The two contexts point at each other, and each link is read through its own accessor and
    // kind number.
    EXPECT_EQ(icgc_get_pointer(f.common, 56), f.engine);
    EXPECT_EQ(ifgc_get_pointer(f.engine, 1), f.common);
}

TEST_F(Lookups, ParameterValuesByName)
{
    EXPECT_EQ(ifkprg_set_parameter_value(f.engine, "NOSUCH", 6, "x", 1), 1);
    EXPECT_NE(std::string(f.common->console.message).find("NOSUCH"), std::string::npos);
    char *value = nullptr;
    size_t length = 0;
    // Text without a leading ampersand is not a reference and succeeds without any variable of
    // that name.
    EXPECT_EQ(ifsy_indirect_ref(f.engine, "plain", 5, &value, &length), 0);
    // An unknown global answers 2008, after the message that names it.
    EXPECT_EQ(ifsy_indirect_ref(f.engine, "&global.x", 9, &value, &length), 2008);
}

TEST_F(Lookups, TextScansAndPrefixes)
{
    hicgc c = f.common;
    uint32_t codes[8];
    // Copying starts at offset 2 and takes three characters, so the first code is that of "c".
    EXPECT_EQ(ics_get_chars(c, codes, "abcdef", 0, 2, 3, nullptr), 3u);
    EXPECT_EQ(codes[0], uint32_t('c'));
    const uint32_t pattern[] = {'B', '_', 'D', 'x'};
    // Matching starts at offset 1 of the text: B matches b regardless of case, _ stands for c, D
    // matches d, and x fails against e, giving 3. With the last argument 0 the underscore is an
    // ordinary character, so only the b matches.
    EXPECT_EQ(ics_match_at(c, pattern, 4, "abcde", 0, 1, 1), 3u);
    EXPECT_EQ(ics_match_at(c, pattern, 4, "abcde", 0, 1, 0), 1u);
    char prefix[16] = "Abcdef";
    // The prefix is compared without regard to case and shortened in place, and the surviving
    // letters take the spelling of the second string.
    EXPECT_EQ(ics_common_prefix(c, prefix, "abCxyz"), 3u);
    EXPECT_STREQ(prefix, "abC");
    // The count includes the leading blank and the dot: 1 + 6 + 1 + 4 = 12. A name that begins
    // with a digit has valid length 0.
    EXPECT_EQ(ics_valid_name_length(c, " orders.code", 0, 1), 12u);
    EXPECT_EQ(ics_valid_name_length(c, "9orders", 0, 0), 0u);
    char rest[16];
    EXPECT_EQ(ics_like_match_splice(c, "ab%", "abc", rest), 3u);
    ls_scan scan;
    ls_scan_read(&scan, "key=value", 9, &c->language, c->language_area);
    // The answer counts characters up to and including the one sought, so 0 is free to mean not
    // found. The last argument decides whether the scan moves: with 0 it stays at the start, with
    // 1 it stops on the "=" at offset 3.
    EXPECT_EQ(ics_skip_to_char(c, &scan, '=', 0), 4u);
    EXPECT_EQ(ls_scan_position(&scan), 0u);
    EXPECT_EQ(ics_skip_to_char(c, &scan, '=', 1), 4u);
    EXPECT_EQ(ls_scan_position(&scan), 3u);
    EXPECT_EQ(ics_skip_to_char(c, &scan, '#', 1), 0u);
}

// Texts are held in arrays indexed by kind. Where an item has no entry, some kinds fall back: 18
// to the format of the datatype, 52 to the block's text and 53 to the item's name.
TEST_F(Lookups, ItemTextsByKind)
{
    pifgc c = f.engine;
    f.engine->ifgc_cfm = &form;
    const char *texts[64] = {};
    texts[14] = "hint";
    texts[17] = "list title";
    const char *block_texts[64] = {};
    block_texts[52] = "block's own";
    orders_code.texts = texts;
    orders.texts = block_texts;
    orders_code.datatype = ICT_DATE4;
    orders_code.counter = 7;
    const struct {
        int32_t kind;
        const char *expected;
    } cases[] = {{1, "CODE"}, {14, "hint"}, {16, nullptr}, {17, "list title"}, {18, "DD-MON-YYYY"},
                 {52, "block's own"}, {53, "CODE"}};
    for (const auto &k : cases) {
        const char *got = iffi_item_text(c, &orders_code, k.kind);
        EXPECT_STREQ(got ? got : "(none)", k.expected ? k.expected : "(none)") << k.kind;
    }
    // The item keeps a pointer to this array, so entries added now are seen by the next call and
    // take precedence over the fallbacks checked above.
    texts[52] = "own";
    texts[53] = "label";
    EXPECT_STREQ(iffi_item_text(c, &orders_code, 52), "own");
    EXPECT_STREQ(iffi_item_text(c, &orders_code, 53), "label");
    // Kind 42 hands back the address of an int32_t through the char pointer, so the caller must
    // cast it and not read it as a string.
    EXPECT_EQ(*reinterpret_cast<const int32_t *>(iffi_item_text(c, &orders_code, 42)), 7);
    // Only a text item has a list definition.
    orders_code.kind_word = 3;
    EXPECT_EQ(iffi_item_text(c, &orders_code, 17), nullptr);
    orders_code.width = 12;
    EXPECT_EQ(iffi_item_attr(c, &orders_code, 59), 12);
    EXPECT_EQ(iffi_item_attr(c, &orders_code, 60), 0);  // no view gives one yet
    // The death check runs the call in a child process, so the abort on an unsupported kind does
    // not end the test program.
    EXPECT_DEATH(iffi_item_text(c, &orders_code, 2), "item text kind");
}

TEST_F(Lookups, RecordSlotsLieInTheWindowOfBufferedRecords)
{
    pifgc c = f.engine;
    f.engine->ifgc_cfm = &form;
    unsigned char values[3 * 8] = {};
    orders_code.per_record = values;
    // The window is the first buffered record and the number of records. Here records 5 to 7 are
    // held, and record 7 lies at (7 - 5) * 8 = 16 bytes; 4 and 8 fall just outside.
    orders.window = {5, 3};
    const struct {
        int32_t position;
        int32_t offset;  // -1: none
    } cases[] = {{4, -1}, {5, 0}, {7, 16}, {8, -1}};
    for (const auto &k : cases) {
        void *slot = ifzgch_record_slot(c, &orders_code, k.position, 8);
        EXPECT_EQ(slot, k.offset < 0 ? nullptr : values + k.offset) << k.position;
    }
    const ifbk_window own{0, 1};
    // An item's own window replaces the block's: record 0 now has a slot, and record 5, which the
    // block's window covers, has none.
    orders_code.window = &own;
    EXPECT_EQ(ifzgch_record_slot(c, &orders_code, 0, 8), values);
    EXPECT_EQ(ifzgch_record_slot(c, &orders_code, 5, 8), nullptr);
    EXPECT_EQ(ifzgch_record_slot(c, &orders_total, 0, 8), nullptr);  // no per-record array
}

TEST_F(Lookups, ListsOfValuesAndValuesShownAsText)
{
    pifgc c = f.engine;
    f.engine->ifgc_cfm = &form;
    const iflv_column_mapping columns[] = {{"CITY", 0, "ORDERS.CITY"}, {"Zip_Code", 8, "ORDERS.ZIP"}};
    iflv_list list{0, columns, 2};
    // A list whose coordinate system is 0 takes the form's setting; a nonzero one, as below, is
    // used as it stands.
    EXPECT_EQ(iflv_coordinate_attr(c, &list, 17), iffm_form_attr(c, &form, 54));
    list.coordinate_system = 4;
    EXPECT_EQ(iflv_coordinate_attr(c, &list, 17), 4);
    const iflv_column_mapping *found = nullptr;
    // Column names match without regard to case but only in full, so "zip" does not find Zip_Code.
    EXPECT_EQ(iflv_find_column_mapping(c, &list, "zip_code", 8, &found), 0);
    EXPECT_EQ(found, &columns[1]);
    EXPECT_EQ(iflv_find_column_mapping(c, &list, "zip", 3, &found), 1);

    char stored[64];
    const int32_t n = ict_call_parse(c->common, ICT_MONEY, "12.5", -1, stored, sizeof stored, nullptr, ICT_MODE_DISPLAY);
    // Must stop the test on failure, because n is converted to size_t below and a negative status
    // would become a huge length.
    ASSERT_GT(n, 0);
    char text[32];
    EXPECT_EQ(iflv_value_display_text(c, ICT_MONEY, stored, size_t(n), 0, text, 20, nullptr), 5u);
    EXPECT_STREQ(text, "12.50");
    EXPECT_EQ(iflv_value_display_text(c, ICT_MONEY, stored, 0, 0, text, 20, nullptr), 0u);
    EXPECT_STREQ(text, "");
    // A value whose text does not fit shows as "#" characters, nine at most.
    EXPECT_EQ(iflv_value_display_text(c, ICT_MONEY, stored, size_t(n), 0, text, 3, "9999.99"), 3u);
    EXPECT_STREQ(text, "###");
    // The mask has one digit before the point, too few for 12.5. The returned length is still the
    // full width of 12, although only nine characters are written.
    EXPECT_EQ(iflv_value_display_text(c, ICT_MONEY, stored, size_t(n), 0, text, 12, "9.9"), 12u);
    EXPECT_STREQ(text, "#########");
    // In query mode a criterion keeps its operator; one that cannot be read shows as stored.
    ifkcom_form_state(c)->form_mode = 3;
    // The flag 0x1 goes with the criteria, which are passed as typed text and not in the stored
    // form of the number type. The operand is reformatted when it can be read, so "<= 7.50" loses
    // its blank and its trailing zero.
    EXPECT_EQ(iflv_value_display_text(c, ICT_NUMBER, ">5", 2, 0x1, text, 20, nullptr), 2u);
    EXPECT_STREQ(text, ">5");
    EXPECT_EQ(iflv_value_display_text(c, ICT_NUMBER, "<= 7.50", 7, 0x1, text, 20, nullptr), 5u);
    EXPECT_STREQ(text, "<=7.5");
    EXPECT_EQ(iflv_value_display_text(c, ICT_NUMBER, ">abc", 4, 0x1, text, 20, nullptr), 4u);
    EXPECT_STREQ(text, ">abc");
    ifkcom_form_state(c)->form_mode = 0;
    ifkdb_free_state(c);
}

TEST_F(Lookups, ColumnsToolbarsAndVisualAttributes)
{
    pifgc c = f.engine;
    ifrf_column column{};
    column.flags = 0x302;
    ifrf_set_column_attr(c, &column, 4, 40);
    EXPECT_EQ(column.width, 40);
    ifrf_set_column_attr(c, &column, 15, 9);
    EXPECT_EQ(column.high_flags, 0x1);
    // Attribute 15 switches between two sets of bits. A nonzero value clears 0x2, turning 0x302
    // into 0x300, and sets the high flag; zero clears 0x300 and sets 0x2 again.
    EXPECT_EQ(column.flags, 0x300);
    EXPECT_EQ(column.values[0] + column.values[1], 18);
    ifrf_set_column_attr(c, &column, 15, 0);
    EXPECT_EQ(column.flags, 0x2);
    int parts[5];
    iftb_toolbar toolbar{{&parts[0], &parts[1], &parts[2], &parts[3], &parts[4]}, "TOOLS", {6, 7, 8, 9},
                         {11, 12, 13, 14, 15, 16}};
    EXPECT_EQ(iftb_toolbar_part(c, &toolbar, 5), &parts[4]);
    EXPECT_STREQ(iftb_toolbar_name(c, &toolbar, 10), "TOOLS");
    // Each value was initialised to its own kind number, so testing both ends of the two ranges, 6
    // to 9 and 11 to 16, reveals an index that is off by one.
    for (int32_t kind : {6, 9, 11, 16}) EXPECT_EQ(iftb_toolbar_value(c, &toolbar, kind), kind) << kind;
    // The frees take what the attribute layer allocated (AddressSanitizer checks the rest).
    icvba_attr_set set{static_cast<icvba_record *>(sif_alloc(sizeof(icvba_record)))};
    set.record->text = static_cast<char *>(sif_alloc(8));
    icvba_free_attr_set(c->common, &set);
    EXPECT_EQ(set.record, nullptr);
    // The first call set the record pointer to null, so a repeated call must cope with an empty
    // set.
    icvba_free_attr_set(c->common, &set);
    auto *font = static_cast<icvba_font_record *>(sif_alloc(sizeof(icvba_font_record)));
    font->face = static_cast<char *>(sif_alloc(16));
    icvba_free_font_record(c->common, font);
    icvba_free_font_record(c->common, nullptr);
    icvba_free_record(c->common, static_cast<icvba_record *>(sif_alloc(sizeof(icvba_record))));
    void *block = nullptr;
    ASSERT_EQ(icvba_graphics_alloc(c->common, 16, &block), 0u);
    EXPECT_EQ(static_cast<unsigned char *>(block)[15], 0);
    // Takes the address of the pointer because resizing may move the block; the later free must
    // use the updated value.
    ASSERT_EQ(icvba_graphics_resize(c->common, 64, &block), 0u);
    sif_free(block);
}

TEST_F(Lookups, RecordGroupFetchBuffers)
{
    pifgc c = f.engine;
    icrg_group *made = nullptr;
    ASSERT_EQ(icrg_create(c->common, "G", 1, &made), 0);
    icrg_group &group = *made;
    ASSERT_EQ(icrg_add_column(c->common, made, ICRG_CHAR, "A", 1, 10, 0), 0);
    ASSERT_EQ(icrg_add_column(c->common, made, ICRG_DATE, "B", 1, 7, 0), 0);
    ASSERT_EQ(icrg_add_column(c->common, made, ICRG_NUMBER, "C", 1, 22, 0), 0);
    ASSERT_EQ(icrg_add_column(c->common, made, ICRG_LONG, "D", 1, 100, 0), 0);
    group.fetch_size = 20;
    for (const bool wide : {false, true}) {
        // The database kind has to be set before the buffers are made, since their lengths follow
        // its capabilities. With capability 0x80 a character column gets one byte more, 11 instead
        // of 10, and the other types keep their lengths.
        ic_dbkind_set(c->common, nullptr, 0, wide ? 0 : IC_DBKIND_QUENDAL);
        ASSERT_EQ(!!(ickds_db_capabilities(c->common) & 0x80), wide);
        ifkprg_column_buffer *buffers = nullptr;
        ASSERT_EQ(ifkprg_make_column_buffers(c, &buffers, &group), 0);
        std::vector<std::pair<int32_t, uint32_t>> got;
        for (ifkprg_column_buffer *b = buffers; b; b = b->next) {
            got.emplace_back(b->type, b->length);
            // Every row needs four bytes besides its value, so 20 rows of a 10-byte column take 20
            // * 14 = 280 bytes.
            EXPECT_EQ(b->size, size_t(20) * (b->length + 4)) << "indicators, lengths, then the values";
            EXPECT_EQ(b->buffer[b->size - 1], 0);
        }
        const std::vector<std::pair<int32_t, uint32_t>> expected = {
            {UPI_VARCHAR2, wide ? 11u : 10u}, {UPI_DATE, 7u}, {UPI_NUMBER, 22u}, {UPI_LONG, 100u}};
        EXPECT_EQ(got, expected);
        ifkprg_free_column_buffers(c, &buffers);
        EXPECT_EQ(buffers, nullptr);
    }
    // The columns form a ring, so the one before the first is the last, D. Its kind is made
    // invalid for the death check and restored before the group is deleted.
    group.columns->previous->datatype = 9;
    ifkprg_column_buffer *buffers = nullptr;
    EXPECT_DEATH(ifkprg_make_column_buffers(c, &buffers, &group), "record-group column kind");
    group.columns->previous->datatype = ICRG_LONG;
    icrg_delete(c->common, made);
    ic_dbkind_set(c->common, nullptr, 0, IC_DBKIND_QUENDAL);
}

}  // namespace
