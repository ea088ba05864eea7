// The text edit buffer and its line layout over real fonts and the language-support runtime in
// UTF-8: a text object loaded and written back, the 512000-character limit, font entries
// shared and freed, wrapping, the caret and the position under a point, incremental layout
// against a full one, and the text files checked against printf, iconv and cmp.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hfk_text.h"
#include "kolvane.h"
#include "langsupport.h"
#include "object_fixture.h"
#include "temporary_folder.h"

namespace {

// Returns what the command writes to standard output, read in chunks until end of file. A pipe
// that can't be opened gives an empty string. The exit status is not handed back, so a caller that
// needs it has the shell print something, as the cmp checks do with "&& echo same".
std::string run(const std::string &command) {
    std::string out;
    if (std::FILE *p = popen(command.c_str(), "r")) {
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0)
            out.append(chunk, n);
        pclose(p);
    }
    return out;
}

// Reads in binary mode so that the bytes reach a comparison untranslated. A file that can't be
// opened yields an empty string.
std::string file_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// At namespace scope because the error hook is a lambda without captures and can reach only static
// storage. SetUp clears it, so each test counts its own reports.
std::vector<vg_status> g_reported;

// Fixture of an edit state with one text buffer over the context that ObjectModel sets up. Tests
// load or insert text, call a layout step and read the line table; the helpers below convert
// between UTF-8 strings and the buffer's character codes.
class TextEdit : public ObjectModel {
protected:
    // Backing storage of env, which points into this vector. It must not be resized once env is
    // initialised, and it has to outlive ls_env_end.
    std::vector<unsigned char> env_memory;
    ls_env *env = nullptr;
    vg_text_edit_state state{};

    // NLS_LANG is set before the base SetUp so that whatever starts up there already sees it. The
    // context's language environment, character set and default font must be in place before
    // vgttnf derives the insertion font from them.
    void SetUp() override {
        setenv("NLS_LANG", "AMERICAN_AMERICA.UTF8", 1);
        ObjectModel::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so the failure has
        // to be looked for here before the context is used.
        if (HasFatalFailure())
            return;
        env_memory.resize(ls_env_size() + 64);
        env = reinterpret_cast<ls_env *>(env_memory.data());
        ASSERT_EQ(ls_env_init(env, "AMERICAN_AMERICA.UTF8"), 0);
        ctx.util.language_env = env;
        // 871 is the UTF-8 set throughout these tests, and 31, used further down, is Latin-1.
        ctx.charset = 871;
        ctx.default_font = font("Arial", 1200);
        ASSERT_NE(ctx.default_font, nullptr);
        g_reported.clear();
        ctx.error_hook = [](vg_status s, void *) -> int32_t {
            g_reported.push_back(s);
            return 0;
        };
        state.context = &ctx;
        // 96 pixels for 8192 units on both axes, so a length of 8192 units comes out as 8192 * 96
        // / 8192 = 96 pixels. The custom spacing test relies on this ratio.
        state.transform = vg_view_transform{96, 8192, 96, 8192, 0, 0, 0};
        ASSERT_EQ(vgttnf(&ctx, static_cast<ui_font *>(ctx.default_font), 0, 0, &state.insertion_font), 0u);
    }
    void TearDown() override {
        // The buffer and the encoding area are released through the context, so this comes before
        // the environment is ended and the base takes the context down. The variable is unset last
        // so that it does not carry over into later tests.
        vgttfr(&ctx, &state.buffer);
        vg_free(&ctx, state.encoding);
        ls_env_end(env);
        ObjectModel::TearDown();
        unsetenv("NLS_LANG");
    }

    ui_font *font(const char *face, int32_t size) {
        ui_font_request r{};
        // The two mask bits go with the two fields filled in below, face and size.
        r.mask = 0x2 | 0x4;
        r.face = {const_cast<char *>(face), -1, 0};
        r.size = size;
        return uifnlk(toolkit, &r);
    }

    vg_object *text_object(std::string text) {
        // A writable copy with a terminating zero. The length passed on leaves the terminator out.
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back(0);
        vgot_record r{};
        // A status counts as failed here when either of its top two bits is set. 0x9FFF0324, for
        // example, leaves 0x80000000 after the mask, while 0 passes.
        EXPECT_EQ(vgotva(&ctx, buffer.data(), int32_t(text.size()), 871, &r) & 0xC0000000u, 0u);
        vg_object *o = make(&r);
        // The record is released once the object has been made. The object itself belongs to the
        // caller, who ends it with vg_destroy.
        vgotcf(&ctx, &r);
        return o;
    }

    // Loads an object (or nothing) into the state's buffer and lays it out whole.
    void load(vg_object *o, int16_t width = 0) {
        // The previous buffer is not released here, so a test that loads twice calls vgttfr in
        // between.
        ASSERT_EQ(vgttfv(&ctx, &state, &state.buffer, o) & 0xC0000000u, 0u);
        // A width of 0 means no wrapping, and the box width is then left for the layout to work
        // out.
        state.buffer.wrap = width > 0;
        state.buffer.box_width = width;
        // Zero for both the change in count and the last argument asks for a whole layout. The
        // incremental test passes the number of characters added or removed, and 1.
        vgttpt(&ctx, &state, 0, 0);
    }

