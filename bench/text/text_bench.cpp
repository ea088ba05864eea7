// Measures 1,000,000 words with uitxmc and, as the peer, sums FreeType's advances for the same
// words in the same font file and size. Ends with "ratio freetype: X".
#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <iostream>
#include <string>
#include <vector>

#include "kolvane.h"
#include "ut_context.h"
#include "win.h"

namespace {

// The corpus and the toolkit are function-local statics, built on first use and shared by both
// benchmarks, which fetch them before their timed loops. The peer takes its font file and pixel
// size from the toolkit's font, so both sides measure the same face. Each leaves its total width
// in a global for main to print, as a check that the two did comparable work.
constexpr size_t WORDS = 1000000;

// The pointers in starts refer to the buffer of text, so text must not grow or be replaced once
// they are taken.
struct corpus {
    std::string text;
    std::vector<const char *> starts;
    std::vector<int32_t> lengths;
};

const corpus &words()
{
    static const corpus c = [] {
        corpus w;
        uint32_t seed = 12345;
        // Appending can reallocate the text, so offsets are kept during the build and turned into
        // pointers only after the last character is in.
        std::vector<size_t> offsets;
        for (size_t i = 0; i < WORDS; ++i) {
            seed = seed * 1103515245 + 12345;
            // Lengths run from 2 to 10: a shifted seed of 25 gives 25 % 9 = 7, so 9 characters.
            size_t length = 2 + (seed >> 16) % 9;
            offsets.push_back(w.text.size());
            for (size_t k = 0; k < length; ++k) {
                seed = seed * 1103515245 + 12345;
                uint32_t r = (seed >> 16) % 60;
                // Values 0 to 25 give lower case, 26 to 51 upper case and 52 to 59 the eight other
                // characters: 30 gives 'E' and 54 gives '2'.
                w.text += char(r < 52 ? (r < 26 ? 'a' + r : 'A' + r - 26) : "0123,.;'"[r - 52]);
            }
            w.lengths.push_back(int32_t(length));
        }
        for (size_t o : offsets)
            w.starts.push_back(w.text.data() + o);
        return w;
    }();
    return c;
}

struct toolkit {
    ut_context *context = nullptr;
    ui_font *font = nullptr;
    toolkit()
    {
        context = utcnc();
        ssuiapst(0x400000, 0, 1);
        uiapst(context, nullptr);
        ui_font_request r{};
        r.mask = 0x2 | 0x4;
        r.face = ui_string{const_cast<char *>("Arial"), 5, 0};
        r.size = 1000;
        font = uifnlk(context, &r);
    }
};

toolkit &tk()
{
    static toolkit t;
    return t;
}

int64_t g_ours = 0, g_peer = 0;

void BM_Uitxmc(benchmark::State &state)
{
    const corpus &w = words();
    toolkit &t = tk();
    for (auto _ : state) {
        int64_t total = 0;
        for (size_t i = 0; i < WORDS; ++i)
            total += uitxmc(t.context, &w.starts[i], &w.lengths[i], &t.font, 1, 0, 1);
        benchmark::DoNotOptimize(total);
        g_ours = total;
    }
    state.SetItemsProcessed(int64_t(state.iterations() * WORDS));
}

void BM_FreeType(benchmark::State &state)
{
    const corpus &w = words();
    toolkit &t = tk();
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    FT_New_Face(library, uifnzFontFile(t.font), 0, &face);
    // A width of 0 tells FreeType to use the height for both directions.
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(uifnzPixelSize(t.font)));
    for (auto _ : state) {
        int64_t total = 0;
        for (size_t i = 0; i < WORDS; ++i) {
            FT_Fixed sum = 0;
            const unsigned char *s = reinterpret_cast<const unsigned char *>(w.starts[i]);
            for (int32_t k = 0; k < w.lengths[i]; ++k) {
                FT_Fixed advance = 0;
                FT_Get_Advance(face, FT_Get_Char_Index(face, s[k]), FT_LOAD_NO_HINTING, &advance);
                sum += advance;
            }
            // Advances are 16.16 fixed point. They are summed exactly and rounded once per word:
            // 10.5 pixels is 688128, and adding 0x8000 before the shift gives 11.
            total += (sum + 0x8000) >> 16;
        }
        benchmark::DoNotOptimize(total);
        g_peer = total;
    }
    // The face belongs to the library, so it is released first.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    state.SetItemsProcessed(int64_t(state.iterations() * WORDS));
}

BENCHMARK(BM_Uitxmc)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FreeType)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv)
{
    RatioReporter::initialise(&argc, argv);
    RatioReporter recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    std::cout << "total width, uitxmc: " << g_ours << ", FreeType: " << g_peer << std::endl;
    recorder.ratio("freetype", "BM_FreeType", "BM_Uitxmc");
    benchmark::Shutdown();
    return 0;
}
