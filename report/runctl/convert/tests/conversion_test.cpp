// Report conversion through every store on SQLite and PostgreSQL (rows counted with sqlite3
// and psql, text files compared with diff), units and sizes, names of pairs and the
// refusals of a conversion.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "conv_fixture.h"
#include "kolvane.h"
#include "temporary_folder.h"

namespace {

// Saves the module as a report kept in character cells, on a page of 80 x 66 cells, into a
// text file, and frees it.
bool save_in_cells(run_context *rc, defhandle *module, const std::string &path)
{
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    auto *l = static_cast<defobj_layout *>(defmem_lock(rc, m->layout));
    l->units = DEFUNIT_CHAR;
    l->page_wid = 80;
    l->page_hgt = 66;
    defmem_unlock(rc, m->layout);
    defmem_unlock(rc, module);
    const bool saved = defmod_save(rc, module, DEFDB_TEXT_FILE, path.c_str()) == 1;
    defmod_free(rc, module);
    return saved;
}

std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

char *dup(run_context *rc, const std::string &s) { return rmem_strdup(rc, s.c_str()); }

// Converts one pair; the destination name as it was written.
int32_t convert(run_context *rc, int32_t from, const std::string &source, int32_t to, const std::string &destination,
                int32_t unit = 0, int32_t pw = 0, int32_t ph = 0, int32_t fw = 0, int32_t fh = 0,
                int32_t overwrite = CONV_OVERWRITE)
{
    char *d = dup(rc, destination);
    int32_t r = conv_convert_report(rc, from, source.c_str(), to, &d, unit, pw, ph, fw, fh, overwrite, nullptr);
    rmem_free(rc, d);
    return r;
}

class ReportConversion : public ConvStore {
protected:
    TemporaryFolder folder{"conversion"};
    std::string dir() { return folder.str(); }
    // The sample report written as a text file by the store.
    std::string first_text()
    {
        defhandle *module = sample_report(run.rc, "PAYROLL");
        std::string path = dir() + "/payroll.rex";
        EXPECT_EQ(defmod_save(run.rc, module, DEFDB_TEXT_FILE, path.c_str()), 1) << testing::PrintToString(run.messages());
        defmod_free(run.rc, module);
        return path;
    }
    // The text file's lines but the modification date of the module row, which every save
    // sets to the time of that save.
    std::string without_dates(const std::string &path)
    {
        return run_command("grep -v MOD_DATE '" + path + "'");
    }
};

TEST_P(ReportConversion, TextDatabaseBinaryTextRoundTripKeepsTheText)
{
    std::string first = first_text();
    ASSERT_EQ(convert(run.rc, CONV_REPORT_TEXT, first, CONV_REPORT_DB, "PAYROLL"), CONV_CONVERTED)
        << testing::PrintToString(run.messages());
    EXPECT_EQ(tool("select count(*) from TOOL_MODULE where MODNAME = 'PAYROLL'"), "1");
    EXPECT_EQ(tool("select count(*) from GUQ2_BOILERPLATE where OWNER = '" + user() + "'"), "1");
    EXPECT_EQ(tool("select count(*) from GUQ2_FIELD where OWNER = '" + user() + "'"), "1");
    ASSERT_EQ(convert(run.rc, CONV_REPORT_DB, "PAYROLL", CONV_REPORT_FILE, dir() + "/payroll.rdf"), CONV_CONVERTED)
        << testing::PrintToString(run.messages());
    mkdir((dir() + "/back").c_str(), 0700);
    const std::string last = dir() + "/back/payroll.rex";
    ASSERT_EQ(convert(run.rc, CONV_REPORT_FILE, dir() + "/payroll.rdf", CONV_REPORT_TEXT, last), CONV_CONVERTED)
        << testing::PrintToString(run.messages());
    EXPECT_TRUE(run.messages().empty()) << testing::PrintToString(run.messages());
    // diff finds no change but the date of the last save.
    std::string diff = run_command("diff '" + first + "' '" + last + "'");
    EXPECT_EQ(diff.find("MODNAME"), std::string::npos) << diff;
    EXPECT_EQ(without_dates(first), without_dates(last)) << diff;
    EXPECT_NE(read_all(last).find("Salaries "), std::string::npos);

    // Into the database again over the old module: its rows are replaced, not doubled.
    ASSERT_EQ(convert(run.rc, CONV_REPORT_TEXT, last, CONV_REPORT_DB, "PAYROLL"), CONV_CONVERTED)
        << testing::PrintToString(run.messages());
    EXPECT_EQ(tool("select count(*) from TOOL_MODULE where MODNAME = 'PAYROLL'"), "1");
    EXPECT_EQ(tool("select count(*) from GUQ2_BOILERPLATE where OWNER = '" + user() + "'"), "1");
}

TEST_P(ReportConversion, DatabaseSourceFaults)
{
    EXPECT_EQ(convert(run.rc, CONV_REPORT_DB, "NOTHING", CONV_REPORT_FILE, dir() + "/x.rdf"), CONV_NOT_CONVERTED);
    EXPECT_EQ(run.last(), "KVX-0535: Module NOTHING is not found.");
    EXPECT_NE(access((dir() + "/x.rdf").c_str(), F_OK), 0);
}

INSTANTIATE_TEST_SUITE_P(Databases, ReportConversion, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

// The file conversions need no database.
class FileConversion : public testing::Test {
protected:
    void SetUp() override
    {
        ctx = utcnc();
        ros_options o{};
        o.mask = rosOPT_FLAGS;
        o.flags = rosBE_FILE;
        ASSERT_EQ(rosini(ctx, &o), 1);
        run.rc->store_context = ctx;
    }
    void TearDown() override
    {
        EXPECT_EQ(rostrm(ctx), 1);
        EXPECT_EQ(utcnd(ctx), 0);
    }
    ConvRun run;
    ut_context *ctx = nullptr;
    TemporaryFolder folder{"conversion-files"};
    std::string dir() { return folder.str(); }
    std::string sample(int32_t unit = DEFUNIT_INCH)
    {
        defhandle *module = sample_report(run.rc, "EMP");
        auto *m = static_cast<defobj_module *>(defmem_lock(run.rc, module));
        static_cast<defobj_layout *>(defmem_lock(run.rc, m->layout))->units = (uint8_t)unit;
        defmem_unlock(run.rc, m->layout);
        defmem_unlock(run.rc, module);
        std::string path = dir() + "/emp.rex";
        EXPECT_EQ(defmod_save(run.rc, module, DEFDB_TEXT_FILE, path.c_str()), 1) << testing::PrintToString(run.messages());
        defmod_free(run.rc, module);
        return path;
    }
    struct sizes {
        int32_t units, page_wid, page_hgt, form_wid, form_hgt;
        uint32_t units_wid, units_hgt, print_wid, form_units_wid;
        int32_t body_wid, body_hgt;
    };
    sizes read_back(const std::string &path)
    {
        defhandle *module = defmod_open(run.rc, DEFDB_TEXT_FILE, path.c_str(), 0, 1);
        EXPECT_NE(module, nullptr) << testing::PrintToString(run.messages());
        sizes s{};
        if (!module) return s;
        auto *m = static_cast<defobj_module *>(defmem_lock(run.rc, module));
        auto *l = static_cast<defobj_layout *>(defmem_lock(run.rc, m->layout));
        auto *f = static_cast<defobj_param_form *>(defmem_lock(run.rc, m->param_form));
        s = {l->units, l->page_wid, l->page_hgt, f->form_wid, f->form_hgt, 0, 0, 0, 0, l->body_wid, l->body_hgt};
        defobj_stored_int_get(run.rc, &l->h, "UNITS_WID", &s.units_wid);
        defobj_stored_int_get(run.rc, &l->h, "UNITS_HGT", &s.units_hgt);
        defobj_stored_int_get(run.rc, &l->h, "PRINT_WID", &s.print_wid);
        defobj_stored_int_get(run.rc, &f->h, "UNITS_WID", &s.form_units_wid);
        defmem_unlock(run.rc, m->param_form);
        defmem_unlock(run.rc, m->layout);
        defmem_unlock(run.rc, module);
        defmod_free(run.rc, module);
        return s;
    }
};

TEST_F(FileConversion, InchToCentimetreWithoutSizesTakesTheCentimetreDefaults)
{
    std::string source = sample();
    ASSERT_EQ(convert(run.rc, CONV_REPORT_TEXT, source, CONV_REPORT_TEXT, dir() + "/cm.rex", DEFUNIT_CM), CONV_CONVERTED)
        << testing::PrintToString(run.messages());
    sizes s = read_back(dir() + "/cm.rex");
    EXPECT_EQ(s.units, DEFUNIT_CM);
    EXPECT_EQ(s.units_wid, 210000u);
    EXPECT_EQ(s.units_hgt, 297000u);
    // 21 cm in 1/8192 inch: 21 x 8192 x 100 / 254.
    EXPECT_EQ(s.page_wid, 21 * 8192 * 100 / 254);
    EXPECT_EQ(s.page_hgt, (int32_t)(29.7 * 8192 * 100 / 254));
    EXPECT_EQ(s.print_wid, (uint32_t)s.page_wid);
    EXPECT_EQ(s.form_units_wid, 100000u);
    EXPECT_EQ(s.form_wid, 10 * 8192 * 100 / 254);
    EXPECT_EQ(s.form_hgt, 10 * 8192 * 100 / 254);
}

TEST_F(FileConversion, GivenSizesAndTheReportsOwnUnit)
{
    std::string source = sample();
    // Sizes in the request are taken in the new unit.
    ASSERT_EQ(convert(run.rc, CONV_REPORT_TEXT, source, CONV_REPORT_TEXT, dir() + "/pt.rex", DEFUNIT_POINT, 6120000,
                      7920000, 0, 0),
              CONV_CONVERTED);
    sizes s = read_back(dir() + "/pt.rex");
    EXPECT_EQ(s.units, DEFUNIT_POINT);
    EXPECT_EQ(s.page_wid, 612 * 8192 / 72);
    EXPECT_EQ(s.form_units_wid, 3000000u);
    // The report's own unit: sizes in the request are ignored.
    ASSERT_EQ(convert(run.rc, CONV_REPORT_TEXT, source, CONV_REPORT_TEXT, dir() + "/same.rex", DEFUNIT_INCH, 10, 10, 10, 10),
              CONV_CONVERTED);
    EXPECT_EQ(read_back(dir() + "/same.rex").page_wid, 8 * 8192);
}

TEST_F(FileConversion, CharacterFormMustBeEightyByTwentyFour)
{
    std::string source = sample();
    EXPECT_EQ(convert(run.rc, CONV_REPORT_TEXT, source, CONV_REPORT_TEXT, dir() + "/c.rex", DEFUNIT_CHAR, 0, 0, 810000,
                      240000),
              CONV_NOT_CONVERTED);
    EXPECT_EQ(run.last(), "KVX-0094: The form size must be 80 x 24 characters.");
    EXPECT_NE(access((dir() + "/c.rex").c_str(), F_OK), 0);
    EXPECT_EQ(convert(run.rc, CONV_REPORT_TEXT, source, CONV_REPORT_TEXT, dir() + "/c.rex", DEFUNIT_CHAR, 0, 0, 800000,
                      240000),
              CONV_CONVERTED)
        << testing::PrintToString(run.messages());
}

// A report kept in character cells: a page of 132 x 66 cells with a body of 120 x 60.
TEST_F(FileConversion, CharacterReportTakesThePageItsCellsHaveInTheNewUnit)
{
    defhandle *module = sample_report(run.rc, "EMP");
    auto *m = static_cast<defobj_module *>(defmem_lock(run.rc, module));
    auto *l = static_cast<defobj_layout *>(defmem_lock(run.rc, m->layout));
    l->units = DEFUNIT_CHAR;
    l->page_wid = 132;
    l->page_hgt = 66;
    l->body_wid = 120;
    l->body_hgt = 60;
    defmem_unlock(run.rc, m->layout);
    defmem_unlock(run.rc, module);
    const std::string source = dir() + "/cells.rex";
    ASSERT_EQ(defmod_save(run.rc, module, DEFDB_TEXT_FILE, source.c_str()), 1) << testing::PrintToString(run.messages());
    defmod_free(run.rc, module);

    // No sizes: the inch page of 132 columns is 132 x 8.5 / 80 inches wide, the 66 lines 11
    // inches high, and the body keeps its share of the page.
    ASSERT_EQ(convert(run.rc, CONV_REPORT_TEXT, source, CONV_REPORT_TEXT, dir() + "/inch.rex", DEFUNIT_INCH), CONV_CONVERTED)
        << testing::PrintToString(run.messages());
    sizes s = read_back(dir() + "/inch.rex");
    EXPECT_EQ(s.units, DEFUNIT_INCH);
    EXPECT_EQ(s.units_wid, 140250u);
    EXPECT_EQ(s.units_hgt, 110000u);
    EXPECT_EQ(s.page_wid, 140250 * 8192 / 10000);
    EXPECT_EQ(s.page_hgt, 11 * 8192);
    EXPECT_EQ(s.print_wid, (uint32_t)s.page_wid);
    EXPECT_EQ(s.body_wid, 120 * (140250 * 8192 / 10000) / 132);
    EXPECT_EQ(s.body_hgt, 10 * 8192);
    EXPECT_EQ(s.form_units_wid, 40000u);
    EXPECT_EQ(s.form_wid, 4 * 8192);

    // Sizes given are taken as they are, in the new unit.
    ASSERT_EQ(convert(run.rc, CONV_REPORT_TEXT, source, CONV_REPORT_TEXT, dir() + "/cm.rex", DEFUNIT_CM, 297000, 210000,
                      150000, 50000),
              CONV_CONVERTED)
        << testing::PrintToString(run.messages());
    s = read_back(dir() + "/cm.rex");
    EXPECT_EQ(s.units, DEFUNIT_CM);
    EXPECT_EQ(s.units_wid, 297000u);
    EXPECT_EQ(s.units_hgt, 210000u);
    EXPECT_EQ(s.page_wid, defunit_to_internal(DEFUNIT_CM, 297000, 4));
    EXPECT_EQ(s.form_units_wid, 150000u);
    EXPECT_EQ(s.form_hgt, defunit_to_internal(DEFUNIT_CM, 50000, 4));
}

// Out of its cells, a character report's display tags take the looks of a bitmap page and
// keep their kind: the tag named "bitmap" loses the name, an unnamed one is named "character",
// a character fill becomes a solid one. The converted file holds them so.
TEST_F(FileConversion, TheTagsOfACharacterReportKeepTheirKindOutOfItsCells)
{
    defhandle *module = sample_report(run.rc, "EMP");
    uint16_t look[20] = {};
    look[1] = 5;  // TEXTFORE
    const std::pair<int32_t, const char *> users[] = {{DEFK_FIELD, "F_ENAME"}, {DEFK_FRAME, "M_EMP"}};
    defhandle *made[] = {defobj_find_display_tag(run.rc, module, look, "bitmap", nullptr, nullptr, 0, 0),
                         defobj_find_display_tag(run.rc, module, look, nullptr, "fill", nullptr, 3, 0)};
    for (int k = 0; k < 2; ++k) {
        defhandle *user = defobj_find_by_name(run.rc, module, users[k].first, users[k].second);
        ASSERT_NE(user, nullptr);
        static_cast<defobj_header *>(defmem_lock(run.rc, user))->display_tag = made[k];
        defmem_unlock(run.rc, user);
    }
    const std::string source = dir() + "/cells.rex";
    ASSERT_TRUE(save_in_cells(run.rc, module, source)) << testing::PrintToString(run.messages());

    ASSERT_EQ(convert(run.rc, CONV_REPORT_TEXT, source, CONV_REPORT_TEXT, dir() + "/inch.rex", DEFUNIT_INCH), CONV_CONVERTED)
        << testing::PrintToString(run.messages());
    module = defmod_open(run.rc, DEFDB_TEXT_FILE, (dir() + "/inch.rex").c_str(), 0, 1);
    ASSERT_NE(module, nullptr) << testing::PrintToString(run.messages());
    auto *m = static_cast<defobj_module *>(defmem_lock(run.rc, module));
    ca_list *tags = m->kind_lists[DEFK_DISPLAY_TAG];
    std::vector<std::string> seen;
    for (int32_t i = 0; i < calpnitems(run.rc->ca, tags); ++i) {
        auto *h = reinterpret_cast<defhandle *>(calpitem(run.rc->ca, tags, i));
        auto *t = static_cast<defobj_display_tag *>(defmem_lock(run.rc, h));
        bool named = false;
        const std::string text = defmem_text(run.rc, t->cm_text, &named);
        if (defmem_text(run.rc, t->cm_fill) == "fill" || text == "bitmap" || !named)
            seen.push_back((named ? text : "-") + "|" + std::to_string(t->attributes[6]) + "|" +
                           std::to_string(t->attributes[1]) + "|" + std::to_string(t->penwid));
        defmem_unlock(run.rc, h);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"-|255|0|0", "character|0|0|0"}));
    defmem_unlock(run.rc, module);
    defmod_free(run.rc, module);
}

