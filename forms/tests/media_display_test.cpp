// The media items on a private X server: a form with an image item at CROP, one at ADJUST, a
// chart item and an OLE container item (a container view of the toolkit's OLE container) whose
// object caches a bitmap presentation shows on the screen what its headless raster holds, and
// that is the reviewed picture.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "embedded_object.h"
#include "hfk_objects.h"
#include "ict.h"
#include "iffix.h"
#include "iffrf_values.h"
#include "iftbf.h"
#include "ifzmac.h"
#include "item_types.h"
#include "kestrum.h"
#include "iw.h"
#include "kolvane.h"
#include "media_items.h"
#include "mm_widgets.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "win.h"
#include "win_dc.h"
#include "xvfb_server.h"

namespace {

// Describes one media item of the row. Each is 96 x 72 at y 10, and the test places them at x 10,
// 116, 222 and 328, so neighbours stand 10 apart (10 + 96 = 106) and the last ends at 424, inside
// the 436 x 100 window. The sizing value goes into type_flags: 0 for CROP, 1 for ADJUST.
form_item_desc media(const char *name, uint32_t kind, uint32_t datatype, uint32_t sizing, uint32_t x)
{
    form_item_desc i;
    i.name = name, i.kind = kind, i.datatype = datatype, i.width = 1, i.canvas = "MAIN";
    i.x = x, i.y = 10, i.display_width = 96, i.display_height = 72, i.type_flags = sizing;
    return i;
}

TEST(MediaOnADisplay, ImagesAChartAndAnEmbeddedObjectShowTheirRasterAndTheReviewedPicture)
{
    ASSERT_EQ(test_display().error, "");
    forms_contexts f;
    forms_scratch scratch;
    ASSERT_TRUE(f.ready());
    pifgc c = f.engine;
    ASSERT_EQ(icvbaf_start_ui(f.common, 0x36F, 0, nullptr, "Media", nullptr, nullptr, 1), 0);
    iw_register_item_types(c, 1);
    ifxc run{};
    // The engine keeps a pointer to this local, so it has to live until the form is closed at the
    // end of the test.
    c->current_run = &run;
    form_desc desc;
    desc.windows = {{"ROOT_WINDOW", "Media Items", 0x800 | 0x2000, 0, 0, 436, 100}};
    desc.canvases = {{"MAIN", 0x2 | 0x4, 436, 100, 1}};
    form_block_desc b;
    b.name = "B";
    b.items = {media("CROPPED", IFFI_IMAGE, ICT_IMAGE, 0, 10), media("FITTED", IFFI_IMAGE, ICT_IMAGE, 1, 116),
               media("CHART", IFFI_CHART_ITEM, ICT_GRAPHICS, 0, 222),
               media("DOC", IFFI_OLE_CONTAINER, ICT_OLE, 0, 328)};
    desc.blocks = {b};
    const std::string path = module_writer().form(desc).write(scratch.path("media.fmx"));
    iffm *form = nullptr;
    sif_image *image = nullptr;
    ASSERT_EQ(iffix_load_form(c, &form, &image, path.c_str(), &run), 0) << c->last_message;
    c->ifgc_cfm = form;
    ifrc_record *record = iftbf_create_record(c, form->blocks, nullptr, 1);
    ASSERT_NE(record, nullptr);
    form->blocks->runtime->current = record;
    // The four names rely on the block's list holding the items in the order in which b.items gave
    // them.
    iffi_item *cropped = form->blocks->items, *fitted = cropped->next, *chart = fitted->next, *doc = chart->next;
    // Pictures made by ImageMagick: a plasma larger than the viewer, cut at CROP and fitted at
    // ADJUST.
    const std::string file = scratch.path("plasma.tif");
    // The fixed seed gives the same plasma on each run, which the comparison with the stored
    // reference picture depends on. The echoed ok appears only if convert succeeded, so the output
    // alone tells success.
    ASSERT_EQ(run_command("convert -size 200x150 -seed 5 plasma:fractal -depth 8 -type TrueColor " + file +
                          " && echo ok"),
              "ok\n");
    std::string bytes = run_command("cat " + file);
    for (iffi_item *i : {cropped, fitted}) iffrf_assign_value(c, record, 0, i, bytes.data(), bytes.size(), 4);
    // An embedded object whose storage caches ImageMagick's bitmap as its presentation.
    const std::string bmp = scratch.path("mark.bmp");
    ASSERT_EQ(run_command("convert -size 60x40 gradient:gold-navy -type TrueColor BMP3:" + bmp + " && echo ok"), "ok\n");
    // A BMP file opens with a 14-byte file header. Cutting it off leaves the device-independent
    // bitmap, whose size of 60 x 40 is passed beside it.
    const std::string object = embedded_picture_object(run_command("cat " + bmp).substr(14), 60, 40);
    iffrf_assign_value(c, record, 0, doc, object.data(), object.size(), 4);
    vg_context *g = iwca_graphics(c, chart);
    ASSERT_NE(g, nullptr);
    vgog_record gr{};
    gr.base.mask = 0x80;
    gr.base.cls = VG_CLASS_GROUP;
    vg_object *group = nullptr;
    // Both top bits of the status have to be clear, so a warning from the graphics library fails
    // the test as an error does.
    ASSERT_EQ(vg_create(g, &group, &gr) & 0xC0000000u, 0u);
    std::vector<vg_object *> members;
    for (int k = 0; k < 4; ++k) {
        vgor_record r{};
        r.header.base.mask = 0x80;
        r.header.base.cls = VG_CLASS_RECTANGLE;
        r.mask = 0x1;
        // The boxes step by 1536 across and 1024 down while each is 4096 x 2048, so neighbours
        // overlap: the first lies at (1024, 1024), the fourth at (5632, 4096).
        r.box = vg_rect{1024 + k * 1536, 1024 + k * 1024, 4096, 2048};
        vg_object *o = nullptr;
        ASSERT_EQ(vg_create(g, &o, &r) & 0xC0000000u, 0u);
        members.push_back(o);
    }
    ASSERT_EQ(vgogsa(g, group, members.data(), int32_t(members.size()), 0), 0u);
    iwca_value drawing{group};
    ASSERT_EQ(iwca_store_drawing(c, chart, record, &drawing), 0);
    for (iwvch &v : form->screen->canvases) iwwn_create_item_widgets(c, &v);
    form->blocks->pending_state |= 0x8000;
    ifxc_sync_blocks(c, form->blocks, 1);
    iwwnx_show_window(c, &form->screen->windows[0], 1);
    iwwnx_show_pending_windows(c);
    for (iwvch &v : form->screen->canvases) iwwn_show_view(c, &v, 1);
    ut_context *tk = f.common->application;
    // The embedded object's row is a view of the toolkit's OLE container, holding the object.
    ui_view *container = iffix_item_type_of(c, doc)->row_widget(c, record, doc, 0);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(uivwgc(tk, container), uidcvc(tk));
    EXPECT_NE(iwol_row_tenant(c, doc, 0), nullptr);
    // Runs the message queue in 20 rounds with 10 ms between them, about 0.2 s at least, so that
    // messages arriving late from the X server are handled too. The limit of 1000 per round keeps
    // a steady flow of messages from holding the test for good.
    auto pump = [&] {
        win_msg m{};
        for (int i = 0; i < 20; ++i) {
            for (int k = 0; k < 1000 && win_peek(&m, 0, 0, 1); ++k) win_dispatch(&m);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    // xdotool waits for a visible window of exactly this title, and timeout ends the wait after 20
    // seconds. One id without its newline is kept because it is spliced into the import command
    // below.
    const std::string id =
        run_command("timeout 20 xdotool search --sync --onlyvisible --name '^Media Items$' | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty()) << "no window appeared";
    pump();
    TemporaryFolder folder("fmedia-display");
    const std::string raster = folder.file("raster.png"), shot = folder.file("shot.png");
    auto *system = static_cast<win_window *>(ui0mgwh(tk, form->screen->windows[0].window));
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(win_dc_write_png(win_window_raster(system), raster.c_str()), 0);
    int status = 0;
    run_command("import -window " + id + " png:" + shot, &status);
    ASSERT_EQ(status, 0);
    const std::string size = run_command("identify -format '%wx%h' " + raster);
    // The screen shot is cut to the raster's size before the two are compared, and +repage drops
    // the offset the crop leaves. AE counts differing pixels, which compare writes to stderr,
    // hence the redirection; "0" asks for an exact match.
    EXPECT_EQ(run_command("convert " + shot + " -crop " + size + "+0+0 +repage png:- | compare -metric AE " + raster +
                          " - null: 2>&1"),
              "0");
    EXPECT_EQ(run_command("compare -metric AE " + raster + " " + std::string(REFERENCES) + "/media_items.png null: 2>&1"), "0");
    // The record's drawing taken away, the chart's exposed row is its background alone: the
    // old rectangles do not stay on the screen.
    const iwca_value none{};
    ASSERT_EQ(iwca_store_drawing(c, chart, record, &none), 0);
    form->blocks->pending_state |= 0x8000;
    ifxc_sync_blocks(c, form->blocks, 1);
    pump();
    const std::string cleared = folder.file("cleared.png");
    ASSERT_EQ(win_dc_write_png(win_window_raster(system), cleared.c_str()), 0);
    // The cut lies 3 pixels inside the chart item on each side: 222 + 3 = 225, 10 + 3 = 13, 96 - 6
    // = 90 and 72 - 6 = 66, so its border is left out. The %k format prints the number of distinct
    // colours, and 1 means that nothing but background remains.
    EXPECT_EQ(run_command("convert " + cleared + " -crop 90x66+225+13 +repage -format %k info:"), "1") << cleared;
    // The test still owns the drawing it stored and frees it through g, before the form and the
    // toolkit are shut down.
    iwca_value_free(g, nullptr, &drawing);
    iffix_close_form(c, form);
    if (mmmw_direction(tk) != 0) mmmwsd(tk);
    icvbaf_shutdown_ui(f.common);
}

} // namespace
