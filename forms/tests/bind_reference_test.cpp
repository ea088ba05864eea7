// Bind references: what a parameter, an item or a system variable binds with, the order in
// which references are chosen to bind, and the layout of their row buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "ict.h"
#include "ifkzqn.h"
#include "ifrff.h"
#include "ifz.h"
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
    item.iffi_fdn = 0;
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

// Reference descriptions stored in a module: an item of a block (with its stored flags,
// repeat count and column) and a system variable; damaged chains are refused as wrong files
// without reading outside the image.
TEST_F(References, StoredDescriptionsRelocateAndAreChecked)
{
    ASSERT_TRUE(f.ready());
    pifgc c = f.engine;
    forms_scratch scratch;
    module_writer w;
    w.form({});
    const uint32_t piece = w.add_piece();
    auto text = [&](const std::string &t) { return module_writer::reference(piece, w.append_text(piece, t)); };
    auto description = [&](uint16_t flags, uint32_t repeat, uint32_t name, uint32_t owner, uint32_t column) {
        const uint32_t instance = w.append_zeros(piece, 36);
        w.pieces[piece][instance] = static_cast<unsigned char>(flags);
        w.pieces[piece][instance + 1] = static_cast<unsigned char>(flags >> 8);
        w.put_word(piece, instance + 16, repeat);
        const uint32_t at = w.append_zeros(piece, 24);
        w.put_word(piece, at, module_writer::reference(piece, instance));
        w.put_word(piece, at + 8, name);
        w.put_word(piece, at + 16, owner);
        w.put_word(piece, at + 20, column);
        return at;
    };
    const uint32_t first = description(IFRF_SKIP | IFRF_ENGINE, 2, text("code"), text("ORDERS"), text("ORD_CODE"));
    const uint32_t second = description(0, 0, text("SYSTEM.CURSOR_ITEM"), 0, 0);
    w.put_word(piece, first + 4, module_writer::reference(piece, second));
    // Damaged: a next word past the piece, a name that does not end in its piece, a chain
    // that comes back to itself.
    const uint32_t past = description(0, 0, text("code"), 0, 0);
    w.put_word(piece, past + 4, module_writer::reference(piece, 1 << 20));
    const uint32_t looping = description(0, 0, text("code"), 0, 0);
    w.put_word(piece, looping + 4, module_writer::reference(piece, looping));
    const uint32_t unended = description(0, 0, 0, 0, 0);
    w.append(piece, "CODE", 4);  // the piece's last bytes, with no terminator
    w.put_word(piece, unended + 8, module_writer::reference(piece, uint32_t(w.pieces[piece].size() - 4)));

    ifxc run{};
    iffm *form = nullptr;
    sif_image *image = nullptr;
    ASSERT_EQ(iffix_load_form(c, &form, &image, w.write(scratch.path("refs.fmx")).c_str(), &run), 0);
    iffi_item code{"CODE", 0, nullptr};
    code.next = &code;
    ifbk orders{"ORDERS", 0, 0x100, &code, nullptr};
    orders.next = &orders;
    form->blocks = &orders;
    c->ifgc_cfm = form;
    ASSERT_EQ(ifrff_relocate_references(c, image, module_writer::reference(piece, first), &head, &tail), 0);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(ifrff_reference_target(c, head, 1), &code);
    EXPECT_EQ(ifrff_reference_target(c, head, 16), &orders);
    EXPECT_EQ(head->instance->ifrf_flg & (IFRF_SKIP | IFRF_ITEM), IFRF_SKIP | IFRF_ITEM);
    EXPECT_EQ(head->instance->repeat, 2);
    EXPECT_STREQ(ifrff_reference_text(c, head, 4), "ORD_CODE");
    EXPECT_STREQ(ifrff_reference_text(c, head, 22), "CODE");
    ASSERT_EQ(head->instance->next, tail);
    EXPECT_STREQ(ifrff_reference_text(c, tail, 18), "SYSTEM");
    EXPECT_EQ(ifrff_relocate_references(c, image, 0, &head, &tail), 0);  // names nothing
    for (uint32_t damaged : {past, looping, unended}) {
        ifrff_reference *h = nullptr, *t = nullptr;
        EXPECT_EQ(ifrff_relocate_references(c, image, module_writer::reference(piece, damaged), &h, &t),
                  SIF_WRONG_FILE)
            << damaged;
        ifrff_free_references(c, h);
    }
    ifrff_free_references(c, head);
    head = tail = nullptr;
    c->ifgc_cfm = nullptr;
    form->blocks = nullptr;
    iffix_close_form(c, form);
}

} // namespace
