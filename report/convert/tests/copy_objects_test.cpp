// Copies of layout objects: a boilerplate with its text segments and points, a field into
// the parameter form, unique names, and a copy that fails leaving nothing behind.
#include <gtest/gtest.h>

#include <cstring>

#include "dunmarr_fixture.h"

namespace {

class CopyObjects : public testing::Test {
protected:
    ConverterRun run;
    defhandle *module = defmod_new(run.rc, "COPY", 1);
    void TearDown() override { defmod_free(run.rc, module); }

    // An object named through the module's name list of the layout, as the editor names them.
    defhandle *object(int32_t kind, const char *name)
    {
        defhandle *h = nullptr;
        EXPECT_NE(defobj_create(run.rc, module, kind, &h), 0u);
        defhandle *entry = defobj_add_list_name(run.rc, defobj_get_child_list(run.rc, module, 4), name);
        defobj_move_attachment(run.rc, entry, h);
        return h;
    }
    std::string text(defhandle *h)
    {
        const char *p = static_cast<const char *>(defmem_lock(run.rc, h));
        std::string t = p ? p : "";
        defmem_unlock(run.rc, h);
        return t;
    }
    int32_t count(int32_t kind)
    {
        auto *m = static_cast<defobj_module *>(defmem_lock(run.rc, module));
        int32_t n = calpnitems(run.rc->ca, m->kind_lists[kind]);
        defmem_unlock(run.rc, module);
        return n;
    }
    int32_t all_count()
    {
        auto *m = static_cast<defobj_module *>(defmem_lock(run.rc, module));
        int32_t n = calpnitems(run.rc->ca, m->all_objects);
        defmem_unlock(run.rc, module);
        return n;
    }
};

TEST_F(CopyObjects, BoilerplateWithSegmentsAndPointsGetsAUniqueName)
{
    defhandle *b = object(DEFK_BOILERPLATE, "B_TITLE");
    auto *bp = static_cast<defobj_boilerplate *>(defmem_lock(run.rc, b));
    bp->type = 2;
    bp->num_points = 2;
    bp->points = defmem_alloc(run.rc, 16);
    const int32_t points[4] = {10, 20, 8192, 20};
    std::memcpy(defmem_lock(run.rc, bp->points), points, sizeof points);
    defmem_unlock(run.rc, bp->points);
    ca_list *segments = bp->segments;
    defmem_unlock(run.rc, b);
    for (const char *words : {"Salaries ", "by ", "department"}) {
        defhandle *seg = nullptr;
        defobj_create(run.rc, module, DEFK_TEXT_SEGMENT, &seg);
        auto *s = static_cast<defobj_text *>(defmem_lock(run.rc, seg));
        s->text = defmem_strdup(run.rc, words);
        defmem_unlock(run.rc, seg);
        calpinsert(run.rc->ca, segments, -2, (uintptr_t)seg);
    }
    defhandle *copy = nullptr;
    const uint32_t id = dflt_copy_definition_object(run.rc, module, 4, b, &copy);
    ASSERT_NE(id, 0u) << run.all();
    auto *c = static_cast<defobj_boilerplate *>(defmem_lock(run.rc, copy));
    EXPECT_EQ(c->h.item_id, id);
    EXPECT_NE(text(c->h.name), "B_TITLE");
    EXPECT_EQ(text(c->h.name).rfind("B_TITLE", 0), 0u) << text(c->h.name);
    EXPECT_EQ(c->type, 2);
    ASSERT_EQ(c->num_points, 2u);
    ASSERT_NE(c->points, nullptr);
    EXPECT_EQ(std::memcmp(defmem_lock(run.rc, c->points), points, sizeof points), 0);
    defmem_unlock(run.rc, c->points);
    ASSERT_EQ(calpnitems(run.rc->ca, c->segments), 3);
    std::string joined;
    for (int32_t i = 0; i < 3; ++i) {
        auto *h = reinterpret_cast<defhandle *>(calpitem(run.rc->ca, c->segments, i));
        EXPECT_NE(h, reinterpret_cast<defhandle *>(calpitem(run.rc->ca, segments, i)));
        auto *s = static_cast<defobj_text *>(defmem_lock(run.rc, h));
        EXPECT_EQ(s->object_id, id);
        joined += text(s->text);
        defmem_unlock(run.rc, h);
    }
    EXPECT_EQ(joined, "Salaries by department");
    defmem_unlock(run.rc, copy);
    // A second copy is named apart from both.
    defhandle *again = nullptr;
    ASSERT_NE(dflt_copy_definition_object(run.rc, module, 4, b, &again), 0u);
    auto *a = static_cast<defobj_header *>(defmem_lock(run.rc, again));
    auto *first = static_cast<defobj_header *>(defmem_lock(run.rc, copy));
    EXPECT_NE(text(a->name), text(first->name));
    defmem_unlock(run.rc, copy);
    defmem_unlock(run.rc, again);
}

TEST_F(CopyObjects, FieldIntoTheParameterFormKeepsItsSourceOnly)
{
    defhandle *f = object(DEFK_FIELD, "F_SAL");
    auto *field = static_cast<defobj_field *>(defmem_lock(run.rc, f));
    field->mask = defmem_strdup(run.rc, "999D99");
    field->max_lines = 3;
    EXPECT_EQ(defobj_stored_int_set(run.rc, &field->h, "SOURCE_ID", 42), 1);
    defmem_unlock(run.rc, f);
    defhandle *copy = nullptr;
    ASSERT_NE(dflt_copy_definition_object(run.rc, module, 5, f, &copy), 0u) << run.all();
    auto *c = static_cast<defobj_field *>(defmem_lock(run.rc, copy));
    uint32_t source = 0;
    EXPECT_EQ(defobj_stored_int_get(run.rc, &c->h, "SOURCE_ID", &source), 1);
    EXPECT_EQ(source, 42u);
    EXPECT_EQ(c->mask, nullptr);
    EXPECT_NE(c->max_lines, 3);
    EXPECT_NE(c->h.format_flags & DEF_IN_PARAM_FORM, 0u);
    defmem_unlock(run.rc, copy);
}

TEST_F(CopyObjects, AFailedCopyLeavesNothingBehind)
{
    defhandle *b = object(DEFK_BOILERPLATE, "B_NOTE");
    const int32_t boilerplate = count(DEFK_BOILERPLATE), everything = all_count();
    // Without the parameter form's name list the copy cannot be named.
    auto *m = static_cast<defobj_module *>(defmem_lock(run.rc, module));
    auto *form = static_cast<defobj_param_form *>(defmem_lock(run.rc, m->param_form));
    ca_list *names = form->lists[2];
    form->lists[2] = nullptr;
    defmem_unlock(run.rc, m->param_form);
    defhandle *copy = nullptr;
    EXPECT_EQ(dflt_copy_definition_object(run.rc, module, 5, b, &copy), 0u);
    EXPECT_EQ(copy, nullptr);
    EXPECT_NE(run.rc->pending_flags & ERR_PENDING_SET, 0u);
    EXPECT_EQ(count(DEFK_BOILERPLATE), boilerplate);
    EXPECT_EQ(all_count(), everything);
    form = static_cast<defobj_param_form *>(defmem_lock(run.rc, m->param_form));
    form->lists[2] = names;
    defmem_unlock(run.rc, m->param_form);
    defmem_unlock(run.rc, module);
    run.rc->pending_flags = 0;
    run.rc->pending_kind = 0;
    run.rc->pending_code = 0;
}

} // namespace
