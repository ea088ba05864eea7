// Times a full repaint of a 10,000-object drawing (rectangles, lines, filled polygons, texts)
// at zoom 0 in an editor document's 1280 x 1024 content view, against librsvg rendering the
// same figures from SVG into a cairo image surface of that size, in the same run. Ends with
// "ratio librsvg: X" (librsvg's time / ours).
//
// Both sides draw into memory: the window system runs without a display (its windows keep
// their rasters), and librsvg's document is parsed once, outside the timing, as the editor's
// objects are built once. Each of our repaints marks the whole content view damaged and has
// the window system paint it now.
#include "bench_ratio.h"
#include "kolvane.h"
#include "vgi_editor.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// One list of figures, computed by figure_of, is drawn by two renderers and their times are
// compared. ours() turns the list into editor objects in a layer under a root group, opens a
// document on them and keeps the result in a static that later calls share. svg_document() writes
// the same list as SVG text, which BM_LibrsvgRender parses before its loop. Sizes, colours and
// offsets appear once in each of the two builders, so a change to a figure has to be made in both.
constexpr int kWidth = 1280, kHeight = 1024, kObjects = 10000, kStatus = 24;
// The document's tool palette takes this much of the window's width at its left edge.
constexpr int kPalette = 43;
constexpr int32_t upi = 8192;

// Pixels at 96 per inch become units at 8192 per inch, rounded to nearest for values from zero up
// by adding half the divisor: px(40) is (327680 + 48) / 96 = 3413. The 64-bit product keeps 262144
// pixels and more from overflowing before the division.
int32_t px(int pixels) { return int32_t((int64_t(pixels) * upi + 48) / 96); }

struct editor {
    ut_context *toolkit = nullptr;
    vg_context ctx{};
    vg_object *root = nullptr, *layer = nullptr;
    ui_view *content = nullptr;
    int32_t colours[4]{};
};

// Records name a pattern by its index here, so 1 is solid. The closing null is not counted in
// pattern_count.
const char *const patterns[] = {"transparent", "solid", nullptr};

// Where object i goes and what it is: the same on both sides.
struct figure {
    int kind, x, y;
};
// The kinds take turns, 2,500 objects each, and the multipliers scatter them: object 33 is a line
// at x 1221 % 1200 = 21, y 1749 % 990 = 759. With x at most 1199 and y at most 989, the widest
// shape (60) and the tallest (25) still end inside 1280 x 1024.
figure figure_of(int i) { return figure{i % 4, (i * 37) % 1200, (i * 53) % 990}; }

// Fills the header fields the record types have in common. The caller still has to set the
// record's own mask and geometry before vg_create. fill is an index into the colour table that
// ours() builds.
template <typename R> R shape(uint8_t cls, uint8_t fill, uint8_t fill_pattern) {
    R r{};
    r.header.base.mask = 0x80;
    r.header.base.cls = cls;
    r.header.mask = 0x1 | 0x4 | 0x10 | 0x20 | 0x80;
    r.header.line_width = px(1);
    r.header.edge_colour = 0;
    r.header.edge_pattern = 1;
    r.header.fill_colour = fill;
    r.header.fill_pattern = fill_pattern;
    return r;
}

