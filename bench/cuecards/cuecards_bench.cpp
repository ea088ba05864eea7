// Lays out 1,000 text-heavy cards (a title, paragraphs, a numbered and a bulleted list,
// preformatted lines) in card views 400 pixels wide, by the views' size query at that width,
// against Pango laying out the same blocks: each paragraph and list item at the width the
// card view gives it, the preformatted lines unwrapped, in the card view's own font files and
// pixel sizes, in the same run. Ends with "ratio pango: X".
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <fontconfig/fcfreetype.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "card_file.h"
#include "viewer_internal.h"

namespace {

using namespace lumbrisk;

// Random text is turned into cards held in two forms: a linked list of content nodes for the card
// view and a list of blocks for Pango. The toolkit object passes the node lists to its views, then
// records the font files and pixel sizes those views use, from which BM_Pango builds its own
// fonts. cards() and env() are statics made on first use, and env() needs the cards first. Both
// benchmarks call env() before their loops, so creating the views is not timed. Their totals go
// into globals that main prints.
constexpr int kCards = 1000;
constexpr int16_t kWidth = 400, kMargin = 10;
// Taken off the text width for list items: 400 - 2 * 10 leaves 380, so numbered items wrap at 339
// and bulleted ones at 362.
constexpr int kNumberIndent = 41, kBulletIndent = 18;

// One block of a card as Pango sees it: its text, the width it is wrapped at (-1: not at all)
// and its font (0 base, 1 bold, 5 fixed, as the card view numbers them).
struct block {
    std::string text;
    int width;
    int font;
    int bold_prefix;  // bytes at the start set in bold (a list item's number)
};

// content belongs to the card only until a view is created from it; the toolkit then sets it to
// null.
struct card {
    std::vector<block> blocks;
    cc_node *content = nullptr;
};

uint32_t g_seed = 20261231;
uint32_t next(uint32_t n)
{
    g_seed = g_seed * 1103515245u + 12345u;
    // Uses the upper 16 bits, which vary better than the low ones. The result is 0 to n - 1, and n
    // must not be 0. The seed is fixed, so the order of calls decides the text: adding a call
    // changes all the text made after it.
    return (g_seed >> 16) % n;
}

// Returns at least the bytes asked for and stops on a whole word, so it can run over by up to 10:
// at 19 of 20 bytes, a space and a 10-letter word make 30.
std::string words(size_t bytes)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGH";
    std::string text;
    while (text.size() < bytes) {
        if (!text.empty())
            text.push_back(' ');
        // Words have 2 to 10 letters. The index below uses sizeof letters - 1 to leave out the
        // terminating zero.
        const uint32_t length = 2 + next(9);
        for (uint32_t k = 0; k < length; ++k)
            text.push_back(letters[next(sizeof letters - 1)]);
    }
    return text;
}

// Content nodes in the reader's form, appended in order.
struct builder {
    // tail points at the pointer to fill next, first at the start and the last node's next
    // afterwards, so an empty list needs no special case. A copied builder would still append
    // through the original's pointer.
    cc_node *first = nullptr, **tail = &first;
    void tag(uint16_t t, const char *text = nullptr)
    {
        // calloc leaves next null, which ends the list, and text null for a tag without any. Nodes
        // and strings come from the C allocator, so they must be released with free.
        auto *n = static_cast<cc_node *>(std::calloc(1, sizeof(cc_node)));
        n->tag = t;
        if (text)
            n->text = strdup(text);
        *tail = n;
        tail = &n->next;
    }
    void text(const std::string &t) { tag(CC_TAG_TEXT, t.c_str()); }
};