    // The buffer's text as UTF-8.
    std::string text() {
        char *t = nullptr;
        int32_t n = 0;
        // The range includes its last position, hence count - 1. An empty buffer passes 0 instead,
        // because count is unsigned and 0 - 1 would wrap round to a huge position.
        EXPECT_EQ(vgtt_export_text(&ctx, &state, 0, state.buffer.count ? state.buffer.count - 1 : 0, &t, &n), 0u);
        std::string s(t ? t : "", size_t(n));
        vg_free(&ctx, t);
        return s;
    }

    // Codes of a UTF-8 text in the runtime's UTF-8 set.
    std::vector<uint32_t> codes(const std::string &s) {
        std::vector<uint32_t> out;
        const ls_handle *h = ls_handle_of_charset(871, env);
        for (size_t i = 0; i < s.size();) {
            uint32_t c = 0;
            // The decoder returns how many bytes the character took, so "ü" advances by two bytes
            // and adds one code.
            size_t n = ls_decode_char(&c, s.data() + i, s.size() - i, h, env);
            EXPECT_GT(n, 0u);
            out.push_back(c);
            // Moving on by at least one byte keeps the loop finite even when nothing could be
            // decoded; the expectation above has already recorded the failure.
            i += n ? n : 1;
        }
        return out;
    }

    // Inserts the text as 32-bit codes that all use index 0 of a one-entry font table. The state
    // therefore has to be wide: tests starting from nothing set state.wide to 1 first, and loading
    // a UTF-8 object sets it too.
    vg_status insert(const std::string &s, uint32_t at, vg_text_font_entry *entry = nullptr) {
        std::vector<uint32_t> c = codes(s);
        std::vector<uint8_t> idx(c.size(), 0);
        // A local copy, so the call gets no pointer to the caller's entry or to the state's
        // insertion font.
        vg_text_font_entry e = entry ? *entry : state.insertion_font;
        vg_text_insertion ins{c.data(), idx.data(), uint32_t(c.size()), &e, 1};
        return vgttis(&ctx, &state, &state.buffer, &ins, at);
    }
};

TEST_F(TextEdit, ATextObjectIsLoadedInCodesAndWrittenBackAsItsRuns) {
    vg_object *o = text_object("Grüße – שלום\nzweite Zeile\n");
    load(o);
    EXPECT_EQ(state.wide, 1);
    // Each line has 13 characters with its newline: 5 + 1 + 1 + 1 + 4 + 1 for the first and 6 + 1
    // + 5 + 1 for the second.
    EXPECT_EQ(state.buffer.count, 26u); // characters, not bytes
    EXPECT_EQ(state.buffer.font_count, 1u);
    EXPECT_EQ(state.buffer.fonts[0].use_count, 26);
    // The entry in the table must point at its own block, not at the one in the entry it was made
    // from, which may be gone by then.
    EXPECT_EQ(state.buffer.fonts[0].info, &state.buffer.fonts[0].info_block);
    // Three laid-out lines, the last the empty one after the final newline.
    ASSERT_EQ(state.buffer.line_count, 3u);
    // The empty last line starts one past the final character.
    EXPECT_EQ(state.buffer.lines[2].first, state.buffer.count);
    vgot_attribute_line *lines = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(vgtttv(&ctx, &state, &state.buffer, &lines, &count), 0u);
    // The empty third line is a matter of layout only. Written back there are two lines, each run
    // keeping its newline.
    ASSERT_EQ(count, 2u);
    ASSERT_EQ(lines[0].count, 1u);
    EXPECT_EQ(std::string(lines[0].runs[0].text, lines[0].runs[0].length), "Grüße – שלום\n");
    EXPECT_EQ(std::string(lines[1].runs[0].text, lines[1].runs[0].length), "zweite Zeile\n");
    EXPECT_EQ(lines[0].runs[0].font, ctx.default_font);
    // A record put together only to hand the lines to vgotcf for release. The mask 0x9 goes with
    // the lines and their count.
    vgot_record r{};
    r.mask = 0x9;
    r.lines = lines;
    r.line_count = count;
    vgotcf(&ctx, &r);
    vg_destroy(&ctx, o);
}

TEST_F(TextEdit, AnEmptyTextHasOneLineOfTheInsertionFontAndAMinimumBox) {
    load(nullptr);
    EXPECT_EQ(state.buffer.capacity, 2000u);
    ASSERT_EQ(state.buffer.line_count, 1u);
    EXPECT_EQ(state.buffer.lines[0].height, state.insertion_font.height);
    // With no width given, the box is taken from the font: a width metric of 10 would give 1 + 2 *
    // 10 = 21.
    EXPECT_EQ(state.buffer.box_width, 1 + 2 * state.insertion_font.width_metric);
    // An empty text has only position 0, whatever point is asked for.
    EXPECT_EQ(vgttcm(&ctx, &state, &state.buffer, 50, 5, 1), 0u);
}

