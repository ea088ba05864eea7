// The definition view of a loaded module read from the module as it stands in memory is the
// view a run reads from a text definition file of the same module: every object with every
// stored column, the lists, the layout and the data model's fields. A change made in memory
// and not saved is in the view, and the module keeps its own long-value ids.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "definition.h"
#include "definition_store.h"
#include "definition_view.h"
#include "ca_plist.h"
#include "run_context.h"
#include "temporary_folder.h"
#include "test_paths.h"
#include "text_definition.h"
#include "ut_context.h"

namespace {

std::string ids(const std::vector<uint32_t> &list)
{
    std::string out;
    for (uint32_t id : list)
        out += std::to_string(id) + " ";
    return out;
}

// One object's whole view as text, so that a difference names its column.
std::string shown(const rtm_defobj &o)
{
    std::ostringstream s;
    s << "kind " << o.kind << " id " << o.item_id << " name " << o.name << " state " << int(o.state) << "\n";
    for (const auto &[column, value] : o.num)
        s << "  " << column << " = " << value << "\n";
    for (const auto &[column, value] : o.text)
        s << "  " << column << " = <" << value << ">\n";
    s << "  points";
    for (int32_t p : o.points)
        s << " " << p;
    s << "\n  parts " << ids(o.parts) << "\n  groups " << ids(o.groups) << "\n  code " << o.code.size() << " image "
      << o.image.size() << " units " << o.filter_unit << " " << o.formula_unit << " " << o.format_trigger << " "
      << o.action_unit << "\n";
    return s.str();
}

std::string shown(const rtm_definition &d)
{
    std::ostringstream s;
    for (const auto &[id, o] : d.objects)
        s << shown(o);
    for (const auto &[id, t] : d.tags)
        s << "tag " << shown(t);
    s << "queries " << ids(d.queries) << "\nxprod " << ids(d.xprod_groups) << "\nreport columns "
      << ids(d.report_columns) << "\nlinks " << ids(d.links) << "\nframes " << ids(d.frames) << "\nfields "
      << ids(d.fields) << "\nboilerplate " << ids(d.boilerplate) << "\nmatrices " << ids(d.matrices)
      << "\ngraphics " << ids(d.graphics) << "\nbuttons " << ids(d.buttons) << "\nanchors " << ids(d.anchors)
      << "\nlayout objects " << ids(d.layout_objects) << "\nform fields " << ids(d.form.fields)
      << "\nform boilerplate " << ids(d.form.boilerplate) << "\nmodule units " << ids(d.module_units)
      << "\ntriggers";
    for (uint32_t t : d.triggers)
        s << " " << t;
    const rtm_layout_view &l = d.layout;
    s << "\nlayout " << l.units << " " << l.page_wid << "x" << l.page_hgt << " body " << l.body_wid << "x"
      << l.body_hgt << " print " << l.print_wid << "x" << l.print_hgt << " cell " << l.char_wid << "x" << l.char_hgt
      << " panels " << l.x_panels << "x" << l.y_panels << " headers " << l.headers << " trailers " << l.trailers
      << " orient " << l.orient << " bidi " << l.bidi_dir << " origins";
    for (const auto &[x, y] : l.panel_origins)
        s << " " << x << "," << y;
    s << "\nversion " << d.definition_version << " decurref " << d.decurref_id << "\n";
    return s.str();
}

// A run context that keeps the messages it shows (the store's header and the query manager's
// do not go together, so the model tests' fixture is not used here).
struct ReportRun {
    run_context *rc = run_context_create(1);
    ReportRun() { rc->message_list = calpcreate(rc->ca, 0, nullptr); }
    ~ReportRun() { run_context_destroy(rc); }
    std::string messages() const
    {
        std::string out;
        for (int32_t i = 0; i < calpnitems(rc->ca, rc->message_list); ++i)
            out += std::string(reinterpret_cast<const char *>(calpitem(rc->ca, rc->message_list, i))) + "\n";
        return out;
    }
};

struct ModuleRead : ::testing::Test {
    ReportRun run;
    TemporaryFolder dir{"module-read"};
    ut_context *toolkit = utcnc();
    defhandle *module = nullptr;

