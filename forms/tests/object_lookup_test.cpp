// Lookups in a form's objects by name, sorted trigger entries, the application properties and
// cursor styles, and the attribute access of the common-services context.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "forms/test_host.h"

namespace {

struct Lookups : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        // Two blocks that both have an item CODE; rings close on their first entry.
        orders_code.next = &orders_total;
        orders_total.next = &orders_code;
        lines_qty.next = &lines_code;
        lines_code.next = &lines_qty;
        orders.next = &lines;
        lines.next = &orders;
        form.blocks = &orders;
        form.name = "ORDERS";
    }
    forms_contexts f;
    iffi_item orders_code{"CODE", 4, nullptr}, orders_total{"TOTAL", 0, nullptr};
    iffi_item lines_qty{"QTY", 0, nullptr}, lines_code{"CODE", 0, nullptr};
    ifbk orders{"ORDERS", 6, 0, &orders_code, nullptr}, lines{"LINES", 0, 0x100, &lines_qty, nullptr};
    iffm form{};
};

TEST_F(Lookups, ItemsByNameDottedNamesAndAmbiguity)
{
    iffih item = nullptr;
    int32_t position = 0;
    EXPECT_EQ(iffi_find_item(f.engine, &form, "code", 4, &item, &position, 0), 15);
    EXPECT_EQ(iffi_find_item(f.engine, &form, "code", 4, &item, &position, 1), 0);
    EXPECT_EQ(item, &orders_code);
    EXPECT_EQ(position, 1 << 16 | 1);
    EXPECT_EQ(iffi_find_item(f.engine, &form, "lines.code", 10, &item, &position, 0), 0);
    EXPECT_EQ(item, &lines_code);
    EXPECT_EQ(position, 2 << 16 | 2);
    EXPECT_EQ(iffi_find_item(f.engine, &form, "total", 5, &item, &position, 0), 0);
    EXPECT_EQ(iffi_find_item(f.engine, &form, "lines.total", 11, &item, &position, 0), 1);
    EXPECT_EQ(iffi_find_item(f.engine, &form, "", 0, &item, &position, 0), 1);
    const std::string long_name(40, 'X');
    EXPECT_EQ(iffi_find_item(f.engine, &form, long_name.c_str(), long_name.size(), &item, &position, 0), 1);
    EXPECT_EQ(iffi_ring_position(f.engine, &lines_code, &lines), 1);
    EXPECT_EQ(iffix_first_navigation_block(f.engine, &form), &lines);
    f.engine->ifgc_cfm = &form;
    EXPECT_EQ(iffix_lookup_item(f.engine, &form, "code", 4, &item, &position), 15);
    EXPECT_EQ(iffix_lookup_item(f.engine, &form, "nosuch", 6, &item, &position), 1);
    EXPECT_STREQ(f.engine->last_error, "Field nosuch is not found.");
}

TEST_F(Lookups, OpenFormsByName)
{
    f.run.form = &form;
    EXPECT_EQ(iffix_find_open_form(f.engine, "orders", 6), &f.run);
    EXPECT_EQ(iffix_find_open_form(f.engine, "other", 5), nullptr);
    EXPECT_EQ(f.run.failure_code, 108);
    EXPECT_EQ(f.engine->result, 2);
}

TEST_F(Lookups, SortedTriggerEntries)
{
    const ifzmac_trigger_entry entries[] = {{-2, 0}, {3, 0x8}, {49, 0}, {55, 0x8}};
    EXPECT_EQ(iffm_find_trigger_entry(f.engine, entries, 4, 49, 0), &entries[2]);
    EXPECT_EQ(iffm_find_trigger_entry(f.engine, entries, 4, 49, 1), nullptr);
    EXPECT_EQ(iffm_find_trigger_entry(f.engine, entries, 4, 55, 1), &entries[3]);
    EXPECT_EQ(iffm_find_trigger_entry(f.engine, entries, 4, 60, 0), nullptr);
    EXPECT_EQ(iffm_find_trigger_entry(f.engine, entries, 4, 4, 0), nullptr);
    iffm named{};
    char slots[2][31] = {"FIRST", "SECOND"};
    named.user_triggers = slots[0];
    named.user_trigger_count = 2;
    EXPECT_STREQ(iffm_trigger_name(f.engine, &named, -2), "SECOND");
    EXPECT_STREQ(iffm_trigger_name(f.engine, &named, -3), "unknown");
}

