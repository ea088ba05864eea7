// Builds the designer's two documentation reports and writes them as module files: "guqdocpb"
// lists the reports stored in the connected database with their program units (name and the
// kind of trigger or unit), "guqdoclb" the same reports with the libraries each attaches.
// Both read the definition tables themselves, so they run on any database that keeps them.
//
// Usage: ymb_documentation_reports OUTPUT-FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "definition.h"
#include "definition_store.h"
#include "ut_context.h"

namespace {

constexpr int32_t kInch = 8192;
// Positions in hundredths of an inch, the layout in its internal units.
constexpr int32_t at(int32_t hundredths) { return hundredths * kInch / 100; }

// Adds objects to one module. Methods that create something others refer to return its id, so a
// build runs from queries through groups and columns to the link and the layout. Objects are
// reached by handle, with a lock around each access.
struct Builder {
    run_context *rc;
    defhandle *module;

    template <typename T> T *lock(defhandle *h) { return static_cast<T *>(defmem_lock(rc, h)); }
    void unlock(defhandle *h) { defmem_unlock(rc, h); }
    defhandle *text(const char *value) { return defmem_strdup(rc, value); }

    // Creates an object of the given kind, hands its handle back through out and returns its id. A
    // null name leaves the object unnamed, as for select items, links and text segments.
    uint32_t create(int32_t kind, const char *name, defhandle **out)
    {
        const uint32_t id = defobj_create(rc, module, kind, out);
        if (name && *out) {
            lock<defobj_header>(*out)->name = text(name);
            unlock(*out);
        }
        return id;
    }
    // Columns of the stored row that the object's own fields do not hold.
    void stored(defhandle *object, const std::vector<std::pair<const char *, uint32_t>> &columns)
    {
        // Each entry is the column name, a zero byte, the letter i and the four bytes of the value
        // in the machine's own byte order; one more zero byte ends the list. {"CLAUSE", 1} alone
        // takes 6 + 1 + 1 + 4 + 1 = 13 bytes.
        std::string kept;
        for (const auto &[column, value] : columns) {
            kept.append(column).push_back('\0');
            kept.push_back('i');
            kept.append(reinterpret_cast<const char *>(&value), 4);
        }
        kept.push_back('\0');
        auto *h = lock<defobj_header>(object);
        // This replaces the handle rather than adding to it, so pass all of an object's columns in
        // one call.
        h->stored_columns = defmem_alloc(rc, kept.size());
        std::copy(kept.begin(), kept.end(), static_cast<char *>(defmem_lock(rc, h->stored_columns)));
        defmem_unlock(rc, h->stored_columns);
        unlock(object);
    }
    // Takes hundredths of an inch and converts them with at(), so callers must not convert first.
    void place(defhandle *object, int32_t x, int32_t y, int32_t wd, int32_t ht, uint32_t format_flags = 0)
    {
        auto *h = lock<defobj_header>(object);
        h->x = at(x);
        h->y = at(y);
        h->wd = at(wd);
        h->ht = at(ht);
        h->format_flags = format_flags;
        unlock(object);
    }
    // Creates a query and one element per select item. The element ids are appended to elements in
    // item order, which is how build finds them by index, so items must follow the order of the
    // statement's select list.
    uint32_t query(const char *name, const char *statement, std::vector<const char *> items, std::vector<uint32_t> &elements)
    {
        defhandle *q;
        const uint32_t id = create(DEFK_QUERY, name, &q);
        lock<defobj_query>(q)->query_text = text(statement);
        unlock(q);
        uint16_t order = 1;
        for (const char *item : items) {
            defhandle *e;
            elements.push_back(create(DEFK_ELEMENT, nullptr, &e));
            auto *el = lock<defobj_element>(e);
            el->expr = text(item);
            // Select positions count from 1: for modid, name, type they are 1, 2 and 3.
            el->sel_order = order++;
            el->query_id = id;
            unlock(e);
        }
        return id;
    }
    uint32_t group(const char *name, uint32_t query_id)
    {
        defhandle *g;
        const uint32_t id = create(DEFK_GROUP, name, &g);
        lock<defobj_group>(g)->query_id = query_id;
        unlock(g);
        return id;
    }
    // A database column (data type 1 number, 0 character) reading a select item.
    uint32_t column(const char *name, uint32_t group_id, uint32_t element, uint8_t data_type, uint32_t width,
                    uint32_t deref = 0)
    {
        defhandle *c;
        const uint32_t id = create(DEFK_COLUMN, name, &c);
        auto *co = lock<defobj_column>(c);
        co->group_id = group_id;
        co->data_type = data_type;
        // deref is the bind number by which a formula refers to this column; 0 leaves it without
        // one.
        co->width = width;
        co->deref_id = deref;
        co->h.disp_order = static_cast<uint16_t>(id);
        unlock(c);
        // The link to the select item is kept as a stored column, because it is not a field of the
        // object itself.
        stored(c, {{"SOURCE_ID", element}, {"FILE_TYPE", 1}});
        return id;
    }
    // Ties a frame to the group whose rows it prints, by way of the stored GROUP_ID.
    void frame(const char *name, uint32_t group_id, int32_t x, int32_t y, int32_t wd, int32_t ht)
    {
        defhandle *f;
        const uint32_t id = create(DEFK_FRAME, name, &f);
        place(f, x, y, wd, ht);
        auto *fr = lock<defobj_frame>(f);
        fr->direction = 1;
        fr->h.disp_order = static_cast<uint16_t>(id);
        unlock(f);
        stored(f, {{"GROUP_ID", group_id}});
    }
    // Prints a source, normally a column id, in a box 0.2 inch high.
    void field(const char *name, uint32_t source, int32_t x, int32_t y, int32_t wd, uint32_t format_flags = 0)
    {
        defhandle *f;
        const uint32_t id = create(DEFK_FIELD, name, &f);
        place(f, x, y, wd, 20, format_flags);
        auto *fi = lock<defobj_field>(f);
        fi->h.disp_order = static_cast<uint16_t>(id);
        // Sources below 100 get page numbering that starts at 1 and goes up by 1, as the page
        // number field with source 10 does. A column id below 100 would be caught by this test
        // too.
        if (source < 100) {
            fi->pgn_start = 1;
            fi->pgn_incr = 1;
            fi->pgn_reset = 1;
        }
        unlock(f);
        stored(f, {{"SOURCE_ID", source}});
    }
    // Fixed text takes two objects: the boilerplate carries the position, and a separate text
    // segment carries the words.
    void words(const char *name, const char *words, int32_t x, int32_t y, int32_t wd, uint32_t format_flags)
    {
        defhandle *b;
        const uint32_t id = create(DEFK_BOILERPLATE, name, &b);
        place(b, x, y, wd, 20, format_flags);
        lock<defobj_boilerplate>(b)->h.disp_order = static_cast<uint16_t>(id);
        unlock(b);
        defhandle *segment;
        create(DEFK_TEXT_SEGMENT, nullptr, &segment);
        lock<defobj_text>(segment)->text = text(words);
        unlock(segment);
        // The segment's handle itself is what goes into the list, so the segment must not be freed
        // while the boilerplate uses it.
        calpinsert(rc->ca, lock<defobj_boilerplate>(b)->segments, -2, reinterpret_cast<uintptr_t>(segment));
        unlock(b);
    }

