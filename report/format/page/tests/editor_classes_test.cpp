// The editor class table's parameter-form field class: fields are named PF_1, PF_2, ...,
// take the fixed look and the default size, copies get definitions of their own, and the
// listener hears of creation, moves and removal (before the definition is detached); and the
// translations between tool types, kind codes and classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "counted_toolkit.h"
#include "definition.h"
#include "editor_classes.h"
#include "page_fixture.h"

namespace {

// One call of the listener. The attached flag is taken during the call, because the definition's
// state may have changed by the time a test looks at it.
struct heard {
    int32_t event;
    defhandle *definition;
    int32_t cls;
    bool attached;
};
// Shared by the listener, a plain function outside the fixture, and the tests; SetUp empties it so
// that no test sees another's events.
std::vector<heard> events;

// A definition that cannot be locked counts as not attached. The lock is given back before
// returning to the editor.
void listener(run_context *rc, int32_t event, defhandle *definition, int32_t cls, void *)
{
    auto *o = static_cast<defobj_header *>(defmem_lock(rc, definition));
    events.push_back({event, definition, cls, o && !(o->state & DEFS_DETACHED)});
    defmem_unlock(rc, definition);
}

// An editor over the counted toolkit, with a run context and an empty module for the definitions
// its fields create. Tests make fields through the editor's graphics context and then compare the
// graphics object, its definition and the events heard.
class EditorClasses : public CountedToolkit {
protected:
    PageRun *page_run = nullptr;
    run_context *rc = nullptr;
    defhandle *module = nullptr;
    ymbff_editor editor{};

    void SetUp() override
    {
        CountedToolkit::SetUp();
        // A fatal failure in the base's SetUp returns only from that function, so it has to be
        // asked for here before the toolkit is used.
        if (HasFatalFailure())
            return;
        page_run = new PageRun;
        rc = page_run->rc;
        module = defmod_new(rc, "FORM", 1);
        ASSERT_NE(module, nullptr);
        rc->current_module = module;
        ymbff_editor_init(&editor, toolkit, rc, module);
        editor.listener = listener;
        events.clear();
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the editor refers to the module and the run
        // context, and the module is freed through the run context. The current module is cleared
        // first so that the context does not keep a freed one.
        ymbff_editor_release(&editor);
        rc->current_module = nullptr;
        defmod_free(rc, module);
        delete page_run;
        CountedToolkit::TearDown();
    }
    // Creates a field at (100, 200). The header mask claims look attributes that the record leaves
    // at zero, so a look found later on the object comes from the class and not from here.
    vg_object *field(int32_t width, int32_t height)
    {
        vgor_record r{};
        r.header.base.mask = 0x80;
        r.header.base.cls = GOB_EDITOR_CLASS_YMBFF;
        r.header.mask = 0x1FFF;
        r.mask = 1;
        r.box = {100, 200, width, height};
        vg_object *o = nullptr;
        EXPECT_EQ(vg_create(&editor.graphics, &o, &r), 0u);
        return o;
    }
    // Copies the name while the definition is locked, as its text may not be used after the
    // unlock. Gives an empty string when there is no definition or no name.
    std::string name_of(defhandle *h)
    {
        auto *o = static_cast<defobj_header *>(defmem_lock(rc, h));
        std::string name = o && o->name ? defmem_text(rc, o->name) : std::string();
        defmem_unlock(rc, h);
        return name;
    }
    // The caller has to unlock the same handle when done with the pointer.
    defobj_header *locked(defhandle *h) { return static_cast<defobj_header *>(defmem_lock(rc, h)); }
};

}  // namespace