TEST_F(TextEdit, InsertionStopsAt512000CharactersAndLeavesTheText) {
    load(nullptr);
    // The flag is changed first, then the buffer is freed and loaded again, so that the storage is
    // made under the new setting. From here on the characters are single bytes.
    state.wide = 0;
    vgttfr(&ctx, &state.buffer);
    load(nullptr);
    std::vector<uint8_t> chars(VG_TEXT_MAX_CHARACTERS, 'x'), idx(VG_TEXT_MAX_CHARACTERS, 0);
    vg_text_font_entry e = state.insertion_font;
    e.info_block.single_byte = 1;
    vg_text_insertion ins{chars.data(), idx.data(), uint32_t(chars.size()), &e, 1};
    ASSERT_EQ(vgttis(&ctx, &state, &state.buffer, &ins, 0), 0u);
    EXPECT_EQ(state.buffer.count, 512000u);
    EXPECT_EQ(state.buffer.capacity, 512000u);
    uint8_t one = 'y', zero = 0;
    vg_text_insertion more{&one, &zero, 1, &e, 1};
    // One character over the limit is refused as a whole. Position 10 must still hold 'x', which
    // shows that nothing was shifted or overwritten before the check.
    EXPECT_EQ(vgttis(&ctx, &state, &state.buffer, &more, 10), 0xDFFF06A5u);
    EXPECT_EQ(state.buffer.count, 512000u);
    EXPECT_EQ(static_cast<uint8_t *>(state.buffer.characters)[10], 'x');
}

TEST_F(TextEdit, EntriesOfOneFontAndColourAreSharedAndAFreedSlotIsTakenAgain) {
    load(nullptr);
    state.wide = 1;
    vgttfr(&ctx, &state.buffer);
    load(nullptr);
    ASSERT_EQ(insert("abc", 0), 0u);
    ASSERT_EQ(insert("de", 3), 0u);
    ASSERT_EQ(state.buffer.font_count, 1u);
    // Three characters and then two, counted in one entry because font and colour are the same.
    EXPECT_EQ(state.buffer.fonts[0].use_count, 5);
    vg_text_font_entry red{};
    // The same font with 3 in place of 0 is a different entry, so "XY" can't share slot 0.
    ASSERT_EQ(vgttnf(&ctx, static_cast<ui_font *>(ctx.default_font), 3, 0, &red), 0u);
    ASSERT_EQ(insert("XY", 5, &red), 0u);
    ASSERT_EQ(state.buffer.font_count, 2u);
    // The text is now "abcdeXY", so index 6 is the "Y".
    EXPECT_EQ(state.buffer.font_indexes[6], 1u);
    // Both ends are included: positions 0 to 4 are "abcde", all that used entry 0. Its slot stays
    // in the table with a use count of 0, which keeps the index 1 of "XY" valid.
    vgttds(&ctx, &state, &state.buffer, 0, 4);
    EXPECT_EQ(state.buffer.fonts[0].use_count, 0);
    vg_text_font_entry bold{};
    // Another size makes this a new font, so the entry matches neither slot and has to take the
    // free one.
    ASSERT_EQ(vgttnf(&ctx, font("Arial", 1400), 0, 0, &bold), 0u);
    ASSERT_EQ(insert("z", 0, &bold), 0u);
    EXPECT_EQ(state.buffer.font_count, 2u); // slot 0 reused
    EXPECT_EQ(state.buffer.font_indexes[0], 0u);
    EXPECT_EQ(state.buffer.fonts[0].font, bold.font);
    EXPECT_EQ(text(), "zXY");
}

TEST_F(TextEdit, WrappingBreaksAfterASpaceAndInsideAWordWiderThanTheBox) {
    vg_object *o = text_object("aaaa bbbb cccc");
    load(o, 0);
    // An entry of carets is the x after that character of the line, so index 4 also takes in the
    // space. If it were 40, the box below would be 60 wide: enough for one word, too narrow for
    // two.
    const int16_t word = state.buffer.lines[0].carets[4]; // "aaaa"
    vgttfr(&ctx, &state.buffer);
    load(o, int16_t(word + word / 2));
    ASSERT_EQ(state.buffer.line_count, 3u);
    EXPECT_EQ(state.buffer.lines[0].first, 0u);
    EXPECT_EQ(state.buffer.lines[0].last, 4u); // the space stays at the end
    EXPECT_EQ(state.buffer.lines[1].first, 5u);
    // The 14 characters end at index 13. The lines cover 0 to 4, 5 to 9 and 10 to 13.
    EXPECT_EQ(state.buffer.lines[2].last, 13u);
    vg_destroy(&ctx, o);
    vgttfr(&ctx, &state.buffer);
    // A single word of 20 letters gives no space to break at, so the breaks have to fall between
    // letters.
    o = text_object("wwwwwwwwwwwwwwwwwwww");
    load(o, 60);
    ASSERT_GT(state.buffer.line_count, 1u);
    for (uint32_t i = 0; i < state.buffer.line_count; ++i) {
        const vg_text_layout_line &l = state.buffer.lines[i];
        // Carets are indexed from the line's own first character, so this entry is the right edge
        // of its last one.
        EXPECT_LE(l.carets[l.last - l.first], 60) << i;
        if (i + 1 < state.buffer.line_count) { // the next line follows on
            EXPECT_EQ(state.buffer.lines[i + 1].first, l.last + 1);
        }
    }
    // A last index above 0 means the first line took at least two letters.
    EXPECT_GT(state.buffer.lines[0].last, 0u);
    vg_destroy(&ctx, o);
}

