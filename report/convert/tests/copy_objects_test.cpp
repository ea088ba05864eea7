// Copies of layout objects: a boilerplate with its text segments and points, a field into
// the parameter form, unique names, format triggers and button actions as units of the copy,
// and a copy that fails leaving nothing behind.
#include <gtest/gtest.h>

#include <cstring>

#include "dunmarr_fixture.h"
#include "temporary_folder.h"

namespace {

// Builds small report modules in memory, copies objects inside them with
// dflt_copy_definition_object, and checks what the copy owns, what it is called and what is left
// out. A test makes a source object through the helpers, sets its fields under a memory lock,
// copies it with list kind 4 for the layout or 5 for the parameter form, then reads the copy back
// through its handle. The helpers all work on the one module and context held by the fixture,
// which googletest builds afresh for each test. Struct pointers are used between a lock and its
// unlock, while handles and list pointers are kept across them.
class CopyObjects : public testing::Test {
protected:
    ConverterRun run;
    // Must stay declared after run: members are initialised in declaration order, and this
    // initialiser already uses run.rc. TearDown frees the module before the fixture's members are
    // destroyed, so the context still exists at that point.
    defhandle *module = defmod_new(run.rc, "COPY", 1);
    void TearDown() override { defmod_free(run.rc, module); }