// Gives a card twelve blocks: a title, four paragraphs, three numbered items, three bulleted items
// and one preformatted block. Any change to the nodes needs the same change to the blocks, or the
// two sides lay out different text.
std::vector<card> make_cards()
{
    std::vector<card> cards(kCards);
    const int text_width = kWidth - 2 * kMargin;
    for (card &c : cards) {
        builder b;
        const std::string title = words(20 + next(20));
        b.tag(0x0309);
        b.text(title);
        b.tag(0x0309 | CC_END_BIT);
        c.blocks.push_back({title, text_width, 1, 0});
        for (int p = 0; p < 4; ++p) {
            const std::string paragraph = words(200 + next(200));
            // Paragraphs and list items get no end node, unlike the title, the lists and the
            // preformatted text.
            b.tag(0x0201);
            b.text(paragraph);
            c.blocks.push_back({paragraph, text_width, 0, 0});
        }
        b.tag(0x0306);
        for (int i = 1; i <= 3; ++i) {
            const std::string item = words(60 + next(60));
            b.tag(0x0206);
            b.text(item);
            // The nodes hold only the item's text, so Pango's copy gets the number written in: "1.
            // " makes bold_prefix 3.
            const std::string number = std::to_string(i) + ". ";
            c.blocks.push_back({number + item, text_width - kNumberIndent, 0, int(number.size())});
        }
        b.tag(0x0306 | CC_END_BIT);
        b.tag(0x030C);
        for (int i = 0; i < 3; ++i) {
            const std::string item = words(60 + next(60));
            b.tag(0x0206);
            b.text(item);
            c.blocks.push_back({item, text_width - kBulletIndent, 0, 0});
        }
        b.tag(0x030C | CC_END_BIT);
        std::string preformatted;
        for (int l = 0; l < 5; ++l)
            preformatted += "\n" + words(20 + next(30));
        b.tag(0x0308);
        b.text(preformatted);
        b.tag(0x0308 | CC_END_BIT);
        // The string starts with a newline, which the node keeps. Pango's copy drops it, as it
        // would otherwise lay out an empty sixth line.
        c.blocks.push_back({preformatted.substr(1), -1, 5, 0});
        c.content = b.first;
    }
    return cards;
}

// The toolkit headless, one window with a card view per card (each view owns its content).
struct toolkit {
    ut_context *ctx = utcnc();
    ui_window *window = nullptr;
    std::vector<ui_view *> views;
    std::string font_file[6];
    int32_t pixel_size[6] = {};

    explicit toolkit(std::vector<card> &cards)
    {
        // The final 0 keeps a value already in the environment, so both settings can be overridden
        // from outside.
        setenv("WIN_DISPLAY", "headless", 0);
        setenv("QUENDAL_MSG_DIR", QUENDAL_SOURCE_DIR "/msg", 0);
        ssuiapst(7, 0, 1);
        uiapst(ctx, nullptr);
        uiwsst(ctx, nullptr);
        window = uiwnzCreateDialog(ctx, "cuecards", kWidth, 300);
        for (card &c : cards) {
            ui_view_attrs g{};
            g.mask = 0x10;
            g.width = kWidth;
            g.height = 300;
            card_view_attrs a{};
            a.mask = 0x2 | 0x10;
            a.content = c.content;
            a.margin_x = a.margin_y = kMargin;
            ui_view *v = card_view_create(ctx, uiwnzContentView(window), &g, &a);
            // Returning here leaves views shorter than kCards, which BM_CardView checks before it
            // measures.
            if (!v)
                return;
            c.content = nullptr;
            views.push_back(v);
        }
        // The views are created with the same attributes apart from content, so the first one's
        // fonts stand for all.
        const card_view *first = card_view_of(ctx, views.front());
        // Only the font numbers that blocks use are filled in; the arrays have six slots so that
        // the number can be the index.
        for (int f : {0, 1, 5}) {
            ui_font *font = card_view_font(first, f).font;
            font_file[f] = uifnzFontFile(font);
            pixel_size[f] = uifnzPixelSize(font);
        }
    }
    // Undoes the constructor in reverse, with the context last because the other calls take it.
    ~toolkit()
    {
        uiwnd(ctx, window);
        int quit = 0;
        for (int i = 0; i < 5; ++i)
            uiwsrnb(ctx, &quit);
        uiwssh(ctx);
        uiapsh(ctx);
        utcnd(ctx);
    }
};

std::vector<card> &cards()
{
    static std::vector<card> all = make_cards();
    return all;
}

toolkit &env()
{
    // cards() finishes construction while this object's argument is evaluated, so at exit the
    // toolkit is destroyed before the cards.
    static toolkit t(cards());
    return t;
}

long g_height_ours = 0, g_lines_pango = 0;

void BM_CardView(benchmark::State &state)
{
    toolkit &t = env();
    if (t.views.size() != size_t(kCards)) {
        state.SkipWithError("no card views");
        return;
    }
    for (auto _ : state) {
        long height = 0;
        for (ui_view *v : t.views) {
            ui_size_request query{};
            query.width = kWidth;
            uivwgr(t.ctx, v, &query);
            height += query.answer[1];
        }
        g_height_ours = height;
        benchmark::DoNotOptimize(height);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCards);
}

