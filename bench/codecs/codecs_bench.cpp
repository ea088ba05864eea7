// Decoding speed of our codecs against the reference libraries on the same inputs:
//   JPEG: a 12-megapixel photo-like image (ImageMagick plasma, cjpeg at its default 4:2:0),
//         against libjpeg-turbo with the same output (replicated chroma), once with its SIMD
//         code and once with JSIMD_FORCENONE=1 in a child process, since the library reads
//         that variable only when it first initialises;
//   G4:   an A4 page at 300 dpi, strips of 128 rows, against libtiff;
//   LZW and PackBits: a 3-megapixel RGB image, strips of 64 rows, against libtiff.
// Ends with "ratio NAME: X" lines, X being the peer's time divided by ours.
#include "mm_codec.h"
#include "bench_ratio.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Set at the start of main, before anything builds a path from it. The parent creates the folder
// and the scalar child receives its name as an argument.
std::string g_dir;

// Returns the whole file, or an empty vector when it cannot be opened.
Bytes read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Ends the bench on any non-zero status, so callers can go on to use a command's output files
// without checking.
void sh(const std::string &command)
{
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "bench: %s failed\n", command.c_str());
        std::exit(1);
    }
}

// ---- Inputs ----------------------------------------------------------------------------

struct Strips {
    uint32_t width = 0, height = 0, rows_per_strip = 0;
    // The pixel kind handed to our decoder. The libtiff side takes the format from the file's own
    // tags.
    uint32_t kind = 0;
    // One entry per strip, still compressed, so that our timed loop does no file reading.
    std::vector<Bytes> raw;
    std::string path;
};

Strips read_strips(const std::string &path, uint32_t kind)
{
    Strips s;
    s.path = path;
    s.kind = kind;
    TIFF *t = TIFFOpen(path.c_str(), "r");
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &s.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &s.height);
    TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &s.rows_per_strip);
    // Points at an array owned by libtiff, valid until TIFFClose and not to be freed here.
    uint64_t *counts = nullptr;
    TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts);
    for (tstrip_t i = 0; i < TIFFNumberOfStrips(t); ++i) {
        Bytes raw(counts[i]);
        TIFFReadRawStrip(t, i, raw.data(), tmsize_t(raw.size()));
        s.raw.push_back(raw);
    }
    TIFFClose(t);
    return s;
}

// Writes tightly packed rows, top to bottom, as strips. The tags come first because libtiff needs
// them to encode strip data.
void write_tiff(const std::string &path, uint32_t width, uint32_t height, uint16_t samples, uint16_t bits,
                uint16_t compression, uint32_t rows_per_strip, const Bytes &pixels)
{
    TIFF *t = TIFFOpen(path.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    // With one bit per pixel, a set bit means black, which is how page() draws.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, bits == 1 ? PHOTOMETRIC_MINISWHITE : samples == 3 ? PHOTOMETRIC_RGB
                                                                                           : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows_per_strip);
    // Bytes per row, rounded up to a whole byte: 2480 one-bit pixels give 310, and 2000 RGB pixels
    // give 6000.
    size_t row = (size_t(width) * samples * bits + 7) / 8;
    for (uint32_t y = 0; y < height; y += rows_per_strip) {
        // The last strip may be short: 3508 rows in strips of 128 make 27 full strips and one of
        // 52 rows.
        uint32_t rows = std::min(rows_per_strip, height - y);
        TIFFWriteEncodedStrip(t, y / rows_per_strip, const_cast<uint8_t *>(pixels.data() + y * row),
                              tmsize_t(rows * row));
    }
    TIFFClose(t);
}