    // An object named through the module's name list of the layout, as the editor names them.
    defhandle *object(int32_t kind, const char *name)
    {
        defhandle *h = nullptr;
        EXPECT_NE(defobj_create(run.rc, module, kind, &h), 0u);
        // The name is first attached to a new entry of the layout's name list (child list 4), then
        // that attachment is moved to the object. Later copies therefore meet this name as one
        // already taken.
        defhandle *entry = defobj_add_list_name(run.rc, defobj_get_child_list(run.rc, module, 4), name);
        defobj_move_attachment(run.rc, entry, h);
        return h;
    }
    // Copies the characters into a std::string before unlocking, so the result outlives the lock.
    // A null pointer from the lock reads as an empty string. Callers use this while the struct
    // holding the handle is itself locked, so locks nest here.
    std::string text(defhandle *h)
    {
        const char *p = static_cast<const char *>(defmem_lock(run.rc, h));
        std::string t = p ? p : "";
        defmem_unlock(run.rc, h);
        return t;
    }
    // Counts the module's objects of one kind from its per-kind list. Comparing counts before and
    // after a copy shows whether extra objects were made, even ones that nothing points to.
    int32_t count(int32_t kind)
    {
        auto *m = static_cast<defobj_module *>(defmem_lock(run.rc, module));
        int32_t n = calpnitems(run.rc->ca, m->kind_lists[kind]);
        defmem_unlock(run.rc, module);
        return n;
    }
    // A program unit of `type` bound to its owner, named and with its source.
    defhandle *unit(defhandle *owner, uint8_t type, const char *name, const char *source)
    {
        // The link is made in both directions: the unit records its owner's item id, and the owner
        // holds the unit's handle. A button action sits in a slot of the button struct, while a
        // format trigger sits in the header shared by the object kinds.
        defhandle *h = nullptr;
        EXPECT_NE(defobj_create(run.rc, module, DEFK_PROGRAM_UNIT, &h), 0u);
        auto *u = static_cast<defobj_text *>(defmem_lock(run.rc, h));
        u->h.name = defmem_strdup(run.rc, name);
        u->text = defmem_strdup(run.rc, source);
        u->type = type;
        auto *o = static_cast<defobj_header *>(defmem_lock(run.rc, owner));
        u->object_id = o->item_id;
        // The cast to defobj_button is valid only when the owner really is a button, so
        // DEFPU_BUTTON_ACTION must not be passed with another kind of owner.
        if (type == DEFPU_BUTTON_ACTION)
            reinterpret_cast<defobj_button *>(o)->action = h;
        else
            o->format_trigger = h;
        defmem_unlock(run.rc, owner);
        defmem_unlock(run.rc, h);
        return h;
    }
    // The unit in the copy's slot of `type`: its name, owner, type and source.
    struct Unit {
        std::string name;
        uint32_t owner = 0;
        uint8_t type = 0;
        std::string source;
        // Stays false when the slot is empty, which tells a copy without a unit from one whose
        // unit has an empty name or source.
        bool present = false;
    };
    // Follows the handle in the copy's own slot rather than searching the module by name, so a
    // unit that was created but never linked to the copy counts as absent. The strings are copied
    // out, so the result needs no lock.
    Unit unit_of(defhandle *copy, uint8_t type)
    {
        auto *o = static_cast<defobj_header *>(defmem_lock(run.rc, copy));
        defhandle *h = type == DEFPU_BUTTON_ACTION ? reinterpret_cast<defobj_button *>(o)->action : o->format_trigger;
        defmem_unlock(run.rc, copy);
        Unit out;
        if (!h)
            return out;
        auto *u = static_cast<defobj_text *>(defmem_lock(run.rc, h));
        out = {text(u->h.name), u->object_id, u->type, text(u->text), true};
        defmem_unlock(run.rc, h);
        return out;
    }
    std::pair<std::string, uint32_t> name_and_id(defhandle *h)
    {
        auto *o = static_cast<defobj_header *>(defmem_lock(run.rc, h));
        std::pair<std::string, uint32_t> out{text(o->name), o->item_id};
        defmem_unlock(run.rc, h);
        return out;
    }
    // Counts across all kinds, where count() looks at one. The failure test compares both, because
    // an object could be taken off one list and stay on the other.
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
    // Two points of two int32_t coordinates each: 2 * 2 * 4 = 16 bytes, the same as sizeof points
    // below.
    bp->points = defmem_alloc(run.rc, 16);
    const int32_t points[4] = {10, 20, 8192, 20};
    std::memcpy(defmem_lock(run.rc, bp->points), points, sizeof points);
    defmem_unlock(run.rc, bp->points);
    // The list pointer is kept after the unlock, both to fill the list and to compare the source's
    // segments with the copy's later.
    ca_list *segments = bp->segments;
    defmem_unlock(run.rc, b);
    for (const char *words : {"Salaries ", "by ", "department"}) {
        defhandle *seg = nullptr;
        defobj_create(run.rc, module, DEFK_TEXT_SEGMENT, &seg);
        auto *s = static_cast<defobj_text *>(defmem_lock(run.rc, seg));
        s->text = defmem_strdup(run.rc, words);
        defmem_unlock(run.rc, seg);
        // Position -2 has to add at the end, since the words are later joined in list order and
        // must read "Salaries by department".
        calpinsert(run.rc->ca, segments, -2, (uintptr_t)seg);
    }
    defhandle *copy = nullptr;
    const uint32_t id = dflt_copy_definition_object(run.rc, module, 4, b, &copy);
    ASSERT_NE(id, 0u) << run.all();
    auto *c = static_cast<defobj_boilerplate *>(defmem_lock(run.rc, copy));
    EXPECT_EQ(c->h.item_id, id);
    EXPECT_NE(text(c->h.name), "B_TITLE");
    // rfind with position 0 can match only at the start, so this is a prefix test: the copy's name
    // must begin with the source's name and, by the line before, differ from it.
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
        // The segments must be new objects. Handles shared with the source would give the same
        // joined text, so the text check alone would not notice them.
        EXPECT_NE(h, reinterpret_cast<defhandle *>(calpitem(run.rc->ca, segments, i)));
        auto *s = static_cast<defobj_text *>(defmem_lock(run.rc, h));
        // A segment carries the item id of the boilerplate it belongs to, not an id of its own, so
        // copying must rewrite it to the copy's id.
        EXPECT_EQ(s->h.item_id, id);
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

// A copied text keeps its segments, and a copied graphics document its column map, through
// a save and a reload, where each is found by its owner's item id.
TEST_F(CopyObjects, CopiedSegmentsAndColumnMapsStayWithTheirCopyThroughASaveAndReload)
{
    defhandle *b = object(DEFK_BOILERPLATE, "B_TEXT");
    auto *bp = static_cast<defobj_boilerplate *>(defmem_lock(run.rc, b));
    bp->type = 0;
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
    defhandle *g = object(DEFK_GRAPHICS, "D_CHART");
    auto *gr = static_cast<defobj_graphics *>(defmem_lock(run.rc, g));
    // A graphics object may come without a map list, so one is made before the map is inserted.
    if (!gr->maps)
        gr->maps = calpcreate(run.rc->ca, 0, nullptr);
    ca_list *maps = gr->maps;
    defmem_unlock(run.rc, g);
    defhandle *map = nullptr;
    defobj_create(run.rc, module, DEFK_COLUMN_MAP, &map);
    auto *m = static_cast<defobj_text *>(defmem_lock(run.rc, map));
    m->text = defmem_strdup(run.rc, "SAL");
    EXPECT_EQ(defobj_stored_int_set(run.rc, &m->h, "GUQ_COLID", 7), 1);
    defmem_unlock(run.rc, map);
    calpinsert(run.rc->ca, maps, -2, (uintptr_t)map);

    defhandle *text_copy = nullptr, *chart_copy = nullptr;
    ASSERT_NE(dflt_copy_definition_object(run.rc, module, 4, b, &text_copy), 0u) << run.all();
    ASSERT_NE(dflt_copy_definition_object(run.rc, module, 4, g, &chart_copy), 0u) << run.all();
    // Handles from this module mean nothing in the reloaded one, so the copies are looked up there
    // by name. The names are read from the copies because the copying chose them.
    const std::string text_name = name_and_id(text_copy).first, chart_name = name_and_id(chart_copy).first;

    TemporaryFolder folder{"copied-parts"};
    const std::string path = folder.str() + "/copy.rex";
    ASSERT_EQ(defmod_write_text_file(run.rc, run.ctx, module, path.c_str(), folder.str().c_str()), 1) << run.all();
    defhandle *reloaded = defmod_read_text_file(run.rc, run.ctx, path.c_str(), folder.str().c_str());
    ASSERT_NE(reloaded, nullptr) << run.all();
    // Joins the texts of a list in order. A missing list gives an empty string, so parts lost on
    // reload show up as a failed comparison rather than a crash.
    auto texts = [&](ca_list *list) {
        std::string joined;
        for (int32_t i = 0; list && i < calpnitems(run.rc->ca, list); ++i) {
            auto *h = reinterpret_cast<defhandle *>(calpitem(run.rc->ca, list, i));
            joined += text(static_cast<defobj_text *>(defmem_lock(run.rc, h))->text);
            defmem_unlock(run.rc, h);
        }
        return joined;
    };
    defhandle *text_back = defobj_find_by_name(run.rc, reloaded, DEFK_BOILERPLATE, text_name.c_str());
    defhandle *chart_back = defobj_find_by_name(run.rc, reloaded, DEFK_GRAPHICS, chart_name.c_str());
    ASSERT_NE(text_back, nullptr);
    ASSERT_NE(chart_back, nullptr);
    // Source and copy are both in the saved file. Had the copied segments kept the source's item
    // id, they would be attached to the source on reload and this text would come back empty.
    EXPECT_EQ(texts(static_cast<defobj_boilerplate *>(defmem_lock(run.rc, text_back))->segments), "Salaries by department");
    defmem_unlock(run.rc, text_back);
    EXPECT_EQ(texts(static_cast<defobj_graphics *>(defmem_lock(run.rc, chart_back))->maps), "SAL");
    defmem_unlock(run.rc, chart_back);
    defmod_free(run.rc, reloaded);
}

TEST_F(CopyObjects, FieldIntoTheParameterFormKeepsItsSourceOnly)
{
    defhandle *f = object(DEFK_FIELD, "F_SAL");
    auto *field = static_cast<defobj_field *>(defmem_lock(run.rc, f));
    // The mask and the line count are given recognisable values so that their absence from the
    // copy can be seen; SOURCE_ID is the one setting expected to come across.
    field->mask = defmem_strdup(run.rc, "999D99");
    field->max_lines = 3;
    EXPECT_EQ(defobj_stored_int_set(run.rc, &field->h, "SOURCE_ID", 42), 1);
    defmem_unlock(run.rc, f);
    defhandle *copy = nullptr;
    ASSERT_NE(dflt_copy_definition_object(run.rc, module, 5, f, &copy), 0u) << run.all();
    auto *c = static_cast<defobj_field *>(defmem_lock(run.rc, copy));
    // Starts at 0, so the 42 below can only have come from the copy's stored value.
    uint32_t source = 0;
    EXPECT_EQ(defobj_stored_int_get(run.rc, &c->h, "SOURCE_ID", &source), 1);
    EXPECT_EQ(source, 42u);
    EXPECT_EQ(c->mask, nullptr);
    EXPECT_NE(c->max_lines, 3);
    EXPECT_NE(c->h.format_flags & DEF_IN_PARAM_FORM, 0u);
    defmem_unlock(run.rc, copy);
}

TEST_F(CopyObjects, TriggersAndActionsBecomeUnitsOfTheCopyUnderNamesOfTheirOwn)
{
    defhandle *f = object(DEFK_FIELD, "F_SAL");
    // The unit's name is in capitals while its source declares the same name in mixed case, and
    // the button's source below uses lower case. The declared name must be replaced in the copy
    // despite that difference.
    unit(f, DEFPU_FORMAT_TRIGGER, "F_SALFORMATTRIGGER",
         "function F_SALFormatTrigger return boolean is\nbegin\n  -- F_SALFormatTrigger\n  return (true);\nend;");
    defhandle *b = object(DEFK_BUTTON, "U_PLAY");
    unit(b, DEFPU_BUTTON_ACTION, "U_PLAYBUTTONACTION", "procedure u_playbuttonaction is\nbegin\n  null;\nend;");
    // Two units exist at this point, the field's trigger and the button's action. Later counts are
    // relative to this number.
    const int32_t units = count(DEFK_PROGRAM_UNIT);

    // In the layout the field's trigger comes with it, named after the copy, its source
    // declaring the new name (the comment naming the old one stays).
    defhandle *copy = nullptr;
    ASSERT_NE(dflt_copy_definition_object(run.rc, module, 4, f, &copy), 0u) << run.all();
    const auto [name, id] = name_and_id(copy);
    Unit trigger = unit_of(copy, DEFPU_FORMAT_TRIGGER);
    ASSERT_TRUE(trigger.present);
    EXPECT_EQ(trigger.name, name + "FormatTrigger");
    EXPECT_EQ(trigger.owner, id);
    EXPECT_EQ(trigger.type, DEFPU_FORMAT_TRIGGER);
    EXPECT_EQ(trigger.source, "function " + name + "FormatTrigger return boolean is\nbegin\n  -- F_SALFormatTrigger\n"
                              "  return (true);\nend;");
    EXPECT_EQ(count(DEFK_PROGRAM_UNIT), units + 1);

    // Into the parameter form a field comes without its trigger; a button with its action.
    ASSERT_NE(dflt_copy_definition_object(run.rc, module, 5, f, &copy), 0u) << run.all();
    EXPECT_FALSE(unit_of(copy, DEFPU_FORMAT_TRIGGER).present);
    for (int32_t list_kind : {4, 5}) {
        ASSERT_NE(dflt_copy_definition_object(run.rc, module, list_kind, b, &copy), 0u) << run.all();
        const auto [button, button_id] = name_and_id(copy);
        Unit action = unit_of(copy, DEFPU_BUTTON_ACTION);
        EXPECT_EQ(action.name, button + "ButtonAction") << list_kind;
        EXPECT_EQ(action.owner, button_id);
        EXPECT_EQ(action.type, DEFPU_BUTTON_ACTION);
        EXPECT_EQ(action.source, "procedure " + button + "ButtonAction is\nbegin\n  null;\nend;");
    }
    // One trigger from the field's layout copy, none from its parameter form copy, and one action
    // from each of the two button copies: 1 + 0 + 2 = 3.
    EXPECT_EQ(count(DEFK_PROGRAM_UNIT), units + 3);

    // A name cut to 30 characters; one a unit of the module has already is cut to 26 and
    // numbered.
    defhandle *g = object(DEFK_FIELD, "F_A_RATHER_LONG_NAME_OF_A_FIEL");
    unit(g, DEFPU_FORMAT_TRIGGER, "F_A_RATHER_LONG_NAME_OF_A_FIEL_FT",
         "function F_A_RATHER_LONG_NAME_OF_A_FIEL_FT return boolean is begin return (true); end;");
    ASSERT_NE(dflt_copy_definition_object(run.rc, module, 4, g, &copy), 0u) << run.all();
    // With a 30-character object name, adding "FormatTrigger" gives 43 characters, and the cut to
    // 30 removes the whole suffix. The trigger ends up with the same name as its object.
    EXPECT_EQ(unit_of(copy, DEFPU_FORMAT_TRIGGER).name, name_and_id(copy).first.substr(0, 30));
    defhandle *module_unit = nullptr;
    ASSERT_NE(defobj_create(run.rc, module, DEFK_PROGRAM_UNIT, &module_unit), 0u);
    auto *u = static_cast<defobj_text *>(defmem_lock(run.rc, module_unit));
    // Written in lower case on purpose: the copy's trigger would be ..._FIE3 in capitals, and the
    // clash must be found regardless of case.
    u->h.name = defmem_strdup(run.rc, "f_a_rather_long_name_of_a_fie3");  // the next copy's name
    defmem_unlock(run.rc, module_unit);
    // The source is the previous copy, passed by value, and the same variable then receives the
    // new handle, so the checks below look at the copy of the copy.
    ASSERT_NE(dflt_copy_definition_object(run.rc, module, 4, copy, &copy), 0u) << run.all();
    // The object still gets this name although a unit has it, so object names are not kept apart
    // from unit names. Only the trigger has to give way.
    EXPECT_EQ(name_and_id(copy).first, "F_A_RATHER_LONG_NAME_OF_A_FIE3");
    const Unit numbered = unit_of(copy, DEFPU_FORMAT_TRIGGER);
    // The first 26 characters, F_A_RATHER_LONG_NAME_OF_A_, plus the four digits 0001 make 30
    // again.
    EXPECT_EQ(numbered.name, "F_A_RATHER_LONG_NAME_OF_A_0001");
    EXPECT_EQ(numbered.source.find("function F_A_RATHER_LONG_NAME_OF_A_0001 return"), 0u) << numbered.source;
}

TEST_F(CopyObjects, AFailedCopyLeavesNothingBehind)
{
    defhandle *b = object(DEFK_BOILERPLATE, "B_NOTE");
    // Both counts are taken before the copy is tried, so an object left half made would raise at
    // least one of them.
    const int32_t boilerplate = count(DEFK_BOILERPLATE), everything = all_count();
    // Without the parameter form's name list the copy cannot be named.
    auto *m = static_cast<defobj_module *>(defmem_lock(run.rc, module));
    auto *form = static_cast<defobj_param_form *>(defmem_lock(run.rc, m->param_form));
    // The list is set aside rather than freed, and put back before the module is unlocked, so that
    // TearDown frees a complete module.
    ca_list *names = form->lists[2];
    form->lists[2] = nullptr;
    defmem_unlock(run.rc, m->param_form);
    defhandle *copy = nullptr;
    EXPECT_EQ(dflt_copy_definition_object(run.rc, module, 5, b, &copy), 0u);
    EXPECT_EQ(copy, nullptr);
    // Failure is reported in two ways: a returned id of 0 and an error left pending in the
    // context.
    EXPECT_NE(run.rc->pending_flags & ERR_PENDING_SET, 0u);
    EXPECT_EQ(count(DEFK_BOILERPLATE), boilerplate);
    EXPECT_EQ(all_count(), everything);
    form = static_cast<defobj_param_form *>(defmem_lock(run.rc, m->param_form));
    form->lists[2] = names;
    defmem_unlock(run.rc, m->param_form);
    defmem_unlock(run.rc, module);
    // Clears the error this test provoked, so that TearDown does not run with it still pending in
    // the same context.
    run.rc->pending_flags = 0;
    run.rc->pending_kind = 0;
    run.rc->pending_code = 0;
}

} // namespace