// Converted where a display shows it, a character report's tags take the fonts of their
// character attributes there: the bold tag the cell font's face with weight 7, no CM_TEXT
// left; a batch conversion (above) keeps the attributes.
TEST_F(FileConversion, WithADisplayTheTagsOfACharacterReportTakeFonts)
{
    defhandle *module = sample_report(run.rc, "EMP");
    uint16_t look[20] = {};
    defhandle *bold_tag = defobj_find_display_tag(run.rc, module, look, "bold", nullptr, nullptr, 0, 0);
    defhandle *field = defobj_find_by_name(run.rc, module, DEFK_FIELD, "F_ENAME");
    ASSERT_NE(field, nullptr);
    static_cast<defobj_header *>(defmem_lock(run.rc, field))->display_tag = bold_tag;
    defmem_unlock(run.rc, field);
    const std::string source = dir() + "/cells.rex";
    ASSERT_TRUE(save_in_cells(run.rc, module, source)) << testing::PrintToString(run.messages());

    ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
    ASSERT_EQ(uiapst(ctx, nullptr), 0);
    run.rc->display = 1;
    ASSERT_EQ(convert(run.rc, CONV_REPORT_TEXT, source, CONV_REPORT_TEXT, dir() + "/inch.rex", DEFUNIT_INCH), CONV_CONVERTED)
        << testing::PrintToString(run.messages());
    run.rc->display = 0;
    module = defmod_open(run.rc, DEFDB_TEXT_FILE, (dir() + "/inch.rex").c_str(), 0, 1);
    ASSERT_NE(module, nullptr) << testing::PrintToString(run.messages());
    auto *m = static_cast<defobj_module *>(defmem_lock(run.rc, module));
    ca_list *tags = m->kind_lists[DEFK_DISPLAY_TAG];
    int32_t bold = 0;
    for (int32_t i = 0; i < calpnitems(run.rc->ca, tags); ++i) {
        auto *h = reinterpret_cast<defhandle *>(calpitem(run.rc->ca, tags, i));
        auto *t = static_cast<defobj_display_tag *>(defmem_lock(run.rc, h));
        EXPECT_EQ(t->cm_text, nullptr);
        EXPECT_FALSE(defmem_text(run.rc, t->cm_bord).empty());
        bold += t->attributes[DEFTAG_FONTWEIGHT] == 7;
        defmem_unlock(run.rc, h);
    }
    EXPECT_EQ(bold, 1);
    defmem_unlock(run.rc, module);
    defmod_free(run.rc, module);
    EXPECT_EQ(uiapsh(ctx), 0);
}

