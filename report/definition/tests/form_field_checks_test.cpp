// The parameter form's field check: each live field shows one live parameter.
#include <gtest/gtest.h>

#include "def_fixture.h"
#include "k25_messages.h"

namespace {

struct Form : DefRun {
    defobj_param_form *form() { return at<defobj_param_form>(at<defobj_module>(module)->param_form); }
    // Makes a field whose SOURCE_ID names the parameter it shows. The list is taken by reference,
    // so one made for the first field is stored in the form itself. Fields keep the order in which
    // they are added, which decides the order of names in the duplicate message.
    defhandle *field(const char *name, uint32_t source)
    {
        defhandle *h = create(DEFK_FIELD, name);
        defobj_stored_int_set(rc, at<defobj_header>(h), "SOURCE_ID", source);
        ca_list *&list = form()->lists[DEFFORM_FIELDS];
        if (!list)
            list = calpcreate(rc->ca, 0, nullptr);
        calpinsert(rc->ca, list, -2, reinterpret_cast<uintptr_t>(h));
        return h;
    }
    // Only the last message is returned, so those of earlier checks in the same run do not matter.
    std::string reported(int32_t code)
    {
        err_report_message(rc, code, nullptr);
        const std::vector<std::string> all = messages();
        return all.empty() ? std::string() : all.back();
    }
};

TEST(ParameterFormFields, EachLiveFieldShowsOneLiveParameter)
{
    Form d;
    // A form without any field passes.
    EXPECT_EQ(pform_validate_fields(d.rc, d.module), 0);
    defhandle *dept = d.create(DEFK_COLUMN, "P_DEPT");
    defhandle *job = d.create(DEFK_COLUMN, "P_JOB");
    const uint32_t dept_id = d.at<defobj_header>(dept)->item_id, job_id = d.at<defobj_header>(job)->item_id;
    // Keeps the identifiers of the created parameters apart from the 95 used below for a system
    // parameter.
    ASSERT_GE(dept_id, 100u);
    // A system parameter's field is valid without a lookup.
    d.field("PF_SYS", 95);
    d.field("PF_DEPT", dept_id);
    EXPECT_EQ(pform_validate_fields(d.rc, d.module), 0);
    d.field("PF_JOB", job_id);
    defhandle *second = d.field("PF_JOB2", job_id);
    EXPECT_EQ(pform_validate_fields(d.rc, d.module), 772);
    EXPECT_EQ(d.reported(K25_FIELDS_AND_OF_PARAMETER_FORM_SHOW),
              "KVX-0772: Fields PF_JOB and PF_JOB2 of the parameter form show the same parameter.");
    // State 0x04 takes the second field out of the check, so PF_JOB is again the only one to show
    // P_JOB.
    d.at<defobj_header>(second)->state = 0x04;
    EXPECT_EQ(pform_validate_fields(d.rc, d.module), 0);
    // A parameter detached, or none at all.
    d.at<defobj_header>(job)->state = 0x08;
    EXPECT_EQ(pform_validate_fields(d.rc, d.module), 773);
    EXPECT_EQ(d.reported(K25_FIELD_OF_PARAMETER_FORM_SHOWS_NO),
              "KVX-0773: Field PF_JOB of the parameter form shows no parameter.");
    // Checks one source without a field handle. Source 0 names no parameter and gives 773, while
    // dept_id is already shown by PF_DEPT and gives 772.
    EXPECT_EQ(pform_check_field_source(d.rc, d.module, nullptr, "PF_NONE", 0), 773);
    EXPECT_EQ(pform_check_field_source(d.rc, d.module, nullptr, "PF_AGAIN", dept_id), 772);
}

}  // namespace
