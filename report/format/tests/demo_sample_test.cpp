// The demo report of samples/ formatted in character mode (80 x 66) on the demo database in
// SQLite and PostgreSQL: its definition read from the text definition file, its run-time
// layout turned into the formatter's objects, its nested repeating frames fed by the engine.
// The recorded placement equals the reviewed lists demo_sample_*.golden, and on every page the
// page total in the margin equals the database's sum over the employees the page shows. The
// placed texts painted into character-mode page buffers give cells equal to
// demo_sample_*_cells.golden (compared with diff).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ca_plist.h"
#include "core.h"
#include "db_fixture.h"
#include "definition.h"
#include "text_definition.h"
#include "engine_records.h"
#include "format_internal.h"
#include "page.h"
#include "temporary_folder.h"
#include "ut_context.h"
#include "zelbrod.h"
#include "query_session.h"

namespace {

const std::string kSamples = std::string(QUENDAL_SOURCE_DIR) + "/samples";
// The employees' query has no ORDER BY: within a job each database sends its own order, so
// each has its list (the same placement, the rows of a job in another order).
std::string golden_path(Kind kind)
{
    return std::string(QUENDAL_TEST_DIR) + (kind == Kind::sqlite ? "/tests/demo_sample_sqlite.golden" : "/tests/demo_sample_postgres.golden");
}

std::string cells_golden_path(Kind kind)
{
    return std::string(QUENDAL_TEST_DIR) + (kind == Kind::sqlite ? "/tests/demo_sample_sqlite_cells.golden"
                                                                 : "/tests/demo_sample_postgres_cells.golden");
}

using QuerySession = rtm_query_session;

// Paints every placed text of pages 1 to `pages` into an 80 x 66 character page kept in the
// run's virtual-memory file and writes each page's rows, 80 cells and a line feed each, to the
// character output file at `path`.
void write_cell_pages(run_context *rc, int32_t pages, const std::string &path)
{
    int32_t uses = 0;
    ca_virtual_memory *vm = fmt_vm_file(rc, &uses);
    ASSERT_NE(vm, nullptr);
    chr_settings settings{};
    settings.destination = CHR_DEST_FILE;
    settings.report_direction = 1;
    chr_output *out = nullptr;
    ASSERT_EQ(chr_open_output(rc, nullptr, CHR_DEST_FILE, path.c_str(), 1, nullptr, &out), 0u);
    ASSERT_EQ(chr_open_output_file(rc, out), 0u);
    // All pages are painted first, so that each is stored compressed while the next is painted
    // and read back when it is written.
    std::vector<page_buffer *> buffers;
    struct Release {
        run_context *rc;
        std::vector<page_buffer *> &buffers;
        ~Release()
        {
            for (page_buffer *page : buffers) {
                page_release(rc, page, 0);
                page_destroy(rc, page);
            }
            page_free_block_pools(rc);
        }
    } release{rc, buffers};
    for (int32_t number = 1; number <= pages; ++number) {
        page_buffer *page = nullptr;
        ASSERT_EQ(page_buffer_create(rc, 80, 66, 2, 0, vm, &settings, &page), 0u);
        buffers.push_back(page);
        ASSERT_EQ(page_set_current(rc, page), 0u);
        for (uint32_t k = 0; k < fmt_placed_count(rc); ++k) {
            const fmt_placed *p = fmt_placed_at(rc, k);
            const uint16_t length = static_cast<uint16_t>(std::strlen(p->text));
            if (p->page != number || length == 0)
                continue;
            const chr_style_run runs[] = {{0, length}, {0, 0}};
            const chr_segment segment{reinterpret_cast<const unsigned char *>(p->text), runs};
            chr_line line{};
            line.byte_length = length;
            line.cursor = segment.text;
            line.run_left = length;
            line.width = length;
            ASSERT_EQ(chr_paint_text_lines(rc, page, &segment, &line, 1, length, 0, 1, p->x, p->y), 0u) << p->object;
        }
    }
    for (page_buffer *page : buffers) {
        ASSERT_EQ(page_set_current(rc, page), 0u);
        for (int32_t row = 0; row < page->height; ++row) {
            ASSERT_EQ(chr_write_bytes(rc, out, page_text_row(page, row), static_cast<size_t>(page->width)), 0u);
            ASSERT_EQ(chr_write_char(rc, out, '\n'), 0u);
        }
    }
    ASSERT_EQ(chr_close_output(rc, out), 0u);
}

// The formula CF_PAY (salary plus the bonus or 0), handed to the engine as the run does until
// the language bridge runs the formula's own code there.
int32_t pay_formula(run_context *, rge_report *r, rge_cache_field *field, void *)
{
    rge_cache_field *sal = rge_find_field(r, "salary"), *bonus = rge_find_field(r, "bonus");
    if (field->column->name != "CF_PAY" || sal->binding.indicator != 0)
        return 0;
    uint8_t zero[CORE_NUMBER_SIZE];
    size_t zero_length = 0;
    core_number_from_int32(0, zero, &zero_length);
    const bool no_bonus = bonus->binding.indicator != 0;
    size_t n = 0;
    if (int e = core_number_add(sal->buffer.data(), sal->binding.value_length, no_bonus ? zero : bonus->buffer.data(),
                                no_bonus ? zero_length : bonus->binding.value_length, field->buffer.data(), &n))
        return e;
    field->binding.value_length = static_cast<uint32_t>(n);
    field->binding.indicator = 0;
    return 0;
}

// A compiled mask kept for the life of the run.
struct MaskOwner {
    run_context *rc;
    fmask_compiled mask{};
    ~MaskOwner() { fmask_free_compiled(rc, &mask); }
};

// The run-time layout as the formatter's objects, in character cells: design positions (in
// layout units of an 8.5 by 11 inch page) scaled to 80 columns and 66 lines; enclosed objects
// flow in the order of their lines and columns, each starting below the one before it unless
// it shares that one's line.
struct CharacterLayout {
    rtm_model *model;
    rge_report *report;
    run_context *rc;
    int64_t page_wid, page_hgt;
    std::vector<std::unique_ptr<fmt_lobj>> objects;
    std::vector<std::unique_ptr<std::vector<fmt_lobj *>>> child_lists;
    std::vector<std::unique_ptr<fmt_engine_records>> adapters;
    std::vector<std::unique_ptr<MaskOwner>> masks;
    std::map<const rtm_column *, rge_cache_field *> cache_of;
    std::vector<rge_cache_field *> totals;
    int32_t anchored = 0;  // objects anchored to another object