// An inch report converted to character cells: every object moves from the 8 x 11 inch
// page onto the page of 80 x 66 cells; an image becomes a box, and a graphics document a box
// boilerplate of its name, when the layout allows boxes, else both are dropped; a form object
// on the form's second page comes to its first, one form height up.
TEST_F(FileConversion, ObjectsMoveOntoTheCellsOfACharacterPage)
{
    for (bool boxes : {true, false}) {
        SCOPED_TRACE(boxes ? "boxes allowed" : "no boxes");
        defhandle *module = sample_report(run.rc, "EMP");
        auto add = [&](int32_t kind, const char *name, int32_t x, int32_t y, uint32_t format_flags = 0) {
            defhandle *h = nullptr;
            defobj_create(run.rc, module, kind, &h);
            auto *o = static_cast<defobj_header *>(defmem_lock(run.rc, h));
            o->name = defmem_strdup(run.rc, name);
            o->x = x;
            o->y = y;
            o->wd = 8192;
            o->ht = 4096;
            o->page = 1;
            o->format_flags |= format_flags;
            defmem_unlock(run.rc, h);
            return h;
        };
        defhandle *image = add(DEFK_BOILERPLATE, "B_LOGO", 3 * 8192, 8192);
        static_cast<defobj_boilerplate *>(defmem_lock(run.rc, image))->type = 6;
        defmem_unlock(run.rc, image);
        add(DEFK_GRAPHICS, "D_CHART", 4 * 8192, 2 * 8192);
        auto *m = static_cast<defobj_module *>(defmem_lock(run.rc, module));
        auto *l = static_cast<defobj_layout *>(defmem_lock(run.rc, m->layout));
        ASSERT_TRUE(defobj_stored_int_set(run.rc, &l->h, "RUN_FLAGS", boxes ? 0x200 : 0));
        auto *f = static_cast<defobj_param_form *>(defmem_lock(run.rc, m->param_form));
        const int32_t form_hgt = f->form_hgt, form_wid = f->form_wid;
        defmem_unlock(run.rc, m->param_form);
        defmem_unlock(run.rc, m->layout);
        defmem_unlock(run.rc, module);
        defhandle *prompt = add(DEFK_BOILERPLATE, "B_PROMPT", form_wid / 2, form_hgt + form_hgt / 4, DEF_IN_PARAM_FORM);
        static_cast<defobj_header *>(defmem_lock(run.rc, prompt))->page = 2;
        defmem_unlock(run.rc, prompt);
        // a form object without a page stays where it is rather than wrapping round
        defhandle *note = add(DEFK_BOILERPLATE, "B_NOTE", 0, form_hgt / 2, DEF_IN_PARAM_FORM);
        static_cast<defobj_header *>(defmem_lock(run.rc, note))->page = 0;
        defmem_unlock(run.rc, note);
        const std::string source = dir() + "/inch.rex", cells = dir() + "/cells.rex";
        ASSERT_EQ(defmod_save(run.rc, module, DEFDB_TEXT_FILE, source.c_str()), 1) << testing::PrintToString(run.messages());
        defmod_free(run.rc, module);

        ASSERT_EQ(convert(run.rc, CONV_REPORT_TEXT, source, CONV_REPORT_TEXT, cells, DEFUNIT_CHAR, 800000, 660000),
                  CONV_CONVERTED)
            << testing::PrintToString(run.messages());
        sizes s = read_back(cells);
        EXPECT_EQ(s.units, DEFUNIT_CHAR);
        EXPECT_EQ(s.page_wid, 80);
        EXPECT_EQ(s.page_hgt, 66);
        EXPECT_EQ(s.form_wid, 80);
        EXPECT_EQ(s.form_hgt, 24);

        module = defmod_open(run.rc, DEFDB_TEXT_FILE, cells.c_str(), 0, 1);
        ASSERT_NE(module, nullptr) << testing::PrintToString(run.messages());
        struct box {
            int32_t kind;
            const char *name;
            int32_t x, y, wd, ht, type;   // type -1: not a boilerplate
        } expected[] = {
            // 8192 of 65536 units across are 10 of 80 cells; 4096 more make 5; a height of one
            // unit keeps one cell.
            {DEFK_FIELD, "F_ENAME", 10, 0, 5, 1, -1},
            {DEFK_FRAME, "M_EMP", 10, 0, 5, 1, -1},
            {DEFK_BOILERPLATE, "B_TITLE", 10, 0, 5, 1, 0},
            // 3 inches of 8 across, 1 inch of 11 down (6 cells), one inch wide (10 cells), half
            // an inch high (3 cells).
            {DEFK_BOILERPLATE, "B_LOGO", 30, 6, 10, 3, 3},
            {DEFK_BOILERPLATE, "D_CHART", 40, 12, 10, 3, 3},
            // a quarter of the form down on its second page: a quarter of 24 lines on the first
            {DEFK_BOILERPLATE, "B_PROMPT", 40, 6, 20, 3, 0},
            {DEFK_BOILERPLATE, "B_NOTE", 0, 12, 20, 3, 0},
        };
        for (const box &b : expected) {
            SCOPED_TRACE(b.name);
            defhandle *h = defobj_find_by_name(run.rc, module, b.kind, b.name);
            const bool dropped = !boxes && (std::string(b.name) == "B_LOGO" || std::string(b.name) == "D_CHART");
            if (dropped) {
                EXPECT_EQ(h, nullptr);
                continue;
            }
            ASSERT_NE(h, nullptr);
            auto *o = static_cast<defobj_header *>(defmem_lock(run.rc, h));
            EXPECT_EQ(o->x, b.x);
            EXPECT_EQ(o->y, b.y);
            EXPECT_EQ(o->wd, b.wd);
            EXPECT_EQ(o->ht, b.ht);
            if (b.type >= 0) {
                EXPECT_EQ(reinterpret_cast<defobj_boilerplate *>(o)->type, b.type);
            }
            if (std::string(b.name) == "B_PROMPT") {
                EXPECT_EQ(o->page, 1);
            }
            if (std::string(b.name) == "B_NOTE") {
                EXPECT_EQ(o->page, 0);
            }
            defmem_unlock(run.rc, h);
        }
        EXPECT_EQ(defobj_find_by_name(run.rc, module, DEFK_GRAPHICS, "D_CHART"), nullptr)
            << "the document itself is gone";
        defmod_free(run.rc, module);
    }
}

