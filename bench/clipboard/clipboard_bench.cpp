// Times copy-out and paste-in of 100 image objects (about 21 MB of pixels: bilevel, 8-bit grey
// and 24-bit colour) through the clipboard's "hfk_image" format, against libtiff writing and
// reading the same images in memory with the same (no) compression, in the same run. Ends with
// "ratio libtiff: X" (libtiff's time / ours).
//
// Fairness: both sides start from the same uncompressed TIFF bytes in memory and do the same
// work per image: decode the source, encode it as a TIFF file in memory, decode that again
// into pixels. Ours is one copy (vgcytc: every image packed, the formats written to the
// clipboard) and one paste (vgdpfc: every image read into the image table), then every pasted
// image's rows are pulled into memory and the pasted objects destroyed; libtiff reads each
// source with TIFFReadEncodedStrip and writes it through TIFFClientOpen into a buffer of its
// own, and only when every image is written reads them back the same way. A clipboard holds
// all the images it was given between the copy and the paste, so both sides hold the written
// files at once (21 MB beside the 21 MB of sources); decoding each file straight after writing
// it would keep the peer's work in the processor's cache, which no clipboard can do.
#include "bench_ratio.h"
#include "hfk_commands.h"
#include "kolvane.h"
#include "mm_image.h"
#include "ui_image.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kImages = 100;

struct shape {
    int width, height, bits; // bits per pixel: 1, 8 or 24
};
shape shape_of(int i) {
    switch (i % 3) {
    case 0: return {800, 600, 1};
    case 1: return {600, 350, 8};
    default: return {420, 300, 24};
    }
}

// ---- TIFF files in memory through libtiff's client procedures ----
struct memory_file {
    std::vector<uint8_t> bytes;
    toff_t at = 0;
};
tsize_t read_proc(thandle_t h, tdata_t buf, tsize_t size) {
    auto *m = static_cast<memory_file *>(h);
    const toff_t n = m->at + toff_t(size) > m->bytes.size() ? m->bytes.size() - m->at : toff_t(size);
    std::memcpy(buf, m->bytes.data() + m->at, n);
    m->at += n;
    return tsize_t(n);
}
tsize_t write_proc(thandle_t h, tdata_t buf, tsize_t size) {
    auto *m = static_cast<memory_file *>(h);
    if (m->at + toff_t(size) > m->bytes.size())
        m->bytes.resize(m->at + size);
    std::memcpy(m->bytes.data() + m->at, buf, size_t(size));
    m->at += toff_t(size);
    return size;
}
toff_t seek_proc(thandle_t h, toff_t off, int whence) {
    auto *m = static_cast<memory_file *>(h);
    m->at = whence == SEEK_SET ? off : whence == SEEK_CUR ? m->at + off : m->bytes.size() + off;
    return m->at;
}
int close_proc(thandle_t) { return 0; }
toff_t size_proc(thandle_t h) { return static_cast<memory_file *>(h)->bytes.size(); }
int map_proc(thandle_t, tdata_t *, toff_t *) { return 0; }
void unmap_proc(thandle_t, tdata_t, toff_t) {}

TIFF *open_memory(memory_file &m, const char *mode) {
    m.at = 0;
    return TIFFClientOpen("memory", mode, &m, read_proc, write_proc, seek_proc, close_proc, size_proc, map_proc,
                          unmap_proc);
}

struct pixels {
    shape s;
    std::vector<uint8_t> data; // rows of TIFFScanlineSize bytes
};

void write_tiff(memory_file &m, const pixels &p) {
    m.bytes.clear();
    TIFF *t = open_memory(m, "w");
    if (!t)
        std::abort();
    const int samples = p.s.bits == 24 ? 3 : 1;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.s.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.s.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, p.s.bits == 1 ? 1 : 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
                 p.s.bits == 24 ? PHOTOMETRIC_RGB : p.s.bits == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    const tsize_t line = TIFFScanlineSize(t);
    for (int y = 0; y < p.s.height; ++y)
        if (TIFFWriteScanline(t, const_cast<uint8_t *>(p.data.data() + size_t(line) * y), y, 0) < 0)
            std::abort();
    TIFFClose(t);
}

void read_tiff(memory_file &m, pixels &p) {
    TIFF *t = open_memory(m, "r");
    if (!t)
        std::abort();
    uint32_t w = 0, h = 0;
    uint16_t bits = 0, samples = 1;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    p.s = {int(w), int(h), bits * samples};
    const tstrip_t strips = TIFFNumberOfStrips(t);
    p.data.resize(size_t(strips) * size_t(TIFFStripSize(t)));
    for (tstrip_t s = 0; s < strips; ++s)
        if (TIFFReadEncodedStrip(t, s, p.data.data() + size_t(s) * TIFFStripSize(t), -1) < 0)
            std::abort();
    TIFFClose(t);
}

