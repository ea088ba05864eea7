// Writes an object storage of 200 tenants into a new compound file and reads it back: each
// tenant a sub-storage "Tenant <n>" with its class, a presentation stream of 262,144 bytes
// ("\x02OlePres000") and its tenant info stream ("\x03Tenant Info", 56 bytes), 50 MB in all.
// Ours goes through the object layer's storage calls (StgCreateDocfile, CreateStorage,
// CreateStream, Write, Commit; StgOpenStorage, OpenStorage, OpenStream, Read); the peer is
// libgsf's GsfOutfileMSOle and GsfInfileMSOle on the same storages and bytes. Both files are
// checked to give the data back. Ends with "ratio libgsf: X".
#include <benchmark/benchmark.h>
#include <gsf/gsf.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bench_ratio.h"
#include "ole_storage.h"

namespace {

// Each tenant has 262,144 + 56 = 262,200 bytes, which makes 52,440,000 for all 200.
constexpr int kTenants = 200;
// Both sides move data in pieces of at most kChunk: a presentation takes four of 65,536 bytes, an
// info stream one of 56.
constexpr size_t kPresentation = 256u << 10, kInfo = 56, kChunk = 64u << 10;
// A hex escape runs on for as long as hex digits follow. These end after two digits because O and
// T are not hex digits; a name starting with A to F would be swallowed.
const char kPresName[] = "\x02OlePres000", kInfoName[] = "\x03Tenant Info";
// The same class identifier in two forms, a GUID for our calls and raw bytes for libgsf. The first
// field is little-endian in the bytes, so 0x00000316 becomes 16 03 00 00. Change both together.
const GUID kStaticDib{0x00000316, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const uint8_t kStaticDibBytes[16] = {0x16, 0x03, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};

// The tenants' bytes: presentation and info of each, one after the other.
const std::vector<uint8_t> &data()
{
    // Built on the first call and kept for the whole run; the pointers handed out by
    // presentation_of and info_of point into it.
    static std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(size_t(kTenants) * (kPresentation + kInfo));
        uint32_t seed = 20261231;
        for (uint8_t &x : b) {
            // A linear congruential generator that wraps modulo 2^32. The fixed seed gives the
            // same bytes in each run, and the top byte is used because the low bits of such a
            // generator repeat after short periods.
            seed = seed * 1103515245u + 12345u;
            x = uint8_t(seed >> 24);
        }
        return b;
    }();
    return bytes;
}

const uint8_t *presentation_of(int n)
{
    // Tenant n starts n whole records in, so tenant 2 starts at 2 * 262,200 = 524,400.
    return data().data() + size_t(n) * (kPresentation + kInfo);
}

const uint8_t *info_of(int n)
{
    return presentation_of(n) + kPresentation;
}

std::string folder()
{
    // mkdtemp replaces the X's in the pattern with a unique ending and creates the directory. The
    // static keeps one path for all callers, which main removes at the end.
    static std::string path = [] {
        char pattern[] = "/tmp/olestore-bench-XXXXXX";
        return std::string(mkdtemp(pattern));
    }();
    return path;
}

std::string tenant_name(int n)
{
    // Names count from 1 while the index counts from 0, so index 0 is "Tenant 1". Writers and
    // readers both take the name from here.
    return "Tenant " + std::to_string(n + 1);
}

long size_of(const std::string &path)
{
    struct stat info;
    // A file that is missing gives -1, which main prints as its size.
    return ::stat(path.c_str(), &info) == 0 ? long(info.st_size) : -1;
}

// Set by the benchmarks and printed by main. They stay false when a benchmark stops before its
// comparison.
bool g_ours_ok = false, g_gsf_ok = false;

// Negative results are failures. The first one ends the work through ok, and the root is still
// released on the way out.
bool write_ours(const std::string &path)
{
    IStorage *root = nullptr;
    if (StgCreateDocfile(path.c_str(), 0x1012, 0, &root) < 0)
        return false;
    bool ok = true;
    for (int n = 0; n < kTenants && ok; n++) {
        IStorage *tenant = nullptr;
        ok = root->CreateStorage(tenant_name(n).c_str(), 0x12, &tenant) >= 0;
        if (!ok)
            break;
        WriteClassStg(tenant, kStaticDib);
        // The presentation goes first, then the info. Once ok is false the second stream is not
        // created and s stays null, which is why the release below tests it.
        for (auto [name, bytes, size] : {std::tuple<const char *, const uint8_t *, size_t>{kPresName, presentation_of(n), kPresentation},
                                         {kInfoName, info_of(n), kInfo}}) {
            IStream *s = nullptr;
            ok = ok && tenant->CreateStream(name, 0x12, &s) >= 0;
            for (size_t at = 0; ok && at < size; at += kChunk) {
                uint32_t written = 0;
                const uint32_t count = uint32_t(std::min(kChunk, size - at));
                // A write that reports success but takes fewer bytes than asked also counts as a
                // failure.
                ok = s->Write(bytes + at, count, &written) >= 0 && written == count;
            }
            if (s)
                s->Release();
        }
        tenant->Release();
    }
    // The root is committed just when every tenant was written, but released in either case.
    ok = ok && root->Commit(0) >= 0;
    root->Release();
    return ok;
}

// The caller must size back to data().size() beforehand. Each stream is read to the offset it has
// in data(), so one comparison of the vectors checks everything.
bool read_ours(const std::string &path, std::vector<uint8_t> *back)
{
    IStorage *root = nullptr;
    if (StgOpenStorage(path.c_str(), nullptr, 0x10, nullptr, 0, &root) < 0)
        return false;
    bool ok = true;
    for (int n = 0; n < kTenants && ok; n++) {
        IStorage *tenant = nullptr;
        GUID clsid{};
        // The conditions run left to right, so the class is read just from a storage that opened.
        // A wrong class fails the read as a wrong byte would.
        ok = root->OpenStorage(tenant_name(n).c_str(), 0x10, &tenant) >= 0 && ReadClassStg(tenant, &clsid) >= 0 &&
             clsid == kStaticDib;
        for (auto [name, size, offset] : {std::tuple<const char *, size_t, size_t>{kPresName, kPresentation, 0},
                                          {kInfoName, kInfo, kPresentation}}) {
            IStream *s = nullptr;
            ok = ok && tenant->OpenStream(name, 0x10, &s) >= 0;
            // For tenant 1 the info stream goes to 262,200 + 262,144 = 524,344.
            uint8_t *to = back->data() + size_t(n) * (kPresentation + kInfo) + offset;
            for (size_t at = 0; ok && at < size; at += kChunk) {
                uint32_t read = 0;
                const uint32_t count = uint32_t(std::min(kChunk, size - at));
                ok = s->Read(to + at, count, &read) >= 0 && read == count;
            }
            if (s)
                s->Release();
        }
        // There is no break after a failed open here, unlike in write_ours, so tenant can be null.
        if (tenant)
            tenant->Release();
    }
    root->Release();
    return ok;
}

void BM_Ours(benchmark::State &state)
{
    const std::string path = folder() + "/ours.stg";
    std::vector<uint8_t> back(data().size());
    for (auto _ : state) {
        ::unlink(path.c_str());
        // Reading is tried just after a successful write. Both are inside the timed loop, as is
        // the comparison below, and BM_Gsf times the same steps.
        if (!write_ours(path) || !read_ours(path, &back)) {
            state.SkipWithError("the object storage did not come back");
            return;
        }
        g_ours_ok = back == data();
    }
    // Doubled because each iteration writes the data once and reads it once.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data().size()) * 2);
}

bool write_gsf(const std::string &path)
{
    GError *error = nullptr;
    GsfOutput *sink = gsf_output_stdio_new(path.c_str(), &error);
    GsfOutfile *out = sink ? gsf_outfile_msole_new(sink) : nullptr;
    if (!out)
        return false;
    bool ok = true;
    for (int n = 0; n < kTenants && ok; n++) {
        // TRUE asks for a child that is a directory, here a sub-storage; the streams below pass
        // FALSE.
        GsfOutput *tenant = gsf_outfile_new_child(out, tenant_name(n).c_str(), TRUE);
        ok = tenant != nullptr;
        if (!ok)
            break;
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(tenant), kStaticDibBytes);
        for (auto [name, bytes, size] : {std::tuple<const char *, const uint8_t *, size_t>{kPresName, presentation_of(n), kPresentation},
                                         {kInfoName, info_of(n), kInfo}}) {
            // This runs even if the previous stream failed, so the close and unref below depend on
            // s and not on ok.
            GsfOutput *s = gsf_outfile_new_child(GSF_OUTFILE(tenant), name, FALSE);
            ok = ok && s;
            for (size_t at = 0; ok && at < size; at += kChunk)
                ok = gsf_output_write(s, std::min(kChunk, size - at), bytes + at);
            if (s) {
                gsf_output_close(s);
                g_object_unref(s);
            }
        }
        // Children are closed before their parent: the streams first, then the tenant, then the
        // root. Closing and dropping the reference are separate steps in libgsf.
        gsf_output_close(tenant);
        g_object_unref(tenant);
    }
    // Closing the root writes the structures that tie the streams together, so it has to come
    // after all the tenants are closed.
    gsf_output_close(GSF_OUTPUT(out));
    g_object_unref(out);
    g_object_unref(sink);
    return ok;
}

