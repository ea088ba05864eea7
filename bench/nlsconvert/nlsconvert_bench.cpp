// Conversion of 100 MB of Shift_JIS text and of 100 MB of ISO-8859-1 text to UTF-8: the
// installer's conversion over the language data that lxgen writes, against glibc's iconv(3)
// on the same buffers in the same process, both in pieces of 1 MB.
// Ends with "ratio iconv-sjis: X" and "ratio iconv-latin1: X" (iconv's time over ours).
#include "bench_ratio.h"
#include "language_internal.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kTextBytes = 100u << 20, kPiece = 1u << 20;

std::string g_sjis, g_latin1;
std::vector<size_t> g_sjis_pieces, g_latin1_pieces;   // where each piece ends
std::vector<char> g_out(3 * kPiece + 16);
lxctx g_context{};

// Japanese text: mostly kanji and kana of JIS X 0208 with some ASCII words and spaces.
std::string sjis_text()
{
    std::mt19937 random(117);
    std::string text;
    text.reserve(kTextBytes + 8);
    while (text.size() < kTextBytes) {
        unsigned pick = random() % 10;
        if (pick < 2) {
            text += char('a' + random() % 26);
            text += ' ';
            continue;
        }
        // Rows 4 and 5 are kana, rows 16 to 46 all of the first level's kanji but the last row.
        unsigned row = pick < 5 ? 4 + random() % 2 : 16 + random() % 31;
        unsigned cell = 1 + random() % (row < 16 ? 83 : 94);
        row += 0x20;
        cell += 0x20;
        unsigned lead = ((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0);
        unsigned trail = (row & 1) ? cell + (cell >= 0x60 ? 0x20 : 0x1F) : cell + 0x7E;
        text += char(lead);
        text += char(trail);
    }
    text.resize(kTextBytes - kTextBytes % 2);
    return text;
}

// Western European text: letters, a share of them accented, and spaces.
std::string latin1_text()
{
    std::mt19937 random(118);
    std::string text(kTextBytes, ' ');
    for (char &c : text) {
        unsigned pick = random() % 16;
        c = pick == 0 ? ' ' : pick == 1 ? char(0xE0 + random() % 32) : char('a' + random() % 26);
    }
    return text;
}

// Pieces end on whole characters so that both sides convert the same bytes.
std::vector<size_t> pieces(const std::string &text, bool double_byte)
{
    std::vector<size_t> ends;
    for (size_t from = 0; from < text.size();) {
        size_t end = std::min(text.size(), from + kPiece), at = from;
        while (double_byte && at < end) {
            unsigned char b = uint8_t(text[at]);
            size_t n = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
            if (at + n > end)
                break;
            at += n;
        }
        ends.push_back(double_byte ? at : end);
        from = ends.back();
    }
    return ends;
}

void ours(benchmark::State &state, const std::string &text, const std::vector<size_t> &ends, const char *set)
{
    const ulsm::Charset *from = ulsm::charset_by_name(set), *to = ulsm::charset_by_name("UTF8");
    if (!from || !to)
        return state.SkipWithError("no language data");
    size_t total = 0;
    for (auto _ : state) {
        size_t at = 0;
        for (size_t end : ends) {
            total += ulsm::convert(g_out.data(), to, g_out.size(), text.data() + at, from, end - at, &g_context);
            at = end;
        }
    }
    benchmark::DoNotOptimize(total);
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}

void peer(benchmark::State &state, const std::string &text, const std::vector<size_t> &ends, const char *name)
{
    iconv_t cd = iconv_open("UTF-8", name);
    if (cd == iconv_t(-1))
        return state.SkipWithError("iconv lacks the set");
    size_t total = 0;
    for (auto _ : state) {
        size_t at = 0;
        for (size_t end : ends) {
            char *in = const_cast<char *>(text.data()) + at, *out = g_out.data();
            size_t in_left = end - at, out_left = g_out.size();
            if (iconv(cd, &in, &in_left, &out, &out_left) == size_t(-1))
                return state.SkipWithError("iconv refused the text");
            total += g_out.size() - out_left;
            at = end;
        }
    }
    iconv_close(cd);
    benchmark::DoNotOptimize(total);
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}

void OursSjis(benchmark::State &state) { ours(state, g_sjis, g_sjis_pieces, "SJIS"); }
void IconvSjis(benchmark::State &state) { peer(state, g_sjis, g_sjis_pieces, "SHIFT_JIS"); }
void OursLatin1(benchmark::State &state) { ours(state, g_latin1, g_latin1_pieces, "WE8ISO8859P1"); }
void IconvLatin1(benchmark::State &state) { peer(state, g_latin1, g_latin1_pieces, "ISO-8859-1"); }

BENCHMARK(OursSjis)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(IconvSjis)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OursLatin1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(IconvLatin1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    char dir[] = "/tmp/bench-nlsconvert.XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    std::string folder = dir;
    if (std::system((std::string("'") + LXGEN + "' data " + folder).c_str()) != 0) {
        std::fprintf(stderr, "bench_nlsconvert: lxgen failed\n");
        return 1;
    }
    setenv("ZQN_NLS32", folder.c_str(), 1);
    lxinitc(&g_context, nullptr, nullptr, 0);
    g_sjis = sjis_text();
    g_latin1 = latin1_text();
    g_sjis_pieces = pieces(g_sjis, true);
    g_latin1_pieces = pieces(g_latin1, false);
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("iconv-sjis", "IconvSjis", "OursSjis");
    reporter.ratio("iconv-latin1", "IconvLatin1", "OursLatin1");
    lxlterm(&g_context);
    std::system(("rm -rf '" + folder + "'").c_str());
    return 0;
}
