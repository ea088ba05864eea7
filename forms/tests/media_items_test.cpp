// The image items of a form loaded from a module with the toolkit running headless: pictures
// made by ImageMagick shown in their viewers at the sizing style's zoom, the shown pixels
// against the file, edits by paste committed as TIFF files that tiffinfo and compare accept,
// the value comparison in chunks, the rows' sensitivity, and images queried from and committed
// to SQLite (readfile, writefile) and PostgreSQL (bytea).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "forms/module_writer.h"
#include "hfk_objects.h"
#include "forms/test_host.h"
#include "ic.h"
#include "iccd.h"
#include "ifksql.h"
#include "precomp.h"
#include "ict.h"
#include "iffix.h"
#include "iffrf_values.h"
#include "iftbf.h"
#include "ifkzqn.h"
#include "ifz.h"
#include "ifzmac.h"
#include "item_types.h"
#include "iw.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "media_items.h"
#include "mm_image.h"
#include "mm_image_viewer.h"
#include "mm_widgets.h"
#include "embedded_object.h"
#include "kestrum.h"
#include "run_command.h"
#include "win.h"
#include "win_dc.h"

namespace {

// Error output is folded into the result, so a check that expects an empty string also fails when
// the command complains, and the failure shows the complaint.
std::string sh(const std::string &command, int *status = nullptr) { return run_command(command + " 2>&1", status); }

// The count of differing pixels ImageMagick's compare reports (its warnings about the files'
// text tags left aside).
std::string differing(const std::string &a, const std::string &b)
{
    // compare writes its count to stderr, which is why that stream is redirected into the captured
    // output.
    std::string out = run_command("compare -metric AE " + a + " " + b + " null: 2>&1");
    size_t n = 0;
    while (n < out.size() && (std::isdigit(static_cast<unsigned char>(out[n])) || out[n] == '.')) ++n;
    // The leading number is returned without what follows it, so "37 (0.01)" becomes "37". Output
    // that doesn't begin with a digit comes back whole, so a failed comparison can't equal "0" and
    // its message appears in the test report.
    return n ? out.substr(0, n) : out;
}

// Reads in binary mode, so the bytes of a picture are not altered. A file that can't be opened
// gives an empty string and no failure here.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and an
// external program can read it straight away.
void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Describes an image item on the MAIN canvas. The sizing is 0 for CROP and 1 for ADJUST, and width
// and height are the display size in form units. No position is set, so the descriptor's own
// default holds.
form_item_desc image_item(const char *name, uint32_t sizing, uint32_t width, uint32_t height)
{
    form_item_desc i;
    i.name = name, i.kind = IFFI_IMAGE, i.datatype = ICT_IMAGE, i.width = 1, i.canvas = "MAIN";
    i.display_width = width, i.display_height = height;
    i.type_flags = sizing;
    return i;
}

// Shared fixture of the form tests below: SetUp starts the engine's headless user interface,
// load() writes a module and opens it, and TearDown closes what is still open. The form, block and
// item pointers belong to the loaded form, so they are stale once it is closed. A test that closes
// the form itself has to set form to null, or TearDown would close it a second time.
struct ImageItems : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        c = f.engine;
        ASSERT_EQ(icvbaf_start_ui(f.common, 0x36F, 0, nullptr, "Images", nullptr, nullptr, 1), 0);
        iw_register_item_types(c, 1);
        // The engine is given the address of the fixture's own member, which outlives the form
        // because TearDown runs before the fixture is destroyed.
        c->current_run = &run;
    }
    void TearDown() override
    {
        // The form goes before the toolkit is shut down, as its widgets belong to that toolkit.
        // The null test covers a failed load and the tests that have closed the form themselves.
        if (form) iffix_close_form(c, form);
        if (mmmw_direction(tk()) != 0) mmmwsd(tk());
        icvbaf_shutdown_ui(f.common);
    }
    // Builds a one-block module, loads it and creates its widgets. The rows argument is the number
    // of records the block displays and records the number created now; the two may differ, as in
    // the tests of rows without a record. Tests that run a query pass 0 records and the name of a
    // table.
    void load(const std::vector<form_item_desc> &items, int32_t rows = 1, int32_t records = 1,
              const std::string &table = "")
    {
        form_desc desc;
        desc.windows = {{"ROOT_WINDOW", "Images", 0x800 | 0x2000, 0, 0, 640, 480}};
        desc.canvases = {{"MAIN", 0x2 | 0x4, 640, 480, 1}};
        form_block_desc b;
        b.name = "B";
        b.table = table;
        b.records_displayed = uint32_t(rows);
        b.items = items;
        desc.blocks = {b};
        const std::string path = module_writer().form(desc).write(scratch.path("images.fmx"));
        ASSERT_EQ(iffix_load_form(c, &form, &image, path.c_str(), &run), 0) << c->last_message;
        c->ifgc_cfm = form;
        block = form->blocks;
        for (int32_t k = 0; k < records; ++k) ASSERT_NE(iftbf_create_record(c, block, nullptr, 1), nullptr);
        // With no records there is no current one either. The query tests set it themselves after
        // the query has brought a record.
        block->runtime->current = block->runtime->records.empty() ? nullptr : block->runtime->records[0];
        show();
    }
    // Creates the widgets of each canvas and then fills them. The window itself is not put on the
    // screen here; shot() does that when pixels are needed.
    void show()
    {
        for (iwvch &v : form->screen->canvases) iwwn_create_item_widgets(c, &v);
        refresh();
    }
    void refresh()
    {
        // The walk ends at a null link or on coming back to the first item, so it visits each item
        // once whether the list is open or a ring.
        for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next) iwwn_set_widget(c, i);
    }
    // Finds an item by its exact name, case included. An unknown name gives null, and value()
    // reads through the result without a test, so the names passed to it have to exist in the
    // loaded form.
    iffi_item *item(const char *name)
    {
        for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next)
            if (std::strcmp(i->name, name) == 0) return i;
        return nullptr;
    }
    ifrc_record *record(int32_t k = 0) { return block->runtime->records[size_t(k)]; }
    // An item's iffi_fdn is its index in the record's array of values. Neither the record number,
    // counted from 0, nor this index is checked here.
    iffr_value *value(const char *name, int32_t k = 0) { return &record(k)->values[size_t(item(name)->iffi_fdn)]; }
    const iffix_item_type *type(const char *name) { return iffix_item_type_of(c, item(name)); }
    // A picture made by ImageMagick, as the bytes of its file.
    std::string picture(const std::string &name, const std::string &arguments)
    {
        // ImageMagick picks the file format from the suffix of the name, so "wide.tif" makes a
        // TIFF and "dot.png" a PNG. The file stays in the scratch folder, where tests later
        // compare against it by the same name.
        const std::string path = scratch.path(name);
        int status = 0;
        const std::string out = sh("convert " + arguments + " -depth 8 " + path, &status);
        // A helper that returns a value can't use the ASSERT macros, so a failed convert is
        // recorded and the helper goes on with whatever bytes can be read.
        EXPECT_EQ(status, 0) << out;
        return read_file(path);
    }
    void put(const char *name, const std::string &bytes, int32_t k = 0)
    {
        // The value is handed over as a list of pieces closed by an entry with a null pointer and
        // length 0. An empty string gives one piece of length 0 before that entry.
        const iwim_piece pieces[] = {{bytes.data(), uint32_t(bytes.size())}, {nullptr, 0}};
        ASSERT_EQ(iwim_put_long_value(c, item(name), record(k), 0, pieces), 0);
        // The row is marked as out of date after the value has changed. Tests that look at the
        // viewer call refresh() afterwards to bring the new picture into it.
        type(name)->invalidate_row(c, record(k), item(name), -1);
    }
    mmiv_attributes viewer_state(const char *name, int32_t row = 0)
    {
        mmiv_attributes a{};
        // All mask bits are set so that every attribute is asked for, among them the zoom and the
        // picture's size.
        a.mask = ~0u;
        EXPECT_EQ(mmivg(tk(), iwim_row_viewer(c, item(name), row), &a), 0);
        return a;
    }
    // What a row's viewer shows on the screen, as a PNG file of the viewer's size.
    std::string shot(const char *name, int32_t row = 0)
    {
        ui_view *v = iwim_row_viewer(c, item(name), row);
        iwwnx_show_window(c, &form->screen->windows[0], 1);
        iwwnx_show_pending_windows(c);
        for (iwvch &canvas : form->screen->canvases) iwwn_show_view(c, &canvas, 1);
        // The window system's queue runs until the paints are done, as the toolkit's loop
        // would run it while the operator waits.
        win_msg m{};
        // The limit of 1000 messages ends the loop even if handling one message keeps producing
        // another.
        for (int k = 0; k < 1000 && win_peek(&m, 0, 0, 1); ++k) win_dispatch(&m);
        win_window *w = static_cast<win_window *>(ui0mgvh(tk(), v));
        // The counter gives each picture its own name, so several shots in one test don't
        // overwrite each other. stored() draws on the same counter.
        const std::string path = scratch.path(std::string("shot") + std::to_string(shots++) + ".png");
        EXPECT_EQ(win_dc_write_png(win_window_raster(w), path.c_str()), 0);
        // The raster is the window's: the viewer's part is cut out at its place in it.
        ui_point origin{0, 0}, at{}, window_at{};
        // Both origins are turned into the same outer coordinates, and their difference is the
        // viewer's place in the window's raster. A viewer at (110, 60) in a window whose contents
        // start at (100, 40) is cut out at +10+20.
        uivwtd(tk(), v, &origin, &at);
        uivwtd(tk(), uiwngc(tk(), form->screen->windows[0].window), &origin, &window_at);
        ui_view_attrs size{};
        size.mask = 0x10;
        uivwg(tk(), v, &size);
        const std::string part = path + ".part.png";
        sh("convert " + path + " -crop " + std::to_string(size.width) + "x" + std::to_string(size.height) + "+" +
           std::to_string(at.x - window_at.x) + "+" + std::to_string(at.y - window_at.y) + " +repage " + part);
        return part;
    }
    // Puts a picture file on the clipboard as the operator's copy from another program would.
    void clipboard_picture(const std::string &bytes)
    {
        // The bytes are copied into a segment, an image source reads them from there, and the
        // source is copied into a sink on the clipboard. The source refers to the segment, so the
        // segment is freed last, after the source has been destroyed.
        mmmm_segment *s = mmmmsa(tk(), uint32_t(bytes.size()), nullptr);
        mmmmss(tk(), s, bytes.data(), 0, uint32_t(bytes.size()));
        mmoi_read_request q{};
        q.mask = MMOI_RQ_VALID;
        q.storage.kind = MMRP_SEGMENT;
        q.storage.u.segment = s;
        ui_image_source *src = mmoisc(tk(), &q);
        ASSERT_NE(src, nullptr);
        ASSERT_EQ(uiclop(tk(), nullptr), 0);
        uiclcr(tk());
        ui_image_sink *k = uiimckc(tk());
        // Checked with EXPECT and not ASSERT: by now the clipboard is open, and a return here
        // would leave out the calls below that let go of the sink, the clipboard, the source and
        // the segment.
        EXPECT_EQ(uiimcp(tk(), k, src, nullptr, nullptr, nullptr), 0);
        uiimkd(tk(), k);
        uiclcl(tk());
        uiimsd(tk(), src);
        mmmmsf(tk(), s);
    }
    // Runs one of the item's functions on the row that shows record k. In the image tests -78
    // selects the whole picture and 21 pastes over the selection; both return 0 on success.
    int32_t function(const char *name, int32_t code, int32_t k = 0)
    {
        return type(name)->do_function(c, record(k), item(name), iwit_record_row(c, item(name), record(k)), code, nullptr, 0);
    }
    bool sensitive(const char *name, int32_t row)
    {
        // The mask 0x1000 asks for the enabled state, while 0x10 in the other queries asks for the
        // width and height.
        ui_view_attrs v{};
        v.mask = 0x1000;
        uivwg(tk(), iwim_row_viewer(c, item(name), row), &v);
        return v.enabled != 0;
    }
    // Writes the value held in the record to a new file, so that outside tools judge what was
    // committed and not what the viewer shows.
    std::string stored(const char *name, int32_t k = 0)
    {
        const std::string path = scratch.path(std::string("stored") + std::to_string(shots++) + ".tif");
        write_file(path, value(name, k)->text);
        return path;
    }
    ut_context *tk() const { return f.common->application; }
    forms_contexts f;
    forms_scratch scratch;
    pifgc c = nullptr;
    // Declared as members so that they stay valid for as long as the engine points at them,
    // TearDown included.
    ifxc run{};
    iffm *form = nullptr;
    sif_image *image = nullptr;
    ifbk *block = nullptr;
    int shots = 0;
};