    // The stored reports, one frame each, and under each the rows of its detail query, whose
    // first item is the module id it is linked on.
    // A character formula column of a group computed by a function of the column whose bind
    // number is 1; it takes bind number 2.
    uint32_t formula(const char *name, uint32_t group_id, const char *source)
    {
        defhandle *c;
        const uint32_t id = create(DEFK_COLUMN, name, &c);
        auto *co = lock<defobj_column>(c);
        co->group_id = group_id;
        co->source = 1;
        co->data_type = 0;
        co->width = 40;
        co->flags = 0x10;
        co->deref_id = 2;
        co->h.disp_order = static_cast<uint16_t>(id);
        unlock(c);
        stored(c, {{"FILE_TYPE", 1}});
        defhandle *unit;
        // CF_KIND gives a unit named CF_KINDFORMULA. The source declares CF_KINDFormula, which is
        // the same name in PL/SQL, where unquoted names ignore case.
        create(DEFK_PROGRAM_UNIT, (std::string(name) + "FORMULA").c_str(), &unit);
        auto *u = lock<defobj_text>(unit);
        u->text = text(source);
        u->type = DEFPU_COLUMN_FORMULA;
        // Ties the program unit to the column it computes.
        u->object_id = id;
        unlock(unit);
        defhandle *data_model = lock<defobj_module>(module)->data_model;
        unlock(module);
        // Bind numbers 1 (UNIT_TYPE) and 2 (this column) are now taken. Both are fixed, so a
        // second formula in the same report would need numbers of its own.
        lock<defobj_data_model>(data_model)->bind_counter = 2;
        unlock(data_model);
        return id;
    }

