// Saving, loading and deleting a drawing module on a store file and on the schema script's
// tables in SQLite and PostgreSQL: a group of several kinds of object goes out as one long field,
// comes back as a tree whose stored form is the same byte for byte, and a delete leaves no rows
// (counted with the database's own tool). Images go out as TIFF long fields that tiffinfo and
// ImageMagick read back with the pixels they came from.
#include <algorithm>
#include <cstring>
#include <fstream>

#include "../../objects/tests/object_fixture.h"
#include "../../util/tests/counting_memory.h"
#include "kolvane.h"
#include "langsupport.h"
#include "mm_image.h"
#include "run_command.h"
#include "store_fixture.h"
#include "ut_context.h"
#include "vgit.h"

namespace {

const uint32_t failed = (uint32_t)VGIT_STORE_FAILED;

// An object-model context over the toolkit's application allocator (where the pools take their
// blocks) with the language runtime that the owner's upper-casing needs; every block the
// context hands out must be given back by the end.
struct Graphics {
    explicit Graphics(ut_context *tk) : tk(tk)
    {
        EXPECT_EQ(ssuiapst(7, 0, 1), 0);
        EXPECT_EQ(uiapst(tk, nullptr), 0);
        env = reinterpret_cast<ls_env *>(env_memory.data());
        EXPECT_EQ(ls_env_init(env, "AMERICAN_AMERICA.WE8ISO8859P1"), 0);
        ctx.util.language = ls_env_default_handle(env);
        ctx.util.language_env = env;
        ctx.util.charset = static_cast<uint16_t>(ls_charset_id(ctx.util.language));
        ctx.util.toolkit = tk;
        use_counting_memory(ctx.util, live);
        vg_context_defaults(&ctx);
    }
    ~Graphics()
    {
        vgfnde(&ctx);
        EXPECT_EQ(live, 0);
        ls_env_end(env);
        while (tk->slot[UT_SLOT_APPLICATION])
            EXPECT_EQ(uiapsh(tk), 0);
    }
    ut_context *tk;
    std::vector<unsigned char> env_memory = std::vector<unsigned char>(ls_env_size() + 64);
    ls_env *env = nullptr;
    vg_context ctx{};
    int live = 0;
};

// A named group of a rectangle, a line, an oval, a polygon and a text.
vg_object *drawing(vg_context *ctx)
{
    auto make = [&](void *record) {
        vg_object *o = nullptr;
        EXPECT_FALSE(vg_create(ctx, &o, record) & 0x80000000u);
        return o;
    };
    auto rect = record_of<vgor_record>(VG_CLASS_RECTANGLE);
    rect.mask = 0x1;
    rect.box = {-10, 20, 300, 400};
    auto line = record_of<vgol_record>(VG_CLASS_LINE);
    line.mask = 0x7;
    line.p2 = {100, -50};
    line.arrowheads = 3;
    auto oval = record_of<vgoo_record>(VG_CLASS_OVAL);
    oval.mask = 0x1;
    oval.box = {5, 5, 905, 405};
    vg_point points[4] = {{0, 0}, {800, 0}, {800, 600}, {0, 0}};
    auto polygon = record_of<vgop_record>(VG_CLASS_POLYGON);
    polygon.mask = 0x3;
    polygon.points = points;
    polygon.count = 4;
    char words[] = "Quarterly sales";
    vgot_attribute_run runs[1] = {{words, nullptr, 15, 5, nullptr}};
    vgot_attribute_line lines[1] = {{runs, 1}};
    auto text = record_of<vgot_record>(VG_CLASS_TEXT);
    text.mask = 0x1 | 0x2 | 0x8;
    text.lines = lines;
    text.line_count = 1;
    text.anchor = {70, 90};
    vg_object *members[5] = {make(&rect), make(&line), make(&oval), make(&polygon), make(&text)};
    auto group = record_of<vgog_record>(VG_CLASS_GROUP);
    char name[] = "layer0";
    group.base.mask |= 0x1;
    group.base.name = {name, -1, 0};
    vg_object *root = make(&group);
    EXPECT_EQ(vgogsa(ctx, root, members, 5, 0), 0u);
    return root;
}

// The stored form of a tree: the pool's blocks, whole but the last. Kind 4 keeps the runs'
// texts in the blocks, so two trees with the same form are equal texts included; kind 1, as the
// long field holds it, keeps them in the context's string table (emptied here).
std::vector<uint8_t> stored_form(vg_context *ctx, vg_object *root, int32_t kind = 4)
{
    vg_context derived{};
    vgu_pool pool{};
    EXPECT_EQ(vg_pool_context(ctx, &derived, &pool, 64000), 0u);
    void *pad = nullptr;
    EXPECT_EQ(vg_alloc(&derived, &pad, 4), 0u);
    uint8_t *stored = nullptr;
    const vg_text_pool saved = ctx->text_pool;
    ctx->text_pool = vg_string_table_pool(ctx);
    EXPECT_EQ(vg_store(ctx, root, &derived, &stored, kind), 0u);
    ctx->text_pool = saved;
    vgtxde(ctx);
    std::vector<uint8_t> out;
    for (const vgu_block_node *n = pool.first; n; n = n->next)
        out.insert(out.end(), n->data, n->data + (n->next ? 64000 : 64000 - pool.bytes_left));
    vg_pool_release(&derived);
    return out;
}

// The texts travel inside the tree: the last member's first run.
void expect_text(vg_object *root, const char *text)
{
    const auto *g = reinterpret_cast<vg_group *>(root);
    ASSERT_EQ(g->count, 5);
    ASSERT_EQ(g->members[4]->cls, VG_CLASS_TEXT);
    const auto *t = reinterpret_cast<vg_text_object *>(g->members[4]);
    ASSERT_GE(t->line_count, 1u);
    ASSERT_GE(t->lines[0].count, 1u);
    EXPECT_EQ(std::string(t->lines[0].runs[0].text, t->lines[0].runs[0].length), text);
}

vg_string name_of(const char *text)
{
    return {const_cast<char *>(text), int32_t(std::strlen(text)), 0};
}

}  // namespace

class FileDrawingModule : public FileStoreTest {};

TEST_F(FileDrawingModule, SavedDrawingLoadsBackWithTheSameStoredForm)
{
    Graphics g(ctx);
    vg_object *root = drawing(&g.ctx);
    const std::vector<uint8_t> before = stored_form(&g.ctx, root);
    vgit_location l{};
    l.kind = VGIT_FILE_STORE;
    l.file_name = "drawing.vgs";
    const vg_string name = name_of("emp");
    ASSERT_EQ(vgitsvg(&g.ctx, &l, &name, root), 0u);
    EXPECT_EQ(l.store, nullptr);

    vg_object *back = nullptr;
    ASSERT_EQ(vgitlvg(&g.ctx, &l, &name, 0, nullptr, &back), 0u);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(reinterpret_cast<vg_group *>(back)->count, 5);
    EXPECT_EQ(stored_form(&g.ctx, back), before);
    expect_text(back, "Quarterly sales");
    EXPECT_EQ(vg_destroy(&g.ctx, back), 0u);

    // A delete removes the drawing row, its field and its strings: the module has no tree to load.
    ASSERT_EQ(vgitdvg(&g.ctx, &l, &name), 0u);
    EXPECT_EQ(l.store, nullptr);
    EXPECT_EQ(vgitlvg(&g.ctx, &l, &name, 0, nullptr, &back), failed);
    EXPECT_EQ(back, nullptr);
    {
        ros_options o{};
        o.mask = rosOPT_FLAGS | rosOPT_FILENAME | rosOPT_OPENMODE | rosOPT_STORAGEKIND;
        o.flags = rosBE_FILE;
        o.filename = "drawing.vgs";
        o.openmode = "r";
        o.storagekind = "TS";
        ros_store *store = rosopn(ctx, &o);
        ASSERT_NE(store, nullptr);
        rosRArr *rows = nullptr;
        rosQDesc all{0, 0, nullptr};
        EXPECT_EQ(rosfet(ctx, store, "ROSSTRINGS", &rows, &rosuisBind, &all), -101);
        if (rows) {
            vgitfe(ctx, store, rows, &rosuisBind);
        }
        EXPECT_EQ(roscls(ctx, store), 1);
    }

    // A missing file says so before any content is read.
    l.file_name = "none.vgs";
    EXPECT_EQ(vgitlvg(&g.ctx, &l, &name, 0, nullptr, &back), 0x5FFF01F6u);
    EXPECT_EQ(back, nullptr);
    if (l.store) {
        EXPECT_EQ(roscls(ctx, l.store), 1);
    }
    EXPECT_EQ(vg_destroy(&g.ctx, root), 0u);
}

