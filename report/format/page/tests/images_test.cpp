// Images of a page: the image-name table, column image streams (checked against a bitmap that
// ImageMagick writes), and the bounding rectangle of a picture group.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "counted_toolkit.h"
#include "graphics_classes.h"
#include "graphics_display.h"
#include "layout_graphics.h"
#include "images.h"
#include "mm_image.h"
#include "mm_segment.h"
#include "page.h"
#include "page_fixture.h"
#include "db.h"
#include "postgres_server.h"
#include "run_command.h"
#include "zelbrod.h"

namespace {

// Fixture for tests that turn image data into graphics objects: a run, a page context, and a
// graphics context with the formatter's class table, over a toolkit whose image layer and segment
// service have been started. The fixtures for database columns and placed drawings build on it.
class ColumnImages : public CountedToolkit {
protected:
    // Held by pointer so that it can be made after the toolkit is up and deleted before the
    // toolkit goes.
    PageRun *run = nullptr;
    fmt_page_context page{};
    vg_context *ctx = nullptr;
    ui_image_layer_start layer{};

    void SetUp() override
    {
        CountedToolkit::SetUp();
        if (HasFatalFailure())
            return;
        run = new PageRun;
        // The image layer is started before the segment service, and TearDown ends them in the
        // reverse order.
        ASSERT_EQ(uiimlst(toolkit, &layer), 0);
        ASSERT_EQ(mmoist(toolkit, nullptr), 0);
        ctx = &page.graphics;
        vg_context_over_toolkit(ctx, toolkit);
        disp_get_method_table(nullptr, &ctx->util.classes, &ctx->class_count);
    }
    void TearDown() override
    {
        // The graphics context is taken down first, while the image layer and the toolkit that its
        // images came from are still running.
        vgagde(ctx);
        vgfnde(ctx);
        mmoisd(toolkit);
        uiimlsh(toolkit);
        delete run;
        CountedToolkit::TearDown();
    }
    // Returns an empty group. It belongs to the caller until it is destroyed or put into another
    // group.
    vg_object *group()
    {
        vgog_record g{};
        g.base.mask = 0x80;
        g.base.cls = VG_CLASS_GROUP;
        vg_object *o = nullptr;
        EXPECT_EQ(vg_create(ctx, &o, &g) & 0xC0000000u, 0u);
        return o;
    }
};

// Writes a red bitmap of 4 by 3 pixels and returns its bytes. The file red.bmp stays in the
// folder, and some tests use it by name. If the file cannot be read the result is empty, which is
// why callers check for that.
std::string bitmap_file(const TemporaryFolder &folder)
{
    std::string name = folder.file("red.bmp");
    int status = 0;
    run_command("convert -size 4x3 xc:red BMP3:" + name, &status);
    EXPECT_EQ(status, 0) << "ImageMagick is installed by scripts/setup";
    std::ifstream in(name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

TEST(ImageNames, EntriesAreSharedByNameAndFreedWithTheirImages)
{
    PageRun run;
    img_name_table *table = nullptr;
    ASSERT_EQ(img_name_register(run.rc, &table, "/pics/logo.bmp", 3), 0u);
    // A null name makes an entry for an image that has no file. It can be found by its index, not
    // by a name.
    ASSERT_EQ(img_name_register(run.rc, &table, nullptr, 5), 0u);  // from the definition
    EXPECT_EQ(img_name_lookup(table, "/pics/logo.bmp"), 3);
    EXPECT_EQ(img_name_lookup(table, "/pics/other.bmp"), -1);
    // An empty name must not match the entry registered without one.
    EXPECT_EQ(img_name_lookup(table, ""), -1);
    // The pointer alone cannot tell two cases apart, so no_file does: index 5 is known but has no
    // name and sets it to 1, while index 9 is unknown and gives null with 0.
    int32_t no_file = 0;
    EXPECT_STREQ(fmt_lookup_image_name(table, 3, &no_file), "/pics/logo.bmp");
    EXPECT_EQ(no_file, 0);
    EXPECT_EQ(fmt_lookup_image_name(table, 5, &no_file), nullptr);
    EXPECT_EQ(no_file, 1);
    EXPECT_EQ(fmt_lookup_image_name(table, 9, &no_file), nullptr);
    EXPECT_EQ(no_file, 0);

    // A context whose image table no longer holds image 3: its entry is freed and reused.
    vg_context ctx{};
    page_release_image_names(run.rc, table, &ctx);
    EXPECT_EQ(img_name_lookup(table, "/pics/logo.bmp"), -1);
    ASSERT_EQ(img_name_register(run.rc, &table, "/pics/new.bmp", 4), 0u);
    // The new name went into the first slot, so the count has not grown past the two entries made
    // at the start.
    EXPECT_EQ(table->count, 2);
    EXPECT_EQ(table->entries[0].index, 4);
    // Registers /p/0 to /p/44 under the indexes 10 to 54, more than the table's first allocation
    // holds, so names must still be found after it has grown.
    for (int i = 0; i < 45; ++i)
        ASSERT_EQ(img_name_register(run.rc, &table, ("/p/" + std::to_string(i)).c_str(), int16_t(10 + i)), 0u);
    EXPECT_EQ(table->capacity, 60);
    EXPECT_EQ(img_name_lookup(table, "/p/44"), 54);
    // Takes the address of the pointer, so the caller's table is null afterwards.
    img_name_table_free(run.rc, &table);
    EXPECT_EQ(table, nullptr);
}

TEST(ImageStreams, SeekingToTheLengthWorksAndOneFurtherFails)
{
    const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // A value can hold its data as plain bytes, as here, or in a segment. The 1 marks it as
    // binary.
    img_column_value value{nullptr, bytes, 10, 1, nullptr, nullptr};
    img_column_stream s{nullptr, nullptr, &value, 0, 0};
    EXPECT_EQ(img_stream_open(&s, "w"), nullptr);
    void *h = img_stream_open(&s, "r");
    ASSERT_NE(h, nullptr);
    // The cases depend on their order, since each starts where the one before left the position.
    // From 7, a move of 4 would reach 11 and one of -8 would reach -1; both fail and leave 7. The
    // result is 1 for success and 0 for failure, the reverse of what fseek suggests.
    struct Case {
        int32_t offset, whence, result;
        uint32_t position;
    } cases[] = {{10, 0, 1, 10}, {11, 0, 0, 10}, {-3, 1, 1, 7}, {4, 1, 0, 7}, {-8, 1, 0, 7},
                 {0, 2, 1, 10},  {-10, 2, 1, 0}, {1, 2, 0, 0},  {-11, 2, 0, 0}, {-1, 0, 0, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(img_stream_seek(&s, h, c.offset, c.whence), c.result) << c.offset << "/" << c.whence;
        EXPECT_EQ(s.position, c.position) << c.offset << "/" << c.whence;
    }
    uint8_t out[8];
    ASSERT_EQ(img_stream_seek(&s, h, 6, 0), 1);
    // From position 6 only bytes 6 to 9 are left, so a request for 8 gives 4, and the last of them
    // is 9. The next read gives 0, which marks the end.
    EXPECT_EQ(img_stream_read(&s, h, 8, out), 4u);
    EXPECT_EQ(out[3], 9);
    EXPECT_EQ(img_stream_read(&s, h, 8, out), 0u);
    EXPECT_EQ(img_stream_write(&s, h, 4, bytes), 0u);
}

TEST_F(ColumnImages, AColumnImageIsReadIntoTheGroupWithoutAName)
{
    std::string file = bitmap_file(run->folder);
    ASSERT_FALSE(file.empty());
    mmmm_segment *segment = mmmmsa(toolkit, uint32_t(file.size()), nullptr);
    ASSERT_NE(segment, nullptr);
    mmmmss(toolkit, segment, file.data(), 0, uint32_t(file.size()));
    // The data is in the segment here, so the byte pointer stays null; the length is that of the
    // whole file.
    img_column_value value{segment, nullptr, uint32_t(file.size()), 1, nullptr, nullptr};
    vg_object *g = group();
    // 400 by 300 is the size at which the image is shown. It is independent of the bitmap's 4 by 3
    // pixels.
    ASSERT_EQ(img_fill_from_column(run->rc, ctx, g, &value, 400, 300), 0u);
    vgog_record r{};
    r.mask = 0x3;
    ASSERT_LT(ctx->util.classes[VG_CLASS_GROUP].gt(ctx, g, &r, VG_CLASS_GROUP), 0xC0000000u);
    // One member means that the image went straight into the group, with no frame around it.
    ASSERT_EQ(r.count, 1);
    auto *image = reinterpret_cast<vg_image_object *>(r.members[0]);
    EXPECT_EQ(image->base.cls, VG_CLASS_IMAGE);
    EXPECT_EQ(image->width, 400);
    ASSERT_NE(ctx->images, nullptr);
    EXPECT_NE(ctx->images->entries[image->index], nullptr);
    ctx->util.classes[VG_CLASS_GROUP].cf(ctx, &r);

    // The binary mark is 0 here, and such a value is turned down with 999. The garbage below is
    // marked binary, so it gets as far as being read as an image and gives 1818.
    img_column_value text{nullptr, reinterpret_cast<const uint8_t *>("abc"), 3, 0, nullptr, nullptr};
    EXPECT_EQ(img_fill_from_column(run->rc, ctx, g, &text, 10, 10), 999u);
    img_column_value garbage{nullptr, reinterpret_cast<const uint8_t *>("not an image at all"), 19, 1, nullptr, nullptr};
    EXPECT_EQ(img_fill_from_column(run->rc, ctx, g, &garbage, 10, 10), 1818u);
    vg_destroy(ctx, g);
    // The segment is still the test's to free; filling the group from it did not take it over.
    mmmmsf(toolkit, segment);
}

TEST_F(ColumnImages, TheBoundingRectangleComesFirstAndClipsTheGroup)
{
    vg_object *g = group();
    vg_object *inner = group();
    // A member is there beforehand, so the test can tell whether the rectangle is put in front of
    // it or merely appended.
    vgogsa(ctx, g, &inner, 1, 0);
    const vg_rect extent{100, 200, 5000, 3000};
    ASSERT_LT(gob_create_bounding_rect(ctx, g, &extent), 0xC0000000u);
    vgog_record r{};
    r.mask = 0x7;
    ASSERT_LT(ctx->util.classes[VG_CLASS_GROUP].gt(ctx, g, &r, VG_CLASS_GROUP), 0xC0000000u);
    // The inner group is still present, moved from the first place to the second. The rectangle
    // has to be first because the group clips to it.
    ASSERT_EQ(r.count, 2);
    EXPECT_EQ(r.clip, 1);
    EXPECT_EQ(r.members[0]->cls, VG_CLASS_RECTANGLE);
    EXPECT_EQ(reinterpret_cast<vg_rectangle_object *>(r.members[0])->box.width, 5000);
    EXPECT_EQ(reinterpret_cast<vg_shape *>(r.members[0])->fill_pattern, 255);
    ctx->util.classes[VG_CLASS_GROUP].cf(ctx, &r);
    vg_destroy(ctx, g);
}

TEST_F(ColumnImages, TwoObjectsLinkingOneFileReadItOnce)
{
    std::string bytes = bitmap_file(run->folder);
    std::string name = run->folder.file("red.bmp");
    img_name_table *names = nullptr;
    // Two separate objects share one name table; the name is all that links the second to the
    // image already loaded.
    vg_object *first = group(), *second = group();
    ASSERT_EQ(img_fill_from_file(run->rc, ctx, &names, first, name.c_str(), IMG_LINKED_IMAGE, 400, 300), 0u);
    // Were the file read again, these bytes would not make an image.
    std::ofstream(name, std::ios::binary | std::ios::trunc) << "no longer a bitmap";
    ASSERT_EQ(img_fill_from_file(run->rc, ctx, &names, second, name.c_str(), IMG_LINKED_IMAGE, 400, 300), 0u);
    ASSERT_NE(ctx->images, nullptr);
    int16_t index = img_name_lookup(names, name.c_str());
    ASSERT_GE(index, 0);
    // Both groups show the same entry of the context's image table.
    EXPECT_EQ(ctx->images->count, 1);
    int32_t no_file = 0;
    EXPECT_EQ(std::string(fmt_lookup_image_name(names, index, &no_file)), name);
    vg_destroy(ctx, first);
    EXPECT_NE(ctx->images->entries[index], nullptr);  // the second object still shows it
    // With the last object that shows it gone, nothing refers to the image any more.
    vg_destroy(ctx, second);
    img_name_table_free(run->rc, &names);
}

// Pages that come and go, each showing an image linked from a file or held in the report (as
// every record's OLE picture is): the names of a freed page's images go with it, so the run's
// table stays at the one entry of the page being made however many pages the run has; and a
// file shown again after its image went is read anew, not found under its old index, which a
// later page's other image may hold by then.
TEST_F(ColumnImages, TheImageNamesOfFreedPagesGoWithThem)
{
    const std::string held = bitmap_file(run->folder);
    const std::string red = run->folder.file("red.bmp");
    const std::string blue = run->folder.file("blue.bmp");
    int status = 0;
    run_command("convert -size 4x3 xc:blue BMP3:" + blue, &status);
    ASSERT_EQ(status, 0) << "ImageMagick is installed by scripts/setup";

    // The index of the image a page's only object shows.
    auto shown = [&](page_record *p) -> int32_t {
        vg_object *member = nullptr;
        // The image lies below the panel's group, inside the object's own group, so the search
        // goes down through nested groups with a stack.
        std::vector<vg_object *> stack{p->groups.panels[0]};
        while (!stack.empty() && !member) {
            vg_object *o = stack.back();
            stack.pop_back();
            if (o->cls == VG_CLASS_IMAGE)
                member = o;
            else if (o->cls == VG_CLASS_GROUP) {
                const auto *g = reinterpret_cast<const vg_group *>(o);
                stack.insert(stack.end(), g->members, g->members + g->count);
            }
        }
        // No image gives -1, which the checks for an index of at least 0 turn into a failure.
        if (!member)
            return -1;
        vgoi_record r{};
        // The index is the only member asked for.
        r.mask = 0x1;
        EXPECT_LT(vg_get(ctx, member, &r, VG_CLASS_IMAGE), 0xC0000000u);
        return r.index;
    };
    // Makes a page with one panel and puts one object into it: linked from the file, or built from
    // the held bytes when file is null. The page owns the object through its panel's group, so
    // page_free_objects releases both.
    auto page_showing = [&](const std::string *file) -> page_record * {
        page_record *p = nullptr;
        EXPECT_EQ(page_create(run->rc, ctx, nullptr, 2, 1, 1, 8192, 8192, &p), 0u);
        gob_layout_def def{};
        def.width = 1200;
        def.height = 900;
        def.horizontal = def.vertical = 2;
        // All pages share this one table, as the pages of a run do, so entries left behind by
        // freed pages would pile up here.
        def.image_names = &page.image_names;
        def.name = "B_MARK";
        if (file)
            def.linked_file = file->c_str();
        else {
            def.image = reinterpret_cast<const uint8_t *>(held.data());
            def.image_length = uint32_t(held.size());
        }
        vg_object *o = nullptr;
        const int32_t kind = file ? IMG_LINKED_IMAGE : 12;  // an image the report holds
        EXPECT_EQ(rtobj_create_graphics_object(run->rc, kind, &def, 0, &o, ctx), 0u);
        if (o) {
            EXPECT_LT(vgogsa(ctx, p->groups.panels[0], &o, 1, 0), 0xC0000000u);
        }
        return p;
    };
    // Counts the live entries: a freed slot stays in the array with a negative index. A table that
    // has not been made yet counts as empty.
    auto used = [&] {
        int n = 0;
        for (uint16_t i = 0; page.image_names && i < page.image_names->count; ++i)
            n += page.image_names->entries[i].index >= 0;
        return n;
    };

    // The pages take turns: red, blue, held bytes, then red again. Each source is shown 20 times,
    // and always after its earlier image has been freed.
    const std::string *sources[] = {&red, &blue, nullptr};
    for (int n = 0; n < 60; ++n) {
        page_record *p = page_showing(sources[n % 3]);
        ASSERT_NE(p, nullptr);
        EXPECT_GE(shown(p), 0) << n;
        // The held image takes an entry too, so the count is 1 for each of the three sources.
        EXPECT_EQ(used(), 1) << n;
        page_free_objects(run->rc, ctx, nullptr, p);
        EXPECT_EQ(used(), 0) << n;
    }
    // count covers freed slots as well as live ones, so this shows that the single slot was used
    // again for all 60 pages.
    EXPECT_LE(page.image_names->count, 1);

    // The red page goes while the blue one is still to be drawn, and takes the freed index;
    // red shown again beside it is its own image.
    page_record *first = page_showing(&red);
    const int32_t red_index = shown(first);
    page_free_objects(run->rc, ctx, nullptr, first);
    page_record *second = page_showing(&blue);
    page_record *third = page_showing(&red);
    // The freed index has been given to the blue image. Had the red name stayed in the table, the
    // third page would have found that index and shown blue.
    EXPECT_EQ(shown(second), red_index);
    EXPECT_NE(shown(third), shown(second));
    EXPECT_EQ(img_name_lookup(page.image_names, blue.c_str()), shown(second));
    EXPECT_EQ(img_name_lookup(page.image_names, red.c_str()), shown(third));
    page_free_objects(run->rc, ctx, nullptr, second);
    page_free_objects(run->rc, ctx, nullptr, third);
    img_name_table_free(run->rc, &page.image_names);
}

TEST_F(ColumnImages, MissingAndUnreadableLinkedFilesNameTheFile)
{
    img_name_table *names = nullptr;
    vg_object *g = group();
    std::string missing = run->folder.file("nowhere.bmp");
    EXPECT_EQ(img_fill_from_file(run->rc, ctx, &names, g, missing.c_str(), IMG_LINKED_IMAGE, 10, 10), 108u);
    // The error just raised carries the file's name as its first parameter. The list is cleared
    // after each case, so the next check cannot see an older error.
    EXPECT_EQ(std::string(caxerget(run->rc->ca, -1)->params[0]), missing);
    caxerclear(run->rc->ca);
    std::string metafile = run->folder.file("chart.cgm");
    std::ofstream(metafile) << "BEGMF";
    EXPECT_EQ(img_fill_from_file(run->rc, ctx, &names, g, metafile.c_str(), IMG_LINKED_CGM, 10, 10), 606u);
    EXPECT_EQ(std::string(caxerget(run->rc->ca, -1)->params[0]), metafile);
    caxerclear(run->rc->ca);
    // The name ends in .bmp but the content is plain text: the file can be opened and not read as
    // an image, so the code is 606 and not the 108 of a missing file.
    std::string text = run->folder.file("notes.bmp");
    std::ofstream(text) << "plain text";
    EXPECT_EQ(img_fill_from_file(run->rc, ctx, &names, g, text.c_str(), IMG_LINKED_IMAGE, 10, 10), 606u);
    // No failed call registered its name. An entry without an image would make a later object with
    // the same link find something that cannot be shown.
    EXPECT_EQ(names, nullptr);
    caxerclear(run->rc->ca);
    vg_destroy(ctx, g);
}

// A column holding a reference to a large object: the image is read from the referenced row
// of the real database through a database stream, on both databases, and a reference to a
// row that does not exist gives 1818.
class DatabaseColumnImages : public ColumnImages, public ::testing::WithParamInterface<bool> {
protected:
    // Both pointers stay null until the connection is made, and TearDown uses that to end only
    // what was started.
    ros_session *session = nullptr;
    upi_logon_area *logon = nullptr;
    // The process id keeps test processes that use one database server at the same time out of
    // each other's tables.
    std::string table = "pictures_" + std::to_string(getpid());

    void TearDown() override
    {
        if (logon) {
            // The table is dropped and the drop committed while still logged on. The base TearDown
            // comes last because it deletes the run, whose ca context the logoff and the session's
            // release need.
            execute("DROP TABLE " + table);
            upicom(logon);
            int32_t code = 0;
            rolgxou(session, run->rc->ca, logon, nullptr, &code);
        }
        if (session)
            rossesfr(session, nullptr, run->rc->ca);
        ColumnImages::TearDown();
    }
    // Runs one statement in a cursor of its own and returns the first code other than zero, or 0.
    // When bytes are given they are bound to :body as long raw data, between parsing and
    // executing. The cursor is closed whether or not a step failed.
    int execute(const std::string &sql, const std::string *bytes = nullptr)
    {
        int cursor = 0;
        if (int rc = upiopn(logon, &cursor, -1))
            return rc;
        int rc = upiosq(logon, cursor, sql.c_str(), -1);
        if (!rc && bytes)
            rc = upibrv(logon, cursor, "body", -1, bytes->data(), int(bytes->size()), UPI_LONG_RAW);
        if (!rc)
            rc = upiexe(logon, cursor);
        upicls(logon, cursor);
        return rc;
    }
};

TEST_P(DatabaseColumnImages, AReferencedLargeObjectIsReadThroughADatabaseStream)
{
    const bool postgresql = GetParam();
    std::string connect = "report/report@sqlite:" + run->folder.str() + "/pictures.db";
    if (postgresql) {
        const char *pg = test_postgres();
        ASSERT_NE(pg, nullptr);
        connect = std::string("quendal/report@pg:") + pg;
    }
    ASSERT_EQ(rossesin(run->rc->ca, nullptr, nullptr, &session), 0u);
    int32_t code = 0;
    ASSERT_EQ(rolgxin(session, run->rc->ca, connect.c_str(), &code, &logon, nullptr, 0), 0u);
    // The result is ignored, since the table is normally not there yet and the drop then fails.
    execute("DROP TABLE " + table);
    ASSERT_EQ(execute("CREATE TABLE " + table + " (id NUMBER(4), body LONG RAW)"), 0);
    std::string file = bitmap_file(run->folder);
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(execute("INSERT INTO " + table + " VALUES (1, :body)", &file), 0);
    // The row is committed before it is read back through the stream.
    upicom(logon);

    // The reference text as the query manager fetches it for the first row.
    std::string reference = "get_ref:" + table + ":body:" + (postgresql ? "(0,1)" : "1");
    ros_column column{};
    column.type = ROS_TYPE_CHAR;
    column.value = reference.data();
    // The length includes the closing zero.
    column.value_length = uint32_t(reference.size() + 1);
    column.capacity = column.value_length;
    // This marks the text as a reference to follow, not as the column's own content.
    column.mm_reference = 1;
    // Without a segment or bytes, the image can only come through the session and the column.
    img_column_value value{nullptr, nullptr, 0, 0, session, &column};
    vg_object *g = group();
    ASSERT_EQ(img_fill_from_column(run->rc, ctx, g, &value, 400, 300), 0u);
    vgog_record r{};
    r.mask = 0x3;
    ASSERT_LT(ctx->util.classes[VG_CLASS_GROUP].gt(ctx, g, &r, VG_CLASS_GROUP), 0xC0000000u);
    ASSERT_EQ(r.count, 1);
    auto *image = reinterpret_cast<vg_image_object *>(r.members[0]);
    ASSERT_NE(ctx->images->entries[image->index], nullptr);
    ui_image_source_desc d{};
    d.mask = UI_IMS_SIZE;
    ASSERT_EQ(uiimsg(toolkit, static_cast<ui_image_source *>(ctx->images->entries[image->index]->image), &d), 0);
    // The source has the bitmap's own 4 by 3 pixels, not the 400 by 300 asked for, which proves
    // that the row's data was read and decoded.
    EXPECT_EQ(d.width, 4);
    EXPECT_EQ(d.height, 3);
    ctx->util.classes[VG_CLASS_GROUP].cf(ctx, &r);

    std::string missing = "get_ref:" + table + ":body:" + (postgresql ? "(0,9)" : "9");
    column.value = missing.data();
    column.value_length = uint32_t(missing.size() + 1);
    EXPECT_EQ(img_fill_from_column(run->rc, ctx, g, &value, 400, 300), 1818u);
    // A table part that holds a second statement gives 1818 like a missing row. The select below
    // shows that the session still works and the table is still there.
    std::string hostile = "get_ref:" + table + ";drop table x:body:1";
    column.value = hostile.data();
    column.value_length = uint32_t(hostile.size() + 1);
    EXPECT_EQ(img_fill_from_column(run->rc, ctx, g, &value, 400, 300), 1818u);
    EXPECT_EQ(execute("SELECT id FROM " + table), 0);
    vg_destroy(ctx, g);
}

// Runs the test once for each database; the parameter is true for PostgreSQL and also gives the
// test's suffix.
INSTANTIATE_TEST_SUITE_P(Databases, DatabaseColumnImages, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "PostgreSQL" : "SQLite";
                         });

// A drawing placed in an object: fitted into the frame inside the border by the sizing kinds,
// moved to the frame, with the object's frame rectangle in front.
class PlacedDrawings : public ColumnImages {
protected:
    vg_object *rectangle(int32_t width, int32_t height)
    {
        vgor_record r{};
        r.header.base.mask = 0x80;
        r.header.base.cls = VG_CLASS_RECTANGLE;
        r.header.mask = 0x1;
        r.header.line_width = 0;
        r.mask = 0x1;
        r.box = {0, 0, width, height};
        vg_object *o = nullptr;
        EXPECT_EQ(vg_create(ctx, &o, &r) & 0xC0000000u, 0u);
        return o;
    }
    // Returns the group's members in order. The array is a copy for the caller and is freed here;
    // the objects in it still belong to the group.
    std::vector<vg_object *> members(vg_object *g)
    {
        vg_object **all = nullptr;
        int32_t count = 0;
        EXPECT_LT(gob_get_group_children(run->rc, ctx, g, &all, &count), 0xC0000000u);
        std::vector<vg_object *> out(all, all + count);
        if (all)
            rmem_free(run->rc, all);
        return out;
    }
};

TEST_F(PlacedDrawings, AGivenDrawingIsFittedIntoTheFrameInsideTheBorder)
{
    // 2000 x 1000 into a fixed 1000 x 1000 object with a border of 20: the frame inside is
    // 980 x 980 less what the drawing's outer box adds to its geometry, and the drawing keeps
    // its proportions there; its outer box starts at the frame's origin.
    gdisp_picture_object object{20, 1000, 1000, 2, 2, 7, 0, 0, 0, nullptr};
    vg_object *drawing = rectangle(2000, 1000);
    const vg_point at{3000, 4000};
    vg_object *g = nullptr;
    ASSERT_EQ(gdisp_place_drawing(run->rc, &object, GDISP_PLACE_OBJECT, drawing, &at, &g, ctx), 0u);
    ASSERT_NE(g, nullptr);
    std::vector<vg_object *> inside = members(g);
    ASSERT_EQ(inside.size(), 2u);
    EXPECT_EQ(inside[1], drawing);
    // The drawing itself is placed, not a copy of it, so destroying the group at the end destroys
    // it too.
    vgob_record boxes{};
    boxes.mask = 0x10 | 0x20;
    ASSERT_LT(vg_boxes(ctx, drawing, 3), 0xC0000000u);
    ASSERT_LT(vg_get(ctx, drawing, &boxes, VG_CLASS_BASE), 0xC0000000u);
    // What the outer box adds to the geometry depends on how the line is drawn, so it is measured.
    // If it were 2, the geometry would be 978 wide and 489 high, which keeps the proportion of 2
    // to 1.
    const int32_t dw = boxes.drawn.width - boxes.geometric.width;
    ASSERT_GT(dw, 0);
    EXPECT_EQ(boxes.geometric.width, 980 - dw);
    EXPECT_EQ(boxes.geometric.height, (980 - dw) / 2);
    // Half of the border's 20 lies inside the object's edge, hence the 10. Taking 10 off at both
    // sides of 1000 leaves the 980 used above.
    EXPECT_EQ(boxes.drawn.x, 3000 + 10);
    EXPECT_EQ(boxes.drawn.y, 4000 + 10);
    // The frame rectangle covers the whole object and is drawn with the border's width.
    vgoh_record frame{};
    frame.base.mask = 0x10;
    frame.mask = 0x1 | 0x10 | 0x80;
    ASSERT_LT(vg_get(ctx, inside[0], &frame, VG_CLASS_HEADER), 0xC0000000u);
    EXPECT_EQ(frame.line_width, 20);
    EXPECT_EQ(frame.edge_pattern, 255);
    EXPECT_EQ(frame.fill_pattern, 255);
    EXPECT_EQ((std::vector<int32_t>{frame.base.geometric.x, frame.base.geometric.y, frame.base.geometric.width,
                                    frame.base.geometric.height}),
              (std::vector<int32_t>{3000, 4000, 1000, 1000}));
    EXPECT_EQ(g->flags & VG_FLAG_HIDDEN, 0);
    vg_destroy(ctx, g);
}

TEST_F(PlacedDrawings, AColumnImageIsPlacedAndAnUnreadableOneLeavesNoGroup)
{
    std::string file = bitmap_file(run->folder);
    ASSERT_FALSE(file.empty());
    mmmm_segment *segment = mmmmsa(toolkit, uint32_t(file.size()), nullptr);
    ASSERT_NE(segment, nullptr);
    mmmmss(toolkit, segment, file.data(), 0, uint32_t(file.size()));
    img_column_value value{segment, nullptr, uint32_t(file.size()), 1, nullptr, nullptr};
    // An image of 400 x 300 in an object of 800 x 300 without a border that expands both ways:
    // the frame grows to the image's proportions at the full width (800 x 600).
    gdisp_picture_object object{0, 800, 300, 0, 0, 0, IMG_LINKED_IMAGE, 400, 300, nullptr};
    const vg_point at{100, 200};
    vg_object *g = nullptr;
    // The height follows from the width: 800 * 300 / 400 is 600, twice the object's own 300.
    ASSERT_EQ(gdisp_place_drawing(run->rc, &object, GDISP_PLACE_COLUMN, &value, &at, &g, ctx), 0u);
    std::vector<vg_object *> inside = members(g);
    ASSERT_EQ(inside.size(), 2u);
    EXPECT_EQ(inside[1]->cls, VG_CLASS_IMAGE);
    vgob_record boxes{};
    boxes.mask = 0x10;
    ASSERT_LT(vg_get(ctx, inside[1], &boxes, VG_CLASS_BASE), 0xC0000000u);
    // Without a border the image starts exactly at the point given.
    EXPECT_EQ(boxes.geometric.x, 100);
    EXPECT_EQ(boxes.geometric.y, 200);
    EXPECT_EQ(boxes.geometric.width, 800);
    EXPECT_EQ(boxes.geometric.height, 600);
    vg_destroy(ctx, g);

    img_column_value garbage{nullptr, reinterpret_cast<const uint8_t *>("not an image at all"), 19, 1, nullptr, nullptr};
    // Cleared first, because g still holds the address of the group destroyed above.
    g = nullptr;
    EXPECT_EQ(gdisp_place_drawing(run->rc, &object, GDISP_PLACE_COLUMN, &garbage, &at, &g, ctx), 1818u);
    EXPECT_EQ(g, nullptr);
    mmmmsf(toolkit, segment);
}

TEST_F(PlacedDrawings, ALinkedImageInstanceIsItsFilePlacedInTheFrame)
{
    // Called only for the file that it leaves in the folder; the returned bytes are not needed.
    bitmap_file(run->folder);
    std::string name = run->folder.file("red.bmp");
    img_name_table *names = nullptr;
    gob_layout_def def{};
    def.x = 500;
    def.y = 700;
    def.width = 1200;
    def.height = 900;
    def.look.pen_width = 0;
    def.linked_file = name.c_str();
    def.horizontal = def.vertical = 2;
    def.image_names = &names;
    vg_object *g = nullptr;
    // The 42 is a handle of the caller's, which is read back from the finished group below.
    ASSERT_EQ(rtobj_create_graphics_object(run->rc, IMG_LINKED_IMAGE, &def, 42, &g, ctx), 0u);
    ASSERT_NE(g, nullptr);
    std::vector<vg_object *> inside = members(g);
    ASSERT_EQ(inside.size(), 2u);
    EXPECT_EQ(inside[0]->cls, VG_CLASS_RECTANGLE);
    EXPECT_EQ(inside[1]->cls, VG_CLASS_IMAGE);
    EXPECT_GE(img_name_lookup(names, name.c_str()), 0);
    vgob_record base{};
    base.mask = 0x40;
    ASSERT_LT(vg_get(ctx, g, &base, VG_CLASS_BASE), 0xC0000000u);
    EXPECT_EQ(base.application, 42u);
    vg_destroy(ctx, g);

    // Metafiles are not read yet: 606 naming the file, and no object.
    std::string metafile = run->folder.file("chart.cgm");
    std::ofstream(metafile) << "BEGMF";
    def.linked_file = metafile.c_str();
    g = nullptr;
    EXPECT_EQ(rtobj_create_graphics_object(run->rc, IMG_LINKED_CGM, &def, 42, &g, ctx), 606u);
    EXPECT_EQ(g, nullptr);
    caxerclear(run->rc->ca);
    img_name_table_free(run->rc, &names);
}

TEST_F(PlacedDrawings, ANullPictureIsAnEmptyBoxSizedByTheSizingKinds)
{
    gob_look look{};
    look.line_pattern = 1;
    look.fill_pattern = 255;
    const struct {
        int32_t horizontal, vertical, width, height;
    } cases[] = {{0, 0, 1200, 900}, {2, 2, 1200, 900}, {1, 3, 0, 0}, {3, 0, 0, 900}, {2, 1, 1200, 0}};
    for (const auto &c : cases) {
        gdisp_picture_object object{15, 1200, 900, c.horizontal, c.vertical, 7, 0, 0, 0, nullptr};
        const vg_point at{300, 400};
        vg_object *box = nullptr;
        ASSERT_EQ(gdisp_empty_box(run->rc, &object, &look, &at, &box, ctx), 0u);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->cls, VG_CLASS_RECTANGLE);
        vgoh_record r{};
        r.base.mask = 0x10;
        r.mask = 0x1 | 0x10;
        ASSERT_LT(vg_get(ctx, box, &r, VG_CLASS_HEADER), 0xC0000000u);
        // The line width comes from the object's border of 15, while the look supplies the
        // patterns.
        EXPECT_EQ(r.line_width, 15);
        EXPECT_EQ(r.edge_pattern, 1);
        EXPECT_EQ((std::vector<int32_t>{r.base.geometric.x, r.base.geometric.y, r.base.geometric.width,
                                        r.base.geometric.height}),
                  (std::vector<int32_t>{300, 400, c.width, c.height}))
            << c.horizontal << "/" << c.vertical;
        vg_destroy(ctx, box);
    }
}