TEST_F(FileConversion, RunOnlySourceIsRefusedAndNothingWritten)
{
    std::string source = sample();
    ASSERT_EQ(convert(run.rc, CONV_REPORT_TEXT, source, CONV_REPORT_RUNONLY, dir() + "/emp.rep"), CONV_CONVERTED)
        << testing::PrintToString(run.messages());
    EXPECT_NE(read_all(dir() + "/emp.rep").find("RUNONLY"), std::string::npos);
    EXPECT_EQ(convert(run.rc, CONV_REPORT_RUNONLY, dir() + "/emp.rep", CONV_REPORT_TEXT, dir() + "/back.rex"),
              CONV_NOT_CONVERTED);
    EXPECT_EQ(run.last(), "KVX-0607: Module " + dir() + "/emp.rep is a run-only report and cannot be opened here.");
    EXPECT_NE(access((dir() + "/back.rex").c_str(), F_OK), 0);
}

TEST_F(FileConversion, OverwriteAnswersDecideAboutAnExistingDestination)
{
    std::string source = sample();
    const std::string target = dir() + "/kept.rex";
    { std::ofstream(target) << "old"; }
    EXPECT_EQ(convert(run.rc, CONV_REPORT_TEXT, source, CONV_REPORT_TEXT, target, 0, 0, 0, 0, 0, CONV_KEEP),
              CONV_NOT_CONVERTED);
    EXPECT_EQ(read_all(target), "old");
    char *d = rmem_strdup(run.rc, target.c_str());
    auto cancel = [](run_context *, const char *) -> int32_t { return CONV_CANCELLED; };
    EXPECT_EQ(conv_convert_report(run.rc, CONV_REPORT_TEXT, source.c_str(), CONV_REPORT_TEXT, &d, 0, 0, 0, 0, 0, CONV_ASK,
                                  cancel),
              CONV_CANCELLED);
    EXPECT_EQ(read_all(target), "old");
    // Answer 4: the user is asked for a name, and the chosen one is written.
    run_dialog_services dialogs{};
    static std::string chosen;
    chosen = dir() + "/chosen.rex";
    dialogs.choose_file = [](run_context *, int32_t type, uint32_t flags, const char *, char *out, size_t size) -> int32_t {
        EXPECT_EQ(type, 10318);
        EXPECT_EQ(flags, 0x20u);
        std::snprintf(out, size, "%s", chosen.c_str());
        return 1;
    };
    run.rc->dialogs = &dialogs;
    EXPECT_EQ(conv_convert_report(run.rc, CONV_REPORT_TEXT, source.c_str(), CONV_REPORT_TEXT, &d, 0, 0, 0, 0, 0,
                                  CONV_ASK_NAME, nullptr),
              CONV_CONVERTED);
    EXPECT_EQ(std::string(d), chosen);
    EXPECT_EQ(read_all(target), "old");
    EXPECT_EQ(access(chosen.c_str(), F_OK), 0);
    run.rc->dialogs = nullptr;
    rmem_free(run.rc, d);
}