TEST_F(EditorClasses, FieldsAreNamedInTurnAndTakeTheDefaultSize)
{
    // The default size is taken only when both sides are 0. With one side given, the other becomes
    // 10: 0 x 500 gives 10 x 500, not 16384 x 500.
    struct size_case {
        int32_t width, height, want_width, want_height;
    } cases[] = {{0, 0, 16384, 2165}, {0, 500, 10, 500}, {700, 0, 700, 10}, {3000, 900, 3000, 900}};
    int n = 0;
    std::vector<vg_object *> made;  // kept to the end: a destroyed field frees its name
    for (const size_case &c : cases) {
        SCOPED_TRACE(c.width * 10000 + c.height);
        vg_object *o = field(c.width, c.height);
        ASSERT_NE(o, nullptr);
        defhandle *def = ymbff_definition(&editor, o);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(name_of(def), "PF_" + std::to_string(++n));
        defobj_header *d = locked(def);
        EXPECT_EQ(d->kind, DEFK_FIELD);
        EXPECT_EQ(d->wd, c.want_width);
        EXPECT_EQ(d->ht, c.want_height);
        EXPECT_EQ(d->x, 100);
        EXPECT_TRUE(d->format_flags & DEF_IN_PARAM_FORM);
        EXPECT_TRUE(d->state & DEFS_CHANGED);
        defmem_unlock(rc, def);
        // The field's look is fixed, whatever the caller's record said.
        vgoh_record h{};
        h.mask = 0x1FFF;
        ASSERT_EQ(vgohgt(&editor.graphics, o, &h, VG_CLASS_HEADER), 0u);
        EXPECT_EQ(h.line_width, 113);
        EXPECT_EQ(h.fill_pattern, 255);
        EXPECT_EQ(h.join, 32);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().event, YMBFF_CREATED);
        EXPECT_EQ(events.back().definition, def);
        made.push_back(o);
    }
    // The fields have to go before TearDown releases the editor whose graphics context they belong
    // to.
    for (vg_object *o : made)
        vg_destroy(&editor.graphics, o);
}

TEST_F(EditorClasses, SettingAttributesKeepsTheFieldsLook)
{
    vg_object *o = field(0, 0);
    vgor_record r{};
    r.header.mask = 0x1FFF;
    r.header.line_width = 5;
    r.header.fill_pattern = 1;
    r.mask = 1;
    r.box = {10, 20, 3000, 400};
    // One call, two outcomes: the header's line width 5 and pattern 1 are dropped for the fixed
    // look, while the box is taken and reaches the definition as its new size.
    ASSERT_EQ(vg_set(&editor.graphics, o, &r, VG_CLASS_RECTANGLE), 0u);
    vgoh_record h{};
    h.mask = 0x1FFF;
    ASSERT_EQ(vgohgt(&editor.graphics, o, &h, VG_CLASS_HEADER), 0u);
    EXPECT_EQ(h.line_width, 113);
    EXPECT_EQ(h.fill_pattern, 255);
    EXPECT_EQ(r.header.mask, 0x1FFFu);  // the caller's mask is given back
    defobj_header *d = locked(ymbff_definition(&editor, o));
    EXPECT_EQ(d->wd, 3000);
    EXPECT_EQ(d->ht, 400);
    defmem_unlock(rc, ymbff_definition(&editor, o));
    vg_destroy(&editor.graphics, o);
}

TEST_F(EditorClasses, DuplicatesGetTheirOwnDefinitions)
{
    vg_object *o = field(0, 0);
    defhandle *first = ymbff_definition(&editor, o);
    vg_object *c = nullptr;
    // The source is still alive and holds PF_1, so the copy has to become PF_2. Only the copy's
    // definition is entered in the editor's duplicates, and it carries over the source's size.
    ASSERT_EQ(vg_copy(&editor.graphics, o, &editor.graphics, &c), 0u);
    ASSERT_NE(c, nullptr);
    defhandle *second = ymbff_definition(&editor, c);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(name_of(second), "PF_2");
    ASSERT_EQ(editor.duplicates.size(), 1u);
    EXPECT_EQ(editor.duplicates[0], second);
    defobj_header *d = locked(second);
    EXPECT_EQ(d->wd, 16384);
    defmem_unlock(rc, second);
    vg_destroy(&editor.graphics, c);
    vg_destroy(&editor.graphics, o);
}

