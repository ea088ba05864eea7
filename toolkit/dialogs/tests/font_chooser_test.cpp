// Font selection records and the font chooser with scripted answers: records made from the
// system font and measured through FreeType, what setting them refuses and leaves unchanged,
// copies handed out, the chooser's choice and cancel, the controls it greys for the menu's
// font items, and printer fonts offered on a printer's record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "gui_internal.h"
#include "kolvane.h"
#include "ut_context.h"
#include "win.h"
#include "win_dialogs.h"

namespace {

// The result borrows the caller's characters and owns nothing, so the text must outlive each
// request it is put in; the const is cast away because the string record holds a plain char
// pointer.
ui_string text(const char *t)
{
    return ui_string{const_cast<char *>(t), int32_t(std::strlen(t)), 0};
}

// The copy goes by the stored length, and a null text reads as empty, so a record without a face
// can still be compared.
std::string str(const ui_string &s)
{
    return s.text ? std::string(s.text, size_t(s.length)) : std::string();
}

// Holds plain copies, which stay usable after the request they came from has been given back.
// Sizes are in hundredths of a point: 14 points is 1400.
struct shown_font {
    std::string face;
    int32_t size, style, weight;
};

// The application's allocator, counting its live blocks and refusing once so many are made.
struct app_memory {
    // The limit starts so high that nothing is refused until a test lowers it.
    int live = 0, allowed = 1 << 30;
    static void *alloc(void *user, size_t size)
    {
        auto *self = static_cast<app_memory *>(user);
        // The limit is on blocks alive at once, not on calls made: with allowed at 2 the first two
        // requests succeed and the third gets null, but freeing one makes room again.
        if (self->live >= self->allowed)
            return nullptr;
        ++self->live;
        return std::malloc(size);
    }
    // A block that is resized or moved is still one block, so the count stays as it is.
    static void *realloc(void *, void *block, size_t size) { return std::realloc(block, size); }
    static void free(void *user, void *block)
    {
        // Freeing null is a legal no-op and must not lower the count, or the balance checks would
        // come out one short.
        if (block)
            --static_cast<app_memory *>(user)->live;
        std::free(block);
    }
};

// Each test gets its own context with one window, whose font record is what most of the tests work
// on.
class FontChooser : public ::testing::Test {
protected:
    ut_context *context = nullptr;
    ui_window *window = nullptr;
    // Being a fixture member, this outlives TearDown, so the context may still call the allocator
    // while it is being closed.
    app_memory memory;

    // The layers come up in dependency order, and a failed ASSERT here makes gtest skip the test
    // body but still run TearDown.
    void SetUp() override
    {
        context = utcnc();
        ASSERT_NE(context, nullptr);
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(context, nullptr), 0);
        ASSERT_EQ(uiwsst(context, nullptr), 0);
        window = uiwnzCreateDialog(context, "Document", 300, 200);
        ASSERT_NE(window, nullptr);
    }

    // Closes the layers in the reverse of the order SetUp opened them. The scripted answers are
    // emptied first: they are reached without a context, so one left unread would answer a dialog
    // in the next test.
    void TearDown() override
    {
        while (win_take_dialog_text(nullptr, 0)) {
        }
        EXPECT_EQ(uiwssh(context), 0);
        EXPECT_EQ(uiapsh(context), 0);
        EXPECT_EQ(utcnd(context), 0);
    }

    // Reads just the font, bit 0x2, and copies its fields out before uifmf takes the request back.
    // A record that hands out no font gives an empty face and zeros, which the callers'
    // comparisons then report.
    shown_font font_of(ui_font_selection *record)
    {
        ui_font_selection_attrs got{};
        got.mask = 0x2;
        EXPECT_EQ(uifmg(context, record, &got), 0);
        if (!got.font)
            return {};
        shown_font f{str(got.font->face), got.font->size, got.font->style, got.font->weight};
        uifmf(context, &got);
        return f;
    }

    // A null answer queues nothing, so the chooser runs unanswered, while an empty string is an
    // answer and cancels. The run is expected to return 0 either way; the choice comes back
    // through the last argument, which starts at -1 so that a run which wrote nothing shows up as
    // neither 0 nor 1.
    int32_t choose(const char *answer)
    {
        if (answer)
            win_script_dialog_text(answer);
        int32_t chosen = -1;
        EXPECT_EQ(uifmzRunFontChooser(context, 0, &chosen), 0);
        return chosen;
    }
};