// A conversion that fails after the overwrite was granted leaves the old destination as it
// was: a run-only file whose program units do not compile is not written (1430).
TEST_F(FileConversion, AFailedConversionLeavesTheDestinationAsItWas)
{
    std::string source = sample();
    const std::string target = dir() + "/emp.rep";
    { std::ofstream(target) << "old"; }
    run_dialog_services dialogs{};
    dialogs.compile_units = [](run_context *, defhandle *) -> int32_t { return 1; };
    run.rc->dialogs = &dialogs;
    EXPECT_EQ(convert(run.rc, CONV_REPORT_TEXT, source, CONV_REPORT_RUNONLY, target), CONV_NOT_CONVERTED);
    EXPECT_EQ(run.last().rfind("KVX-1430: ", 0), 0u) << run.last();
    EXPECT_NE(run.last().find(source), std::string::npos) << run.last();
    EXPECT_EQ(read_all(target), "old");
    run.rc->dialogs = nullptr;
}

TEST_F(FileConversion, MissingSourceFileIsReported)
{
    EXPECT_EQ(convert(run.rc, CONV_REPORT_FILE, dir() + "/none.rdf", CONV_REPORT_TEXT, dir() + "/x.rex"), CONV_NOT_CONVERTED);
    EXPECT_EQ(run.last(), "KVX-1950: The source module \"" + dir() + "/none.rdf\" does not exist.");
}