// The viewer's size in screen pixels for a display size in form units.
int16_t viewer_side(pifgc c, const iffm *form, uint32_t units, int vertical) { return iw_scale(c, form, int32_t(units), vertical); }

TEST_F(ImageItems, SizingStyleSetsTheZoom)
{
    // A picture of 400 x 200 in a viewer of 100 x 100 needs 100 / 400 = 25 percent to fit its
    // width and 50 percent to fit its height. ADJUST takes the smaller, so the whole picture shows
    // at 25; CROP leaves it at 100 and cuts off what doesn't fit.
    struct Case {
        uint32_t sizing;
        int32_t zoom;
    } cases[] = {{1, 25}, {0, 100}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.sizing);
        load({image_item("PIC", k.sizing, 100, 100)});
        ui_view_attrs v{};
        v.mask = 0x10;
        uivwg(tk(), iwim_row_viewer(c, item("PIC"), 0), &v);
        // The viewer is made 100 x 100 screen pixels whatever the form's unit.
        v.mask = 0x10, v.width = 100, v.height = 100;
        // The size is set before the picture is put in, so the zoom worked out by the refresh is
        // for this size and not for the one the form gave the viewer.
        uivws(tk(), iwim_row_viewer(c, item("PIC"), 0), &v);
        put("PIC", picture("wide.tif", "-size 400x200 gradient:red-blue"));
        refresh();
        const mmiv_attributes a = viewer_state("PIC");
        EXPECT_EQ(a.zoom, k.zoom);
        EXPECT_EQ(a.picture_width, 400);
        EXPECT_EQ(a.picture_height, 200);
        char text[64];
        size_t length = sizeof text;
        char label[64];
        size_t label_size = sizeof label;
        // The length goes in as the size of the buffer and comes out as the length of the text. It
        // therefore has to be set again before the next call, or that call would see a buffer of
        // only a few bytes.
        ASSERT_EQ(type("PIC")->get_property(c, item("PIC"), 501, text, &length, label, &label_size), 0);
        EXPECT_STREQ(text, k.sizing ? "ADJUST" : "CROP");
        length = sizeof text;
        ASSERT_EQ(type("PIC")->get_property(c, item("PIC"), 29, text, &length, nullptr, nullptr), 0);
        EXPECT_STREQ(text, "IMAGE");
        iffix_close_form(c, form);
        // The next pass loads a new form into the same member, and after the last pass the null
        // keeps TearDown from closing this one again.
        form = nullptr;
    }
    (void)viewer_side;
}

TEST_F(ImageItems, CropShowsTheImagePixelsAsTheFileHolds)
{
    load({image_item("PIC", 0, 64, 48)});
    ui_view_attrs v{};
    v.mask = 0x10;
    // The viewer's real size in pixels is read first and the picture is made to that size. At CROP
    // nothing is then cut off or left over, and the shot can be compared with the file pixel for
    // pixel.
    uivwg(tk(), iwim_row_viewer(c, item("PIC"), 0), &v);
    const std::string size = std::to_string(v.width) + "x" + std::to_string(v.height);
    const std::string file = scratch.path("own.tif");
    const std::string bytes = picture("own.tif", "-size " + size + " plasma:fractal -seed 7 -depth 8 -type TrueColor");
    put("PIC", bytes);
    refresh();
    EXPECT_EQ(differing(file, shot("PIC")), "0");
}

TEST_F(ImageItems, PasteNeedsASelectionAndCommitStoresATiff)
{
    load({image_item("PIC", 0, 100, 100)});
    put("PIC", picture("first.tif", "-size 40x30 xc:navy"));
    refresh();
    const std::string pasted = picture("second.tif", "-size 40x30 gradient:yellow-green -depth 8 -type TrueColor");
    clipboard_picture(pasted);
    c->whole_value = 0;
    // Without a selection the paste is refused with 9006 and a message, and no edit is left
    // pending. After -78 the same call succeeds.
    EXPECT_EQ(function("PIC", 21), 9006);
    EXPECT_STREQ(c->last_message, "Nothing is selected.");
    EXPECT_EQ(type("PIC")->has_pending_edit(c, record(), item("PIC"), 0), 0);
    EXPECT_EQ(function("PIC", -78), 0);
    EXPECT_EQ(function("PIC", 21), 0);
    EXPECT_EQ(type("PIC")->has_pending_edit(c, record(), item("PIC"), 0), 1);
    // Until this call the pasted picture is a pending edit of the row. The commit moves it into
    // the record's value and marks the record changed.
    ASSERT_EQ(type("PIC")->commit_edit(c, record(), item("PIC"), 0), 0);
    EXPECT_TRUE(record()->flags & IFRC_CHANGED);
    const std::string file = stored("PIC");
    int status = 0;
    sh("tiffinfo " + file, &status);
    EXPECT_EQ(status, 0);
    // The comparison is by pixel and not by byte, because two TIFF files can hold the same picture
    // with different layouts or tags.
    EXPECT_EQ(differing(file, scratch.path("second.tif")), "0");
}

// Callback for the comparisons: the data pointer has to be a vector of uint32_t, to which the
// length of each compared chunk is added.
void count_chunk(void *data, uint32_t n) { static_cast<std::vector<uint32_t> *>(data)->push_back(n); }

