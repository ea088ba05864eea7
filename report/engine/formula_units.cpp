// Formula columns of the engine through the run's language environment: a unit per formula
// column made from its program-unit object (the body wrapped as a function of the column's
// type) and compiled once the report's fields answer as bind variables, then run for each
// record with its result stored into the column's field.
//
// Entry points: qroenv_bind_report_fields, qroenv_add_formula,
// qroenv_attach_formulas, qroenv_engine_formula.
#include "bridge.h"
#include "engine.h"
#include "numdate.h"
#include "quarro_engine.h"

#include <strings.h>

#include <cstring>

namespace {

// The run-time column of that name in the report, letter case aside, or none. A database
// column's own name is what its query selects, which two queries may share and which a unit
// never names: units name a column as the report does.
rge_cache_field *rtm_find_column(rge_report *r, const char *name)
{
    for (auto &f : r->fields)
        if (f->column && strcasecmp(f->column->display_name.c_str(), name) == 0)
            return f.get();
    return nullptr;
}

// The kind of value a column holds as the bridge names it: NUMBER, DATE or character.
int32_t value_kind(const rtm_column *column)
{
    return column->value_type == 2 || column->value_type == 12 ? column->value_type : 1;
}

// The engine keeps a summary's running value in its accumulator, not in its column: a unit
// reading one gets it as the run says (a filter's, made current now).
int32_t make_current(void *data, rge_cache_field *f)
{
    auto *formulas = static_cast<qro_report_formulas *>(data);
    rge_report *r = formulas->report;
    return r ? rge_unit_reads_field(formulas->rc, r, f) : 0;
}

int32_t read_field(void *data, rge_cache_field *f, qro_value *value)
{
    if (int32_t e = make_current(data, f))
        return e;
    value->kind = value_kind(f->column);
    value->null = f->binding.indicator != 0;
    value->bytes.assign(reinterpret_cast<const char *>(f->buffer.data()), value->null ? 0 : f->binding.value_length);
    return 0;
}

// n bytes to `to`: up to 16 (most NUMBERs a formula stores per record) by overlapping word
// moves inline, longer values by memcpy.
inline void copy_short(uint8_t *to, const uint8_t *from, size_t n)
{
    if (n >= 8 && n <= 16) {
        uint64_t a, b;
        std::memcpy(&a, from, 8);
        std::memcpy(&b, from + n - 8, 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4 && n < 8) {
        uint32_t a, b;
        std::memcpy(&a, from, 4);
        std::memcpy(&b, from + n - 4, 4);
        std::memcpy(to, &a, 4);
        std::memcpy(to + n - 4, &b, 4);
    } else if (n > 16) {
        std::memcpy(to, from, n);
    } else if (n > 0) {
        // 1 to 3 bytes: the first, the middle and the last (some the same byte).
        const uint8_t first = from[0], middle = from[n / 2], last = from[n - 1];
        to[0] = first;
        to[n / 2] = middle;
        to[n - 1] = last;
    }
}

// A value into a field: cut to the field's room (2005), or null.
int32_t write_field(rge_cache_field *f, const uint8_t *bytes, size_t length, bool null)
{
    if (null) {
        rgcol_set_null(f);
        return 0;
    }
    const size_t n = length < f->buffer.size() ? length : f->buffer.size();
    copy_short(f->buffer.data(), bytes, n);
    f->binding.value_length = static_cast<uint32_t>(n);
    f->binding.indicator = 0;
    return n < length ? 2005 : 0;
}

int32_t write_field(rge_cache_field *f, const qro_value &value)
{
    return write_field(f, reinterpret_cast<const uint8_t *>(value.bytes.data()), value.bytes.size(), value.null);
}

rge_cache_field *named(void *data, const char *name)
{
    return rtm_find_column(static_cast<qro_report_formulas *>(data)->report, name);
}

// The report's parameters are no fields of the engine: a name that names no field is one of
// the module's parameters, read and written where run control keeps their values, so that a
// formula and a user exit it calls see the values the run was given.
const qro_binding &parameters(void *data) { return static_cast<qro_report_formulas *>(data)->parameters; }

int32_t get_field(void *data, const char *name, qro_value *value)
{
    if (rge_cache_field *f = named(data, name))
        return read_field(data, f, value);
    const qro_binding &p = parameters(data);
    return p.get ? p.get(p.data, name, value) : 2001;
}

int32_t set_field(void *data, const char *name, const qro_value &value)
{
    if (rge_cache_field *f = named(data, name))
        return write_field(f, value);
    const qro_binding &p = parameters(data);
    return p.set ? p.set(p.data, name, value) : 2002;
}

int32_t field_kind(void *data, const char *name)
{
    if (rge_cache_field *f = named(data, name))
        return value_kind(f->column);
    const qro_binding &p = parameters(data);
    return p.kind ? p.kind(p.data, name) : 0;
}

// A field resolved once stands for its name for the rest of the run: the report's fields
// stay where they are while its units run. A parameter resolves to no handle and is reached
// by its name.
void *resolve_field(void *data, const char *name) { return named(data, name); }

int32_t get_field_at(void *data, void *field, qro_value *value)
{
    return read_field(data, static_cast<rge_cache_field *>(field), value);
}

int32_t set_field_at(void *, void *field, const qro_value &value)
{
    return write_field(static_cast<rge_cache_field *>(field), value);
}

int32_t field_kind_at(void *, void *field) { return value_kind(static_cast<rge_cache_field *>(field)->column); }

// A field keeps its value in its buffer until the engine loads the next record.
int32_t view_field_at(void *data, void *field, const uint8_t **bytes, uint32_t *length, bool *null)
{
    auto *f = static_cast<rge_cache_field *>(field);
    if (int32_t e = make_current(data, f))
        return e;
    *null = f->binding.indicator != 0;
    *bytes = f->buffer.data();
    *length = *null ? 0 : f->binding.value_length;
    return 0;
}

// A NUMBER field's value copied as its view shows it; a field that stopped being a NUMBER, or
// holds more than a NUMBER can, is read the general way (which says what is wrong with it).
int32_t read_number_in_place(const void *handle, uint8_t *value, bool *null)
{
    const auto *f = static_cast<const rge_cache_field *>(handle);
    if (value_kind(f->column) != 2)
        return 1;
    if (f->binding.indicator != 0) {
        *null = true;
        return 0;
    }
    const uint32_t n = f->binding.value_length;
    constexpr uint32_t longest = numdate::EVN_VALUE_SIZE - 1;
    if (n > longest)
        return 1;
    value[0] = static_cast<uint8_t>(n);
    // A field with room for the longest NUMBER gives that many bytes at once (the length byte
    // says which count): one fixed copy instead of a call for a few bytes.
    if (f->buffer.size() >= longest)
        std::memcpy(value + 1, f->buffer.data(), longest);
    else
        std::memcpy(value + 1, f->buffer.data(), n);
    *null = false;
    return 0;
}

// A value the quick test does not decide (longer, negative, zero, in a buffer of fewer than
// eight bytes) tested from a counted copy, and stored as the quick one is.
[[gnu::noinline]] int32_t store_number_slowly(const rge_cache_field *f, uint8_t *room)
{
    const uint32_t n = f->binding.value_length;
    if (n > numdate::EVN_VALUE_SIZE - 1 || n > f->buffer.size())
        return 1;
    uint8_t value[numdate::EVN_VALUE_SIZE] = {static_cast<uint8_t>(n)};
    // An empty buffer has no bytes to give, nor an address to give them from.
    if (n)
        std::memcpy(value + 1, f->buffer.data(), n);
    if (!numdate::packed_form(value))
        return 1;
    room[0] = room[1] = 0;
    std::memcpy(room + 2, value, n + 1);
    return 0;
}

// A counted value of n bytes (2 to 8) moved into a slot's room as two stores that overlap, a
// word at each end, their loads first: the room may be anywhere.
template <typename Word>
void store_counted(uint8_t *room, const uint8_t *bytes, uint32_t n)
{
    Word head, tail;
    std::memcpy(&head, bytes, sizeof head);
    std::memcpy(&tail, bytes + n - sizeof tail, sizeof tail);
    room[0] = room[1] = 0;
    room[2] = static_cast<uint8_t>(n);
    std::memcpy(room + 3, &head, sizeof head);
    std::memcpy(room + 3 + n - sizeof tail, &tail, sizeof tail);
}

// A NUMBER field's value stored straight from its buffer into a variable's room, tested once
// there: a NULL, or a value in packed form, which an unconstrained variable keeps byte for
// byte. Any other value, one longer than a NUMBER or than the field's buffer, and a field that
// stopped being a NUMBER leave the room as it was and are read the general way.
int32_t store_number_in_place(const void *handle, uint8_t *room)
{
    const auto *f = static_cast<const rge_cache_field *>(handle);
    if (value_kind(f->column) != 2)
        return 1;
    if (f->binding.indicator != 0) {
        room[0] = room[1] = 0xFF;
        return 0;
    }
    // Money and counts: a positive value of one to seven digits in a buffer of eight bytes or
    // more, tested from one load and moved in two.
    const uint32_t n = f->binding.value_length;
    const uint8_t *const bytes = f->buffer.data();
    if (n - 2 > 6 || f->buffer.size() < 8)
        return store_number_slowly(f, room);
    const int quick = numdate::packed_form_short(n, bytes);
    if (quick < 0)
        return store_number_slowly(f, room);
    if (!quick)
        return 1;
    if (n >= 4)
        store_counted<uint32_t>(room, bytes, n);
    else
        store_counted<uint16_t>(room, bytes, n);
    return 0;
}

// A summary's or percentage's value is worked out when a unit reads it (make_current): those
// are read the general way.
int32_t number_reader_at(void *, void *field, qro_number_reader *reader)
{
    auto *f = static_cast<rge_cache_field *>(field);
    if (value_kind(f->column) != 2 || rge_is_computed(f))
        return 1;
    reader->read = read_number_in_place;
    reader->store = store_number_in_place;
    reader->handle = f;
    return 0;
}

const char *type_name(int32_t kind) { return kind == 2 ? "number" : kind == 12 ? "date" : "char"; }

} // namespace

qro_report_formulas::~qro_report_formulas()
{
    // The contexts go while their session lives; after it ended they went with it.
    for (auto &[field, u] : units)
        if (rc && rc->bridge && rc->bridge->session)
            qexec_free_trigger_record(rc, &u.run);
}

uint32_t qroenv_bind_report_fields(run_context *rc, rge_report *report, qro_report_formulas *formulas)
{
    qro_bridge *b = qro_bridge_of(rc);
    if (!b || !b->session)
        return 1;
    formulas->report = report;
    formulas->parameters = qroenv_parameter_binding(rc);
    formulas->binding = qro_binding{formulas,     get_field,    set_field,     field_kind,    resolve_field,
                                    get_field_at, set_field_at, field_kind_at, view_field_at, number_reader_at};
    if (uint32_t e = qroenv_bind_module(rc, b->session, nullptr, &formulas->binding, nullptr))
        return e;
    int32_t previous;
    return qroenv_switch_callbacks(rc, b->session, QRO_MODE_DESIGN, &previous);
}

uint32_t qroenv_add_formula(run_context *rc, qro_report_formulas *formulas, rge_cache_field *field,
                            const char *unit_name, const char *body, const std::vector<uint8_t> *code,
                            const qrounit_code_origin &origin)
{
    dep_progunit *compiled = nullptr;
    if (uint32_t e = qrounit_compile_object_unit(rc, 4, field->column->name.c_str(),
                                                 type_name(value_kind(field->column)), body, code, origin, &compiled))
        return e == 734 ? 1 : e;
    return qroenv_add_compiled_formula(rc, formulas, field, unit_name, compiled);
}

uint32_t qroenv_add_compiled_formula(run_context *rc, qro_report_formulas *formulas, rge_cache_field *field,
                                     const char *unit_name, dep_progunit *compiled, qro_formula_run *kept)
{
    formulas->rc = rc;
    qro_report_formulas::unit &u = formulas->units[field];
    u.unit = compiled;
    u.name = unit_name;
    if (kept && kept->execution && kept->kind == value_kind(field->column)) {
        qexec_free_trigger_record(rc, &u.run);
        u.run = std::move(*kept);
        *kept = qro_formula_run{};
        return 0;
    }
    return qroenv_formula_open(rc, value_kind(field->column), static_cast<uint32_t>(field->buffer.size()), &u.run);
}

uint32_t qroenv_attach_formulas(run_context *rc, rge_report *report, qro_report_formulas *formulas)
{
    if (uint32_t e = qroenv_bind_report_fields(rc, report, formulas))
        return e;
    const rtm_definition *def = report->model ? report->model->def : nullptr;
    for (auto &f : report->fields) {
        if (f->op != RGO_FORMULA || !def)
            continue;
        const rtm_defobj *column = def->find(static_cast<uint32_t>(f->column->item_id));
        const rtm_defobj *unit = column && column->formula_unit ? def->find(column->formula_unit) : nullptr;
        if (!unit)
            continue;
        // The unit the model compiled for the column, when the run's model compiled its units.
        const rtm_model *m = report->model;
        const int32_t at = f->column->computation;
        const rtm_unit_ref *ref =
            at >= 0 && static_cast<size_t>(at) < m->computations.size() ? m->computations[static_cast<size_t>(at)].unit_ref
                                                                        : nullptr;
        if (ref && ref->code) {
            if (uint32_t e = qroenv_add_compiled_formula(rc, formulas, f.get(), unit->name.c_str(),
                                                         static_cast<dep_progunit *>(ref->code), qroenv_unit_run(ref)))
                return e;
            continue;
        }
        const qrounit_code_origin origin = qrounit_own_code_origin(def->definition_version, 1);
        if (uint32_t e = qroenv_add_formula(rc, formulas, f.get(), unit->name.c_str(), unit->t("QROLFID_ST"),
                                            &unit->code, origin))
            return e;
    }
    int32_t previous;
    return qroenv_switch_callbacks(rc, rc->bridge->session, QRO_MODE_RUN, &previous);
}

int32_t qroenv_engine_formula(run_context *rc, rge_report *, rge_cache_field *field, void *data)
{
    auto *formulas = static_cast<qro_report_formulas *>(data);
    qro_report_formulas::unit *u = formulas->last_unit;
    if (field != formulas->last_field || !u) [[unlikely]] {
        auto at = formulas->units.find(field);
        if (at == formulas->units.end())
            return 0;
        u = &at->second;
        formulas->last_field = field;
        formulas->last_unit = u;
    }
    // The result goes from where the run keeps it straight into the column's field.
    const uint8_t *bytes;
    uint32_t length;
    bool null;
    if (u->run.kind == 2) [[likely]] {
        if (uint32_t e = qroenv_formula_run_unit(rc, &u->run, u->unit, u->name.c_str()))
            return static_cast<int32_t>(e);
        qroenv_formula_number(rc, &u->run, &bytes, &length, &null);
    } else if (uint32_t e = qroenv_formula_result(rc, &u->run, u->unit, u->name.c_str(), &bytes, &length, &null)) {
        return static_cast<int32_t>(e);
    }
    return write_field(field, bytes, length, null) == 2005 ? 1435 : 0;
}
