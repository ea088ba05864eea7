// The report's own run behind run control's output seam. In order:
//   1. the definition view is read back from the record store run control imported the
//      report's text definition file into, or the file is run into a store in a private
//      folder first (prt_read_definition);
//   2. the run-time model is built over the run's own logon, so that ONSUCCESS and ONFAILURE
//      end the transaction the report's queries ran in;
//   3. the engine's run-time report is made; formula columns run their units through the
//      run's language environment, and one walk of the groups keeps every record with its
//      values (walk_group);
//   4. the layout instances become the formatter's layout objects, each repeating frame fed
//      by the kept records of its group (Source);
//   5. the formatter runs in character cells and its recorded pages are drawn by the PDF
//      writer into a file beside DESNAME, which takes DESNAME's place only on success.
#include "report_run.h"
#include "report_definition.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <strings.h>


#include "bridge.h"
#include "core.h"
#include "definition.h"
#include "definition_view.h"
#include "engine.h"
#include "format.h"
#include "pdf_writer.h"
#include "query_session.h"
#include "run_model.h"
#include "runctl.h"
#include "ut_context.h"

namespace {

// Character cells of the run: ten across and six down to the inch of 8192 layout units.
constexpr int64_t kUnitsPerInch = 8192;
constexpr int64_t kCellsAcross = 10, kCellsDown = 6;

int32_t cells_x(int64_t units) { return static_cast<int32_t>((units * kCellsAcross + kUnitsPerInch / 2) / kUnitsPerInch); }
int32_t cells_y(int64_t units) { return static_cast<int32_t>((units * kCellsDown + kUnitsPerInch / 2) / kUnitsPerInch); }

int32_t fail(run_context *rc, int32_t code)
{
    if (rc->pending_flags & ERR_PENDING_SET)
        err_report_pending(rc);
    else if (caxernerrors(rc->ca) > 0)
        fmt_report_error_stack(rc, -1);
    return code;
}

// A private folder for the record store and the data cache, removed with the run.
struct WorkFolder {
    std::string path;
    WorkFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quendal-run.XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path = pattern;
    }
    ~WorkFolder()
    {
        if (!path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
};

// The output is written in a private folder beside DESNAME under DESNAME's own base name
// (the document's title), and renamed over DESNAME once the run has succeeded.
struct OutputFolder {
    std::string folder, file;
    bool make(const char *desname)
    {
        const std::filesystem::path target(desname);
        std::string pattern = (target.parent_path() / ".quendal-out.XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return false;
        folder = pattern;
        file = (std::filesystem::path(folder) / target.filename()).string();
        return true;
    }
    ~OutputFolder()
    {
        if (!folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }
};

std::string report_file(const char *name)
{
    std::string file = name ? name : "";
    if (!std::filesystem::exists(file) && std::filesystem::exists(file + ".rex"))
        file += ".rex";
    return file;
}

std::string lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// ---- Formulas ---------------------------------------------------------------------------
// The columns each formula reads, by their reference ids: the language environment does not
// report a unit's bind usage yet, so the unit's source names them (":name").
void prepare_formulas(rtm_definition &def)
{
    std::map<std::string, int32_t> references;
    for (auto &[id, o] : def.objects)
        if (o.kind == DEFK_COLUMN)
            references[lower(o.name)] = static_cast<int32_t>(o.n("DEREF_ID"));
    for (auto &[id, o] : def.objects) {
        if (o.kind != DEFK_COLUMN || !o.formula_unit)
            continue;
        rtm_defobj *unit = def.find(o.formula_unit);
        if (!unit || !unit->t("QROLFID_ST"))
            continue;
        const std::string source = unit->t("QROLFID_ST");
        unit->reads.clear();
        for (size_t p = source.find(':'); p != std::string::npos; p = source.find(':', p + 1)) {
            size_t end = p + 1;
            while (end < source.size() && (std::isalnum(static_cast<unsigned char>(source[end])) || source[end] == '_'))
                ++end;
            auto ref = references.find(lower(source.substr(p + 1, end - p - 1)));
            if (ref != references.end())
                unit->reads.push_back(ref->second);
        }
    }
}

// ---- Records ----------------------------------------------------------------------------
// A group's summaries complete only once its record's children are drained, after the
// formatter would have placed the record's own fields; and a record that moves to the next
// page must give its inner records again, which the engine's walk cannot. So one walk of the
// engine keeps every record with its values, summaries as they stand once it is drained, and
// the formatter's record sources replay that tree.
struct Value {
    rtm_column *column;
    std::vector<uint8_t> bytes;
    uint8_t null;
};
struct Node {
    std::vector<Value> values;
    std::map<rge_group *, std::vector<Node>> children;
};

int32_t walk_group(run_context *rc, rge_report *r, rge_group *g, rge_instance *parent, std::vector<Node> &out)
{
    rge_instance *instance = nullptr;
    if (int32_t e = rge_instance_create(r, g, parent, &instance))
        return e;
    std::vector<rge_group *> children;
    for (rge_group *c : r->groups)
        if (c->model && c->model->parent == g->model)
            children.push_back(c);
    std::vector<rge_cache_field *> fields;
    for (auto &f : r->fields)
        if (f->owner == g)
            fields.push_back(f.get());
    for (;;) {
        uint8_t more = 0;
        if (int32_t e = rgnext(rc, instance, &more))
            return e;
        if (!more)
            return 0;
        Node node;
        for (rge_group *c : children)
            if (int32_t e = walk_group(rc, r, c, instance, node.children[c]))
                return e;
        for (rge_cache_field *f : fields) {
            Value v{f->column, {}, 0};
            if (int32_t e = rgcol_get_value(rc, r, f, instance, &v.bytes, &v.null))
                return e;
            node.values.push_back(std::move(v));
        }
        out.push_back(std::move(node));
    }
}

// The records of one repeating frame: the children, under its group, of the record current in
// the enclosing frame's source (the top records without one).
struct Source {
    fmt_records records{next, save, restore, this};
    Source *parent = nullptr;
    rge_group *group = nullptr;
    const std::vector<Node> *top = nullptr;
    const std::vector<Node> *list = nullptr;
    const Node *current = nullptr;
    size_t index = 0;
    // Every read counts, so that an inner source starts its list over when its parent's record
    // is read again (given back when it did not fit, then read on the next page).
    uint64_t reads = 0;
    uint64_t parent_reads = ~uint64_t{0};
    struct Position {
        const std::vector<Node> *list;
        const Node *current;
        size_t index;
        uint64_t parent_reads;
    };
    std::vector<Position> saved;

    const std::vector<Node> *records_now() const
    {
        if (!parent)
            return top;
        if (!parent->current)
            return nullptr;
        auto it = parent->current->children.find(group);
        return it == parent->current->children.end() ? nullptr : &it->second;
    }
    static int32_t next(run_context *, void *user)
    {
        auto *self = static_cast<Source *>(user);
        const std::vector<Node> *now = self->records_now();
        const uint64_t parent_reads = self->parent ? self->parent->reads : 0;
        if (now != self->list || parent_reads != self->parent_reads) {
            self->list = now;
            self->index = 0;
            self->parent_reads = parent_reads;
        }
        if (!self->list || self->index >= self->list->size())
            return 0;
        self->current = &(*self->list)[self->index++];
        ++self->reads;
        for (const Value &v : self->current->values) {
            v.column->value = v.bytes;
            v.column->value_length = static_cast<uint32_t>(v.bytes.size());
            v.column->null_indicator = v.null ? 255 : 0;
        }
        return 1;
    }
    static int64_t save(run_context *, void *user)
    {
        auto *self = static_cast<Source *>(user);
        self->saved.push_back(Position{self->list, self->current, self->index, self->parent_reads});
        return static_cast<int64_t>(self->saved.size() - 1);
    }
    static void restore(run_context *, void *user, int64_t state)
    {
        auto *self = static_cast<Source *>(user);
        const Position &p = self->saved[static_cast<size_t>(state)];
        self->list = p.list;
        self->current = p.current;
        self->index = p.index;
        self->parent_reads = p.parent_reads;
    }
};

// ---- Layout objects ---------------------------------------------------------------------
struct Layout {
    run_context *rc;
    rge_report *report;
    const rtm_definition *def;
    const std::map<rge_group *, std::vector<Node>> &top;
    const std::vector<rti_page_number> &page_numbers;
    std::vector<std::unique_ptr<fmt_lobj>> objects;
    std::vector<std::unique_ptr<std::vector<fmt_lobj *>>> child_lists;
    std::vector<std::unique_ptr<Source>> sources;
    std::vector<std::unique_ptr<fmask_compiled>> masks;
    std::vector<std::pair<txt_segment *, uint16_t>> texts;
    std::vector<std::string> names;

    ~Layout()
    {
        for (auto &m : masks)
            fmask_free_compiled(rc, m.get());
        for (auto &[segments, count] : texts)
            text_free_segments(rc, segments, count);
    }

    fmt_lobj *convert(const rti_instance &i, const rti_instance *parent, Source *enclosing, rtm_group *group)
    {
        auto object = std::make_unique<fmt_lobj>();
        fmt_lobj *o = object.get();
        objects.push_back(std::move(object));
        o->name = i.name.c_str();
        o->horizontal = o->vertical = SIZE_VARIABLE;
        o->width = std::max(1, cells_x(i.width));
        o->height = std::max(1, cells_y(i.height));
        o->x = parent ? std::max(0, cells_x(i.x - parent->x)) : cells_x(i.x);
        o->alignment = ALIGN_LEFT;
        o->group = i.type == RTI_REPEATING_FRAME ? i.group : group;
        const rtm_defobj *d = def->find(i.item_id);
        Source *inner = enclosing;
        switch (i.type) {
        case RTI_REPEATING_FRAME: {
            o->kind = LOBJ_REPEATING_FRAME;
            auto source = std::make_unique<Source>();
            for (rge_group *candidate : report->groups)
                if (candidate->model == i.group)
                    source->group = candidate;
            if (!source->group)
                return nullptr;
            source->parent = enclosing;
            auto it = top.find(source->group);
            source->top = it == top.end() ? nullptr : &it->second;
            inner = source.get();
            o->records = &source->records;
            sources.push_back(std::move(source));
            break;
        }
        case RTI_FIELD:
            o->kind = LOBJ_FIELD;
            o->horizontal = SIZE_FIXED;
            o->vertical = SIZE_VARIABLE;
            o->height = 1;
            if (i.source) {
                o->source_kind = SRC_COLUMN;
                o->source = i.source;
                if (i.source->value_type == 2)
                    o->alignment = ALIGN_RIGHT;
            }
            for (const rti_page_number &p : page_numbers)
                if (p.field == i.name)
                    o->source_kind = p.total ? SRC_TOTAL_PAGES : SRC_PAGE_NUMBER;
            if (d && d->t("MASK") && *d->t("MASK")) {
                auto mask = std::make_unique<fmask_compiled>();
                int32_t valid = 0;
                fmask_compile(rc, d->t("MASK"), mask.get(), &valid);
                if (valid)
                    o->mask = mask.get();
                masks.push_back(std::move(mask));
            }
            break;
        case RTI_TEXT: {
            o->kind = LOBJ_TEXT;
            o->horizontal = SIZE_FIXED;
            uint16_t count = static_cast<uint16_t>(i.lines.size());
            auto *segments = static_cast<txt_segment *>(std::calloc(count ? count : 1, sizeof(txt_segment)));
            for (uint16_t n = 0; n < count; ++n)
                txt_segment_make(rc, &segments[n], i.lines[n].text.data(), i.lines[n].text.size(), nullptr);
            o->segments = segments;
            o->segment_count = count;
            o->height = std::max<int32_t>(count, 1);
            texts.emplace_back(segments, count);
            break;
        }
        case RTI_FRAME:
            o->kind = LOBJ_FRAME;
            break;
        default:
            // Drawn objects have no place in character cells.
            return o->kind = LOBJ_FRAME, o->width = 1, o->height = 0, o;
        }
        // Enclosed objects in rows: top to bottom, and left to right within a row.
        std::vector<const rti_instance *> inside;
        for (const auto &c : i.contents)
            inside.push_back(c.get());
        std::stable_sort(inside.begin(), inside.end(), [](const rti_instance *a, const rti_instance *b) {
            return cells_y(a->y) != cells_y(b->y) ? cells_y(a->y) < cells_y(b->y) : a->x < b->x;
        });
        auto list = std::make_unique<std::vector<fmt_lobj *>>();
        int32_t row = parent || i.type != RTI_FRAME ? cells_y(i.y) : 0, row_bottom = row;
        for (const rti_instance *c : inside) {
            fmt_lobj *child = convert(*c, &i, inner, o->group);
            if (!child)
                return nullptr;
            const int32_t top = cells_y(c->y);
            if (!list->empty() && top == row) {
                child->beside_previous = 1;
                child->y = 0;
            } else {
                child->y = std::max(0, top - row_bottom);
                row = top;
            }
            row_bottom = std::max(row_bottom, top + child->height);
            list->push_back(child);
        }
        o->children = list->data();
        o->child_count = static_cast<uint16_t>(list->size());
        child_lists.push_back(std::move(list));
        return o;
    }
};

// ---- Pages to PDF -----------------------------------------------------------------------
int32_t write_pdf(run_context *rc, const std::string &file, int32_t pages, int32_t width, int32_t height)
{
    ca_context *memory = caxcreate(nullptr);
    pdf_writer *w = nullptr;
    uint32_t e = pdf_writer_create(memory, nullptr, nullptr, &w);
    if (!e)
        e = pdf_writer_set_name(w, file.c_str());
    const pdf_box page{0, 0, width * 72 / static_cast<int32_t>(kCellsAcross),
                       height * 72 / static_cast<int32_t>(kCellsDown)};
    const pdf_toolkit_font courier{"Courier New", 1000, 0, 4};
    const uint32_t count = fmt_placed_count(rc);
    uint32_t n = 0;
    // Every page the run formatted, a blank one too, with the texts recorded for it.
    for (int32_t number = 1; !e && number <= pages; ++number) {
        e = pdf_begin_page(w, &page, &page);
        if (e)
            break;
        pdf_set_units(w, 1800, 1, page.height);
        for (; !e && n < count && fmt_placed_at(rc, n)->page <= number; ++n) {
            const fmt_placed *p = fmt_placed_at(rc, n);
            if (p->page != number || !p->text || !*p->text)
                continue;
            pdf_font_ref font{};
            e = pdf_register_font(w, &courier, &font);
            const int32_t x = static_cast<int32_t>(p->x * kUnitsPerInch / kCellsAcross);
            const int32_t y = static_cast<int32_t>((p->y + 1) * kUnitsPerInch / kCellsDown - kUnitsPerInch / 30);
            if (!e)
                e = pdf_show_text(w, p->text, std::strlen(p->text), font, pdf_point{pdf_map_x(w, x), pdf_map_y(w, y)});
        }
        if (!e)
            e = pdf_end_page(w);
    }
    if (!e)
        e = pdf_finish_document(w);
    if (w)
        pdf_writer_destroy(w);
    caxdestroy(memory);
    if (e) {
        err_set_message_arg(rc, 0, file.c_str(), 1);
        err_report_message(rc, 1803, nullptr);
        return 1803;
    }
    return 0;
}

} // namespace

int32_t prt_report_run(run_context *rc, const run_output_request *request)
{
    // A file, or the file that run control mails; PDF is the one output built so far, so
    // another format does not start rather than be written as something else.
    if (request->destype != DEST_FILE && request->destype != DEST_MAIL) {
        err_report_message(rc, 549, nullptr);
        return 549;
    }
    if (request->desformat && *request->desformat && strcasecmp(request->desformat, "PDF") != 0) {
        err_report_message(rc, 3000, nullptr);
        return 3000;
    }
    if (!request->desname || !*request->desname) {
        err_report_message(rc, 4232, nullptr);
        return 4232;
    }
    WorkFolder folder;
    if (folder.path.empty())
        return fail(rc, 1058);
    rtm_definition def;
    // Run control has usually imported the text definition file already; its store is read
    // again rather than the file imported a second time.
    if (int32_t e = request->definition_store
                        ? rtm_definition_read(rc, request->definition_context, request->definition_store, nullptr, 0, def)
                        : prt_read_definition(rc, report_file(rc->options->report), folder.path, def))
        return fail(rc, e);
    prepare_formulas(def);

    // The model's queries run on the run's own logon, which the run logs off itself.
    rtm_query_session queries;
    queries.logon_area = static_cast<upi_logon_area *>(rc->database);

    int32_t result = 0;
    std::string output;
    OutputFolder output_folder;
    {
        std::unique_ptr<rtm_model> model;
        std::unique_ptr<rge_report> report;
        std::map<rge_group *, std::vector<Node>> records;
        if ((result = rtm_build_runtime_model(rc, def, queries.build_settings(), model)) != 0)
            result = fail(rc, result);
        else if ((result = rge_report_create(rc, model.get(), folder.path.c_str(), report)) != 0)
            result = fail(rc, result);
        qro_report_formulas formulas;
        if (!result && ((result = static_cast<int32_t>(qroenv_init_runtime(rc))) != 0 ||
                        (result = static_cast<int32_t>(qroenv_attach_formulas(rc, report.get(), &formulas))) != 0))
            result = fail(rc, result);
        if (!result) {
            if (rc->progress)
                rc->progress(rc, -1, 0);
            report->formula = qroenv_engine_formula;
            report->formula_data = &formulas;
            for (rge_group *g : report->top_groups)
                if ((result = walk_group(rc, report.get(), g, nullptr, records[g])) != 0)
                    break;
            if (result)
                result = fail(rc, result);
        }
        if (!result) {
            // Report-level summaries are complete after the walk. Page-level ones would
            // need the engine's page visits in step with the formatter's pages, which are not
            // joined yet: they stay empty rather than show the report's running value.
            for (auto &f : report->fields) {
                if (f->owner || f->op == RGO_COPY || !f->source)
                    continue;
                const rtm_defobj *d = def.find(static_cast<uint32_t>(f->column->item_id));
                if (d && d->n("RESET_ID") == 2) {
                    f->column->null_indicator = 255;
                    f->column->value_length = 0;
                    continue;
                }
                std::vector<uint8_t> value;
                uint8_t null = 0;
                if (rgcol_get_value(rc, report.get(), f.get(), nullptr, &value, &null) == 0) {
                    f->column->value = value;
                    f->column->value_length = static_cast<uint32_t>(value.size());
                    f->column->null_indicator = null ? 255 : 0;
                }
            }
            const int32_t width = cells_x(def.layout.page_wid), height = cells_y(def.layout.page_hgt);
            Layout layout{rc, report.get(), &def, records, model->layout.page_numbers, {}, {}, {}, {}, {}, {}};
            fmt_report fr{};
            fmt_lobj *regions[4] = {};
            for (int k = 0; k < 4 && !result; ++k)
                if (model->layout.regions[k] && !(regions[k] = layout.convert(*model->layout.regions[k], nullptr, nullptr, nullptr)))
                    result = fail(rc, 1814);
            if (!result) {
                fr.body = regions[0];
                fr.margin = regions[1];
                // The body is centred on the page, inside the margin.
                fr.body->x = cells_x(def.layout.page_wid - def.layout.body_wid) / 2;
                fr.body->y = cells_y(def.layout.page_hgt - def.layout.body_hgt) / 2;
                fr.body->horizontal = fr.body->vertical = SIZE_FIXED;
                fr.body->width = cells_x(def.layout.body_wid);
                fr.body->height = cells_y(def.layout.body_hgt);
                fr.width = width;
                fr.height = height;
                fr.panels_across = fr.panels_down = 1;
                fmt_state *state = nullptr;
                if (fmt_start_run(rc, 0, &fr, request->destype, &state) != 0) {
                    result = fail(rc, 1814);
                } else {
                    int32_t last = 0;
                    if (fmt_format_next_page(rc, -1, &last) != 0 || fmt_phase(rc) != FMT_COMPLETE)
                        result = fail(rc, 1814);
                    if (!result && !output_folder.make(request->desname))
                        result = fail(rc, 1803);
                    output = output_folder.file;
                    if (!result)
                        result = write_pdf(rc, output, last, width, height);
                    fmt_finish_run(rc, 1);
                }
            }
        }
    }
    // The run's language environment ends with the report's run.
    qro_bridge_destroy(rc);

    // The finished file takes DESNAME's place whole; a failed run leaves DESNAME as it was.
    if (!result && std::rename(output.c_str(), request->desname) != 0) {
        err_set_message_arg(rc, 0, request->desname, 1);
        err_report_message(rc, 1803, nullptr);
        result = 1803;
    }
    return result;
}