TEST_F(ImageItems, ValuesCompareInChunksOfFiveThousand)
{
    load({image_item("PIC", 0, 100, 100)}, 1, 2);
    std::string bytes(12000, '\0');
    // The comparison works on raw bytes, so the value needn't be a picture. This pattern changes
    // from byte to byte and repeats every 256.
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = char(k * 7);
    put("PIC", bytes, 0);
    put("PIC", bytes, 1);
    std::vector<uint32_t> chunks;
    EXPECT_EQ(iwim_compare_long_values(c, item("PIC"), value("PIC", 0), value("PIC", 1), count_chunk, &chunks), 0);
    // 12000 bytes make two full chunks of 5000 and a last one of 2000.
    EXPECT_EQ(chunks, (std::vector<uint32_t>{5000, 5000, 2000}));
    // One flipped bit in the very last byte puts the difference in the third chunk, so a
    // comparison that stopped early would call the values equal.
    bytes.back() ^= 1;
    put("PIC", bytes, 1);
    EXPECT_EQ(iwim_compare_long_values(c, item("PIC"), value("PIC", 0), value("PIC", 1)), 1);
    put("PIC", std::string(), 1);
    // An empty value differs from a filled one, and two empty values, tested next, are equal.
    EXPECT_EQ(iwim_compare_long_values(c, item("PIC"), value("PIC", 0), value("PIC", 1)), 1);
    put("PIC", std::string(), 0);
    EXPECT_EQ(iwim_compare_long_values(c, item("PIC"), value("PIC", 0), value("PIC", 1)), 0);
    // The value comes back behind its count.
    put("PIC", "abcdef", 0);
    uint8_t *buffer = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(iwim_get_long_value(c, item("PIC"), &buffer, &length, value("PIC", 0)), 0);
    EXPECT_EQ(length, 10u);
    // The count is 4 bytes with the lowest first, so 6 bytes of text come back as 06 00 00 00 and
    // the text, 10 bytes in all. The expected string is given its length explicitly because it
    // contains zero bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), length), std::string("\x06\0\0\0abcdef", 10));
    // The buffer was allocated for the caller, who has to free it with delete[].
    delete[] buffer;
}

// The engine reaches a long value only through the item-type table: a value stored through
// iwwn_item_put_value lands in the image's segment (its row shows it again), comes back behind
// its count through the get entry and compares through the compare entry; an empty value clears
// it. A text item has no long-value entries and takes the engine's own store.
TEST_F(ImageItems, LongValuesGoThroughTheTablesEntries)
{
    // Kind and datatype are left at the descriptor's defaults, which makes this a text item. At y
    // 120 it lies below the image, which is 100 high.
    form_item_desc text;
    text.name = "NOTE";
    text.width = 10;
    text.canvas = "MAIN";
    text.y = 120;
    text.display_width = 100;
    text.display_height = 20;
    load({image_item("PIC", 0, 100, 100), text}, 1, 2);
    const iffix_item_type *image = type("PIC");
    ASSERT_NE(image->put_long_value, nullptr);
    ASSERT_NE(image->get_long_value, nullptr);
    ASSERT_NE(image->compare_long_values, nullptr);
    EXPECT_EQ(type("NOTE")->put_long_value, nullptr);
    const std::string bytes = picture("dot.png", "-size 4x4 xc:red");
    ASSERT_EQ(iwwn_item_put_value(c, item("PIC"), record(0), 0, bytes.data(), bytes.size()), 0);
    // The same bytes are stored once with row 0 and once with row -1. The comparison below shows
    // that both calls leave equal values in their records.
    ASSERT_EQ(iwwn_item_put_value(c, item("PIC"), record(1), -1, bytes.data(), bytes.size()), 0);
    EXPECT_TRUE(iwim_value_holds_image(value("PIC", 0)));
    EXPECT_EQ(image->compare_long_values(c, item("PIC"), value("PIC", 0), value("PIC", 1)), 0);
    uint8_t *buffer = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(image->get_long_value(c, item("PIC"), &buffer, &length, value("PIC", 0)), 0);
    // The 4 extra bytes are the count in front of the picture, which is why the next check starts
    // reading at offset 4.
    ASSERT_EQ(length, bytes.size() + 4);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer) + 4, bytes.size()), bytes);
    delete[] buffer;
    // A null pointer with length 0 clears the value. It then holds no image and differs from the
    // other record's picture.
    ASSERT_EQ(iwwn_item_put_value(c, item("PIC"), record(1), -1, nullptr, 0), 0);
    EXPECT_FALSE(iwim_value_holds_image(value("PIC", 1)));
    EXPECT_EQ(image->compare_long_values(c, item("PIC"), value("PIC", 0), value("PIC", 1)), 1);
    ASSERT_EQ(iwwn_item_put_value(c, item("NOTE"), record(0), 0, "Jones", 5), 0);
    EXPECT_EQ(value("NOTE", 0)->text, "Jones");
    // For a text item an empty string means no value: the present flag goes off and no empty text
    // is kept as a value.
    ASSERT_EQ(iwwn_item_put_value(c, item("NOTE"), record(0), 0, "", 0), 0);
    EXPECT_FALSE(value("NOTE", 0)->present);
}

TEST_F(ImageItems, TheRowBelowTheLastRecordStaysOpen)
{
    load({image_item("PIC", 0, 60, 40)}, 4, 2);
    // The flag is raised for this one refresh, in which the rows' sensitivity is worked out, and
    // lowered again straight after.
    block->pending_state |= 0x8000;
    refresh();
    block->pending_state &= ~0x8000u;
    EXPECT_TRUE(sensitive("PIC", 0));
    EXPECT_TRUE(sensitive("PIC", 1));
    // Rows 0 and 1 show the two records and row 2 is the open one after them, where a new record
    // could begin. Row 3 has an open row above it and stays closed.
    EXPECT_TRUE(sensitive("PIC", 2));
    EXPECT_FALSE(sensitive("PIC", 3));
}

TEST_F(ImageItems, HidingTheItemStoresEachRowsPendingPicture)
{
    load({image_item("PIC", 0, 60, 40)}, 2, 2);
    // The two records start with red and blue, neither of them the pasted lime, so a row whose
    // edit got lost on hiding would show up in the comparison.
    put("PIC", picture("a.tif", "-size 20x10 xc:red"), 0);
    put("PIC", picture("b.tif", "-size 20x10 xc:blue"), 1);
    refresh();
    const std::string pasted = picture("c.tif", "-size 20x10 xc:lime -depth 8 -type TrueColor");
    clipboard_picture(pasted);
    for (int32_t k = 0; k < 2; ++k) {
        EXPECT_EQ(function("PIC", -78, k), 0);
        EXPECT_EQ(function("PIC", 21, k), 0);
    }
    // No commit_edit is called here. Destroying the widgets has to store each row's pending
    // picture first, since the edit would be gone with its viewer.
    type("PIC")->destroy_widgets(c, item("PIC"));
    for (int32_t k = 0; k < 2; ++k)
        EXPECT_EQ(differing(stored("PIC", k), scratch.path("c.tif")), "0") << k;
}

} // namespace