// The record is made at the first request and kept by the window, so the second call must give the
// same pointer.
TEST_F(FontChooser, WindowRecordStartsWithTheSystemFontAndHandsOutCopies)
{
    ui_font_selection *record = uiwngf(context, window);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(uiwngf(context, window), record);

    // The system font is 11 pixels on the 96-per-inch screen: 8 points once measured.
    ui_font_selection_attrs got{};
    // The bits ask for the surface, the font, the yes/no value and the list with its count, in
    // that order.
    got.mask = 0x1 | 0x2 | 0x4 | 0x8;
    // A stale count is put in so that the zero read below proves the call wrote it.
    got.count = 5;
    ASSERT_EQ(uifmg(context, record, &got), 0);
    EXPECT_EQ(got.surface, nullptr);
    ASSERT_NE(got.font, nullptr);
    EXPECT_EQ(got.font->mask, 0x7FFu);
    EXPECT_EQ(str(got.font->face), "Arial");
    // 11 pixels at 96 per inch is 11 * 72 / 96 = 8.25 points; the record reports the whole 8, as
    // 800.
    EXPECT_EQ(got.font->size, 800);
    EXPECT_EQ(got.font->weight, 4);
    EXPECT_EQ(got.yes_no, 0);
    EXPECT_EQ(got.list, nullptr);
    EXPECT_EQ(got.count, 0);
    uifmf(context, &got);
    EXPECT_EQ(got.font, nullptr);

    // A list and the yes/no value are only kept; the caller's copy is its own.
    uint32_t words[] = {7, 0xFFFFFFFF, 42};
    ui_font_selection_attrs set{};
    set.mask = 0x4 | 0x8;
    // Any nonzero value would do: 5 is stored as a plain yes and reads back as 1.
    set.yes_no = 5;
    set.list = words;
    set.count = 3;
    ASSERT_EQ(uifms(context, record, &set), 0);
    // Changing the array after the call tells a copy from a kept pointer: the record must still
    // answer 7.
    words[0] = 0;
    got = ui_font_selection_attrs{};
    got.mask = 0x4 | 0x8;
    ASSERT_EQ(uifmg(context, record, &got), 0);
    EXPECT_EQ(got.yes_no, 1);
    ASSERT_EQ(got.count, 3);
    EXPECT_EQ(got.list[0], 7u);
    EXPECT_EQ(got.list[1], 0xFFFFFFFFu);
    EXPECT_EQ(got.list[2], 42u);
    uifmf(context, &got);

    // A count of zero clears the stored list even though the list pointer is still set; the next
    // read gives null and 0.
    set.count = 0;
    ASSERT_EQ(uifms(context, record, &set), 0);
    got = ui_font_selection_attrs{};
    got.mask = 0x8;
    ASSERT_EQ(uifmg(context, record, &got), 0);
    EXPECT_EQ(got.list, nullptr);
    EXPECT_EQ(got.count, 0);
}

// Three requests are refused, each with its own status, before two are accepted, and the font is
// read back after each refusal.
TEST_F(FontChooser, SettingAFontMatchesTheRequestOrChangesNothing)
{
    ui_font_selection *record = uiwngf(context, window);
    ASSERT_NE(record, nullptr);
    ui_surface *printer = uiprc(context, nullptr);
    ASSERT_NE(printer, nullptr);
    ui_font_selection *stray = nullptr;
    // Made directly rather than through a window, this record has no owner, which is why it is
    // refused below and why the test frees it itself.
    ASSERT_EQ(uifnzNewFontRecord(context, nullptr, 0, nullptr, 0, &stray), 0);

    ui_font_request serif{};
    serif.mask = UIFNR_FACE | UIFNR_SIZE;
    serif.face = text("Liberation Serif");
    serif.size = 1400;
    // The same face and size as the plain request, so the surface alone is what gets this one
    // refused.
    ui_font_request on_printer = serif;
    on_printer.mask |= UIFNR_SURFACE;
    on_printer.surface = printer;
    ui_font_request missing{};
    missing.mask = UIFNR_FACE | UIFNR_SUBSTITUTE;
    missing.face = text("No Such Face Anywhere");
    // The zero counts because its mask bit is set: the request states that no other face may stand
    // in.
    missing.substitute = 0;
    const struct {
        const char *what;
        ui_font_selection *record;
        ui_font_request *request;
        int status;
    } refused[] = {
        {"a record of no window", stray, &serif, 1},
        {"a request for another surface", record, &on_printer, 7},
        {"a face that cannot be had", record, &missing, 8},
    };
    for (const auto &c : refused) {
        ui_font_selection_attrs set{};
        set.mask = 0x2;
        set.font = c.request;
        EXPECT_EQ(uifms(context, c.record, &set), c.status) << c.what;
        // The stray record starts with the system font too, so one expected face serves all three
        // rows.
        EXPECT_EQ(font_of(record).face, "Arial") << c.what;
    }

    ui_font_selection_attrs set{};
    set.mask = 0x2;
    set.font = &serif;
    ASSERT_EQ(uifms(context, record, &set), 0);
    shown_font now = font_of(record);
    EXPECT_EQ(now.face, "Liberation Serif");
    EXPECT_EQ(now.size, 1400);

    // Given with the request's own surface, the printer's font is taken.
    set.mask = 0x1 | 0x2;
    set.surface = printer;
    set.font = &on_printer;
    ASSERT_EQ(uifms(context, record, &set), 0);
    ui_font_selection_attrs got{};
    got.mask = 0x1;
    ASSERT_EQ(uifmg(context, record, &got), 0);
    EXPECT_EQ(got.surface, printer);

    uifnzFreeFontRecord(context, stray, 1);
    uiprd(context, printer);
}

