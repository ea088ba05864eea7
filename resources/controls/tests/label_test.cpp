// The multi-line label in Liberation Sans 10 pt: wrapping, blanks with and without compress,
// breaks after delimiters, line breaks, justification, cut words and the attributes it reports.
#include <string>

#include "control_fixture.h"
#include "label_internal.h"

namespace {

// Builds labels of known text and width and compares the word list the layout leaves behind with
// widths measured in the same font. SetUp must first find Liberation Sans, because the expected
// positions come from that font's measurements. A test then calls label() to create the view and
// state() or pieces() to read its internal record. Expected values are mostly sums of width_of()
// results, so they follow the font and are not fixed pixel counts.
class Label : public ControlFixture {
protected:
    ui_font *font = nullptr;

    void SetUp() override
    {
        ControlFixture::SetUp();
        ui_font_request request{};
        request.mask = 0x2 | 0x4;
        request.face = text("Liberation Sans");
        request.size = 1000;
        font = uifnlk(ctx, &request);
        ASSERT_NE(font, nullptr);
        ASSERT_NE(std::string(uifnzFontFile(font)).find("LiberationSans"), std::string::npos);
    }

    int width_of(const char *t) { return uitxma(ctx, t, int32_t(std::strlen(t)), font, 0, 1); }

    // The mask argument replaces whatever extra.mask holds, and 0x002 is added for the text, so
    // callers name just the bits for the fields they set in extra. A failed creation is reported
    // with EXPECT because ASSERT cannot be used in a function that returns a value.
    ui_view *label(const char *t, int inner_width, uint32_t mask = 0, ucml_attrs extra = {})
    {
        ui_view_attrs a{};
        a.mask = 0x8 | 0x20000;
        a.inner_width = uint16_t(inner_width);
        a.inner_height = 200;
        a.font = font;
        ucml_attrs m = extra;
        m.mask = mask | 0x002;
        m.label = text(t);
        ui_view *v = ucmlc(ctx, content(), &a, &m);
        EXPECT_NE(v, nullptr);
        return v;
    }

    // The cast is unchecked, so the view must be a label.
    ucml_label *state(ui_view *v) { return static_cast<ucml_label *>(uivrgi(v)); }