class DatabaseDrawingModule : public DatabaseStoreTest {
protected:
    vgit_location location()
    {
        vgit_location l{};
        l.kind = VGIT_DATABASE_STORE;
        l.connect_words[0] = logon.c_str();
        l.connect_words[1] = "";
        return l;
    }
    // The data of a module's long field as hex, its pages in order, read by the database's tool.
    std::string long_field_hex(const std::string &modname)
    {
        const std::string modid = "(select MODID from TOOL_MODULE where MODNAME = '" + modname + "')";
        const std::string sql =
            GetParam() == Kind::sqlite
                ? "select group_concat(h, '') from (select hex(data) as h from ROSLFDESC where "
                  "modid = " + modid + " order by lpageid)"
                : "select string_agg(encode(data, 'hex'), '' order by lpageid) from ROSLFDESC where "
                  "modid = " + modid;
        const std::vector<std::string> rows = tool(sql);
        return rows.empty() ? "" : rows[0];
    }
    std::vector<std::string> counts()
    {
        return tool("select (select count(*) from TOOL_MODULE) || ' ' || (select count(*) from VG_DRAWING) || ' ' "
                    "|| (select count(*) from ROSLFDESC)");
    }
};

TEST_P(DatabaseDrawingModule, SaveLoadResaveAndDelete)
{
    Graphics g(ctx);
    vg_object *root = drawing(&g.ctx);
    const std::vector<uint8_t> before = stored_form(&g.ctx, root);
    vgit_location l = location();
    const vg_string name = name_of("sales.emp");
    ASSERT_EQ(vgitsvg(&g.ctx, &l, &name, root), 0u);
    EXPECT_EQ(l.store, nullptr);
    EXPECT_EQ(tool("select OWNER || ' ' || MODNAME || ' ' || MODTYPE from TOOL_MODULE"),
              (std::vector<std::string>{"SALES emp drawing"}));
    EXPECT_EQ(tool("select count(*) from VG_DRAWING where OWNER = 'SALES' and ITEMID = 0"),
              (std::vector<std::string>{"1"}));
    // The field is the flattened tree itself, root record at byte 8, its texts kept apart.
    const std::string saved = long_field_hex("emp");
    std::string expected;
    for (uint8_t b : stored_form(&g.ctx, root, 1)) {
        static const char digits[] = "0123456789ABCDEF";
        expected += digits[b >> 4];
        expected += digits[b & 15];
    }
    EXPECT_EQ(saved.size(), expected.size());
    EXPECT_TRUE(strcasecmp(saved.c_str(), expected.c_str()) == 0);
    EXPECT_EQ(before[8], VG_CLASS_GROUP);

    vg_object *back = nullptr;
    ASSERT_EQ(vgitlvg(&g.ctx, &l, &name, 0, nullptr, &back), 0u);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(stored_form(&g.ctx, back), before);

    // The reloaded tree saved again under the same name replaces the rows instead of adding a
    // second set, and its field is the same bytes.
    ASSERT_EQ(vgitsvg(&g.ctx, &l, &name, back), 0u);
    EXPECT_EQ(counts(), (std::vector<std::string>{"1 1 1"}));
    EXPECT_TRUE(strcasecmp(long_field_hex("emp").c_str(), expected.c_str()) == 0);
    EXPECT_EQ(vg_destroy(&g.ctx, back), 0u);

    ASSERT_EQ(vgitdvg(&g.ctx, &l, &name), 0u);
    EXPECT_EQ(counts(), (std::vector<std::string>{"0 0 0"}));
    EXPECT_EQ(vgitlvg(&g.ctx, &l, &name, 0, nullptr, &back), 0x5FFF01FCu);
    EXPECT_EQ(roscls(ctx, l.store), 1);
    EXPECT_EQ(vg_destroy(&g.ctx, root), 0u);
}

TEST_P(DatabaseDrawingModule, DrawingOverSeveralBlocks)
{
    Graphics g(ctx);
    // Five polygons of 3,000 points: 24,000 bytes each, so the field fills two blocks and part
    // of a third, and the first two are written whole, unused tails included.
    std::vector<vg_point> points(3000);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = {int32_t(i), int32_t(i * 7 % 1000)};
    vg_object *members[5];
    for (vg_object *&m : members) {
        auto polygon = record_of<vgop_record>(VG_CLASS_POLYGON);
        polygon.mask = 0x3;
        polygon.points = points.data();
        polygon.count = uint32_t(points.size());
        EXPECT_FALSE(vg_create(&g.ctx, &m, &polygon) & 0x80000000u);
    }
    auto group = record_of<vgog_record>(VG_CLASS_GROUP);
    vg_object *root = nullptr;
    EXPECT_FALSE(vg_create(&g.ctx, &root, &group) & 0x80000000u);
    ASSERT_EQ(vgogsa(&g.ctx, root, members, 5, 0), 0u);
    const std::vector<uint8_t> before = stored_form(&g.ctx, root);
    ASSERT_GT(before.size(), 128000u);
    ASSERT_LT(before.size(), 192000u);

    vgit_location l = location();
    const vg_string name = name_of("sales.big");
    ASSERT_EQ(vgitsvg(&g.ctx, &l, &name, root), 0u);
    EXPECT_EQ(tool("select lflen from ROSLFDESC where lpageid = 0"),
              (std::vector<std::string>{std::to_string(before.size())}));
    vg_object *back = nullptr;
    ASSERT_EQ(vgitlvg(&g.ctx, &l, &name, 0, nullptr, &back), 0u);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(stored_form(&g.ctx, back), before);
    EXPECT_EQ(vg_destroy(&g.ctx, back), 0u);
    EXPECT_EQ(vg_destroy(&g.ctx, root), 0u);
}

TEST_P(DatabaseDrawingModule, LoadNeedsExactlyOneDrawingRow)
{
    Graphics g(ctx);
    vg_object *root = drawing(&g.ctx);
    vgit_location l = location();
    const vg_string name = name_of("sales.emp");
    ASSERT_EQ(vgitsvg(&g.ctx, &l, &name, root), 0u);
    tool("delete from VG_DRAWING");
    ASSERT_EQ(tool("select count(*) from VG_DRAWING"), (std::vector<std::string>{"0"}));
    vg_object *back = nullptr;
    EXPECT_EQ(vgitlvg(&g.ctx, &l, &name, 0, nullptr, &back), failed);
    EXPECT_EQ(back, nullptr);
    EXPECT_EQ(l.store, nullptr);
    EXPECT_EQ(vg_destroy(&g.ctx, root), 0u);
}

