// Default layouts: a report with a data model and no layout is written to a text file and
// read back, as the generator finds it in a real run; the layout is generated into it and
// checked object by object; the tabular and the matrix ones are saved and run to PDF over a
// SQLite and a PostgreSQL table, where poppler's pdftotext shows the labels above every row's
// values and the database's sums where a matrix's rows and columns cross.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "dunmarr_fixture.h"
#include "kolvane.h"
#include "text_definition.h"

namespace {

const std::string kSource = QUENDAL_SOURCE_DIR;

struct Column {
    const char *name, *label;
    uint8_t data_type;
    uint32_t width, dflt_wid;
    uint32_t group;  // index of the group it belongs to
};

uint32_t item_of(run_context *rc, defhandle *h)
{
    const uint32_t id = static_cast<defobj_header *>(defmem_lock(rc, h))->item_id;
    defmem_unlock(rc, h);
    return id;
}

// A summary of a column (index into the columns) computed in a group; in a cross product,
// the groups (indexes) its product order names.
struct Summary {
    const char *name, *label;
    uint32_t group, source, op;
    std::vector<size_t> cells = {};
    int reset = -1;  // the group (index) it is reset at; -1 its own
};

// Writes a report of one query over `sales` with the groups (name, parent index or -1,
// DFLT_DIR), columns and summaries to `path`, its layout in character cells or in inches.
// `products` maps a product group (index) to its cross-product group, which belongs to no
// query.
void write_report(run_context *rc, const std::string &path, const std::vector<std::tuple<const char *, int, uint16_t>> &groups,
                  const std::vector<Column> &columns, bool inches = false, const std::vector<Summary> &summaries = {},
                  const std::map<size_t, size_t> &products = {})
{
    defhandle *module = defmod_new(rc, "SALES", 1, inches ? DEFUNIT_INCH : DEFUNIT_CHAR);
    auto make = [&](int32_t kind, const char *name) {
        defhandle *h = nullptr;
        defobj_create(rc, module, kind, &h);
        if (name) {
            static_cast<defobj_header *>(defmem_lock(rc, h))->name = defmem_strdup(rc, name);
            defmem_unlock(rc, h);
        }
        return h;
    };
    defhandle *q = make(DEFK_QUERY, "Q_SALES");
    auto *qr = static_cast<defobj_query *>(defmem_lock(rc, q));
    std::string select = "select";
    for (size_t i = 0; i < columns.size(); ++i)
        select += std::string(i ? ", " : " ") + columns[i].name;
    qr->query_text = defmem_strdup(rc, (select + " from sales order by item").c_str());
    const uint32_t q_id = qr->h.item_id;
    defmem_unlock(rc, q);
    std::vector<uint32_t> group_ids;
    for (auto &[name, parent, dir] : groups) {
        defhandle *g = make(DEFK_GROUP, name);
        auto *gr = static_cast<defobj_group *>(defmem_lock(rc, g));
        const size_t index = group_ids.size();
        const bool cross = std::any_of(products.begin(), products.end(), [&](auto &p) { return p.second == index; });
        gr->query_id = cross ? 0 : q_id;
        gr->parent_id = parent < 0 ? 0 : group_ids[static_cast<size_t>(parent)];
        gr->dflt_dir = dir;
        if (cross) {
            EXPECT_EQ(defobj_stored_int_set(rc, &gr->h, "CROSS_PROD", 1), 1);
        }
        if (products.count(index)) {
            EXPECT_EQ(defobj_stored_int_set(rc, &gr->h, "PRODUCT_ID", group_ids[products.at(index)]), 1);
        }
        group_ids.push_back(gr->h.item_id);
        defmem_unlock(rc, g);
    }
    uint16_t order = 1;
    for (const Column &c : columns) {
        defhandle *e = make(DEFK_ELEMENT, nullptr);
        auto *el = static_cast<defobj_element *>(defmem_lock(rc, e));
        el->expr = defmem_strdup(rc, c.name);
        el->sel_order = order++;
        el->query_id = q_id;
        const uint32_t element = el->h.item_id;
        defmem_unlock(rc, e);
        defhandle *h = make(DEFK_COLUMN, c.name);
        auto *co = static_cast<defobj_column *>(defmem_lock(rc, h));
        co->group_id = group_ids[c.group];
        co->data_type = c.data_type;
        co->width = c.width;
        co->dflt_lbl = defmem_strdup(rc, c.label);
        co->h.disp_order = static_cast<uint16_t>(co->h.item_id);
        for (auto [column, value] : std::initializer_list<std::pair<const char *, uint32_t>>{
                 {"SOURCE_ID", element}, {"FILE_TYPE", 1}, {"DFLT_WID", c.dflt_wid}, {"DFLT_HGT", 10000},
                 {"PRECISION", c.data_type == 1 ? 7u : 0u}, {"SCALE", c.data_type == 1 ? 2u : 0u}})
            EXPECT_EQ(defobj_stored_int_set(rc, &co->h, column, value), 1);
        defmem_unlock(rc, h);
    }
    for (const Summary &sm : summaries) {
        defhandle *h = make(DEFK_COLUMN, sm.name);
        auto *co = static_cast<defobj_column *>(defmem_lock(rc, h));
        co->group_id = group_ids[sm.group];
        co->source = 1;
        co->data_type = 1;
        co->width = 10;
        co->dflt_lbl = defmem_strdup(rc, sm.label);
        std::string order;
        for (size_t g : sm.cells)
            order += (order.empty() ? "" : " ") + std::to_string(group_ids[g]);
        if (!order.empty())
            co->prod_order = defmem_strdup(rc, order.c_str());
        for (auto [column, value] : std::initializer_list<std::pair<const char *, uint32_t>>{
                 {"SOURCE_ID", defobj_find_by_name(rc, module, DEFK_COLUMN, columns[sm.source].name)
                                   ? item_of(rc, defobj_find_by_name(rc, module, DEFK_COLUMN, columns[sm.source].name))
                                   : 0},
                 {"OPERATOR", sm.op}, {"RESET_ID", group_ids[sm.reset < 0 ? sm.group : static_cast<size_t>(sm.reset)]}, {"FILE_TYPE", 1}, {"DFLT_WID", 100000},
                 {"DFLT_HGT", 10000}, {"PRECISION", 9}, {"SCALE", 2}})
            EXPECT_EQ(defobj_stored_int_set(rc, &co->h, column, value), 1);
        defmem_unlock(rc, h);
    }
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    auto *l = static_cast<defobj_layout *>(defmem_lock(rc, m->layout));
    l->units = DEFUNIT_CHAR;
    l->page_wid = 80;
    l->page_hgt = 66;
    l->body_wid = 80;
    l->body_hgt = 60;
    l->x_panels = 1;
    l->y_panels = 1;
    EXPECT_EQ(defobj_stored_int_set(rc, &l->h, "CHAR_WID", 80), 1);
    EXPECT_EQ(defobj_stored_int_set(rc, &l->h, "CHAR_HGT", 66), 1);
    if (inches) {
        l->units = DEFUNIT_INCH;
        l->page_wid = 8192 * 17 / 2;
        l->page_hgt = 8192 * 11;
        l->body_wid = 8192 * 15 / 2;
        l->body_hgt = 8192 * 10;
    }
    defmem_unlock(rc, m->layout);
    defmem_unlock(rc, module);
    ASSERT_EQ(defmod_save(rc, module, DEFDB_TEXT_FILE, path.c_str()), 1);
    defmod_free(rc, module);
}

class DefaultLayout : public testing::Test {
protected:
    ConverterRun run;
    TemporaryFolder folder{"default-layout"};
    defhandle *module = nullptr;

    void TearDown() override
    {
        run.rc->current_module = nullptr;
        if (module)
            defmod_free(run.rc, module);
    }
    std::string dir() { return folder.path().string(); }