TEST_F(Lookups, CursorStylesAndApplicationProperties)
{
    f.engine->ifgc_cfm = &form;
    EXPECT_EQ(iflv_set_cursor_style(f.engine, "/", "Busy", 4), 0);
    EXPECT_STREQ(f.common->cursor_style, "BUSY");
    EXPECT_EQ(iflv_set_cursor_style(f.engine, "/", "hourglass", 9), 1);
    EXPECT_NE(f.engine->result, 0);
    char text[64];
    size_t length = 0;
    f.engine->savepoints = 7;
    ASSERT_EQ(iflv_application_property(f.engine, 3, text, &length), 0);
    EXPECT_EQ(std::string(text, length), "FM_7");
    length = 0;
    ASSERT_EQ(iflv_application_property(f.engine, 29, text, &length), 0);
    EXPECT_EQ(std::string(text, length), "ORDERS");
    length = 0;
    ASSERT_EQ(iflv_application_property(f.engine, 47, text, &length), 0);
    EXPECT_EQ(std::string(text, length), "BUSY");
    EXPECT_EQ(iflv_application_property(f.engine, 99, text, &length), 1);
    f.engine->ifgc_flg |= 0x40000;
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
    EXPECT_EQ(icgc_xchars_to_units(f.common, 10), 80);
    EXPECT_EQ(icgc_ychars_to_units(f.common, 3), 48);
    EXPECT_EQ(icgc_get_pointer(f.common, 56), f.engine);
    EXPECT_EQ(ifgc_get_pointer(f.engine, 1), f.common);
}

TEST_F(Lookups, ParameterValuesByName)
{
    EXPECT_EQ(ifkprg_set_parameter_value(f.engine, "NOSUCH", 6, "x", 1), 1);
    EXPECT_NE(std::string(f.common->console.message).find("NOSUCH"), std::string::npos);
    char *value = nullptr;
    size_t length = 0;
    EXPECT_EQ(ifsy_indirect_ref(f.engine, "plain", 5, &value, &length), 0);
    EXPECT_EQ(ifsy_indirect_ref(f.engine, "&global.x", 9, &value, &length), 1);
}

TEST_F(Lookups, TextScansAndPrefixes)
{
    hicgc c = f.common;
    uint32_t codes[8];
    EXPECT_EQ(ics_get_chars(c, codes, "abcdef", 0, 2, 3, nullptr), 3u);
    EXPECT_EQ(codes[0], uint32_t('c'));
    const uint32_t pattern[] = {'B', '_', 'D', 'x'};
    EXPECT_EQ(ics_match_at(c, pattern, 4, "abcde", 0, 1, 1), 3u);
    EXPECT_EQ(ics_match_at(c, pattern, 4, "abcde", 0, 1, 0), 1u);
    char prefix[16] = "Abcdef";
    EXPECT_EQ(ics_common_prefix(c, prefix, "abCxyz"), 3u);
    EXPECT_STREQ(prefix, "abC");
    EXPECT_EQ(ics_valid_name_length(c, " orders.code", 0, 1), 12u);
    EXPECT_EQ(ics_valid_name_length(c, "9orders", 0, 0), 0u);
    char rest[16];
    EXPECT_EQ(ics_like_match_splice(c, "ab%", "abc", rest), 3u);
    ls_scan scan;
    ls_scan_read(&scan, "key=value", 9, &c->language, c->language_area);
    EXPECT_EQ(ics_skip_to_char(c, &scan, '=', 0), 4u);
    EXPECT_EQ(ls_scan_position(&scan), 0u);
    EXPECT_EQ(ics_skip_to_char(c, &scan, '=', 1), 4u);
    EXPECT_EQ(ls_scan_position(&scan), 3u);
    EXPECT_EQ(ics_skip_to_char(c, &scan, '#', 1), 0u);
}

}  // namespace
