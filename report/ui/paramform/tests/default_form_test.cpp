// The default parameter form: the narrowest form it accepts, where the field column goes
// after the widest label, how rows fill pages, the labels of system parameters, and that a
// generation that fails half way, like a removal, leaves nothing of its own behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "definition.h"
#include "paramform.h"
#include "run_context.h"
#include "temporary_folder.h"

namespace {

// Label widths by text (layout units); every label is 1000 high unless told.
std::map<std::string, std::pair<int32_t, int32_t>> sizes;

// Stands in for a real font: a text missing from `sizes` measures 3000 by 1000, so a test lists
// just the labels whose size matters to it. It returns 0, and the generator goes on with the size.
int32_t measure(pform_display *, const char *text, int32_t *width, int32_t *height)
{
    auto it = sizes.find(text);
    *width = it == sizes.end() ? 3000 : it->second.first;
    *height = it == sizes.end() ? 1000 : it->second.second;
    return 0;
}

// Each test gets a run context and a module of its own. The form functions draw on nothing but
// `measure` here, as the other two members of `display` stay null.
class DefaultForm : public ::testing::Test {
protected:
    TemporaryFolder folder{"paramform"};
    run_context *rc = nullptr;
    defhandle *module = nullptr;
    pform_display display{nullptr, nullptr, measure};

    void SetUp() override
    {
        setenv("TARVEX25_TMP", folder.str().c_str(), 1);
        rc = run_context_create(1);
        ASSERT_NE(rc, nullptr);
        // `drain` and `last_message` count this list without testing it for null, so it has to
        // exist before either runs.
        rc->message_list = calpcreate(rc->ca, 0, nullptr);
        module = defmod_new(rc, "DFLT", 1);
        ASSERT_NE(module, nullptr);
        // The generate and remove calls are given `rc` but no module; the module under test
        // reaches them through this member.
        rc->current_module = module;
        set_form(60000, 8192 * 11);
        // `sizes` is at namespace scope and outlives the fixture, so one test's labels would
        // otherwise be measured in the next.
        sizes.clear();
    }
    void TearDown() override
    {
        // The messages are freed through `rc`, and so is the module: both have to go before the
        // context does.
        drain();
        rc->current_module = nullptr;
        defmod_free(rc, module);
        run_context_destroy(rc);
    }
    defobj_param_form *form()
    {
        auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
        defhandle *f = m->param_form;
        defmem_unlock(rc, module);
        auto *p = static_cast<defobj_param_form *>(defmem_lock(rc, f));
        defmem_unlock(rc, f);  // the record stays mapped while the module lives
        return p;
    }
    void set_form(int32_t width, int32_t height)
    {
        form()->form_wid = width;
        form()->form_hgt = height;
        form()->page_tot = 1;
    }
    // Adds a parameter to the module and returns its handle. Without a label, `dflt_lbl` stays as
    // `defobj_create` left it. The strings are duplicated into memory of `rc`, so the arguments
    // may be temporaries.
    defhandle *parameter(const std::string &name, const std::string &label = "")
    {
        defhandle *h = nullptr;
        defobj_create(rc, module, DEFK_COLUMN, &h);
        auto *c = static_cast<defobj_column *>(defmem_lock(rc, h));
        c->source = 3;
        c->h.name = defmem_strdup(rc, name.c_str());
        if (!label.empty())
            c->dflt_lbl = defmem_strdup(rc, label.c_str());
        defmem_unlock(rc, h);
        return h;
    }
    // The list holds bare handles as integers, in the order given. Callers destroy the list alone;
    // the objects in it belong to the module.
    ca_list *list_of(const std::vector<defhandle *> &items)
    {
        ca_list *l = calpcreate(rc->ca, 0, nullptr);
        for (defhandle *h : items)
            calpinsert(rc->ca, l, -2, reinterpret_cast<uintptr_t>(h));
        return l;
    }
    // A list the form does not have counts as empty.
    int32_t count(int list)
    {
        ca_list *l = form()->lists[list];
        return l ? calpnitems(rc->ca, l) : 0;
    }
    void drain()
    {
        // Item 0 is taken each time because deleting it moves the rest down. The text is freed
        // first, since the list holds just its address.
        while (calpnitems(rc->ca, rc->message_list) > 0) {
            rmem_free(rc, reinterpret_cast<void *>(calpitem(rc->ca, rc->message_list, 0)));
            calpdelete(rc->ca, rc->message_list, 0);
        }
    }
    // Returns a copy, which stays good after `drain` frees the message itself; with no messages it
    // is empty.
    std::string last_message()
    {
        const int32_t n = calpnitems(rc->ca, rc->message_list);
        return n ? reinterpret_cast<const char *>(calpitem(rc->ca, rc->message_list, n - 1)) : "";
    }
    // The generated fields, in the order made: x and y of each.
    std::vector<std::pair<int32_t, int32_t>> fields(ca_list *generated)
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t i = 0; i < calpnitems(rc->ca, generated); ++i) {
            auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, generated, i));
            auto *o = static_cast<defobj_header *>(defmem_lock(rc, h));
            // The generated list holds labels as well as fields, and all of them can be read
            // through the common header, whose kind tells them apart.
            if (o->kind == DEFK_FIELD)
                out.emplace_back(o->x, o->y);
            defmem_unlock(rc, h);
        }
        return out;
    }
};

}  // namespace