    void SetUp() override
    {
        ros_options o{};
        o.mask = rosOPT_FLAGS;
        o.flags = rosBE_FILE;
        ASSERT_EQ(rosini(toolkit, &o), 1);
        run.rc->store_context = toolkit;
        const std::string report = std::string(QUENDAL_SAMPLES) + "/demo.rex";
        module = defmod_open(run.rc, DEFDB_TEXT_FILE, report.c_str(), 0, 1);
        ASSERT_NE(module, nullptr) << run.messages();
    }
    void TearDown() override
    {
        if (module)
            defmod_free(run.rc, module);
        run.rc->store_context = nullptr;
        rostrm(toolkit);
        utcnd(toolkit);
    }
    // The view a run reads from the module written to a text definition file.
    std::string from_file(const std::string &name)
    {
        const std::string file = dir.str() + "/" + name;
        if (!defmod_write_text_file(run.rc, toolkit, module, file.c_str(), dir.str().c_str()))
            return "not written: " + run.messages();
        rtm_definition def;
        if (int32_t e = rtm_definition_read_text(run.rc, file, dir.str(), def))
            return "not read: " + std::to_string(e) + " " + run.messages();
        return shown(def);
    }
    std::string from_module()
    {
        rtm_definition def;
        if (int32_t e = rtm_definition_read_module(run.rc, module, def))
            return "not read: " + std::to_string(e) + " " + run.messages();
        return shown(def);
    }
    defhandle *named(int32_t kind, const char *name) { return defobj_find_by_name(run.rc, module, kind, name); }
};

TEST_F(ModuleRead, AnOpenedReportsViewIsTheViewOfItsFile)
{
    const std::string memory = from_module();
    EXPECT_NE(memory.find("QUERY_TEXT = <"), std::string::npos) << memory;
    EXPECT_EQ(memory, from_file("same.rex"));
}

// Changes to the layout, the data model and a text, made in memory and saved nowhere: the view
// read from the module shows each of them as a file written after them would.
TEST_F(ModuleRead, ChangesNotSavedAreInTheViewAsTheyWouldBeInAFile)
{
    const std::string before = from_module();
    defhandle *field = named(DEFK_FIELD, "F_SALARY");
    defhandle *query = named(DEFK_QUERY, "Q_EMP");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(query, nullptr);
    auto *f = static_cast<defobj_header *>(defmem_lock(run.rc, field));
    f->x += 8192;
    defmem_unlock(run.rc, field);
    auto *q = static_cast<defobj_query *>(defmem_lock(run.rc, query));
    const std::string text = defmem_text(run.rc, q->query_text) + " order by 1";
    defmem_free_clear(run.rc, &q->query_text);
    q->query_text = defmem_strdup(run.rc, text.c_str());
    defmem_unlock(run.rc, query);
    const std::string after = from_module();
    EXPECT_NE(after, before);
    EXPECT_EQ(after, from_file("changed.rex"));
    EXPECT_NE(after.find("QUERY_TEXT = <" + text + ">"), std::string::npos) << after;
}

// A polygon of more points than its row holds keeps them in a long value: the view of the
// module and the view of its file both have every point.
TEST_F(ModuleRead, APolygonOfManyPointsHasThemAllInTheView)
{
    defhandle *polygon = nullptr;
    defobj_create(run.rc, module, DEFK_BOILERPLATE, &polygon);
    ASSERT_NE(polygon, nullptr);
    std::vector<int32_t> xy;
    for (int32_t i = 0; i < 40; ++i)
        xy.insert(xy.end(), {i * 100, (i % 2) * 400});
    auto *b = static_cast<defobj_boilerplate *>(defmem_lock(run.rc, polygon));
    b->type = 1;
    b->h.name = defmem_strdup(run.rc, "B_MANY_POINTS");
    b->points = defmem_alloc(run.rc, xy.size() * 4);
    std::memcpy(defmem_lock(run.rc, b->points), xy.data(), xy.size() * 4);
    defmem_unlock(run.rc, b->points);
    b->num_points = 40;
    const uint32_t id = b->h.item_id;
    defmem_unlock(run.rc, polygon);
    std::string words;
    for (int32_t v : xy)
        words += " " + std::to_string(v);
    const std::string file = from_file("many.rex"), memory = from_module();
    EXPECT_EQ(memory, file);
    const std::string wanted = "kind " + std::to_string(DEFK_BOILERPLATE) + " id " + std::to_string(id);
    const size_t at = memory.find(wanted);
    ASSERT_NE(at, std::string::npos) << memory;
    EXPECT_NE(memory.find("  points" + words + "\n", at), std::string::npos) << memory.substr(at, 2000);
}

// Reading the view leaves the module's long-value ids as they were: a module from the
// database keeps the ids of its stored long values.
TEST_F(ModuleRead, TheModuleKeepsItsLongValueIds)
{
    defhandle *query = named(DEFK_QUERY, "Q_EMP");
    ASSERT_NE(query, nullptr);
    auto *q = static_cast<defobj_query *>(defmem_lock(run.rc, query));
    q->querylfid = 4711;
    defmem_unlock(run.rc, query);
    ASSERT_EQ(from_module().find("not read"), std::string::npos);
    q = static_cast<defobj_query *>(defmem_lock(run.rc, query));
    EXPECT_EQ(q->querylfid, 4711u);
    defmem_unlock(run.rc, query);
}

// The temporary store a batch run writes a loaded module into leaves the module's long-value
// ids as they were, as the view read from the module does.
TEST_F(ModuleRead, ATemporaryStoreOfTheModuleLeavesItsLongValueIds)
{
    defhandle *query = named(DEFK_QUERY, "Q_EMP");
    ASSERT_NE(query, nullptr);
    auto *q = static_cast<defobj_query *>(defmem_lock(run.rc, query));
    q->querylfid = 4711;
    defmem_unlock(run.rc, query);
    deftemp_store store;
    ASSERT_EQ(defmod_write_temp_store(run.rc, module, &store), 1) << run.messages();
    q = static_cast<defobj_query *>(defmem_lock(run.rc, query));
    EXPECT_EQ(q->querylfid, 4711u);
    const uint32_t item_id = q->h.item_id;
    defmem_unlock(run.rc, query);
    rtm_definition def;
    ASSERT_EQ(rtm_definition_read(run.rc, store.ctx, store.st, nullptr, 0, def), 0) << run.messages();
    const rtm_defobj *read = def.find(item_id);
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read->t("QUERY_TEXT"), nullptr);
}

}  // namespace