    int32_t col(int64_t v) const { return static_cast<int32_t>((v * 80 + page_wid / 2) / page_wid); }
    int32_t row(int64_t v) const { return static_cast<int32_t>((v * 66 + page_hgt / 2) / page_hgt); }

    fmt_lobj *convert(const rti_instance &i, rge_instance *parent_instance, int32_t parent_col);
    ~CharacterLayout()
    {
        for (auto &o : objects)
            if (o->kind == LOBJ_TEXT)
                text_free_segments(rc, o->segments, o->segment_count);
    }
};

fmt_lobj *CharacterLayout::convert(const rti_instance &i, rge_instance *parent_instance, int32_t parent_col)
{
    auto owned = std::make_unique<fmt_lobj>();
    fmt_lobj *o = owned.get();
    objects.push_back(std::move(owned));
    o->name = i.name.empty() ? "M_REGION" : i.name.c_str();
    const int32_t c0 = col(i.x), r0 = row(i.y);
    o->width = std::max(1, col(i.x + i.width) - c0);
    o->height = std::max(1, row(i.y + i.height) - r0);
    o->x = c0 - parent_col;
    o->alignment = ALIGN_LEFT;
    rge_instance *instance = parent_instance;
    switch (i.type) {
    case RTI_REPEATING_FRAME: {
        o->kind = LOBJ_REPEATING_FRAME;
        o->horizontal = o->vertical = SIZE_VARIABLE;
        rge_group *group = nullptr;
        for (rge_group *g : report->groups)
            if (g->model == i.group)
                group = g;
        EXPECT_EQ(rge_instance_create(report, group, parent_instance, &instance), 0);
        std::vector<rge_cache_field *> fields;
        for (auto &f : report->fields)
            if (f->column->group == i.group && !rge_is_summary(f->column))
                fields.push_back(f.get());
        auto adapter = std::make_unique<fmt_engine_records>();
        fmt_engine_records_init(adapter.get(), rc, report, instance, fields, totals);
        o->records = &adapter->records;
        adapters.push_back(std::move(adapter));
        break;
    }
    case RTI_FRAME:
        o->kind = LOBJ_FRAME;
        o->horizontal = o->vertical = SIZE_VARIABLE;
        break;
    case RTI_TEXT: {
        o->kind = LOBJ_TEXT;
        o->horizontal = o->vertical = SIZE_FIXED;
        o->segment_count = static_cast<uint16_t>(i.lines.size());
        o->segments = static_cast<txt_segment *>(rc->ca->allocate(rc->ca, i.lines.size() * sizeof(txt_segment)));
        for (size_t k = 0; k < i.lines.size(); ++k)
            EXPECT_EQ(txt_segment_make(rc, &o->segments[k], i.lines[k].text.data(), i.lines[k].text.size(), nullptr), 0u);
        break;
    }
    case RTI_FIELD: {
        o->kind = LOBJ_FIELD;
        o->horizontal = SIZE_FIXED;
        o->vertical = SIZE_FIXED;
        o->source = i.source;
        o->source_kind = SRC_COLUMN;
        for (const rti_page_number &p : model->layout.page_numbers)
            if (p.field == i.name)
                o->source_kind = p.total ? SRC_TOTAL_PAGES : SRC_PAGE_NUMBER;
        if (i.source && rge_is_summary(i.source) && !i.source->group)
            o->source_kind |= SRC_LATE;  // a page's own total: known once the page is placed
        if (i.source)
            o->group = i.source->group;
        const rtm_defobj *definition = model->def->find(i.item_id);
        if (definition && definition->t("MASK")) {
            auto mask = std::make_unique<MaskOwner>();
            mask->rc = rc;
            int32_t valid = 0;
            EXPECT_EQ(fmask_compile(rc, definition->t("MASK"), &mask->mask, &valid), 0u);
            EXPECT_EQ(valid, 1);
            o->mask = &mask->mask;
            masks.push_back(std::move(mask));
        }
        break;
    }
    default:
        o->kind = i.type;
        break;
    }
    // Enclosed objects by line, then column; each one's gap is counted from the bottom of the
    // one before it.
    std::vector<const rti_instance *> order;
    for (const auto &c : i.contents)
        order.push_back(c.get());
    std::stable_sort(order.begin(), order.end(), [&](const rti_instance *a, const rti_instance *b) {
        return std::make_pair(row(a->y), col(a->x)) < std::make_pair(row(b->y), col(b->x));
    });
    // An object the layout ordering hangs on another one (pushed down or to the right when
    // that one grows) is anchored to it: its top left corner at its design distance from that
    // one's bottom left or top right corner.
    auto list = std::make_unique<std::vector<fmt_lobj *>>();
    std::map<uint32_t, std::pair<const rti_instance *, fmt_lobj *>> converted;
    int32_t cursor = r0;
    for (const rti_instance *c : order) {
        fmt_lobj *child = convert(*c, instance, c0);
        const int32_t top = row(c->y);
        child->y = top - cursor;
        cursor = top + child->height;
        auto links = model->def->placement.find(c->item_id);
        auto owner = links == model->def->placement.end() ? converted.end() : converted.find(links->second.owner);
        if (c->role == 1 && owner != converted.end()) {
            const rti_instance &p = *owner->second.first;
            const bool down = c->y >= p.y + p.height;
            child->anchor_parent = owner->second.second;
            child->parent_anchor[0] = down ? 0 : 1;
            child->parent_anchor[1] = down ? 3 : 2;
            child->parent_offset[0] = col(c->x) - (down ? col(p.x) : col(p.x + p.width));
            child->parent_offset[1] = top - (down ? row(p.y + p.height) : row(p.y));
            ++anchored;
        }
        converted[c->item_id] = {c, child};
        list->push_back(child);
    }
    o->children = list->data();
    o->child_count = static_cast<uint16_t>(list->size());
    child_lists.push_back(std::move(list));
    return o;
}

struct PageHook {
    rge_report *report;
    rtm_column *page_total;
    std::map<int32_t, std::string> totals;  // the value each page's total field showed
};

// A page is placed: its total as the page's field took it is kept, and the engine stores the
// page's results and starts them again for the next page.
int32_t page_end(run_context *rc, void *user, int32_t page)
{
    auto *hook = static_cast<PageHook *>(user);
    char text[100];
    const int k = core_number_to_text(hook->page_total->value.data(), hook->page_total->value_length, text);
    hook->totals[page] = std::string(text + 100 - k, static_cast<size_t>(k));
    if (int32_t e = rgsum_complete_level(rc, hook->report, nullptr, RGL_PAGE))
        return e;
    return rggrp_visit_level_columns(rc, hook->report, nullptr, RGL_PAGE, static_cast<uint16_t>(page + 1));
}

std::string number_text(const std::string &text)
{
    std::string digits;
    for (char ch : text)
        if (ch != ',' && ch != ' ')
            digits += ch;
    return digits;
}

// Two amounts are equal as numbers.
bool same_amount(const std::string &a, const std::string &b)
{
    uint8_t x[CORE_NUMBER_SIZE], y[CORE_NUMBER_SIZE];
    size_t xn = 0, yn = 0, used = 0;
    const std::string ta = number_text(a), tb = number_text(b);
    if (core_text_to_number(ta.data(), ta.size(), x, &xn, &used) || core_text_to_number(tb.data(), tb.size(), y, &yn, &used))
        return false;
    return core_number_compare(x, xn, y, yn) == 0;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// An amount's text under a mask.
std::string masked(run_context *rc, const std::string &amount, const char *mask_text, uint16_t width)
{
    uint8_t v[CORE_NUMBER_SIZE];
    size_t n = 0, used = 0;
    if (core_text_to_number(amount.data(), amount.size(), v, &n, &used))
        return "?";
    MaskOwner mask{rc};
    int32_t valid = 0;
    fmask_compile(rc, mask_text, &mask.mask, &valid);
    uint32_t capacity = 0;
    char *buffer = nullptr;
    std::string out = "?";
    if (fmask_format_value(rc, v, static_cast<uint16_t>(n), width, width, &mask.mask, &capacity, &buffer) == 0 && buffer)
        out = buffer;
    fmt_free(rc, buffer);
    return out;
}

class DemoSample : public DbTest {};

TEST_P(DemoSample, CharacterModePlacementEqualsTheReviewedListAndPageTotalsTheDatabasesSums)
{
    if (GetParam() == Kind::sqlite) {
        ASSERT_EQ(std::system((std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + database_.substr(7) + "' >/dev/null").c_str()), 0);
    } else {
        const std::string psql = "psql -X -q -A -t -v ON_ERROR_STOP=1 \"" + base_ + " dbname=" + pgdb_ + "\" ";
        ASSERT_EQ(std::system((psql + "-f '" + kSamples + "/demo.sql' >/dev/null").c_str()), 0);
    }
    Session db;
    ASSERT_EQ(db.logon(connect()), 0) << db.error();
    struct MaskRun {
        run_context *rc = run_context_create(1);
        ~MaskRun() { run_context_destroy(rc); }
    } masks;

    // One formatting run of the demo report; with reset, the margin's page number and total
    // pages count the pages of each department's record. Gives the placed texts and each
    // page's total as its field took it.
    struct Entry {
        int32_t page;
        std::string object;
        int32_t x, y;
        std::string text;
    };
    auto format_demo = [&](bool reset, std::vector<Entry> &entries, std::map<int32_t, std::string> &totals,
                           int32_t &pages, const std::string &cells) {
        struct Run {
            run_context *rc = run_context_create(1);
            ~Run()
            {
                fmt_finish_run(rc, 1);
                run_context_destroy(rc);
            }
        } run;
        run_context *rc = run.rc;
        TemporaryFolder folder("format-demo");
        rtm_definition def;
        ASSERT_EQ(rtm_definition_read_text(rc, kSamples + "/demo.rex", folder.path().string(), def), 0);
        // The formula's compiled code would name the columns it reads: salary and bonus.
        for (auto &[id, o] : def.objects)
            if (o.kind == DEFK_PROGRAM_UNIT && o.name == "CF_PAYFORMULA")
                o.reads = {11, 12};
        QuerySession qm;
        ASSERT_TRUE(qm.logon(connect()));
        rc->connect_string = "unused";
        std::unique_ptr<rtm_model> model;
        ASSERT_EQ(rtm_build_runtime_model(rc, def, qm.build_settings(), model), 0);
        std::unique_ptr<rge_report> report;
        ASSERT_EQ(rge_report_create(rc, model.get(), folder.path().c_str(), report), 0);
        report->formula = pay_formula;
        ASSERT_EQ(rge_defer_field(report.get(), rge_find_field(report.get(), "CS_PAGE_PAY"), RGL_PAGE, nullptr), 0);
        ASSERT_EQ(rggrp_visit_level_columns(rc, report.get(), nullptr, RGL_PAGE, 1), 0);

        CharacterLayout layout{model.get(), report.get(), rc, def.layout.page_wid, def.layout.page_hgt, {}, {}, {}, {}, {}, {}, 0};
        for (auto &f : report->fields)
            if (rge_is_summary(f->column))
                layout.totals.push_back(f.get());
        fmt_lobj *body = layout.convert(*model->layout.regions[0], nullptr, 0);
        fmt_lobj *margin = layout.convert(*model->layout.regions[1], nullptr, 0);
        // The totals below the records hang on the repeating frames above them.
        EXPECT_GT(layout.anchored, 0);
        // The body keeps to its own area: the lines above the margin's.
        body->vertical = SIZE_FIXED;
        body->height = layout.row(def.layout.body_hgt);
        // The run lets go of the layout's objects before they go.
        struct Finish {
            run_context *rc;
            ~Finish() { fmt_finish_run(rc, 1); }
        } finish{rc};
        PageHook hook{report.get(), rge_find_field(report.get(), "CS_PAGE_PAY")->column, {}};
        fmt_report r{};
        r.body = body;
        r.margin = margin;
        r.width = 80;
        r.height = 66;
        r.panels_across = r.panels_down = 1;
        r.user = &hook;
        r.page_end = page_end;

        if (reset) {
            const fmt_lobj *department = nullptr;
            for (auto &o : layout.objects)
                if (std::string(o->name) == "R_DEPT")
                    department = o.get();
            for (auto &o : layout.objects)
                if (o->source_kind & (SRC_PAGE_NUMBER | SRC_TOTAL_PAGES))
                    o->page_reset = department;
        }

        fmt_state *state = nullptr;
        ASSERT_EQ(fmt_start_run(rc, 0, &r, DEST_FILE, &state), 0u);
        ASSERT_EQ(fmt_format_next_page(rc, -1, &pages), 0u);
        for (uint32_t k = 0; k < fmt_placed_count(rc); ++k) {
            const fmt_placed *p = fmt_placed_at(rc, k);
            entries.push_back(Entry{p->page, p->object, p->x, p->y, p->text});
        }
        totals = hook.totals;
        if (!cells.empty())
            write_cell_pages(rc, pages, cells);
    };

    TemporaryFolder folder("format-demo-cells");
    const std::string cells = (folder.path() / "cells.txt").string();
    std::vector<Entry> entries;
    std::map<int32_t, std::string> totals;
    int32_t pages = 0;
    format_demo(false, entries, totals, pages, cells);
    ASSERT_GT(pages, 0);
    std::ostringstream placed;
    std::map<int32_t, std::vector<std::string>> names;
    std::map<int32_t, std::string> page_totals, total_pages;
    for (const Entry &p : entries) {
        placed << p.page << '|' << p.object << '|' << p.x << '|' << p.y << '|' << p.text << '\n';
        if (p.object == "F_EMP_NAME")
            names[p.page].push_back(p.text);
        else if (p.object == "F_PAGE_PAY")
            page_totals[p.page] = p.text;
        else if (p.object == "F_TOTAL_PAGES")
            total_pages[p.page] = p.text;
    }
    std::ifstream golden_file(golden_path(GetParam()));
    std::stringstream golden;
    golden << golden_file.rdbuf();
    if (std::getenv("QUENDAL_WRITE_GOLDEN"))
        std::ofstream(golden_path(GetParam())) << placed.str();
    // The first line that differs, so that a failure reads short.
    const std::vector<std::string> got = lines_of(placed.str()), want = lines_of(golden.str());
    for (size_t k = 0; k < std::max(got.size(), want.size()); ++k) {
        const std::string g = k < got.size() ? got[k] : "<end>", w = k < want.size() ? want[k] : "<end>";
        if (g != w) {
            ADD_FAILURE() << "line " << k + 1 << " of " << golden_path(GetParam()) << ": " << w << "; placed: " << g;
            break;
        }
    }

    // Every employee once, and each page's total is the database's sum over its employees: the
    // value the field was given is compared, and its text is that value under the totals' mask.
    size_t shown = 0;
    ASSERT_EQ(static_cast<int32_t>(names.size()), pages);
    for (const auto &[page, list] : names) {
        shown += list.size();
        std::string in;
        for (const std::string &n : list)
            in += (in.empty() ? "'" : ", '") + n + "'";
        const std::string sum = db.one("select sum(salary + coalesce(bonus, 0)) from emp where name in (" + in + ")");
        EXPECT_TRUE(same_amount(totals[page], sum)) << "page " << page << ": " << totals[page] << " against " << sum;
        EXPECT_EQ(page_totals[page], masked(masks.rc, totals[page], "9,999,999,990.00", 17)) << page;
        EXPECT_EQ(total_pages[page], std::to_string(pages));
    }
    EXPECT_EQ(shown, 124u);

    // The same pages as character cells, against the reviewed cells with diff.
    if (std::getenv("QUENDAL_WRITE_GOLDEN"))
        std::filesystem::copy_file(cells, cells_golden_path(GetParam()), std::filesystem::copy_options::overwrite_existing);
    const std::string diff = "diff -u " + cells_golden_path(GetParam()) + " " + cells;
    EXPECT_EQ(std::system(diff.c_str()), 0) << diff;

    // Again with the margin's "page n of m" reset by the departments: the count starts again on
    // the page after a department's record ends (where its total is placed), and m is the count
    // on the page where the record the page began with ends. Everything else is placed as
    // before.
    std::set<int32_t> ends;
    for (const Entry &p : entries)
        if (p.object == "F_DEPT_PAY")
            ends.insert(p.page);
    std::vector<Entry> by_department;
    std::map<int32_t, std::string> department_totals;
    int32_t department_pages = 0;
    format_demo(true, by_department, department_totals, department_pages, "");
    ASSERT_EQ(department_pages, pages);
    ASSERT_EQ(by_department.size(), entries.size());
    std::map<int32_t, int32_t> n;
    for (int32_t page = 1; page <= pages; ++page)
        n[page] = page == 1 || ends.count(page - 1) ? 1 : n[page - 1] + 1;
    bool restarted = false;
    for (size_t k = 0; k < entries.size(); ++k) {
        const Entry &before = entries[k], &now = by_department[k];
        const int32_t page = now.page;
        if (now.object == "F_PAGE_NUMBER") {
            EXPECT_EQ(now.text, std::to_string(n[page])) << "page " << page;
            restarted = restarted || n[page] != page;
        } else if (now.object == "F_TOTAL_PAGES") {
            EXPECT_EQ(now.text, std::to_string(n[*ends.lower_bound(page)])) << "page " << page;
        } else {
            EXPECT_EQ(now.text, before.text) << now.object << " on page " << page;
        }
        EXPECT_EQ(now.object, before.object);
        EXPECT_EQ(now.page, before.page);
    }
    EXPECT_TRUE(restarted);  // some department ends before the last page
}

INSTANTIATE_TEST_SUITE_P(Databases, DemoSample, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

} // namespace