TEST_F(EditorClasses, MovingAndDestroyingTellTheListener)
{
    vg_object *o = field(0, 0);
    defhandle *def = ymbff_definition(&editor, o);
    // The move is relative: (100, 200) plus (50, 70) gives (150, 270), and the definition has to
    // follow the graphics object.
    const vg_point by{50, 70};
    ASSERT_EQ(vg_move(&editor.graphics, o, &by), 0u);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().event, YMBFF_MOVED);
    defobj_header *d = locked(def);
    EXPECT_EQ(d->x, 150);
    EXPECT_EQ(d->y, 270);
    defmem_unlock(rc, def);
    ASSERT_EQ(vg_destroy(&editor.graphics, o), 0u);
    ASSERT_FALSE(events.empty());
    const heard last = events.back();
    EXPECT_EQ(last.event, YMBFF_REMOVED);
    EXPECT_EQ(last.definition, def);
    EXPECT_EQ(last.cls, GOB_EDITOR_CLASS_YMBFF);
    EXPECT_TRUE(last.attached);  // told before the definition was detached
    // The handle can still be locked after the field is gone: destroying it marks the definition
    // as detached and does not free it.
    d = locked(def);
    EXPECT_TRUE(d->state & DEFS_DETACHED);
    defmem_unlock(rc, def);
}

TEST_F(EditorClasses, HiddenFieldIsNotDrawn)
{
    vg_object *o = field(0, 0);
    o->flags |= VG_FLAG_HIDDEN;
    // The area takes in the whole default field, so the result can come only from the hidden flag
    // and not from the field lying outside.
    const vg_rect area{0, 0, 100000, 100000};
    EXPECT_EQ(ymbff_draw(&editor.graphics, o, &area, nullptr), uint32_t(VG_HIDDEN));
    vg_destroy(&editor.graphics, o);
}

TEST(EditorTranslations, ToolTypesKindCodesAndClasses)
{
    // Tool types 3 to 9 come back through the second table: 4 gives code 51, and 51 gives class 4.
    // Type 11 shares code 0 with type 9, so it comes back as 9.
    const int32_t tools[][2] = {{3, 5}, {4, 51}, {5, 2}, {6, 4}, {7, 1}, {8, 3}, {9, 0}, {11, 0}};
    for (const auto &t : tools)
        EXPECT_EQ(shell_object_kind_code(nullptr, t[0]), uint32_t(t[1])) << t[0];
    EXPECT_EQ(shell_object_kind_code(nullptr, 2), 0xFFFFFF00u);
    // The way back is not one to one either: codes 5 and 6 both give class 3, and the codes
    // without a class, 52 and 7, give 0.
    const int32_t kinds[][2] = {{0, 9}, {1, 7}, {2, 5}, {3, 8}, {4, 6}, {5, 3}, {6, 3}, {51, 4}, {52, 0}, {7, 0}};
    for (const auto &k : kinds)
        EXPECT_EQ(disp_kind_graphics_class(nullptr, k[0]), k[1]) << k[0];
}

TEST(EditorTextFit, TextRecordLosesItsEdgeAndTakesItsFillAsBackground)
{
    vgot_record r{};
    r.header.mask = 0x80 | 0x20;
    r.header.fill_pattern = 1;
    r.header.fill_colour = 12;
    r.header.line_width = 40;
    // The last argument 1 limits the call to the header. The fill colour 12 moves to the
    // background, the edge width becomes 0 and its mask bit 0x20 is cleared, so the zero width is
    // not applied as an attribute.
    ASSERT_EQ(gob_text_fit_state(nullptr, &r, 1), 0u);
    EXPECT_EQ(r.header.fill_background, 12);
    EXPECT_EQ(r.header.line_width, 0);
    EXPECT_EQ(r.header.fill_pattern, 0);
    EXPECT_FALSE(r.header.mask & 0x20);
    EXPECT_EQ(r.mask, 0u);  // shared part only

    vgot_record t{};
    t.header.mask = 0x80;
    t.header.fill_pattern = 255;
    // With 0 the text part is filled in too. Pattern 255 does not hand on its fill colour: the
    // background becomes 1 although the colour in the record is 0.
    ASSERT_EQ(gob_text_fit_state(nullptr, &t, 0), 0u);
    EXPECT_EQ(t.header.fill_background, 1);
    EXPECT_EQ(t.justification, 16);
    EXPECT_EQ(t.valign, 8);
    EXPECT_EQ(t.placement, 64);
}
