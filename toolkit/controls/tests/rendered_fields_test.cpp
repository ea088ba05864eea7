// Rendered text fields driven as a user would: fields painted by the toolkit sharing a window's
// pairs of "edit" controls (counted by walking the window system's tree), what they paint read
// back through ImageMagick against windowed fields of the same styles, and clicks and keys that
// bring the shared control over a field and take it away again.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gui_internal.h"
#include "kolvane.h"
#include "png_pixels.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "text_field_internal.h"
#include "ut_context.h"
#include "win.h"
#include "win_controls.h"
#include "win_dc.h"

namespace {

int count_edits(win_window *window)
{
    int n = std::strcmp(win_get_class(window), "edit") == 0 ? 1 : 0;
    for (win_window *child = win_first_child(window); child; child = win_next_sibling(child))
        n += count_edits(child);
    return n;
}

class RenderedFields : public ::testing::Test {
protected:
    ut_context *context = nullptr;
    ui_window *root = nullptr;
    ui_view *panel = nullptr;

    void SetUp() override
    {
        win_use_manual_clock();
        context = utcnc();
        ASSERT_NE(context, nullptr);
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(context, nullptr), 0);
        ASSERT_EQ(uiwsst(context, nullptr), 0);
        ASSERT_EQ(uiwsgr(context, &root), 0);
        ui_view_attrs attrs = shown_at(0, 0, 320, 200);
        panel = uivwc(context, uidnvc(), root->content, &attrs, nullptr);
        ASSERT_NE(panel, nullptr);
        drain();
    }

    void TearDown() override
    {
        if (panel) {
            EXPECT_EQ(uivwd(context, panel), 0);
        }
        drain();
        EXPECT_EQ(uiwssh(context), 0);
        EXPECT_EQ(uiapsh(context), 0);
        EXPECT_EQ(utcnd(context), 0);
    }

    static ui_view_attrs shown_at(int x, int y, int width, int height)
    {
        ui_view_attrs attrs{};
        attrs.mask = 0x4 | 0x10 | 0x80000000u;
        attrs.x = int16_t(x);
        attrs.y = int16_t(y);
        attrs.width = int16_t(width);
        attrs.height = int16_t(height);
        attrs.mask2 = 0x1;
        attrs.mapped = 1;
        return attrs;
    }

    void drain()
    {
        int quit = 0;
        ASSERT_EQ(uiwsrnb(context, &quit), 0);
    }

    struct style {
        int32_t alignment;
        bool secure;
        bool bordered;
        bool rendered;
    };
    static constexpr style kPlain{1, false, false, true};

    ui_view *field(const char *value, style s = kPlain, int x = 10, int y = 10, int width = 150, int height = 24)
    {
        ui_field_attrs attrs{};
        attrs.mask = UIFIA_ALIGNMENT | UIFIA_VALUE | UIFIA_SECURE | UIFIA_RENDERED;
        attrs.alignment = s.alignment;
        attrs.value = ui_string{const_cast<char *>(value), int32_t(std::strlen(value)), 0};
        attrs.secure = s.secure ? 1 : 0;
        attrs.rendered = s.rendered ? 1 : 0;
        ui_view_attrs view = shown_at(x, y, width, height);
        if (s.bordered) {
            view.mask |= 0x40000;
            view.bordered = 1;
        }
        return uific(context, panel, &view, &attrs);
    }

    std::string value_of(ui_view *view)
    {
        ui_field_attrs got{};
        got.mask = UIFIA_VALUE;
        EXPECT_EQ(uifig(context, view, &got), 0);
        std::string value(got.value.text, size_t(got.value.length));
        uifif(context, &got);
        return value;
    }

    static ui_edit_pair *pair_of(ui_view *view)
    {
        return static_cast<fld::field_data *>(view->instance)->pair;
    }

    // The window's pixels of one area, through ImageMagick, as the text of a PNG.
    std::string snapshot(const std::string &path)
    {
        drain();
        win_dc *raster = win_window_raster(root->system);
        EXPECT_EQ(win_dc_write_png(raster, path.c_str()), 0);
        return path;
    }

    // ImageMagick's trimmed bounding box of a crop of the window ("WxH+X+Y" of the crop).
    static std::string trimmed_box(const std::string &png, const std::string &crop)
    {
        int status = -1;
        std::string out = run_command("convert '" + png + "' -crop " + crop + " +repage -trim -format '%w %h %X %Y' info:", &status);
        EXPECT_EQ(status, 0) << out;
        return out;
    }