// Runs the chooser several times on one record, so each step starts from the font the step before
// it left.
TEST_F(FontChooser, ChoiceReplacesTheFontAndCancelKeepsIt)
{
    ui_font_selection *record = uiwngf(context, window);
    ASSERT_NE(record, nullptr);
    ui_application *app = gui::application(context);

    EXPECT_EQ(choose("face=Liberation Mono;size=14;bold=1;italic=1;underline=1"), 1);
    shown_font chosen = font_of(record);
    EXPECT_EQ(chosen.face, "Liberation Mono");
    EXPECT_EQ(chosen.size, 1400);
    // Italic is 1 and underline 4 in the style; bold is not a style bit but moves the weight from
    // 4 to 7.
    EXPECT_EQ(chosen.style, 1 | 4);
    EXPECT_EQ(chosen.weight, 7);
    ASSERT_NE(app->chosen_font, nullptr);
    // Kind 1 marks a screen font waiting for the next lookup; a printer font gives 2, and a lookup
    // sets it to 0.
    EXPECT_EQ(app->chosen_font->kind, 1);
    EXPECT_STREQ(app->chosen_font->logfont.face, "Liberation Mono");
    EXPECT_EQ(app->chosen_font->font.size, 1400);

    const struct {
        const char *answer;
    } cancelled[] = {{""}, {"face=No Such Face Anywhere"}, {"size=0"}};
    for (const auto &c : cancelled) {
        EXPECT_EQ(choose(c.answer), 0) << c.answer;
        shown_font kept = font_of(record);
        EXPECT_EQ(kept.face, "Liberation Mono") << c.answer;
        EXPECT_EQ(kept.size, 1400) << c.answer;
    }

    // Unanswered, the chooser closes with OK on the font it showed.
    EXPECT_EQ(choose(nullptr), 1);
    EXPECT_EQ(font_of(record).face, "Liberation Mono");
    EXPECT_EQ(font_of(record).size, 1400);
}

