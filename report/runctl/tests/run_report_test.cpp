// run_report of a report laid out in character cells: a bitmap run converts its layout to a
// page in inches, objects and all, and hands the output run the converted definition in a
// store of its own; without the bitmap runtime a bitmap run stops with 194, and a character
// run keeps the cells.
#include <gtest/gtest.h>

#include <string>

#include "definition.h"
#include "run_fixture.h"
#include "temporary_folder.h"
#include "test_report.h"
#include "k25_messages.h"

namespace {

// What the output run was handed.
struct Handed {
    bool called = false, store = false;
    int32_t units = 0, page_wid = 0, x = 0, wd = 0;
    std::string tag_name;  // the object's display tag: its attribute name ("-" none), FILLPAT
    int32_t fill_pattern = -1;
};
Handed g_handed;

int32_t look(run_context *rc, const run_output_request *request)
{
    g_handed.called = true;
    g_handed.store = request->definition_store != nullptr;
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, request->module));
    auto *l = static_cast<defobj_layout *>(defmem_lock(rc, m->layout));
    g_handed.units = l->units;
    g_handed.page_wid = l->page_wid;
    ca_list *objects = l->lists[DEFLAYOUT_ALL];
    if (objects && calpnitems(rc->ca, objects) == 1) {
        auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, objects, 0));
        auto *o = static_cast<defobj_header *>(defmem_lock(rc, h));
        g_handed.x = o->x;
        g_handed.wd = o->wd;
        if (auto *t = o->display_tag ? static_cast<defobj_display_tag *>(defmem_lock(rc, o->display_tag)) : nullptr) {
            bool named = false;
            g_handed.tag_name = defmem_text(rc, t->cm_text, &named);
            if (!named)
                g_handed.tag_name = "-";
            g_handed.fill_pattern = t->attributes[6];
            defmem_unlock(rc, o->display_tag);
        }
        defmem_unlock(rc, h);
    }
    defmem_unlock(rc, m->layout);
    defmem_unlock(rc, request->module);
    return 0;
}

TEST(RunReport, ACharacterCellReportIsConvertedForABitmapRunOrRefused)
{
    TemporaryFolder dir("cells-run");
    ASSERT_TRUE(make_test_report(dir.file("cells"), true));
    // 80 columns on 8.5 inches of 8192 units: column 10 at 8704, 20 columns 17408 wide.
    // The title's tag, filled in the character way and unnamed, is named "character" with a
    // solid fill once out of the cells.
    struct {
        int32_t bitmap_value;
        const char *mode;
        int32_t result, units, x, wd;
        bool store;
        const char *message;
        const char *tag_name;
        int32_t fill_pattern;
    } cases[] = {
        // A binary report's module reaches the output run as it stands in memory, converted or
        // as it is, with no store of its own.
        {1, "default", 0, DEFUNIT_INCH, 8704, 17408, false, "KVX-20121", "character", 0},
        {0, "bitmap", K25_CHARACTER_MODE_REPORT_CANNOT_RUN_IN, 0, 0, 0, false, "KVX-0194", "", -1},
        {0, "character", 0, DEFUNIT_CHAR, 10, 20, false, nullptr, "-", 9},
    };
    const run_program_services program{look, nullptr, nullptr, nullptr};
    for (const auto &c : cases) {
        InitRun run({"report=" + dir.file("cells"), "batch=yes", "destype=file", "desname=" + dir.file("out"),
                     std::string("mode=") + c.mode, "rundebug=yes"});
        ASSERT_EQ(run.ready, 1) << run.joined();
        run.rc->program = &program;
        run.rc->mode_value = c.bitmap_value;
        g_handed = {};
        EXPECT_EQ(run_report(run.rc), c.result) << c.mode << "\n" << run.joined();
        EXPECT_EQ(g_handed.called, c.result == 0) << c.mode;
        EXPECT_EQ(g_handed.units, c.units) << c.mode;
        EXPECT_EQ(g_handed.x, c.x) << c.mode;
        EXPECT_EQ(g_handed.wd, c.wd) << c.mode;
        EXPECT_EQ(g_handed.store, c.store) << c.mode;
        EXPECT_EQ(g_handed.tag_name, c.tag_name) << c.mode;
        EXPECT_EQ(g_handed.fill_pattern, c.fill_pattern) << c.mode;
        if (c.units == DEFUNIT_INCH) {
            EXPECT_EQ(g_handed.page_wid, 8192 * 17 / 2);
        }
        if (c.message) {
            EXPECT_NE(run.joined().find(c.message), std::string::npos) << c.mode << "\n" << run.joined();
        }
    }
}

// Runs of one process each reach the output of the program that started them, and a run
// started by another run the output of its parent's program; a run of no program ends with
// 3000.
int32_t first_output(run_context *, const run_output_request *) { return 0; }
int32_t second_output(run_context *, const run_output_request *) { return 3001; }

TEST(RunReport, EachRunReachesTheOutputOfItsOwnProgram)
{
    TemporaryFolder dir("own-program");
    ASSERT_TRUE(make_test_report(dir.file("emp")));
    const run_program_services first{first_output, nullptr, nullptr, nullptr}, second{second_output, nullptr, nullptr, nullptr};
    const std::vector<std::string> line{"report=" + dir.file("emp"), "batch=yes", "destype=file",
                                        "desname=" + dir.file("out"), "mode=character"};
    InitRun a(line), b(line), none(line);
    ASSERT_EQ(a.ready, 1) << a.joined();
    ASSERT_EQ(b.ready, 1) << b.joined();
    ASSERT_EQ(none.ready, 1) << none.joined();
    a.rc->program = &first;
    b.rc->program = &second;
    EXPECT_EQ(run_report(b.rc), 3001) << b.joined();
    EXPECT_EQ(run_report(a.rc), 0) << a.joined();
    EXPECT_EQ(run_report(none.rc), 3000);
    EXPECT_NE(none.joined().find("3000"), std::string::npos) << none.joined();
    // A run started by another takes its parent's program.
    char name[] = "brisolt";
    char *argv[] = {name, nullptr};
    run_context *child = nullptr;
    ASSERT_EQ(run_init(nullptr, nullptr, RUN_TYPE_NESTED, 1, b.rc, RUN_SHARE_ALL, 1, argv, &child), 1);
    EXPECT_EQ(child->program, &second);
    run_cleanup(child, b.rc, RUN_SHARE_ALL);
}

}  // namespace
