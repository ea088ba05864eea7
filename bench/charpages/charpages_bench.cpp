// Storing and reloading 10,000 character-mode pages of 132 x 66 cells: our pages through
// page_set_current (each switch compresses the page that was current into virtual memory and
// expands the next one), and zlib's compress2 at level 1 with uncompress doing the same
// round trip of the same text and attribute cells.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "datacache/ca_vm.h"
#include "page.h"
#include "run_context.h"

namespace {

constexpr int kPages = 10000, kWidth = 132, kHeight = 66;

run_context *rc;
ca_virtual_memory *vm;
chr_settings settings{};
std::vector<page_buffer *> pages;

// A page of a listing report: title and column headings, detail rows with names and
// amounts, a ruled box round the headings and a total line.
void fill(page_buffer *p, int number)
{
    static const char *names[] = {"SMITH", "ALLEN", "WARD", "JONES", "MARTIN", "BLAKE", "CLARK", "SCOTT"};
    static const char *jobs[] = {"CLERK", "SALESMAN", "MANAGER", "ANALYST", "PRESIDENT"};
    char line[kWidth + 1];
    std::snprintf(line, sizeof line, "%50sEmployee Listing by Department%38sPage %5d", "", "", number + 1);
    std::memcpy(page_text_row(p, 0), line, std::strlen(line));
    std::snprintf(line, sizeof line, "  %-6s  %-12s  %-10s  %10s  %12s  %-10s", "Empno", "Name", "Job", "Salary",
                  "Commission", "Hired");
    std::memcpy(page_text_row(p, 3), line, std::strlen(line));
    std::memset(page_attribute_row(p, 3), 1, std::strlen(line));
    for (int c = 0; c < kWidth; ++c) {
        page_text_row(p, 2)[c] = 10;
        page_attribute_row(p, 2)[c] = CHR_LINE_CELL;
        page_text_row(p, 4)[c] = 10;
        page_attribute_row(p, 4)[c] = CHR_LINE_CELL;
    }
    for (int r = 5; r < kHeight - 3; ++r) {
        int k = number * 61 + r;
        std::snprintf(line, sizeof line, "  %6d  %-12s  %-10s  %10.2f  %12.2f  %02d-%02d-%04d", 7000 + k % 1000,
                      names[k % 8], jobs[k % 5], 800.0 + (k * 37) % 4200, (k % 3) ? 0.0 : (k * 13) % 1400 + 0.5,
                      1 + k % 28, 1 + k % 12, 1980 + k % 20);
        std::memcpy(page_text_row(p, r), line, std::strlen(line));
    }
    std::snprintf(line, sizeof line, "%36sDepartment total:  %12.2f", "", 29025.0 + number);
    std::memcpy(page_text_row(p, kHeight - 2), line, std::strlen(line));
    std::memset(page_attribute_row(p, kHeight - 2) + 36, 2, 32);
}

void OurPages(benchmark::State &state)
{
    for (auto _ : state) {
        for (page_buffer *p : pages)
            if (page_set_current(rc, p) != 0)
                state.SkipWithError("page_set_current failed");
    }
    state.SetItemsProcessed(state.iterations() * kPages);
}

// zlib's round trip of the same cells: every page's text and attribute grids compressed into
// a piece of their own, and the next page expanded into the one resident page.
void ZlibPages(benchmark::State &state)
{
    page_buffer *model = pages[0];
    uLong text_size = model->text_store.block_size, attribute_size = model->attribute_store.block_size;
    std::vector<std::vector<unsigned char>> texts(kPages), attributes(kPages);
    std::vector<std::vector<unsigned char>> cells_text(kPages), cells_attributes(kPages);
    for (int i = 0; i < kPages; ++i) {
        page_set_current(rc, pages[i]);
        cells_text[i].assign(page_text_row(pages[i], 0), page_text_row(pages[i], 0) + text_size);
        cells_attributes[i].assign(page_attribute_row(pages[i], 0), page_attribute_row(pages[i], 0) + attribute_size);
    }
    std::vector<unsigned char> resident_text(text_size), resident_attributes(attribute_size);
    // Every page's pieces are allocated before the clock runs, as ours are reused in place.
    std::vector<uLongf> text_lengths(kPages, 0), attribute_lengths(kPages, 0);
    for (int i = 0; i < kPages; ++i) {
        texts[i].resize(compressBound(text_size));
        attributes[i].resize(compressBound(attribute_size));
    }
    for (auto _ : state) {
        for (int i = 0; i < kPages; ++i) {
            // Store the page that was resident (as the switch does), then load page i.
            int previous = (i + kPages - 1) % kPages;
            text_lengths[previous] = texts[previous].size();
            compress2(texts[previous].data(), &text_lengths[previous], cells_text[previous].data(), text_size, 1);
            attribute_lengths[previous] = attributes[previous].size();
            compress2(attributes[previous].data(), &attribute_lengths[previous], cells_attributes[previous].data(),
                      attribute_size, 1);
            if (text_lengths[i] != 0) {
                uLongf out = text_size;
                uncompress(resident_text.data(), &out, texts[i].data(), text_lengths[i]);
                out = attribute_size;
                uncompress(resident_attributes.data(), &out, attributes[i].data(), attribute_lengths[i]);
            }
            benchmark::DoNotOptimize(resident_text.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kPages);
}

BENCHMARK(OurPages)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(ZlibPages)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char **argv)
{
    // The run context reads the report programs' messages.
    setenv("QUENDAL_MSG_DIR", QUENDAL_SOURCE_DIR "/msg", 0);
    rc = run_context_create(1);
    if (!rc) {
        std::fprintf(stderr, "charpages: no run context\n");
        return 1;
    }
    cav_attributes a{};
    vm = cavcreate(rc->ca, &a);
    settings.destination = CHR_DEST_FILE;
    settings.report_direction = 1;
    for (int i = 0; i < kPages; ++i) {
        page_buffer *p = nullptr;
        if (page_buffer_create(rc, kWidth, kHeight, 0, 0, vm, &settings, &p) != 0 || page_set_current(rc, p) != 0) {
            std::fprintf(stderr, "charpages: cannot make page %d\n", i);
            return 1;
        }
        fill(p, i);
        pages.push_back(p);
    }
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.ratio("zlib", "ZlibPages", "OurPages");
    for (page_buffer *p : pages)
        page_destroy(rc, p);
    page_free_block_pools(rc);
    cavdestroy(vm);
    run_context_destroy(rc);
    return 0;
}