// ---- Names of the pairs -------------------------------------------------------------------

ca_list *names(run_context *rc, std::vector<std::string> texts)
{
    ca_list *l = calpcreate(rc->ca, 0, nullptr);
    for (const std::string &t : texts) calpinsert(rc->ca, l, -2, (uintptr_t)rmem_strdup(rc, t.c_str()));
    return l;
}

std::vector<std::string> texts(run_context *rc, ca_list *l)
{
    std::vector<std::string> out;
    for (int32_t i = 0; l && i < calpnitems(rc->ca, l); ++i) out.push_back(reinterpret_cast<const char *>(calpitem(rc->ca, l, i)));
    return out;
}

TEST(ConversionNames, PairsTakeTheFormsTheirKindsNeed)
{
    ConvRun run;
    run.rc->program_type = 4;  // database names are not expanded against the store
    struct Case {
        int32_t from;
        std::vector<std::string> sources;
        int32_t to;
        std::vector<std::string> destinations;
        std::vector<std::string> want_sources, want_destinations;
    } cases[] = {
        {CONV_REPORT_DB, {"hr.payroll"}, CONV_REPORT_FILE, {}, {"hr.payroll"}, {""}},
        {CONV_REPORT_TEXT, {"dir/emp"}, CONV_REPORT_DB, {}, {"dir/emp.rex"}, {"emp"}},
        {CONV_REPORT_TEXT, {"emp.rex"}, CONV_REPORT_FILE, {"x.rex"}, {"emp.rex"}, {""}},
        {CONV_LIBRARY_FILE, {"lib/pay"}, CONV_LIBRARY_TEXT, {}, {"lib/pay.doz"}, {"lib/"}},
    };
    for (const Case &c : cases) {
        ca_list *s = names(run.rc, c.sources), *d = c.destinations.empty() ? nullptr : names(run.rc, c.destinations);
        ca_list *out_s = nullptr, *out_d = nullptr;
        ASSERT_EQ(conv_expand_source_list(run.rc, c.from, s, c.to, d, &out_s, &out_d), 1) << c.sources[0];
        EXPECT_EQ(texts(run.rc, out_s), c.want_sources);
        EXPECT_EQ(texts(run.rc, out_d), c.want_destinations) << c.sources[0];
        conv_free_module_lists(run.rc, out_s, out_d);
        conv_free_module_lists(run.rc, s, d);
    }
    // The converter's other program type names whole destinations.
    run.rc->program_type = 3;
    struct Named {
        int32_t from;
        std::string source;
        int32_t to;
        std::string destination, want;
    } named[] = {
        {CONV_REPORT_TEXT, "hr.payroll", CONV_REPORT_FILE, "", "hr.rdf"},
        {CONV_REPORT_TEXT, "emp.rex", CONV_REPORT_FILE, "x.rex", "x.rdf"},
        {CONV_REPORT_FILE, "a/emp.rdf", CONV_REPORT_TEXT, "", "a/emp.rex"},
        {CONV_REPORT_FILE, "emp.rdf", CONV_REPORT_RUNONLY, "", "emp.rep"},
        {CONV_LIBRARY_TEXT, "pay.pld", CONV_LIBRARY_FILE, "", "pay.doz"},
    };
    for (const Named &c : named) {
        ca_list *s = names(run.rc, {c.source}), *d = c.destination.empty() ? nullptr : names(run.rc, {c.destination});
        ca_list *out_s = nullptr, *out_d = nullptr;
        ASSERT_EQ(conv_expand_source_list(run.rc, c.from, s, c.to, d, &out_s, &out_d), 1);
        EXPECT_EQ(texts(run.rc, out_d), std::vector<std::string>{c.want}) << c.source;
        conv_free_module_lists(run.rc, out_s, out_d);
        conv_free_module_lists(run.rc, s, d);
    }
}

