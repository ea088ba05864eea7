// Times reading a 24-megapixel LZW TIFF (6000 x 4000 RGB, strips as tiffcp writes them) and
// a 12-megapixel GIF through the image library against libtiff's and giflib's own readers, on
// the same files in the same run. Ends with "ratio libtiff-read: X" and "ratio giflib-read: X"
// (the peer's time / ours).
//
// Fairness: both sides open the same file (from the page cache) and decode every pixel into
// one buffer in memory. Ours pulls the whole image row by row from the source the library
// makes (rows in the toolkit's layout); libtiff decodes every strip with TIFFReadEncodedStrip;
// giflib decodes the whole file with DGifSlurp. Files are made before timing starts.
#include "mm_image.h"
#include "bench_ratio.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void shell(const std::string &command)
{
    if (std::system(command.c_str()) != 0) {
        std::cerr << "command failed: " << command << "\n";
        std::abort();
    }
}

// Smooth areas, edges and fine texture, as a scanned or rendered page has.
void write_ppm(const fs::path &path, int width, int height, bool indexed)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t *p = &row[size_t(x) * 3];
            if (indexed) {
                // At most 216 colours, in bands and tiles.
                int i = ((x / 37) + (y / 23) * 3 + ((x ^ y) >> 6)) % 216;
                p[0] = uint8_t(i / 36 * 51);
                p[1] = uint8_t(i / 6 % 6 * 51);
                p[2] = uint8_t(i % 6 * 51);
            } else {
                p[0] = uint8_t(x / 8 + y / 16);
                p[1] = uint8_t((x * y) >> 12);
                p[2] = uint8_t(((x ^ y) >> 4) + ((x * 7 + y * 3) & 3));
            }
        }
        out.write(reinterpret_cast<const char *>(row.data()), std::streamsize(row.size()));
    }
}

struct Files {
    fs::path dir, tiff, gif;
    Files()
    {
        char tmpl[] = "/tmp/yarvell-bench.XXXXXX";
        if (!mkdtemp(tmpl))
            std::abort();
        dir = tmpl;
        tiff = dir / "big_lzw.tif";
        gif = dir / "big.gif";
        write_ppm(dir / "rgb.ppm", 6000, 4000, false);
        shell("convert " + (dir / "rgb.ppm").string() + " -compress none " + (dir / "plain.tif").string());
        shell("tiffcp -c lzw " + (dir / "plain.tif").string() + " " + tiff.string());
        write_ppm(dir / "pal.ppm", 4000, 3000, true);
        shell("convert " + (dir / "pal.ppm").string() + " " + gif.string());
        fs::remove(dir / "rgb.ppm");
        fs::remove(dir / "plain.tif");
        fs::remove(dir / "pal.ppm");
    }
    ~Files() { fs::remove_all(dir); }
};

const Files &files()
{
    static Files f;
    return f;
}

// Pulls every row of the whole image from the source into one buffer.
uint64_t read_ours(ut_context *cx, const fs::path &file)
{
    std::string path = file.string();
    mmoi_read_request r{};
    r.mask = MMOI_RQ_VALID;
    r.storage.kind = MMRP_FILE;
    r.storage.u.path.text = path.data();
    r.storage.u.path.length = -1;
    ui_image_source *src = mmoisc(cx, &r);
    if (!src)
        std::abort();
    ui_image_format f{};
    f.mask = UI_IMF_SIZE | UI_IMF_KIND;
    if (uiimst(cx, src, &f) != 0)
        std::abort();
    const ui_image_rect all{0, 0, f.width, f.height};
    const size_t row = size_t(f.width) * (f.kind == UI_IM_RGB ? 3 : 1);
    std::vector<uint8_t> image(row * size_t(f.height));
    if (uiimsl(cx, src, &all) != 0)
        std::abort();
    for (int y = 0; y < f.height; ++y)
        if (uiimsb(cx, src, image.data() + row * size_t(y)) != 0)
            std::abort();
    uiimsn(cx, src);
    uiimsd(cx, src);
    return image[image.size() / 2];
}

struct Library {
    ut_context *cx;
    Library()
    {
        cx = utcnc();
        ui_image_layer_start layer{};
        if (!cx || uiimlst(cx, &layer) != 0 || mmoist(cx, nullptr) != 0)
            std::abort();
    }
    ~Library()
    {
        mmoisd(cx);
        uiimlsh(cx);
        utcnd(cx);
    }
};

void BM_OursTiff(benchmark::State &state)
{
    Library lib;
    for (auto _ : state)
        benchmark::DoNotOptimize(read_ours(lib.cx, files().tiff));
}

void BM_LibtiffTiff(benchmark::State &state)
{
    TIFFSetWarningHandler(nullptr);
    for (auto _ : state) {
        TIFF *t = TIFFOpen(files().tiff.c_str(), "r");
        if (!t)
            std::abort();
        std::vector<uint8_t> image(size_t(TIFFNumberOfStrips(t)) * TIFFStripSize(t));
        for (tstrip_t s = 0; s < TIFFNumberOfStrips(t); ++s)
            if (TIFFReadEncodedStrip(t, s, image.data() + size_t(s) * TIFFStripSize(t), -1) < 0)
                std::abort();
        benchmark::DoNotOptimize(image.data());
        TIFFClose(t);
    }
}

void BM_OursGif(benchmark::State &state)
{
    Library lib;
    for (auto _ : state)
        benchmark::DoNotOptimize(read_ours(lib.cx, files().gif));
}

void BM_GiflibGif(benchmark::State &state)
{
    for (auto _ : state) {
        int error = 0;
        GifFileType *g = DGifOpenFileName(files().gif.c_str(), &error);
        if (!g || DGifSlurp(g) != GIF_OK)
            std::abort();
        benchmark::DoNotOptimize(g->SavedImages[0].RasterBits);
        DGifCloseFile(g, &error);
    }
}

BENCHMARK(BM_OursTiff)->Unit(benchmark::kMillisecond)->MinTime(0.4);
BENCHMARK(BM_LibtiffTiff)->Unit(benchmark::kMillisecond)->MinTime(0.4);
BENCHMARK(BM_OursGif)->Unit(benchmark::kMillisecond)->MinTime(0.4);
BENCHMARK(BM_GiflibGif)->Unit(benchmark::kMillisecond)->MinTime(0.4);

} // namespace

int main(int argc, char **argv)
{
    RatioReporter::initialise(&argc, argv);
    files();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("libtiff-read", "BM_LibtiffTiff", "BM_OursTiff");
    reporter.ratio("giflib-read", "BM_GiflibGif", "BM_OursGif");
    benchmark::Shutdown();
    return 0;
}