    void click(win_window *window, int x, int y)
    {
        win_mouse_input(window, WIN_LBUTTONDOWN, x, y);
        drain();
        win_mouse_input(window, WIN_LBUTTONUP, x, y);
        drain();
    }

    void type(const char *typed)
    {
        for (const char *c = typed; *c; ++c) {
            uint32_t key = (*c >= 'a' && *c <= 'z') ? uint32_t(*c - 'a' + 'A') : uint32_t(uint8_t(*c));
            win_key_input(WIN_KEYDOWN, key, uint8_t(*c));
            win_key_input(WIN_KEYUP, key, 0);
            drain();
        }
    }
};

TEST_F(RenderedFields, FieldsOfOneStyleShareOnePairThatGoesWithTheLast)
{
    const int before = count_edits(root->system);
    ui_view *first = field("one", kPlain, 10, 10);
    ui_view *second = field("two", kPlain, 10, 40);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(pair_of(first), pair_of(second));
    EXPECT_EQ(pair_of(first)->uses, 2);
    EXPECT_EQ(first->system, nullptr) << "drawn by the toolkit, no window of its own";
    EXPECT_EQ(count_edits(root->system), before + 2) << "one editing and one measuring control";
    ui_field_attrs got{};
    got.mask = UIFIA_RENDERED;
    ASSERT_EQ(uifig(context, first, &got), 0);
    EXPECT_EQ(got.rendered, 1);

    ASSERT_EQ(uivwd(context, first), 0);
    drain();
    EXPECT_EQ(pair_of(second)->uses, 1);
    EXPECT_EQ(count_edits(root->system), before + 2);
    ASSERT_EQ(uivwd(context, second), 0);
    drain();
    EXPECT_EQ(count_edits(root->system), before) << "the last field gave both controls back";
    EXPECT_EQ(root->edit_pairs_first, nullptr);
}

TEST_F(RenderedFields, FiveHundredFieldsInThreeStylesHoldSixEditControls)
{
    const int before = count_edits(root->system);
    const style styles[3] = {{1, false, false, true}, {2, false, false, true}, {1, true, true, true}};
    for (int i = 0; i < 500; ++i)
        ASSERT_NE(field("x", styles[i % 3], 10 + (i % 10) * 30, (i / 10) * 4, 28, 4), nullptr) << i;
    drain();
    EXPECT_EQ(count_edits(root->system) - before, 6);
}

TEST_F(RenderedFields, ABorderChangeMovesTheFieldToAPairOfItsNewStyleWithItsText)
{
    ui_view *moved = field("kept", {1, false, true, true}, 10, 10);
    ui_view *stays = field("other", {1, false, true, true}, 10, 40);
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(stays, nullptr);
    ui_edit_pair *old = pair_of(moved);
    ui_view_attrs change{};
    change.mask = 0x100000;
    change.border_style = 2;
    ASSERT_EQ(uivws(context, moved, &change), 0);
    EXPECT_NE(pair_of(moved), old);
    EXPECT_EQ(old->uses, 1);
    EXPECT_EQ(pair_of(moved)->uses, 1);
    EXPECT_EQ(value_of(moved), "kept");
}