// An A4 page at 300 dpi: lines of word-like black blocks, rules and a few pictures of noise.
Bytes page(uint32_t width, uint32_t height)
{
    // Must round as write_tiff does, since that function steps through the same buffer. Within a
    // byte the leftmost pixel is the highest bit: x = 10 is byte 1, mask 0x20.
    uint32_t stride = (width + 7) / 8;
    Bytes b(size_t(stride) * height, 0);
    // The fixed seed draws the same page on each run, which keeps timings comparable.
    std::mt19937 rng(11);
    // Text lines are 30 rows high and start every 48 rows, leaving 18 blank rows between them.
    for (uint32_t y = 150; y + 40 < height - 150; y += 48) {
        uint32_t x = 150;
        while (x < width - 200) {
            // Words are 40 to 199 pixels wide. One may start just short of width - 200 and run on,
            // so the drawing loop cuts it at width - 150 to keep the margin.
            uint32_t word = 40 + rng() % 160;
            for (uint32_t yy = y; yy < y + 30; ++yy)
                for (uint32_t xx = x; xx < std::min(x + word, width - 150); ++xx)
                    if (((xx * 7 + yy * 3) % 11) < 6 || yy % 7 == 0)
                        b[size_t(yy) * stride + xx / 8] |= uint8_t(0x80 >> (xx % 8));
            x += word + 20 + rng() % 30;
        }
    }
    // The noise is added over the text with about a third of its pixels set, which gives the coder
    // many short runs. The bounds are fixed, so the page must be at least 1200 pixels wide and
    // 2300 rows high.
    for (uint32_t y = 2000; y < 2300; ++y)
        for (uint32_t x = 400; x < 1200; ++x)
            if (rng() % 3 == 0)
                b[size_t(y) * stride + x / 8] |= uint8_t(0x80 >> (x % 8));
    return b;
}

struct Inputs {
    Bytes jpeg;
    uint32_t jpeg_width = 4000, jpeg_height = 3000;
    Strips g4, lzw, packbits;
};

// One object for the whole process, empty until make_inputs fills it. The scalar child loads just
// the jpeg member.
Inputs &inputs()
{
    static Inputs in;
    return in;
}

void make_inputs()
{
    Inputs &in = inputs();
    std::string ppm = g_dir + "/photo.ppm";
    // The seeds here and below are fixed, so that runs start from the same generated picture.
    sh("convert -seed 7 -size 4000x3000 plasma:fractal -blur 0x1 -attenuate 0.3 +noise Gaussian "
       "-depth 8 " + ppm);
    sh("cjpeg -outfile " + g_dir + "/photo.jpg " + ppm);
    in.jpeg = read_file(g_dir + "/photo.jpg");

    uint32_t pw = 2480, ph = 3508;
    write_tiff(g_dir + "/page.tif", pw, ph, 1, 1, COMPRESSION_CCITTFAX4, 128, page(pw, ph));
    in.g4 = read_strips(g_dir + "/page.tif", MM_KIND_BILEVEL);

    sh("convert -seed 9 -size 2000x1500 plasma:fractal -depth 8 " + g_dir + "/rgb.ppm");
    Bytes ppm2 = read_file(g_dir + "/rgb.ppm");
    // The pixels are the last 2000 * 1500 * 3 = 9,000,000 bytes of the file, so the PPM header
    // need not be parsed. This relies on one byte per sample, which -depth 8 asks for.
    Bytes rgb(ppm2.end() - 2000 * 1500 * 3, ppm2.end());
    // This file has to be written before the masking below, which changes rgb in place.
    write_tiff(g_dir + "/lzw.tif", 2000, 1500, 3, 8, COMPRESSION_LZW, 64, rgb);
    in.lzw = read_strips(g_dir + "/lzw.tif", MM_KIND_RGB24);
    // PackBits suits images with runs: posterise the same picture.
    for (auto &v : rgb)
        v &= 0xE0;
    // Each sample now keeps its top three bits, for example 0xB7 became 0xA0, so neighbouring
    // bytes repeat far more often.
    write_tiff(g_dir + "/packbits.tif", 2000, 1500, 3, 8, COMPRESSION_PACKBITS, 64, rgb);
    in.packbits = read_strips(g_dir + "/packbits.tif", MM_KIND_RGB24);
}

// ---- Our side ------------------------------------------------------------------------------

struct Ours {
    // Declared first because members are initialised in this order and the constructor body needs
    // the context for all its calls.
    ut_context *ctx = utcnc();
    mmmm_segment_parameters single{MMMM_BLOCK_SIZE, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   MMMM_SINGLE_BLOCK};
    mmmm_segment *source = nullptr;
    mmmm_segment *dest = nullptr;
    Ours()
    {
        mmcmst(ctx, nullptr);
        dest = mmmmsa(ctx, 0, &single);
        source = mmmmsa(ctx, 0, &single);
    }
    // Undoes the constructor in reverse: the segments go first, then the codec layer, and the
    // context they were all made with goes last.
    ~Ours()
    {
        mmmmsf(ctx, source);
        mmmmsf(ctx, dest);
        mmcmsd(ctx);
        utcnd(ctx);
    }
    void load(const Bytes &b)
    {
        mmmmsr(ctx, source, uint32_t(b.size()));
        mmmmss(ctx, source, b.data(), 0, uint32_t(b.size()));
    }
};