TEST_F(TextEdit, TheCaretAndThePositionUnderAPoint) {
    vg_object *o = text_object("ab\ncd");
    load(o);
    const vg_text_buffer &b = state.buffer;
    // The positions are a 0, b 1, newline 2, c 3, d 4 and the end 5, which is where the expected
    // values below come from.
    ASSERT_EQ(b.line_count, 2u);
    // Right of a line ending in a newline: before the newline; right of the last word: after it.
    EXPECT_EQ(vgttcm(&ctx, &state, &state.buffer, 500, b.lines[0].baseline, 1), 2u);
    EXPECT_EQ(vgttcm(&ctx, &state, &state.buffer, 500, b.lines[1].baseline, 1), 5u);
    EXPECT_EQ(vgttcm(&ctx, &state, &state.buffer, -5, b.lines[1].baseline, 1), 3u);
    int16_t x = 0;
    // A line number that can't occur here, so the check shows that the call wrote its result.
    uint32_t line = 9;
    vgttcc(&ctx, &state.buffer, 1, &line, &x);
    EXPECT_EQ(line, 0u);
    // Position 1 stands after the first character, and that x is kept in carets[0].
    EXPECT_EQ(x, b.lines[0].x + b.lines[0].carets[0]);
    // The point nearest a character's right edge gives the position after it.
    EXPECT_EQ(vgttcm(&ctx, &state, &state.buffer, int16_t(x - 1), b.lines[0].baseline, 1), 1u);
    vg_destroy(&ctx, o);
}

TEST_F(TextEdit, SpacingAndJustificationPlaceTheLines) {
    vg_object *o = text_object("one\ntwo");
    load(o, 200);
    const int16_t h = state.buffer.lines[0].height;
    // The bottoms of the first line for single, one and a half and double spacing. A height of 16
    // gives 16, 24 and 32, and an odd height is rounded down.
    struct { uint8_t kind; int16_t bottom; } spacing[] = {{0, h}, {1, int16_t(h * 3 / 2)}, {2, int16_t(2 * h)}};
    for (auto c : spacing) {
        state.buffer.spacing_kind = c.kind;
        // Changing the spacing fields moves nothing by itself; this call places the lines
        // vertically again, and vgtthj below does the same for their x.
        vgttls(&state, &state.buffer);
        EXPECT_EQ(state.buffer.lines[0].bottom, c.bottom) << int(c.kind);
        EXPECT_EQ(state.buffer.lines[1].top, c.bottom + 1);
    }
    state.buffer.spacing_kind = 3;
    state.buffer.custom_spacing = 8192; // an inch: 96 pixels
    vgttls(&state, &state.buffer);
    EXPECT_EQ(state.buffer.lines[0].bottom, h + 96);
    state.buffer.justification = 32;
    vgtthj(&ctx, &state.buffer);
    EXPECT_EQ(state.buffer.lines[1].x, 200 - state.buffer.lines[1].width - 1);
    state.buffer.justification = 16;
    vgtthj(&ctx, &state.buffer);
    EXPECT_EQ(state.buffer.lines[0].x, (200 - state.buffer.lines[0].width) / 2);
    vg_destroy(&ctx, o);
}

