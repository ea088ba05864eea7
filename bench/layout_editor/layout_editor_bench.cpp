// The layout editor over a layout of 2,000 objects: 200 cells of a frame holding a repeating
// frame with eight fields, each with its name. Ours: Layout (307) opens the editor, builds the
// graphic objects from the definitions and paints the body at zoom 0 with names, outlines and
// markers, then the window closes. The peer: librsvg parses the equivalent SVG (the same boxes
// and names) and renders it into an image surface of the window's size. Ends with
// "ratio librsvg: X" (librsvg's time / ours).
#include "bench_ratio.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "definition.h"
#include "kolvane.h"
#include "layout_editor.h"
#include "rem.h"
#include "runctl.h"
#include "win.h"
#include "ymbmenu.h"
#include "ymbsh.h"

namespace {

// 20 by 10 cells, each with two frames and eight fields, give the 2,000 objects, on a body of 800
// by 600 pixels.
constexpr int kAcross = 20, kDown = 10, kFields = 8;
constexpr int kCellWidth = 40, kCellHeight = 60;  // pixels at 96 an inch
constexpr int kWidth = kAcross * kCellWidth, kHeight = kDown * kCellHeight;

// Turns pixels into units of 1/8192 inch, so 96 pixels give 8192. The division drops the fraction:
// 40 pixels give 3413. Multiplying first keeps the precision, and the largest value used, 800 *
// 8192, is far inside the range of an int.
int32_t units(int pixels) { return pixels * 8192 / 96; }

struct box {
    int x, y, w, h;
    std::string name;
    bool field;
};
// Filled by make_module and read by svg_text, which draws the same boxes for the peer, and by the
// check on the number of objects built. The module must therefore be made before any benchmark
// runs.
std::vector<box> g_boxes;

run_context *g_rc = nullptr;
ut_context *g_tk = nullptr;
shell_document_record *g_document = nullptr;

// Creates one object and enters it in the layout's list. The definition is reached by handle, and
// the pointer from defmem_lock is used only until the matching unlock, so the list stores the
// handle and not the pointer.
defhandle *add_object(run_context *rc, defhandle *module, defobj_layout *l, int32_t kind, const box &b, int16_t direction)
{
    defhandle *h = nullptr;
    defobj_create(rc, module, kind, &h);
    auto *o = static_cast<defobj_header *>(defmem_lock(rc, h));
    o->x = units(b.x);
    o->y = units(b.y);
    o->wd = units(b.w);
    o->ht = units(b.h);
    o->name = defmem_strdup(rc, b.name.c_str());
    // Only a frame has a direction, so the cast to the frame type must stay behind this test;
    // fields pass 0 and it is ignored.
    if (kind == DEFK_FRAME)
        reinterpret_cast<defobj_frame *>(o)->direction = uint16_t(direction);
    defmem_unlock(rc, h);
    calpinsert(rc->ca, l->lists[DEFLAYOUT_ALL], -2, uintptr_t(h));
    return h;
}

// Builds the whole test layout and records each object in g_boxes as well, so the editor and the
// SVG start from the same geometry.
defhandle *make_module(run_context *rc)
{
    defhandle *module = defmod_new(rc, "BENCH", 1, DEFUNIT_INCH);
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    auto *l = static_cast<defobj_layout *>(defmem_lock(rc, m->layout));
    if (!l->lists[DEFLAYOUT_ALL])
        l->lists[DEFLAYOUT_ALL] = calpcreate(rc->ca, 0, nullptr);
    // Page and body get the same size and there is a single panel each way, so the body takes up
    // the whole page.
    l->page_wid = l->body_wid = units(kWidth);
    l->page_hgt = l->body_hgt = units(kHeight);
    l->x_panels = l->y_panels = 1;
    // Outlines of frames and fields, names of frames, elasticity and page-flow marks.
    defobj_stored_int_set(rc, &l->h, "SETTINGS", 129681u | 0x100u);
    for (int r = 0; r < kDown; ++r)
        for (int c = 0; c < kAcross; ++c) {
            const int x = c * kCellWidth, y = r * kCellHeight, n = r * kAcross + c;
            // In the first cell the frame covers y 8 to 59, the repeating frame 10 to 58, and the
            // eight fields stand 6 pixels apart, the last from 53 to 58. Each box thus lies within
            // its parent, and the 8 pixels left at the top make room for the frame's name.
            const box frame{x + 1, y + 8, kCellWidth - 2, kCellHeight - 9, "M_" + std::to_string(n), false};
            const box repeating{x + 2, y + 10, kCellWidth - 4, kCellHeight - 12, "R_" + std::to_string(n), false};
            add_object(rc, module, l, DEFK_FRAME, frame, 0);
            add_object(rc, module, l, DEFK_FRAME, repeating, 2);
            g_boxes.push_back(frame);
            g_boxes.push_back(repeating);
            for (int f = 0; f < kFields; ++f) {
                // Numbers run on across cells: row 1, column 2 is cell 22, whose fields are F_176
                // to F_183.
                const box field{x + 3, y + 11 + f * 6, kCellWidth - 6, 5, "F_" + std::to_string(n * kFields + f), true};
                add_object(rc, module, l, DEFK_FIELD, field, 0);
                g_boxes.push_back(field);
            }
        }
    // The layout is unlocked first because its handle is read through m, which is valid only while
    // the module is locked.
    defmem_unlock(rc, m->layout);
    defmem_unlock(rc, module);
    return module;
}

// Takes turns between window messages and the toolkit's event lists, since handling one kind can
// queue work of the other. The number of rounds is fixed at four, so the function does not wait
// for a state in which nothing is queued.
void pump()
{
    for (int round = 0; round < 4; ++round) {
        win_msg msg{};
        while (win_peek(&msg, 0, 0, 1))
            win_dispatch(&msg);
        for (int list = 0; list < UIEQ_LISTS; ++list)
            while (uiezDispatchFirst(g_tk, list)) {
            }
    }
}

void BM_LayoutEditorOpenBuildPaint(benchmark::State &state)
{
    for (auto _ : state) {
        if (lay_open_layout_editor(g_rc, g_document, 1) != 0) {
            state.SkipWithError("the layout editor did not open");
            return;
        }
        // Runs the work queued by the opening while the clock is still going, so that it counts
        // towards our time.
        pump();
        auto *e = static_cast<lay_editor *>(g_document->editor_words[1]);
        // Compares the body group's count with the 2,000 boxes, so an editor that built only part
        // of the layout cannot pass as a fast one.
        if (reinterpret_cast<vg_group *>(e->groups[LAY_REGION_BODY])->count != int32_t(g_boxes.size())) {
            state.SkipWithError("the body does not hold every object");
            return;
        }
        // The window is fetched while the editor is still at hand. The document's two entries are
        // then cleared before the window is closed, so that the next iteration opens on a document
        // that no longer refers to this editor.
        ui_window *window = e->window;
        g_document->editor_state[1] = nullptr;
        g_document->editor_words[1] = nullptr;
        shell_close_window(g_rc, window, g_document, 0);
        // Lets the closing finish inside its own iteration, so no leftover messages are charged to
        // the next one.
        pump();
    }
}

// Draws all rectangles first and the names after them. The names consist of letters, digits and
// underscores, so they need no XML escaping.
std::string svg_text()
{
    std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kWidth) + "\" height=\"" +
                    std::to_string(kHeight) + "\"><rect width=\"100%\" height=\"100%\" fill=\"white\"/>"
                    "<g fill=\"none\" stroke=\"black\" stroke-width=\"1\">";
    for (const box &b : g_boxes)
        s += "<rect x=\"" + std::to_string(b.x) + "\" y=\"" + std::to_string(b.y) + "\" width=\"" + std::to_string(b.w) +
             "\" height=\"" + std::to_string(b.h) + "\"/>";
    s += "</g><g font-family=\"Liberation Sans\" font-size=\"9\" fill=\"black\">";
    for (const box &b : g_boxes) {
        // A field's name inside it, a frame's above it, as the editor draws them.
        const int x = b.field ? b.x + 4 : b.x + b.w * 5 / 8, y = b.field ? b.y + b.h : b.y - 2;
        // For the first cell, M_0 is placed at x = 1 + 38 * 5 / 8 = 24, y = 6, above its frame,
        // and F_0 at x = 7, y = 16, on the lower edge of its field.
        s += "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\">" + b.name + "</text>";
    }
    return s + "</g></svg>";
}

