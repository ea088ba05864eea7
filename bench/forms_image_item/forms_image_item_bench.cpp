// Showing a 4000 x 3000 JPEG value in a 400 x 300 image item at ADJUST: the row decodes the
// record's file, the viewer takes the picture and scales it to its zoom (25 percent) when it is
// painted (the viewer keeps its zoom at 12 percent at least, so the picture is made 480 x 360). ImageMagick's convert decodes and resizes the same file to 400 x 300 into a pipe, as
// a process of its own. Ends with "ratio imagemagick: X".
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "ict.h"
#include "iffix.h"
#include "iffrf_values.h"
#include "iftbf.h"
#include "item_types.h"
#include "iw.h"
#include "kolvane.h"
#include "media_items.h"
#include "mm_image_viewer.h"
#include "mm_widgets.h"
#include "win.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// A form with one image item is built, loaded and shown before the clock starts, so the timed
// rounds cover only giving the item its JPEG and painting it. Each round clears the value, assigns
// the bytes held in memory, dispatches the waiting window messages and then asks the viewer what
// it holds. The other side runs convert on the file those bytes came from. main therefore makes
// the file and fills both strings before any benchmark runs.
std::string jpeg_path;
std::string jpeg_bytes;

// The constructor returns early when a step fails and leaves ready false. The destructor still
// runs then, so it tests what was reached rather than ready.
struct form_with_image {
    forms_contexts f;
    forms_scratch scratch;
    ifxc run{};
    iffm *form = nullptr;
    sif_image *image = nullptr;
    iffi_item *item = nullptr;
    ifrc_record *record = nullptr;
    bool ready = false;
    form_with_image()
    {
        // The last argument, 0, keeps a value already in the environment. The variable is set
        // before the UI starts.
        setenv("mm20", MMMW_SHARE, 0);
        if (!f.ready() || icvbaf_start_ui(f.common, 0x36F, 0, nullptr, "Bench", nullptr, nullptr, 1) != 0) return;
        pifgc c = f.engine;
        iw_register_item_types(c, 1);
        c->current_run = &run;
        form_item_desc i;
        i.name = "PIC", i.kind = IFFI_IMAGE, i.datatype = ICT_IMAGE, i.width = 1, i.canvas = "MAIN";
        i.display_width = 400, i.display_height = 300, i.type_flags = 1;
        form_desc desc;
        desc.windows = {{"ROOT_WINDOW", "Bench", 0x800 | 0x2000, 0, 0, 640, 480}};
        desc.canvases = {{"MAIN", 0x2 | 0x4, 640, 480, 1}};
        form_block_desc b;
        b.name = "B";
        b.items = {i};
        desc.blocks = {b};
        const std::string path = module_writer().form(desc).write(scratch.path("bench.fmx"));
        if (iffix_load_form(c, &form, &image, path.c_str(), &run) != 0) return;
        c->ifgc_cfm = form;
        // No query runs here, so the block's one record is made by hand and set as current; show
        // puts its values into it.
        record = iftbf_create_record(c, form->blocks, nullptr, 1);
        if (!record) return;
        form->blocks->runtime->current = record;
        item = form->blocks->items;
        // The item's widgets are created before the viewer is asked for, and a null viewer ends
        // the set-up.
        for (iwvch &v : form->screen->canvases) iwwn_create_item_widgets(c, &v);
        ui_view *viewer = iwim_row_viewer(c, item, 0);
        if (!viewer) return;
        ui_view_attrs size{};
        // At this size the picture would fit at 10 percent (400 of 4000, 300 of 3000), which is
        // below the viewer's least zoom; that is why show expects 12.
        size.mask = UIVA_SIZE, size.width = 400, size.height = 300;
        uivws(f.common->application, viewer, &size);
        iwwnx_show_window(c, &form->screen->windows[0], 1);
        iwwnx_show_pending_windows(c);
        for (iwvch &v : form->screen->canvases) iwwn_show_view(c, &v, 1);
        ready = true;
    }
    ~form_with_image()
    {
        // The form is closed while the UI is still up, and the UI is shut down last.
        if (form) iffix_close_form(f.engine, form);
        if (f.common && f.common->application && mmmw_direction(f.common->application) != 0)
            mmmwsd(f.common->application);
        if (f.common) icvbaf_shutdown_ui(f.common);
    }
    // The value given to the record and shown: decoded, taken by the viewer, painted at its zoom.
    bool show()
    {
        pifgc c = f.engine;
        // Clearing the value and updating the widget first lets the second and third rounds start
        // from an empty item, as the first did.
        iffrf_clear_value(c, record, 0, item, 6);
        iwwn_set_widget(c, item);
        iffrf_assign_value(c, record, 0, item, jpeg_bytes.data(), jpeg_bytes.size(), 4);
        iffix_item_type_of(c, item)->invalidate_row(c, record, item, 0);
        iwwn_set_widget(c, item);
        win_msg m{};
        // The loop ends when no message is waiting; the limit of 1000 keeps a window that goes on
        // posting messages from hanging the run.
        for (int k = 0; k < 1000 && win_peek(&m, 0, 0, 1); ++k) win_dispatch(&m);
        mmiv_attributes a{};
        a.mask = MMIV_ZOOM;
        return mmivg(f.common->application, iwim_row_viewer(c, item, 0), &a) == 0 && a.zoom == 12 &&
               a.picture_width == 4000 && a.picture_height == 3000;
    }
};

void BM_ImageItem(benchmark::State &state)
{
    form_with_image x;
    if (!x.ready) {
        state.SkipWithError("the form did not load");
        return;
    }
    for (auto _ : state)
        if (!x.show()) {
            state.SkipWithError("the picture was not shown at its zoom");
            return;
        }
}
BENCHMARK(BM_ImageItem)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImageMagick(benchmark::State &state)
{
    // ppm:- writes plain pixels to standard output, so no JPEG encoding or output file adds to
    // convert's time.
    const std::string command = "convert " + jpeg_path + " -resize 400x300 ppm:- > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("convert failed");
            return;
        }
}
BENCHMARK(BM_ImageMagick)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    RatioReporter::initialise(&argc, argv);
    char folder[] = "/tmp/forms-image-bench-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    jpeg_path = std::string(folder) + "/in.jpg";
    // The fixed seed asks for the same plasma picture on every run, so times can be compared
    // between runs.
    if (std::system(("convert -size 4000x3000 -seed 11 plasma:fractal -quality 90 " + jpeg_path).c_str()) != 0)
        return 1;
    std::ifstream in(jpeg_path, std::ios::binary);
    jpeg_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("imagemagick", "BM_ImageMagick", "BM_ImageItem");
    // The file goes first because rmdir removes only an empty folder.
    std::remove(jpeg_path.c_str());
    rmdir(folder);
    benchmark::Shutdown();
    return 0;
}