// The source images: smooth areas and edges, as uncompressed TIFF bytes.
const std::vector<memory_file> &sources() {
    static std::vector<memory_file> files = [] {
        TIFFSetWarningHandler(nullptr);
        std::vector<memory_file> v(kImages);
        for (int i = 0; i < kImages; ++i) {
            pixels p;
            p.s = shape_of(i);
            const size_t line = p.s.bits == 1 ? size_t(p.s.width + 7) / 8 : size_t(p.s.width) * (p.s.bits / 8);
            p.data.resize(line * size_t(p.s.height));
            for (int y = 0; y < p.s.height; ++y)
                for (size_t x = 0; x < line; ++x)
                    p.data[line * size_t(y) + x] = uint8_t((x / 8 + size_t(y) / 16 + size_t(i) * 7) ^ ((x * size_t(y)) >> 10));
            write_tiff(v[size_t(i)], p);
        }
        return v;
    }();
    return files;
}

size_t pixel_bytes() {
    size_t n = 0;
    for (int i = 0; i < kImages; ++i) {
        const shape s = shape_of(i);
        n += size_t(s.width) * size_t(s.height) * size_t(s.bits) / 8;
    }
    return n;
}

// ---- Ours ----
struct drawing {
    ut_context *toolkit = nullptr;
    vg_context ctx{};
    std::vector<vg_object *> objects;
};

drawing &ours() {
    static drawing d = [] {
        drawing g;
        g.toolkit = utcnc();
        ui_image_layer_start layer{};
        if (!g.toolkit || ssuiapst(7, 0, 1) != 0 || uiapst(g.toolkit, nullptr) != 0 || uiimlst(g.toolkit, &layer) != 0 ||
            mmoist(g.toolkit, nullptr) != 0)
            std::abort();
        vg_context_over_toolkit(&g.ctx, g.toolkit);
        for (const memory_file &f : sources()) {
            std::vector<vg_image_piece> chain((f.bytes.size() + VG_IMAGE_PIECE - 1) / VG_IMAGE_PIECE);
            for (size_t k = 0; k < chain.size(); ++k)
                chain[k] = {0, k + 1 < chain.size() ? &chain[k + 1] : nullptr,
                            const_cast<uint8_t *>(f.bytes.data() + k * VG_IMAGE_PIECE)};
            uint16_t index = 0;
            if (vgoias(&g.ctx, &index, chain.data(), uint32_t(f.bytes.size())) != 0)
                std::abort();
            vgoi_record r{};
            r.base.mask = 0x80;
            r.base.cls = VG_CLASS_IMAGE;
            r.mask = 0x1;
            r.index = index;
            vg_object *o = nullptr;
            if (vg_create(&g.ctx, &o, &r) != 0 || !o)
                std::abort();
            g.objects.push_back(o);
        }
        return g;
    }();
    return d;
}

// Every row of an image of the table, pulled into memory.
uint8_t pull_rows(drawing &d, uint16_t index, std::vector<uint8_t> &row) {
    auto *image = static_cast<ui_image_source *>(d.ctx.images->entries[index]->image);
    ui_image_format f{};
    f.mask = UI_IMF_SIZE | UI_IMF_KIND;
    if (uiimst(d.toolkit, image, &f) != 0)
        std::abort();
    row.resize(size_t(f.width) * 4);
    const ui_image_rect all{0, 0, f.width, f.height};
    if (uiimsl(d.toolkit, image, &all) != 0)
        std::abort();
    for (int y = 0; y < f.height; ++y)
        if (uiimsb(d.toolkit, image, row.data()) != 0)
            std::abort();
    uiimsn(d.toolkit, image);
    return row[0];
}

void BM_OursClipboard(benchmark::State &state) {
    drawing &d = ours();
    std::vector<uint8_t> row;
    for (auto _ : state) {
        if (vgcytc(&d.ctx, d.objects.data(), uint32_t(d.objects.size())) != 0)
            std::abort();
        vg_object *g = nullptr;
        if (vgdpfc(&d.ctx, &g) != 0 || !g)
            std::abort();
        auto *pasted = reinterpret_cast<vg_group *>(g);
        for (int32_t i = 0; i < pasted->count; ++i)
            benchmark::DoNotOptimize(pull_rows(d, reinterpret_cast<vg_image_object *>(pasted->members[i])->index, row));
        vg_destroy(&d.ctx, g);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixel_bytes()));
}

void BM_LibtiffMemory(benchmark::State &state) {
    sources();
    std::vector<memory_file> files(sources());
    std::vector<memory_file> written(files.size());
    pixels p, back;
    for (auto _ : state) {
        for (size_t i = 0; i < files.size(); ++i) {
            read_tiff(files[i], p);
            write_tiff(written[i], p);
        }
        for (memory_file &w : written) {
            read_tiff(w, back);
            benchmark::DoNotOptimize(back.data.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixel_bytes()));
}

BENCHMARK(BM_OursClipboard)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LibtiffMemory)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv) {
    RatioReporter::initialise(&argc, argv);
    sources();
    ours();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("libtiff", "BM_LibtiffMemory", "BM_OursClipboard");
    benchmark::Shutdown();
    return 0;
}