// Decodes the whole JPEG in one call. The request gives a kind but no size, as the dimensions are
// in the JPEG's own header.
void BM_ours_jpeg(benchmark::State &state)
{
    Ours o;
    o.load(inputs().jpeg);
    for (auto _ : state) {
        mmcm_codec_request r{};
        r.mask = MMCM_REQ_KIND;
        r.kind = MM_KIND_RGB24;
        r.source = o.source;
        uint32_t position = 0;
        if (mmcmdp(o.ctx, MMCM_JPEG, &r, o.dest, &position) != MM_OK)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(position);
    }
}

// Times the decoding of all strips of an image as one iteration. The compressed strips are put
// into segments before the loop, so that work is not timed.
void decode_strips(benchmark::State &state, uint16_t codec, const Strips &s)
{
    Ours o;
    std::vector<mmmm_segment *> sources;
    for (const Bytes &raw : s.raw) {
        mmmm_segment *seg = mmmmsa(o.ctx, uint32_t(raw.size()), &o.single);
        mmmmss(o.ctx, seg, raw.data(), 0, uint32_t(raw.size()));
        sources.push_back(seg);
    }
    for (auto _ : state) {
        // Starts at 0 for each image and is then passed on from strip to strip, so the strips
        // follow one another in dest.
        uint32_t position = 0;
        for (size_t i = 0; i < sources.size(); ++i) {
            mmcm_codec_request r{};
            // A raw strip carries no dimensions, so width and height must come with the request.
            r.mask = MMCM_REQ_KIND | MMCM_REQ_SIZE;
            r.kind = s.kind;
            r.width = s.width;
            // The final strip is cut to the rows that remain: strip 27 of the page gets 3508 - 27
            // * 128 = 52.
            r.height = std::min<uint32_t>(s.rows_per_strip, s.height - uint32_t(i) * s.rows_per_strip);
            r.source = sources[i];
            if (mmcmdp(o.ctx, codec, &r, o.dest, &position) != MM_OK)
                state.SkipWithError("decode failed");
        }
        benchmark::DoNotOptimize(position);
    }
    // Freed here, while the context still exists; o is destroyed on return.
    for (mmmm_segment *seg : sources)
        mmmmsf(o.ctx, seg);
}

void BM_ours_g4(benchmark::State &state) { decode_strips(state, MMCM_FXG4, inputs().g4); }
void BM_ours_lzw(benchmark::State &state) { decode_strips(state, MMCM_LZWN, inputs().lzw); }
void BM_ours_packbits(benchmark::State &state) { decode_strips(state, MMCM_PBIT, inputs().packbits); }

// ---- The peers -----------------------------------------------------------------------------

void libjpeg_decode(const Bytes &jpeg, Bytes &out)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    // The standard handler ends the process on a fatal error, which is why no result is checked
    // below.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    // Chroma is replicated instead of interpolated, to match our output. It must be set between
    // jpeg_read_header, which resets the defaults, and jpeg_start_decompress, which acts on them.
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    size_t row = size_t(cinfo.output_width) * 3;
    out.resize(row * cinfo.output_height);
    // The library advances output_scanline itself, and each row is decoded straight into its place
    // in out.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {out.data() + row * cinfo.output_scanline};
        jpeg_read_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

void BM_libjpeg_turbo(benchmark::State &state)
{
    // Kept outside the loop, so that the buffer is allocated by the first decode and reused by
    // later ones.
    Bytes out;
    for (auto _ : state) {
        libjpeg_decode(inputs().jpeg, out);
        benchmark::DoNotOptimize(out.data());
    }
}

