// Builds the demo report's definition and writes it as a text definition file: departments
// (Q_DEPT) linked on dept_id to their employees (Q_EMP) broken by job, the formula CF_PAY
// (salary plus the bonus, none counting as 0) summed per job, department, page and report,
// nested repeating frames with money fields and labelled totals and, in the margin of every
// page, the title, the column headings, the page total and "page n of m". The file is the
// sample itself; the test beside it rebuilds it and compares.
//
// Usage: demo_report_builder OUTPUT.rex [TEMPORARY-FOLDER]
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "definition.h"
#include "definition_store.h"
#include "ut_context.h"

namespace {

constexpr int32_t kInch = 8192;
// Positions in hundredths of an inch, the layout in its internal units.
constexpr int32_t at(int32_t hundredths) { return hundredths * kInch / 100; }

struct Builder {
    run_context *rc;
    defhandle *module;

    template <typename T>
    T *lock(defhandle *h)
    {
        return static_cast<T *>(defmem_lock(rc, h));
    }
    void unlock(defhandle *h) { defmem_unlock(rc, h); }
    defhandle *text(const char *value) { return defmem_strdup(rc, value); }

    // A new object of the kind, named; its item id.
    uint32_t create(int32_t kind, const char *name, defhandle **out)
    {
        const uint32_t id = defobj_create(rc, module, kind, out);
        if (name && *out) {
            lock<defobj_header>(*out)->name = text(name);
            unlock(*out);
        }
        return id;
    }
    // Columns of the stored row the object's own fields do not hold, written as they stand.
    void stored(defhandle *object, const std::vector<std::pair<const char *, uint32_t>> &columns)
    {
        std::string kept;
        for (const auto &[column, value] : columns) {
            kept.append(column).push_back('\0');
            kept.push_back('i');
            kept.append(reinterpret_cast<const char *>(&value), 4);
        }
        kept.push_back('\0');
        auto *h = lock<defobj_header>(object);
        h->stored_columns = defmem_alloc(rc, kept.size());
        std::memcpy(defmem_lock(rc, h->stored_columns), kept.data(), kept.size());
        defmem_unlock(rc, h->stored_columns);
        unlock(object);
    }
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
            el->sel_order = order++;
            el->query_id = id;
            unlock(e);
        }
        return id;
    }
    uint32_t group(const char *name, uint32_t query_id, uint32_t parent_id)
    {
        defhandle *g;
        const uint32_t id = create(DEFK_GROUP, name, &g);
        auto *gr = lock<defobj_group>(g);
        gr->query_id = query_id;
        gr->parent_id = parent_id;
        unlock(g);
        return id;
    }
    // A database column (data type 1 number, 0 character) of a group, reading a select item;
    // FLAGS 1 makes it the group's break column.
    uint32_t column(const char *name, uint32_t group_id, uint32_t element, uint8_t data_type, uint32_t width,
                    uint16_t flags = 0, uint32_t deref = 0)
    {
        defhandle *c;
        const uint32_t id = create(DEFK_COLUMN, name, &c);
        auto *co = lock<defobj_column>(c);
        co->group_id = group_id;
        co->data_type = data_type;
        co->width = width;
        co->flags = flags;
        co->deref_id = deref;
        co->h.disp_order = static_cast<uint16_t>(id);
        unlock(c);
        stored(c, {{"SOURCE_ID", element}, {"FILE_TYPE", 1}});
        return id;
    }
    // A summary of `source` in a group (1: the report), restarting at `reset` (a group, 1 the
    // report, 2 the page).
    uint32_t summary(const char *name, uint32_t group_id, uint32_t source, uint8_t op, uint32_t reset)
    {
        defhandle *c;
        const uint32_t id = create(DEFK_COLUMN, name, &c);
        auto *co = lock<defobj_column>(c);
        co->group_id = group_id;
        co->source = 1;
        co->data_type = 1;
        co->width = 40;
        co->h.disp_order = static_cast<uint16_t>(id);
        unlock(c);
        stored(c, {{"SOURCE_ID", source}, {"OPERATOR", op}, {"RESET_ID", reset}, {"FILE_TYPE", 1}});
        return id;
    }
    uint32_t frame(const char *name, uint32_t group_id, int32_t x, int32_t y, int32_t wd, int32_t ht)
    {
        defhandle *f;
        const uint32_t id = create(DEFK_FRAME, name, &f);
        place(f, x, y, wd, ht);
        auto *fr = lock<defobj_frame>(f);
        fr->direction = 1;
        fr->h.disp_order = static_cast<uint16_t>(id);
        unlock(f);
        stored(f, {{"GROUP_ID", group_id}});
        return id;
    }
    uint32_t field(const char *name, uint32_t source, int32_t x, int32_t y, int32_t wd, const char *mask = nullptr,
                   uint32_t format_flags = 0)
    {
        defhandle *f;
        const uint32_t id = create(DEFK_FIELD, name, &f);
        place(f, x, y, wd, 20, format_flags);
        auto *fi = lock<defobj_field>(f);
        if (mask)
            fi->mask = text(mask);
        fi->h.disp_order = static_cast<uint16_t>(id);
        // Page numbers count from 1 by 1 over the whole report.
        if (source < 100) {
            fi->pgn_start = 1;
            fi->pgn_incr = 1;
            fi->pgn_reset = 1;
        }
        unlock(f);
        stored(f, {{"SOURCE_ID", source}});
        return id;
    }
    uint32_t words(const char *name, const char *words, int32_t x, int32_t y, int32_t wd, uint32_t format_flags)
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
        calpinsert(rc->ca, lock<defobj_boilerplate>(b)->segments, -2, reinterpret_cast<uintptr_t>(segment));
        unlock(b);
        return id;
    }

    void build()
    {
        std::vector<uint32_t> de, ee;
        const uint32_t q_dept = query("Q_DEPT", "select dept_id, name from dept order by dept_id", {"dept_id", "name"}, de);
        const uint32_t g_dept = group("G_DEPT", q_dept, 0);
        const uint32_t dept_id = column("DEPT_ID", g_dept, de[0], 1, 10);
        const uint32_t dept_name = column("DEPT_NAME", g_dept, de[1], 0, 14);

        const uint32_t q_emp =
            query("Q_EMP", "select dept_id, job, name, salary, bonus from emp", {"dept_id", "job", "name", "salary", "bonus"}, ee);
        const uint32_t g_job = group("G_JOB", q_emp, 0);
        const uint32_t job = column("JOB", g_job, ee[1], 0, 9, 1);
        const uint32_t g_emp = group("G_EMP", q_emp, g_job);
        const uint32_t emp_dept = column("EMP_DEPT_ID", g_emp, ee[0], 1, 10);
        const uint32_t emp_name = column("EMP_NAME", g_emp, ee[2], 0, 10);
        const uint32_t salary = column("SALARY", g_emp, ee[3], 1, 10, 0, 11);
        const uint32_t bonus = column("BONUS", g_emp, ee[4], 1, 10, 0, 12);

        // CF_PAY, computed by its formula for every employee.
        defhandle *pay_column;
        const uint32_t pay = create(DEFK_COLUMN, "CF_PAY", &pay_column);
        auto *pc = lock<defobj_column>(pay_column);
        pc->group_id = g_emp;
        pc->source = 1;
        pc->data_type = 1;
        pc->width = 22;
        pc->flags = 0x10;
        pc->deref_id = 13;
        pc->h.disp_order = static_cast<uint16_t>(pay);
        unlock(pay_column);
        stored(pay_column, {{"FILE_TYPE", 1}});
        defhandle *unit;
        create(DEFK_PROGRAM_UNIT, "CF_PAYFORMULA", &unit);
        auto *u = lock<defobj_text>(unit);
        u->text = text("function CF_PAYFormula return Number is\nbegin\n  return :salary + nvl(:bonus, 0);\nend;");
        u->type = DEFPU_COLUMN_FORMULA;
        u->object_id = pay;
        unlock(unit);
        // The bind numbers handed out above: salary 11, bonus 12, CF_PAY 13.
        defhandle *data_model = lock<defobj_module>(module)->data_model;
        unlock(module);
        lock<defobj_data_model>(data_model)->bind_counter = 13;
        unlock(data_model);

        const uint32_t job_pay = summary("CS_JOB_PAY", g_job, pay, 1, g_job);
        const uint32_t dept_pay = summary("CS_DEPT_PAY", g_dept, pay, 1, g_dept);
        const uint32_t page_pay = summary("CS_PAGE_PAY", 1, pay, 1, 2);
        const uint32_t report_pay = summary("CS_REPORT_PAY", 1, pay, 1, 1);

        defhandle *link;
        create(DEFK_LINK, nullptr, &link);
        stored(link, {{"PARENT_ID", g_dept}, {"P_COLUMN", dept_id}, {"CHILD_ID", g_emp}, {"C_COLUMN", emp_dept},
                      {"CLAUSE", 1}, {"OPERATOR", 2}});

        // The body: a department frame holding its jobs, each holding its employees.
        const char *money = "9,990.00";
        // Totals run to billions in the scaled copies of the database the benchmarks use
        // (ten thousand copies of its employees): a wider mask keeps them readable.
        const char *total = "9,999,999,990.00";
        frame("R_DEPT", g_dept, 0, 50, 750, 200);
        field("F_DEPT_NAME", dept_name, 10, 60, 200);
        frame("R_JOB", g_job, 20, 90, 710, 120);
        field("F_JOB", job, 30, 100, 150);
        frame("R_EMP", g_emp, 40, 130, 680, 25);
        field("F_EMP_NAME", emp_name, 50, 132, 150);
        field("F_SALARY", salary, 210, 132, 120, money);
        field("F_BONUS", bonus, 340, 132, 120, money);
        field("F_PAY", pay, 470, 132, 120, money);
        // A total's mask is eight characters longer than the amounts': it starts eight
        // characters to their left, so that both end in one column.
        field("F_JOB_PAY", job_pay, 390, 170, 180, total);
        field("F_DEPT_PAY", dept_pay, 390, 220, 180, total);
        field("F_REPORT_PAY", report_pay, 390, 270, 180, total);

        // At the foot of every page its total, under the amounts, and "page n of m".
        // Each word and number keeps a blank's width from the next, so that the line reads
        // "page 1 of 4" in character cells too, where a word fills its box.
        // "page 10000 of 21000" still fits: the page numbers' fields hold five digits, and
        // the line ends inside the eighty columns of a character-mode page.
        const uint32_t margin = DEF_PLACE_ALL;
        field("F_PAGE_PAY", page_pay, 390, 1060, 180, total, margin);
        words("B_PAGE", "page", 580, 1060, 60, margin);
        field("F_PAGE_NUMBER", 10, 640, 1060, 50, nullptr, margin);
        words("B_OF", "of", 700, 1060, 40, margin);
        field("F_TOTAL_PAGES", 12, 740, 1060, 50, nullptr, margin);

        // The margin of every page, placed on the page where the body starts half an inch in:
        // the title and the column headings above the departments, each heading ending where
        // its column's amounts end (a mask's characters, ten to the inch). Every word's box
        // holds a blank after it, as a word fills its box in character cells.
        words("B_TITLE", "Employee pay by department and job", 60, 40, 360, margin);
        words("B_EMPLOYEE", "Employee", 100, 80, 90, margin);
        words("B_SALARY", "Salary", 280, 80, 70, margin);
        words("B_BONUS", "Bonus", 420, 80, 60, margin);
        words("B_PAY", "Pay", 570, 80, 40, margin);
        words("B_PAGE_PAY", "page total", 280, 1060, 110, margin);
        // Each total has its label before it.
        words("B_JOB_PAY", "job total", 290, 170, 100, 0);
        words("B_DEPT_PAY", "department total", 220, 220, 170, 0);
        words("B_REPORT_PAY", "report total", 260, 270, 130, 0);

        defhandle *layout_handle = lock<defobj_module>(module)->layout;
        unlock(module);
        auto *layout = lock<defobj_layout>(layout_handle);
        layout->units = DEFUNIT_INCH;
        layout->page_wid = at(850);
        layout->page_hgt = at(1100);
        layout->body_wid = at(750);
        layout->body_hgt = at(1000);
        // The body at the page's top left corner, where the report's objects were placed
        // (a new report centres its default body).
        auto *origin = lock<int32_t>(layout->panel_origins);
        origin[0] = origin[1] = 0;
        unlock(layout->panel_origins);
        unlock(layout_handle);
    }
};

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.rex [TEMPORARY-FOLDER]\n", argv[0]);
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
    int status = 1;
    if (rosini(ctx, &o) == 1) {
        rc->store_context = ctx;
        Builder b{rc, defmod_new(rc, "DEMO", 1)};
        if (b.module) {
            b.build();
            if (defmod_write_text_file(rc, ctx, b.module, argv[1], argc > 2 ? argv[2] : "/tmp") == 1)
                status = 0;
            defmod_free(rc, b.module);
        }
        rostrm(ctx);
    }
    if (status)
        std::fprintf(stderr, "%s: the definition could not be written (message %u)\n", argv[0], rc->pending_code);
    utcnd(ctx);
    run_context_destroy(rc);
    return status;
}
