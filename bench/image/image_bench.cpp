// Times box-average scaling of a 4000 x 3000 RGB image through uiimcp against ImageMagick's
// convert -filter box -resize on the same pixels, single-threaded, in the same run. Ends with
// "ratio imagemagick-box: X" (ImageMagick's time / ours).
//
// Fairness: ImageMagick runs as a separate process on raw rgb: files (no decoding), with
// -limit thread 1 and MAGICK_THREAD_LIMIT=1. Its process start, the read of the 36 MB input
// and the write of the output are timed on their own by the same command with the resize
// replaced by a crop to the output size, and that time is taken off; the crop's own work is
// taken off with it, which leans in ImageMagick's favour. Our side copies from pixels in
// memory to a sink that keeps the rows, so it does no file work at all.
#include "memory_image.h"
#include "bench_ratio.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>

namespace {

constexpr int kWidth = 4000, kHeight = 3000;
// 2.5 times smaller each way: the general averaging path, not the power-of-two one.
constexpr int kOutWidth = 1600, kOutHeight = 1200;

const memimg::Image &input()
{
    static const memimg::Image image = [] {
        memimg::Image im(UI_IM_RGB, kWidth, kHeight);
        uint32_t seed = 12345;
        for (int y = 0; y < kHeight; ++y) {
            uint8_t *p = im.row(y);
            for (int x = 0; x < kWidth; ++x, p += 3) {
                seed = seed * 1664525u + 1013904223u;
                p[0] = uint8_t((x * 255 / kWidth + (seed >> 28)) & 0xFF);
                p[1] = uint8_t((y * 255 / kHeight + (seed >> 24)) & 0xFF);
                p[2] = uint8_t(seed >> 16);
            }
        }
        return im;
    }();
    return image;
}

std::filesystem::path workDir()
{
    static const std::filesystem::path dir = [] {
        char tmpl[] = "/tmp/pelvorn-bench.XXXXXX";
        if (!mkdtemp(tmpl))
            std::abort();
        std::filesystem::path d = tmpl;
        std::ofstream out(d / "in.rgb", std::ios::binary);
        out.write(reinterpret_cast<const char *>(input().pixels.data()),
                  std::streamsize(input().pixels.size()));
        return d;
    }();
    return dir;
}

void BM_UiimcpBoxAverage(benchmark::State &state)
{
    ut_context *cx = utcnc();
    ui_image_layer_start start{};
    uiimlst(cx, &start);
    memimg::Source src;
    src.image = input();
    src.make(cx);
    const ui_image_copy_options options{UI_CPO_MODE | UI_CPO_DITHER, 2, 0, 0};
    const ui_image_rect dst{0, 0, kOutWidth, kOutHeight};
    for (auto _ : state) {
        memimg::Sink sink;
        sink.make(cx);
        if (uiimcp(cx, sink.sink, src.source, &options, nullptr, &dst) != 0 ||
            int(sink.rows.size()) != kOutHeight)
            state.SkipWithError("copy failed");
        benchmark::DoNotOptimize(sink.rows.data());
        uiimkd(cx, sink.sink);
    }
    uiimsd(cx, src.source);
    uiimlsh(cx);
    utcnd(cx);
}

void runConvert(benchmark::State &state, const std::string &operation)
{
    const std::filesystem::path dir = workDir();
    const std::string cmd = "MAGICK_THREAD_LIMIT=1 convert -limit thread 1 -size " +
                            std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -depth 8 rgb:" +
                            (dir / "in.rgb").string() + " " + operation + " -depth 8 rgb:" +
                            (dir / "out.rgb").string();
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("convert failed");
}

void BM_ImageMagickBoxResize(benchmark::State &state)
{
    runConvert(state, "-filter box -resize " + std::to_string(kOutWidth) + "x" +
                          std::to_string(kOutHeight) + "!");
}

void BM_ImageMagickReadWrite(benchmark::State &state)
{
    runConvert(state, "-crop " + std::to_string(kOutWidth) + "x" + std::to_string(kOutHeight) +
                          "+0+0 +repage");
}

BENCHMARK(BM_UiimcpBoxAverage)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ImageMagickBoxResize)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ImageMagickReadWrite)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    RatioReporter::initialise(&argc, argv);
    RatioReporter recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    std::filesystem::remove_all(workDir());
    const double ours = recorder.time("BM_UiimcpBoxAverage");
    const double resize = recorder.time("BM_ImageMagickBoxResize");
    const double io = recorder.time("BM_ImageMagickReadWrite");
    benchmark::Shutdown();
    if (ours <= 0 || resize <= 0 || io <= 0) {
        std::cerr << "bench_image: a run failed; no ratio\n";
        return 1;
    }
    std::cout << "imagemagick resize alone: " << std::fixed << std::setprecision(1) << resize - io
              << " ms, ours: " << ours << " ms\n";
    std::cout.flush();
    RatioReporter::ratio("imagemagick-box", resize - io, ours);
    return 0;
}
