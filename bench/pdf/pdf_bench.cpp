// The PDF writer on a 1,000-page three-column report of text and rules (each page: three
// columns of a bold heading and 55 lines of text, a rule under every fifth line), against
// libharu and reportlab's canvas drawing the same pages, each writing an uncompressed file.
// Each side runs five times; the medians make the closing lines
// "ratio libharu: X" and "ratio reportlab: X" (X the peer's time divided by ours).
#include "bench_ratio.h"
#include "pdf_writer.h"

#include <benchmark/benchmark.h>
#include <hpdf.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Draws one report layout with three PDF producers and times each through to its saved file. The
// two C++ sides take their strings from item and heading and use matching positions, one measured
// down from the page's top and the other up from its bottom. reportlab runs as a separate process
// that is told the page, column and line counts. main sets g_dir before the benchmarks run, as
// each builds its output path from it.
constexpr int kPages = 1000, kColumns = 3, kLines = 55;
std::string g_dir;

std::string item(int page, int column, int line)
{
    char text[64];
    std::snprintf(text, sizeof text, "Item %05d  (%d.%02d)", page * 1000 + column * 100 + line, line * 37, line);
    return text;
}

// The loops count from 0 and the text from 1, so page 0, column 2 reads "Column 3 of page 1".
std::string heading(int page, int column)
{
    char text[64];
    std::snprintf(text, sizeof text, "Column %d of page %d", column + 1, page + 1);
    return text;
}

// Layout units (8192 per inch) of a point measured from the page's top.
int32_t layout(double points)
{
    // The cast drops the fraction: 36 points are exactly 4096 units, while the half-point rule
    // height of 56.9 becomes 56.
    return static_cast<int32_t>(points * 8192 / 72);
}

// A position takes two steps: layout turns points into layout units, and the pdf_map calls turn
// those into the values the drawing calls take. pdf_set_units therefore comes before the first
// mapping on each page.
void BM_ours(benchmark::State &state)
{
    ca_context *ctx = caxcreate(nullptr);
    std::string path = g_dir + "/ours.pdf";
    const pdf_box letter{0, 0, 612, 792};
    pdf_toolkit_font bold{"Times New Roman", 1000, 0, 7}, plain{"Helvetica", 800, 0, 4};
    for (auto _ : state) {
        pdf_writer *w = nullptr;
        pdf_writer_create(ctx, nullptr, nullptr, &w);
        pdf_writer_set_name(w, path.c_str());
        for (int p = 0; p < kPages; ++p) {
            pdf_begin_page(w, &letter, &letter);
            pdf_set_units(w, 1800, 1, letter.height);
            // Both references are declared afresh and filled again on each page, so none is
            // carried from one page to the next.
            pdf_font_ref b{}, f{};
            pdf_register_font(w, &bold, &b);
            pdf_register_font(w, &plain, &f);
            for (int c = 0; c < kColumns; ++c) {
                // Columns start at 36, 222 and 408 points. A rule is 170 wide, which leaves 16
                // points before the next column.
                double x = 36 + c * 186;
                std::string h = heading(p, c);
                pdf_show_text(w, h.data(), h.size(), b, {pdf_map_x(w, layout(x)), pdf_map_y(w, layout(42))});
                for (int l = 0; l < kLines; ++l) {
                    double y = 56 + l * 12;
                    std::string t = item(p, c, l);
                    pdf_show_text(w, t.data(), t.size(), f, {pdf_map_x(w, layout(x)), pdf_map_y(w, layout(y))});
                    if (l % 5 == 4) {
                        pdf_box rule{layout(x), layout(y + 3), layout(170), layout(0.5)}, mapped;
                        pdf_map_rect(w, &rule, &mapped);
                        pdf_set_fill_color(w, {0, 0, 0});
                        pdf_rect_path(w, &mapped, PDF_PAINT_FILL, 1);
                    }
                }
            }
            pdf_end_page(w);
        }
        // SkipWithError does not leave the loop body, so the writer is still destroyed after a
        // failure.
        if (pdf_finish_document(w) != 0)
            state.SkipWithError("the PDF writer failed");
        pdf_writer_destroy(w);
    }
    caxdestroy(ctx);
}