// A Pango description of a font file's family, style and weight at a pixel size.
PangoFontDescription *description_of(const std::string &file, int32_t pixels)
{
    int count = 0;
    // Gives null for a file it cannot read, and the defaults then stand: Sans, normal weight,
    // upright.
    FcPattern *pattern = FcFreeTypeQuery(reinterpret_cast<const FcChar8 *>(file.c_str()), 0, nullptr, &count);
    FcChar8 *family = nullptr;
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    if (pattern) {
        FcPatternGetString(pattern, FC_FAMILY, 0, &family);
        FcPatternGetInteger(pattern, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(pattern, FC_SLANT, 0, &slant);
    }
    PangoFontDescription *d = pango_font_description_new();
    // family points into the pattern, so the pattern may be destroyed only after this call has
    // copied the name.
    pango_font_description_set_family(d, family ? reinterpret_cast<const char *>(family) : "Sans");
    // Fontconfig and Pango number weights on different scales, so the value is mapped and not
    // passed on. Anything lighter than bold becomes normal.
    pango_font_description_set_weight(d, weight >= FC_WEIGHT_BOLD ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, slant == FC_SLANT_ROMAN ? PANGO_STYLE_NORMAL : PANGO_STYLE_ITALIC);
    // An absolute size is in device units, not points: 12 pixels become 12 * 1024 = 12288.
    pango_font_description_set_absolute_size(d, double(pixels) * PANGO_SCALE);
    if (pattern)
        FcPatternDestroy(pattern);
    return d;
}

void BM_Pango(benchmark::State &state)
{
    toolkit &t = env();
    PangoFontMap *map = pango_cairo_font_map_get_default();
    PangoContext *context = pango_font_map_create_context(map);
    PangoFontDescription *fonts[6] = {};
    for (int f : {0, 1, 5})
        fonts[f] = description_of(t.font_file[f], t.pixel_size[f]);
    PangoLayout *layout = pango_layout_new(context);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    for (auto _ : state) {
        long lines = 0;
        for (const card &c : cards())
            for (const block &b : c.blocks) {
                pango_layout_set_font_description(layout, fonts[b.font]);
                // Pango widths are in units of 1/1024 pixel, so 339 becomes 347136; -1 turns
                // wrapping off.
                pango_layout_set_width(layout, b.width < 0 ? -1 : b.width * PANGO_SCALE);
                PangoAttrList *attributes = nullptr;
                if (b.bold_prefix) {
                    attributes = pango_attr_list_new();
                    PangoAttribute *bold = pango_attr_weight_new(PANGO_WEIGHT_BOLD);
                    bold->start_index = 0;
                    // The end index is exclusive and counts bytes, so "1. " covers 0 to 3. The
                    // list takes ownership of the attribute on insertion.
                    bold->end_index = guint(b.bold_prefix);
                    pango_attr_list_insert(attributes, bold);
                }
                // Set even when null, because the one layout serves all the blocks and would
                // otherwise keep the last number's bold. The layout holds its own reference, so
                // ours can be dropped.
                pango_layout_set_attributes(layout, attributes);
                if (attributes)
                    pango_attr_list_unref(attributes);
                pango_layout_set_text(layout, b.text.data(), int(b.text.size()));
                // Pango lays text out only when a result is asked for; without this call the loop
                // would time little more than setters.
                lines += pango_layout_get_line_count(layout);
            }
        g_lines_pango = lines;
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCards);
    g_object_unref(layout);
    for (PangoFontDescription *d : fonts)
        if (d)
            pango_font_description_free(d);
    g_object_unref(context);
    // the font map holds fontconfig's caches, which must be gone before the toolkit ends it
    pango_cairo_font_map_set_default(nullptr);
}

BENCHMARK(BM_CardView)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Pango)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv)
{
    RatioReporter::initialise(&argc, argv);
    RatioReporter recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    std::printf("fonts: %s %d px, %s, %s\n", env().font_file[0].c_str(), env().pixel_size[0],
                env().font_file[1].c_str(), env().font_file[5].c_str());
    // One total is in pixels and the other in lines, so they are not expected to match.
    std::printf("card view heights: %ld pixels, pango lines: %ld\n", g_height_ours, g_lines_pango);
    recorder.ratio("pango", "BM_Pango", "BM_CardView");
    benchmark::Shutdown();
    return 0;
}