INSTANTIATE_TEST_SUITE_P(Databases, DatabaseDrawingModule, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

// A field read shorter than the records it names never lends them the bytes that lie past its
// end in the pool block: those were never read from the store, even when they hold the rest.
TEST_F(FileDrawingModule, FieldCutShortIsRefused)
{
    Graphics g(ctx);
    vg_object *root = drawing(&g.ctx);
    const std::vector<uint8_t> field = stored_form(&g.ctx, root, 1);
    for (uint32_t length : {uint32_t(field.size()), uint32_t(field.size() / 2), 8u}) {
        SCOPED_TRACE(length);
        vg_context derived{};
        vgu_pool pool{};
        ASSERT_EQ(vg_pool_context(&g.ctx, &derived, &pool, 64000), 0u);
        std::memcpy(pool.first->data, field.data(), field.size());
        // The module's strings, as a load reads them before the tree.
        int32_t index = 0;
        ASSERT_EQ(vgtxgh(&g.ctx, "Quarterly sales", -1, 0, &index), 0u);
        vg_object *back = nullptr;
        const uint32_t status = vgit_tree_from_field(&g.ctx, &derived, length, &back);
        vgtxde(&g.ctx);
        if (length == field.size()) {
            EXPECT_EQ(status, 0u);
            EXPECT_EQ(stored_form(&g.ctx, back, 1), field);
            expect_text(back, "Quarterly sales");
        } else if (back) {
            EXPECT_NE(stored_form(&g.ctx, back, 1), field);
        } else {
            EXPECT_TRUE(status & 0x80000000u);
        }
        if (back)
            vg_destroy(&g.ctx, back);
        vg_pool_release(&derived);
    }
    EXPECT_EQ(vg_destroy(&g.ctx, root), 0u);
}

namespace {

vg_font_description described(const char *face, int32_t size, int32_t width)
{
    vg_font_description d{};
    d.mask = 0x2 | 0x4 | 0x20;
    d.face = {const_cast<char *>(face), -1, 0};
    d.size = size;
    d.words[1] = 4;
    d.words[2] = width;
    return d;
}

}  // namespace

// A font table kept as VG_FONT rows and read back: the face names, sizes and weights come back in
// FONTID order with a toolkit font each; a width of 0 comes back as 5, an entry without uses
// without face name or font; a second save replaces the rows and a removal leaves none.
TEST_P(DatabaseDrawingModule, FontTableRows)
{
    Graphics g(ctx);
    uint16_t index = 0;
    const vg_font_description arial = described("Arial", 1200, 0), times = described("Times New Roman", 1000, 3),
                              courier = described("Courier New", 800, 5);
    for (const vg_font_description *d : {&arial, &times, &courier})
        ASSERT_EQ(vgfngh(&g.ctx, nullptr, &index, d), 0u);
    g.ctx.fonts->entries[2].uses = 0;

    vgit_location l = location();
    uint8_t owner[260];
    int32_t modid = 0;
    ASSERT_EQ(vgitgid(&g.ctx.util, &l, VGIT_SAVE, "sales.emp", "vg ", "drawing", &modid, owner), 0u);
    ASSERT_EQ(vgitsf(&g.ctx, &l, owner, modid, 0), 0u);
    ASSERT_EQ(vgitsf(&g.ctx, &l, owner, modid, 0), 0u);
    ASSERT_EQ(roscmt(ctx, l.store), 1);
    g.ctx.fonts->entries[2].uses = 1;
    EXPECT_EQ(tool("select FONTID || ' ' || COUNT || ' ' || NAME_LEN || ' ' || FONT_SIZE || ' ' || WEIGHT || ' ' || "
                   "WIDTH from VG_FONT where OWNER = 'SALES' order by FONTID"),
              (std::vector<std::string>{"0 1 5 1200 4 0", "1 1 15 1000 4 3", "2 0 11 800 4 5"}));

    vg_font_table fonts{};
    ASSERT_EQ(vgitlf(&g.ctx, &l, owner, modid, 0, &fonts), 0u);
    ASSERT_EQ(fonts.count, 3);
    const vg_font_entry &a = fonts.entries[0], &t = fonts.entries[1], &c = fonts.entries[2];
    EXPECT_EQ(std::string(a.description.face.text, size_t(a.description.face.length)), "Arial");
    EXPECT_EQ(std::string(t.description.face.text, size_t(t.description.face.length)), "Times New Roman");
    EXPECT_EQ(a.description.size, 1200);
    EXPECT_EQ(t.description.words[1], 4);
    EXPECT_EQ(a.description.words[2], 5);
    EXPECT_EQ(t.description.words[2], 3);
    EXPECT_NE(a.font, nullptr);
    EXPECT_NE(t.font, nullptr);
    EXPECT_EQ(c.font, nullptr);
    EXPECT_EQ(c.description.face.text, nullptr);
    EXPECT_EQ(c.description.mask & 0x2, 0u);
    EXPECT_EQ(c.description.size, 800);
    vgit_free_fonts(&g.ctx, &fonts);

    ASSERT_EQ(vgitdf(&g.ctx, &l, owner, modid, 0), 0u);
    ASSERT_EQ(roscmt(ctx, l.store), 1);
    EXPECT_EQ(tool("select count(*) from VG_FONT"), (std::vector<std::string>{"0"}));
    ASSERT_EQ(vgitlf(&g.ctx, &l, owner, modid, 0, &fonts), 0u);
    EXPECT_EQ(fonts.count, 0);
    EXPECT_EQ(roscls(ctx, l.store), 1);
}

namespace {

// The image layer and the image-file library over the test's toolkit, and the context's image
// table released before the context checks its memory.
struct Images {
    explicit Images(Graphics &g) : g(g)
    {
        ui_image_layer_start layer{};
        EXPECT_EQ(uiimlst(g.tk, &layer), 0);
        EXPECT_EQ(mmoist(g.tk, nullptr), 0);
    }
    ~Images()
    {
        vgagde(&g.ctx);
        mmoisd(g.tk);
        uiimlsh(g.tk);
    }
    // An image file made by ImageMagick, taken into the table with one use.
    uint16_t import(const std::string &file, const std::string &make)
    {
        int status = 0;
        const std::string out = run_command(make + " '" + file + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        mmoi_read_request r{};
        r.mask = MMOI_RQ_VALID;
        r.storage.kind = MMRP_FILE;
        r.storage.u.path.text = const_cast<char *>(file.c_str());
        r.storage.u.path.length = -1;
        ui_image_source *image = mmoisc(g.tk, &r);
        EXPECT_NE(image, nullptr);
        uint16_t index = 999;
        void *back = nullptr;
        EXPECT_EQ(vgoicv(&g.ctx, image, &back, &index, 1), 0u);
        g.ctx.images->entries[index]->references = 1;
        return index;
    }
    // An entry's image packed again as TIFF into a file.
    void write(uint16_t index, const std::string &file)
    {
        vg_image_piece *chain = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(vgoipk(&g.ctx, index, &chain, &length, 0), 0u);
        std::ofstream out(file, std::ios::binary);
        for (vg_image_piece *p = chain; p && length; p = p->next) {
            const uint32_t n = std::min<uint32_t>(length, VG_IMAGE_PIECE);
            out.write(reinterpret_cast<const char *>(p->block), n);
            length -= n;
        }
        vg_image_pieces_free(&g.ctx, chain);
    }
    Graphics &g;
};

std::string differing_pixels(const std::string &a, const std::string &b)
{
    const std::string out = run_command("compare -metric AE '" + a + "' '" + b + "' null: 2>&1");
    return out.substr(0, out.find_first_not_of("0123456789.e+"));
}

void write_hex(const std::string &hex, const std::string &file)
{
    std::ofstream out(file, std::ios::binary);
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.put(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
}

}  // namespace

// A drawing's used images as VG_IMAGE rows: a 250 x 200 colour image (150,000 bytes of pixels)
// goes out as TIFF in pieces of 64,000 bytes (two whole and the rest), the stored field is a TIFF that tiffinfo accepts
// with the source's pixels, an image without uses is left out, a load puts the image back into
// the table with the same pixels, a second save replaces the rows and a removal leaves neither
// rows nor long fields.
TEST_P(DatabaseDrawingModule, ImagesAreStoredAsTiffLongFields)
{
    Graphics g(ctx);
    Images images(g);
    TemporaryFolder files{"vgit-images"};
    const uint16_t photo = images.import(files.file("photo.tif"),
                                         "convert -size 250x200 plasma:fractal -seed 3 -depth 8 -compress none");
    const uint16_t unused = images.import(files.file("grey.tif"), "convert -size 8x8 gradient: -depth 8");
    g.ctx.images->entries[unused]->references = 0;
    g.ctx.images->entries[photo]->references = 2;

    vgit_location l = location();
    uint8_t owner[260];
    int32_t modid = 0;
    ASSERT_EQ(vgitgid(&g.ctx.util, &l, VGIT_SAVE, "sales.emp", "vg ", "drawing", &modid, owner), 0u);
    ASSERT_EQ(vgitsai(&g.ctx, &l, owner, modid, 0, 0), 0u);
    ASSERT_EQ(vgitsai(&g.ctx, &l, owner, modid, 0, 0), 0u);
    ASSERT_EQ(roscmt(ctx, l.store), 1);
    EXPECT_EQ(tool("select OWNER || ' ' || ITEMID || ' ' || IMAGEID || ' ' || COUNT from VG_IMAGE"),
              (std::vector<std::string>{"SALES 0 " + std::to_string(photo) + " 2"}));
    // The field is written in three pieces; the store pages it as it will, its length the whole.
    const std::vector<std::string> length =
        tool("select lflen from ROSLFDESC where id = (select LONGID from VG_IMAGE) and lpageid = 0");
    ASSERT_EQ(length.size(), 1u);
    EXPECT_GT(std::stol(length[0]), 150000);
    EXPECT_LT(std::stol(length[0]), 192000);
    int32_t longid = 0;
    ASSERT_EQ(vgitilf(&g.ctx, &l, owner, modid, 0, photo, &longid), 0u);
    EXPECT_EQ(tool("select LONGID from VG_IMAGE"), (std::vector<std::string>{std::to_string(longid)}));

    const std::string sql =
        GetParam() == Kind::sqlite
            ? "select group_concat(h, '') from (select hex(data) as h from ROSLFDESC where id = " +
                  std::to_string(longid) + " order by lpageid)"
            : "select string_agg(encode(data, 'hex'), '' order by lpageid) from ROSLFDESC where id = " +
                  std::to_string(longid);
    write_hex(tool(sql)[0], files.file("stored.tif"));
    std::ifstream stored(files.file("stored.tif"), std::ios::binary | std::ios::ate);
    EXPECT_EQ(long(stored.tellg()), std::stol(length[0]));
    int status = 0;
    const std::string info = run_command("tiffinfo '" + files.file("stored.tif") + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_NE(info.find("Image Width: 250 Image Length: 200"), std::string::npos) << info;
    EXPECT_EQ(differing_pixels(files.file("photo.tif"), files.file("stored.tif")), "0");

    uint16_t *map = nullptr;
    uint16_t count = 0;
    ASSERT_EQ(vgitlai(&g.ctx, &l, owner, modid, 0, &map, &count), 0u);
    ASSERT_EQ(count, 1);
    ASSERT_NE(map, nullptr);
    const uint16_t loaded = map[photo];
    vg_free(&g.ctx, map);
    EXPECT_EQ(loaded, 2);
    images.write(loaded, files.file("loaded.tif"));
    EXPECT_EQ(differing_pixels(files.file("photo.tif"), files.file("loaded.tif")), "0");

    ASSERT_EQ(vgitdai(&g.ctx, &l, owner, modid, -1), 0u);
    ASSERT_EQ(roscmt(ctx, l.store), 1);
    EXPECT_EQ(tool("select (select count(*) from VG_IMAGE) || ' ' || (select count(*) from ROSLFDESC)"),
              (std::vector<std::string>{"0 0"}));
    ASSERT_EQ(vgitlai(&g.ctx, &l, owner, modid, 0, &map, &count), 0u);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(map, nullptr);
    EXPECT_EQ(roscls(ctx, l.store), 1);
}

// Stored image ids 0 and 5 give a map of six entries, the ids between mapped to 0; an image
// module keeps one image under its own header row, loads it back and is deleted whole.
TEST_P(DatabaseDrawingModule, ImageIdMapAndImageModules)
{
    Graphics g(ctx);
    Images images(g);
    TemporaryFolder files{"vgit-images"};
    const uint16_t first = images.import(files.file("a.tif"), "convert -size 16x12 gradient:red-blue -depth 8");
    const uint16_t second = images.import(files.file("b.tif"), "convert -size 9x7 gradient:black-white -depth 8");

    vgit_location l = location();
    uint8_t owner[260];
    int32_t modid = 0;
    ASSERT_EQ(vgitgid(&g.ctx.util, &l, VGIT_SAVE, "sales.emp", "vg ", "drawing", &modid, owner), 0u);
    ASSERT_EQ(vgitsai(&g.ctx, &l, owner, modid, 0, 0), 0u);
    ASSERT_EQ(roscmt(ctx, l.store), 1);
    tool("update VG_IMAGE set IMAGEID = 5 where IMAGEID = " + std::to_string(second));
    uint16_t *map = nullptr;
    uint16_t count = 0;
    ASSERT_EQ(vgitlai(&g.ctx, &l, owner, modid, 0, &map, &count), 0u);
    EXPECT_EQ(count, 2);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map[first], 2);
    for (int id = 1; id < 5; ++id)
        EXPECT_EQ(map[id], 0) << id;
    EXPECT_EQ(map[5], 3);
    vg_free(&g.ctx, map);
    images.write(3, files.file("b_loaded.tif"));
    EXPECT_EQ(differing_pixels(files.file("b.tif"), files.file("b_loaded.tif")), "0");
    EXPECT_EQ(roscls(ctx, l.store), 1);
    l.store = nullptr;

    const vg_string name = name_of("sales.logo");
    ASSERT_EQ(vgitsim(&g.ctx, &l, &name, second, 1, 0), 0u);
    EXPECT_EQ(l.store, nullptr);
    EXPECT_EQ(tool("select MODTYPE from TOOL_MODULE where MODNAME = 'logo'"), (std::vector<std::string>{"image"}));
    uint16_t index = 0;
    ASSERT_EQ(vgitlim(&g.ctx, &l, &name, &index), 0u);
    EXPECT_EQ(index, 4);
    images.write(index, files.file("logo.tif"));
    EXPECT_EQ(differing_pixels(files.file("b.tif"), files.file("logo.tif")), "0");
    ASSERT_EQ(vgitdim(&g.ctx, &l, &name), 0u);
    EXPECT_EQ(tool("select (select count(*) from TOOL_MODULE where MODNAME = 'logo') || ' ' || (select count(*) from "
                   "VG_IMAGE where MODID <> " + std::to_string(modid) + ") || ' ' || (select count(*) from VG_IMAGE)"),
              (std::vector<std::string>{"0 0 2"}));
}

// A store file keeps images too, and bytes in an image's field that are no image give the image
// reader's error instead of an entry.
TEST_F(FileDrawingModule, ImagesOnAStoreFile)
{
    Graphics g(ctx);
    Images images(g);
    const uint16_t photo =
        images.import(folder.file("p.tif"), "convert -size 40x30 gradient:green-yellow -depth 8");
    vgit_location l{};
    l.kind = VGIT_FILE_STORE;
    l.file_name = "drawing.vgs";
    const vg_string name = name_of("logo");
    ASSERT_EQ(vgitsim(&g.ctx, &l, &name, photo, 1, 0), 0u);
    uint16_t index = 0;
    ASSERT_EQ(vgitlim(&g.ctx, &l, &name, &index), 0u);
    EXPECT_EQ(index, 1);
    images.write(index, folder.file("back.tif"));
    EXPECT_EQ(differing_pixels(folder.file("p.tif"), folder.file("back.tif")), "0");

    uint8_t owner[260];
    int32_t modid = 0;
    ASSERT_EQ(vgitgid(&g.ctx.util, &l, VGIT_OPEN, "logo", "vg ", "image", &modid, owner), 0u);
    int32_t longid = 0;
    ASSERT_EQ(vgitilf(&g.ctx, &l, owner, modid, 0, photo, &longid), 0u);
    const uint8_t junk[100] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    ASSERT_EQ(roslwr(ctx, l.store, "ROSLFDESC", modid, longid, 0, sizeof junk, junk, nullptr), 1);
    EXPECT_EQ(vgitli(&g.ctx, &l, owner, modid, 0, photo, &index), 0x9FFF03EAu);
    EXPECT_EQ(roscls(ctx, l.store), 1);
}

namespace {

// A palette of the given names, colour i being (i, 2i, 3i) scaled to 16 bits.
struct Palette {
    explicit Palette(const std::vector<std::string> &texts) : names(texts.size()), values(texts.size())
    {
        keep = texts;
        for (size_t i = 0; i < texts.size(); ++i) {
            names[i] = {keep[i].data(), int32_t(keep[i].size()), 0};
            values[i].red = uint16_t(i * 257);
            values[i].green = uint16_t(2 * i * 257);
            values[i].blue = uint16_t(3 * i * 257 % 65536);
        }
        palette.names = names.data();
        palette.values = values.data();
        palette.count = uint16_t(texts.size());
    }
    std::vector<std::string> keep;
    std::vector<vg_string> names;
    std::vector<ui_colour> values;
    vgit_palette palette{};
};

}  // namespace

// A palette module: VG_COLOR rows in CELLID order with the names and colours, read back with
// names in the context's character set, the colour model of the display (3 becomes 1 below
// class 3) and the module's name; a delete removes the header and the rows.
TEST_P(DatabaseDrawingModule, PaletteModules)
{
    Graphics g(ctx);
    Palette saved({"red", "sea green", "white"});
    vgit_location l = location();
    const vg_string name = name_of("sales.corporate");
    ASSERT_EQ(vgitsco(&g.ctx, &l, &name, &saved.palette), 0u);
    ASSERT_EQ(vgitsco(&g.ctx, &l, &name, &saved.palette), 0u);
    EXPECT_EQ(l.store, nullptr);
    const std::string text = GetParam() == Kind::sqlite ? "cast(COLOR_NAME as text)" : "convert_from(COLOR_NAME, 'UTF8')";
    EXPECT_EQ(tool("select CELLID || ' ' || " + text + " || ' ' || NAME_LENGTH || ' ' || RED || ' ' || GREEN || ' ' || "
                   "BLUE from VG_COLOR where OWNER = 'SALES' order by CELLID"),
              (std::vector<std::string>{"0 red 3 0 0 0", "1 sea green 9 257 514 771", "2 white 5 514 1028 1542"}));
    EXPECT_EQ(tool("select MODTYPE from TOOL_MODULE"), (std::vector<std::string>{"color"}));

    vgit_palette back{};
    back.display_class = 2;
    back.colour_model = 3;
    ASSERT_EQ(vgitlco(&g.ctx, &l, &name, &back), 0u);
    ASSERT_EQ(back.count, 3);
    EXPECT_EQ(std::string(back.name.text, size_t(back.name.length)), "sales.corporate");
    EXPECT_EQ(std::string(back.names[1].text, size_t(back.names[1].length)), "sea green");
    EXPECT_EQ(back.names[1].charset, g.ctx.util.charset);
    EXPECT_EQ(back.values[2].red, 514);
    EXPECT_EQ(back.values[2].blue, 1542);
    EXPECT_EQ(back.values[2].mask, 7u);
    EXPECT_EQ(back.values[2].kind, 1);
    EXPECT_EQ(back.values[2].extra, 16383);
    vgit_free_palette(&g.ctx, &back);

    ASSERT_EQ(vgitdco(&g.ctx, &l, &name), 0u);
    EXPECT_EQ(tool("select (select count(*) from TOOL_MODULE) || ' ' || (select count(*) from VG_COLOR)"),
              (std::vector<std::string>{"0 0"}));
}

// A palette holds 256 colours: 257 are refused at save, not cut on the way back, and rows past
// 256 that something else wrote are not read as a cut palette either.
TEST_P(DatabaseDrawingModule, PaletteOverTwoHundredFiftySixColoursIsRefused)
{
    Graphics g(ctx);
    std::vector<std::string> texts;
    for (int i = 0; i < 257; ++i)
        texts.push_back("c" + std::to_string(i));
    Palette big(texts);
    vgit_location l = location();
    const vg_string name = name_of("sales.big");
    EXPECT_EQ(vgitsco(&g.ctx, &l, &name, &big.palette), failed);
    EXPECT_EQ(tool("select (select count(*) from TOOL_MODULE) || ' ' || (select count(*) from VG_COLOR)"),
              (std::vector<std::string>{"0 0"}));

    big.palette.count = 256;
    ASSERT_EQ(vgitsco(&g.ctx, &l, &name, &big.palette), 0u);
    vgit_palette back{};
    ASSERT_EQ(vgitlco(&g.ctx, &l, &name, &back), 0u);
    EXPECT_EQ(back.count, 256);
    vgit_free_palette(&g.ctx, &back);
    tool("insert into VG_COLOR select OWNER, MODID, ITEMID, 256, NAME_SET, NAME_LENGTH, COLOR_NAME, RED, GREEN, BLUE "
         "from VG_COLOR where CELLID = 0");
    EXPECT_EQ(vgitlco(&g.ctx, &l, &name, &back), failed);
    EXPECT_EQ(back.count, 0);
    EXPECT_EQ(back.values, nullptr);
}

// A drawing with image objects takes its image along: saved as one VG_IMAGE row beside the tree,
// loaded back into the image table with the objects naming the new entry and its uses counted
// from them, deleted with the module.
TEST_P(DatabaseDrawingModule, DrawingCarriesItsImages)
{
    Graphics g(ctx);
    Images images(g);
    TemporaryFolder files{"vgit-images"};
    const uint16_t photo =
        images.import(files.file("p.tif"), "convert -size 30x20 gradient:navy-orange -depth 8");
    g.ctx.images->entries[photo]->references = 0;
    vg_object *members[2];
    for (vg_object *&m : members) {
        auto r = record_of<vgoi_record>(VG_CLASS_IMAGE);
        r.mask = 0x1;
        r.index = photo;
        ASSERT_FALSE(vg_create(&g.ctx, &m, &r) & 0x80000000u);
    }
    auto group = record_of<vgog_record>(VG_CLASS_GROUP);
    vg_object *root = nullptr;
    ASSERT_FALSE(vg_create(&g.ctx, &root, &group) & 0x80000000u);
    ASSERT_EQ(vgogsa(&g.ctx, root, members, 2, 0), 0u);
    ASSERT_EQ(g.ctx.images->entries[photo]->references, 2);

    vgit_location l = location();
    const vg_string name = name_of("sales.pictures");
    ASSERT_EQ(vgitsvg(&g.ctx, &l, &name, root), 0u);
    EXPECT_EQ(tool("select IMAGEID || ' ' || COUNT from VG_IMAGE"),
              (std::vector<std::string>{std::to_string(photo) + " 2"}));
    vg_object *back = nullptr;
    ASSERT_EQ(vgitlvg(&g.ctx, &l, &name, 0, nullptr, &back), 0u);
    ASSERT_NE(back, nullptr);
    const auto *loaded = reinterpret_cast<vg_group *>(back);
    ASSERT_EQ(loaded->count, 2);
    const uint16_t index = reinterpret_cast<vg_image_object *>(loaded->members[0])->index;
    EXPECT_EQ(index, 1);
    EXPECT_EQ(reinterpret_cast<vg_image_object *>(loaded->members[1])->index, index);
    EXPECT_EQ(g.ctx.images->entries[index]->references, 2);
    images.write(index, files.file("back.tif"));
    EXPECT_EQ(differing_pixels(files.file("p.tif"), files.file("back.tif")), "0");
    EXPECT_EQ(vg_destroy(&g.ctx, back), 0u);

    ASSERT_EQ(vgitdvg(&g.ctx, &l, &name), 0u);
    EXPECT_EQ(tool("select (select count(*) from TOOL_MODULE) || ' ' || (select count(*) from VG_DRAWING) || ' ' || "
                   "(select count(*) from VG_IMAGE) || ' ' || (select count(*) from ROSLFDESC)"),
              (std::vector<std::string>{"0 0 0 0"}));
    EXPECT_EQ(vg_destroy(&g.ctx, root), 0u);
}

// A drawing's runs name their fonts by the places the fonts had in the saving context's table.
// Loaded into a context whose table holds other fonts, each run still shows its own face and
// size: the module's fonts join the context's table and the runs are renumbered to them.
TEST_P(DatabaseDrawingModule, LoadedRunsKeepTheirFontsInAnotherContext)
{
    Graphics g(ctx);
    uint16_t arial = 0, times = 0;
    const vg_font_description a = described("Arial", 1200, 0), t = described("Times New Roman", 1000, 3);
    ASSERT_EQ(vgfngh(&g.ctx, nullptr, &arial, &a), 0u);
    ASSERT_EQ(vgfngh(&g.ctx, nullptr, &times, &t), 0u);
    char first[] = "Sales", second[] = "by region";
    vgot_attribute_run runs[2] = {{first, vgfngf(&g.ctx, times), 5, 1, nullptr},
                                  {second, vgfngf(&g.ctx, arial), 9, 1, nullptr}};
    vgot_attribute_line line{runs, 2};
    auto text = record_of<vgot_record>(VG_CLASS_TEXT);
    text.mask = 0x1 | 0x2 | 0x8;
    text.lines = &line;
    text.line_count = 1;
    vg_object *root = nullptr;
    ASSERT_FALSE(vg_create(&g.ctx, &root, &text) & 0x80000000u);
    vgit_location l = location();
    const vg_string name = name_of("sales.title");
    ASSERT_EQ(vgitsvg(&g.ctx, &l, &name, root), 0u);
    std::vector<std::string> saved;
    for (uint32_t k = 0; k < 2; ++k) {
        const vg_font_description *d = vgfnga(&g.ctx, reinterpret_cast<const vg_text_object *>(root)->lines[0].runs[k].font);
        ASSERT_NE(d, nullptr);
        saved.push_back(std::string(d->face.text, size_t(d->face.length)) + " " + std::to_string(d->size));
    }
    EXPECT_NE(saved[0], saved[1]);
    const uint16_t saved_fonts = g.ctx.fonts->count;
    EXPECT_EQ(vg_destroy(&g.ctx, root), 0u);

    Graphics other(ctx);
    uint16_t courier = 0;
    const vg_font_description c = described("Courier New", 800, 5);
    ASSERT_EQ(vgfngh(&other.ctx, nullptr, &courier, &c), 0u);
    vg_object *back = nullptr;
    ASSERT_EQ(vgitlvg(&other.ctx, &l, &name, 0, nullptr, &back), 0u);
    ASSERT_NE(back, nullptr);
    const auto *loaded = reinterpret_cast<const vg_text_object *>(back);
    ASSERT_EQ(loaded->line_count, 1u);
    ASSERT_EQ(loaded->lines[0].count, 2u);
    const auto face = [&](int k) {
        const vg_font_description *d = vgfnga(&other.ctx, loaded->lines[0].runs[k].font);
        EXPECT_NE(d, nullptr);
        return d ? std::string(d->face.text, size_t(d->face.length)) + " " + std::to_string(d->size) : "";
    };
    EXPECT_EQ(face(0), saved[0]);
    EXPECT_EQ(face(1), saved[1]);
    EXPECT_EQ(other.ctx.fonts->count, 1 + saved_fonts);
    EXPECT_EQ(vg_destroy(&other.ctx, back), 0u);
    ASSERT_EQ(vgitdvg(&g.ctx, &l, &name), 0u);
}

namespace {

// A text of two runs, "Sales" and "by region", as a drawing of its own.
vg_object *title(vg_context *ctx, std::string first = "Sales", std::string second = "by region")
{
    vgot_attribute_run runs[2] = {{first.data(), nullptr, (uint32_t)first.size(), 1, nullptr},
                                  {second.data(), nullptr, (uint32_t)second.size(), 1, nullptr}};
    vgot_attribute_line line{runs, 2};
    auto text = record_of<vgot_record>(VG_CLASS_TEXT);
    text.mask = 0x1 | 0x2 | 0x8;
    text.lines = &line;
    text.line_count = 1;
    vg_object *root = nullptr;
    EXPECT_FALSE(vg_create(ctx, &root, &text) & 0x80000000u);
    return root;
}

std::vector<std::string> runs_of(vg_object *root)
{
    std::vector<std::string> out;
    const auto *t = reinterpret_cast<const vg_text_object *>(root);
    for (uint32_t i = 0; i < t->line_count; ++i)
        for (uint32_t k = 0; k < t->lines[i].count; ++k)
            out.emplace_back(t->lines[i].runs[k].text, t->lines[i].runs[k].length);
    return out;
}

}  // namespace

// The runs' texts are rows of the store's string table, one per run in string-id order, and not
// part of the tree's long field; a second save replaces them, a delete removes them. A table of
// the runtime's language ("ROSSTRINGS_US") with the module's rows gives the texts in that
// language; without rows of the module the base table's texts come back.
TEST_P(DatabaseDrawingModule, RunTextsAreTheModulesStrings)
{
    Graphics g(ctx);
    vg_object *root = title(&g.ctx);
    vgit_location l = location();
    const vg_string name = name_of("sales.title");
    ASSERT_EQ(vgitsvg(&g.ctx, &l, &name, root), 0u);
    ASSERT_EQ(vgitsvg(&g.ctx, &l, &name, root), 0u);
    EXPECT_EQ(g.ctx.strings.count, 0u);
    const std::string text = GetParam() == Kind::sqlite ? "cast(str as text)" : "convert_from(str, 'UTF8')";
    const std::string rows = "select owner || ' ' || groupid || ' ' || stringid || ' ' || lfid || ' ' || len || ' ' || " +
                             text + " from ROSSTRINGS where modid = (select MODID from TOOL_MODULE) order by stringid";
    EXPECT_EQ(tool(rows), (std::vector<std::string>{"SALES 0 1 0 5 Sales", "SALES 0 2 0 9 by region"}));
    // The field names the texts by place only.
    EXPECT_EQ(long_field_hex("title").find("627920726567696F6E"), std::string::npos);

    vg_object *back = nullptr;
    ASSERT_EQ(vgitlvg(&g.ctx, &l, &name, 0, nullptr, &back), 0u);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(runs_of(back), (std::vector<std::string>{"Sales", "by region"}));
    EXPECT_EQ(g.ctx.strings.count, 0u);
    EXPECT_EQ(vg_destroy(&g.ctx, back), 0u);

    tool("create table ROSSTRINGS_US as select * from ROSSTRINGS where 1 = 0");
    ASSERT_EQ(vgitlvg(&g.ctx, &l, &name, 0, nullptr, &back), 0u);
    EXPECT_EQ(runs_of(back), (std::vector<std::string>{"Sales", "by region"}));
    EXPECT_EQ(vg_destroy(&g.ctx, back), 0u);
    const std::string bytes = GetParam() == Kind::sqlite ? "cast('%s' as blob)" : "convert_to('%s', 'UTF8')";
    for (const auto &[id, translated] : {std::pair{1, "Ventes"}, std::pair{2, "par zone"}}) {
        char value[64];
        std::snprintf(value, sizeof value, bytes.c_str(), translated);
        tool("insert into ROSSTRINGS_US select owner, modid, groupid, stringid, lfid, " +
             std::to_string(std::strlen(translated)) + ", cs, " + value + " from ROSSTRINGS where stringid = " +
             std::to_string(id));
    }
    ASSERT_EQ(vgitlvg(&g.ctx, &l, &name, 0, nullptr, &back), 0u);
    EXPECT_EQ(runs_of(back), (std::vector<std::string>{"Ventes", "par zone"}));
    EXPECT_EQ(vg_destroy(&g.ctx, back), 0u);
    tool("drop table ROSSTRINGS_US");

    ASSERT_EQ(vgitdvg(&g.ctx, &l, &name), 0u);
    EXPECT_EQ(tool("select count(*) from ROSSTRINGS"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(vg_destroy(&g.ctx, root), 0u);
}

// A run text longer than the store's fetch buffer for long values comes back whole.
TEST_P(DatabaseDrawingModule, LongRunTextsComeBackWhole)
{
    Graphics g(ctx);
    std::string long_text;
    for (int i = 0; long_text.size() < 40000; ++i)
        long_text += std::to_string(i) + ' ';
    vg_object *root = title(&g.ctx, long_text, "x");
    vgit_location l = location();
    const vg_string name = name_of("sales.long");
    ASSERT_EQ(vgitsvg(&g.ctx, &l, &name, root), 0u);
    const std::string len = "select len from ROSSTRINGS where stringid = 1";
    EXPECT_EQ(tool(len), (std::vector<std::string>{std::to_string(long_text.size())}));
    vg_object *back = nullptr;
    ASSERT_EQ(vgitlvg(&g.ctx, &l, &name, 0, nullptr, &back), 0u);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(runs_of(back), (std::vector<std::string>{long_text, "x"}));
    EXPECT_EQ(vg_destroy(&g.ctx, back), 0u);
    EXPECT_EQ(vg_destroy(&g.ctx, root), 0u);
}

namespace {

// What the context's save and load hooks and the editor's colour mapping were called with.
struct Calls {
    int saves = 0, loads = 0;
    vg_object *saved_root = nullptr, *loaded_root = nullptr;
    uint8_t saved_class = 0xFF, loaded_class = 0xFF;
    bool record_at_byte_8 = false;
    vg_status answer = 0;
    int maps = 0, install = -1;
    vg_object *a = nullptr, *b = nullptr;
    std::vector<uint16_t> reds;
} calls;

vg_status save_hook(vg_context *, vg_object *root, vg_context *derived, uint8_t *record)
{
    ++calls.saves;
    calls.saved_root = root;
    calls.saved_class = record ? record[0] : 0xFF;
    calls.record_at_byte_8 = record && record == derived->pool->first->data + 8;
    return calls.answer;
}

vg_status load_hook(vg_context *, const uint8_t *record, vg_context *, vg_object *root)
{
    ++calls.loads;
    calls.loaded_root = root;
    calls.loaded_class = record ? record[0] : 0xFF;
    return 0;
}

vg_status map_colours(vg_context *, ui_colour *values, uint16_t count, vg_object *a, vg_object *b, int install)
{
    ++calls.maps;
    calls.install = install;
    calls.a = a;
    calls.b = b;
    calls.reds.clear();
    for (uint16_t i = 0; i < count; ++i)
        calls.reds.push_back(values[i].red);
    return 0;
}

}  // namespace

// The save hook sees the flattened root's record at byte 8 of the pool, the load hook the record
// it was built from and the new root; a save hook that fails the save leaves no module behind.
TEST_P(DatabaseDrawingModule, SaveAndLoadHooks)
{
    Graphics g(ctx);
    calls = {};
    g.ctx.save_hook = save_hook;
    g.ctx.load_hook = load_hook;
    vg_object *root = drawing(&g.ctx);
    vgit_location l = location();
    const vg_string name = name_of("sales.emp");
    ASSERT_EQ(vgitsvg(&g.ctx, &l, &name, root), 0u);
    EXPECT_EQ(calls.saves, 1);
    EXPECT_EQ(calls.saved_root, root);
    EXPECT_EQ(calls.saved_class, VG_CLASS_GROUP);
    EXPECT_TRUE(calls.record_at_byte_8);
    vg_object *back = nullptr;
    ASSERT_EQ(vgitlvg(&g.ctx, &l, &name, 0, nullptr, &back), 0u);
    EXPECT_EQ(calls.loads, 1);
    EXPECT_EQ(calls.loaded_root, back);
    EXPECT_EQ(calls.loaded_class, VG_CLASS_GROUP);
    EXPECT_EQ(vg_destroy(&g.ctx, back), 0u);
    ASSERT_EQ(vgitdvg(&g.ctx, &l, &name), 0u);

    calls.answer = VG_STORE_FAILED;
    EXPECT_EQ(vgitsvg(&g.ctx, &l, &name, root), uint32_t(VG_STORE_FAILED));
    EXPECT_EQ(g.ctx.strings.count, 0u);
    EXPECT_EQ(tool("select (select count(*) from TOOL_MODULE) || ' ' || (select count(*) from VG_DRAWING) || ' ' || "
                   "(select count(*) from ROSSTRINGS)"),
              (std::vector<std::string>{"0 0 0"}));
    EXPECT_EQ(vg_destroy(&g.ctx, root), 0u);
}

// A drawing keeps the context's named palette. Loaded with install set, the palette becomes the
// loading context's (names, colours and the module's name) and the document is remapped to it;
// with install clear the context keeps its own and the tree is remapped into it.
TEST_P(DatabaseDrawingModule, LoadedPaletteIsInstalledOrMappedIn)
{
    Graphics g(ctx);
    calls = {};
    Palette saved({"red", "sea green", "white"});
    g.ctx.named_palette = &saved.palette;
    vg_object *root = title(&g.ctx);
    vgit_location l = location();
    const vg_string name = name_of("sales.colours");
    ASSERT_EQ(vgitsvg(&g.ctx, &l, &name, root), 0u);
    EXPECT_EQ(tool("select count(*) from VG_COLOR where OWNER = 'SALES'"), (std::vector<std::string>{"3"}));
    EXPECT_EQ(vg_destroy(&g.ctx, root), 0u);

    Graphics other(ctx);
    other.ctx.editor.map_colours = map_colours;
    vgit_palette own{};
    void *names = nullptr, *values = nullptr;
    ASSERT_EQ(vg_alloc(&other.ctx, &names, sizeof(vg_string)), 0u);
    ASSERT_EQ(vg_alloc(&other.ctx, &values, sizeof(ui_colour)), 0u);
    own.names = static_cast<vg_string *>(names);
    own.values = static_cast<ui_colour *>(values);
    own.names[0] = {nullptr, 0, 0};
    ASSERT_EQ(vgusu2u(&other.ctx.util, &name, &own.names[0]), 0u);
    own.values[0] = ui_colour{};
    own.values[0].red = 7;
    own.count = 1;
    other.ctx.named_palette = &own;
    vg_object *document = title(&other.ctx);

    vg_object *back = nullptr;
    ASSERT_EQ(vgitlvg(&other.ctx, &l, &name, 0, document, &back), 0u);
    EXPECT_EQ(calls.maps, 1);
    EXPECT_EQ(calls.install, 0);
    EXPECT_EQ(calls.a, back);
    EXPECT_EQ(calls.reds, (std::vector<uint16_t>{0, 257, 514}));
    EXPECT_EQ(own.count, 1);
    EXPECT_EQ(own.values[0].red, 7);
    EXPECT_EQ(vg_destroy(&other.ctx, back), 0u);

    ASSERT_EQ(vgitlvg(&other.ctx, &l, &name, 1, document, &back), 0u);
    EXPECT_EQ(calls.maps, 2);
    EXPECT_EQ(calls.install, 1);
    EXPECT_EQ(calls.b, document);
    ASSERT_EQ(own.count, 3);
    EXPECT_EQ(std::string(own.names[1].text, size_t(own.names[1].length)), "sea green");
    EXPECT_EQ(own.values[2].red, 514);
    EXPECT_EQ(std::string(own.name.text, size_t(own.name.length)), "sales.colours");
    EXPECT_EQ(vg_destroy(&other.ctx, back), 0u);
    EXPECT_EQ(vg_destroy(&other.ctx, document), 0u);
    vgit_free_palette(&other.ctx, &own);
    ASSERT_EQ(vgitdvg(&g.ctx, &l, &name), 0u);
    EXPECT_EQ(tool("select count(*) from VG_COLOR"), (std::vector<std::string>{"0"}));
}

// A module whose strings were stored in the ungrouped format (group in the upper half of the
// string id) gives back only its group's rows, their ids without the group.
TEST_P(DatabaseDrawingModule, UngroupedStringFormatKeepsTheGroupsRows)
{
    Graphics g(ctx);
    vg_object *root = title(&g.ctx);
    vgit_location l = location();
    const vg_string name = name_of("sales.title");
    ASSERT_EQ(vgitsvg(&g.ctx, &l, &name, root), 0u);
    EXPECT_EQ(vg_destroy(&g.ctx, root), 0u);
    // Group 1's first string beside group 0's two.
    tool("update TOOL_MODULE set ROS_VER = 33570816");
    tool("insert into ROSSTRINGS select owner, modid, 0, 65537, lfid, 5, cs, str from ROSSTRINGS where stringid = 1");
    uint8_t owner[260];
    int32_t modid = 0;
    ASSERT_EQ(vgitgid(&g.ctx.util, &l, VGIT_OPEN, "sales.title", "vg ", "drawing", &modid, owner), 0u);
    ASSERT_EQ(vgitle(&g.ctx, &l, owner, modid, 0), 0u);
    ASSERT_EQ(g.ctx.strings.count, 2u);
    EXPECT_EQ(std::string(g.ctx.strings.rows[1]->text, g.ctx.strings.rows[1]->length), "by region");
    EXPECT_EQ(g.ctx.strings.rows[1]->number, 2u);
    ASSERT_EQ(vgitle(&g.ctx, &l, owner, modid, 1), 0u);
    ASSERT_EQ(g.ctx.strings.count, 1u);
    EXPECT_EQ(std::string(g.ctx.strings.rows[0]->text, g.ctx.strings.rows[0]->length), "Sales");
    EXPECT_EQ(g.ctx.strings.rows[0]->number, 1u);
    vgtxde(&g.ctx);
    EXPECT_EQ(roscls(ctx, l.store), 1);
}

// Deleting one group's strings keeps the other groups' rows and another module's; -1 deletes all
// of the module's.
TEST_P(DatabaseDrawingModule, DeletingAGroupsStringsKeepsTheRest)
{
    Graphics g(ctx);
    vgit_location l = location();
    for (const char *module : {"sales.title", "sales.other"}) {
        vg_object *root = title(&g.ctx);
        const vg_string name = name_of(module);
        ASSERT_EQ(vgitsvg(&g.ctx, &l, &name, root), 0u);
        EXPECT_EQ(vg_destroy(&g.ctx, root), 0u);
    }
    uint8_t owner[260];
    int32_t modid = 0;
    ASSERT_EQ(vgitgid(&g.ctx.util, &l, VGIT_OPEN, "sales.title", "vg ", "drawing", &modid, owner), 0u);
    const std::string id = std::to_string(modid);
    tool("insert into ROSSTRINGS select owner, modid, 1, stringid, lfid, len, cs, str from ROSSTRINGS where modid = " +
         id);
    const auto groups = [&] {
        return tool("select groupid || ':' || count(*) from ROSSTRINGS where modid = " + id +
                    " group by groupid order by groupid");
    };
    ASSERT_EQ(groups(), (std::vector<std::string>{"0:2", "1:2"}));
    const auto others = [&] { return tool("select count(*) from ROSSTRINGS where modid <> " + id); };
    ASSERT_EQ(others(), (std::vector<std::string>{"2"}));
    ASSERT_EQ(vgitde(&g.ctx, &l, owner, modid, 1), 0u);
    EXPECT_EQ(roscmt(ctx, l.store), 1);
    EXPECT_EQ(roscls(ctx, l.store), 1);
    EXPECT_EQ(groups(), (std::vector<std::string>{"0:2"}));
    l = location();
    ASSERT_EQ(vgitgid(&g.ctx.util, &l, VGIT_OPEN, "sales.title", "vg ", "drawing", &modid, owner), 0u);
    ASSERT_EQ(vgitde(&g.ctx, &l, owner, modid, -1), 0u);
    EXPECT_EQ(roscmt(ctx, l.store), 1);
    EXPECT_EQ(roscls(ctx, l.store), 1);
    EXPECT_EQ(groups(), (std::vector<std::string>{}));
    EXPECT_EQ(others(), (std::vector<std::string>{"2"}));
}

// In script mode the rows become definition blocks of the store's script (the table described
// first) instead of inserts; the palette's blocks read back into a new store file give its rows.
// A script flag without a script output inserts as usual.
TEST_F(FileDrawingModule, ScriptModeWritesDefinitionBlocks)
{
    Graphics g(ctx);
    Palette colours({"red", "sea green", "white"});
    // Scripts name their keywords in the store: a store file opened with names.
    const auto named = [&](const char *file) -> ros_store * {
        ros_store *made = make(file);
        if (!made || roscls(ctx, made) != 1)
            return nullptr;
        ros_options o{};
        o.mask = rosOPT_FLAGS | rosOPT_FILENAME | rosOPT_OPENMODE | rosOPT_STORAGEKIND;
        o.flags = rosBE_FILE | rosBE_NAMED;
        o.filename = file;
        o.openmode = "w";
        o.storagekind = "TS";
        return rosopn(ctx, &o);
    };
    ros_store *store = named("script.vgs");
    ASSERT_NE(store, nullptr);
    vgit_location l{};
    l.kind = VGIT_FILE_STORE;
    l.store = store;
    l.string_table = rosbdg(ctx, store, "ROSSTRINGS", 0x2005000);
    ros_script *script = rosgin(ctx, store, -4, 1);
    ASSERT_NE(script, nullptr);
    const std::string path = folder.file("palette.txt");
    ASSERT_EQ(rosgfoh(ctx, script, path.c_str(), "w", "a palette"), 1);
    l.script_flag = 1;
    l.script_output = script;
    const uint8_t owner[] = {0, 0, 0};
    ASSERT_EQ(vgitsc(&g.ctx, &l, &colours.palette, owner, 1, 0), 0u);
    int32_t index = 0;
    ASSERT_EQ(vgtxgh(&g.ctx, "Sales", -1, 0, &index), 0u);
    ASSERT_EQ(vgtxgh(&g.ctx, "by region", -1, 0, &index), 0u);
    ASSERT_EQ(vgitse(&g.ctx, &l, owner, 1, 0, 1), 0u);
    EXPECT_EQ(g.ctx.strings.count, 0u);
    EXPECT_EQ(rosgfcl(ctx, script), 1);
    rosgtm(ctx, script);
    rosRArr *rows = nullptr;
    rosQDesc none{0, 0, nullptr};
    EXPECT_EQ(rosfet(ctx, store, "VG_COLOR", &rows, &vgitcfbn, &none), -101) << "nothing was inserted";

    const std::string text = run_command("cat '" + path + "'");
    const auto count = [&](const std::string &what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("DESCRIBE  VG_COLOR"), 1u);
    EXPECT_EQ(count("DEFINE  VG_COLOR"), 3u);
    EXPECT_EQ(count("DEFINE  ROSSTRINGS"), 2u);

    // The script made into a store of its own holds the palette's rows and the texts. The
    // string table is the store's own, described by no dictionary rows: the reader is given
    // the store's descriptor of it by name.
    ros_store *copy = named("copy.vgs");
    ASSERT_NE(copy, nullptr);
    ros_script *reader = rosgin(ctx, copy, -4, 1);
    const rosStrcD *strings = rosbdg(ctx, copy, "ROSSTRINGS", 0x2005000);
    ASSERT_EQ(roshin(ctx, copy, 9001, "ROSSTRINGS", 0, const_cast<rosStrcD *>(strings)), 1);
    ASSERT_EQ(rosgfop(ctx, reader, path.c_str(), "r"), 1);
    EXPECT_EQ(rosgpr(ctx, reader, -4, nullptr), 1) << text;
    EXPECT_EQ(rosgfcl(ctx, reader), 1);
    rosgtm(ctx, reader);
    vgit_location read{};
    read.kind = VGIT_FILE_STORE;
    read.store = copy;
    vgit_palette back{};
    ASSERT_EQ(vgitlc(&g.ctx, &read, owner, 1, 0, &back), 0u);
    ASSERT_EQ(back.count, 3);
    EXPECT_EQ(std::string(back.names[1].text, size_t(back.names[1].length)), "sea green");
    EXPECT_EQ(back.values[2].blue, 1542);
    vgit_free_palette(&g.ctx, &back);
    read.string_table = strings;
    ASSERT_EQ(vgitle(&g.ctx, &read, owner, 1, 0), 0u);
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < g.ctx.strings.count; ++i)
        texts.emplace_back(g.ctx.strings.rows[i]->text, g.ctx.strings.rows[i]->length);
    EXPECT_EQ(texts, (std::vector<std::string>{"Sales", "by region"}));
    vgtxde(&g.ctx);
    EXPECT_EQ(roscls(ctx, copy), 1);

    l.script_output = nullptr;
    ASSERT_EQ(vgitsc(&g.ctx, &l, &colours.palette, owner, 1, 0), 0u);
    ASSERT_EQ(rosfet(ctx, store, "VG_COLOR", &rows, &vgitcfbn, &none), 1);
    EXPECT_EQ(rows->count, 3);
    vgitfe(ctx, store, rows, &vgitcfbn);
    EXPECT_EQ(roscls(ctx, store), 1);
}

// A whole drawing module: a tree with a text in a stored font and an image object, saved with the
// context's palette, fonts, the 150,000-byte image and the texts; the header row carries the
// library's stamps, a load brings back the texts in their face, the image with its pixels and
// the palette, and a delete leaves no row of any kind and no long field.
TEST_P(DatabaseDrawingModule, WholeModuleWithPaletteFontsImageAndTexts)
{
    Graphics g(ctx);
    Images images(g);
    TemporaryFolder files{"vgit-whole"};
    const uint16_t photo = images.import(files.file("photo.tif"),
                                         "convert -size 250x200 plasma:fractal -seed 3 -depth 8 -compress none");
    g.ctx.images->entries[photo]->references = 0;
    Palette colours({"red", "sea green", "white"});
    g.ctx.named_palette = &colours.palette;
    uint16_t face = 0;
    const vg_font_description arial = described("Arial", 1200, 0);
    ASSERT_EQ(vgfngh(&g.ctx, nullptr, &face, &arial), 0u);
    char words[] = "Quarterly sales";
    vgot_attribute_run run{words, vgfngf(&g.ctx, face), 15, 2, nullptr};
    vgot_attribute_line line{&run, 1};
    auto text = record_of<vgot_record>(VG_CLASS_TEXT);
    text.mask = 0x1 | 0x2 | 0x8;
    text.lines = &line;
    text.line_count = 1;
    auto picture = record_of<vgoi_record>(VG_CLASS_IMAGE);
    picture.mask = 0x1;
    picture.index = photo;
    vg_object *members[2] = {nullptr, nullptr};
    ASSERT_FALSE(vg_create(&g.ctx, &members[0], &text) & 0x80000000u);
    ASSERT_FALSE(vg_create(&g.ctx, &members[1], &picture) & 0x80000000u);
    auto group = record_of<vgog_record>(VG_CLASS_GROUP);
    vg_object *root = nullptr;
    ASSERT_FALSE(vg_create(&g.ctx, &root, &group) & 0x80000000u);
    ASSERT_EQ(vgogsa(&g.ctx, root, members, 2, 0), 0u);

    vgit_location l = location();
    const vg_string name = name_of("sales.emp");
    ASSERT_EQ(vgitsvg(&g.ctx, &l, &name, root), 0u);
    EXPECT_EQ(tool("select '[' || PRODUCT || ']' || MODTYPE || ' ' || OWNER || ' ' || MODNAME || ' ' || HFK_VER || ' ' || "
                   "ROS_VER from TOOL_MODULE"),
              (std::vector<std::string>{"[vg ]drawing SALES emp 20112 33574912"}));
    const std::string counts = "select (select count(*) from VG_DRAWING) || ' ' || (select count(*) from VG_COLOR) || "
                               "' ' || (select count(*) from VG_FONT) || ' ' || (select count(*) from VG_IMAGE) || ' ' "
                               "|| (select count(*) from ROSSTRINGS)";
    EXPECT_EQ(tool(counts), (std::vector<std::string>{"1 3 " + std::to_string(g.ctx.fonts->count) + " 1 1"}));
    const vg_font_description *saved =
        vgfnga(&g.ctx, reinterpret_cast<const vg_text_object *>(members[0])->lines[0].runs[0].font);
    ASSERT_NE(saved, nullptr);
    const std::string saved_face = std::string(saved->face.text, size_t(saved->face.length)) + " 1200";
    EXPECT_GT(std::stol(tool("select lflen from ROSLFDESC where id = (select LONGID from VG_IMAGE) and lpageid = 0")[0]),
              150000);
    EXPECT_EQ(vg_destroy(&g.ctx, root), 0u);

    Graphics other(ctx);
    Images more(other);
    vgit_palette own{};
    other.ctx.named_palette = &own;
    vg_object *back = nullptr;
    ASSERT_EQ(vgitlvg(&other.ctx, &l, &name, 1, nullptr, &back), 0u);
    ASSERT_NE(back, nullptr);
    const auto *loaded = reinterpret_cast<vg_group *>(back);
    ASSERT_EQ(loaded->count, 2);
    ASSERT_EQ(loaded->members[0]->cls, VG_CLASS_TEXT);
    const auto *t = reinterpret_cast<const vg_text_object *>(loaded->members[0]);
    ASSERT_EQ(t->line_count, 1u);
    ASSERT_EQ(t->lines[0].count, 1u);
    EXPECT_EQ(std::string(t->lines[0].runs[0].text, t->lines[0].runs[0].length), "Quarterly sales");
    EXPECT_EQ(t->lines[0].runs[0].colour, 2);
    const vg_font_description *d = vgfnga(&other.ctx, t->lines[0].runs[0].font);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::string(d->face.text, size_t(d->face.length)) + " " + std::to_string(d->size), saved_face);
    ASSERT_EQ(loaded->members[1]->cls, VG_CLASS_IMAGE);
    const uint16_t index = reinterpret_cast<vg_image_object *>(loaded->members[1])->index;
    EXPECT_EQ(other.ctx.images->entries[index]->references, 1);
    more.write(index, files.file("back.tif"));
    EXPECT_EQ(differing_pixels(files.file("photo.tif"), files.file("back.tif")), "0");
    ASSERT_EQ(own.count, 3);
    EXPECT_EQ(std::string(own.names[2].text, size_t(own.names[2].length)), "white");
    EXPECT_EQ(std::string(own.name.text, size_t(own.name.length)), "sales.emp");
    vgit_free_palette(&other.ctx, &own);
    EXPECT_EQ(vg_destroy(&other.ctx, back), 0u);

    ASSERT_EQ(vgitdvg(&g.ctx, &l, &name), 0u);
    EXPECT_EQ(tool(counts + " || ' ' || (select count(*) from TOOL_MODULE) || ' ' || (select count(*) from ROSLFDESC)"),
              (std::vector<std::string>{"0 0 0 0 0 0 0"}));
}