// Edits at random places, each laid out incrementally, give the lines a full layout gives.
TEST_F(TextEdit, IncrementalLayoutAgreesWithAFullOne) {
    vg_object *o = text_object("The quick brown fox jumps over the lazy dog.\nPack my box with five dozen liquor jugs.");
    load(o, 120);
    // A fixed seed repeats the same edits on every run, so a failing step number can be
    // reproduced.
    std::mt19937 random(7);
    const char *pieces[] = {"x", " ", "word ", "\n", "ü"};
    for (int step = 0; step < 60; ++step) {
        vg_text_buffer &b = state.buffer;
        // Every third step removes one character, as long as more than two remain; the others
        // insert.
        const bool remove = step % 3 == 2 && b.count > 2;
        // The range includes count itself, since text may be inserted at the end.
        state.caret = uint32_t(random() % (b.count + 1));
        int32_t delta = 0;
        if (remove) {
            // There is no character at position count to remove, so the place is pulled back to
            // the last one.
            state.caret = std::min(state.caret, b.count - 1);
            vgttds(&ctx, &state, &b, state.caret, state.caret);
            delta = -1;
        } else {
            const std::string piece = pieces[random() % 5];
            ASSERT_EQ(insert(piece, state.caret), 0u);
            // The change is counted in characters, so "ü" is 1 although it has two bytes, and
            // "word " is 5.
            delta = int32_t(codes(piece).size());
        }
        vgttpt(&ctx, &state, delta, 1);
        // Copies the line structures only; the caret arrays they point to still belong to the
        // state's buffer.
        std::vector<vg_text_layout_line> incremental(b.lines, b.lines + b.line_count);
        // A shallow copy that shares the characters and fonts with the state. The line table and
        // the encoding area are replaced below, so that the full layout does not write to or free
        // what the state still owns. Only those replacements are freed at the end of the step.
        vg_text_edit_state full = state;
        full.buffer.lines = nullptr;
        full.buffer.line_count = full.buffer.line_capacity = 0;
        std::vector<vg_text_layout_line> scratch(20);
        full.buffer.lines = scratch.data();
        full.buffer.line_capacity = 20;
        // A full layout on a copy of the line table.
        void *p = nullptr;
        // The table comes from the context's allocator because vg_free releases it below, and it
        // is cleared so that the lines start with null caret pointers.
        ASSERT_EQ(vg_alloc(&ctx, &p, 20 * sizeof(vg_text_layout_line)), 0u);
        std::memset(p, 0, 20 * sizeof(vg_text_layout_line));
        full.buffer.lines = static_cast<vg_text_layout_line *>(p);
        full.encoding = nullptr;
        full.encoding_size = 0;
        vgttpt(&ctx, &full, 0, 0);
        ASSERT_EQ(full.buffer.line_count, incremental.size()) << step;
        for (size_t i = 0; i < incremental.size(); ++i) {
            const vg_text_layout_line &a = incremental[i], &f = full.buffer.lines[i];
            EXPECT_EQ(a.first, f.first) << step << " line " << i;
            EXPECT_EQ(a.last, f.last) << step << " line " << i;
            EXPECT_EQ(a.top, f.top) << step << " line " << i;
            EXPECT_EQ(a.width, f.width) << step << " line " << i;
        }
        // The caret arrays go before the table that holds their pointers.
        for (uint32_t i = 0; i < full.buffer.line_count; ++i)
            vg_free(&ctx, full.buffer.lines[i].carets);
        vg_free(&ctx, full.buffer.lines);
        vg_free(&ctx, full.encoding);
    }
    vg_destroy(&ctx, o);
}

TEST_F(TextEdit, TheRewrapOfAWrappedTextGoesThroughTheLayout) {
    vgtt_install(&ctx, nullptr, nullptr);
    ASSERT_NE(ctx.editor.lay_out, nullptr);
    vg_object *o = text_object("several words that wrap");
    vgot_attribute_line *lines = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(ctx.editor.lay_out(&ctx, o, 50, 100, 0, &lines, &count), 0u);
    EXPECT_GE(count, 3u);
    std::string joined;
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t k = 0; k < lines[i].count; ++k)
            joined.append(lines[i].runs[k].text, lines[i].runs[k].length);
    // Breaking a line neither drops the space it breaks at nor adds a newline, so the joined runs
    // are the original text.
    EXPECT_EQ(joined, "several words that wrap");
    vgot_record r{};
    r.mask = 0x9;
    r.lines = lines;
    r.line_count = count;
    vgotcf(&ctx, &r);
    vg_destroy(&ctx, o);
}

// ---- Files ---------------------------------------------------------------------------------

TEST_F(TextEdit, ExportWritesTheLinesAsPrintfDoes) {
    TemporaryFolder dir;
    // The last line has no newline, so an export that added one would differ from the printf file.
    vg_object *o = text_object("Grüße – שלום\nzweite Zeile\nohne Ende");
    load(o);
    char *t = nullptr;
    int32_t n = 0;
    ASSERT_EQ(vgtt_export_text(&ctx, &state, 0, state.buffer.count - 1, &t, &n), 0u);
    const std::string ours = dir.str() + "/ours.txt", theirs = dir.str() + "/theirs.txt";
    ASSERT_EQ(vgtt_write_file(&ctx, ours.c_str(), t, n), 0u);
    vg_free(&ctx, t);
    run("printf 'Grüße – שלום\\nzweite Zeile\\nohne Ende' > " + theirs);
    // cmp prints nothing and succeeds for equal files, so "same" alone is the only output that
    // passes.
    EXPECT_EQ(run("cmp " + ours + " " + theirs + " && echo same"), "same\n");
    vg_destroy(&ctx, o);
}