// Like ours, libtiff decodes the whole image into one buffer, strip after strip.
void libtiff_strips(benchmark::State &state, const Strips &s)
{
    TIFF *t = TIFFOpen(s.path.c_str(), "r");
    size_t strip = size_t(TIFFStripSize(t));
    // Sized for full strips, so a short last strip leaves the tail unused: 28 strips of 128 rows
    // at 310 bytes make 1,111,040 bytes.
    Bytes out(strip * TIFFNumberOfStrips(t));
    for (auto _ : state) {
        for (tstrip_t i = 0; i < TIFFNumberOfStrips(t); ++i)
            if (TIFFReadEncodedStrip(t, i, out.data() + i * strip, tmsize_t(strip)) < 0)
                state.SkipWithError("libtiff failed");
        benchmark::DoNotOptimize(out.data());
    }
    TIFFClose(t);
}

void BM_libtiff_g4(benchmark::State &state) { libtiff_strips(state, inputs().g4); }
void BM_libtiff_lzw(benchmark::State &state) { libtiff_strips(state, inputs().lzw); }
void BM_libtiff_packbits(benchmark::State &state) { libtiff_strips(state, inputs().packbits); }

// Runs this same program again as a child with SIMD turned off and fetches its time through
// scalar.txt. The child's report goes to stderr, apart from the parent's results. An unreadable
// file gives 0.
double scalar_peer_time(const char *self)
{
    sh(std::string("JSIMD_FORCENONE=1 ") + self + " --scalar-peer " + g_dir + " 1>&2");
    double t = 0;
    std::ifstream(g_dir + "/scalar.txt") >> t;
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--scalar-peer") == 0) {
        // Child: time libjpeg-turbo without SIMD on the parent's file, in the parent's unit.
        g_dir = argv[2];
        // Reads the parent's photo instead of making one, so that both times are for the same
        // bytes.
        inputs().jpeg = read_file(g_dir + "/photo.jpg");
        char arg0[] = "scalar";
        // The closing $ makes the filter match the end of the name.
        char filter[] = "--benchmark_filter=BM_libjpeg_turbo$";
        char *args[] = {arg0, filter, nullptr};
        int n = 2;
        benchmark::RegisterBenchmark("BM_libjpeg_turbo", BM_libjpeg_turbo)->Unit(benchmark::kMillisecond);
        RatioReporter::initialise(&n, args);
        RatioReporter c;
        benchmark::RunSpecifiedBenchmarks(&c);
        std::ofstream(g_dir + "/scalar.txt") << c.time("BM_libjpeg_turbo") << "\n";
        // Returns without removing the folder, which the parent still needs for reading
        // scalar.txt.
        return 0;
    }
    char tmpl[] = "/tmp/quendal-bench.XXXXXX";
    g_dir = mkdtemp(tmpl);
    make_inputs();
    // These names are also the keys for the ratio calls below, so a renamed entry must be changed
    // there too.
    for (auto [name, fn] : std::initializer_list<std::pair<const char *, void (*)(benchmark::State &)>>{
             {"ours/jpeg", BM_ours_jpeg},
             {"libjpeg-turbo/jpeg", BM_libjpeg_turbo},
             {"ours/g4", BM_ours_g4},
             {"libtiff/g4", BM_libtiff_g4},
             {"ours/lzw", BM_ours_lzw},
             {"libtiff/lzw", BM_libtiff_lzw},
             {"ours/packbits", BM_ours_packbits},
             {"libtiff/packbits", BM_libtiff_packbits}})
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->MinTime(0.2);
    RatioReporter::initialise(&argc, argv);
    RatioReporter c;
    benchmark::RunSpecifiedBenchmarks(&c);
    // Must run before the folder is removed, because the child reads photo.jpg from it and writes
    // its time there.
    double scalar = scalar_peer_time(argv[0]);
    c.ratio("libjpeg-turbo", "libjpeg-turbo/jpeg", "ours/jpeg");
    // The scalar time comes from another process, so it is passed as a number. Both times are in
    // milliseconds, the unit set at both registrations; 30 against 20 would give 1.5.
    RatioReporter::ratio("libjpeg-turbo-scalar", scalar, c.time("ours/jpeg"));
    c.ratio("libtiff-g4", "libtiff/g4", "ours/g4");
    c.ratio("libtiff-lzw", "libtiff/lzw", "ours/lzw");
    c.ratio("libtiff-packbits", "libtiff/packbits", "ours/packbits");
    sh("rm -rf " + g_dir);
    return 0;
}
