// Bind references: what a parameter, an item or a system variable binds with, the order in
// which references are chosen to bind, and the layout of their row buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "forms/test_host.h"
#include "ict.h"
#include "ifkzqn.h"
#include "ifrff.h"
#include "jorvane.h"

namespace {

struct References : ::testing::Test {
    void TearDown() override { ifrff_free_references(f.engine, head); }
    forms_contexts f;
    ifrff_reference *head = nullptr, *tail = nullptr;
};

TEST_F(References, WhatEachKindBindsWith)
{
    ASSERT_TRUE(f.ready());
    pifgc c = f.engine;
    nnpm_parameter *text = nullptr, *number = nullptr;
    ASSERT_EQ(nnpmcr(c->common->common_area, "CITY", 4, 1, "Oslo", 4, &text), 0u);
    ASSERT_EQ(nnpmcr(c->common->common_area, "LIMIT", 5, 3, "12", 2, &number), 0u);
    iffi_item item{"AMOUNT", 0, nullptr};
    item.datatype = ICT_NUMBER;
    item.slot = 0;
    ASSERT_EQ(ifrff_new_reference(c, &head, &tail, nullptr, IFRF_PARAMETER, "CITY", text), 0);
    ASSERT_EQ(ifrff_new_reference(c, &head, &tail, nullptr, IFRF_PARAMETER, "LIMIT", number), 0);
    ASSERT_EQ(ifrff_new_reference(c, &head, &tail, &item, IFRF_OWN_BUFFER, nullptr, nullptr), 0);
    ASSERT_EQ(ifrff_new_reference(c, &head, &tail, nullptr, IFRF_SYSTEM, "CURSOR_ITEM", nullptr), 0);
    const struct {
        int32_t datatype;
        uint32_t length;
        intptr_t code;
        const char *owner;
        const char *name;
    } expected[] = {{ICT_CHAR, 2000, UPI_VARCHAR2, "PARAMETER", "CITY"},
                    {ICT_NUMBER, ict_conversion_table[ICT_NUMBER].fixed_length, UPI_NUMBER, "PARAMETER", "LIMIT"},
                    {ICT_NUMBER, ict_conversion_table[ICT_NUMBER].fixed_length, UPI_NUMBER, nullptr, "AMOUNT"},
                    {ICT_CHAR, 256, UPI_VARCHAR2, "SYSTEM", "CURSOR_ITEM"}};
    size_t k = 0;
    for (ifrff_reference *r = head; r; r = r->instance->next, ++k) {
        ASSERT_LT(k, 4u);
        EXPECT_EQ(r->datatype, expected[k].datatype) << k;
        EXPECT_EQ(r->length, expected[k].length) << k;
        EXPECT_EQ(ifrff_item_length_attr(c, r, 14), expected[k].code) << k;
        if (expected[k].owner) {
            EXPECT_STREQ(ifrff_reference_text(c, r, 18), expected[k].owner) << k;
        }
        EXPECT_STREQ(ifrff_reference_text(c, r, 17), expected[k].name) << k;
        EXPECT_TRUE(r->instance->ifrf_flg & IFRF_ENGINE);
    }
    EXPECT_EQ(k, 4u);
    EXPECT_EQ(ifrff_item_length_attr(c, head, 10), 4);
    EXPECT_EQ(std::string(ifrff_reference_text(c, head, 9), 4), "Oslo");
    EXPECT_EQ(ifrff_reference_target(c, head, 1), nullptr);
    EXPECT_EQ(ifrff_reference_target(c, head->instance->next->instance->next, 1), &item);
    // A system variable cannot be assigned; a parameter can.
    EXPECT_EQ(ifrff_assign_param_target(c, tail, "x", 1), 1);
    nnpmds(c->common->common_area, text);
    nnpmds(c->common->common_area, number);
}

TEST_F(References, RowsAndTheOrderOfBinding)
{
    ASSERT_TRUE(f.ready());
    pifgc c = f.engine;
    iffi_item a{"A", 0, nullptr}, b{"B", 0, nullptr};
    a.width = b.width = 6;
    ASSERT_EQ(ifrff_new_reference(c, &head, &tail, &a, IFRF_OWN_BUFFER, nullptr, nullptr), 0);
    ASSERT_EQ(ifrff_new_reference(c, &head, &tail, &b, IFRF_OWN_BUFFER, nullptr, nullptr), 0);
    // Three rows: the lengths first, then each row at its bind length.
    ASSERT_EQ(ifrff_alloc_rows(c, head, 3), 0);
    for (int32_t row = 0; row < 3; ++row) {
        const std::string value = "v" + std::to_string(row);
        ASSERT_EQ(ifrff_put_cell(head, value.data(), static_cast<uint32_t>(value.size()), row), 0);
    }
    EXPECT_EQ(ifrff_put_cell(head, "x", 1, 3), 1);
    const char *buffer = head->instance->buffer;
    for (int32_t row = 0; row < 3; ++row) {
        uint32_t length = 0;
        std::memcpy(&length, buffer + 4 * row, 4);
        EXPECT_EQ(length, 2u);
        EXPECT_EQ(std::string(buffer + 12 + row * 6, 2), "v" + std::to_string(row));
    }
    // A reference with a repeat count of 2 is chosen on three walks running; the first walk
    // passes every reference without one.
    head->instance->repeat = 2;
    EXPECT_EQ(ifrff_next_to_bind(c, head, 0, 0, 1), head);
    EXPECT_EQ(ifrff_next_to_bind(c, head, 0, 0, 1), head);
    EXPECT_EQ(ifrff_next_to_bind(c, head, 0, 0, 0), head);
    EXPECT_EQ(ifrff_next_to_bind(c, head, 0, 0, 1), nullptr);
    // References without buffers of their own are chosen only in the other mode.
    EXPECT_EQ(ifrff_next_to_bind(c, head, 1, 0, 0), nullptr);
    head->instance->ifrf_flg |= IFRF_SKIP;
    EXPECT_EQ(ifrff_next_to_bind(c, head, 0, 0, 0), tail);
    ifrff_release_rows(c, head);
    EXPECT_EQ(head->instance->buffer, nullptr);
}

} // namespace