TEST_F(TextEdit, ALatin1FileRoundTripsAndItsUtf8FormIsWhatIconvGives) {
    TemporaryFolder dir;
    const std::string in = dir.str() + "/latin1.txt", out = dir.str() + "/back.txt";
    {
        std::ofstream f(in, std::ios::binary);
        // The literal is split after \xDF and \xE9 because a hex escape takes in every hex digit
        // that follows, and the next letters, "e" and "c", are hex digits.
        f << "Stra\xDF" "e \xE0 l'\xE9" "cole\nna\xEFve \xA9 \xB5\n";
    }
    // A Latin-1 insertion font: the characters stay bytes.
    vg_text_font_entry latin{};
    ASSERT_EQ(vgttfc(&ctx, &state.insertion_font, 31, &latin), 0u);
    EXPECT_EQ(latin.charset, 31);
    EXPECT_EQ(latin.info_block.single_byte, 1);
    state.insertion_font = latin;
    // The assignment above copies the info pointer as it was in latin, so it is set to the block
    // inside the state's own entry.
    state.insertion_font.info = &state.insertion_font.info_block;
    load(nullptr);
    char *t = nullptr;
    int32_t n = 0;
    ASSERT_EQ(vgttrf(&ctx, in.c_str(), &t, &n), 0u);
    ASSERT_EQ(vgtt_import_text(&ctx, &state, t, n), 0u);
    vg_free(&ctx, t);
    EXPECT_EQ(state.wide, 0);
    EXPECT_EQ(state.selection, 1);
    // The imported text is left selected from end to end. Characters are single bytes here, so the
    // last position is n - 1.
    EXPECT_EQ(state.selection_last, uint32_t(n - 1));
    ASSERT_EQ(vgtt_export_text(&ctx, &state, 0, state.buffer.count - 1, &t, &n), 0u);
    ASSERT_EQ(vgtt_write_file(&ctx, out.c_str(), t, n), 0u);
    vg_free(&ctx, t);
    EXPECT_EQ(run("cmp " + in + " " + out + " && echo same"), "same\n");
    // Its UTF-8 form through the runtime equals iconv's.
    const std::string latin_text = file_bytes(in);
    // Four bytes for each input byte is more than enough: a Latin-1 character takes at most two in
    // UTF-8.
    std::vector<char> utf8(latin_text.size() * 4 + 1);
    const size_t made = ls_convert(utf8.data(), ls_handle_of_charset(871, env), utf8.size(), latin_text.data(),
                                   ls_handle_of_charset(31, env), latin_text.size(), env);
    EXPECT_EQ(std::string(utf8.data(), made), run("iconv -f ISO-8859-1 -t UTF-8 " + in));
}

TEST_F(TextEdit, AFileOfMoreThan512000CharactersIsCutThereWithAWarning) {
    TemporaryFolder dir;
    const std::string path = dir.str() + "/long.txt";
    {
        std::ofstream f(path, std::ios::binary);
        f << std::string(600000, 'a');
    }
    char *t = nullptr;
    int32_t n = 0;
    // Cutting the file still counts as success; the warning arrives only through the error hook.
    ASSERT_EQ(vgttrf(&ctx, path.c_str(), &t, &n), 0u);
    EXPECT_EQ(n, 512000);
    ASSERT_EQ(g_reported.size(), 1u);
    EXPECT_EQ(g_reported[0], 0x9FFF0324u);
    vg_free(&ctx, t);
    g_reported.clear();
    // A missing file also returns 0. The caller recognises it by the null text, and the reason
    // goes to the hook.
    EXPECT_EQ(vgttrf(&ctx, (dir.str() + "/none.txt").c_str(), &t, &n), 0u);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(g_reported, std::vector<vg_status>{0x5FFF01F6u});
}

// A text mixing character sets is exported whole in the first one's set when its characters
// have a place there, and not at all when one has none.
TEST_F(TextEdit, ExportOfMixedCharacterSetsConvertsOrFailsWhole) {
    state.wide = 1; // as typing in a UTF-8 font makes it
    load(nullptr);
    // Runs of another font in Latin-1.
    vg_text_font_entry courier{}, latin{};
    ASSERT_EQ(vgttnf(&ctx, font("Courier New", 1200), 0, 0, &courier), 0u);
    ASSERT_EQ(vgttfc(&ctx, &courier, 31, &latin), 0u);
    ASSERT_EQ(insert("Grüße ", 0), 0u);
    // é as a Latin-1 code (the byte 0xE9).
    uint32_t e_acute = 0xE9;
    uint8_t zero = 0;
    vg_text_insertion one{&e_acute, &zero, 1, &latin, 1};
    ASSERT_EQ(vgttis(&ctx, &state, &state.buffer, &one, state.buffer.count), 0u);
    ASSERT_EQ(insert("!", state.buffer.count), 0u);
    // The first character is UTF-8, so é is converted from the one byte E9 to the two bytes C3 A9.
    EXPECT_EQ(text(), "Grüße é!");
    // Latin-1 first, then a Hebrew letter that Latin-1 has no place for.
    vgttds(&ctx, &state, &state.buffer, 0, state.buffer.count - 1);
    // The Latin-1 character now comes first, which makes Latin-1 the set of the whole export.
    ASSERT_EQ(vgttis(&ctx, &state, &state.buffer, &one, 0), 0u);
    ASSERT_EQ(insert("ש", 1), 0u);
    // Values that are neither null nor zero, so the checks below show that a failed export clears
    // both results.
    char *t = reinterpret_cast<char *>(1);
    int32_t n = 5;
    EXPECT_EQ(vgtt_export_text(&ctx, &state, 0, state.buffer.count - 1, &t, &n), 0xDFFF0326u);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(n, 0);
}

} // namespace