    // Builds a master and detail report. detail_items must start with the module id, then list one
    // item per entry of detail_columns, and end with the trigger kind if kind_formula is given.
    void build(const char *title, const char *detail_query, std::vector<const char *> detail_items,
               const std::vector<const char *> &detail_columns, const char *kind_formula = nullptr)
    {
        std::vector<uint32_t> me, de;
        const uint32_t q_module = query("Q_MODULE",
                                        "select modid, owner, modname, creator from tool_module "
                                        "where modtype = 'REPORT' order by owner, modname",
                                        {"modid", "owner", "modname", "creator"}, me);
        const uint32_t g_module = group("G_MODULE", q_module);
        const uint32_t modid = column("MODID", g_module, me[0], 1, 10);
        const uint32_t owner = column("OWNER", g_module, me[1], 0, 30);
        const uint32_t modname = column("MODNAME", g_module, me[2], 0, 30);
        const uint32_t creator = column("CREATOR", g_module, me[3], 0, 30);

        const uint32_t q_detail = query("Q_DETAIL", detail_query, detail_items, de);
        const uint32_t g_detail = group("G_DETAIL", q_detail);
        const uint32_t detail_modid = column("DETAIL_MODID", g_detail, de[0], 1, 10);
        std::vector<uint32_t> shown;
        // Element 0 is the module id, so column i reads element i + 1: with modid, name, type,
        // UNIT_NAME reads de[1] and the kind below reads de[2].
        for (size_t i = 0; i < detail_columns.size(); ++i)
            shown.push_back(column(detail_columns[i], g_detail, de[i + 1], 0, 40));
        // The kind of a unit in words, from its trigger kind.
        if (kind_formula) {
            // Bind number 1 lets the formula read this column as :unit_type. The number is not
            // added to shown, so the report prints the words instead.
            column("UNIT_TYPE", g_detail, de[detail_columns.size() + 1], 1, 10, 1);
            shown.push_back(formula("CF_KIND", g_detail, kind_formula));
        }

        defhandle *link;
        // The link joins the two groups on the module id, and is made last because it needs the
        // ids of both groups and both columns.
        create(DEFK_LINK, nullptr, &link);
        stored(link, {{"PARENT_ID", g_module}, {"P_COLUMN", modid}, {"CHILD_ID", g_detail}, {"C_COLUMN", detail_modid},
                      {"CLAUSE", 1}, {"OPERATOR", 2}});

        const uint32_t margin = DEF_PLACE_ALL;
        words("B_TITLE", title, 60, 40, 500, margin);
        // The boxes nest: this frame spans 50 to 150 downwards, the header fields 60 to 80, the
        // detail frame 90 to 115 and its fields 92 to 112. Moving one means checking those around
        // it.
        frame("R_MODULE", g_module, 0, 50, 750, 100);
        words("B_REPORT", "report", 10, 60, 70, 0);
        field("F_OWNER", owner, 80, 60, 150);
        field("F_MODNAME", modname, 240, 60, 300);
        words("B_CREATOR", "made by", 550, 60, 80, 0);
        field("F_CREATOR", creator, 630, 60, 110);
        frame("R_DETAIL", g_detail, 40, 90, 700, 25);
        for (size_t i = 0; i < shown.size(); ++i)
            field(i == 0 ? "F_DETAIL_1" : "F_DETAIL_2", shown[i], 50 + int32_t(i) * 320, 92, 300);
        // At 1060 the page number lies below the body height of 1000 but within the page height of
        // 1100, and like the title it carries the margin flags.
        words("B_PAGE", "page", 580, 1060, 60, margin);
        field("F_PAGE_NUMBER", 10, 640, 1060, 50, margin);

        // The layout comes with the module and is adjusted here, not created; the module is
        // unlocked once the layout's handle has been read.
        defhandle *layout_handle = lock<defobj_module>(module)->layout;
        unlock(module);
        auto *layout = lock<defobj_layout>(layout_handle);
        layout->units = DEFUNIT_INCH;
        layout->page_wid = at(850);
        layout->page_hgt = at(1100);
        layout->body_wid = at(750);
        layout->body_hgt = at(1000);
        auto *origin = lock<int32_t>(layout->panel_origins);
        origin[0] = origin[1] = 0;
        unlock(layout->panel_origins);
        unlock(layout_handle);
    }
};

// Program units by their trigger kind, in the words of the designer's selectors.
constexpr char kUnitKinds[] =
    "function CF_KINDFormula return Char is\n"
    "begin\n"
    "  if :unit_type = 0 then return 'program unit';\n"
    "  elsif :unit_type = 1 or :unit_type = 2 or :unit_type = 3 then return 'group filter';\n"
    "  elsif :unit_type = 4 then return 'formula';\n"
    "  elsif :unit_type = 5 then return 'format trigger';\n"
    "  elsif :unit_type = 7 then return 'before report';\n"
    "  elsif :unit_type = 8 then return 'after report';\n"
    "  elsif :unit_type = 9 then return 'between pages';\n"
    "  elsif :unit_type = 10 then return 'before parameter form';\n"
    "  elsif :unit_type = 11 then return 'after parameter form';\n"
    "  elsif :unit_type = 12 then return 'validation trigger';\n"
    "  elsif :unit_type = 13 then return 'button action';\n"
    "  end if;\n"
    "  return 'trigger';\n"
    "end;";

// Creates a module, lets fill build its contents, saves it to path and frees it whether or not the
// save worked. fill is a plain function pointer, so the lambdas passed in cannot capture anything.
bool write(run_context *rc, ut_context *ctx, const std::string &path, const char *name,
           void (*fill)(Builder &))
{
    Builder b{rc, defmod_new(rc, name, 1)};
    if (!b.module)
        return false;
    fill(b);
    rc->store_context = ctx;
    const bool ok = defmod_save(rc, b.module, DEFDB_BINARY_FILE, path.c_str()) != 0;
    defmod_free(rc, b.module);
    return ok;
}

}  // namespace