// What a drawn field paints, read back through ImageMagick: asterisks for a secure field, the
// leading part that fits flush right for a right-aligned one, and the same text bounding box as
// a windowed field of the same styles and text.
TEST_F(RenderedFields, PaintsItsTextWhereAWindowedFieldWouldAndSecureAsAsterisks)
{
    ui_view *secure = field("hello", {1, true, false, true}, 10, 10, 150, 24);
    ui_view *wide = field("ABCDEFGHIJKLMNOP", {2, false, false, true}, 10, 50, 60, 24);
    ui_view *drawn = field("Quartz", {1, false, true, true}, 10, 90, 150, 24);
    ui_view *windowed = field("Quartz", {1, false, true, false}, 10, 130, 150, 24);
    ui_view *stars = field("*****", {1, false, false, false}, 10, 170, 150, 24);
    for (ui_view *v : {secure, wide, drawn, windowed, stars})
        ASSERT_NE(v, nullptr);
    ASSERT_NE(windowed->system, nullptr);
    TemporaryFolder folder("rendered-fields");
    std::string png = snapshot(folder.str() + "/window.png");

    EXPECT_EQ(trimmed_box(png, "150x24+10+10"), trimmed_box(png, "150x24+10+170"))
        << "five asterisks, left-aligned, as five typed asterisks show";
    EXPECT_EQ(trimmed_box(png, "150x24+10+90"), trimmed_box(png, "150x24+10+130"))
        << "the same text box as the windowed field's";

    // The right-aligned text ends at the text rectangle's right edge less one pixel, and starts
    // inside the field: only its leading part is drawn (positions within the crop).
    auto pixels = read_png(png, "60x24+10+50");
    int leftmost = 1000, rightmost = -1;
    for (const auto &[at, colour] : pixels)
        if (colour == 0x000000u) {
            leftmost = std::min(leftmost, at.first);
            rightmost = std::max(rightmost, at.first);
        }
    const auto *data = static_cast<const fld::field_data *>(wide->instance);
    EXPECT_GT(leftmost, data->text_rect[0]) << "the part that fits starts inside the field";
    EXPECT_LE(rightmost, data->text_rect[2] - 1);
    EXPECT_GE(rightmost, data->text_rect[2] - 4) << "flush right";
}

// A field with a background pattern fills its inside with the pattern aligned with its parent,
// so that it continues the parent's own; its text stands on the solid background.
TEST_F(RenderedFields, ABackgroundPatternContinuesTheParentsAndTheTextStandsOnTheColour)
{
    ui_view *drawn = field("Quartz", kPlain, 10, 16, 150, 24);
    ASSERT_NE(drawn, nullptr);
    for (ui_view *v : {panel, drawn}) {
        ui_view_attrs attrs{};
        attrs.mask = 0x10000;
        attrs.pattern = ui_string{const_cast<char *>("checker"), -1, 0};
        ASSERT_EQ(uivws(context, v, &attrs), 0);
    }
    uivwzInvalidate(context, panel, nullptr);
    TemporaryFolder folder("rendered-pattern");
    std::string png = snapshot(folder.str() + "/window.png");
    // the field's right part, where no text lies, and the panel's own 80 pixels below it
    auto inside = read_png(png, "60x16+96+20"), parent = read_png(png, "60x16+96+100");
    std::set<uint32_t> colours;
    for (const auto &[at, colour] : inside)
        colours.insert(colour);
    EXPECT_GE(colours.size(), 2u) << "a pattern, not a solid fill";
    EXPECT_EQ(inside, parent);
    // the text's cells hold no pattern: a glyph's column shows only text and background colours
    // where the pattern would have left a block of eight
    const auto *data = static_cast<const fld::field_data *>(drawn->instance);
    const int left = 10 + data->text_rect[0], top = 16 + data->text_rect[1];
    auto cells = read_png(png, "8x8+" + std::to_string(left) + "+" + std::to_string(top + 4));
    int background = 0;
    for (const auto &[at, colour] : cells)
        background += colour == 0xFFFFFFu;
    EXPECT_GT(background, 40) << "mostly the solid background under the first glyph";
}

// A click between the third and fourth characters lays the editing control over the field with
// its caret there; typing edits it; leaving keeps the text, paints the field without a control
// and frees the pair's control for the next field.
TEST_F(RenderedFields, AClickEditsAtItsPlaceAndLeavingKeepsTheText)
{
    ui_view *first = field("abcdef", kPlain, 10, 10);
    ui_view *second = field("second", kPlain, 10, 50);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    drain();
    ui_font *font = ctl::font_of(context, first);
    const uint32_t abc[] = {'a', 'b', 'c'};
    const auto *data = static_cast<const fld::field_data *>(first->instance);
    int x = 10 + data->text_rect[0] + win_font_extent(font->native, abc, 3);
    click(panel->system, x, 20);
    ASSERT_EQ(first->system, pair_of(first)->editing) << "the shared control lies over the field";
    EXPECT_EQ(root->focus, first);
    EXPECT_EQ(win_get_focus(), first->system);
    type("X");
    EXPECT_EQ(std::string(win_get_text(first->system)), "abcXdef");

    // a second press within the double-click time and distance selects the word
    win_advance_clock(100);
    win_mouse_input(first->system, WIN_LBUTTONDOWN, x - 10, 10);
    drain();
    win_mouse_input(first->system, WIN_LBUTTONUP, x - 10, 10);
    drain();
    int32_t from = 0, to = 0;
    win_send(first->system, WIN_EM_GETSEL, reinterpret_cast<uintptr_t>(&from), reinterpret_cast<intptr_t>(&to));
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 7) << "a double click selects the word";

    // leave for the second field: the control moves along
    win_window *editing = first->system;
    win_advance_clock(2000);
    click(panel->system, 30, 60);
    EXPECT_EQ(first->system, nullptr);
    EXPECT_TRUE(first->flags & VW_WINDOWLESS);
    EXPECT_EQ(second->system, editing) << "one editing control for both";
    EXPECT_EQ(value_of(first), "abcXdef");
    EXPECT_EQ(pair_of(first)->uses, 2);
}