namespace {

// The same edit with the context's bidirectional support on, in a toolkit that reorders (a
// Hebrew user language).
class BidiText : public TextEdit {
protected:
    vg_reading_direction direction{1, 0, 1, 1};
    void SetUp() override {
        // The variable is needed only while the base SetUp creates the toolkit, and it is unset
        // straight after so that later tests do not start with it.
        setenv("WIN_USER_LANGUAGE", "13", 1);
        TextEdit::SetUp();
        unsetenv("WIN_USER_LANGUAGE");
        ctx.direction = &direction;
    }
    void TearDown() override {
        ctx.direction = nullptr;
        TextEdit::TearDown();
    }
    // One line laid out unwrapped in a direction (4 or 8).
    void line(const std::string &text, uint8_t dir) {
        vg_object *o = text_object(text);
        // The old buffer is freed before it is overwritten, as the assignment would lose its
        // pointers. The fresh one starts without the direction of the previous line, so dir is set
        // after load and the text laid out a second time.
        vgttfr(&ctx, &state.buffer);
        state.buffer = vg_text_buffer{};
        load(o);
        vg_destroy(&ctx, o);
        state.buffer.direction = dir;
        vgttpt(&ctx, &state, 0, 0);
    }
    // What the edit draws, in visual order, as UTF-8.
    std::string visual() {
        vg_text_run_list runs{};
        // Returns the number of runs, each with its own length in bytes. The list is released
        // below, after the bytes have been copied out.
        const int32_t n = vgttcb(&ctx, &state, &state.buffer, 0, state.buffer.count - 1, &runs);
        std::string out;
        for (int32_t k = 0; k < n; ++k)
            out.append(runs.texts[k], size_t(runs.lengths[k]));
        vgttdc(&ctx, &runs);
        return out;
    }
};

// A character code of the runtime's UTF-8 set (its bytes packed into one word) as its bytes.
std::string utf8_of(uint32_t c) {
    std::string s;
    // Goes from the highest byte down and skips zero bytes. For ש the code 0xD7A9 has nothing at
    // shifts 24 and 16, then adds D7 and A9. A code of 0 still gives one zero byte.
    for (int shift = 24; shift >= 0; shift -= 8)
        if ((c >> shift) & 0xFF || (shift == 0 && s.empty()))
            s += char((c >> shift) & 0xFF);
    return s;
}

} // namespace

// Mixed Hebrew, Arabic and Latin lines with digits and punctuation are shown in the visual
// order that fribidi gives for the same strings in the same base direction: its visual-to-
// logical map for every line, and its visual text itself (brackets mirrored in right-to-left
// text) where no Arabic, which fribidi shapes, is involved.
TEST_F(BidiText, TheVisualOrderOfMixedLinesIsFribidis) {
    const struct { std::string text; bool rtl; } lines[] = {
        {"abc שלום def", false},
        {"abc שלום 12 def", false},
        {"price: 100 שקל, ok", false},
        {"Grüße – שלום", false},
        {"one مرحبا بكم two", false},
        {"x ١٢٣ y", false},
        {"שלום world", false},
        {"שלום עולם", true},
        {"שלום abc 123 עולם", true},
        {"مرحبا 123 world", true},
        {"אב 1.5 גד", true},
        {"123abc אב", true},
        {"עברית (test) עוד", true},
        {"שלום, world!", true},
        {"a - b", true},
    };
    TemporaryFolder folder("hasquel-bidi");
    for (const auto &l : lines) {
        SCOPED_TRACE(l.text);
        line(l.text, l.rtl ? 8 : 4);
        const std::string shown = visual();
        const std::string input = folder.file("line.txt");
        // The temporary stream is destroyed at the end of the statement, so the file is written
        // and closed before fribidi reads it.
        std::ofstream(input, std::ios::binary) << l.text << "\n";
        const std::string base = l.rtl ? " --rtl" : " --ltr";
        // Prints only the map: for each visual place, the index of the logical character shown
        // there. The indexes count characters, which is why they are applied to the decoded codes
        // and not to the bytes.
        std::istringstream map(run("fribidi --nopad --novisual --vtol" + base + " " + input));
        const std::vector<uint32_t> logical = codes(l.text);
        std::string expected;
        for (uint32_t at; map >> at;) {
            ASSERT_LT(at, logical.size());
            expected += utf8_of(logical[at]);
        }
        // An empty result means that no map was read, most simply because the tool is not
        // installed.
        ASSERT_FALSE(expected.empty()) << "fribidi (libfribidi-bin) answered";
        // the order alone: a bracket counts as its mirror image
        auto unmirrored = [](std::string t) {
            // Each closing bracket becomes its opening one on both sides of the comparison. The
            // text built from the map keeps the logical brackets, while the drawn text has them
            // mirrored in right-to-left parts.
            for (char &c : t)
                c = c == ')' ? '(' : c == ']' ? '[' : c == '}' ? '{' : c == '>' ? '<' : c;
            return t;
        };
        EXPECT_EQ(unmirrored(shown), unmirrored(expected));
        // D9 is the first byte of the Arabic digits and of letters such as م, and every Arabic
        // line in the table contains it. Hebrew letters begin with D7.
        if (l.text.find("\xd9") == std::string::npos) {
            std::string plain = run("fribidi --nopad" + base + " " + input);
            while (!plain.empty() && plain.back() == '\n')
                plain.pop_back();
            EXPECT_EQ(shown, plain);
        }
    }
}