namespace {

// An image item on a block of a table: the picture made by ImageMagick is stored with the
// database's own client (sqlite3 readfile, psql bytea), queried into the item, edited, committed,
// and fetched back by the client into a file that tiffinfo and compare check.
struct ImagesInDatabases : ImageItems, ::testing::WithParamInterface<std::string> {
    void SetUp() override
    {
        // The engine and its user interface come first, because the logon below is attached to the
        // engine's context.
        ImageItems::SetUp();
        std::string database;
        // The process id in the name keeps test processes that share one PostgreSQL server from
        // using each other's table.
        table = "forms_img" + std::to_string(getpid());
        if (GetParam() == "sqlite") {
            const std::string file = scratch.path("images.db");
            database = "sqlite:" + file;
            client = "sqlite3 " + file + " ";
        } else {
            const char *pg = std::getenv("QUENDAL_PG");
            // A skip ends SetUp here, but GoogleTest still runs TearDown. That is why TearDown
            // tests lda.connection and client before using them.
            if (!pg) GTEST_SKIP() << "QUENDAL_PG names no PostgreSQL server";
            database = std::string("pg:") + pg;
            // The options make psql print bare values without headings, alignment or command tags,
            // so its output can be compared directly. The command ends with -c and a space, ready
            // for the quoted statement sql() adds.
            client = std::string("psql \"") + pg + "\" -qAtc ";
        }
        sql("drop table if exists " + table);
        sql("create table " + table + " (id integer, img " + (GetParam() == "sqlite" ? "blob" : "bytea") + ")");
        const std::string user = "quendal@" + database;
        ASSERT_EQ(upilon(&lda, user.c_str(), -1, "", 0, 0), 0);
        // The engine uses the fixture's logon area by address, so TearDown takes the pointer away
        // again once the session has ended.
        c->common->connection = &lda;
        icgc_set_flags(c->common, ICGC_CONNECTED);
        c->common->connection_identity = 1;
        char banner[256];
        upivsn(&lda, banner, sizeof banner);
        // The kind of database is worked out from the version text the server reports, so it can't
        // be done before the logon.
        ickds_detect_db_kind(c->common, banner, nullptr);
    }
    void TearDown() override
    {
        if (form) iffix_close_form(c, form);
        // Set to null because the base class's TearDown, called at the end, would otherwise close
        // the form again.
        form = nullptr;
        // The engine's database state is let go while the logon still exists. The session is ended
        // after that, and then the client drops the table, so no lock of that session can stand in
        // the way of the drop.
        ifkdb_free_state(c);
        if (lda.connection) {
            upirol(&lda);
            upilof(&lda);
        }
        c->common->connection = nullptr;
        if (!client.empty()) sql("drop table if exists " + table);
        ImageItems::TearDown();
    }
    // The statement is placed between double quotes for the shell, so it must not contain double
    // quotes itself, and a dollar sign in it would be expanded by the shell.
    std::string sql(const std::string &text) { return sh(client + "\"" + text + "\""); }
    // The stored picture of a file, by the database's client.
    void store(const std::string &file)
    {
        // Both clients are silent after a successful insert, so any output is an error. For
        // PostgreSQL the file travels as base64 on a single line (-w0), which the shell puts into
        // the statement and the server decodes.
        if (GetParam() == "sqlite")
            EXPECT_EQ(sql("insert into " + table + " values (1, readfile('" + file + "'))"), "");
        else
            EXPECT_EQ(sh("base64 -w0 " + file + " > " + file + ".b64 && " + client + "\"insert into " + table +
                         " values (1, decode('$(cat " + file + ".b64)', 'base64'))\""),
                      "");
    }
    // The stored value fetched back into a file by the client.
    std::string fetch()
    {
        // The file is written by the database's own client, so the check doesn't pass through the
        // engine that stored the value. PostgreSQL breaks its base64 into lines, which base64 -d
        // accepts.
        const std::string out = scratch.path("fetched.tif");
        if (GetParam() == "sqlite")
            sql("select writefile('" + out + "', img) from " + table);
        else
            sh(client + "\"select encode(img, 'base64') from " + table + "\" | base64 -d > " + out);
        return out;
    }
    // Zeroed at the start, so lda.connection stays null until a logon has succeeded.
    upi_logon_area lda{};
    std::string client, table;
};

TEST_P(ImagesInDatabases, AQueriedPictureIsShownEditedAndCommittedAsATiff)
{
    form_item_desc id;
    id.name = "ID", id.datatype = ICT_NUMBER, id.width = 10, id.flags |= IFFI_BASE_TABLE, id.column = "id";
    form_item_desc pic = image_item("IMG", 0, 64, 48);
    pic.flags |= IFFI_BASE_TABLE, pic.column = "img";
    const std::string original = scratch.path("original.tif");
    write_file(original, picture("original.tif", "-size 64x48 plasma:fractal -seed 3 -type TrueColor"));
    store(original);
    // The block's row address, as the form's generator gives every base-table block.
    form_item_desc rowid;
    rowid.name = "ROWID", rowid.column = "ROWID", rowid.flags = IFFI_ROWID, rowid.width = 30;
    load({id, pic, rowid}, 1, 0, table);
    ASSERT_EQ(iftmnu_execute_query(c, block, 0), 0) << c->last_message;
    ASSERT_EQ(block->runtime->records.size(), 1u);
    // load() created no records and left the current one null, so the record the query brought is
    // made current by hand.
    block->runtime->current = record();
    // The value is compared byte for byte: a query leaves the file as it was stored and doesn't
    // encode the picture again.
    EXPECT_EQ(value("IMG")->text, read_file(original));
    // The engine brings the block's items in step with the records the query brought.
    ifxc_sync_blocks(c, block, 1);
    // At CROP in a viewer of the picture's own size the screen shows the picture's pixels.
    ui_view_attrs v{};
    v.mask = 0x10, v.width = 64, v.height = 48;
    uivws(tk(), iwim_row_viewer(c, item("IMG"), 0), &v);
    EXPECT_EQ(differing(original, shot("IMG")), "0");
    // The operator pastes another picture over the whole of it and commits.
    const std::string pasted = scratch.path("pasted.tif");
    write_file(pasted, picture("pasted.tif", "-size 64x48 gradient:orange-purple -type TrueColor"));
    clipboard_picture(read_file(pasted));
    ASSERT_EQ(function("IMG", -78), 0);
    ASSERT_EQ(function("IMG", 21), 0);
    // Two steps bring the picture to the table: commit_edit moves it from the viewer into the
    // record, and the post and commit after it write the record to the database.
    ASSERT_EQ(type("IMG")->commit_edit(c, record(), item("IMG"), 0), 0);
    ASSERT_EQ(ifkcom_post_and_commit(c, 1), 0) << c->last_message;
    const std::string back = fetch();
    int status = 0;
    sh("tiffinfo " + back, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(differing(back, pasted), "0");
}

// Runs each TEST_P of this fixture once for sqlite and once for pg. GoogleTest pairs tests and
// parameters when the program starts, so the tests defined further down this file are covered as
// well.
INSTANTIATE_TEST_SUITE_P(Databases, ImagesInDatabases, ::testing::Values("sqlite", "pg"));

} // namespace

namespace {

form_item_desc user_area(const char *name)
{
    form_item_desc i;
    i.name = name, i.kind = IFFI_USER_AREA, i.datatype = ICT_CHAR, i.width = 20, i.canvas = "MAIN";
    i.display_width = 80, i.display_height = 20;
    return i;
}

// Adds a sensitivity check that asks the item type for its row widget, because sensitive() of the
// base class goes through the image viewer, which a user area doesn't have.
struct UserAreas : ImageItems {
    bool row_sensitive(const char *name, int32_t row)
    {
        ui_view_attrs v{};
        v.mask = 0x1000;
        uivwg(tk(), type(name)->row_widget(c, nullptr, item(name), row), &v);
        return v.enabled != 0;
    }
};

// One event as the handler saw it. The value is a copy, so it can be examined after the call that
// delivered it has returned.
struct seen_event {
    uint32_t code;
    std::string value;
};
// Tells record_event where to put what it sees. While it is null events are ignored, so a test has
// to set it back to null before its local vector goes away.
std::vector<seen_event> *g_seen = nullptr;

// Keeps the two value events and passes over all others. In these events word 0 is the code, word
// 2 the address of the value and word 3 its length, so the text needs no terminating zero.
int record_event(ut_context *, ui_event *event, uint32_t)
{
    if (g_seen && (event->word[0] == IWUA_PUT_VALUE || event->word[0] == IWUA_GET_VALUE))
        g_seen->push_back({uint32_t(event->word[0]),
                           std::string(reinterpret_cast<const char *>(event->word[2]), size_t(event->word[3]))});
    return 0;
}

TEST_F(UserAreas, FiveRowsOverTwoRecordsLeaveOnlyTheRowBelowThemOpen)
{
    load({user_area("AREA")}, 5, 2);
    block->pending_state |= 0x8000;
    refresh();
    block->pending_state &= ~0x8000u;
    // Rows 0 and 1 hold the records, row 2 is the open one below them, and rows 3 and 4 are
    // closed.
    const bool expected[] = {true, true, true, false, false};
    for (int32_t row = 0; row < 5; ++row) EXPECT_EQ(row_sensitive("AREA", row), expected[row]) << row;
    char text[32];
    size_t length = sizeof text;
    ASSERT_EQ(type("AREA")->get_property(c, item("AREA"), 29, text, &length, nullptr, nullptr), 0);
    EXPECT_STREQ(text, "USER AREA");
    // Every platform kind of this system offers user areas.
    for (int32_t kind = 1; kind <= 7; ++kind) {
        c->common->platform_kind = kind;
        EXPECT_EQ(type("AREA")->not_navigable(c, item("AREA")), 0) << kind;
    }
    // The loop leaves the kind at 7, so it is put back to 3 for what still runs on this engine.
    c->common->platform_kind = 3;
}

TEST_F(UserAreas, ClearingEmptiesTheValueAndMarksTheRecordChanged)
{
    load({user_area("AREA")}, 1, 1);
    ASSERT_EQ(ifmc_put_item_value(c, record(), item("AREA"), ICT_CHAR, "drawn", 5, 0), 0);
    // The flag is cleared after the value is put in, so that the flag found below can come from
    // nothing but the clearing.
    record()->flags &= ~IFRC_CHANGED;
    EXPECT_EQ(function("AREA", 3), 0);
    EXPECT_EQ(iwit_value_text(record(), item("AREA")), "");
    EXPECT_TRUE(record()->flags & IFRC_CHANGED);
    EXPECT_EQ(function("AREA", 19), 1);
}

TEST_F(UserAreas, AHandlerIsSentEachValueAndAskedForTheEdit)
{
    load({user_area("AREA")}, 2, 1);
    ASSERT_EQ(ifmc_put_item_value(c, record(), item("AREA"), ICT_CHAR, "first", 5, 0), 0);
    std::vector<seen_event> seen;
    g_seen = &seen;
    // Without a handler nothing is sent.
    type("AREA")->invalidate_row(c, record(), item("AREA"), 0);
    refresh();
    EXPECT_EQ(type("AREA")->commit_edit(c, record(), item("AREA"), 0), 0);
    EXPECT_TRUE(seen.empty());
    // The result is 0 for a name no item bears and 1 for the one item found.
    EXPECT_EQ(iwua_register_handler(c, "NOSUCH", record_event, nullptr), 0);
    ASSERT_EQ(iwua_register_handler(c, "AREA", record_event, nullptr), 1);
    type("AREA")->invalidate_row(c, record(), item("AREA"), 0);
    refresh();
    // The row of the record gets its value, the empty row below it the empty value.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].code, IWUA_PUT_VALUE);
    EXPECT_EQ(seen[0].value, "first");
    EXPECT_EQ(seen[1].code, IWUA_PUT_VALUE);
    EXPECT_EQ(seen[1].value, "");
    // A commit asks the handler for the edited value, so one further event arrives, a get and not
    // a put.
    EXPECT_EQ(type("AREA")->commit_edit(c, record(), item("AREA"), 0), 0);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].code, IWUA_GET_VALUE);
    // The queued value events of the registration are let go with the queue.
    win_msg m{};
    for (int k = 0; k < 1000 && win_peek(&m, 0, 0, 1); ++k) win_dispatch(&m);
    // Later events, such as those during TearDown, then no longer reach the vector, which ends
    // with this test.
    g_seen = nullptr;
}

} // namespace