TEST_F(FontChooser, ControlsOfDisabledOrHiddenFontItemsAreGreyed)
{
    // An item greys its controls when it is present and either lacks the enabled bit or has the
    // hidden one. An item that is not present greys nothing, which is why zeros leave everything
    // usable.
    constexpr uint32_t present = gui::FONT_ITEM_PRESENT, enabled = 0x2, hidden = 0x10;
    const struct {
        const char *what;
        // Slot 0 governs the face and slot 1 the size; the last two are switched together here and
        // go with the style controls.
        uint32_t items[4];
        bool face, size, style;
    } cases[] = {
        {"no font items", {0, 0, 0, 0}, true, true, true},
        {"all enabled", {present | enabled, present | enabled, present | enabled, present | enabled}, true, true, true},
        {"size disabled", {present | enabled, present, present | enabled, present | enabled}, true, false, true},
        {"all hidden but the face",
         {present | enabled, present | enabled | hidden, present | enabled | hidden, present | enabled | hidden},
         true, false, false},
        {"face disabled and hidden", {present | hidden, 0, 0, 0}, false, true, true},
    };
    for (const auto &c : cases) {
        // The flags are written straight into the window, so no menu has to be built for each row.
        std::memcpy(window->font_items, c.items, sizeof c.items);
        EXPECT_EQ(choose("size=20;bold=1;underline=1"), 1) << c.what;
        // Greying clears bit 0x1 and leaves 0x2, so a usable control reads 0x3 and a greyed one
        // 0x2. The colour controls lack 0x2 in each row.
        auto state = [](int id) { return win_font_chooser_item_state(id); };
        EXPECT_EQ(state(WIN_FONT_FACE_LABEL), c.face ? 0x3 : 0x2) << c.what;
        EXPECT_EQ(state(WIN_FONT_FACE_LIST), c.face ? 0x3 : 0x2) << c.what;
        EXPECT_EQ(state(WIN_FONT_SIZE_LABEL), c.size ? 0x3 : 0x2) << c.what;
        EXPECT_EQ(state(WIN_FONT_SIZE_LIST), c.size ? 0x3 : 0x2) << c.what;
        for (int id : {WIN_FONT_STYLE_LABEL, WIN_FONT_STYLE_LIST, WIN_FONT_STRIKEOUT_BOX, WIN_FONT_UNDERLINE_BOX,
                       WIN_FONT_EFFECTS_GROUP})
            EXPECT_EQ(state(id), c.style ? 0x3 : 0x2) << c.what << " " << id;
        EXPECT_EQ(state(WIN_FONT_COLOUR_LABEL) & 0x2, 0) << c.what;
        EXPECT_EQ(state(WIN_FONT_COLOUR_LIST) & 0x2, 0) << c.what;

        // What the user could not reach stays as it was.
        shown_font now = font_of(uiwngf(context, window));
        // The script gives size and style in each row, but greyed controls ignore it. With the
        // size disabled, 20 is dropped and 800 stays, while bold and underline still give weight 7
        // and style 4.
        EXPECT_EQ(now.size, c.size ? 2000 : 800) << c.what;
        EXPECT_EQ(now.weight, c.style ? 7 : 4) << c.what;
        EXPECT_EQ(now.style, c.style ? 4 : 0) << c.what;
        // Each row needs a fresh record, or the 2000 of one row would be the starting size of the
        // next. The pointer must be cleared as well, because uiwngf hands back whatever record the
        // window holds.
        uifnzFreeFontRecord(context, window->font_selection, 1);
        window->font_selection = nullptr;
    }
}

// Both rounds give the same answer, printer=1 included, so the record's surface alone decides
// which kind of font is chosen.
TEST_F(FontChooser, PrinterRecordOffersPrinterFonts)
{
    ui_surface *printer = uiprc(context, nullptr);
    ASSERT_NE(printer, nullptr);
    ui_application *app = gui::application(context);
    const struct {
        bool on_printer;
        int16_t kind;
    } cases[] = {{false, 1}, {true, 2}};
    for (const auto &c : cases) {
        ui_font_selection *record = uiwngf(context, window);
        ASSERT_NE(record, nullptr);
        ui_font_selection_attrs set{};
        set.mask = 0x1;
        // A null surface stands for the screen, and the chosen font then names the application's
        // screen surface.
        set.surface = c.on_printer ? printer : nullptr;
        ASSERT_EQ(uifms(context, record, &set), 0);
        EXPECT_EQ(choose("face=Liberation Serif;size=10;printer=1"), 1);
        ASSERT_NE(app->chosen_font, nullptr);
        EXPECT_EQ(app->chosen_font->kind, c.kind) << c.on_printer;
        EXPECT_EQ(app->chosen_font->font.surface, c.on_printer ? printer : app->screen);
        EXPECT_EQ(font_of(record).size, 1000);
    }
    uiprd(context, printer);
}

// Passing 1 to the chooser selects the application's record instead of the window's; it is null
// until that first run makes it.
TEST_F(FontChooser, ApplicationRecordIsMadeOnFirstRunWithItsYesNoSet)
{
    ui_application *app = gui::application(context);
    EXPECT_EQ(app->font_selection, nullptr);
    win_script_dialog_text("face=Liberation Sans;size=9");
    int32_t chosen = 0;
    ASSERT_EQ(uifmzRunFontChooser(context, 1, &chosen), 0);
    EXPECT_EQ(chosen, 1);
    ASSERT_NE(app->font_selection, nullptr);
    ui_font_selection_attrs got{};
    got.mask = 0x4;
    ASSERT_EQ(uifmg(context, app->font_selection, &got), 0);
    EXPECT_EQ(got.yes_no, 1);
    shown_font f = font_of(app->font_selection);
    EXPECT_EQ(f.face, "Liberation Sans");
    EXPECT_EQ(f.size, 900);
    // The application's record is one that may be set.
    ui_font_selection_attrs set{};
    // Writes back a zero yes/no value. A record owned by neither a window nor the application is
    // refused with status 1, so the 0 here shows that ownership by the application is enough.
    set.mask = 0x4;
    EXPECT_EQ(uifms(context, app->font_selection, &set), 0);
}

