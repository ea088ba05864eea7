// Wraps 100,000 paragraphs (10 MB of text) into a multi-line label 300 pixels wide in
// Liberation Sans 10 pt, reading the lines of each layout back through the size query,
// against Pango laying the same paragraphs out at the same width and pixel size
// (pango_layout_get_line_count), in the same run. Ends with "ratio pango: X".
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "quorvel_controls.h"

namespace {

constexpr int kParagraphs = 100000;
// 100,000 paragraphs of about 100 bytes make the 10 MB of text.
constexpr int kBytes = 100;
constexpr int kWidth = 300;

// Words of 1 to 10 letters with single blanks, about kBytes bytes a paragraph, the same each run.
const std::vector<std::string> &paragraphs()
{
    static std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        out.reserve(kParagraphs);
        uint32_t seed = 12345;
        // A linear congruential generator: the unsigned product wraps modulo 2^32, and the upper
        // 16 bits are used because the low bits of such a generator repeat quickly. From seed
        // 12345 the first state is 3554416254, which gives 54236, so the first word has 1 + 6 = 7
        // letters.
        auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
        for (int i = 0; i < kParagraphs; ++i) {
            std::string p;
            // The length is tested before a blank and a word are added, so a paragraph ends
            // between 100 and 110 bytes: from 99, a blank and ten letters reach 110.
            while (p.size() < kBytes) {
                if (!p.empty())
                    p += ' ';
                const int length = 1 + int(next() % 10);
                for (int k = 0; k < length; ++k)
                    p += char('a' + next() % 26);
            }
            out.push_back(std::move(p));
        }
        return out;
    }();
    return texts;
}

// Holds the toolkit and one label for the life of a benchmark. The context is made by the member
// initialiser, before the constructor body uses it, and the destructor takes everything down
// again.
struct toolkit {
    ut_context *ctx = utcnc();
    ui_window *window = nullptr;
    ui_view *label = nullptr;
    ui_font *font = nullptr;
    int16_t line_height = 1;
    int32_t pixel_size = 0;

    toolkit()
    {
        ssuiapst(1, 0, 1);
        uiapst(ctx, nullptr);
        uiwsst(ctx, nullptr);
        window = uiwnzCreateDialog(ctx, "bench", 400, 300);
        ui_font_request request{};
        request.mask = 0x2 | 0x4;
        request.face = ui_string{const_cast<char *>("Liberation Sans"), -1, 0};
        request.size = 1000;
        font = uifnlk(ctx, &request);
        // Kept so that BM_Pango can ask for the font at the very size the label draws with.
        pixel_size = uifnzPixelSize(font);
        ui_view_attrs a{};
        a.mask = UIVA_INNER_SIZE | UIVA_FONT;
        // The inner width is what the text wraps in, and it must equal the width given to Pango
        // for the line counts to be comparable.
        a.inner_width = kWidth;
        a.inner_height = 100;
        a.font = font;
        ucml_attrs m{};
        label = ucmlc(ctx, uiwngc(ctx, window), &a, &m);
        ui_font_metrics metrics{};
        metrics.mask = 0x40;
        uifngm(ctx, font, &metrics);
        // BM_Label divides the label's height by this to get a number of lines.
        line_height = metrics.line_spacing;
    }
    ~toolkit()
    {
        // The window goes first and the context last, since each call before that still takes the
        // context.
        uiwnd(ctx, window);
        int quit = 0;
        uiwsrnb(ctx, &quit);
        uiwssh(ctx);
        uiapsh(ctx);
        utcnd(ctx);
    }
};

// Line totals of the latest iteration of each side, printed by main.
long g_lines_ours = 0, g_lines_pango = 0;

void BM_Label(benchmark::State &state)
{
    const auto &texts = paragraphs();
    toolkit t;
    if (!t.label) {
        state.SkipWithError("no label");
        return;
    }
    for (auto _ : state) {
        long lines = 0;
        for (const std::string &p : texts) {
            ucml_attrs m{};
            m.mask = 0x002;
            // The string carries its length and points straight at the paragraph's bytes, which
            // outlive the loop because paragraphs() keeps them in a static.
            m.label = ui_string{const_cast<char *>(p.data()), int32_t(p.size()), 0};
            ucmls(t.ctx, t.label, &m);
            ui_size_request query{};
            uivwgr(t.ctx, t.label, &query);
            // The height answered becomes a line count by whole division: 48 pixels at a line
            // height of 12 would count as 4 lines.
            lines += query.answer[3] / t.line_height;
        }
        g_lines_ours = lines;
        benchmark::DoNotOptimize(lines);
    }
    // Both sides report the nominal 100 bytes a paragraph, so their rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * kParagraphs * kBytes);
}

void BM_Pango(benchmark::State &state)
{
    const auto &texts = paragraphs();
    toolkit t;   // for the pixel size the label's font has
    PangoFontMap *map = pango_cairo_font_map_get_default();
    PangoContext *context = pango_font_map_create_context(map);
    PangoFontDescription *description = pango_font_description_from_string("Liberation Sans");
    // An absolute size is in device units and bypasses the resolution. Pango counts in 1/1024 of a
    // unit, so 13 pixels would be passed as 13,312.
    pango_font_description_set_absolute_size(description, double(t.pixel_size) * PANGO_SCALE);
    PangoLayout *layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, description);
    // 300 pixels become 307,200 Pango units.
    pango_layout_set_width(layout, kWidth * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    for (auto _ : state) {
        long lines = 0;
        for (const std::string &p : texts) {
            pango_layout_set_text(layout, p.data(), int(p.size()));
            // Setting the text only discards the old layout; asking for the line count makes Pango
            // do the wrapping, so this call carries the measured work.
            lines += pango_layout_get_line_count(layout);
        }
        g_lines_pango = lines;
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kParagraphs * kBytes);
    // These releases come before the closing brace, where the destructor of t shuts the toolkit
    // down.
    g_object_unref(layout);
    pango_font_description_free(description);
    g_object_unref(context);
    // the font map holds fontconfig's caches, which must be gone before the toolkit ends it
    pango_cairo_font_map_set_default(nullptr);
}

BENCHMARK(BM_Label)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Pango)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv)
{
    RatioReporter::initialise(&argc, argv);
    RatioReporter recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    // The totals are printed for the reader to judge whether both sides wrapped alike; nothing
    // here compares them.
    std::printf("lines: label %ld, pango %ld\n", g_lines_ours, g_lines_pango);
    recorder.ratio("pango", "BM_Pango", "BM_Label");
    benchmark::Shutdown();
    return 0;
}