namespace {

form_item_desc chart_item(const char *name)
{
    form_item_desc i;
    i.name = name, i.kind = IFFI_CHART_ITEM, i.datatype = ICT_GRAPHICS, i.width = 1, i.canvas = "MAIN";
    i.display_width = 120, i.display_height = 80;
    return i;
}

// A group of rectangles, each 1/8 inch wide, side by side.
iwca_value drawing_of(vg_context *g, int32_t rectangles, int32_t offset = 0)
{
    // The result is a group that owns nothing else but the rectangles made below. The caller has
    // to free it with iwca_value_free on the same graphics context.
    vgog_record gr{};
    gr.base.mask = 0x80;
    reinterpret_cast<vgob_record *>(&gr)->cls = VG_CLASS_GROUP;
    vg_object *group = nullptr;
    EXPECT_EQ(vg_create(g, &group, &gr) & 0xC0000000u, 0u);
    std::vector<vg_object *> members;
    for (int32_t k = 0; k < rectangles; ++k) {
        vgor_record r{};
        r.header.base.mask = 0x80;
        reinterpret_cast<vgob_record *>(&r)->cls = VG_CLASS_RECTANGLE;
        r.mask = 0x1;
        r.box = vg_rect{int32_t(k % 40) * 1024 + offset, int32_t(k / 40) * 1024, 1024, 1024};
        vg_object *o = nullptr;
        EXPECT_EQ(vg_create(g, &o, &r) & 0xC0000000u, 0u);
        members.push_back(o);
    }
    EXPECT_EQ(vgogsa(g, group, members.data(), int32_t(members.size()), 0), 0u);
    return iwca_value{group};
}

using ChartItems = ImageItems;

TEST_F(ChartItems, ADrawingStreamsAsBlocksOfSixtyFourThousandBytes)
{
    load({chart_item("CHART")});
    vg_context *g = iwca_graphics(c, item("CHART"));
    ASSERT_NE(g, nullptr);
    // 3000 rectangles are enough for a stream of more than 128000 bytes, so there are at least two
    // full blocks and a further one.
    iwca_value drawing = drawing_of(g, 3000);
    std::string stream;
    std::vector<uint32_t> blocks;
    ASSERT_EQ(iwca_stream_of_drawing(g, &drawing, &stream, &blocks), 0);
    ASSERT_GT(stream.size(), 128000u);
    // The division rounds up: a stream of 130000 bytes gives 193999 / 64000 = 3 blocks, of 64000,
    // 64000 and 2000 bytes.
    ASSERT_EQ(blocks.size(), (stream.size() + 63999) / 64000);
    for (size_t k = 0; k + 1 < blocks.size(); ++k) EXPECT_EQ(blocks[k], 64000u) << k;
    EXPECT_EQ(blocks.back(), stream.size() - 64000 * (blocks.size() - 1));
    // The pool's size is its blocks less what the last leaves free; a read at 64000 starts
    // with the second block's first byte.
    iwca_pool *pool = nullptr;
    // The begin call supplies the pool that the size and read calls work on, and the end call
    // below has to be given the same pool.
    ASSERT_EQ(iwca_value_read_begin(g, &drawing, &pool), 0);
    EXPECT_EQ(iwca_value_size(nullptr, nullptr, pool), stream.size());
    char byte[16];
    EXPECT_EQ(iwca_value_read(g, &drawing, byte, sizeof byte, 64000, pool), sizeof byte);
    EXPECT_EQ(std::string(byte, sizeof byte), stream.substr(64000, sizeof byte));
    iwca_value_read_end(g, &drawing, pool);
    // The stream reads back into a drawing whose stream is the same.
    iwca_value again;
    ASSERT_EQ(iwca_drawing_from_stream(g, &again, stream), 0);
    std::string second;
    ASSERT_EQ(iwca_stream_of_drawing(g, &again, &second), 0);
    // Comparing the streams stands in for comparing the drawings: equal bytes mean that nothing
    // was lost on the way out and back.
    EXPECT_EQ(second, stream);
    iwca_value_free(g, nullptr, &again);
    iwca_value_free(g, nullptr, &drawing);
}

// A turned line that is hidden has no box to work out when it is read back, which the
// graphics library reports as a warning: the drawing read is whole and the value takes it.
TEST_F(ChartItems, ADrawingThatReadsBackWithAWarningIsTaken)
{
    load({chart_item("CHART")});
    vg_context *g = iwca_graphics(c, item("CHART"));
    ASSERT_NE(g, nullptr);
    iwca_value drawing = drawing_of(g, 1);
    vgol_record r{};
    r.header.base.mask = 0x80 | 0x100;
    r.header.base.cls = VG_CLASS_LINE;
    r.header.base.flag[0] = 1;
    r.header.mask = 0x2;
    r.header.angle = 2880;
    r.mask = 0x1 | 0x2;
    r.p1 = {0, 0};
    r.p2 = {2048, 1024};
    vg_object *line = nullptr;
    // Made hidden, it has no box to work out either: a warning, not an error.
    ASSERT_EQ(vg_create(g, &line, &r) & 0x80000000u, 0u);
    ASSERT_NE(line, nullptr);
    // The group now holds a visible rectangle beside the hidden line, so the stream mixes an
    // object that has a box with one that has none.
    ASSERT_EQ(vgogsa(g, drawing.drawing, &line, 1, 0), 0u);
    std::string stream;
    ASSERT_EQ(iwca_stream_of_drawing(g, &drawing, &stream), 0);
    iwca_value again;
    ASSERT_EQ(iwca_drawing_from_stream(g, &again, stream), 0);
    // The status alone doesn't show that a drawing came with it, so the pointer is tested before
    // the drawing is streamed again.
    ASSERT_NE(again.drawing, nullptr);
    std::string second;
    ASSERT_EQ(iwca_stream_of_drawing(g, &again, &second), 0);
    EXPECT_EQ(second, stream);
    iwca_value_free(g, nullptr, &again);
    iwca_value_free(g, nullptr, &drawing);
}

TEST_F(ChartItems, AChartIsNeverEnteredAndTakesOnlyAnEmptyValue)
{
    form_item_desc desc = chart_item("CHART");
    // The module asks for a table column on purpose. After the load the flag has to be off again,
    // along with the enabled and query flags.
    desc.flags |= IFFI_BASE_TABLE;
    load({desc});
    iffi_item *chart = item("CHART");
    EXPECT_FALSE(chart->iffi_flg & IFFI_ENABLED);
    EXPECT_FALSE(chart->iffi_flg & IFFI_QUERY_ENABLED);
    EXPECT_FALSE(chart->iffi_flg & IFFI_BASE_TABLE);
    const char data[] = "x";
    const iwim_piece pieces[] = {{data, 1}, {nullptr, 0}};
    // Bytes can't be put into a chart and are refused with 1. The same call with no pieces returns
    // 0 and clears the value, as seen further down; a drawing goes in through iwca_store_drawing.
    EXPECT_EQ(iwca_put_long_value(c, chart, record(), 0, pieces), 1);
    vg_context *g = iwca_graphics(c, chart);
    iwca_value drawing = drawing_of(g, 3);
    ASSERT_EQ(iwca_store_drawing(c, chart, record(), &drawing), 0);
    EXPECT_FALSE(value("CHART")->text.empty());
    EXPECT_EQ(iwca_put_long_value(c, chart, record(), 0, nullptr), 0);
    EXPECT_TRUE(value("CHART")->text.empty());
    EXPECT_EQ(type("CHART")->check_text(c, chart, "x", 1, 1), 1);
    EXPECT_EQ(type("CHART")->check_text(c, chart, "", 0, 1), 0);
    char text[32];
    size_t length = sizeof text;
    ASSERT_EQ(type("CHART")->get_property(c, chart, 29, text, &length, nullptr, nullptr), 0);
    EXPECT_STREQ(text, "CHART ITEM");
    iwca_value_free(g, nullptr, &drawing);
}

TEST_F(ChartItems, DrawingsThatDifferCompareDifferent)
{
    load({chart_item("CHART")}, 1, 2);
    vg_context *g = iwca_graphics(c, item("CHART"));
    // Both drawings have four rectangles, and the second is shifted by 512, half a rectangle's
    // width. They differ in position alone, not in size or number.
    iwca_value a = drawing_of(g, 4), b = drawing_of(g, 4, 512);
    ASSERT_EQ(iwca_store_drawing(c, item("CHART"), record(0), &a), 0);
    ASSERT_EQ(iwca_store_drawing(c, item("CHART"), record(1), &a), 0);
    EXPECT_EQ(iwca_compare_long_values(c, item("CHART"), value("CHART", 0), value("CHART", 1)), 0);
    ASSERT_EQ(iwca_store_drawing(c, item("CHART"), record(1), &b), 0);
    EXPECT_EQ(iwca_compare_long_values(c, item("CHART"), value("CHART", 0), value("CHART", 1)), 1);
    // Clears the second record's chart, so that a drawing is compared with an empty value.
    ASSERT_EQ(iwca_put_long_value(c, item("CHART"), record(1), 0, nullptr), 0);
    EXPECT_EQ(iwca_compare_long_values(c, item("CHART"), value("CHART", 0), value("CHART", 1)), 1);
    iwca_value_free(g, nullptr, &a);
    iwca_value_free(g, nullptr, &b);
}

TEST_F(ChartItems, TheRowShowsItsRecordsDrawing)
{
    load({chart_item("CHART")});
    vg_context *g = iwca_graphics(c, item("CHART"));
    vgoh_record fill{};
    iwca_value drawing = drawing_of(g, 2);
    ASSERT_EQ(iwca_store_drawing(c, item("CHART"), record(), &drawing), 0);
    refresh();
    ui_view *v = type("CHART")->row_widget(c, record(), item("CHART"), 0);
    ASSERT_NE(v, nullptr);
    iwwnx_show_window(c, &form->screen->windows[0], 1);
    iwwnx_show_pending_windows(c);
    for (iwvch &canvas : form->screen->canvases) iwwn_show_view(c, &canvas, 1);
    win_msg m{};
    for (int k = 0; k < 1000 && win_peek(&m, 0, 0, 1); ++k) win_dispatch(&m);
    const std::string path = scratch.path("chart.png");
    ASSERT_EQ(win_dc_write_png(win_window_raster(static_cast<win_window *>(ui0mgvh(tk(), v))), path.c_str()), 0);
    // The rectangles' black edges are drawn on the white view.
    EXPECT_NE(sh("convert " + path + " -format %k info:"), "1");
    (void)fill;
    iwca_value_free(g, nullptr, &drawing);
}

} // namespace