    // The pieces in placing order as text@x,y.
    std::vector<std::string> pieces(ui_view *v)
    {
        std::vector<std::string> out;
        ucml_label *l = state(v);
        // A word that was split hangs its further pieces on continuation, so count covers whole
        // words and the inner loop adds the pieces.
        for (int32_t i = 0; i < l->count; ++i)
            for (ucml_word *w = &l->words[i]; w; w = w->continuation)
                out.push_back(std::string(w->text, size_t(w->length)) + "@" + std::to_string(w->x) + "," +
                              std::to_string(w->y));
        return out;
    }
};

TEST_F(Label, TwoWordsInRoomForOneMakeTwoLinesAtTheInnerSpace)
{
    ucml_attrs extra{};
    extra.innerspace = 3;
    // Inner space on both sides of "window" plus 2 spare pixels, too little for a blank and
    // "frames", which must therefore wrap.
    const int room = 3 + width_of("window") + 3 + 2;
    ui_view *v = label("window frames", room, 0x080, extra);
    ucml_label *l = state(v);
    EXPECT_EQ(l->lines, 2);
    ASSERT_EQ(l->count, 2);
    EXPECT_EQ(l->words[0].x, 3);
    EXPECT_EQ(l->words[1].x, 3);
    EXPECT_EQ(l->words[1].y, 3 + l->line_height);
}

TEST_F(Label, CompressTurnsARunOfBlanksIntoOne)
{
    const int blank = width_of(" "), ab = width_of("ab");
    ucml_attrs on{}, off{};
    on.compress = 1;
    off.compress = 0;
    ui_view *packed = label("ab    cd", 300, 0x010, on);
    ui_view *spread = label("ab    cd", 300, 0x010, off);
    // Four blanks advance the second word by one blank here and by four in the uncompressed label.
    EXPECT_EQ(state(packed)->words[1].x, ab + blank);
    EXPECT_EQ(state(spread)->words[1].x, ab + 4 * blank);
    // Leading blanks differ from inner ones: compress drops them entirely, so the word starts at 0
    // and not at one blank.
    ui_view *leading = label("  ab", 300, 0x010, off);
    EXPECT_EQ(state(leading)->words[0].x, 2 * blank);
    ui_view *dropped = label("  ab", 300, 0x010, on);
    EXPECT_EQ(state(dropped)->words[0].x, 0);
}

TEST_F(Label, AHyphenatedWordBreaksAfterItsHyphen)
{
    ui_view *v = label("well-known", width_of("well-") + 2);
    const int h = state(v)->line_height;
    EXPECT_EQ(pieces(v), (std::vector<std::string>{"well-@0,0", "known@0," + std::to_string(h)}));
}

TEST_F(Label, LineBreaksKeepOneEmptyLineAndTrailingOnesNone)
{
    // The middle line of the first text is empty yet counted, while the three breaks ending the
    // last text add nothing.
    EXPECT_EQ(state(label("ab\n\ncd", 300))->lines, 3);
    EXPECT_EQ(state(label("ab\ncd", 300))->lines, 2);
    EXPECT_EQ(state(label("ab\n\n\n", 300))->lines, 1);
}

TEST_F(Label, JustifiedTextLeavesItsLastLineLeftAligned)
{
    // The 10 spare pixels are shared by the two gaps of the first line, 5 each, which puts "bb" at
    // the width of "aa " plus 5 and the end of "cc" at the right edge.
    const int room = width_of("aa bb cc") + 10;
    ucml_attrs justified{};
    justified.alignment = 5;
    ui_view *v = label("aa bb cc dd", room, 0x001, justified);
    ucml_label *l = state(v);
    ASSERT_EQ(l->count, 4);
    EXPECT_EQ(l->words[2].x + l->words[2].width, room) << "the first line reaches the right edge";
    EXPECT_EQ(l->words[3].x, 0);
    EXPECT_EQ(l->words[1].x, width_of("aa ") + 5);
}

TEST_F(Label, AnOverWideWordOverflowsUnlessForcewrapCutsIt)
{
    // A third of the word's width, so pieces that each fit need at least three lines.
    const int room = width_of("abcdefgh") / 3;
    ui_view *over = label("abcdefgh", room);
    EXPECT_EQ(state(over)->lines, 1);
    EXPECT_GT(state(over)->words[0].width, room);

    ucml_attrs cut{};
    cut.forcewrap = 1;
    ui_view *v = label("abcdefgh", room, 0x100, cut);
    ucml_label *l = state(v);
    EXPECT_GE(l->lines, 3);
    std::string joined;
    // Joining the chain shows that cutting loses and repeats no character.
    for (ucml_word *w = &l->words[0]; w; w = w->continuation) {
        EXPECT_LE(w->width, room);
        joined.append(w->text, size_t(w->length));
    }
    EXPECT_EQ(joined, "abcdefgh");
    // Kept before the resize, since the new layout has to be compared with the old count.
    const int16_t lines = l->lines;
    ui_view_attrs wider{};
    wider.mask = 0x8;
    wider.inner_width = uint16_t(room * 2);
    wider.inner_height = 200;
    ASSERT_EQ(uivws(ctx, v, &wider), 0);
    drain();
    EXPECT_LT(state(v)->lines, lines) << "a resize cuts again from the whole word";
}

TEST_F(Label, AttributesReadBackAsStored)
{
    ucml_attrs set{};
    // An alignment of 255 reads back as 5, and a cwidth of 10 sets the inner width to ten
    // character widths in place of the 300 passed in.
    set.alignment = 255;
    set.cwidth = 10;
    ui_view *v = label("x", 300, 0x001 | 0x004, set);
    ucml_attrs got{};
    got.mask = 0x001 | 0x004 | 0x002 | 0x040;
    ASSERT_EQ(ucmlg(ctx, v, &got), 0);
    EXPECT_EQ(got.alignment, 5);
    EXPECT_EQ(got.cwidth, 10);
    EXPECT_EQ(inner(v).first, 10 * state(v)->character_width);
    // No delimiters were given, so this is the default.
    EXPECT_STREQ(got.delimiters.text, "-");
    EXPECT_STREQ(got.label.text, "x");
    // Clears the strings in the record, so they have to be compared before this call.
    ucmlf(ctx, &got);
    EXPECT_EQ(got.label.text, nullptr);
}

}  // namespace

namespace {

TEST_F(Label, SavingAndLoadingKeepsTheDelimitersAndTheText)
{
    ASSERT_EQ(ucmlsu(ctx), 0);
    ASSERT_EQ(ucmlreg(ctx), 0);
    ucml_attrs extra{};
    // Differs from the default "-", so a load that lost the delimiters would show.
    extra.delimiters = text("/");
    extra.alignment = 0;
    ui_view *v = label("path/to/file", 300, 0x040 | 0x001, extra);
    ASSERT_EQ(remuvsv(ctx, v, root, "label"), 0);
    ui_view *loaded = nullptr;
    ASSERT_EQ(remuvld(ctx, &loaded, content(), root, "label"), 0);
    ucml_attrs got{};
    got.mask = 0x002 | 0x040 | 0x001;
    ASSERT_EQ(ucmlg(ctx, loaded, &got), 0);
    EXPECT_STREQ(got.delimiters.text, "/");
    EXPECT_STREQ(got.label.text, "path/to/file");
    EXPECT_EQ(got.alignment, 0);
    ucmlf(ctx, &got);
}

}  // namespace
