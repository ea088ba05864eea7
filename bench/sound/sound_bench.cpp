// Converts ten minutes of 44.1 kHz stereo 16-bit WAV (made by sox) into 8 kHz mu-law AU with
// the sound library's copy, and the same with sox as the peer. Ends with "ratio sox: X", X
// being sox's time divided by ours.
#include "bench_ratio.h"
#include "mm_sound.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Times a conversion made through the mmos calls against the same conversion run as a sox command.
// main makes a temporary folder, keeps its path in g_dir and has sox write in.wav there before the
// benchmarks run; both then read that file and write their own output beside it. Any failed step
// goes through fail, which ends the program with code 1, so no ratio comes out of a broken run.
std::string g_dir;

void fail(const char *what)
{
    std::fprintf(stderr, "sound bench: %s\n", what);
    std::exit(1);
}

mmos_sound *open(ut_context *ctx, const std::string &path, bool create)
{
    // Starts zeroed; the mask bits name the fields that are filled in.
    mmos_sound_attributes r{};
    r.mask = MMOS_ATTR_STREAM;
    r.stream.kind = MMRP_FILE;
    // Borrows the caller's buffer, which for a temporary lasts until the statement holding the
    // open call ends.
    r.stream.u.path = mm_toolkit_string{const_cast<char *>(path.c_str()), -1, 0};
    if (create) {
        r.mask |= MMOS_ATTR_CODE | MMOS_ATTR_ACCESS | MMOS_ATTR_RATE | MMOS_ATTR_FORMAT | MMOS_ATTR_ENCODING |
                  MMOS_ATTR_MAXIMUM;
        std::snprintf(r.code, sizeof r.code, "AUFF");
        r.access = MMOS_CREATE;
        r.rate = MMOS_RATE_8000;
        r.format = MMOS_STEREO8;
        r.encoding = MMOS_MULAW;
        r.maximum = 0x7FFFFFFF;
    }
    return mmosoc(ctx, &r);
}

void ours(benchmark::State &state)
{
    ut_context *ctx = utcnc();
    if (!ctx || mmosst(ctx, nullptr) != 0)
        fail("start");
    for (auto _ : state) {
        mmos_sound *source = open(ctx, g_dir + "/in.wav", false);
        mmos_sound *destination = open(ctx, g_dir + "/ours.au", true);
        if (!source || !destination || mmoscp(ctx, destination, source, 0, -1, 0) != 0)
            fail("copy");
        // Closing both sounds belongs to the measured time.
        mmosod(ctx, source);
        mmosod(ctx, destination);
    }
    mmossd(ctx);
    utcnd(ctx);
}

void sox(benchmark::State &state)
{
    // sox gets no channel option, so its output stays stereo, like MMOS_STEREO8 above.
    const std::string command = "sox " + g_dir + "/in.wav -e mu-law " + g_dir + "/sox.au rate -q 8000";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            fail("sox");
}

} // namespace

BENCHMARK(ours)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(sox)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    // mkdtemp replaces the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/sound-bench-XXXXXX";
    if (!mkdtemp(pattern))
        fail("folder");
    g_dir = pattern;
    if (std::system(("sox -n -r 44100 -c 2 -b 16 " + g_dir + "/in.wav synth 600 sine 300-3000 sine 440 vol 0.7").c_str()) != 0)
        fail("making the input");
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("sox", "sox", "ours");
    (void)!std::system(("rm -rf " + g_dir).c_str());
    return 0;
}
