// Lays out a text of 500,000 characters (paragraphs of Latin, Hebrew and Arabic words, UTF-8)
// 300 pixels wide in Liberation Sans 10 pt through the text tool's line layout, reading its
// size back, against Pango laying out the same text at the same width and pixel size
// (pango_layout_set_width, pango_layout_get_size), in the same run. Ends with
// "ratio pango: X".
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "hfk_text.h"
#include "kolvane.h"
#include "langsupport.h"

namespace {

// Both benchmarks lay out the one string from text(), and each builds its own host, which starts
// the toolkit and finds the font's pixel size. BM_Layout imports the text once and times repeated
// layout of that buffer, while BM_Pango makes a new layout in each pass. The line counts and
// heights of the last pass go to globals that main prints beside the ratio.
constexpr int kCharacters = 500000;
constexpr int kWidth = 300;

// Paragraphs of about 60 to 300 characters, each in one script, the same every run.
const std::string &text() {
    static std::string t = [] {
        const std::vector<std::vector<std::string>> words = {
            {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit", "sed", "do"},
            {"שלום", "עולם", "ספר", "מילה", "ארוכה", "קצר", "בית", "ילד", "מים", "אור"},
            {"مرحبا", "عالم", "كتاب", "كلمة", "طويلة", "قصير", "بيت", "ولد", "ماء", "نور"}};
        std::string out;
        uint32_t seed = 4242;
        // The unsigned seed wraps modulo 2^32, and the shift keeps its upper half, so the results
        // are 0 to 65535.
        auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
        long characters = 0;
        while (characters < kCharacters) {
            const auto &w = words[next() % 3];
            const int n = 10 + int(next() % 40);
            // Stopping one short of the limit leaves room for the newline. A word that has been
            // started is added whole, so the text can end slightly above kCharacters.
            for (int i = 0; i < n && characters < kCharacters - 1; ++i) {
                const std::string &word = w[next() % w.size()];
                if (i) {
                    out += ' ';
                    ++characters;
                }
                out += word;
                // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: a
                // four-letter Hebrew word is 8 bytes but adds 4.
                for (unsigned char c : word)
                    characters += (c & 0xC0) != 0x80;
            }
            out += '\n';
            ++characters;
        }
        return out;
    }();
    return t;
}

struct host {
    ut_context *toolkit = nullptr;
    vg_context ctx{};
    std::vector<unsigned char> env_memory;
    ls_env *env = nullptr;
    ui_font *font = nullptr;
    int32_t pixel_size = 0;
    host() {
        setenv("NLS_LANG", "AMERICAN_AMERICA.UTF8", 1);
        toolkit = utcnc();
        ssuiapst(1, 0, 1);
        uiapst(toolkit, nullptr);
        // The size of the environment is known only at run time, so it lives in this buffer.
        // Resizing the vector later would leave env dangling.
        env_memory.resize(ls_env_size() + 64);
        env = reinterpret_cast<ls_env *>(env_memory.data());
        ls_env_init(env, "AMERICAN_AMERICA.UTF8");
        vg_context_over_toolkit(&ctx, toolkit);
        ctx.util.language_env = env;
        ctx.charset = 871;
        ui_font_request request{};
        request.mask = 0x2 | 0x4;
        request.face = ui_string{const_cast<char *>("Liberation Sans"), -1, 0};
        request.size = 1000;
        font = uifnlk(toolkit, &request);
        pixel_size = uifnzPixelSize(font);
        ctx.default_font = font;
    }
    // The toolkit is shut down before its context is destroyed, and the language environment ends
    // last. Its memory is still there, because members are destroyed after this body.
    ~host() {
        uiapsh(toolkit);
        utcnd(toolkit);
        ls_env_end(env);
    }
};

int32_t g_ours_height = 0, g_ours_lines = 0, g_pango_height = 0, g_pango_lines = 0;

void BM_Layout(benchmark::State &state) {
    const std::string &t = text();
    host h;
    vg_text_edit_state edit{};
    edit.context = &h.ctx;
    edit.transform = vg_view_transform{96, 8192, 96, 8192, 0, 0, 0};
    vgttnf(&h.ctx, h.font, 0, 0, &edit.insertion_font);
    vgttfv(&h.ctx, &edit, &edit.buffer, nullptr);
    edit.buffer.wrap = 1;
    edit.buffer.box_width = kWidth;
    // The import happens once, before the loop, so its cost is not in the measured time.
    vgtt_import_text(&h.ctx, &edit, t.data(), int32_t(t.size()));
    edit.selection = 0;
    edit.caret = 0;
    for (auto _ : state) {
        vgttpt(&h.ctx, &edit, 0, 0);
        int32_t width = 0, height = 0;
        vgttwh(&h.ctx, &edit, &edit.buffer, &width, &height);
        // The bottom of the last line serves as the height of the text. This needs at least one
        // line, which the non-empty text provides.
        g_ours_height = edit.buffer.lines[edit.buffer.line_count - 1].bottom;
        g_ours_lines = int32_t(edit.buffer.line_count);
        benchmark::DoNotOptimize(height);
    }
    state.counters["characters"] = double(edit.buffer.count);
    // These releases go through h.ctx, so they must come before h is destroyed at the end of the
    // function.
    vgttfr(&h.ctx, &edit.buffer);
    vg_free(&h.ctx, edit.encoding);
}

void BM_Pango(benchmark::State &state) {
    const std::string &t = text();
    host h; // the pixel size of the same font
    PangoFontMap *map = pango_cairo_font_map_get_default();
    PangoContext *context = pango_font_map_create_context(map);
    PangoFontDescription *description = pango_font_description_from_string("Liberation Sans");
    // An absolute size is in device units times PANGO_SCALE (1024), so no resolution is applied to
    // it: 13 pixels would be 13312.
    pango_font_description_set_absolute_size(description, double(h.pixel_size) * PANGO_SCALE);
    for (auto _ : state) {
        // A PangoLayout caches its line breaking, so a reused one would answer from the cache
        // after the first pass.
        PangoLayout *layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, description);
        pango_layout_set_width(layout, kWidth * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_text(layout, t.data(), int(t.size()));
        int width = 0, height = 0;
        // Pango lays out lazily, so asking for the size is what makes it do the work. The result
        // is in Pango units, hence the division below.
        pango_layout_get_size(layout, &width, &height);
        g_pango_height = height / PANGO_SCALE;
        g_pango_lines = pango_layout_get_line_count(layout);
        benchmark::DoNotOptimize(height);
        g_object_unref(layout);
    }
    pango_font_description_free(description);
    g_object_unref(context);
    // The default font map is owned by Pango and is not unreferenced here. Passing null releases
    // it, and this happens before h's destructor shuts the toolkit down.
    pango_cairo_font_map_set_default(nullptr);
}

BENCHMARK(BM_Layout)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Pango)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    RatioReporter::initialise(&argc, argv);
    RatioReporter recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    std::printf("lines: ours %d (%d px), pango %d (%d px)\n", g_ours_lines, g_ours_height, g_pango_lines,
                g_pango_height);
    recorder.ratio("pango", "BM_Pango", "BM_Layout");
    benchmark::Shutdown();
    return 0;
}