// Exits with 0 when both reports were written, 2 for a wrong argument count and 1 for other
// failures.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    run_context *rc = run_context_create(1);
    if (!rc) {
        std::fprintf(stderr, "%s: no run context (is QUENDAL_MSG_DIR set to the message files?)\n", argv[0]);
        return 1;
    }
    ut_context *ctx = utcnc();
    ros_options o{};
    o.mask = rosOPT_FLAGS;
    o.flags = rosBE_FILE;
    // Starts as a failure, so a rosini that does not return 1 ends in the same error message as a
    // failed write.
    int status = 1;
    if (rosini(ctx, &o) == 1) {
        const std::string folder = argv[1];
        // The && stops at the first failure, so the second report is not attempted if this one
        // fails. The file names match those doc_run_documentation_report searches for.
        const bool ok =
            write(rc, ctx, folder + "/guqdocpb.rdf", "GUQDOCPB",
                  [](Builder &b) {
                      b.build("Program units of the stored reports",
                              "select modid, name, type from tool_quarro order by name", {"modid", "name", "type"},
                              {"UNIT_NAME"}, kUnitKinds);
                  }) &&
            write(rc, ctx, folder + "/guqdoclb.rdf", "GUQDOCLB", [](Builder &b) {
                b.build("Libraries attached to the stored reports",
                        "select modid, libname from tool_library order by libname", {"modid", "libname"},
                        {"LIBRARY_NAME"});
            });
        status = ok ? 0 : 1;
        // Ends what rosini started, so it belongs inside the branch where rosini succeeded.
        rostrm(ctx);
    }
    // The message reads rc->pending_code, so it has to come before run_context_destroy.
    if (status)
        std::fprintf(stderr, "%s: a report could not be written (message %u)\n", argv[0], rc->pending_code);
    utcnd(ctx);
    run_context_destroy(rc);
    return status;
}
