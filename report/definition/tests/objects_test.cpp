// Definition objects: kind predicates, creation with ids and defaults, lookup by id and by
// name, detaching and attaching with the name lists, resolved page placement.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core.h"
#include "def_fixture.h"
#include "definition_store.h"
#include "libraries.h"

namespace {

TEST(DefObjects, KindPredicatesGiveExactlyTheirSets)
{
    std::string named, format, model;
    for (uint32_t k = 0; k <= 25; ++k) {
        named += defkind_has_name(k) ? '1' : '0';
        format += defkind_has_format_code(k) ? '1' : '0';
        model += defkind_is_model_or_layout(k) ? '1' : '0';
    }
    EXPECT_EQ(named, "10010111110101110111100111");
    EXPECT_EQ(format, "00000000010101110000000100");
    EXPECT_EQ(model, "00000111110101111000010100");
    EXPECT_TRUE(defkind_has_name(0x105));
}

TEST(DefObjects, DisplayTagsModulesAndLockedModulesAreNotCreated)
{
    DefRun d;
    defhandle *h = reinterpret_cast<defhandle *>(1);
    EXPECT_EQ(defobj_create(d.rc, d.module, DEFK_DISPLAY_TAG, &h), 0u);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(defobj_create(d.rc, d.module, DEFK_MODULE, &h), 0u);
    d.at<defobj_module>(d.module)->h.flags |= DEFF_NO_CREATE;
    EXPECT_EQ(defobj_create(d.rc, d.module, DEFK_QUERY, &h), 0u);
    EXPECT_EQ(h, nullptr);
}

TEST(DefObjects, ItemIdsAreConsecutiveAndSkipSegments)
{
    DefRun d;
    defhandle *q1 = nullptr, *seg = nullptr, *q2 = nullptr;
    uint32_t a = defobj_create(d.rc, d.module, DEFK_QUERY, &q1);
    // The data model, layout and parameter form of the new module took 100 to 102.
    EXPECT_EQ(a, 103u);
    EXPECT_EQ(defobj_create(d.rc, d.module, DEFK_TEXT_SEGMENT, &seg), 0u);
    EXPECT_NE(seg, nullptr);
    uint32_t b = defobj_create(d.rc, d.module, DEFK_QUERY, &q2);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(defobj_find_by_id(d.rc, d.module, a), q1);
    EXPECT_EQ(defobj_find_by_id(d.rc, d.module, b), q2);
    EXPECT_EQ(defobj_find_by_id(d.rc, d.module, 0), nullptr);
    EXPECT_EQ(defobj_find_by_id(d.rc, d.module, b + 100), nullptr);
    EXPECT_EQ(d.at<defobj_header>(q1)->state & DEFS_CREATED, DEFS_CREATED);
}

TEST(DefObjects, AChangeDuringARunAsksForTheModuleToBeFormattedAgain)
{
    DefRun d;
    defhandle *q = nullptr;
    defobj_create(d.rc, d.module, DEFK_QUERY, &q);
    // Changes made before a run began, or while none is under way, ask for nothing.
    EXPECT_EQ(defmod_is_changed_since_run(d.rc), 0);
    d.rc->run_record = RUN_RECORD_RUNNING;
    EXPECT_EQ(defmod_is_changed_since_run(d.rc), 0);
    defobj_mark_modified(d.rc, q);
    EXPECT_EQ(defmod_is_changed_since_run(d.rc), 1);
    d.rc->run_record = 0;
    defobj_mark_modified(d.rc, q);
    EXPECT_EQ(defmod_is_changed_since_run(d.rc), 0);
    EXPECT_EQ(d.rc->run_record, 0);
}

TEST(DefObjects, NewObjectsTakeTheirKindsDefaults)
{
    DefRun d;
    auto *field = d.at<defobj_field>(d.create(DEFK_FIELD));
    EXPECT_EQ(field->pgn_flags, 7);
    EXPECT_EQ(field->pgn_start, 1);
    EXPECT_EQ(field->pgn_incr, 1);
    EXPECT_EQ(field->max_lines, -1);
    EXPECT_EQ(field->h.format_flags, 0x10000000u);
    EXPECT_EQ(field->h.wd, 1);
    EXPECT_NE(field->h.display_tag, nullptr);
    auto *text = d.at<defobj_boilerplate>(d.create(DEFK_BOILERPLATE));
    EXPECT_EQ(text->min_widows, 1);
    EXPECT_EQ(text->text_wrap, 1);
    EXPECT_NE(text->segments, nullptr);
    auto *group = d.at<defobj_group>(d.create(DEFK_GROUP));
    EXPECT_EQ(group->dflt_dir, 0x8001);
    auto *column = d.at<defobj_column>(d.create(DEFK_COLUMN));
    EXPECT_EQ(column->group_id, 1u);
    EXPECT_EQ(column->flags & 0x20, 0x20);
    EXPECT_EQ(calpnitems(d.rc->ca, d.at<defobj_module>(d.module)->column_index), 8)
        << "the new column after the report's seven system parameters";
    EXPECT_EQ(d.at<defobj_button>(d.create(DEFK_BUTTON))->type, 1);
    EXPECT_EQ(d.at<defobj_module>(d.module)->h.flags & DEFF_CHANGED, DEFF_CHANGED);
}

// A new report's page in its layout unit: the body centred on the page, the parameter form.
TEST(DefModules, NewReportsTakeThePageSizesOfTheirUnit)
{
    auto cm = [](double v) { return defunit_to_internal(DEFUNIT_CM, uint32_t(v * 10000 + 0.5), 4); };
    auto pt = [](double v) { return defunit_to_internal(DEFUNIT_POINT, uint32_t(v * 10000 + 0.5), 4); };
    struct Case {
        int32_t units;
        int32_t body_wid, body_hgt, page_wid, page_hgt, x, y, form_wid, form_hgt;
    } cases[] = {
        {DEFUNIT_INCH, 69632, 81920, 69632, 90112, 0, 4096, 32768, 32768},
        {DEFUNIT_CHAR, 80, 62, 80, 66, 0, 2, 80, 24},
        // Centimetres and points through the unit conversion, four decimals.
        {DEFUNIT_CM, cm(21), cm(25.7), cm(21), cm(29.7), 0, (cm(29.7) - cm(25.7)) / 2, cm(10), cm(10)},
        {DEFUNIT_POINT, pt(520), pt(572), pt(520), pt(672), 0, (pt(672) - pt(572)) / 2, pt(300), pt(300)},
    };
    for (const Case &c : cases) {
        DefRun d;
        defhandle *module = defmod_new(d.rc, "NEW", 1, c.units);
        ASSERT_NE(module, nullptr);
        auto *m = d.at<defobj_module>(module);
        auto *l = d.at<defobj_layout>(m->layout);
        EXPECT_EQ(l->units, c.units);
        EXPECT_EQ(l->body_wid, c.body_wid) << c.units;
        EXPECT_EQ(l->body_hgt, c.body_hgt) << c.units;
        EXPECT_EQ(l->page_wid, c.page_wid) << c.units;
        EXPECT_EQ(l->page_hgt, c.page_hgt) << c.units;
        auto *origin = static_cast<int32_t *>(defmem_lock(d.rc, l->panel_origins));
        EXPECT_EQ(origin[0], c.x) << c.units;
        EXPECT_EQ(origin[1], c.y) << c.units;
        defmem_unlock(d.rc, l->panel_origins);
        uint32_t print_hgt = 0, char_hgt = 0;
        EXPECT_EQ(defobj_stored_int_get(d.rc, &l->h, "PRINT_HGT", &print_hgt), 1);
        EXPECT_EQ(int32_t(print_hgt), c.page_hgt);
        EXPECT_EQ(defobj_stored_int_get(d.rc, &l->h, "CHAR_HGT", &char_hgt), 1);
        EXPECT_EQ(char_hgt, 66u);
        auto *f = d.at<defobj_param_form>(m->param_form);
        EXPECT_EQ(f->form_wid, c.form_wid) << c.units;
        EXPECT_EQ(f->form_hgt, c.form_hgt) << c.units;
        EXPECT_EQ(f->units, c.units);
        defmod_free(d.rc, module);
    }
}

// The system parameters: 99 down to 89, or to 93 for a runtime started without a document
// window; named by their run keywords, displayed in that order, with their initial values.
TEST(DefModules, NewReportsHoldTheirSystemParameters)
{
    struct Case {
        int32_t program_type, mode;
        uint32_t last;
    } cases[] = {{1, 0, 93}, {1, 1, 89}, {2, 0, 89}};
    for (const Case &c : cases) {
        DefRun d;
        d.rc->program_type = c.program_type;
        d.rc->mode_value = c.mode;
        defhandle *module = defmod_new(d.rc, "NEW", 1, DEFUNIT_CHAR);
        ASSERT_NE(module, nullptr);
        auto *m = d.at<defobj_module>(module);
        std::vector<std::string> seen;
        for (int32_t i = 0; i < calpnitems(d.rc->ca, m->kind_lists[DEFK_COLUMN]); ++i) {
            auto *p = d.at<defobj_column>(reinterpret_cast<defhandle *>(calpitem(d.rc->ca, m->kind_lists[DEFK_COLUMN], i)));
            const char *initial = p->null_value ? static_cast<const char *>(defmem_lock(d.rc, p->null_value)) : "-";
            const char *name = static_cast<const char *>(defmem_lock(d.rc, p->h.name));
            seen.push_back(std::to_string(p->h.item_id) + " " + name + " " +
                           std::to_string(p->h.disp_order) + " " + initial + " " + std::to_string(p->width) + " " +
                           std::to_string(p->flags) + " " + std::to_string(p->source));
            EXPECT_NE(p->h.name_entry, nullptr);
        }
        std::vector<std::string> all = {"89 PRINTJOB 10 Yes 80 128 2",    "90 MODE 9 Default 80 128 2",
                                        "91 BACKGROUND 8 No 80 128 2",    "92 ORIENTATION 7 Default 80 128 2",
                                        "93 DECIMAL 6 - 1 128 2",        "94 THOUSANDS 5 - 1 128 2",
                                        "95 CURRENCY 4 - 1024 128 2",    "96 COPIES 3 1 4 0 2",
                                        "97 DESFORMAT 2 dflt 1024 0 2",  "98 DESNAME 1 - 1024 0 2",
                                        "99 DESTYPE 0 Screen 80 0 2"};
        std::vector<std::string> wanted(all.begin() + (c.last - 89), all.end());
        EXPECT_EQ(seen, wanted) << c.program_type << " " << c.mode;
        ca_list *report_level = d.at<defobj_data_model>(m->data_model)->lists[3];
        EXPECT_EQ(calpnitems(d.rc->ca, report_level), int32_t(wanted.size()));
        defhandle *q = nullptr;
        EXPECT_EQ(defobj_create(d.rc, module, DEFK_QUERY, &q), 103u) << "user objects keep their ids";
        defmod_free(d.rc, module);
    }
}

// Every new module is of this program's version and dated now; only a report and a run-only
// report get the three parts, a query module gets its one query; none starts out changed.
TEST(DefModules, EachModuleTypeGetsItsPartsVersionAndDate)
{
    struct Case {
        int32_t type;
        bool parts;
        int32_t queries;
    } cases[] = {{1, true, 0}, {5, true, 0}, {2, false, 1}, {4, false, 0}};
    for (const Case &c : cases) {
        DefRun d;
        uint8_t before[7], after[7];
        core_current_date_value(before);
        defhandle *module = defmod_new(d.rc, "NEW", c.type);
        core_current_date_value(after);
        ASSERT_NE(module, nullptr) << c.type;
        auto *m = d.at<defobj_module>(module);
        EXPECT_EQ(m->create_ver, DEFDB_PROGRAM_VERSION) << c.type;
        EXPECT_EQ(m->mod_ver, DEFDB_PROGRAM_VERSION) << c.type;
        EXPECT_LE(std::memcmp(before, m->create_date, 7), 0) << c.type;
        EXPECT_LE(std::memcmp(m->create_date, after, 7), 0) << c.type;
        EXPECT_EQ(std::memcmp(m->create_date, m->mod_date, 7), 0) << c.type;
        EXPECT_EQ(m->h.flags & DEFF_CHANGED, 0) << c.type;
        EXPECT_EQ(m->data_model != nullptr, c.parts) << c.type;
        EXPECT_EQ(m->layout != nullptr, c.parts) << c.type;
        EXPECT_EQ(m->param_form != nullptr, c.parts) << c.type;
        EXPECT_EQ(calpnitems(d.rc->ca, m->kind_lists[DEFK_QUERY]), c.queries) << c.type;
        if (!c.parts) {
            // Asking such a module for a layout name list is the missing owner's message.
            EXPECT_EQ(defobj_get_child_list(d.rc, module, 4), nullptr);
            EXPECT_EQ(d.rc->pending_code, 1064u);
        }
        if (c.queries) {
            defhandle *q = reinterpret_cast<defhandle *>(calpitem(d.rc->ca, m->kind_lists[DEFK_QUERY], 0));
            EXPECT_EQ(d.at<defobj_query>(q)->h.item_id, 100u);
        }
        defmod_free(d.rc, module);
    }
}

// Forgetting where a module came from makes a database module new; any module's marks go and
// its detached objects with them.
TEST(DefModules, ForgettingTheDatabaseSourceMakesTheModuleNew)
{
    struct Case {
        int32_t store_kind;
        uint32_t modid;
        int32_t kind_after;
        uint32_t modid_after;
    } cases[] = {{DEFDB_DATABASE, 41, 0, 0}, {DEFDB_BINARY_FILE, 0, DEFDB_BINARY_FILE, 0}};
    for (const Case &c : cases) {
        DefRun d;
        auto *m = d.at<defobj_module>(d.module);
        m->store_kind = c.store_kind;
        m->modid = c.modid;
        m->owner = defmem_strdup(d.rc, "SCOTT");
        m->store_descriptor = defmem_alloc(d.rc, sizeof(defstore_descriptor));
        static_cast<defstore_descriptor *>(defmem_lock(d.rc, m->store_descriptor))->number = 9;
        defhandle *kept = d.create(DEFK_QUERY, "Q_KEPT");
        defhandle *gone = d.create(DEFK_QUERY, "Q_GONE");
        d.at<defobj_header>(gone)->state |= DEFS_DETACHED;
        defmod_forget_db_source(d.rc, d.module);
        EXPECT_EQ(m->store_kind, c.kind_after);
        EXPECT_EQ(m->modid, c.modid_after);
        EXPECT_EQ(m->owner == nullptr, c.store_kind == DEFDB_DATABASE);
        EXPECT_EQ(static_cast<defstore_descriptor *>(defmem_lock(d.rc, m->store_descriptor))->number,
                  c.store_kind == DEFDB_DATABASE ? 0 : 9);
        EXPECT_EQ(d.at<defobj_header>(kept)->state, 0);
        EXPECT_EQ(calpnitems(d.rc->ca, m->kind_lists[DEFK_QUERY]), 1);
        EXPECT_EQ(defobj_find_by_id(d.rc, d.module, d.at<defobj_header>(kept)->item_id), kept);
    }
}

TEST(DefObjects, FindByNameIgnoresCaseAndDetachedObjects)
{
    DefRun d;
    defhandle *q = d.create(DEFK_QUERY, "Q_EMP");
    EXPECT_EQ(defobj_find_by_name(d.rc, d.module, DEFK_QUERY, "q_emp"), q);
    EXPECT_EQ(defobj_find_by_name(d.rc, d.module, 0, "q_emp"), q);
    EXPECT_EQ(defobj_find_by_name(d.rc, d.module, DEFK_GROUP, "q_emp"), nullptr);
    EXPECT_EQ(defobj_find_by_name(d.rc, d.module, 0, "q_em"), nullptr);
    d.at<defobj_header>(q)->state |= DEFS_DETACHED;
    EXPECT_EQ(defobj_find_by_name(d.rc, d.module, 0, "Q_EMP"), nullptr);
}

TEST(DefObjects, DetachAndAttachMoveTheNameEntry)
{
    DefRun d;
    defhandle *q = d.create(DEFK_QUERY, "Q_EMP");
    defhandle *element = nullptr;
    defobj_create(d.rc, d.module, DEFK_ELEMENT, &element);
    calpinsert(d.rc->ca, d.at<defobj_query>(q)->elements, -2, reinterpret_cast<uintptr_t>(element));
    d.at<defobj_header>(q)->name_entry = deflist_new_entry(d.rc, q, nullptr);
    defobj_sort_child_lists(d.rc, d.module, 1);
    ca_list *names = defobj_get_child_list(d.rc, d.module, 1);
    ASSERT_EQ(calpnitems(d.rc->ca, names), 1);
    defobj_attach(d.rc, d.module, q, 1);
    EXPECT_EQ(calpnitems(d.rc->ca, names), 0);
    EXPECT_TRUE(d.at<defobj_header>(q)->state & DEFS_DETACHED);
    EXPECT_TRUE(d.at<defobj_header>(element)->state & DEFS_DETACHED);
    defobj_attach(d.rc, d.module, q, 0);
    EXPECT_EQ(calpnitems(d.rc->ca, names), 1);
    EXPECT_FALSE(d.at<defobj_header>(element)->state & DEFS_DETACHED);
    EXPECT_EQ(deflist_entry_handle(d.rc, reinterpret_cast<defhandle *>(calpitem(d.rc->ca, names, 0))),
              d.at<defobj_header>(q)->name);
}

// A child list comes out in the order the list sort gives its entries by name, with
// names in any order, names equal but for case or in full, and objects without a name.
TEST(DefObjects, ChildListsAreSortedByNameAsTheListSortOrdersThem)
{
    const std::vector<std::vector<const char *>> cases = {
        {},
        {"Q_ONE"},
        {"Q_B", "Q_A"},
        {"Q_EMP", "Q_DEPT", "Q_SAL", "Q_1", "Q_ZED", "Q_10", "Q_2", "Q_DEPTS", "Q_"},
        {"q_emp", "Q_EMP", "Q_DEPT"},
        {"Q_SAME", "Q_A", "Q_SAME", "Q_B", "Q_SAME"},
        {"Q_B", nullptr, "Q_A", nullptr},
        {nullptr},
    };
    // Each case is sorted afresh, then again in the order that sort kept (a kept definition's
    // next load), then again in that order after the name first in it went last.
    for (size_t c = 0; c < cases.size(); ++c) {
        DefRun d;
        std::vector<uintptr_t> entries;
        std::vector<defhandle *> queries;
        for (const char *name : cases[c]) {
            defhandle *q = d.create(DEFK_QUERY, name);
            d.at<defobj_header>(q)->name_entry = deflist_new_entry(d.rc, q, nullptr);
            entries.push_back(reinterpret_cast<uintptr_t>(d.at<defobj_header>(q)->name_entry));
            queries.push_back(q);
        }
        auto check = [&](const char *step) {
            ca_list *expected = calpcreate(d.rc->ca, (int32_t)entries.size(), entries.data());
            calpqsort(d.rc->ca, expected, deflist_compare_entries, reinterpret_cast<uintptr_t>(d.rc));
            ca_list *names = defobj_get_child_list(d.rc, d.module, 1);
            ASSERT_EQ(calpnitems(d.rc->ca, names), (int32_t)entries.size()) << c << step;
            for (int32_t i = 0; i < calpnitems(d.rc->ca, names); ++i)
                EXPECT_EQ(calpitem(d.rc->ca, names, i), calpitem(d.rc->ca, expected, i)) << c << step << " at " << i;
            // And in the order of the names themselves.
            for (int32_t i = 1; i < calpnitems(d.rc->ca, names); ++i)
                EXPECT_LE(deflist_compare_entries(d.rc->ca, calpitem(d.rc->ca, names, i - 1),
                                                  calpitem(d.rc->ca, names, i), reinterpret_cast<uintptr_t>(d.rc)),
                          0)
                    << c << step << " at " << i;
            calpdestroy(d.rc->ca, expected);
        };
        defobj_sort_child_lists(d.rc, d.module, 1);
        check(" sorted");
        defdb_name_orders orders;
        defobj_sort_name_lists(d.rc, d.module, nullptr, &orders);
        check(" sorted, its order kept");
        defobj_sort_name_lists(d.rc, d.module, &orders, nullptr);
        check(" in the kept order");
        if (queries.empty())
            continue;
        defhandle *first = queries[(size_t)orders.lists[0].front()];
        defmem_free_clear(d.rc, &d.at<defobj_header>(first)->name);
        d.at<defobj_header>(first)->name = defmem_strdup(d.rc, "Q_ZZZ_LAST");
        defobj_sort_name_lists(d.rc, d.module, &orders, nullptr);
        check(" in the kept order after a rename");
    }
}

std::vector<uint32_t> g_invalidated;
uint32_t record_invalidation(run_context *, uint32_t number)
{
    g_invalidated.push_back(number);
    return 0;
}

// What an object owns goes with it: a group's three units, a frame's unit, a button's action,
// a column's formula and its graphics column maps (out of and back into their document's
// list); units that use the column's bind number are marked for compiling again.
TEST(DefObjects, DetachAndAttachCarryUnitsColumnMapsAndBindNumbers)
{
    DefRun d;
    const qrolib_environment environment = {nullptr, nullptr, nullptr, record_invalidation, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    d.rc->libraries = &environment;
    g_invalidated.clear();
    auto unit = [&] { return d.create(DEFK_PROGRAM_UNIT); };
    defhandle *group = d.create(DEFK_GROUP, "G_EMP");
    defhandle *group_units[3] = {unit(), unit(), unit()};
    for (int i = 0; i < 3; ++i)
        d.at<defobj_group>(group)->units[i] = group_units[i];
    defhandle *frame = d.create(DEFK_FRAME, "R_EMP");
    defhandle *frame_unit = unit();
    d.at<defobj_frame>(frame)->unit = frame_unit;
    defhandle *button = d.create(DEFK_BUTTON, "B_GO");
    defhandle *action = unit();
    d.at<defobj_button>(button)->action = action;
    defhandle *column = d.create(DEFK_COLUMN, "SAL");
    defhandle *formula = unit();
    d.at<defobj_column>(column)->formula = formula;
    d.at<defobj_column>(column)->deref_id = 5;
    defhandle *document = d.create(DEFK_GRAPHICS, "D_CHART");
    auto *g = d.at<defobj_graphics>(document);
    if (!g->maps)
        g->maps = calpcreate(d.rc->ca, 0, nullptr);
    defhandle *mine = d.create(DEFK_COLUMN_MAP), *other = d.create(DEFK_COLUMN_MAP);
    for (defhandle *map : {mine, other}) {
        d.at<defobj_header>(map)->item_id = d.at<defobj_header>(document)->item_id;
        calpinsert(d.rc->ca, g->maps, -2, reinterpret_cast<uintptr_t>(map));
    }
    ASSERT_EQ(defobj_stored_int_set(d.rc, d.at<defobj_header>(mine), "GUQ_COLID", d.at<defobj_header>(column)->item_id), 1);
    ASSERT_EQ(defobj_stored_int_set(d.rc, d.at<defobj_header>(other), "GUQ_COLID", 999), 1);

    auto detached = [&](defhandle *h) { return (d.at<defobj_header>(h)->state & DEFS_DETACHED) != 0; };
    for (defhandle *owner : {group, frame, button, column})
        defobj_attach(d.rc, d.module, owner, 1);
    for (defhandle *h : {group_units[0], group_units[1], group_units[2], frame_unit, action, formula, mine})
        EXPECT_TRUE(detached(h));
    EXPECT_FALSE(detached(other));
    ASSERT_EQ(calpnitems(d.rc->ca, g->maps), 1);
    EXPECT_EQ(reinterpret_cast<defhandle *>(calpitem(d.rc->ca, g->maps, 0)), other);
    EXPECT_EQ(g_invalidated, std::vector<uint32_t>{5});

    for (defhandle *owner : {group, frame, button, column})
        defobj_attach(d.rc, d.module, owner, 0);
    for (defhandle *h : {group_units[0], group_units[1], group_units[2], frame_unit, action, formula, mine})
        EXPECT_FALSE(detached(h));
    EXPECT_EQ(calpnitems(d.rc->ca, g->maps), 2);
    EXPECT_TRUE(calpismember(d.rc->ca, g->maps, reinterpret_cast<uintptr_t>(mine)));
    EXPECT_EQ(g_invalidated, (std::vector<uint32_t>{5, 5}));
    d.rc->libraries = nullptr;
}

// The language environment's side of program units: live units by number, the calls made.
struct LiveUnits {
    static inline uintptr_t next = 0;
    static inline std::vector<std::string> calls;
    static inline uint32_t encode_answer = 0;
    static uint32_t from_object(run_context *rc, defhandle *, defhandle *unit)
    {
        auto *u = static_cast<defobj_text *>(defmem_lock(rc, unit));
        u->live = ++next;
        calls.push_back("build " + std::to_string(u->live));
        defmem_unlock(rc, unit);
        return 0;
    }
    static uint32_t to_object(run_context *rc, defhandle *unit)
    {
        auto *u = static_cast<defobj_text *>(defmem_lock(rc, unit));
        calls.push_back("encode " + std::to_string(u->live));
        defmem_unlock(rc, unit);
        return encode_answer;
    }
    static void destroy(run_context *, uintptr_t live) { calls.push_back("destroy " + std::to_string(live)); }
};

// A program unit's live unit is encoded back and destroyed when its owner is detached, built
// again when it is attached, and destroyed with the object; a unit that cannot be encoded
// stays attached and alive, with the environment's code as the pending error.
TEST(DefObjects, ProgramUnitsLiveInTheLanguageEnvironmentWhileAttached)
{
    DefRun d;
    const qrolib_environment environment = {nullptr, nullptr, nullptr, nullptr,
                                            LiveUnits::from_object, LiveUnits::to_object, LiveUnits::destroy, nullptr,
                                            nullptr,                nullptr,              nullptr};
    d.rc->libraries = &environment;
    LiveUnits::next = 0;
    LiveUnits::calls.clear();
    LiveUnits::encode_answer = 0;
    defhandle *frame = d.create(DEFK_FRAME, "R_EMP");
    defhandle *unit = d.create(DEFK_PROGRAM_UNIT, "R_EMP_FMT");
    d.at<defobj_frame>(frame)->unit = unit;
    d.at<defobj_text>(unit)->live = 7;
    auto detached = [&](defhandle *h) { return (d.at<defobj_header>(h)->state & DEFS_DETACHED) != 0; };

    defobj_attach(d.rc, d.module, frame, 1);
    EXPECT_TRUE(detached(unit));
    EXPECT_EQ(d.at<defobj_text>(unit)->live, 0u);
    defobj_attach(d.rc, d.module, frame, 0);
    EXPECT_FALSE(detached(unit));
    EXPECT_EQ(d.at<defobj_text>(unit)->live, 1u);
    EXPECT_EQ(LiveUnits::calls, (std::vector<std::string>{"encode 7", "destroy 7", "build 1"}));

    LiveUnits::calls.clear();
    LiveUnits::encode_answer = 0x191E0001u;
    defobj_attach(d.rc, d.module, frame, 1);
    EXPECT_FALSE(detached(unit));
    EXPECT_EQ(d.at<defobj_text>(unit)->live, 1u);
    EXPECT_EQ(LiveUnits::calls, std::vector<std::string>{"encode 1"});
    EXPECT_TRUE(d.rc->pending_flags & ERR_PENDING_SET);
    EXPECT_EQ(d.rc->pending_code, 0x191E0001u);
    d.rc->pending_flags = 0;

    // Freed with the module, the live unit goes too.
    LiveUnits::calls.clear();
    defmod_free(d.rc, d.module);
    d.module = nullptr;
    EXPECT_EQ(LiveUnits::calls, std::vector<std::string>{"destroy 1"});
    d.rc->libraries = nullptr;
}

TEST(DefObjects, NameListsStayInTextOrder)
{
    DefRun d;
    ca_list *names = defobj_get_child_list(d.rc, d.module, 2);
    for (const char *n : {"G_C", "G_A", "G_B"}) {
        defhandle *g = d.create(DEFK_GROUP, n);
        d.at<defobj_header>(g)->name_entry = deflist_new_entry(d.rc, g, nullptr);
        deflist_insert_sorted(d.rc, names, d.at<defobj_header>(g)->name_entry);
    }
    std::string order;
    for (int32_t i = 0; i < calpnitems(d.rc->ca, names); ++i) {
        defhandle *t = deflist_entry_handle(d.rc, reinterpret_cast<defhandle *>(calpitem(d.rc->ca, names, i)));
        order += static_cast<char *>(defmem_lock(d.rc, t));
        defmem_unlock(d.rc, t);
    }
    EXPECT_EQ(order, "G_AG_BG_C");
}

TEST(DefObjects, AnchorPlacementFollowsAMatrixToItsDownFrame)
{
    DefRun d;
    defhandle *frame = d.create(DEFK_FRAME);
    d.at<defobj_header>(frame)->format_flags = DEF_PLACE_TRAILER;
    defhandle *matrix = d.create(DEFK_MATRIX);
    d.at<defobj_matrix>(matrix)->down_id = d.at<defobj_header>(frame)->item_id;
    defhandle *anchor = d.create(DEFK_ANCHOR);
    d.at<defobj_anchor>(anchor)->head_id = d.at<defobj_header>(matrix)->item_id;
    EXPECT_EQ(defobj_get_flags_resolved(d.rc, d.module, anchor), static_cast<uint32_t>(DEF_PLACE_TRAILER));
    d.at<defobj_header>(frame)->format_flags = DEF_PLACE_ALL | DEF_PLACE_HEADER;
    EXPECT_EQ(defobj_get_flags_resolved(d.rc, d.module, matrix), static_cast<uint32_t>(DEF_PLACE_ALL));
    EXPECT_EQ(defobj_get_flags_resolved(d.rc, d.module, frame), static_cast<uint32_t>(DEF_PLACE_ALL));
}

TEST(DefObjects, CompactNumbersTheDisplayOrder)
{
    DefRun d;
    ca_list *list = calpcreate(d.rc->ca, 0, nullptr);
    defhandle *a = d.create(DEFK_FIELD), *b = d.create(DEFK_FIELD);
    d.at<defobj_header>(a)->disp_order = 5;
    calpinsert(d.rc->ca, list, -2, reinterpret_cast<uintptr_t>(b));
    calpinsert(d.rc->ca, list, -2, reinterpret_cast<uintptr_t>(a));
    deflist_compact(d.rc, list);
    EXPECT_EQ(d.at<defobj_header>(b)->disp_order, 0);
    EXPECT_EQ(d.at<defobj_header>(a)->disp_order, 1);
    calpdestroy(d.rc->ca, list);
}

// Pick lists of one kind by name: the run's comparison decides the order, equal names keep the
// order they were met in, nameless objects come last, and detached or refused objects stay
// out; removing an object moves the current index only when it stood at or after it.
TEST(DefObjects, KindListsAreSortedByNameAndKeepEqualNamesInOrder)
{
    DefRun d;
    defhandle *q_b = d.create(DEFK_QUERY, "Q_B");
    defhandle *q_a1 = d.create(DEFK_QUERY, "Q_A");
    defhandle *nameless = d.create(DEFK_QUERY);
    defhandle *q_c = d.create(DEFK_QUERY, "Q_C");
    defhandle *q_a2 = d.create(DEFK_QUERY, "Q_A");
    defhandle *detached = d.create(DEFK_QUERY, "Q_0");
    d.at<defobj_header>(detached)->state |= 0x04;
    d.create(DEFK_GROUP, "G_A");
    auto refuse_c = [](run_context *, defhandle *object, void *data) -> int32_t {
        return object != static_cast<defhandle *>(data) ? 1 : 0;
    };
    ca_list *list = defmod_collect_kind_objects(d.rc, d.module, DEFK_QUERY, refuse_c, q_c);
    ASSERT_NE(list, nullptr);
    auto items = [&] {
        std::vector<defhandle *> out;
        for (int32_t i = 0; i < calpnitems(d.rc->ca, list); ++i)
            out.push_back(reinterpret_cast<defhandle *>(calpitem(d.rc->ca, list, i)));
        return out;
    };
    EXPECT_EQ(items(), (std::vector<defhandle *>{q_a1, q_a2, q_b, nameless}));
    EXPECT_EQ(defobj_list_position(d.rc, list, q_c, nullptr, nullptr), 3);
    EXPECT_EQ(defobj_list_position(d.rc, list, detached, nullptr, nullptr), -1);
    EXPECT_EQ(defobj_list_position(d.rc, list, q_c, refuse_c, q_c), -1);
    EXPECT_EQ(items(), (std::vector<defhandle *>{q_a1, q_a2, q_b, q_c, nameless}));

    EXPECT_EQ(deflist_remove_object(d.rc, list, detached, 2), 2);  // not there
    EXPECT_EQ(deflist_remove_object(d.rc, list, q_c, 1), 1);       // stood after the current one
    EXPECT_EQ(deflist_remove_object(d.rc, list, q_a1, 2), 1);      // stood before it
    EXPECT_EQ(deflist_remove_object(d.rc, list, q_a2, 0), -1);     // the current one, at the front
    EXPECT_EQ(items(), (std::vector<defhandle *>{q_b, nameless}));
    EXPECT_EQ(deflist_remove_object(d.rc, list, q_b, 0), -1);
    EXPECT_EQ(deflist_remove_object(d.rc, list, nameless, 0), -1);  // the list is empty now
    calpdestroy(d.rc->ca, list);
}

} // namespace
