// A display tag's font that the toolkit finds but cannot describe back stops the run with the
// toolkit's own failure, shown as the run shows a toolkit error; a tag whose font is not found
// at all still prints in its character attribute.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "runmodel_fixture.h"

namespace {

// The toolkit's font search as a run installs it: nothing found for one face, a found font
// whose description cannot be copied out (the toolkit's 12, its memory exhausted) for another.
int32_t g_calls = 0;
int32_t search(run_context *, const rtm_font_request *request, char *face, size_t size, int32_t *read_status)
{
    ++g_calls;
    *read_status = 0;
    const std::string asked = request->face;
    if (asked == "Unreadable") {
        *read_status = 12;
        return 1;
    }
    if (asked == "Liberation Sans") {
        std::snprintf(face, size, "Liberation Sans");
        return 0;
    }
    return 1;
}

TEST(UnreadableFont, AFontTheToolkitCannotReadBackIsItsFailureNotTheAttribute)
{
    struct Case {
        const char *face;
        int32_t built;        // what building the run's model gives
        const char *shown;    // the message the run shows
        const char *printed;  // the font the field prints in, when built
        int32_t calls;        // toolkit searches
    } cases[] = {
        {"Liberation Sans", 0, "", "Liberation Sans", 1},
        // Not found in the tag's character set nor in the run's: the tag's attribute, bold.
        {"No Such Face", 0, "", "bold", 2},
        // Found, unreadable: no second search, no attribute.
        {"Unreadable", 12, "KVX-3300: An error occurred in the window toolkit.\nToolkit status 12: out of memory", "",
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.face);
        ModelRun run;
        DefBuilder d;
        rtm_defobj &q = d.query("Q_EMP", "select ename from emp", {"ename"});
        rtm_defobj &g = d.group(q, "G_EMP");
        rtm_defobj &ename = d.db_column(g, "ename", 0, 10);
        rtm_defobj &tag = d.def.tags[900];
        tag.text = {{"CM_TEXT", "bitmap"}, {"CM_BORD", c.face}};
        tag.num = {{"FONTSIZE", 1000}, {"FONTWEIGHT", 7}};
        rtm_defobj &frame = d.layout(DEFK_FRAME, "R_EMP", 500, 500, 4000, 4000);
        frame.num["DIRECTION"] = 1;
        frame.num["GROUP_ID"] = g.item_id;
        rtm_defobj &field = d.layout(DEFK_FIELD, "F_ENAME", 1000, 1000, 2000, 2000);
        field.num["SOURCE_ID"] = ename.item_id;
        field.num["TAG"] = 900;
        rtm_build_settings s;
        s.bitmap = 1;
        run.rc->connect_string = "report/report@sqlite:unused.db";
        rtm_set_font_lookup(search);
        g_calls = 0;
        std::unique_ptr<rtm_model> model;
        const int32_t built = rtm_build_runtime_model(run.rc, d.def, s, model);
        rtm_set_font_lookup(nullptr);
        EXPECT_EQ(built, c.built);
        EXPECT_EQ(g_calls, c.calls);
        if (c.built) {
            EXPECT_EQ(run.rc->pending_kind, ERR_KIND_TOOLKIT);
            EXPECT_EQ(run.rc->pending_code, uint32_t(c.built));
        }
        EXPECT_EQ(run.shown(), c.shown);
        if (!c.built) {
            ASSERT_TRUE(model);
            EXPECT_EQ(model->layout.named.at("F_ENAME")->font.name, c.printed);
        }
    }
}

}  // namespace