namespace {

// Writes two lowercase digits for each byte, the high half first, so 0x3f becomes "3f".
// PostgreSQL's encode(..., 'hex') writes the same form, so the two texts compare directly. The
// loop variable is unsigned because a negative char would index outside the digits.
std::string hex_of(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) out += digits[b >> 4], out += digits[b & 15];
    return out;
}

// A chart's drawing replaced by another marks its record changed, and the commit writes the
// new stream into the table.
TEST_P(ImagesInDatabases, AChangedChartReachesTheTable)
{
    if (GetParam() != "pg") GTEST_SKIP() << "the server's bytes are read with psql";
    form_item_desc id;
    id.name = "ID", id.datatype = ICT_NUMBER, id.width = 10, id.flags |= IFFI_BASE_TABLE, id.column = "id";
    form_item_desc chart = chart_item("CHART");
    chart.column = "img";
    form_item_desc rowid;
    rowid.name = "ROWID", rowid.column = "ROWID", rowid.flags = IFFI_ROWID, rowid.width = 30;
    load({id, chart, rowid}, 1, 0, table);
    vg_context *g = iwca_graphics(c, item("CHART"));
    // The second drawing is the first moved sideways by 2048, the width of two rectangles, so the
    // two streams differ.
    iwca_value first = drawing_of(g, 5), second = drawing_of(g, 5, 2048);
    std::string first_stream, second_stream;
    ASSERT_EQ(iwca_stream_of_drawing(g, &first, &first_stream), 0);
    ASSERT_EQ(iwca_stream_of_drawing(g, &second, &second_stream), 0);
    sql("insert into " + table + " values (1, decode('" + hex_of(first_stream) + "', 'hex'))");
    // The chart is no column of the block: the engine writes the items it takes as its own, so the
    // table column is given back to the block for this check.
    item("CHART")->iffi_flg |= IFFI_BASE_TABLE;
    ASSERT_EQ(iftmnu_execute_query(c, block, 0), 0) << c->last_message;
    ASSERT_EQ(block->runtime->records.size(), 1u);
    block->runtime->current = record();
    EXPECT_EQ(value("CHART")->text, first_stream);
    // The same drawing again changes nothing; another one marks the record changed.
    ASSERT_EQ(iwca_store_drawing(c, item("CHART"), record(), &first), 0);
    EXPECT_FALSE(record()->flags & IFRC_CHANGED);
    ASSERT_EQ(iwca_store_drawing(c, item("CHART"), record(), &second), 0);
    EXPECT_TRUE(record()->flags & IFRC_CHANGED);
    ASSERT_EQ(ifkcom_post_and_commit(c, 1), 0) << c->last_message;
    // psql ends the row with a newline, which the expected text has to include.
    EXPECT_EQ(sql("select encode(img, 'hex') from " + table), hex_of(second_stream) + "\n");
    iwca_value_free(g, nullptr, &first);
    iwca_value_free(g, nullptr, &second);
}

} // namespace

namespace {

form_item_desc::element element_of(const char *name, const char *value)
{
    form_item_desc::element e;
    e.name = name, e.value = value;
    return e;
}

// Describes a control with two stored properties. Their order gives the indexes the tests use:
// Caption is 0 and Text is 1.
form_item_desc custom_control(const char *name)
{
    form_item_desc i;
    i.name = name, i.kind = IFFI_CUSTOM_CONTROL, i.datatype = ICT_CHAR, i.width = 20, i.canvas = "MAIN";
    i.display_width = 100, i.display_height = 20;
    // The control's stored properties, and the one that carries the item's value.
    i.elements = {element_of("Caption", "Name"), element_of("Text", "")};
    // The label names the property that carries the item's value, so a freshly loaded control has
    // the value index 1.
    i.label = "Text";
    return i;
}

struct CustomControls : ImageItems {
    std::string property(const char *name, int32_t code)
    {
        char text[64];
        size_t length = sizeof text;
        if (type(name)->get_property(c, item(name), code, text, &length, nullptr, nullptr) != 0) return "<none>";
        return std::string(text, length);
    }
    int32_t set_property(const char *name, const char *text)
    {
        // A null text is passed on as null with length 0, which asks for the default name. The
        // test in front of strlen is needed because strlen can't take null.
        return type(name)->set_property(c, item(name), 401, 0, text, text ? std::strlen(text) : 0, 0, 0);
    }
};

TEST_F(CustomControls, TheValuePropertyNameComesBackToTheDefault)
{
    load({custom_control("CTL")});
    EXPECT_EQ(property("CTL", 29), "VBX CONTROL");
    EXPECT_EQ(property("CTL", 9999), "<none>");
    EXPECT_EQ(property("CTL", 401), "Text");
    EXPECT_EQ(iwvb_value_index(item("CTL")), 1);
    // The record's value is given to the value property.
    ASSERT_EQ(ifmc_put_item_value(c, record(), item("CTL"), ICT_CHAR, "Smith", 5, 0), 0);
    type("CTL")->invalidate_row(c, record(), item("CTL"), 0);
    refresh();
    EXPECT_EQ(iwvb_control_property(c, item("CTL"), 0, 1), "Smith");
    // The control has no property of this name, so the change is refused with 9005.
    EXPECT_EQ(set_property("CTL", "Colour"), 9005);
    EXPECT_EQ(set_property("CTL", "Caption"), 0);
    EXPECT_EQ(property("CTL", 401), "Caption");
    EXPECT_EQ(iwvb_value_index(item("CTL")), 0);
    // Changing the name alone doesn't fill the new property. The refresh gives the record's value
    // to Caption, now the value property.
    refresh();
    EXPECT_EQ(iwvb_control_property(c, item("CTL"), 0, 0), "Smith");
    // The name in force again changes nothing: no row is given its value anew.
    ASSERT_EQ(ifmc_put_item_value(c, record(), item("CTL"), ICT_CHAR, "Jones", 5, 0), 0);
    EXPECT_EQ(set_property("CTL", "Caption"), 0);
    EXPECT_FALSE(item("CTL")->iffi_flg & 0x08000000u);
    // No text brings the default back.
    EXPECT_EQ(set_property("CTL", nullptr), 0);
    EXPECT_EQ(property("CTL", 401), "Text");
    EXPECT_EQ(iwvb_value_index(item("CTL")), 1);
    EXPECT_EQ(type("CTL")->check_text(c, item("CTL"), "x", 1, 1), 0);
    EXPECT_EQ(type("CTL")->check_text(c, item("CTL"), "x", 1, 0), 1);
}

TEST_F(CustomControls, InEnterQueryModeItJoinsTheQueryOnlyAfterAChangeOrFunction94)
{
    load({custom_control("CTL")});
    // The mode is set in the block first and the item is told afterwards, both here and when the
    // mode is left at the end.
    block->runtime->query_mode = 1;
    type("CTL")->set_query_mode(c, item("CTL"));
    EXPECT_EQ(type("CTL")->skip_in_query(c, item("CTL")), 1);
    ASSERT_EQ(iwvb_take_control_value(c, item("CTL"), 0, "Sm%", 3), 0);
    EXPECT_EQ(type("CTL")->skip_in_query(c, item("CTL")), 0);
    // Asking for the condition uses up the change: this call returns 9007, the item is skipped
    // again, and a second call without a new change returns 9008.
    EXPECT_EQ(type("CTL")->query_condition(c, item("CTL"), block, nullptr, nullptr), 9007);
    EXPECT_EQ(type("CTL")->skip_in_query(c, item("CTL")), 1);
    EXPECT_EQ(type("CTL")->query_condition(c, item("CTL"), block, nullptr, nullptr), 9008);
    // In this mode the record in question is the block's query record and not one of the ordinary
    // records.
    EXPECT_EQ(type("CTL")->do_function(c, &block->runtime->query_record, item("CTL"), 0, 94, nullptr, 0), 0);
    EXPECT_EQ(type("CTL")->skip_in_query(c, item("CTL")), 0);
    block->runtime->query_mode = 0;
    type("CTL")->set_query_mode(c, item("CTL"));
    EXPECT_EQ(type("CTL")->skip_in_query(c, item("CTL")), 0);
}

// The operator's text that differs from the record's only in case is the operator's: it reaches
// the table as typed.
TEST_P(ImagesInDatabases, ACustomControlsNewCaseReachesTheTable)
{
    // The fixture's table has no text column, so this test makes one of its own beside it.
    // TearDown doesn't know the second table, so the test drops it at the end.
    const std::string names = table + "_n";
    sql("drop table if exists " + names);
    sql("create table " + names + " (id integer, name varchar(20))");
    sql("insert into " + names + " values (1, 'smith')");
    form_item_desc id;
    id.name = "ID", id.datatype = ICT_NUMBER, id.width = 10, id.flags |= IFFI_BASE_TABLE, id.column = "id";
    form_item_desc ctl = custom_control("NAME");
    ctl.flags |= IFFI_BASE_TABLE, ctl.column = "name";
    form_item_desc rowid;
    rowid.name = "ROWID", rowid.column = "ROWID", rowid.flags = IFFI_ROWID, rowid.width = 30;
    load({id, ctl, rowid}, 1, 0, names);
    ASSERT_EQ(iftmnu_execute_query(c, block, 0), 0) << c->last_message;
    ASSERT_EQ(block->runtime->records.size(), 1u);
    block->runtime->current = record();
    ifxc_sync_blocks(c, block, 1);
    EXPECT_EQ(iwvb_control_property(c, item("NAME"), 0, 1), "smith");
    ASSERT_EQ(ifkupd_begin_change(c, block, record(), item("NAME"), 1, 1, 1), 0) << c->last_message;
    // Plays the operator's typing into the control. The text reaches the record with commit_edit
    // and the table with the post and commit below.
    ASSERT_EQ(iwvb_take_control_value(c, item("NAME"), 0, "SMITH", 5), 0);
    ASSERT_EQ(type("NAME")->commit_edit(c, record(), item("NAME"), 0), 0);
    EXPECT_EQ(iwit_value_text(record(), item("NAME")), "SMITH");
    EXPECT_TRUE(record()->flags & IFRC_CHANGED);
    ASSERT_EQ(ifkcom_post_and_commit(c, 1), 0) << c->last_message;
    EXPECT_EQ(sql("select name from " + names), "SMITH\n");
    // The form is closed before its table is dropped, and the pointer is cleared for TearDown.
    iffix_close_form(c, form);
    form = nullptr;
    sql("drop table if exists " + names);
}

}  // namespace