// The caret table of a bidirectional line puts every caret position at its own x, so the
// position under each caret is that position again; the caret before the first character
// stands at the start of the reading direction and a right-to-left word reads leftwards.
TEST_F(BidiText, EveryCaretPositionIsFoundAgainUnderItsX) {
    const struct { std::string text; bool rtl; } lines[] = {
        {"ab אב cd", false}, {"אב cd גד", true}, {"abc שלום 12 def", false}, {"שלום abc 123 עולם", true},
    };
    for (const auto &l : lines) {
        SCOPED_TRACE(l.text);
        line(l.text, l.rtl ? 8 : 4);
        vg_text_buffer &b = state.buffer;
        ASSERT_GE(b.line_count, 1u);
        const vg_text_layout_line &first = b.lines[0];
        std::vector<int16_t> xs;
        // A text of count characters has count + 1 caret positions, so the end is included.
        for (uint32_t p = 0; p <= b.count; ++p) {
            const int16_t x = vgttcc(&ctx, &b, p, nullptr, nullptr);
            EXPECT_GE(x, first.x);
            EXPECT_LE(x, first.x + first.width);
            EXPECT_EQ(vgttcm(&ctx, &state, &b, x, first.baseline, 1), p) << "at x " << x;
            xs.push_back(x);
        }
        // Position 0 is at the left edge of a left-to-right line and at the right edge of a
        // right-to-left one.
        EXPECT_EQ(xs.front(), l.rtl ? first.x + first.width : first.x);
    }
    // A Hebrew word alone: carets from the right edge leftwards.
    line("שלום", 8);
    // Each further position must lie strictly to the left of the one before, until the last stands
    // at the line's left edge.
    for (uint32_t p = 1; p <= state.buffer.count; ++p)
        EXPECT_LT(vgttcc(&ctx, &state.buffer, p, nullptr, nullptr), vgttcc(&ctx, &state.buffer, p - 1, nullptr, nullptr));
    EXPECT_EQ(vgttcc(&ctx, &state.buffer, state.buffer.count, nullptr, nullptr), state.buffer.lines[0].x);
}

// A wrapped bidirectional text breaks between words; its lines cover the text in order.
TEST_F(BidiText, AWrappedRightToLeftTextBreaksBetweenWords) {
    vg_object *o = text_object("שלום עולם ומה שלומך היום");
    load(o, 90);
    vg_destroy(&ctx, o);
    // load has laid the text out without a direction, so it is set here and everything is laid out
    // again. This works from the buffer alone; the object is already gone.
    state.buffer.direction = 8;
    vgttpt(&ctx, &state, 0, 0);
    const vg_text_buffer &b = state.buffer;
    ASSERT_GT(b.line_count, 1u);
    for (uint32_t i = 0; i < b.line_count; ++i) {
        const vg_text_layout_line &l = b.lines[i];
        EXPECT_LE(l.width, 90) << i;
        if (i > 0) {
            EXPECT_EQ(l.first, b.lines[i - 1].last + 1);
        }
        if (i + 1 < b.line_count) {
            // The order checked is the logical one: the blank is the last character of its line in
            // the text, wherever it is drawn.
            EXPECT_EQ(vgtt_char(&state, &b, l.last), uint32_t(' ')) << "line " << i << " ends with its blank";
        }
    }
    // Together with the check that each line follows on from the previous one, this shows that no
    // character is lost at the end.
    EXPECT_EQ(b.lines[b.line_count - 1].last, b.count - 1);
}