    void load(const std::vector<std::tuple<const char *, int, uint16_t>> &groups, const std::vector<Column> &columns,
              bool inches = false, const std::vector<Summary> &summaries = {}, const std::map<size_t, size_t> &products = {})
    {
        write_report(run.rc, dir() + "/in.rex", groups, columns, inches, summaries, products);
        module = defmod_read_text_file(run.rc, run.ctx, (dir() + "/in.rex").c_str(), dir().c_str());
        ASSERT_NE(module, nullptr) << run.all();
        run.rc->current_module = module;
    }
    int32_t generate(int32_t style, dflt_rect rect = {0, 0, DFLT_OPEN, DFLT_OPEN})
    {
        return dflt_generate(run.rc, style, &rect, 0, nullptr, 1, 1, nullptr, nullptr);
    }
    std::string text(defhandle *h)
    {
        const char *p = h ? static_cast<const char *>(defmem_lock(run.rc, h)) : nullptr;
        std::string t = p ? p : "";
        if (h)
            defmem_unlock(run.rc, h);
        return t;
    }
    // The module's objects of a kind by name.
    std::map<std::string, defhandle *> objects(int32_t kind)
    {
        std::map<std::string, defhandle *> out;
        auto *m = static_cast<defobj_module *>(defmem_lock(run.rc, module));
        ca_list *list = m->kind_lists[kind];
        defmem_unlock(run.rc, module);
        for (int32_t i = 0; i < calpnitems(run.rc->ca, list); ++i) {
            auto *h = reinterpret_cast<defhandle *>(calpitem(run.rc->ca, list, i));
            auto *o = static_cast<defobj_header *>(defmem_lock(run.rc, h));
            out[text(o->name)] = h;
            defmem_unlock(run.rc, h);
        }
        return out;
    }
    defobj_header head(defhandle *h)
    {
        defobj_header c = *static_cast<defobj_header *>(defmem_lock(run.rc, h));
        defmem_unlock(run.rc, h);
        return c;
    }
    std::vector<std::string> segments(defhandle *b)
    {
        ca_list *list = static_cast<defobj_boilerplate *>(defmem_lock(run.rc, b))->segments;
        defmem_unlock(run.rc, b);
        std::vector<std::string> out;
        for (int32_t i = 0; i < calpnitems(run.rc->ca, list); ++i) {
            auto *s = reinterpret_cast<defhandle *>(calpitem(run.rc->ca, list, i));
            out.push_back(text(static_cast<defobj_text *>(defmem_lock(run.rc, s))->text));
            defmem_unlock(run.rc, s);
        }
        return out;
    }
    static std::vector<std::string> names(const std::map<std::string, defhandle *> &m)
    {
        std::vector<std::string> out;
        for (auto &[k, v] : m) out.push_back(k);
        return out;
    }
};

const std::vector<Column> kSales = {{"ITEM", "Item", 0, 12, 120000, 0},
                                    {"QTY", "Quantity", 1, 6, 60000, 0},
                                    {"C_TOTAL", "Total", 1, 9, 90000, 0}};

TEST_F(DefaultLayout, TabularGroupGetsFramesLabelsAndFields)
{
    load({{"G_SALES", -1, 0x8001}}, kSales);
    ASSERT_EQ(generate(DFLT_TABULAR), 1) << run.all();
    auto frames = objects(DEFK_FRAME);
    EXPECT_EQ(names(frames), (std::vector<std::string>{"M_SALES_GRPFR", "M_SALES_HDR", "R_SALES"}));
    auto fields = objects(DEFK_FIELD);
    EXPECT_EQ(names(fields), (std::vector<std::string>{"F_ITEM", "F_QTY", "F_TOTAL"}));
    auto labels = objects(DEFK_BOILERPLATE);
    EXPECT_EQ(names(labels), (std::vector<std::string>{"B_ITEM", "B_QTY", "B_TOTAL"}));

    // The labels share one row above the fields' row, the header and repeating frames
    // cover them, the group frame covers both.
    const defobj_header hdr = head(frames["M_SALES_HDR"]), rep = head(frames["R_SALES"]), grp = head(frames["M_SALES_GRPFR"]);
    for (auto &[n, b] : labels) {
        const defobj_header l = head(b);
        EXPECT_EQ(l.y, head(labels["B_ITEM"]).y) << n;
        EXPECT_GE(l.x, hdr.x);
        EXPECT_LE(l.x + l.wd, hdr.x + hdr.wd) << n;
        EXPECT_LE(l.y + l.ht, hdr.y + hdr.ht) << n;
        EXPECT_EQ(segments(b).size(), 2u) << n;  // the text, then its underline of dashes
    }
    int32_t left = -1;
    for (const char *n : {"F_ITEM", "F_QTY", "F_TOTAL"}) {
        const defobj_header f = head(fields[n]);
        EXPECT_EQ(f.y, head(fields["F_ITEM"]).y) << n;
        EXPECT_GT(f.y, hdr.y + hdr.ht - 1) << n;
        EXPECT_GT(f.x, left) << n;
        left = f.x + f.wd;
        EXPECT_GE(f.x, rep.x);
        EXPECT_LE(f.x + f.wd, rep.x + rep.wd) << n;
        EXPECT_EQ(f.format_flags & 0x10000000u, 0x10000000u);
    }
    EXPECT_LE(grp.x, hdr.x);
    EXPECT_GE(grp.x + grp.wd, rep.x + rep.wd);
    EXPECT_GE(grp.y + grp.ht, rep.y + rep.ht);
    EXPECT_EQ(head(fields["F_ITEM"]).wd, 12);
    auto *fr = static_cast<defobj_frame *>(defmem_lock(run.rc, frames["R_SALES"]));
    EXPECT_EQ(fr->direction, 1);
    defmem_unlock(run.rc, frames["R_SALES"]);
}

TEST_F(DefaultLayout, SingleRecordStylesRefuseNestedGroupsAndAddNothing)
{
    for (int32_t style : {DFLT_FORM, DFLT_FORM_LETTER, DFLT_MAILING_LABEL}) {
        load({{"G_DEPT", -1, 0x8001}, {"G_EMP", 0, 0x8001}},
             {{"DEPT", "Dept", 0, 10, 100000, 0}, {"ENAME", "Name", 0, 10, 100000, 1}});
        run.clear_messages();
        EXPECT_EQ(generate(style), 0) << style;
        EXPECT_NE(run.all().find("1100"), std::string::npos) << run.all();
        EXPECT_TRUE(objects(DEFK_FRAME).empty()) << style;
        EXPECT_TRUE(objects(DEFK_FIELD).empty()) << style;
        EXPECT_TRUE(objects(DEFK_BOILERPLATE).empty()) << style;
        run.rc->current_module = nullptr;
        defmod_free(run.rc, module);
        module = nullptr;
    }
}

TEST_F(DefaultLayout, FormLetterIsOneBoilerplateReferencingEveryField)
{
    load({{"G_LETTER", -1, 0x8001}}, {{"A", "A", 0, 10, 100000, 0}, {"B", "B", 0, 10, 100000, 0}});
    ASSERT_EQ(generate(DFLT_FORM_LETTER), 1) << run.all();
    auto boilerplate = objects(DEFK_BOILERPLATE);
    EXPECT_EQ(names(boilerplate), (std::vector<std::string>{"B_LETTER"}));
    EXPECT_EQ(segments(boilerplate["B_LETTER"]), (std::vector<std::string>{"&F_A\n", "&F_B"}));
    auto fields = objects(DEFK_FIELD);
    const defobj_header a = head(fields["F_A"]), b = head(fields["F_B"]);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(b.y, a.y + a.ht);
    EXPECT_EQ(a.format_flags & 0x2003u, 0x2003u);
    EXPECT_EQ(names(objects(DEFK_FRAME)), (std::vector<std::string>{"R_LETTER"}));
}

TEST_F(DefaultLayout, MailingLabelsContinueInANewColumnWhenTheHeightIsFull)
{
    load({{"G_ADDR", -1, 0x8001}},
         {{"L1", "L1", 0, 10, 100000, 0}, {"L2", "L2", 0, 10, 50000, 0}, {"L3", "L3", 0, 10, 100000, 0}});
    ASSERT_EQ(generate(DFLT_MAILING_LABEL, {0, 0, 40, 2}), 1) << run.all();
    auto fields = objects(DEFK_FIELD);
    EXPECT_TRUE(objects(DEFK_BOILERPLATE).empty());
    const defobj_header l1 = head(fields["F_L1"]), l2 = head(fields["F_L2"]), l3 = head(fields["F_L3"]);
    EXPECT_EQ(l2.x, l1.x);
    EXPECT_EQ(l2.y, l1.y + 1);
    // The third does not fit below: it starts a column one cell right of the widest field.
    EXPECT_EQ(l3.y, l1.y);
    EXPECT_EQ(l3.x, l1.x + l1.wd + 1);
}

TEST_F(DefaultLayout, ALayoutThatDoesNotFitAddsNothing)
{
    load({{"G_SALES", -1, 0x8001}}, kSales);
    EXPECT_EQ(generate(DFLT_TABULAR, {0, 0, 10, 10}), 2);
    EXPECT_TRUE(objects(DEFK_FRAME).empty());
    EXPECT_TRUE(objects(DEFK_FIELD).empty());
    EXPECT_TRUE(objects(DEFK_BOILERPLATE).empty());
    EXPECT_TRUE(objects(DEFK_TEXT_SEGMENT).empty());
}

TEST_F(DefaultLayout, QualityFlagGivesNumberAndDateMasks)
{
    load({{"G_SALES", -1, 0x8001}}, {{"SOLD", "Sold", 2, 9, 90000, 0}, {"C_TOTAL", "Total", 1, 9, 90000, 0}});
    run.rc->qa_flags = 4;
    ASSERT_EQ(generate(DFLT_TABULAR), 1) << run.all();
    auto fields = objects(DEFK_FIELD);
    auto mask = [&](const char *n) {
        auto *f = static_cast<defobj_field *>(defmem_lock(run.rc, fields[n]));
        std::string t = text(f->mask);
        defmem_unlock(run.rc, fields[n]);
        return t;
    };
    EXPECT_EQ(mask("F_SOLD"), "DD-MON-YY");
    EXPECT_EQ(mask("F_TOTAL"), "-99990.00");
}

TEST_F(DefaultLayout, LineWidthFlagGivesFramesOfLineWidth113)
{
    load({{"G_SALES", -1, 0x8001}}, kSales, true);
    run.rc->qa_flags = 2;
    dflt_rect rect{0, 0, DFLT_OPEN, DFLT_OPEN};
    // The base tag draws no line; the flag still frames at 113.
    defhandle *tag = defobj_default_display_tag(run.rc, module, DEFK_FRAME);
    run.rc->display = 1;
    ASSERT_EQ(dflt_generate(run.rc, DFLT_FORM, &rect, 0, tag, 819, 1365, nullptr, nullptr), 1) << run.all();
    auto frames = objects(DEFK_FRAME);
    ASSERT_EQ(names(frames), (std::vector<std::string>{"R_SALES"}));
    // Fields and labels are one line width larger than their cells.
    auto fields = objects(DEFK_FIELD);
    EXPECT_EQ(head(fields["F_ITEM"]).wd, 819 * 12 + 113);
    EXPECT_EQ(head(fields["F_ITEM"]).ht, 1365 + 113);
    EXPECT_EQ(head(objects(DEFK_BOILERPLATE)["B_ITEM"]).ht, 1365 + 113);
    // The form's frame is placed one gap (half a line width among it) inside the area.
    const defobj_header r = head(frames["R_SALES"]);
    EXPECT_EQ(r.x, 819 / 2 + 57);

    // A second layout adds to the first: the tabular labels' underlines are lines drawn
    // with the frame tag, whose pen is 113 wide.
    ASSERT_EQ(dflt_generate(run.rc, DFLT_TABULAR, &rect, 0, tag, 819, 1365, nullptr, nullptr), 1) << run.all();
    int32_t lines = 0;
    for (auto &[n, b] : objects(DEFK_BOILERPLATE)) {
        auto *bp = static_cast<defobj_boilerplate *>(defmem_lock(run.rc, b));
        if (bp->type == 2) {
            ++lines;
            EXPECT_EQ(bp->h.ht, 113) << n;
            EXPECT_EQ(static_cast<defobj_display_tag *>(defmem_lock(run.rc, bp->h.display_tag))->penwid, 113) << n;
            defmem_unlock(run.rc, bp->h.display_tag);
        }
        defmem_unlock(run.rc, b);
    }
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(names(objects(DEFK_FRAME)), (std::vector<std::string>{"M_SALES_GRPFR", "M_SALES_HDR", "R_SALES", "R_SALES1"}));
}

// In layout units a label is as wide as the toolkit measures its text in the run's font,
// so a label of narrow letters is narrower than one of wide letters of the same length.
TEST_F(DefaultLayout, LabelsInLayoutUnitsTakeTheirMeasuredWidth)
{
    load({{"G_SALES", -1, 0x8001}}, {{"NARROW", "iiii", 0, 12, 120000, 0}, {"WIDE", "WWWW", 0, 12, 120000, 0}}, true);
    ut_context *tk = run.ctx;
    ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
    ASSERT_EQ(uiapst(tk, nullptr), 0);
    ui_font *font = uisfgd(tk);
    ASSERT_NE(font, nullptr);
    // 8192 layout units to the inch over 96 pixels.
    const dflt_font_record record{tk, 8192, 96};
    dflt_rect rect{0, 0, DFLT_OPEN, DFLT_OPEN};
    defhandle *tag = defobj_default_display_tag(run.rc, module, DEFK_FRAME);
    run.rc->display = 1;
    ASSERT_EQ(dflt_generate(run.rc, DFLT_FORM, &rect, 0, tag, 819, 1365, font, &record), 1) << run.all();
    auto labels = objects(DEFK_BOILERPLATE);
    for (const char *text : {"iiii", "WWWW"}) {
        const std::string name = text[0] == 'i' ? "B_NARROW" : "B_WIDE";
        ASSERT_EQ(labels.count(name), 1u) << name;
        EXPECT_EQ(head(labels[name]).wd, uitxma(tk, text, 4, font, 0, 0) * 8192 / 96) << name;
        EXPECT_EQ(head(labels[name]).ht, 1365) << name;
    }
    EXPECT_LT(head(labels["B_NARROW"]).wd, head(labels["B_WIDE"]).wd);
    uiapsh(tk);
}

TEST_F(DefaultLayout, AnOpenClickFillsTheBodyToItsRightAndBottomEdges)
{
    // One field ten cells wide and one high in a body of 80 by 60 cells, a gap of one cell
    // on its left and right.
    struct Case {
        int32_t x, y, result;
    } cases[] = {{68, 0, 1}, {69, 0, 2}, {0, 59, 1}, {0, 60, 2}};
    for (const Case &c : cases) {
        load({{"G_ADDR", -1, 0x8001}}, {{"L1", "L1", 0, 10, 100000, 0}});
        EXPECT_EQ(generate(DFLT_MAILING_LABEL, {c.x, c.y, DFLT_OPEN, DFLT_OPEN}), c.result) << c.x << "," << c.y;
        run.rc->current_module = nullptr;
        defmod_free(run.rc, module);
        module = nullptr;
    }
}

TEST_F(DefaultLayout, FormStacksTopLevelGroupsOneGapApart)
{
    load({{"G_ONE", -1, 0x8001}, {"G_TWO", -1, 0x8001}},
         {{"A", "Alpha", 0, 10, 100000, 0}, {"B", "Beta", 0, 10, 100000, 1}});
    ASSERT_EQ(generate(DFLT_FORM), 1) << run.all();
    auto frames = objects(DEFK_FRAME);
    ASSERT_EQ(names(frames), (std::vector<std::string>{"R_ONE", "R_TWO"}));
    // Both groups belong to one query, whose groups form one chain from its top group: the
    // group hierarchy puts G_TWO, outside that chain, first.
    const defobj_header one = head(frames["R_TWO"]), two = head(frames["R_ONE"]);
    EXPECT_EQ(two.y, one.y + one.ht);  // the gap y of character cells is 0
    EXPECT_EQ(two.format_flags & 0x10000u, 0x10000u);
    EXPECT_EQ(one.format_flags & 0x10000u, 0u);
    // Each label beside its field.
    auto fields = objects(DEFK_FIELD);
    auto labels = objects(DEFK_BOILERPLATE);
    const defobj_header alpha = head(labels["B_A"]), a = head(fields["F_A"]);
    EXPECT_EQ(alpha.y, a.y);
    EXPECT_EQ(a.x, alpha.x + alpha.wd + 1);
}

TEST_F(DefaultLayout, GroupSummariesGoUnderTheirColumnInAFooterRowPerFunction)
{
    load({{"G_DEPT", -1, 0x8001}, {"G_EMP", 0, 0x8001}},
         {{"DEPT", "Dept", 0, 10, 100000, 0}, {"ENAME", "Name", 0, 10, 100000, 1}, {"SAL", "Salary", 1, 9, 90000, 1}},
         false, {{"MAX_SAL", "", 0, 2, 5}, {"TOTAL_SAL", "Total", 0, 2, 1}});
    ASSERT_EQ(generate(DFLT_TABULAR), 1) << run.all();
    EXPECT_EQ(run.all(), "");
    auto frames = objects(DEFK_FRAME);
    ASSERT_TRUE(frames.count("M_EMP_FTR")) << testing::PrintToString(names(frames));
    const defobj_header footer = head(frames["M_EMP_FTR"]), emp = head(frames["R_EMP"]);
    EXPECT_EQ(footer.format_flags & 0x800u, 0x800u);
    EXPECT_GE(footer.y, emp.y + emp.ht);
    auto fields = objects(DEFK_FIELD);
    const defobj_header sal = head(fields["F_SAL"]), total = head(fields["F_TOTAL_SAL"]), most = head(fields["F_MAX_SAL"]);
    // Number summaries under a number column end where it ends; the lower function first.
    EXPECT_EQ(total.x + total.wd, sal.x + sal.wd);
    EXPECT_EQ(most.x + most.wd, sal.x + sal.wd);
    EXPECT_LT(total.y, most.y);
    EXPECT_GE(total.y, footer.y);
    EXPECT_LE(most.y + most.ht, footer.y + footer.ht);
    // Each row underlined once, and labelled: by the summary's own label when it is alone
    // in its row, else by its function's name.
    std::map<std::string, std::vector<std::string>> texts;
    for (auto &[n, b] : objects(DEFK_BOILERPLATE))
        texts[n] = segments(b);
    EXPECT_EQ(texts["B_TOTAL_SAL"], (std::vector<std::string>{std::string(static_cast<size_t>(total.wd), '-')}));
    EXPECT_EQ(texts["B_MAX_SAL"], (std::vector<std::string>{std::string(static_cast<size_t>(most.wd), '-')}));
    EXPECT_EQ(texts["B_Total"], (std::vector<std::string>{"Total"}));
    EXPECT_EQ(texts["B_Maximum"], (std::vector<std::string>{"Maximum"}));
    // The department's fields carry the flags of a group with nested groups.
    EXPECT_EQ(head(fields["F_DEPT"]).format_flags & 0x30000400u, 0x20000400u);
    EXPECT_GT(emp.x, head(fields["F_DEPT"]).x + head(fields["F_DEPT"]).wd);
}

TEST_F(DefaultLayout, AcrossGroupPutsLabelsDownTheLeftAndFieldsBesideThem)
{
    load({{"G_SALES", -1, 0x8004}}, kSales);
    ASSERT_EQ(generate(DFLT_TABULAR), 1) << run.all();
    auto frames = objects(DEFK_FRAME);
    EXPECT_EQ(names(frames), (std::vector<std::string>{"M_SALES_GRPFR", "M_SALES_HDR", "R_SALES"}));
    auto fields = objects(DEFK_FIELD);
    auto labels = objects(DEFK_BOILERPLATE);
    const defobj_header hdr = head(frames["M_SALES_HDR"]), rep = head(frames["R_SALES"]), grp = head(frames["M_SALES_GRPFR"]);
    // Each field in line with its label, labels in one column above one another, the
    // records' frame to the right of the labels' frame, the group frame around both.
    int32_t below = -1;
    for (auto [label, field] : {std::pair{"B_ITEM", "F_ITEM"}, {"B_QTY", "F_QTY"}, {"B_TOTAL", "F_TOTAL"}}) {
        const defobj_header l = head(labels[label]), f = head(fields[field]);
        EXPECT_EQ(l.y, f.y) << label;
        EXPECT_EQ(l.x, head(labels["B_ITEM"]).x) << label;
        EXPECT_GE(l.y, below) << label;
        below = l.y + l.ht;
        EXPECT_GE(l.x, hdr.x);
        EXPECT_LE(l.x + l.wd, hdr.x + hdr.wd) << label;
        EXPECT_GE(f.x, rep.x);
        EXPECT_LE(f.x + f.wd, rep.x + rep.wd) << field;
        EXPECT_LE(f.y + f.ht, rep.y + rep.ht) << field;
    }
    EXPECT_GE(rep.x, hdr.x + hdr.wd);
    EXPECT_EQ(rep.y, hdr.y);
    EXPECT_LE(grp.x, hdr.x);
    EXPECT_GE(grp.x + grp.wd, rep.x + rep.wd);
    EXPECT_GE(grp.y + grp.ht, std::max(rep.y + rep.ht, hdr.y + hdr.ht));
    auto *fr = static_cast<defobj_frame *>(defmem_lock(run.rc, frames["R_SALES"]));
    EXPECT_EQ(fr->direction, 4);
    defmem_unlock(run.rc, frames["R_SALES"]);
    // The same group in a rectangle too narrow for label and field does not fit and adds
    // nothing.
    run.rc->current_module = nullptr;
    defmod_free(run.rc, module);
    load({{"G_SALES", -1, 0x8004}}, kSales);
    EXPECT_EQ(generate(DFLT_TABULAR, {0, 0, 16, 40}), 2);
    EXPECT_TRUE(objects(DEFK_FRAME).empty());
}

TEST_F(DefaultLayout, AcrossSummariesGoBesideTheirColumnInAFooter)
{
    load({{"G_DEPT", -1, 0x8004}, {"G_EMP", 0, 0x8004}},
         {{"DEPT", "Dept", 0, 10, 100000, 0}, {"ENAME", "Name", 0, 10, 100000, 1}, {"SAL", "Salary", 1, 9, 90000, 1}},
         false, {{"TOTAL_SAL", "Total", 0, 2, 1}, {"MAX_SAL", "", 0, 2, 5}});
    ASSERT_EQ(generate(DFLT_TABULAR), 1) << run.all();
    EXPECT_EQ(run.all(), "");
    auto frames = objects(DEFK_FRAME);
    ASSERT_TRUE(frames.count("M_EMP_FTR")) << testing::PrintToString(names(frames));
    const defobj_header footer = head(frames["M_EMP_FTR"]), emp = head(frames["R_EMP"]);
    EXPECT_EQ(footer.format_flags & 0x800u, 0x800u);
    EXPECT_GE(footer.x, emp.x + emp.wd);
    auto fields = objects(DEFK_FIELD);
    const defobj_header sal = head(fields["F_SAL"]), total = head(fields["F_TOTAL_SAL"]), most = head(fields["F_MAX_SAL"]);
    // In the salary's line, the lower function first, inside the footer.
    EXPECT_EQ(total.y, sal.y);
    EXPECT_EQ(most.y, sal.y);
    EXPECT_LE(total.x + total.wd, most.x);
    EXPECT_GE(total.x, footer.x);
    EXPECT_LE(most.x + most.wd, footer.x + footer.wd);
    EXPECT_TRUE(objects(DEFK_BOILERPLATE).count("B_Total") == 0);
    // The employees below the department's fields; the department's fields carry the flags
    // of a group with nested groups.
    EXPECT_GT(head(frames["M_EMP_GRPFR"]).y, head(fields["F_DEPT"]).y + head(fields["F_DEPT"]).ht - 1);
    EXPECT_EQ(head(fields["F_DEPT"]).format_flags & 0x30000400u, 0x20000400u);
}

TEST_F(DefaultLayout, ASoundColumnReadFromAFileBecomesAPlayButton)
{
    load({{"G_CLIPS", -1, 0x8001}}, {{"TITLE", "Title", 0, 10, 100000, 0}, {"CLIP", "Clip", 0, 10, 100000, 0}});
    defhandle *clip = defobj_find_by_name(run.rc, module, DEFK_COLUMN, "CLIP");
    ASSERT_NE(clip, nullptr);
    auto *c = static_cast<defobj_column *>(defmem_lock(run.rc, clip));
    c->flags |= 0x40;
    EXPECT_EQ(defobj_stored_int_set(run.rc, &c->h, "FILE_TYPE", 11), 1);
    defmem_unlock(run.rc, clip);
    ASSERT_EQ(generate(DFLT_TABULAR), 1) << run.all();
    EXPECT_EQ(names(objects(DEFK_FIELD)), (std::vector<std::string>{"F_TITLE"}));
    auto buttons = objects(DEFK_BUTTON);
    ASSERT_EQ(names(buttons), (std::vector<std::string>{"U_CLIP"}));
    auto *b = static_cast<defobj_button *>(defmem_lock(run.rc, buttons["U_CLIP"]));
    EXPECT_EQ(b->type, 2);
    EXPECT_EQ(text(b->lookstr), "Play sound");
    EXPECT_GT(b->h.wd, 0);
    defmem_unlock(run.rc, buttons["U_CLIP"]);
}

TEST_F(DefaultLayout, MasterRowsAboveItsDetailTable)
{
    load({{"G_DEPT", -1, 0x8001}, {"G_EMP", 0, 0x8001}},
         {{"DEPT", "Dept", 0, 10, 100000, 0}, {"ENAME", "Name", 0, 10, 100000, 1}, {"SAL", "Salary", 1, 9, 90000, 1}},
         false, {{"TOTAL_SAL", "Total", 0, 2, 1}});
    ASSERT_EQ(generate(DFLT_MASTER_DETAIL), 1) << run.all();
    auto frames = objects(DEFK_FRAME);
    EXPECT_EQ(names(frames), (std::vector<std::string>{"M_DEPT_GRPFR", "M_EMP_FTR", "M_EMP_GRPFR", "M_EMP_HDR", "R_DEPT",
                                                       "R_EMP"}));
    auto fields = objects(DEFK_FIELD);
    auto labels = objects(DEFK_BOILERPLATE);
    const defobj_header dept = head(fields["F_DEPT"]), dept_label = head(labels["B_DEPT"]);
    const defobj_header r_dept = head(frames["R_DEPT"]), emp_group = head(frames["M_EMP_GRPFR"]);
    // The master's label beside its field, both carrying the flags of an enclosing record.
    EXPECT_EQ(dept_label.y, dept.y);
    EXPECT_EQ(dept.x, dept_label.x + dept_label.wd + 1);
    EXPECT_EQ(dept.format_flags & 0x30000400u, 0x20000400u);
    EXPECT_EQ(dept_label.format_flags & 0x30000400u, 0x20000400u);
    // The detail below the master's rows, one cell in from the master's frame.
    EXPECT_EQ(emp_group.x, r_dept.x + 1);
    EXPECT_GE(emp_group.y, dept.y + dept.ht);
    EXPECT_EQ(head(frames["M_EMP_HDR"]).format_flags & 0x20000000u, 0x20000000u);
    EXPECT_LE(emp_group.y + emp_group.ht, r_dept.y + r_dept.ht);
    // The department total under the employees' salaries.
    const defobj_header sal = head(fields["F_SAL"]), total = head(fields["F_TOTAL_SAL"]);
    EXPECT_EQ(total.x + total.wd, sal.x + sal.wd);
    EXPECT_GT(total.y, sal.y);
}

TEST_F(DefaultLayout, MasterOverADetailWhoseRecordsGoAcross)
{
    load({{"G_DEPT", -1, 0x8001}, {"G_EMP", 0, 0x8004}},
         {{"DEPT", "Dept", 0, 10, 100000, 0}, {"ENAME", "Name", 0, 10, 100000, 1}, {"SAL", "Salary", 1, 9, 90000, 1}});
    ASSERT_EQ(generate(DFLT_MASTER_DETAIL), 1) << run.all();
    auto frames = objects(DEFK_FRAME);
    auto fields = objects(DEFK_FIELD);
    auto labels = objects(DEFK_BOILERPLATE);
    const defobj_header emp = head(frames["R_EMP"]), hdr = head(frames["M_EMP_HDR"]);
    // The detail's labels one below the other, its records' frame beside them, all inside
    // the master's frame.
    EXPECT_EQ(head(labels["B_ENAME"]).x, head(labels["B_SAL"]).x);
    EXPECT_GT(head(labels["B_SAL"]).y, head(labels["B_ENAME"]).y);
    EXPECT_EQ(head(fields["F_SAL"]).y, head(labels["B_SAL"]).y);
    EXPECT_GE(emp.x, hdr.x + hdr.wd);
    const defobj_header dept = head(frames["R_DEPT"]);
    EXPECT_LE(emp.x + emp.wd, dept.x + dept.wd);
    EXPECT_LE(emp.y + emp.ht, dept.y + dept.ht);
}

TEST_F(DefaultLayout, AGroupWithoutSelectedColumnsIsRefused)
{
    for (int32_t style : {DFLT_TABULAR, DFLT_MASTER_DETAIL, DFLT_FORM}) {
        load({{"G_SALES", -1, 0x8001}}, kSales);
        for (const Column &c : kSales) {
            defhandle *h = defobj_find_by_name(run.rc, module, DEFK_COLUMN, c.name);
            static_cast<defobj_column *>(defmem_lock(run.rc, h))->flags &= ~0x20;
            defmem_unlock(run.rc, h);
        }
        run.clear_messages();
        EXPECT_EQ(generate(style), 0) << style;
        EXPECT_NE(run.all().find("1103"), std::string::npos) << run.all();
        EXPECT_NE(run.all().find("G_SALES"), std::string::npos) << run.all();
        EXPECT_TRUE(objects(DEFK_FRAME).empty()) << style;
        run.rc->current_module = nullptr;
        defmod_free(run.rc, module);
        module = nullptr;
    }
}

// A cross product of years (across) and departments (down) over one query's line of groups,
// the payments' cells below the departments; the cross product's sums per cell, per
// department, per year and over all.
const std::vector<std::tuple<const char *, int, uint16_t>> kMatrixGroups = {
    {"G_MATRIX", -1, 0x8010}, {"G_YEAR", -1, 0x8004}, {"G_DEPT", 1, 0x8001}, {"G_CELL", 2, 0x0001}};
const std::vector<Column> kPayments = {
    {"YR", "Year", 1, 4, 60000, 1}, {"DEPT", "Dept", 1, 4, 60000, 2}, {"AMOUNT", "Amount", 1, 10, 100000, 3}};
const std::vector<Summary> kMatrixSums = {{"CS_CELL", "Sum", 0, 2, 1, {1, 2}},
                                          {"CS_DEPT", "", 0, 2, 1, {2}},
                                          {"CS_YEAR", "", 0, 2, 1, {1}},
                                          {"CS_ALL", "", 0, 2, 1, {0}}};
const std::map<size_t, size_t> kMatrixProducts = {{1, 0}, {2, 0}};

bool inside(const defobj_header &o, const defobj_header &f)
{
    return o.x >= f.x && o.y >= f.y && o.x + o.wd <= f.x + f.wd && o.y + o.ht <= f.y + f.ht;
}

TEST_F(DefaultLayout, MatrixPutsTheSumsWhereYearsAndDepartmentsCross)
{
    load(kMatrixGroups, kPayments, false, kMatrixSums, kMatrixProducts);
    ASSERT_EQ(generate(DFLT_MATRIX), 1) << run.all();
    EXPECT_EQ(run.all(), "");
    auto frames = objects(DEFK_FRAME);
    // The chains keep no group frames; the matrix's group frame holds them.
    EXPECT_EQ(names(frames), (std::vector<std::string>{"M_DEPT_HDR", "M_MATRIX_GRPFR", "M_YEAR_HDR", "R_DEPT", "R_YEAR"}));
    auto fields = objects(DEFK_FIELD);
    EXPECT_EQ(names(fields), (std::vector<std::string>{"F_CS_ALL", "F_CS_CELL", "F_CS_DEPT", "F_CS_YEAR", "F_DEPT", "F_YR"}));
    const defobj_header year = head(frames["R_YEAR"]), dept = head(frames["R_DEPT"]), group = head(frames["M_MATRIX_GRPFR"]);
    const defobj_header f_year = head(fields["F_YR"]), f_dept = head(fields["F_DEPT"]);
    const defobj_header cell = head(fields["F_CS_CELL"]), by_dept = head(fields["F_CS_DEPT"]),
                        by_year = head(fields["F_CS_YEAR"]), all = head(fields["F_CS_ALL"]);
    // The years in their frame above the departments, the departments left of the years.
    EXPECT_TRUE(inside(f_year, year));
    EXPECT_TRUE(inside(f_dept, dept));
    EXPECT_LT(f_year.y + f_year.ht, dept.y + 1);
    EXPECT_LE(f_dept.x + f_dept.wd, year.x);
    // The cell's sum where a year's column crosses a department's row.
    EXPECT_TRUE(inside(cell, year)) << cell.x << "," << cell.y;
    EXPECT_TRUE(inside(cell, dept)) << cell.x << "," << cell.y;
    // A department's sum in its row right of the years, a year's sum in its column below
    // the departments, the sum over all where that row and column meet.
    EXPECT_TRUE(inside(by_dept, dept));
    EXPECT_GE(by_dept.x, year.x + year.wd);
    EXPECT_TRUE(inside(by_year, year));
    EXPECT_GE(by_year.y, dept.y + dept.ht);
    EXPECT_EQ(all.x, by_dept.x);
    EXPECT_EQ(all.y, by_year.y);
    for (const defobj_header &o : {year, dept, cell, by_dept, by_year, all})
        EXPECT_TRUE(inside(o, group));
    // The cells' label in the rows' header line, over the years' column.
    const defobj_header sum_label = head(objects(DEFK_BOILERPLATE)["B_CS_CELL"]), dept_header = head(frames["M_DEPT_HDR"]);
    EXPECT_EQ(sum_label.y, head(objects(DEFK_BOILERPLATE)["B_DEPT"]).y);
    EXPECT_GE(sum_label.x, year.x);
    EXPECT_GE(sum_label.y, dept_header.y);
    // One matrix object ties the pair of repeating frames: its columns from the years, its
    // rows from the departments.
    auto matrices = objects(DEFK_MATRIX);
    ASSERT_EQ(names(matrices), (std::vector<std::string>{"X_MATRIX"}));
    auto *m = static_cast<defobj_matrix *>(defmem_lock(run.rc, matrices["X_MATRIX"]));
    EXPECT_EQ(m->across_id, year.item_id);
    EXPECT_EQ(m->down_id, dept.item_id);
    EXPECT_EQ(m->h.x, year.x);
    EXPECT_EQ(m->h.wd, year.wd);
    EXPECT_EQ(m->h.y, dept.y);
    EXPECT_EQ(m->h.ht, dept.ht);
    uint32_t matrix_group = 0;
    EXPECT_EQ(defobj_stored_int_get(run.rc, &m->h, "GROUP_ID", &matrix_group), 1);
    defmem_unlock(run.rc, matrices["X_MATRIX"]);
    EXPECT_EQ(matrix_group, item_of(run.rc, defobj_find_by_name(run.rc, module, DEFK_GROUP, "G_MATRIX")));
    // Across frames carry 0x1, down frames 0x4; the rows' fields those of an enclosing record.
    EXPECT_EQ(year.format_flags & 0x1u, 0x1u);
    EXPECT_EQ(dept.format_flags & 0x4u, 0x4u);
    EXPECT_EQ(f_dept.format_flags & 0x30000400u, 0x20000400u);
    EXPECT_EQ(group.format_flags & 0x1000000fu, 0x1000000fu);
}

TEST_F(DefaultLayout, MatrixChecksAndRoomRefuseAndAddNothing)
{
    struct Case {
        uint16_t year_dir, dept_dir;
        dflt_rect rect;
        int32_t result;
        const char *message;
    } cases[] = {
        {0x8004, 0x8004, {0, 0, DFLT_OPEN, DFLT_OPEN}, 0, "1107"},  // no rows
        {0x8001, 0x8001, {0, 0, DFLT_OPEN, DFLT_OPEN}, 0, "1107"},  // no columns
        {0x8010, 0x8001, {0, 0, DFLT_OPEN, DFLT_OPEN}, 0, "1101"},  // a column of no direction
        {0x8004, 0x8001, {0, 0, 20, 60}, 2, ""},                      // too narrow
        {0x8004, 0x8001, {0, 0, 80, 5}, 2, ""},                       // too low
    };
    for (const Case &c : cases) {
        std::vector<std::tuple<const char *, int, uint16_t>> groups = kMatrixGroups;
        std::get<2>(groups[1]) = c.year_dir;
        std::get<2>(groups[2]) = c.dept_dir;
        load(groups, kPayments, false, kMatrixSums, kMatrixProducts);
        run.clear_messages();
        EXPECT_EQ(dflt_generate(run.rc, DFLT_MATRIX, &c.rect, 0, nullptr, 1, 1, nullptr, nullptr), c.result) << c.year_dir << " " << c.dept_dir;
        if (*c.message) {
            EXPECT_NE(run.all().find(c.message), std::string::npos) << run.all();
        }
        for (int32_t kind : {DEFK_FRAME, DEFK_FIELD, DEFK_BOILERPLATE, DEFK_MATRIX, DEFK_TEXT_SEGMENT})
            EXPECT_TRUE(objects(kind).empty()) << kind;
        run.rc->current_module = nullptr;
        defmod_free(run.rc, module);
        module = nullptr;
    }
}

TEST_F(DefaultLayout, OtherStylesLayTheCrossProductsChainsOutAsNestedGroups)
{
    // Master/detail: the matrix group's frames, the departments' frames inside them, the
    // years' inside the departments' (the down chain first); no matrix object.
    load(kMatrixGroups, kPayments, false, kMatrixSums, kMatrixProducts);
    ASSERT_EQ(generate(DFLT_MASTER_DETAIL), 1) << run.all();
    auto frames = objects(DEFK_FRAME);
    EXPECT_TRUE(objects(DEFK_MATRIX).empty());
    ASSERT_TRUE(frames.count("R_YEAR") && frames.count("R_DEPT")) << testing::PrintToString(names(frames));
    EXPECT_TRUE(inside(head(frames["R_YEAR"]), head(frames["R_DEPT"])));
}

TEST_F(DefaultLayout, AStoredMatrixCoversItsFramesWhenTheRunReadsIt)
{
    // The matrix table keeps no geometry of its own: read back for a run, the matrix takes
    // its columns from the years' frame and its rows from the departments' (the layout check
    // refuses a matrix of no size).
    load(kMatrixGroups, kPayments, true, {kMatrixSums[0], kMatrixSums[1], kMatrixSums[2]}, kMatrixProducts);
    for (const char *n : {"YR", "DEPT"}) {
        defhandle *h = defobj_find_by_name(run.rc, module, DEFK_COLUMN, n);
        static_cast<defobj_column *>(defmem_lock(run.rc, h))->flags |= 1;  // break columns
        defmem_unlock(run.rc, h);
    }
    dflt_rect rect{0, 0, DFLT_OPEN, DFLT_OPEN};
    defhandle *tag = defobj_default_display_tag(run.rc, module, DEFK_FRAME);
    run.rc->display = 1;
    ASSERT_EQ(dflt_generate(run.rc, DFLT_MATRIX, &rect, 0, tag, 819, 1365, nullptr, nullptr), 1) << run.all();
    ASSERT_EQ(defmod_save(run.rc, module, DEFDB_TEXT_FILE, (dir() + "/matrix.rex").c_str()), 1) << run.all();
    rtm_definition def;
    ASSERT_EQ(rtm_definition_read_text(run.rc, dir() + "/matrix.rex", dir(), def), 0) << run.all();
    ASSERT_EQ(def.matrices.size(), 1u);
    const rtm_defobj &m = *def.find(def.matrices[0]);
    const rtm_defobj &year = *def.find(static_cast<uint32_t>(m.n("ACROSS_ID")));
    const rtm_defobj &dept = *def.find(static_cast<uint32_t>(m.n("DOWN_ID")));
    EXPECT_EQ(year.name, "R_YEAR");
    EXPECT_EQ(dept.name, "R_DEPT");
    EXPECT_GT(m.n("WD"), 0);
    EXPECT_EQ(m.n("X"), year.n("X"));
    EXPECT_EQ(m.n("WD"), year.n("WD"));
    EXPECT_EQ(m.n("Y"), dept.n("Y"));
    EXPECT_EQ(m.n("HT"), dept.n("HT"));
}

TEST(DefaultLayoutUnits, ModeFollowsTheDisplayAndTheRunFlags)
{
    EXPECT_EQ(dflt_unit_mode(0, 0), 1);
    EXPECT_EQ(dflt_unit_mode(0, 0x100), 1);
    EXPECT_EQ(dflt_unit_mode(1, 0), 0);
    EXPECT_EQ(dflt_unit_mode(1, 0x100), 2);
}

class DefaultLayoutRun : public DbTest {
protected:
    ConverterRun run;
};

TEST_P(DefaultLayoutRun, TabularLayoutRunsToPdfWithLabelsAboveEachRow)
{
    Session db;
    ASSERT_EQ(db.logon(connect()), 0) << db.error();
    db.exec("create table sales (item varchar(12), qty numeric(6), c_total numeric(9,2))");
    db.exec("insert into sales values ('apples', 12, 30.5)");
    db.exec("insert into sales values ('pears', 7, 14)");
    db.exec("insert into sales values ('plums', 30, 42.25)");
    db.exec("commit");

    // A layout in inches, laid out as a run with a display does it in cells of a tenth by a
    // sixth of an inch; and one in character cells, which the bitmap run converts to a page
    // in inches before it formats.
    for (bool cells : {false, true}) {
        SCOPED_TRACE(cells ? "character cells" : "inches");
        TemporaryFolder folder("default-layout-run");
        const std::string dir = folder.path().string();
        write_report(run.rc, dir + "/in.rex", {{"G_SALES", -1, 0x8001}}, kSales, !cells);
        defhandle *module = defmod_read_text_file(run.rc, run.ctx, (dir + "/in.rex").c_str(), dir.c_str());
        ASSERT_NE(module, nullptr);
        run.rc->current_module = module;
        dflt_rect rect{0, 0, DFLT_OPEN, DFLT_OPEN};
        run.rc->display = !cells;
        if (cells) {
            ASSERT_EQ(dflt_generate(run.rc, DFLT_TABULAR, &rect, 0, nullptr, 1, 1, nullptr, nullptr), 1) << run.all();
        } else {
            defhandle *tag = defobj_default_display_tag(run.rc, module, DEFK_FRAME);
            ASSERT_EQ(dflt_generate(run.rc, DFLT_TABULAR, &rect, 0, tag, 819, 1365, nullptr, nullptr), 1) << run.all();
        }
        ASSERT_EQ(defmod_save(run.rc, module, DEFDB_TEXT_FILE, (dir + "/sales.rex").c_str()), 1) << run.all();
        run.rc->current_module = nullptr;
        defmod_free(run.rc, module);

        int status = -1;
        const std::string log = run_command("cd '" + dir + "' && '" + std::string(BRISOLT) + "' report=sales.rex 'userid=" +
                                                connect() + "' destype=file desformat=PDF desname=out.pdf batch=yes 2>&1",
                                            &status);
        ASSERT_EQ(status, 0) << log;
        const std::string text = run_command("pdftotext -layout '" + dir + "/out.pdf' - 2>&1", &status);
        ASSERT_EQ(status, 0) << text;
        // One line of the three labels, then each row's values in the database's order.
        const size_t labels = text.find("Item");
        ASSERT_NE(labels, std::string::npos) << text;
        EXPECT_TRUE(std::regex_search(text, std::regex("Item\\s+Quantity\\s+Total"))) << text;
        size_t at = labels;
        for (auto &row : db.rows("select item, qty from sales order by item")) {
            std::smatch m;
            const std::string rest = text.substr(at);
            ASSERT_TRUE(std::regex_search(rest, m, std::regex(row[0] + "\\s+" + row[1]))) << text;
            at += static_cast<size_t>(m.position(0));
        }
    }
}

// A grouped report made by the default layout, its department's sum, average and minimum of
// the amounts and of the quantities beside them, without a mask, in character mode and in the PDF: each figure a word of its own,
// the database's value rounded to its field of ten cells, never run into its neighbour.
TEST_P(DefaultLayoutRun, GroupSummariesWithoutAMaskFitTheirFieldsInEveryMode)
{
    Session db;
    ASSERT_EQ(db.logon(connect()), 0) << db.error();
    db.exec("create table sales (dept numeric(4), item varchar(12), amount numeric(10,2), qty numeric(6))");
    const char *rows[][4] = {{"10", "a1", "100.25", "3"},  {"10", "a2", "7.5", "1"},     {"10", "a3", "33.33", "1"},
                             {"20", "b1", "1234.56", "7"}, {"20", "b2", "9999.99", "2"}, {"20", "b3", "0.01", "1"},
                             {"20", "b4", "12.34", "6"},   {"30", "c1", "5", "9"}};
    for (auto &r : rows)
        db.exec(std::string("insert into sales values (") + r[0] + ", '" + r[1] + "', " + r[2] + ", " + r[3] + ")");
    db.exec("commit");
    TemporaryFolder folder("default-layout-sums");
    const std::string dir = folder.path().string();
    const std::vector<Column> columns = {{"DEPT", "Dept", 1, 4, 60000, 0}, {"ITEM", "Item", 0, 12, 120000, 1},
                                         {"AMOUNT", "Amount", 1, 10, 100000, 1}, {"QTY", "Qty", 1, 10, 100000, 1}};
    const std::vector<Summary> sums = {{"CS_AVG", "Average", 0, 2, 2}, {"CS_MIN", "Minimum", 0, 2, 4},
                                       {"CS_SUM", "Total", 0, 2, 1},   {"CS_QAVG", "Average", 0, 3, 2},
                                       {"CS_QMIN", "Minimum", 0, 3, 4}, {"CS_QSUM", "Total", 0, 3, 1}};
    write_report(run.rc, dir + "/in.rex", {{"G_DEPT", -1, 0x8001}, {"G_ITEM", 0, 0x8001}}, columns, false, sums);
    defhandle *module = defmod_read_text_file(run.rc, run.ctx, (dir + "/in.rex").c_str(), dir.c_str());
    ASSERT_NE(module, nullptr);
    run.rc->current_module = module;
    {
        defhandle *h = defobj_find_by_name(run.rc, module, DEFK_COLUMN, "DEPT");
        static_cast<defobj_column *>(defmem_lock(run.rc, h))->flags |= 1;  // the departments break on it
        defmem_unlock(run.rc, h);
    }
    dflt_rect rect{0, 0, DFLT_OPEN, DFLT_OPEN};
    ASSERT_EQ(dflt_generate(run.rc, DFLT_TABULAR, &rect, 0, nullptr, 1, 1, nullptr, nullptr), 1) << run.all();
    ASSERT_EQ(defmod_save(run.rc, module, DEFDB_TEXT_FILE, (dir + "/sums.rex").c_str()), 1) << run.all();
    run.rc->current_module = nullptr;
    defmod_free(run.rc, module);
    // The footer's rows by summary function, the amount's figure and the quantity's beside it.
    const auto expected = db.rows("select dept, sum(amount), sum(qty), avg(amount), avg(qty), min(amount), min(qty) "
                                  "from sales group by dept order by dept");
    for (const std::string mode : {"mode=character desname=out.txt", "desformat=PDF desname=out.pdf"}) {
        SCOPED_TRACE(mode);
        int status = -1;
        const std::string log = run_command("cd '" + dir + "' && '" + std::string(BRISOLT) + "' report=sums.rex 'userid=" +
                                                connect() + "' destype=file " + mode + " batch=yes 2>&1",
                                            &status);
        ASSERT_EQ(status, 0) << log;
        const bool pdf = mode.find("PDF") != std::string::npos;
        const std::string text =
            pdf ? run_command("pdftotext -layout '" + dir + "/out.pdf' -") : run_command("cat '" + dir + "/out.txt'");
        // Every word that reads as a number, in order; the figures of each department must be
        // among them, each its own word, shown to the digits its field holds.
        std::vector<std::string> words;
        std::istringstream in(text);
        for (std::string w; in >> w;)
            words.push_back(w);
        size_t at = 0;
        for (const auto &d : expected) {
            for (size_t k = 1; k <= 6; ++k) {
                const double value = std::strtod(d[k].c_str(), nullptr);
                bool found = false;
                for (; at < words.size() && !found; ++at) {
                    char *end = nullptr;
                    const double shown = std::strtod(words[at].c_str(), &end);
                    if (end == words[at].c_str() || *end || words[at].size() > 10)
                        continue;
                    // The digits a field of ten cells holds.
                    const size_t point = words[at].find('.');
                    const int decimals = point == std::string::npos ? 0 : static_cast<int>(words[at].size() - point - 1);
                    found = std::fabs(shown - value) <= 0.5 * std::pow(10.0, -decimals) + 1e-9;
                }
                EXPECT_TRUE(found) << "dept " << d[0] << " figure " << k << " (" << d[k] << ") not shown in\n" << text;
            }
        }
    }
}

TEST_P(DefaultLayoutRun, MatrixRunsToPdfWithTheDatabasesSumsAtTheCrossings)
{
    Session db;
    ASSERT_EQ(db.logon(connect()), 0) << db.error();
    db.exec("create table sales (item varchar(12), yr numeric(4), dept numeric(4), amount numeric(10,2))");
    // Three years by three departments; department 30 paid nothing in 2021.
    for (int i = 0; i < 24; ++i) {
        const int year = 2020 + i % 3, dept = 10 * (1 + (i / 3) % 3);
        if (year == 2021 && dept == 30)
            continue;
        db.exec("insert into sales values ('p" + std::to_string(i) + "', " + std::to_string(year) + ", " +
                std::to_string(dept) + ", " + std::to_string(100 + i * 7) + ".25)");
    }
    db.exec("commit");

    TemporaryFolder folder("default-layout-matrix");
    const std::string dir = folder.path().string();
    // A run takes no sum of a cross product without a product order: the corner's sum over all
    // stays out. Each sum starts again at the innermost group of its order.
    std::vector<Summary> sums = {kMatrixSums[0], kMatrixSums[1], kMatrixSums[2]};
    sums[0].reset = sums[1].reset = 2;
    sums[2].reset = 1;
    write_report(run.rc, dir + "/in.rex", kMatrixGroups, kPayments, false, sums, kMatrixProducts);
    defhandle *module = defmod_read_text_file(run.rc, run.ctx, (dir + "/in.rex").c_str(), dir.c_str());
    ASSERT_NE(module, nullptr);
    run.rc->current_module = module;
    for (const char *n : {"YR", "DEPT"}) {
        defhandle *h = defobj_find_by_name(run.rc, module, DEFK_COLUMN, n);
        static_cast<defobj_column *>(defmem_lock(run.rc, h))->flags |= 1;  // the dimensions break on them
        defmem_unlock(run.rc, h);
    }
    dflt_rect rect{0, 0, DFLT_OPEN, DFLT_OPEN};
    ASSERT_EQ(dflt_generate(run.rc, DFLT_MATRIX, &rect, 0, nullptr, 1, 1, nullptr, nullptr), 1) << run.all();
    ASSERT_EQ(defmod_save(run.rc, module, DEFDB_TEXT_FILE, (dir + "/matrix.rex").c_str()), 1) << run.all();
    run.rc->current_module = nullptr;
    defmod_free(run.rc, module);

    // Once to a file, and once to the printer (a PDF job in the spool folder): a run that can
    // print measures its printer's character cell and makes the page as wide as the report's
    // columns of it (20150 under RUNDEBUG), and the matrix keeps every cell and total on that page.
    const std::string spool = dir + "/spool";
    ASSERT_EQ(std::system(("mkdir -p '" + spool + "'").c_str()), 0);
    for (const bool printed : {false, true}) {
        SCOPED_TRACE(printed ? "printer" : "file");
        int status = -1;
        const std::string log =
            run_command("cd '" + dir + "' && " + (printed ? "WIN_SPOOL_DIR='" + spool + "' " : std::string()) + "'" +
                            std::string(BRISOLT) + "' report=matrix.rex 'userid=" + connect() + "' " +
                            (printed ? "destype=printer rundebug=yes" : "destype=file desformat=PDF desname=out.pdf") +
                            " batch=yes 2>&1",
                        &status);
        ASSERT_EQ(status, 0) << log;
        std::string pdf = dir + "/out.pdf";
        if (printed) {
            std::ifstream in(dir + "/tarvex.log");
            const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_NE((log + said).find("KVX-20150"), std::string::npos) << log << said;
            const std::string job = run_command("ls '" + spool + "'");
            ASSERT_EQ(std::count(job.begin(), job.end(), '\n'), 1) << job;
            pdf = spool + "/" + job.substr(0, job.size() - 1);
        }
        if (!printed) {
            // A file the run writes has the page it laid out: 80 cells of Courier's 7.2 points.
            const std::string info = run_command("pdfinfo '" + pdf + "' 2>&1", &status);
            ASSERT_EQ(status, 0) << info;
            const size_t at = info.find("Page size:");
            ASSERT_NE(at, std::string::npos) << info;
            EXPECT_NEAR(std::strtod(info.c_str() + at + 10, nullptr), 576.0, 0.5) << info;
        }
        const std::string text = run_command("pdftotext -layout '" + pdf + "' - 2>&1", &status);
        ASSERT_EQ(status, 0) << text;
        std::vector<std::vector<std::string>> lines;
        {
            std::istringstream in(text);
            for (std::string line; std::getline(in, line);) {
                std::istringstream words(line);
                std::vector<std::string> w;
                for (std::string word; words >> word;)
                    w.push_back(word);
                if (!w.empty())
                    lines.push_back(w);
            }
        }
        auto number = [](const std::string &s) { return std::strtod(s.c_str(), nullptr); };
        // The years across one line, each department's row below them: its cells under the
        // years, its total at the end; the years' totals in a row below, the sum over all last.
        const auto years = db.rows("select distinct yr from sales order by yr");
        const auto depts = db.rows("select distinct dept from sales order by dept");
        size_t header = lines.size();
        for (size_t i = 0; i < lines.size() && header == lines.size(); ++i) {
            std::vector<std::string> found;
            for (const std::string &w : lines[i])
                if (w.size() == 4 && std::isdigit(static_cast<unsigned char>(w[0])))
                    found.push_back(w);
            if (found.size() == years.size())
                header = i;
        }
        ASSERT_LT(header, lines.size()) << text;
        for (size_t y = 0; y < years.size(); ++y)
            EXPECT_EQ(number(lines[header][lines[header].size() - years.size() + y]), number(years[y][0])) << text;
        // The database's own sums of the same rows: its cells, and its totals per department and
        // per year under "*"; PostgreSQL's cube gives all three at once, SQLite has a GROUP BY each.
        std::map<std::pair<std::string, std::string>, std::string> cell;
        const std::string by_database =
            GetParam() == Kind::postgres
                ? "select coalesce(dept::text, '*'), coalesce(yr::text, '*'), sum(amount) from sales group by cube (dept, yr)"
                : "select dept, yr, sum(amount) from sales group by dept, yr union all "
                  "select dept, '*', sum(amount) from sales group by dept union all "
                  "select '*', yr, sum(amount) from sales group by yr";
        for (auto &row : db.rows(by_database))
            cell[{row[0], row[1]}] = row[2];
        size_t at = header + 1;
        for (auto &dept : depts) {
            // A row: the department, a sum per year (none where nothing was paid), its total.
            while (at < lines.size() && (lines[at].empty() || number(lines[at][0]) != number(dept[0])))
                ++at;
            ASSERT_LT(at, lines.size()) << "department " << dept[0] << "\n" << text;
            const std::vector<std::string> &row = lines[at];
            std::vector<double> expected;
            for (auto &year : years)
                if (cell.count({dept[0], year[0]}))
                    expected.push_back(number(cell[{dept[0], year[0]}]));
            expected.push_back(number(cell[{dept[0], "*"}]));
            ASSERT_EQ(row.size(), expected.size() + 1) << text;
            for (size_t k = 0; k < expected.size(); ++k)
                EXPECT_DOUBLE_EQ(number(row[k + 1]), expected[k]) << "department " << dept[0] << "\n" << text;
        }
        // The years' totals in a row below, under their underlines.
        ASSERT_LT(at + 2, lines.size()) << text;
        EXPECT_EQ(lines[at + 1].size(), years.size()) << text;
        EXPECT_EQ(lines[at + 1][0].find_first_not_of('-'), std::string::npos) << text;
        const std::vector<std::string> &totals = lines[at + 2];
        ASSERT_EQ(totals.size(), years.size()) << text;
        for (size_t y = 0; y < years.size(); ++y)
            EXPECT_DOUBLE_EQ(number(totals[y]), number(cell[{"*", years[y][0]}])) << text;
    }
}

// A department's total of the amounts, laid out under the amounts in inches as the designer
// does: stored in a database of definitions its field is right-aligned (36), and in the PDF
// every amount and every total ends at the same right edge, whatever its width.
TEST_P(DefaultLayoutRun, NumberSummariesEndAtTheRightEdgeOfTheirColumn)
{
    Session db;
    ASSERT_EQ(db.logon(connect()), 0) << db.error();
    db.exec("create table sales (dept numeric(4), item varchar(12), amount numeric(10,2))");
    const char *rows[][3] = {{"10", "a1", "100.25"}, {"10", "a2", "7.5"}, {"10", "a3", "3.33"},
                             {"20", "b1", "1234.56"}, {"20", "b2", "0.01"}};
    for (auto &r : rows)
        db.exec(std::string("insert into sales values (") + r[0] + ", '" + r[1] + "', " + r[2] + ")");
    db.exec("commit");
    TemporaryFolder folder("default-layout-aligned");
    const std::string dir = folder.path().string();
    const std::vector<Column> columns = {{"DEPT", "Dept", 1, 4, 60000, 0}, {"ITEM", "Item", 0, 12, 120000, 1},
                                         {"AMOUNT", "Amount", 1, 10, 100000, 1}};
    write_report(run.rc, dir + "/in.rex", {{"G_DEPT", -1, 0x8001}, {"G_ITEM", 0, 0x8001}}, columns, true,
                 {{"CS_SUM", "Total", 0, 2, 1}});
    defhandle *module = defmod_read_text_file(run.rc, run.ctx, (dir + "/in.rex").c_str(), dir.c_str());
    ASSERT_NE(module, nullptr);
    run.rc->current_module = module;
    {
        defhandle *h = defobj_find_by_name(run.rc, module, DEFK_COLUMN, "DEPT");
        static_cast<defobj_column *>(defmem_lock(run.rc, h))->flags |= 1;  // the departments break on it
        defmem_unlock(run.rc, h);
    }
    dflt_rect rect{0, 0, DFLT_OPEN, DFLT_OPEN};
    run.rc->display = 1;
    defhandle *tag = defobj_default_display_tag(run.rc, module, DEFK_FRAME);
    ASSERT_EQ(dflt_generate(run.rc, DFLT_TABULAR, &rect, 0, tag, 819, 1365, nullptr, nullptr), 1) << run.all();
    ASSERT_EQ(defmod_save(run.rc, module, DEFDB_TEXT_FILE, (dir + "/sums.rex").c_str()), 1) << run.all();
    run.rc->current_module = nullptr;
    defmod_free(run.rc, module);

    int status = -1;
    const std::string defs = "scott/tiger@" + dir + "/defs.db";
    std::string said = run_command("cd '" + dir + "' && '" + std::string(DEFINITION_TABLES) + "' 'USERID=" + defs + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << said;
    said = run_command("cd '" + dir + "' && '" + std::string(DUNMARR) + "' 'USERID=" + defs +
                           "' STYPE=ReportFile SOURCE=sums.rex DTYPE=Database DEST=SUMS BATCH=YES </dev/null 2>&1",
                       &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_EQ(run_command("sqlite3 '" + dir + "/defs.db' \"select NAME, ALIGNMENT from GUQ2_FIELD where NAME in "
                          "('F_AMOUNT', 'F_CS_SUM', 'F_ITEM') order by NAME\""),
              "F_AMOUNT|36\nF_CS_SUM|36\nF_ITEM|4\n");

    // The amounts and the totals, as the database gives them.
    std::set<double> amounts;
    for (auto &r : db.rows("select amount from sales union all select sum(amount) from sales group by dept"))
        amounts.insert(std::round(std::strtod(r[0].c_str(), nullptr) * 100));
    auto figure = [&](const std::string &word) {
        char *end = nullptr;
        const double value = std::strtod(word.c_str(), &end);
        return end != word.c_str() && !*end && amounts.count(std::round(value * 100));
    };
    for (const std::string mode : {"mode=character desname=out.txt", "desformat=PDF desname=out.pdf"}) {
        SCOPED_TRACE(mode);
        said = run_command("cd '" + dir + "' && '" + std::string(BRISOLT) + "' report=sums.rex 'userid=" + connect() +
                               "' destype=file " + mode + " batch=yes 2>&1",
                           &status);
        ASSERT_EQ(status, 0) << said;
        // Each figure's first and last cell: in the text its columns, in the PDF its left edge
        // in the run's cells of a tenth of an inch and its characters.
        std::vector<std::pair<int, int>> cells;
        std::string shown;
        if (mode.find("PDF") == std::string::npos) {
            shown = run_command("cat '" + dir + "/out.txt'");
            std::istringstream lines(shown);
            for (std::string line; std::getline(lines, line);) {
                std::istringstream words(line);
                for (std::string w; words >> w;)
                    if (figure(w)) {
                        const int at = static_cast<int>(line.find(" " + w) + 1);
                        cells.emplace_back(at, at + static_cast<int>(w.size()));
                    }
            }
        } else {
            shown = run_command("pdftotext -bbox '" + dir + "/out.pdf' -", &status);
            ASSERT_EQ(status, 0) << shown;
            const std::regex word("xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"[0-9.]+\" yMax=\"[0-9.]+\">([0-9.]+)<");
            for (std::sregex_iterator i(shown.begin(), shown.end(), word), end; i != end; ++i)
                if (figure((*i)[2])) {
                    const int at = static_cast<int>(std::lround(std::stod((*i)[1]) / 7.2));
                    cells.emplace_back(at, at + static_cast<int>((*i)[2].length()));
                }
        }
        ASSERT_EQ(cells.size(), 7u) << shown;
        for (auto &c : cells)
            EXPECT_EQ(c.second, cells[0].second) << "every figure ends at its column's right edge\n" << shown;
        EXPECT_NE(cells[0].first, cells[1].first) << shown;  // 100.25 and 7.5 start apart
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, DefaultLayoutRun, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

}  // namespace