bool read_gsf(const std::string &path, std::vector<uint8_t> *back)
{
    GError *error = nullptr;
    GsfInput *source = gsf_input_stdio_new(path.c_str(), &error);
    GsfInfile *in = source ? gsf_infile_msole_new(source, &error) : nullptr;
    if (!in) {
        if (source)
            g_object_unref(source);
        return false;
    }
    bool ok = true;
    for (int n = 0; n < kTenants && ok; n++) {
        GsfInput *tenant = gsf_infile_child_by_name(in, tenant_name(n).c_str());
        ok = tenant != nullptr;
        for (auto [name, size, offset] : {std::tuple<const char *, size_t, size_t>{kPresName, kPresentation, 0},
                                          {kInfoName, kInfo, kPresentation}}) {
            // With ok false, s is null and the read loop is skipped, so a null tenant is never
            // passed on.
            GsfInput *s = ok ? gsf_infile_child_by_name(GSF_INFILE(tenant), name) : nullptr;
            ok = ok && s;
            uint8_t *to = back->data() + size_t(n) * (kPresentation + kInfo) + offset;
            for (size_t at = 0; ok && at < size; at += kChunk)
                ok = gsf_input_read(s, std::min(kChunk, size - at), to + at) != nullptr;
            if (s)
                g_object_unref(s);
        }
        if (tenant)
            g_object_unref(tenant);
    }
    g_object_unref(in);
    g_object_unref(source);
    return ok;
}

void BM_Gsf(benchmark::State &state)
{
    const std::string path = folder() + "/gsf.stg";
    // Allocated before the loop, as in BM_Ours, so neither time includes it.
    std::vector<uint8_t> back(data().size());
    for (auto _ : state) {
        ::unlink(path.c_str());
        if (!write_gsf(path) || !read_gsf(path, &back)) {
            state.SkipWithError("libgsf did not give the storage back");
            return;
        }
        g_gsf_ok = back == data();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data().size()) * 2);
}

// One pass over the 50 MB for each side. The function names are the keys of the ratio call in
// main.
BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Gsf)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv)
{
    // Makes the tenants' bytes now; otherwise the first benchmark to run would do it.
    data();
    RatioReporter::initialise(&argc, argv);
    RatioReporter recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    // The sizes are taken here because both files are deleted further down.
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
