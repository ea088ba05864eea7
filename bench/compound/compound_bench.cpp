// Writes a 50 MB stream into a new compound file and reads it back, through the container's
// structured-storage calls (uidcrfc, uidcrsc, uidcrsw, uidcrcm; uidcrfo, uidcrso, uidcrsr),
// against libgsf's GsfOutfileMSOle and GsfInfileMSOle on the same bytes in the same run. Both
// files are checked to hold the data and their sizes are printed. Ends with
// "ratio libgsf: X".
#include <benchmark/benchmark.h>
#include <gsf/gsf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bench_ratio.h"
#include "kestrum.h"

namespace {

// Both benchmarks take their input from data() and their directory from folder(), statics built on
// first call and shared for the rest of the process. They fetch these before their measuring
// loops, so making the bytes and starting the toolkit stay outside the times. An iteration writes
// the stream, reopens the file, reads it into a second buffer and leaves its verdict in a global
// flag. main prints the flags and file sizes after the run, then removes the files. kBytes must
// stay a multiple of kChunk (here 800 chunks), because the write loops pass full chunks without
// trimming the last.
constexpr size_t kBytes = 50u << 20, kChunk = 64u << 10;

const std::vector<uint8_t> &data()
{
    static std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(kBytes);
        uint32_t seed = 20261231;
        for (uint8_t &x : b) {
            seed = seed * 1103515245u + 12345u;
            // The top byte is taken because the low bits of a generator modulo 2^32 repeat after
            // short periods.
            x = uint8_t(seed >> 24);
        }
        return b;
    }();
    return bytes;
}

std::string folder()
{
    static std::string path = [] {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/compound-bench-XXXXXX";
        return std::string(mkdtemp(pattern));
    }();
    return path;
}

ut_context *toolkit()
{
    static ut_context *cx = [] {
        ut_context *c = utcnc();
        ssuiapst(7, 0, 1);
        uiapst(c, nullptr);
        return c;
    }();
    return cx;
}

long size_of(const std::string &path)
{
    struct stat info;
    // The -1 shows up in the printed sizes when a file was not made.
    return ::stat(path.c_str(), &info) == 0 ? long(info.st_size) : -1;
}

// A benchmark that stops early leaves its flag false, which main prints as DIFFERENT.
bool g_ours_ok = false, g_gsf_ok = false;

void BM_Ours(benchmark::State &state)
{
    const std::string path = folder() + "/ours.stg";
    ut_context *cx = toolkit();
    const std::vector<uint8_t> &bytes = data();
    std::vector<uint8_t> back(kBytes);
    for (auto _ : state) {
        uidc_mode file{0x1, ui_string{const_cast<char *>(path.c_str()), -1, 0}, 0, 0, 0, 0, 0};
        uidc_mode stream{0x1, ui_string{const_cast<char *>("Data"), -1, 0}, 0, 0, 0, 0, 0};
        IStorage *root = nullptr;
        IStream *s = nullptr;
        // A nonzero result counts as failure, and || keeps the stream call from running without a
        // root.
        if (uidcrfc(cx, &file, &root) || uidcrsc(cx, root, &stream, &s)) {
            state.SkipWithError("cannot make the file");
            return;
        }
        for (size_t at = 0; at < kBytes; at += kChunk) uidcrsw(cx, s, bytes.data() + at, uint32_t(kChunk), nullptr);
        uidcrsl(cx, s);
        uidcrcm(cx, root);
        uidcrcl(cx, root);
        if (uidcrfo(cx, &file, &root) || uidcrso(cx, root, &stream, &s)) {
            state.SkipWithError("cannot read the file");
            return;
        }
        size_t got = 0;
        for (uint32_t n = 1; got < kBytes && n;) {
            // n is cleared before the call, so a read that delivers nothing ends the loop; got
            // then stays below kBytes and the check fails.
            n = 0;
            uidcrsr(cx, s, back.data() + got, uint32_t(kChunk), &n);
            got += n;
        }
        uidcrsl(cx, s);
        uidcrcl(cx, root);
        // The comparison falls inside the measured loop here and in BM_Gsf, so both times include
        // it.
        g_ours_ok = got == kBytes && back == bytes;
    }
    // Doubled because the bytes are written once and read once.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes) * 2);
}

void BM_Gsf(benchmark::State &state)
{
    const std::string path = folder() + "/gsf.stg";
    const std::vector<uint8_t> &bytes = data();
    std::vector<uint8_t> back(kBytes);
    for (auto _ : state) {
        GError *error = nullptr;
        GsfOutput *sink = gsf_output_stdio_new(path.c_str(), &error);
        GsfOutfile *out = sink ? gsf_outfile_msole_new(sink) : nullptr;
        GsfOutput *child = out ? gsf_outfile_new_child(out, "Data", FALSE) : nullptr;
        if (!child) {
            state.SkipWithError("libgsf cannot make the file");
            return;
        }
        for (size_t at = 0; at < kBytes; at += kChunk) gsf_output_write(child, kChunk, bytes.data() + at);
        // The stream is closed before its container, whose close completes the file on disk.
        gsf_output_close(child);
        g_object_unref(child);
        gsf_output_close(GSF_OUTPUT(out));
        g_object_unref(out);
        g_object_unref(sink);
        GsfInput *source = gsf_input_stdio_new(path.c_str(), &error);
        GsfInfile *in = source ? gsf_infile_msole_new(source, &error) : nullptr;
        GsfInput *stream = in ? gsf_infile_child_by_name(in, "Data") : nullptr;
        if (!stream) {
            state.SkipWithError("libgsf cannot read the file");
            return;
        }
        // gsf_input_read returns null unless it can supply the full chunk, so got moves in whole
        // chunks.
        size_t got = 0;
        while (got < kBytes && gsf_input_read(stream, kChunk, back.data() + got)) got += kChunk;
        g_object_unref(stream);
        g_object_unref(in);
        g_object_unref(source);
        g_gsf_ok = got == kBytes && back == bytes;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes) * 2);
}

BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Gsf)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv)
{
    RatioReporter::initialise(&argc, argv);
    RatioReporter recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    // The sizes must be taken before the files are unlinked, and rmdir succeeds only once the
    // folder is empty.
    std::printf("file sizes: ours %ld bytes, libgsf %ld bytes; data read back: ours %s, libgsf %s\n",
                size_of(folder() + "/ours.stg"), size_of(folder() + "/gsf.stg"), g_ours_ok ? "same" : "DIFFERENT",
                g_gsf_ok ? "same" : "DIFFERENT");
    recorder.ratio("libgsf", "BM_Gsf", "BM_Ours");
    ::unlink((folder() + "/ours.stg").c_str());
    ::unlink((folder() + "/gsf.stg").c_str());
    ::rmdir(folder().c_str());
    benchmark::Shutdown();
    return 0;
}