editor &ours() {
    static editor e = [] {
        editor g;
        g.toolkit = utcnc();
        // The calls run in this order and stop at the first failure, which aborts the program, as
        // there is nothing to time without a toolkit.
        if (!g.toolkit || ssuiapst(0x400000, 0, 1) != 0 || uiapst(g.toolkit, nullptr) != 0 ||
            uiwsst(g.toolkit, nullptr) != 0)
            std::abort();
        ui_window *window = uiwnzCreateDialog(g.toolkit, "bench", kPalette + kWidth + 16, kHeight + 16 + kStatus);
        vg_context_over_toolkit(&g.ctx, g.toolkit);
        g.ctx.commands = hfkcst;
        g.ctx.command_count = VG_COMMAND_ROWS;
        g.ctx.modes = hfkmls;
        g.ctx.mode_count = VG_MODE_ROWS;
        g.ctx.palette_slot_count = VG_PALETTE_SLOTS;
        g.ctx.util.pattern_names = patterns;
        g.ctx.util.pattern_count = 2;
        // Channels are 16 bits wide. The order fixes the indices used by shape: 0 black, 1 red, 2
        // blue, 3 green, matching the red boxes and green polygons of the SVG.
        const uint16_t rgb[][3] = {{0, 0, 0}, {0xFFFF, 0, 0}, {0, 0, 0xFFFF}, {0, 0x8000, 0}};
        for (int i = 0; i < 4; ++i)
            g.colours[i] = uiwnfc(g.toolkit, window, rgb[i][0], rgb[i][1], rgb[i][2]);
        g.ctx.util.colour_values = g.colours;
        g.ctx.util.colour_count = 4;
        vgog_record group{};
        group.base.mask = 0x80;
        group.base.cls = VG_CLASS_GROUP;
        vg_create(&g.ctx, &g.root, &group);
        vg_create(&g.ctx, &g.layer, &group);
        vgogsa(&g.ctx, g.root, &g.layer, 1, 0);
        ui_font_request fr{};
        fr.mask = 0x2 | 0x4;
        fr.face = {const_cast<char *>("Arial"), -1, 0};
        fr.size = 1000;
        ui_font *font = uifnlk(g.toolkit, &fr);
        std::vector<vg_object *> made;
        made.reserve(kObjects);
        for (int i = 0; i < kObjects; ++i) {
            const figure f = figure_of(i);
            vg_object *o = nullptr;
            if (f.kind == 0) {
                auto r = shape<vgor_record>(VG_CLASS_RECTANGLE, 1, 1);
                r.mask = 1;
                r.box = {px(f.x), px(f.y), px(40), px(20)};
                vg_create(&g.ctx, &o, &r);
            } else if (f.kind == 1) {
                auto l = shape<vgol_record>(VG_CLASS_LINE, 0, 1);
                l.mask = 3;
                l.p1 = {px(f.x), px(f.y)};
                l.p2 = {px(f.x + 60), px(f.y + 15)};
                vg_create(&g.ctx, &o, &l);
            } else if (f.kind == 2) {
                vg_point points[] = {{px(f.x), px(f.y)}, {px(f.x + 30), px(f.y)}, {px(f.x + 15), px(f.y + 25)}};
                auto p = shape<vgop_record>(VG_CLASS_POLYGON, 3, 1);
                p.mask = 7;
                p.points = points;
                p.count = 3;
                p.closed = 1;
                vg_create(&g.ctx, &o, &p);
            } else {
                vgot_attribute_line *lines = nullptr;
                uint32_t count = 0;
                const std::string label = "Item " + std::to_string(i);
                // Without a font or a converted label the object is left out, so the count printed
                // further down falls below kObjects.
                if (!font || vgottc(&g.ctx, label.c_str(), font, nullptr, 0, &lines, &count) != 0)
                    continue;
                auto t = shape<vgot_record>(VG_CLASS_TEXT, 0, 255);
                // Replaces the mask set by shape, dropping bits 0x1, 0x4 and 0x20 for texts.
                t.header.mask = 0x10 | 0x80;
                t.header.edge_pattern = 255;
                t.mask = 0x1 | 0x2 | 0x8;
                t.lines = lines;
                t.line_count = count;
                t.anchor = {px(f.x), px(f.y)};
                t.colour = -1;
                vg_create(&g.ctx, &o, &t);
                vgotcf(&g.ctx, &t);
            }
            // o stays null when no object was made, and such an entry must not reach the layer.
            if (o)
                made.push_back(o);
        }
        vgogsa(&g.ctx, g.layer, made.data(), int32_t(made.size()), 0);
        vg_boxes(&g.ctx, g.root, 3);
        ui_view_attrs va{};
        va.mask = UIVA_SIZE;
        va.width = kPalette + kWidth + 16;
        va.height = kHeight + 16 + kStatus;
        vgi_document_attrs da{};
        da.mask = VGI_DA_CONTEXT | VGI_DA_DRAWING | VGI_DA_TEXT_FILE_DIALOG | VGI_DA_OWN_PANES | VGI_DA_STATUS_HEIGHT;
        da.ctx = &g.ctx;
        da.drawing = g.root;
        da.own_panes = 1;
        da.status_height = kStatus;
        ui_view *document = vgidc(g.toolkit, nullptr, uiwngc(g.toolkit, window), &va, &da);
        auto *doc = static_cast<vgi_document *>(uivrgi(document));
        ui_view *pane = doc->panes[0];
        vgi_layout_attrs la{};
        // The mask names rulers, grid and page lines while their values stay zero from the
        // initialiser, so all three are set to zero; the SVG has none of them either.
        la.mask = VGI_LA_RULERS | VGI_LA_GRID | VGI_LA_PAGE_LINES;
        vgils(g.toolkit, pane, &la);
        uivwmp(g.toolkit, document);
        uiwnsh(g.toolkit, window);
        auto *lv = static_cast<vgi_layout_view *>(uivrgi(pane));
        g.content = lv->content;
        ui_view_attrs size{};
        size.mask = UIVA_SIZE;
        // Reads back the size the layout really gave the content view, so the line printed next
        // shows whether it is the 1280 x 1024 that librsvg renders.
        uivrg(g.toolkit, g.content, &size);
        std::fprintf(stderr, "content view %d x %d, %d objects\n", size.width, size.height,
                     reinterpret_cast<vg_group *>(g.layer)->count);
        // Carries out the first paint here, so that it does not fall into the first timed repaint.
        uiwssy(g.toolkit);
        return g;
    }();
    return e;
}

