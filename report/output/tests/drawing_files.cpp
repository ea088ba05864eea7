// Writes a red box as a metafile (the graphics library's CGM writer) and as a drawing file (a
// store file of the drawing store) for the runner's linked-file tests:
//   drawing_files METAFILE DRAWINGFILE [TEXT]
// With TEXT the drawing file also holds that line in black Courier New, below the box.
// The box is filled solid red, red being colour index 2 of the palette it is drawn with (black,
// white, red) and solid fill pattern 1, as they are in the report's page context.
#include <cstdio>
#include <vector>

#include "cgm.h"
#include "hfk_objects.h"
#include "kolvane.h"
#include "langsupport.h"
#include "ros.h"
#include "ut_context.h"
#include "vgit.h"

namespace {

// Returns 1 so that main can print the reason and end with a failing exit status in one return
// statement.
int fail(const char *what)
{
    std::fprintf(stderr, "drawing_files: %s\n", what);
    return 1;
}

}  // namespace

// Starts the toolkit, store and language, builds a drawing context over them, then a group holding
// the box. The context keeps pointers to locals of main (palette record, colour indexes, pattern
// names, language memory), so these must outlive every call that takes it.
int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4)
        return fail("usage: drawing_files METAFILE DRAWINGFILE [TEXT]");
    ut_context *toolkit = utcnc();
    if (!toolkit || ssuiapst(7, 0, 1) != 0 || uiapst(toolkit, nullptr) != 0)
        return fail("no toolkit");
    ros_options store{};
    store.mask = rosOPT_FLAGS;
    store.flags = rosBE_FILE;
    if (rosini(toolkit, &store) != 1)
        return fail("no object store");
    // The language environment's size is known only at run time, so it is built inside this
    // buffer, which must not be resized while env is in use.
    std::vector<unsigned char> env_memory(ls_env_size() + 64);
    auto *env = reinterpret_cast<ls_env *>(env_memory.data());
    if (ls_env_init(env, "AMERICAN_AMERICA.WE8ISO8859P1") != 0)
        return fail("no language");

    vg_context ctx{};
    vg_context_over_toolkit(&ctx, toolkit);
    ctx.util.language = ls_env_default_handle(env);
    ctx.util.language_env = env;
    const char *const patterns[3] = {"transparent", "solid", nullptr};
    ctx.util.pattern_names = patterns;
    ctx.util.pattern_count = 2;
    ui_colour table[3] = {};
    const uint16_t rgb[3][3] = {{0, 0, 0}, {0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFF, 0, 0}};
    ui_colour *pointers[3];
    int32_t indexes[3];
    // The index table maps each colour to itself: fill colour 2 looks up indexes[2], which is 2,
    // the palette entry with red 0xFFFF and green and blue 0.
    for (int i = 0; i < 3; ++i) {
        table[i].mask = 2;
        table[i].red = rgb[i][0];
        table[i].green = rgb[i][1];
        table[i].blue = rgb[i][2];
        pointers[i] = &table[i];
        indexes[i] = i;
    }
    ui_palette_request request{1, pointers, 3};
    ui_palette *palette = uicpc(toolkit, &request);
    if (!palette)
        return fail("no palette");
    vg_palette palette_record{};
    palette_record.colour_map = palette;
    ctx.palette = &palette_record;
    ctx.util.colour_values = indexes;
    ctx.util.colour_count = 3;

    vgor_record r{};
    r.header.base.mask = 0x80;
    r.header.base.cls = VG_CLASS_RECTANGLE;
    r.header.mask = 0x1FD;
    r.header.edge_colour = r.header.fill_colour = 2;
    r.header.edge_pattern = r.header.fill_pattern = 1;
    r.mask = 0x1;
    r.box = {8192, 8192, 16384, 8192};
    vg_object *box = nullptr, *root = nullptr;
    vgog_record g{};
    g.base.mask = 0x80;
    g.base.cls = VG_CLASS_GROUP;
    // A create call has failed when either of the top two bits of its status is set, so a status
    // of 1 passes and 0x40000000 does not. The box must exist before it is put into the group at
    // position 0.
    if ((vg_create(&ctx, &box, &r) & 0xC0000000u) || (vg_create(&ctx, &root, &g) & 0xC0000000u) ||
        vgogsa(&ctx, root, &box, 1, 0) != 0)
        return fail("no drawing");
    const int32_t page[2] = {8, 11};
    // The metafile is written before any text joins the group, so it holds the box alone even when
    // TEXT is given.
    if (vgbxcx(&ctx, page, 0, argv[1], root, 16) != 0)
        return fail("the metafile was not written");
    if (argc == 4) {
        char face[] = "Courier New";
        ui_font_request font_request{};
        font_request.mask = UIFNR_FACE | UIFNR_SIZE;
        font_request.face = {face, -1, 0};
        font_request.size = 1000;
        // Face and size repeat those of the font request above and must change together with them.
        vg_font_description description{};
        description.mask = 0x2 | 0x4;
        description.face = {face, -1, 0};
        description.size = 1000;
        ui_font *font = uifnlk(toolkit, &font_request);
        vgot_attribute_line *lines = nullptr;
        uint32_t count = 0;
        if (!font || vgottc(&ctx, argv[3], font, &description, 0, &lines, &count) != 0)
            return fail("no text");
        vgot_record t{};
        t.header.base.mask = 0x80;
        t.header.base.cls = VG_CLASS_TEXT;
        t.header.mask = 0x10 | 0x80;
        t.header.edge_pattern = t.header.fill_pattern = 255;
        t.mask = 0x1 | 0x2 | 0x8;
        t.lines = lines;
        t.line_count = count;
        t.anchor = {8192, 24576};
        t.colour = -1;
        vg_object *text = nullptr;
        // The text goes in at position 1, after the box. The result is held in a flag so that
        // vgotcf gets the record on success and failure alike, before the return below.
        const bool made = !(vg_create(&ctx, &text, &t) & 0xC0000000u) && vgogsa(&ctx, root, &text, 1, 1) == 0;
        vgotcf(&ctx, &t);
        if (!made)
            return fail("no text in the drawing");
    }
    vgit_location location{};
    location.kind = VGIT_FILE_STORE;
    location.file_name = argv[2];
    char name[] = "drawing";
    const vg_string drawing{name, -1, 0};
    if (vgitsvg(&ctx, &location, &drawing, root) != 0)
        return fail("the drawing file was not written");
    // Teardown runs from the drawing to what it was built on: objects while their context still
    // works, then the context before the palette it points to, and the toolkit last.
    vg_destroy(&ctx, root);
    vgfnde(&ctx);
    uicpd(toolkit, palette);
    ls_env_end(env);
    rostrm(toolkit);
    // The slot is read afresh after each call, so the loop ends once no application is left in it.
    while (toolkit->slot[UT_SLOT_APPLICATION])
        uiapsh(toolkit);
    utcnd(toolkit);
    return 0;
}
