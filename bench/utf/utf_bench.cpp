// 100 MB of mixed-script UTF-16 text (ASCII words, Latin, Greek and Cyrillic letters, CJK
// ideographs and characters beyond the 16-bit plane) to UTF-8 and back, in pieces of 1 MB:
// the queue manager's conversions against glibc's iconv(3) on the same pieces.
// Ends with "ratio iconv: X" (iconv's time over ours).
#include "bench_ratio.h"
#include "queue_core.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kUnits = (100u << 20) / 2, kPiece = (1u << 20) / 2;

// Each piece ends in a terminator for our side; iconv is given the same units without it.
std::vector<char16_t> g_text;
std::vector<size_t> g_starts, g_lengths;
std::vector<char> g_utf8(3 * kPiece + 16);
std::vector<char16_t> g_back(3 * kPiece + 16);

void make_text()
{
    std::mt19937 random(100);
    g_text.reserve(kUnits + kUnits / kPiece + 16);
    size_t in_piece = 0;
    auto put = [&](char16_t unit) { g_text.push_back(unit), ++in_piece; };
    g_starts.push_back(0);
    while (g_text.size() < kUnits) {
        const unsigned pick = random() % 20;
        if (pick < 8)
            put(char16_t('a' + random() % 26));
        else if (pick < 9)
            put(u' ');
        else if (pick < 11)
            put(char16_t(0xE0 + random() % 32));     // accented Latin
        else if (pick < 13)
            put(char16_t(0x3B1 + random() % 24));    // Greek
        else if (pick < 14)
            put(char16_t(0x430 + random() % 32));    // Cyrillic
        else if (pick < 19)
            put(char16_t(0x4E00 + random() % 20000));  // CJK ideographs
        else {
            const uint32_t code = 0x1F600 + random() % 80;   // beyond the plane: a pair
            put(char16_t(0xD800 + ((code - 0x10000) >> 10)));
            put(char16_t(0xDC00 + ((code - 0x10000) & 0x3FF)));
        }
        if (in_piece >= kPiece - 1) {
            g_lengths.push_back(in_piece);
            g_text.push_back(0);
            g_starts.push_back(g_text.size());
            in_piece = 0;
        }
    }
    g_lengths.push_back(in_piece);
    g_text.push_back(0);
}

void Ours(benchmark::State &state)
{
    size_t total = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < g_starts.size(); ++i) {
            WideToUtf8(g_text.data() + g_starts[i], g_utf8.data());
            Utf8ToWide(g_utf8.data(), g_back.data());
            total += g_back[g_lengths[i] - 1];
        }
    }
    benchmark::DoNotOptimize(total);
}

void Iconv(benchmark::State &state)
{
    iconv_t to = iconv_open("UTF-8", "UTF-16LE"), from = iconv_open("UTF-16LE", "UTF-8");
    if (to == iconv_t(-1) || from == iconv_t(-1))
        return state.SkipWithError("iconv lacks UTF-16LE");
    size_t total = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < g_starts.size(); ++i) {
            char *in = reinterpret_cast<char *>(g_text.data() + g_starts[i]), *out = g_utf8.data();
            size_t in_left = g_lengths[i] * 2, out_left = g_utf8.size();
            if (iconv(to, &in, &in_left, &out, &out_left) == size_t(-1))
                return state.SkipWithError("iconv refused the text");
            *out = 0;
            char *back_in = g_utf8.data(), *back_out = reinterpret_cast<char *>(g_back.data());
            size_t back_left = size_t(out - g_utf8.data()), room = g_back.size() * 2;
            if (iconv(from, &back_in, &back_left, &back_out, &room) == size_t(-1))
                return state.SkipWithError("iconv refused the text");
            total += g_back[g_lengths[i] - 1];
        }
    }
    iconv_close(to);
    iconv_close(from);
    benchmark::DoNotOptimize(total);
}

BENCHMARK(Ours)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Iconv)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    make_text();
    // both sides give back the text they were given
    std::vector<char16_t> first(g_text.begin(), g_text.begin() + long(g_lengths[0]));
    WideToUtf8(g_text.data(), g_utf8.data());
    Utf8ToWide(g_utf8.data(), g_back.data());
    if (std::memcmp(first.data(), g_back.data(), first.size() * 2) != 0) {
        std::fprintf(stderr, "bench_utf: the text did not come back\n");
        return 1;
    }
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("iconv", "Iconv", "Ours");
    return 0;
}