std::string svg_document() {
    std::ostringstream s;
    s << "<svg xmlns='http://www.w3.org/2000/svg' width='" << kWidth << "' height='" << kHeight << "'>"
      << "<rect width='100%' height='100%' fill='white'/><g stroke='black' stroke-width='1'>";
    for (int i = 0; i < kObjects; ++i) {
        const figure f = figure_of(i);
        switch (f.kind) {
        case 0: s << "<rect x='" << f.x << "' y='" << f.y << "' width='40' height='20' fill='red'/>"; break;
        case 1: s << "<line x1='" << f.x << "' y1='" << f.y << "' x2='" << f.x + 60 << "' y2='" << f.y + 15 << "'/>"; break;
        case 2:
            s << "<polygon points='" << f.x << "," << f.y << " " << f.x + 30 << "," << f.y << " " << f.x + 15 << ","
              << f.y + 25 << "' fill='green'/>";
            break;
        default:
            // SVG places text by its baseline, hence the 11 pixels added to y. stroke='none'
            // overrides the black stroke inherited from the enclosing group, which would thicken
            // the letters.
            s << "<text x='" << f.x << "' y='" << f.y + 11 << "' font-family='Liberation Sans' font-size='13' "
              << "stroke='none' fill='black'>Item " << i << "</text>";
        }
    }
    s << "</g></svg>";
    return s.str();
}

void BM_EditorRepaint(benchmark::State &state) {
    // Fetched ahead of the loop, so building the objects and the window stays out of the timing.
    editor &e = ours();
    for (auto _ : state) {
        uivwad(e.toolkit, e.content, nullptr);
        uiwssy(e.toolkit);
    }
}

void BM_LibrsvgRender(benchmark::State &state) {
    const std::string text = svg_document();
    GError *error = nullptr;
    RsvgHandle *handle =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8 *>(text.data()), gsize(text.size()), &error);
    if (!handle) {
        state.SkipWithError("librsvg refused the document");
        return;
    }
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    // The viewport equals the document's own width and height, so librsvg draws at scale 1.
    const RsvgRectangle viewport{0, 0, double(kWidth), double(kHeight)};
    for (auto _ : state) {
        // The surface is reused with a fresh context each time; the document's white rectangle
        // covers the previous rendering.
        cairo_t *cr = cairo_create(surface);
        if (!rsvg_handle_render_document(handle, cr, &viewport, &error))
            state.SkipWithError("librsvg did not render");
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    cairo_surface_destroy(surface);
    g_object_unref(handle);
}

BENCHMARK(BM_EditorRepaint)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibrsvgRender)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Has to precede the first call of ours(), which starts the toolkit.
    setenv("WIN_DISPLAY", "headless", 1);
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("librsvg", "BM_LibrsvgRender", "BM_EditorRepaint");
    // Both font systems share fontconfig, whose finalisation at exit asserts on the caches the
    // other still holds: the figures are out, so the process ends here.
    std::fflush(stdout);
    // _Exit runs no exit handlers and need not write out buffered output, so the flush must come
    // before it.
    std::_Exit(0);
}