TEST_F(RenderedFields, TabThroughFiftyFieldsMovesOneEditingControlAlong)
{
    std::vector<ui_view *> fields;
    for (int i = 0; i < 50; ++i) {
        fields.push_back(field("x", kPlain, 10 + (i % 5) * 60, (i / 5) * 18, 58, 16));
        ASSERT_NE(fields.back(), nullptr);
    }
    drain();
    const int edits = count_edits(root->system);
    ASSERT_EQ(uifst(context, fields[0]), 0);
    drain();
    win_window *editing = fields[0]->system;
    ASSERT_NE(editing, nullptr);
    for (int i = 1; i < 50; ++i) {
        win_key_input(WIN_KEYDOWN, 9, 0);
        win_key_input(WIN_KEYUP, 9, 0);
        drain();
        ASSERT_EQ(root->focus, fields[size_t(i)]) << i;
        EXPECT_EQ(fields[size_t(i)]->system, editing) << i;
        EXPECT_EQ(fields[size_t(i) - 1]->system, nullptr) << i;
    }
    EXPECT_EQ(count_edits(root->system), edits);
}

// Destroying a focused rendered field, or the window holding it, while the editing control lies
// over it leaves no control naming the freed view: typing afterwards reaches nothing freed.
TEST_F(RenderedFields, DestroyingAnAttachedFieldLeavesNoControlNamingIt)
{
    ui_view *doomed = field("abc", kPlain, 10, 10);
    ui_view *other = field("keep", kPlain, 10, 50);
    ASSERT_NE(doomed, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(uifst(context, doomed), 0);
    drain();
    win_window *editing = doomed->system;
    ASSERT_NE(editing, nullptr);
    ASSERT_EQ(uivwd(context, doomed), 0);
    drain();
    EXPECT_EQ(ctl::view_of(editing), nullptr);
    type("zz");
    EXPECT_EQ(value_of(other), "keep");

    ASSERT_EQ(uifst(context, other), 0);
    drain();
    ASSERT_NE(other->system, nullptr);
    ASSERT_EQ(uivwd(context, panel), 0);
    panel = nullptr;
    drain();
    type("q");
    EXPECT_EQ(root->edit_pairs_first, nullptr);
}

// A field being edited in a panel that goes away gives the shared control back to the window,
// so a field of the same style in another panel still edits with it.
TEST_F(RenderedFields, APanelThatGoesWithItsFieldBeingEditedLeavesTheSharedControlToTheOthers)
{
    ui_view *root_panel = panel;
    ui_view_attrs left = shown_at(0, 0, 160, 200), right = shown_at(160, 0, 160, 200);
    ui_view *doomed_panel = uivwc(context, uidnvc(), root_panel, &left, nullptr);
    ui_view *kept_panel = uivwc(context, uidnvc(), root_panel, &right, nullptr);
    ASSERT_NE(doomed_panel, nullptr);
    ASSERT_NE(kept_panel, nullptr);
    panel = doomed_panel;
    ui_view *doomed = field("abc", kPlain, 10, 10, 120);
    panel = kept_panel;
    ui_view *kept = field("keep", kPlain, 10, 10, 120);
    panel = root_panel;
    ASSERT_NE(doomed, nullptr);
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(pair_of(doomed), pair_of(kept));
    ui_edit_pair *pair = pair_of(kept);
    ASSERT_EQ(uifst(context, doomed), 0);
    drain();
    ASSERT_EQ(doomed->system, pair->editing);
    ASSERT_EQ(uivwd(context, doomed_panel), 0);
    drain();
    ASSERT_TRUE(win_is_window(pair->editing)) << "the shared control outlived the panel";
    EXPECT_EQ(win_parent(pair->editing), root->system);

    ASSERT_EQ(uifst(context, kept), 0);
    drain();
    ASSERT_EQ(kept->system, pair->editing);
    win_send(kept->system, WIN_EM_SETSEL, 4, 4);
    type("er");
    ASSERT_EQ(uifst(context, root_panel), 0);
    drain();
    EXPECT_EQ(value_of(kept), "keeper");
}

// Closing a document whose rendered field is being edited frees its pairs with it.
TEST_F(RenderedFields, ClosingAWindowWithAnAttachedFieldFreesItsPairs)
{
    const int before = count_edits(root->system);
    ui_window *document = uiwnzCreatePopup(context, 2, "Form", 320, 200);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(uiwnsh(context, document), 0);
    ui_view_attrs whole = shown_at(0, 0, 320, 200);
    ui_view *form = uivwc(context, uidnvc(), document->content, &whole, nullptr);
    ASSERT_NE(form, nullptr);
    ui_view *root_panel = panel;
    panel = form;
    ui_view *editing = field("typed", kPlain, 10, 10);
    ui_view *other = field("other", {2, false, false, true}, 10, 40);
    panel = root_panel;
    ASSERT_NE(editing, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(uifst(context, editing), 0);
    drain();
    ASSERT_NE(editing->system, nullptr);
    uiwnzCloseWindow(context, document);
    drain();
    type("z");
    EXPECT_EQ(count_edits(root->system), before);
}

// The selected-text request reaches the window's selection owner: a field answers with its
// selected characters, the session character set and their count; a text edit with LF line
// ends; a request in a format other than the toolkit's text answers 14.
TEST_F(RenderedFields, FieldsAndTextEditsAnswerTheSelectedTextRequest)
{
    struct row {
        bool rendered;
    } rows[] = {{false}, {true}};
    ui_application *app = gui::application(context);
    // the request goes to the active window's owner: the fields live in a document
    ui_window *document = uiwnzCreatePopup(context, 2, "Selection", 320, 200);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(uiwnsh(context, document), 0);
    drain();
    ASSERT_EQ(app->active, document);
    ui_view *root_panel = panel;
    ui_view_attrs whole = shown_at(0, 0, 320, 200);
    panel = uivwc(context, uidnvc(), document->content, &whole, nullptr);
    ASSERT_NE(panel, nullptr);
    for (const row &r : rows) {
        ui_view *made = field("abcd", {1, false, false, r.rendered}, 10, 10);
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(uifst(context, made), 0);
        drain();
        ui_field_attrs select{};
        select.mask = UIFIA_SELECTION;
        select.fselect = 1;
        select.lselect = 3;
        ASSERT_EQ(uifis(context, made, &select), 0);
        char buffer[16] = {};
        int32_t value = 0, length = 0;
        ASSERT_EQ(uitxsrq(context, buffer, &value, int32_t(sizeof buffer), &length), 0) << r.rendered;
        EXPECT_EQ(std::string(buffer, size_t(length)), "bc") << r.rendered;
        EXPECT_EQ(value, app->charset);
        EXPECT_EQ(length, 2);

        ui_string other{const_cast<char *>("image/png"), -1, 0};
        ui_event named{};
        named.word[0] = UIEV_NAMED_SELECTION;
        named.word[1] = reinterpret_cast<uintptr_t>(made);
        named.word[2] = reinterpret_cast<uintptr_t>(&other);
        EXPECT_EQ(gui::uiezDispatchEvent(context, made, &named), 14);
        ASSERT_EQ(uivwd(context, made), 0);
        drain();
    }

    ui_tedit_attrs lines{};
    lines.mask = UITEA_VALUE | UITEA_SELECTION;
    lines.value = ui_string{const_cast<char *>("one\ntwo"), 7, 0};
    lines.fselect = 0;
    lines.lselect = 7;
    ui_view_attrs place = shown_at(10, 60, 200, 80);
    ui_view *edit = uitec(context, panel, &place, &lines);
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(uifst(context, edit), 0);
    drain();
    ASSERT_EQ(uites(context, edit, &lines), 0);
    char buffer[16] = {};
    int32_t value = 0, length = 0;
    ASSERT_EQ(uitxsrq(context, buffer, &value, int32_t(sizeof buffer), &length), 0);
    EXPECT_EQ(std::string(buffer, size_t(length)), "one\ntwo") << "LF line ends, as the caller gave them";
    ui_view_attrs secure_place = shown_at(10, 150, 100, 24);
    ui_field_attrs secret{};
    secret.mask = UIFIA_VALUE | UIFIA_SECURE;
    secret.value = ui_string{const_cast<char *>("pin"), 3, 0};
    secret.secure = 1;
    ui_view *pin = uific(context, panel, &secure_place, &secret);
    ASSERT_NE(pin, nullptr);
    ASSERT_EQ(uifst(context, pin), 0);
    drain();
    win_send(pin->system, WIN_EM_SETSEL, 0, -1);
    EXPECT_EQ(uitxsrq(context, buffer, &value, int32_t(sizeof buffer), &length), 1)
        << "a secure field hands out no text";
    EXPECT_EQ(uivwd(context, panel), 0);
    panel = root_panel;
    uiwnzCloseWindow(context, document);
}

// Only a new control takes a new alignment: a focused field's control is made again with the
// same text, raw selection and focus; a rendered field moves to the pair of its new alignment;
// a refused creation leaves the old control working and the alignment as it was.
TEST_F(RenderedFields, AnAlignmentChangeRemakesTheControlKeepingTextSelectionAndFocus)
{
    for (bool rendered : {false, true}) {
        ui_view *made = field("abcdef", {1, false, false, rendered}, 10, 10);
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(uifst(context, made), 0);
        drain();
        win_window *before = made->system;
        ASSERT_NE(before, nullptr);
        win_send(before, WIN_EM_SETSEL, 1, 4);
        ui_edit_pair *old_pair = rendered ? pair_of(made) : nullptr;
        ui_field_attrs right{};
        right.mask = UIFIA_ALIGNMENT;
        right.alignment = 2;
        ASSERT_EQ(uifis(context, made, &right), 0) << rendered;
        drain();
        ASSERT_NE(made->system, nullptr);
        if (rendered)
            EXPECT_NE(pair_of(made), old_pair) << "the pair of the new alignment";
        else
            EXPECT_FALSE(win_is_window(before)) << "the old control is gone";
        EXPECT_TRUE(win_get_style(made->system) & WIN_ES_RIGHT);
        EXPECT_STREQ(win_get_text(made->system), "abcdef");
        int32_t from = 0, to = 0;
        win_send(made->system, WIN_EM_GETSEL, reinterpret_cast<uintptr_t>(&from), reinterpret_cast<intptr_t>(&to));
        EXPECT_EQ(from, 1) << rendered;
        EXPECT_EQ(to, 4) << rendered;
        EXPECT_EQ(win_get_focus(), made->system) << rendered;
        EXPECT_EQ(ctl::view_of(made->system), made);

        // a refused creation: the control in place goes on working
        win_window *working = made->system;
        win_refuse_creations(2);
        ui_field_attrs centre{};
        centre.mask = UIFIA_ALIGNMENT;
        centre.alignment = 0;
        EXPECT_EQ(uifis(context, made, &centre), 1) << rendered;
        win_refuse_creations(0);
        drain();
        EXPECT_EQ(made->system, working);
        ui_field_attrs got{};
        got.mask = UIFIA_ALIGNMENT;
        ASSERT_EQ(uifig(context, made, &got), 0);
        EXPECT_EQ(got.alignment, 2);
        type("Z");
        EXPECT_STREQ(win_get_text(made->system), "aZef") << rendered;
        ASSERT_EQ(uivwd(context, made), 0);
        drain();
    }
}

// A field that cannot have its shared controls is not made, and leaves none behind.
TEST_F(RenderedFields, AFieldWithoutAPairIsNotMade)
{
    const int before = count_edits(root->system);
    for (int refused : {1, 2}) {
        win_refuse_creations(refused);
        EXPECT_EQ(field("none"), nullptr) << refused;
        win_refuse_creations(0);
        EXPECT_EQ(count_edits(root->system), before) << refused;
        EXPECT_EQ(root->edit_pairs_first, nullptr);
    }
}

}  // namespace