TEST(ConversionNames, DatabaseSourceLosesItsOwnerInTheDestination)
{
    ConvRun run;
    ca_list *s = names(run.rc, {"hr.payroll"}), *out_s = nullptr, *out_d = nullptr;
    ASSERT_EQ(conv_expand_source_list(run.rc, CONV_REPORT_DB, s, CONV_REPORT_FILE, nullptr, &out_s, &out_d), 1);
    EXPECT_EQ(texts(run.rc, out_d), std::vector<std::string>{"payroll.rdf"});
    conv_free_module_lists(run.rc, out_s, out_d);
    conv_free_module_lists(run.rc, s, nullptr);
}

TEST(ConversionNames, CountsAndNamesThatCannotBePaired)
{
    ConvRun run;
    ca_list *s = names(run.rc, {"a.rex", "b.rex"}), *d = names(run.rc, {"one"}), *out_s = nullptr, *out_d = nullptr;
    EXPECT_EQ(conv_expand_source_list(run.rc, CONV_REPORT_TEXT, s, CONV_REPORT_FILE, d, &out_s, &out_d), 0);
    EXPECT_EQ(out_s, nullptr);
    EXPECT_EQ(out_d, nullptr);
    EXPECT_EQ(run.last(), "KVX-1952: The numbers of source and destination names differ.");
    conv_free_module_lists(run.rc, s, d);

    ca_list *empty = calpcreate(run.rc->ca, 0, nullptr);
    EXPECT_EQ(conv_expand_source_list(run.rc, CONV_REPORT_TEXT, empty, CONV_REPORT_FILE, nullptr, &out_s, &out_d), 0);
    EXPECT_EQ(run.last().substr(0, 9), "KVX-1950:");
    calpdestroy(run.rc->ca, empty);

    // A database destination must be a definition name.
    s = names(run.rc, {"a.rex"});
    d = names(run.rc, {"bad name!"});
    EXPECT_EQ(conv_expand_source_list(run.rc, CONV_REPORT_TEXT, s, CONV_REPORT_DB, d, &out_s, &out_d), 0);
    EXPECT_EQ(run.last(), "KVX-0521: The module cannot be saved under the name bad name!.");
    conv_free_module_lists(run.rc, s, d);

    EXPECT_EQ(conv_kind_of_file_name(run.rc, "a.rdf"), CONV_REPORT_FILE);
    EXPECT_EQ(conv_kind_of_file_name(run.rc, "a.rex"), CONV_REPORT_TEXT);
    EXPECT_EQ(conv_kind_of_file_name(run.rc, "a.rep"), CONV_REPORT_RUNONLY);
    EXPECT_EQ(conv_kind_of_file_name(run.rc, "a.doz"), -1);
}

}  // namespace