void BM_RsvgRender(benchmark::State &state)
{
    const std::string svg = svg_text();
    // One surface serves all iterations; the SVG's opaque white background covers the previous
    // drawing each time.
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    for (auto _ : state) {
        GError *error = nullptr;
        RsvgHandle *handle =
            rsvg_handle_new_from_data(reinterpret_cast<const guint8 *>(svg.data()), svg.size(), &error);
        if (!handle) {
            state.SkipWithError("librsvg refused the SVG");
            // Leaves the loop instead of the function, so that the surface is still destroyed
            // below.
            break;
        }
        cairo_t *cr = cairo_create(surface);
        const RsvgRectangle viewport{0, 0, double(kWidth), double(kHeight)};
        rsvg_handle_render_document(handle, cr, &viewport, &error);
        cairo_destroy(cr);
        // Completes any drawing cairo still has pending, so that it falls within the timed part.
        cairo_surface_flush(surface);
        g_object_unref(handle);
    }
    cairo_surface_destroy(surface);
}

BENCHMARK(BM_LayoutEditorOpenBuildPaint)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RsvgRender)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    // The last argument 0 keeps a value already present in the environment, so a caller can choose
    // another display or directory. These are set before run_init, ahead of any start-up code that
    // might read them.
    setenv("WIN_DISPLAY", "headless", 0);
    setenv("QUENDAL_YMB_RESOURCES", QUENDAL_YMB_RES, 0);
    setenv("QUENDAL_HOME", QUENDAL_BENCH_HOME, 0);
    std::vector<std::string> args{"brisolt", "batch=no", "paramform=no"};
    // The pointers refer to the strings in args, so args must be complete before they are taken
    // and must not change afterwards.
    std::vector<char *> argv_run;
    for (std::string &a : args)
        argv_run.push_back(a.data());
    // Success is 1 here, whereas the toolkit calls below report it as 0.
    if (run_init(nullptr, nullptr, RUN_TYPE_RUNTIME, 1, nullptr, 0, int32_t(argv_run.size()), argv_run.data(), &g_rc) != 1)
        return 1;
    g_tk = static_cast<ut_context *>(g_rc->store_context);
    rem_startup start{};
    if (ssuiapst(0x400000, 0, 1) != 0 || uiapst(g_tk, nullptr) != 0 || uiwsst(g_tk, nullptr) != 0 ||
        remsu(g_tk, &start) != 0 || !shell_record_create(g_rc)) {
        std::fprintf(stderr, "bench_layout_editor: the toolkit did not start\n");
        return 1;
    }
    defhandle *module = make_module(g_rc);
    g_rc->current_module = module;
    g_document = shell_document_create(g_rc, module, "bench");
    shell_set_current_document(g_rc, g_document);
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("librsvg", "BM_RsvgRender", "BM_LayoutEditorOpenBuildPaint");
    // Taken down in the reverse of the order of building: the document goes first, then the
    // context drops its reference to the module, and only then is the module freed.
    shell_document_close(g_rc, g_document);
    g_rc->current_module = nullptr;
    defmod_free(g_rc, module);
    // The process ends without its exit handlers: the toolkit's would end fontconfig, whose
    // caches librsvg's text layout still holds in this process.
    std::fflush(stdout);
    // _Exit does not flush the C library's streams, so without the fflush before it the ratio line
    // could be lost when the output goes to a pipe or a file.
    std::_Exit(0);
}