// Uses PDF's own coordinates, which rise from the bottom of the page: the heading's 42 points from
// the top become 792 - 42 = 750, and the first line's 56 become 736.
void BM_libharu(benchmark::State &state)
{
    std::string path = g_dir + "/libharu.pdf";
    for (auto _ : state) {
        HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
        HPDF_SetCompressionMode(pdf, HPDF_COMP_NONE);
        HPDF_Font bold = HPDF_GetFont(pdf, "Times-Bold", nullptr);
        HPDF_Font plain = HPDF_GetFont(pdf, "Helvetica", nullptr);
        for (int p = 0; p < kPages; ++p) {
            HPDF_Page page = HPDF_AddPage(pdf);
            HPDF_Page_SetWidth(page, 612);
            HPDF_Page_SetHeight(page, 792);
            for (int c = 0; c < kColumns; ++c) {
                double x = 36 + c * 186;
                HPDF_Page_BeginText(page);
                HPDF_Page_SetFontAndSize(page, bold, 10);
                HPDF_Page_TextOut(page, HPDF_REAL(x), 750, heading(p, c).c_str());
                HPDF_Page_SetFontAndSize(page, plain, 8);
                for (int l = 0; l < kLines; ++l)
                    HPDF_Page_TextOut(page, HPDF_REAL(x), HPDF_REAL(736 - l * 12), item(p, c, l).c_str());
                // libharu takes path drawing only outside a text block, so a column's rules wait
                // for its text to end and get a loop of their own.
                HPDF_Page_EndText(page);
                for (int l = 4; l < kLines; l += 5) {
                    HPDF_Page_Rectangle(page, HPDF_REAL(x), HPDF_REAL(736 - l * 12 - 3), 170, 0.5f);
                    HPDF_Page_Fill(page);
                }
            }
        }
        if (HPDF_SaveToFile(pdf, path.c_str()) != HPDF_OK)
            state.SkipWithError("libharu failed");
        HPDF_Free(pdf);
    }
}

// reportlab runs in its own interpreter; the script times its drawing and saving, so the
// interpreter's start is not charged to it.
void BM_reportlab(benchmark::State &state)
{
    std::string command = std::string("/usr/bin/python3 ") + QUENDAL_SOURCE_DIR + "/bench/pdf/report_canvas.py " +
                          g_dir + "/reportlab.pdf " + std::to_string(kPages) + " " + std::to_string(kColumns) + " " +
                          std::to_string(kLines);
    for (auto _ : state) {
        // popen starts a shell, which can succeed even when the interpreter or reportlab is
        // missing. Failure then shows as no number to read, which is why the fscanf result is
        // tested too.
        FILE *p = popen(command.c_str(), "r");
        double seconds = 0;
        if (!p || std::fscanf(p, "%lf", &seconds) != 1) {
            state.SkipWithError("reportlab did not run (python3-reportlab from scripts/setup)");
            if (p)
                pclose(p);
            break;
        }
        pclose(p);
        state.SetIterationTime(seconds);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // mkdtemp writes the finished name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/quendal-bench-pdf.XXXXXX";
    g_dir = mkdtemp(tmpl);
    benchmark::RegisterBenchmark("ours/pdf", BM_ours)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("libharu/pdf", BM_libharu)->Unit(benchmark::kMillisecond)->Iterations(1);
    // UseManualTime makes the seconds given to SetIterationTime count, in place of the time spent
    // around the child process.
    benchmark::RegisterBenchmark("reportlab/pdf", BM_reportlab)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
    RatioReporter::initialise(&argc, argv);
    RatioReporter c;
    benchmark::RunSpecifiedBenchmarks(&c);
    c.ratio("libharu", "libharu/pdf", "ours/pdf");
    c.ratio("reportlab", "reportlab/pdf", "ours/pdf");
    std::system(("rm -rf " + g_dir).c_str());
    return 0;
}
