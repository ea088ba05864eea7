// Wraps 100,000 paragraphs (10 MB) into 200-point boxes in Liberation Sans 10 pt with
// txtfit_fit_text and, as the peer, with python3-reportlab's simpleSplit over the same
// paragraphs, font file, size and width. Ends with "ratio reportlab: X".
#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "format.h"
#include "kolvane.h"
#include "ut_context.h"

namespace {

// The paragraphs and the set-up are function-local statics that both benchmarks share. The fitting
// side turns the paragraphs into segments before its clock starts and then fits them one at a
// time. The peer gets the same text through a temporary file and runs as a Python process that
// reports its own time and line count. The two line totals are printed before the ratio, so a
// difference in wrapping shows.
constexpr size_t PARAGRAPHS = 100000;

// Paragraphs of random words, 50 to 150 bytes, the same on every run.
const std::vector<std::string> &paragraphs()
{
    static const std::vector<std::string> all = [] {
        std::vector<std::string> p;
        uint32_t seed = 20261217;
        auto next = [&seed](uint32_t n) {
            seed = seed * 1103515245 + 12345;
            return (seed >> 16) % n;
        };
        const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ";
        for (size_t i = 0; i < PARAGRAPHS; ++i) {
            std::string text;
            // The target is 50 to 150 bytes, but the last word is added whole. At 149 of 150, a
            // space and a ten-letter word bring the paragraph to 160.
            const size_t target = 50 + next(101);
            while (text.size() < target) {
                if (!text.empty())
                    text.push_back(' ');
                const uint32_t length = 2 + next(9);
                // sizeof counts the terminating null, so one is taken off to keep the index within
                // the 36 letters.
                for (uint32_t k = 0; k < length; ++k)
                    text.push_back(letters[next(sizeof letters - 1)]);
            }
            p.push_back(text);
        }
        return p;
    }();
    return all;
}

// The run context opens the report programs' message file, which the benchmark finds in the
// source tree.
run_context *bench_run_context()
{
    // The final 0 leaves a value already in the environment in force.
    setenv("QUENDAL_MSG_DIR", QUENDAL_SOURCE_DIR "/msg", 0);
    return run_context_create(2);
}

// The members are initialised in the order they are declared, so the toolkit and run context exist
// before the constructor body runs. The run context keeps a pointer to state, so the object must
// stay where it is, which the static in env() ensures.
struct setup {
    ut_context *toolkit = utcnc();
    ui_font *font = nullptr;
    run_context *rc = bench_run_context();
    fmt_state state;
    setup()
    {
        if (!rc) {
            std::cerr << "bench_textfit: no run context (message files missing)" << std::endl;
            std::exit(1);
        }
        ssuiapst(0x400000, 0, 1);
        uiapst(toolkit, nullptr);
        // 15 points on the 96-dpi screen realise a 20-pixel em, twice the 10-point em in
        // points; layout units are hundredths of a point.
        ui_font_request r{};
        r.mask = 0x2 | 0x4;
        r.face = ui_string{const_cast<char *>("Arial"), 5, 0};
        r.size = 1500;
        font = uifnlk(toolkit, &r);
        fmt_state_init(&state);
        state.toolkit = toolkit;
        // Each pair sets 1000 layout units against the em in pixels. With a 20-pixel em, one pixel
        // is 50 units, so a 10-pixel advance counts as 500 units, or 5 points.
        state.width_scale[0] = state.vertical_scale[0] = 1000;
        state.width_scale[1] = state.vertical_scale[1] = uifnzPixelSize(font);
        rc->formatter_state = &state;
    }
};

setup &env()
{
    static setup s;
    return s;
}

int64_t g_ours_lines = 0, g_peer_lines = 0;

void BM_TxtfitFitText(benchmark::State &bench)
{
    setup &s = env();
    const std::vector<std::string> &all = paragraphs();
    // The segments are made outside the timed loop, so the loop measures the fitting and not their
    // construction.
    std::vector<txt_segment> segments(all.size());
    for (size_t i = 0; i < all.size(); ++i)
        txt_segment_make(s.rc, &segments[i], all[i].data(), all[i].size(), s.font);
    txt_object object{};
    object.name = "B";
    object.horizontal = SIZE_VARIABLE;
    object.vertical = SIZE_VARIABLE;
    object.no_line_limit = 1;
    // One result object serves all the calls, and its lines are freed once after the loop. Its
    // line_count must therefore be read before the next call.
    lout_text out{};
    for (auto _ : bench) {
        int64_t lines = 0;
        for (txt_segment &segment : segments) {
            out.segments = &segment;
            out.segment_count = 1;
            // Fresh positions make each paragraph start at its own beginning instead of where the
            // last one ended.
            txt_position start{}, end{};
            int32_t placed, complete, width, height;
            // The width of 20000 is 200 points in hundredths. The height of 1 << 30 is far more
            // than a paragraph needs, so width alone decides the breaks.
            txtfit_fit_text(s.rc, &object, &out, 20000, 1 << 30, 0, &start, &end, &placed,
                            &complete, &width, &height);
            lines += out.line_count;
        }
        g_ours_lines = lines;
    }
    lout_text_free_lines(s.rc, &out);
    for (txt_segment &segment : segments) {
        // The text and runs of each segment go back through the run context's own allocator.
        s.rc->ca->free(s.rc->ca, segment.text);
        s.rc->ca->free(s.rc->ca, segment.runs);
    }
    bench.SetItemsProcessed(int64_t(bench.iterations() * all.size()));
}

void BM_ReportlabSimpleSplit(benchmark::State &bench)
{
    setup &s = env();
    // mkstemp replaces the X characters in place, so this must be a writable array. The descriptor
    // is closed at once because the file is written through its path.
    char path[] = "/tmp/quendal-textfit-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        bench.SkipWithError("no temporary file");
        return;
    }
    close(fd);
    {
        // The newline goes between paragraphs and not after the last, so no empty paragraph
        // follows. The enclosing block closes the stream, which flushes it before Python reads the
        // file.
        std::ofstream file(path);
        const std::vector<std::string> &all = paragraphs();
        for (size_t i = 0; i < all.size(); ++i)
            file << all[i] << (i + 1 < all.size() ? "\n" : "");
    }
    const std::string command = std::string("/usr/bin/python3 ") + TEXTFIT_PEER_SCRIPT + " '" +
                                uifnzFontFile(s.font) + "' " + path;
    for (auto _ : bench) {
        FILE *pipe = popen(command.c_str(), "r");
        double seconds = 0;
        long lines = 0;
        // The script must print its seconds and its line count. Anything else marks the benchmark
        // as failed, and the break still reaches the removal of the temporary file.
        if (!pipe || std::fscanf(pipe, "%lf %ld", &seconds, &lines) != 2) {
            if (pipe)
                pclose(pipe);
            bench.SkipWithError("python3-reportlab did not run (scripts/setup installs it)");
            break;
        }
        pclose(pipe);
        // The script's own figure is recorded in place of the wall time around popen, which needs
        // UseManualTime in the registration.
        bench.SetIterationTime(seconds);
        g_peer_lines = lines;
    }
    std::remove(path);
}

BENCHMARK(BM_TxtfitFitText)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReportlabSimpleSplit)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

int main(int argc, char **argv)
{
    RatioReporter::initialise(&argc, argv);
    RatioReporter recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    std::cout << "lines, txtfit_fit_text: " << g_ours_lines << ", simpleSplit: " << g_peer_lines
              << std::endl;
    recorder.ratio("reportlab", "BM_ReportlabSimpleSplit", "BM_TxtfitFitText");
    benchmark::Shutdown();
    return 0;
}
