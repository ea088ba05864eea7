// The display-text wrappers: texts reach the toolkit's controls as given while the runtime
// converts nothing, and a field longer than its maximum after a keystroke loses the character
// before the cursor.
#include <gtest/gtest.h>

#include <string>

#include "forms/test_host.h"
#include "icvbaf.h"
#include "it.h"
#include "kolvane.h"

namespace {

// Texts are sent through the display-text wrappers into real toolkit controls and read back with
// the toolkit's own getters. The fixture starts the interface and opens a popup whose content view
// is the parent of the controls; the popup is closed before the interface shuts down. One test
// covers how a text's length is given, and the other covers the removal of the character before
// the cursor.
struct DisplayText : ::testing::Test {
    forms_contexts f;
    hicgc c = nullptr;
    ut_context *tk = nullptr;
    ui_window *window = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        c = f.common;
        ASSERT_EQ(icvbaf_start_ui(c, 0x36F, 0, nullptr, "Texts", nullptr, nullptr, 1), 0);
        tk = c->application;
        window = uiwnzCreatePopup(tk, 3, "Texts", 300, 100);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        uiwnzCloseWindow(tk, window);
        icvbaf_shutdown_ui(c);
    }
    std::string field_text(ui_view *field, int32_t *cursor)
    {
        ui_field_attrs a{};
        // The mask names what the getter has to fill in, so both the cursor and the value are
        // asked for here.
        a.mask = UIFIA_CURSORPOS | UIFIA_VALUE;
        uifig(tk, field, &a);
        // A field without text may give a null pointer, which a std::string must not be built
        // from, so it is read as an empty string of length 0.
        std::string out(a.value.text ? a.value.text : "", a.value.text ? size_t(a.value.length) : 0);
        *cursor = a.cursorpos;
        // The value is released after it has been copied into out; the order matters, because out
        // is what the caller gets.
        uifif(tk, &a);
        return out;
    }
};

TEST_F(DisplayText, ControlsGetTheTextsAsGivenCountedOrTerminated)
{
    ui_view_attrs v{};
    v.mask = 0x10;
    v.width = 120, v.height = 24;
    ui_field_attrs f{};
    // The final 0 says that the text is counted, so 8 of its characters are used and " and more"
    // is left behind.
    ui_view *field = itbt_text_field_create(c, uiwnzContentView(window), &v, &f, "Order 17 and more", 8, 0);
    ASSERT_NE(field, nullptr);
    int32_t cursor = 0;
    EXPECT_EQ(field_text(field, &cursor), "Order 17");  // the length counts
    ui_field_attrs set{};
    // The final 1 says that the text ends at its zero byte. The length is then not used: -1 here
    // and 0 for the label below both give the whole text.
    EXPECT_EQ(itbt_text_field_set(c, field, &set, "Shipped", -1, 1), 0);
    EXPECT_EQ(field_text(field, &cursor), "Shipped");  // terminated: the text's own length

    ui_label_attrs l{};
    ui_view *label = itbt_label_create(c, uiwnzContentView(window), &v, &l, "Status:", 0, 1);
    ASSERT_NE(label, nullptr);
    ui_label_attrs got{};
    got.mask = UILBA_LABEL;
    ASSERT_EQ(uilbg(tk, label, &got), 0);
    EXPECT_EQ(std::string(got.label.text, size_t(got.label.length)), "Status:");
    uilbf(tk, &got);
}

TEST_F(DisplayText, TheCharacterBeforeTheCursorGoesWhole)
{
    struct row {
        const char *text;
        int32_t cursor;
        const char *left;
        int32_t cursor_after;
    };
    // With the cursor at 3 the "c" goes and the cursor moves to 2; at 6, the end, the "f" goes; at
    // 0 nothing stands before the cursor and both values stay.
    for (const row &r : {row{"abcdef", 3, "abdef", 2}, row{"abcdef", 6, "abcde", 5}, row{"abcdef", 0, "abcdef", 0}}) {
        std::string text = r.text;
        int32_t cursor = r.cursor;
        // Text and cursor are both changed in place, so each row works on copies.
        itbt_delete_before_cursor(c, &text, &cursor);
        EXPECT_EQ(text, r.left);
        EXPECT_EQ(cursor, r.cursor_after);
    }
    // A field within its maximum is left alone.
    ui_view_attrs v{};
    v.mask = 0x10;
    v.width = 120, v.height = 24;
    ui_field_attrs f{};
    f.mask = UIFIA_MAXLEN;
    f.maxlen = 5;
    ui_view *field = itbt_text_field_create(c, uiwnzContentView(window), &v, &f, "abc", 3, 0);
    ASSERT_NE(field, nullptr);
    // Three characters against a maximum of 5: the call answers 0 and must not take the delete
    // path tested above.
    EXPECT_EQ(itbt_enforce_max_length(c, field, 1), 0);
    int32_t cursor = 0;
    EXPECT_EQ(field_text(field, &cursor), "abc");
}

}  // namespace