namespace {

form_item_desc ole_item(const char *name)
{
    form_item_desc i;
    i.name = name, i.kind = IFFI_OLE_CONTAINER, i.datatype = ICT_OLE, i.width = 1, i.canvas = "MAIN";
    i.display_width = 100, i.display_height = 60;
    return i;
}

using OleItems = ImageItems;

TEST_F(OleItems, PopupMenuPropertiesFollowThePlatform)
{
    load({ole_item("DOC")});
    char text[32];
    size_t length = sizeof text;
    ASSERT_EQ(type("DOC")->get_property(c, item("DOC"), 29, text, &length, nullptr, nullptr), 0);
    EXPECT_STREQ(text, "OLE OBJECT");
    EXPECT_EQ(type("DOC")->not_navigable(c, item("DOC")), 0);
    // The row is a container view of the toolkit's OLE container; the entries are read from it.
    ui_view *view = type("DOC")->row_widget(c, record(), item("DOC"), 0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(uivwgc(tk(), view), uidcvc(tk()));
    // POPUPMENU_LINKS_ITEM offered (2) but not enabled (1).
    EXPECT_EQ(type("DOC")->set_property(c, item("DOC"), 808, 0, nullptr, 0, 2, 1), 0);
    refresh();
    uidc_menu_item links{};
    // The entries follow the property codes in order: 802 belongs to 10001, so 808 belongs to
    // 10001 + 6 = 10007.
    ASSERT_EQ(uidcmig(tk(), view, 10007, &links), 0);
    EXPECT_EQ(links.hidden, 0);
    EXPECT_EQ(links.enabled, 0);
    length = sizeof text;
    ASSERT_EQ(type("DOC")->get_property(c, item("DOC"), 808, text, &length, nullptr, nullptr), 0);
    EXPECT_STREQ(text, "DISABLED");
    length = sizeof text;
    ASSERT_EQ(type("DOC")->get_property(c, item("DOC"), 802, text, &length, nullptr, nullptr), 0);
    EXPECT_STREQ(text, "ENABLED");
    // Here the entry is no longer offered (1) and its enabled state is passed as 0; the property
    // then reads HIDDEN.
    EXPECT_EQ(type("DOC")->set_property(c, item("DOC"), 802, 0, nullptr, 0, 1, 0), 0);
    refresh();
    length = sizeof text;
    ASSERT_EQ(type("DOC")->get_property(c, item("DOC"), 802, text, &length, nullptr, nullptr), 0);
    EXPECT_STREQ(text, "HIDDEN");
    EXPECT_EQ(type("DOC")->do_function(c, record(), item("DOC"), 0, 19, nullptr, 0), 1);
    // Without an object OLE_IUNKNOWN_PTR fails after message 399.
    length = sizeof text;
    EXPECT_EQ(type("DOC")->get_property(c, item("DOC"), 810, text, &length, nullptr, nullptr), 1);
    EXPECT_EQ(c->last_issued, 399);
    // On this platform kind the item can't be navigated to and the menu properties read
    // UNSUPPORTED. The kind is put back to 3 before the form is closed.
    c->common->platform_kind = 5;
    EXPECT_EQ(type("DOC")->not_navigable(c, item("DOC")), 1);
    length = sizeof text;
    ASSERT_EQ(type("DOC")->get_property(c, item("DOC"), 808, text, &length, nullptr, nullptr), 0);
    EXPECT_STREQ(text, "UNSUPPORTED");
    c->common->platform_kind = 3;
}

TEST(OleMenuEntries, OnlyTheOfferedCommandsAppearWithSeparatorsBetweenGroups)
{
    constexpr int16_t kSeparator = 0;
    struct row {
        uint16_t menu_mask;
        std::vector<int16_t> ids;
    };
    // Bit n of the mask stands for entry 10001 + n, so 0x21, bits 0 and 5, gives 10001 and 10006.
    // The full mask shows the three groups: bits 0 to 3, then 5 and 6, then 4 and 7. A separator
    // stands between two groups that both have entries, so 0x0F, with a single group, has none.
    const row rows[] = {
        {0x21, {10001, kSeparator, 10006}},
        {0x0F, {10001, 10002, 10003, 10004}},
        {0x90, {10005, 10008}},
        {0x60, {10006, 10007}},
        {0xFF, {10001, 10002, 10003, 10004, kSeparator, 10006, 10007, kSeparator, 10005, 10008}},
        {0x00, {}},
    };
    for (const row &r : rows) {
        std::vector<int16_t> ids;
        // The second argument is the mask of enabled entries. With 0x01 just 10001 is enabled, and
        // the others are listed but disabled.
        for (const uidc_menu_item &m : iw_ole_menu_entries(r.menu_mask, 0x01)) {
            ids.push_back(m.type == 2 ? kSeparator : m.id);
            if (m.type != 2) {
                EXPECT_EQ(m.enabled, m.id == 10001 ? 1 : 0) << m.id;
            }
        }
        EXPECT_EQ(ids, r.ids) << "menu mask " << r.menu_mask;
    }
}

TEST_F(OleItems, ARowsContainerOffersOnlyTheEntriesOfTheMenuMask)
{
    load({ole_item("DOC")});
    // Every entry but POPUPMENU_CUT_ITEM (bit 0) and POPUPMENU_INSOBJ_ITEM (bit 5) switched off.
    for (int32_t code = 803; code <= 809; ++code) {
        // Code 807 is left out because it belongs to bit 5. Together with 802, which the loop
        // doesn't reach, the mask becomes 0x21, the same as the first row of the table test above.
        if (code != 807) {
            ASSERT_EQ(type("DOC")->set_property(c, item("DOC"), code, 0, nullptr, 0, 1, 2), 0);
        }
    }
    refresh();
    ui_view *view = type("DOC")->row_widget(c, record(), item("DOC"), 0);
    ASSERT_NE(view, nullptr);
    uidc_attrs a{};
    a.mask = 0x20;
    ASSERT_EQ(uidcg(tk(), view, &a), 0);
    std::vector<int16_t> ids;
    for (int32_t k = 0; k < a.mitemcnt; ++k) ids.push_back(a.mitemarr[k].type == 2 ? 0 : a.mitemarr[k].id);
    // The attributes are given back after the entry ids have been copied out, since the entry
    // array came with them.
    uidcf(tk(), &a);
    EXPECT_EQ(ids, (std::vector<int16_t>{10001, 0, 10006}));
    char text[32];
    size_t length = sizeof text;
    ASSERT_EQ(type("DOC")->get_property(c, item("DOC"), 803, text, &length, nullptr, nullptr), 0);
    // The entry was set to enabled but not offered. Not being offered decides, so the property
    // reads HIDDEN and not ENABLED.
    EXPECT_STREQ(text, "HIDDEN");
}

TEST_F(OleItems, ANewRecordGetsAnEmptyStorageWhenItsRowFirstShows)
{
    load({ole_item("DOC")}, 1, 1);
    // The row holds an empty storage; the record's value stays empty until an object is put in.
    EXPECT_NE(iwol_row_storage(c, item("DOC"), 0), nullptr);
    EXPECT_FALSE(iwol_value_holds_object(value("DOC")));
    iffix_close_form(c, form);
    // load() writes the new form into the same member, so the old one is closed first and the
    // pointer cleared.
    form = nullptr;
    std::string bytes(12000, '\0');
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = char(k * 13);
    load({ole_item("DOC")}, 1, 2);
    const iwim_piece pieces[] = {{bytes.data(), uint32_t(bytes.size())}, {nullptr, 0}};
    ASSERT_EQ(iwol_put_long_value(c, item("DOC"), record(0), 0, pieces), 0);
    ASSERT_EQ(iwol_put_long_value(c, item("DOC"), record(1), 0, pieces), 0);
    std::vector<uint32_t> chunks;
    EXPECT_EQ(iwol_compare_long_values(c, item("DOC"), value("DOC", 0), value("DOC", 1), count_chunk, &chunks), 0);
    // OLE values are compared in the same chunks as images: 12000 = 5000 + 5000 + 2000.
    EXPECT_EQ(chunks, (std::vector<uint32_t>{5000, 5000, 2000}));
}

// A record's stored object becomes the tenant of its row's container, drawn by the container
// at the bitmap's size; a verb is refused as a static object refuses it, and the committed
// value is a compound file python3-olefile and gsf read with the object's streams in it.
TEST_F(OleItems, AStoredObjectIsTheRowContainersTenantAndCommitsBackWhole)
{
    const std::string bmp = scratch.path("mark.bmp");
    ASSERT_EQ(sh("convert -size 60x40 gradient:gold-navy -type TrueColor BMP3:" + bmp + " && echo ok"), "ok\n");
    // The 14-byte file header is cut off, because the object's presentation holds the bitmap
    // without it.
    const std::string dib = read_file(bmp).substr(14);
    const std::string object = embedded_picture_object(dib, 60, 40);
    load({ole_item("DOC")}, 1, 1);
    const iwim_piece pieces[] = {{object.data(), uint32_t(object.size())}, {nullptr, 0}};
    ASSERT_EQ(iwol_put_long_value(c, item("DOC"), record(), 0, pieces), 0);
    refresh();
    uidc_tenant *tenant = iwol_row_tenant(c, item("DOC"), 0);
    ASSERT_NE(tenant, nullptr);
    ui_view *view = type("DOC")->row_widget(c, record(), item("DOC"), 0);
    ui_view *holder = nullptr;
    ASSERT_EQ(uidctgc(tk(), tenant, &holder), 0);
    // The tenant has to name the row's own view as its container, which proves that the object was
    // put into this row and not just loaded.
    EXPECT_EQ(holder, view);
    uidc_tenant_attrs a{};
    a.mask = 0x1 | 0x800;
    ASSERT_EQ(uidctg(tk(), tenant, &a), 0);
    EXPECT_EQ(a.tenanttype, 1) << "a picture object is static";
    EXPECT_EQ(a.wd, 60);
    EXPECT_EQ(a.ht, 40);
    EXPECT_EQ(iweigv_ole_do_verb(c, item("DOC"), 0), 1);
    EXPECT_EQ(c->last_issued, 404);
    // Reports the object as changed, so that the commit after it writes the storage back into the
    // record's value.
    ASSERT_EQ(iwol_object_changed(c, item("DOC"), 0), 0);
    ASSERT_EQ(type("DOC")->commit_edit(c, record(), item("DOC"), 0), 0);
    const std::string back = scratch.path("back.ole");
    write_file(back, value("DOC")->text);
    // olefile lists the streams and compares the picture. The presentation stream is read from
    // byte 28 on and has to equal the BMP file from byte 14 on, so the bitmap came back without a
    // changed byte.
    EXPECT_EQ(sh("/usr/bin/python3 -c \"import olefile,sys; f=olefile.OleFileIO(sys.argv[1]); "
                 "print(sorted(f.listdir()), f.openstream(['Tenant Object', '\\x02OlePres000']).read()[28:] == "
                 "open(sys.argv[2], 'rb').read()[14:])\" " + back + " " + bmp),
              "[['Tenant Info'], ['Tenant Object', '\\x02OlePres000']] True\n");
    EXPECT_NE(sh("gsf list " + back).find("Tenant Info"), std::string::npos);
    // OLE_IUNKNOWN_PTR gives the object as the built-ins' handle number, never an address.
    char text[32];
    size_t length = sizeof text;
    ASSERT_EQ(type("DOC")->get_property(c, item("DOC"), 810, text, &length, nullptr, nullptr), 0);
    std::string handle;
    ASSERT_EQ(iweigv_ole_interface_text(c, item("DOC"), &handle), 0);
    EXPECT_EQ(std::string(text, length), handle);
    // The bound tells a small handle number from a memory address, which would be far larger.
    EXPECT_LT(std::stol(handle), 1000);
}

// Hiding the item destroys its container views; the engine's pending focus on one of them goes
// with it, so that no later focus arrival is matched against a destroyed view.
TEST_F(OleItems, HidingTheItemForgetsThePendingFocusOnItsContainer)
{
    load({ole_item("DOC")}, 2, 2);
    // The pending focus is set by hand to the view of the second row, so the test also shows that
    // rows after the first are dealt with.
    c->pending_focus_view = type("DOC")->row_widget(c, record(1), item("DOC"), 1);
    ASSERT_NE(c->pending_focus_view, nullptr);
    ASSERT_EQ(type("DOC")->destroy_widgets(c, item("DOC")), 0);
    EXPECT_EQ(type("DOC")->row_widget(c, record(1), item("DOC"), 1), nullptr);
    EXPECT_EQ(c->pending_focus_view, nullptr);
}

// An object written into its storage by its server is committed into the record, and the value
// that reaches the table is a compound file holding the object's streams.
TEST_P(ImagesInDatabases, AnOleObjectsStreamsReachTheTable)
{
    form_item_desc id;
    id.name = "ID", id.datatype = ICT_NUMBER, id.width = 10, id.flags |= IFFI_BASE_TABLE, id.column = "id";
    form_item_desc doc = ole_item("DOC");
    doc.flags |= IFFI_BASE_TABLE, doc.column = "img";
    form_item_desc rowid;
    rowid.name = "ROWID", rowid.column = "ROWID", rowid.flags = IFFI_ROWID, rowid.width = 30;
    // No value is given for the img column, so the query brings a record without an object.
    sql("insert into " + table + " (id) values (1)");
    load({id, doc, rowid}, 1, 0, table);
    ASSERT_EQ(iftmnu_execute_query(c, block, 0), 0) << c->last_message;
    ASSERT_EQ(block->runtime->records.size(), 1u);
    block->runtime->current = record();
    ifxc_sync_blocks(c, block, 1);
    // The row made an empty storage for the record without an object.
    IStorage *storage = iwol_row_storage(c, item("DOC"), 0);
    ASSERT_NE(storage, nullptr);
    IStream *stream = nullptr;
    // The stream is made directly in the row's storage, as an object's server would do it. It is
    // opened for exclusive use and replaces a stream of the same name.
    ASSERT_EQ(storage->CreateStream("Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, &stream), 0u);
    const std::string contents = "The embedded object's own bytes.";
    uint32_t written = 0;
    ASSERT_EQ(stream->Write(contents.data(), uint32_t(contents.size()), &written), 0u);
    // Releasing the stream ends its exclusive hold before the storage is read for the commit.
    stream->Release();
    // The bytes went straight into the storage, past the item, so the row has to be told of the
    // change before commit_edit is called.
    ASSERT_EQ(iwol_object_changed(c, item("DOC"), 0), 0);
    ASSERT_EQ(type("DOC")->commit_edit(c, record(), item("DOC"), 0), 0);
    EXPECT_TRUE(record()->flags & IFRC_CHANGED);
    ASSERT_EQ(ifkcom_post_and_commit(c, 1), 0) << c->last_message;
    const std::string back = fetch();
    // Python prints the list of streams, a space and the text. The file therefore has to hold the
    // one stream Contents with exactly the bytes written above.
    EXPECT_EQ(sh("/usr/bin/python3 -c \"import olefile,sys; f=olefile.OleFileIO(sys.argv[1]); "
                 "print(f.listdir(), f.openstream('Contents').read().decode())\" " + back),
              "[['Contents']] " + contents + "\n");
    EXPECT_NE(sh("gsf list " + back).find("Contents"), std::string::npos);
}

}  // namespace