TEST_F(DefaultForm, FormMustBeAtLeastThirtyThousandOneHundredAndSixUnitsWide)
{
    ca_list *params = list_of({parameter("P_ONE")});
    struct {
        // One unit either side of the limit: 30105 is refused with 1, 30106 passes with 0.
        int32_t width;
        int32_t result;
    } cases[] = {{30105, 1}, {30106, 0}};
    for (const auto &c : cases) {
        set_form(c.width, 8192 * 11);
        // Without this, the refusal at 30105 would still be the last message when 30106 is
        // checked, and that case would fail.
        drain();
        EXPECT_EQ(pform_check_default_form_fits(rc, params, nullptr, 1), c.result) << c.width;
        EXPECT_EQ(last_message().find("540") != std::string::npos, c.result == 1) << last_message();
    }
    calpdestroy(rc->ca, params);
}

TEST_F(DefaultForm, FieldColumnFollowsTheWidestLabel)
{
    // Labels start at 2048. A widest label of 10239 ends at 12287, short of 12288, and the fields
    // stay at 12288. At 10240 it ends on 12288, and the column moves to 2048 past the label's end:
    // 2048 + 10240 + 2048 = 14336. Likewise 2048 + 12000 + 2048 = 16096.
    struct {
        int32_t widest;
        int32_t field_x;
    } cases[] = {{10239, 12288}, {10240, 14336}, {12000, 16096}};
    for (const auto &c : cases) {
        sizes = {{"Narrow", {4000, 1000}}, {"Wide", {c.widest, 1000}}};
        ca_list *params = list_of({parameter("P_A", "Narrow"), parameter("P_B", "Wide")});
        ca_list *generated = pform_generate_default_form(rc, &display, params, nullptr, 1, 1);
        ASSERT_NE(generated, nullptr) << last_message();
        for (const auto &f : fields(generated))
            EXPECT_EQ(f.first, c.field_x) << c.widest;
        calpdestroy(rc->ca, generated);
        calpdestroy(rc->ca, params);
        // Removal takes no list, so it has to find the generated objects from the form itself. It
        // also empties the form for the next round, which generates on the same module.
        EXPECT_EQ(pform_remove_default_form(rc), 0);
        EXPECT_EQ(count(DEFFORM_ALL), 0);
    }
}