// The chosen font is offered to the next lookup alone: a request for its face takes the
// chosen logical font even where an exact request would be refused, and the same request
// after it is refused again.
TEST_F(FontChooser, ChosenFontServesTheNextLookupOnly)
{
    ASSERT_NE(uiwngf(context, window), nullptr);
    EXPECT_EQ(choose("face=Liberation Mono;size=14;underline=1"), 1);
    ui_font_request exact{};
    exact.mask = UIFNR_FACE | UIFNR_SIZE | UIFNR_STYLE | UIFNR_SUBSTITUTE | UIFNR_SYNTHESIZE;
    exact.face = text("Liberation Mono");
    exact.size = 1400;
    exact.style = 4;
    // With substitution and synthesis both ruled out, the underlined face is not found by an
    // ordinary lookup, so a success can come from the chosen font alone.
    exact.substitute = 0;
    exact.synthesize = 0;
    ui_font *font = uifnlk(context, &exact);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->logfont.underline, 1);
    EXPECT_EQ(font->actual.size, 1400);
    // The record stays allocated after use; a kind of 0 is what marks it as spent.
    EXPECT_EQ(gui::application(context)->chosen_font->kind, 0);
    EXPECT_EQ(uifnlk(context, &exact), nullptr);

    // Offered to a lookup of another face, it is spent all the same.
    EXPECT_EQ(choose("face=Liberation Mono;size=14;underline=1"), 1);
    ui_font_request other{};
    other.mask = UIFNR_FACE;
    other.face = text("Liberation Serif");
    ASSERT_NE(uifnlk(context, &other), nullptr);
    // The exact request would have matched the second choice, so null proves that the lookup of
    // the other face used it up.
    EXPECT_EQ(uifnlk(context, &exact), nullptr);
}

// What uifmg hands out is the application's, and uifmf gives all of it back; when that memory
// runs out part way, nothing is handed out and nothing is kept.
TEST_F(FontChooser, CopiesAreTheApplicationsMemoryAndAFailedGetHandsOutNothing)
{
    ui_application_attrs attrs{};
    // This one bit installs the four allocator members together.
    attrs.mask = 0x20;
    attrs.alloc_user = &memory;
    attrs.alloc = app_memory::alloc;
    attrs.realloc = app_memory::realloc;
    attrs.free = app_memory::free;
    ASSERT_EQ(uiaps(context, &attrs), 0);
    ui_font_selection *record = uiwngf(context, window);
    ASSERT_NE(record, nullptr);
    uint32_t words[] = {1, 2};
    ui_font_selection_attrs set{};
    set.mask = 0x8;
    set.list = words;
    set.count = 2;
    ASSERT_EQ(uifms(context, record, &set), 0);

    ui_font_selection_attrs got{};
    got.mask = 0x2 | 0x8;
    ASSERT_EQ(uifmg(context, record, &got), 0);
    // Exactly three shows that the record and its stored list are not counted here: both were made
    // after the allocator was installed, yet only the copies handed out are live.
    EXPECT_EQ(memory.live, 3) << "the request, its face and the list";
    uifmf(context, &got);
    EXPECT_EQ(memory.live, 0);

    // The get needs three blocks, so these limits make it fail at the first, the second and the
    // third in turn.
    for (int allowed : {0, 1, 2}) {
        memory.allowed = allowed;
        ui_font_selection_attrs failed{};
        failed.mask = 0x2 | 0x8;
        // The count must still be 9 afterwards: a failed get leaves it as the caller had it, and
        // blocks already obtained are freed again.
        failed.count = 9;
        EXPECT_NE(uifmg(context, record, &failed), 0) << allowed;
        EXPECT_EQ(failed.font, nullptr) << allowed;
        EXPECT_EQ(failed.list, nullptr) << allowed;
        EXPECT_EQ(failed.count, 9) << allowed;
        EXPECT_EQ(memory.live, 0) << allowed;
    }
    // The context still uses this allocator, so the limit is lifted before TearDown closes it.
    memory.allowed = 1 << 30;
}

}  // namespace
