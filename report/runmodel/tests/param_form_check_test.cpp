// The parameter form's field check: each field shows one live parameter.
#include <gtest/gtest.h>

#include "runmodel_fixture.h"

namespace {

TEST(ParameterForm, FieldsMustShowOneLiveParameterEach)
{
    ModelRun run;
    DefBuilder d;
    EXPECT_EQ(pform_validate_fields(run.rc, d.def), 0);
    rtm_defobj &param = d.obj(DEFK_COLUMN, "P_DEPT");
    // The next object made takes this id, so P_JOB is column 120.
    d.next = 120;
    rtm_defobj &p120 = d.obj(DEFK_COLUMN, "P_JOB");
    auto field = [&](const char *name, int64_t source) -> rtm_defobj & {
        rtm_defobj &f = d.obj(DEFK_FIELD, name);
        f.num["SOURCE_ID"] = source;
        d.def.form.fields.push_back(f.item_id);
        return f;
    };
    // The test adds no column 95, yet a field with that source passes.
    field("PF_SYS", 95);
    field("PF_DEPT", param.item_id);
    EXPECT_EQ(pform_validate_fields(run.rc, d.def), 0);
    field("PF_JOB", p120.item_id);
    rtm_defobj &b = field("PF_JOB2", p120.item_id);
    EXPECT_EQ(pform_validate_fields(run.rc, d.def), 772);
    // Only the number is passed here; the field names in the text come from what the check just
    // before left in the run context.
    err_set_pending(run.rc, ERR_KIND_REPORT, 772);
    EXPECT_EQ(run.shown(), "KVX-0772: Fields PF_JOB and PF_JOB2 of the parameter form show the same parameter.");
    // State 0x04 takes PF_JOB2 out of the check, leaving PF_JOB as the one field on column 120.
    b.state = 0x04;
    EXPECT_EQ(pform_validate_fields(run.rc, d.def), 0);
    // The same bit on the parameter makes it count as absent, so PF_JOB now fails with 773.
    p120.state = 0x04;
    EXPECT_EQ(pform_validate_fields(run.rc, d.def), 773);
    err_set_pending(run.rc, ERR_KIND_REPORT, 773);
    EXPECT_EQ(run.shown(), "KVX-0773: Field PF_JOB of the parameter form shows no parameter.");
}

}  // namespace