TEST_F(DefaultForm, RowsFillPagesTwoToAPageOfOneInch)
{
    // Rows are 2730 apart, from 1365. A third row at 6825 would run to 9555, past the page's 8192,
    // so it opens the next page at 8192 + 1365 = 9557.
    set_form(60000, 8192);
    ca_list *params = list_of({parameter("P_1"), parameter("P_2"), parameter("P_3")});
    ca_list *generated = pform_generate_default_form(rc, &display, params, nullptr, 1, 1);
    ASSERT_NE(generated, nullptr) << last_message();
    // Fields sit 400 above their label's row: rows 1365 and 4095, then page 2 at 9557.
    const std::vector<std::pair<int32_t, int32_t>> want = {{12288, 965}, {12288, 3695}, {12288, 9157}};
    EXPECT_EQ(fields(generated), want);
    // `set_form` put this at 1; generation has to raise it for the page it added.
    EXPECT_EQ(form()->page_tot, 2);
    // Labels: a boilerplate 56 up and left of its text, named after the parameter.
    auto *label = static_cast<defobj_header *>(defmem_lock(rc, reinterpret_cast<defhandle *>(
                                                                   calpitem(rc->ca, generated, 0))));
    EXPECT_EQ(label->kind, DEFK_BOILERPLATE);
    EXPECT_EQ(label->x, 2048 - 56);
    EXPECT_EQ(label->y, 1365 - 56);
    // With the text 56 in from the corner, these sizes leave 283 to its right and 57 below it.
    EXPECT_EQ(label->wd, 3000 + 339);
    EXPECT_EQ(label->ht, 1000 + 113);
    EXPECT_EQ(defmem_text(rc, label->name), "PB_P_1");
    EXPECT_TRUE(label->format_flags & DEF_IN_PARAM_FORM);
    defmem_unlock(rc, reinterpret_cast<defhandle *>(calpitem(rc->ca, generated, 0)));
    EXPECT_EQ(count(DEFFORM_FIELDS), 3);
    EXPECT_EQ(count(DEFFORM_BOILERPLATE), 3);
    calpdestroy(rc->ca, generated);
    calpdestroy(rc->ca, params);
}

TEST_F(DefaultForm, SystemParameterIsLabelledByItsMessage)
{
    // The test does not create this parameter: a new module already has it under this id.
    defhandle *decimal = defobj_find_by_id(rc, module, 93);
    ASSERT_NE(decimal, nullptr);
    auto *c = static_cast<defobj_column *>(defmem_lock(rc, decimal));
    c->dflt_lbl = defmem_strdup(rc, "Own label");
    defmem_unlock(rc, decimal);
    // The lambda must capture nothing to convert to the plain function pointer in `display`; it
    // can still reach `sizes`, which here records the texts that were measured. The size it
    // reports is fixed, so the entries' own values do not matter.
    display.measure = [](pform_display *, const char *text, int32_t *w, int32_t *h) {
        sizes[text] = {1, 1};
        *w = 3000;
        *h = 1000;
        return int32_t(0);
    };
    ca_list *params = list_of({decimal});
    ca_list *generated = pform_generate_default_form(rc, &display, params, nullptr, 1, 1);
    ASSERT_NE(generated, nullptr);
    const std::string decimal_label = msg_text(rc, 10256);
    EXPECT_TRUE(sizes.count(decimal_label)) << decimal_label;
    EXPECT_FALSE(sizes.count("Own label"));
    calpdestroy(rc->ca, generated);
    calpdestroy(rc->ca, params);
}

TEST_F(DefaultForm, FailureAtTheFifthLabelLeavesNothingBehind)
{
    std::vector<defhandle *> items;
    for (int i = 1; i <= 6; ++i)
        items.push_back(parameter("P_" + std::to_string(i), "Label " + std::to_string(i)));
    // 98304 against the 90112 that `SetUp` gave the form, so four labels are already made when
    // this one fails.
    sizes["Label 5"] = {3000, 8192 * 12};  // taller than the page
    const int32_t all_before = count(DEFFORM_ALL);
    ca_list *params = list_of(items);
    EXPECT_EQ(pform_generate_default_form(rc, &display, params, nullptr, 1, 1), nullptr);
    EXPECT_NE(last_message().find("3131"), std::string::npos) << last_message();
    EXPECT_EQ(count(DEFFORM_ALL), all_before);
    EXPECT_EQ(count(DEFFORM_BOILERPLATE), 0);
    EXPECT_EQ(count(DEFFORM_FIELDS), 0);
    // The names the four labels took are free again.
    sizes.clear();
    // The same parameters serve again: with `sizes` empty, the fifth label is back to 1000 high
    // and fits.
    ca_list *generated = pform_generate_default_form(rc, &display, params, nullptr, 1, 1);
    ASSERT_NE(generated, nullptr);
    auto *first = static_cast<defobj_header *>(defmem_lock(rc, reinterpret_cast<defhandle *>(
                                                                   calpitem(rc->ca, generated, 0))));
    EXPECT_EQ(defmem_text(rc, first->name), "PB_P_1");
    defmem_unlock(rc, reinterpret_cast<defhandle *>(calpitem(rc->ca, generated, 0)));
    calpdestroy(rc->ca, generated);
    calpdestroy(rc->ca, params);
}
