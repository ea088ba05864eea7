// Times opening a window of 1,000 text fields (create, lay out, show, first paint) made
// rendered, against the same window of windowed fields, each with a control of its own, in
// the same run. Ends with "ratio windowed: X".
#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include <cstdio>
#include <cstring>

#include "gui_internal.h"
#include "kolvane.h"
#include "ut_context.h"

namespace {

// Both benchmarks call one routine with a flag that becomes each field's rendered attribute, so
// nothing else differs between them. The routine sets the context up once, outside the clock; each
// iteration then makes a popup with a mapped panel, puts the fields on it, shows it and calls
// uiwsrnb. Closing the window falls outside the time. main compares the two sides once both have
// run.
constexpr int FIELDS = 1000;

void open_window(benchmark::State &state, int32_t rendered)
{
    ut_context *context = utcnc();
    ssuiapst(1, 0, 1);
    uiapst(context, nullptr);
    uiwsst(context, nullptr);
    ui_window *root = nullptr;
    uiwsgr(context, &root);
    int quit = 0;
    for (auto _ : state) {
        ui_window *window = uiwnzCreatePopup(context, 2, "Form", 1000, 800);
        ui_view_attrs panel_attrs{};
        panel_attrs.mask = UIVA_POSITION | UIVA_SIZE | UIVA_MASK2;
        panel_attrs.width = 1000;
        panel_attrs.height = 800;
        panel_attrs.mask2 = UIVA2_MAPPED;
        panel_attrs.mapped = 1;
        ui_view *panel = uivwc(context, uidnvc(), window->content, &panel_attrs, nullptr);
        char text[16];
        for (int i = 0; i < FIELDS; ++i) {
            std::snprintf(text, sizeof text, "value %d", i);
            ui_field_attrs attrs{};
            attrs.mask = 0x20 | 0x1000;
            attrs.value = ui_string{text, int32_t(std::strlen(text)), 0};
            attrs.rendered = rendered;
            ui_view_attrs place{};
            place.mask = UIVA_POSITION | UIVA_SIZE | UIVA_MASK2;
            // Ten columns of 100 by a hundred rows of 8 fill the 1000 x 800 panel exactly: field
            // 999 lands at x 900, y 792, and ends at y 800.
            place.x = int16_t((i % 10) * 100);
            place.y = int16_t((i / 10) * 8);
            place.width = 96;
            place.height = 8;
            place.mask2 = UIVA2_MAPPED;
            place.mapped = 1;
            if (!uific(context, panel, &place, &attrs))
                state.SkipWithError("a field could not be made");
        }
        uiwnsh(context, window);
        uiwsrnb(context, &quit);
        // The window is closed in every iteration so that windows do not pile up, with the clock
        // stopped, since only opening is measured.
        state.PauseTiming();
        uiwnzCloseWindow(context, window);
        uiwsrnb(context, &quit);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * FIELDS);
    // Shutdown runs in the reverse order of the set-up above.
    uiwssh(context);
    uiapsh(context);
    utcnd(context);
}

void BM_RenderedFields(benchmark::State &state)
{
    open_window(state, 1);
}

void BM_WindowedFields(benchmark::State &state)
{
    open_window(state, 0);
}

BENCHMARK(BM_RenderedFields)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WindowedFields)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv)
{
    RatioReporter::initialise(&argc, argv);
    RatioReporter recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    // The strings repeat the function names given to BENCHMARK, so a renamed function has to be
    // renamed here too.
    recorder.ratio("windowed", "BM_WindowedFields", "BM_RenderedFields");
    benchmark::Shutdown();
    return 0;
}
