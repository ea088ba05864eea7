// The report's program units compiled once, while the run-time model is built: the model's
// language side (rtm_unit_compiler) attaches the model to the module's language context,
// switches the callbacks to run mode and compiles every unit the model refers to, from its
// stored code or from its source (or, for a run of the module the designer holds, the module's
// own live units, which the run borrows and leaves); the columns each unit reads and assigns are its compiled
// bind references, with those of the units it calls. The engine's formulas and filters and
// the layout's format triggers then run the units compiled here.
//
// Entry points: qroenv_model_unit_compiler, qrounit_compile_object_unit, qrounit_forget_bind_references,
// qroenv_unit_run.
#include "bridge.h"
#include "definition.h"
#include "engine.h"
#include "run_model.h"
#include "k25_messages.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <strings.h>

namespace {

int32_t value_kind(const rtm_column *column)
{
    return column->value_type == 2 || column->value_type == 12 ? column->value_type : 1;
}

const char *type_name(int32_t kind) { return kind == 2 ? "number" : kind == 12 ? "date" : "char"; }

const rtm_column *model_column(const rtm_model *m, const char *name)
{
    for (const rtm_column *c : m->columns)
        if (strcasecmp(c->display_name.c_str(), name) == 0)
            return c;
    return nullptr;
}

// While the model compiles, a unit's bind variables are the model's columns by the names the
// report gives them, then the module's parameters; nothing is read or written before the run.
qro_model_units *units_of(void *data) { return static_cast<qro_model_units *>(data); }

int32_t compile_kind(void *data, const char *name)
{
    qro_model_units *u = units_of(data);
    if (const rtm_column *c = model_column(u->model, name))
        return value_kind(c);
    return u->parameters.kind ? u->parameters.kind(u->parameters.data, name) : 0;
}

int32_t compile_get(void *, const char *, qro_value *value)
{
    value->null = true;
    value->bytes.clear();
    return 0;
}

int32_t compile_set(void *, const char *, const qro_value &) { return 0; }

int32_t bind(void *data, run_context *rc, rtm_model &model, int32_t *previous)
{
    qro_model_units *u = units_of(data);
    qro_bridge *b = qro_bridge_of(rc);
    if (!b || (!b->session && qroenv_init_runtime(rc) != 0) || !b->session)
        return 1;
    u->model = &model;
    // Each column's reference id is its bind number, unless the session gave that number to
    // another name before: then stored code that names bind variables is compiled again.
    bool as_stored = true;
    for (const rtm_column *c : model.columns) {
        if (c->deref_id <= 0)
            continue;
        const size_t at = static_cast<size_t>(c->deref_id) - 1;
        if (b->bind_names.size() <= at)
            b->bind_names.resize(at + 1);
        std::string &name = b->bind_names[at];
        if (name.empty())
            name = c->display_name;
        else if (strcasecmp(name.c_str(), c->display_name.c_str()) != 0)
            as_stored = false;
    }
    b->bind_numbers_as_stored = as_stored;
    u->parameters = qroenv_parameter_binding(rc);
    u->binding = qro_binding{u, compile_get, compile_set, compile_kind};
    if (uint32_t e = qroenv_bind_module(rc, b->session, nullptr, &u->binding, nullptr))
        return static_cast<int32_t>(e);
    return static_cast<int32_t>(qroenv_switch_callbacks(rc, b->session, QRO_MODE_RUN, previous));
}

void restore(void *, run_context *rc, int32_t previous)
{
    qro_bridge *b = rc->bridge;
    if (!b || !b->session)
        return;
    b->bind_numbers_as_stored = false;
    // The failure that stopped the compile stays on top of the error stack across the switch.
    const int32_t kept = caxernerrors(rc->ca);
    int32_t ignored;
    qroenv_switch_callbacks(rc, b->session, previous, &ignored);
    while (caxernerrors(rc->ca) > kept)
        caxerpop(rc->ca);
}

// The unit's bind references as {reference id, access}: each number's name, the model's
// column of that name and its reference id; names of no column (the run's parameters that
// are not columns) are no column references.
void references_of(run_context *rc, const rtm_model &model, dep_progunit *unit,
                   std::vector<std::pair<int32_t, int32_t>> &out)
{
    qro_bridge *b = rc->bridge;
    deppu_request r{};
    r.mask1 = 0x80000000u;
    r.mask2 = 0x2;
    if (deppuget(rc->ca, unit, &r) != 0 || !r.bind_refs)
        return;
    for (int32_t i = 0; i < calpnitems(rc->ca, r.bind_refs); ++i) {
        auto *ref = reinterpret_cast<dep_bindref *>(calpitem(rc->ca, r.bind_refs, i));
        depbr_request q{};
        q.mask = 0x3;
        if (depbrget(rc->ca, ref, &q) != 0 || q.number < 1 || q.number > b->bind_names.size())
            continue;
        const rtm_column *c = model_column(&model, b->bind_names[q.number - 1].c_str());
        if (c && c->deref_id > 0)
            out.emplace_back(c->deref_id, static_cast<int32_t>(q.word));
    }
}

// The unit's execution context, kept in its reference for the run: a formula's with room for
// a result of its column's kind, every other unit's with a boolean answer. With RUNDEBUG its
// stops and resumes switch the callbacks (the run's debug observer). 0, or the common area's
// current error.
int32_t open_execution(run_context *rc, const qro_model_units &units, rtm_unit_ref &ref)
{
    auto run = std::make_unique<qro_formula_run>();
    const uint32_t e = ref.kind == 4 && ref.column
                           ? qroenv_formula_open(rc, value_kind(ref.column), rge_field_width(ref.column) + 1, run.get())
                           : qroenv_trigger_open(rc, run.get());
    if (e)
        return static_cast<int32_t>(e);
    depxc_request got{};
    got.mask = 0x800;
    if (depxcget(rc->ca, run->execution, &got) != 0) {
        qexec_free_trigger_record(rc, run.get());
        return static_cast<int32_t>(caxercode(rc->ca) ? caxercode(rc->ca) : 1);
    }
    if (rc->options && rc->options->rundebug && units.debug_event && units.debug_record && got.observers) {
        void *record = units.debug_record(rc);
        caob_attributes observer{};
        observer.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_CLIENT;
        observer.event_mask = DEPXC_EVENT_STOPPED | DEPXC_EVENT_RESUME | DEPXC_EVENT_DESTROYED;
        observer.callback = units.debug_event;
        observer.client = reinterpret_cast<uintptr_t>(record);
        if (!record || depobappend(rc->ca, got.observers, &observer) != 0) {
            if (record)
                rmem_free(rc, record);
            qexec_free_trigger_record(rc, run.get());
            return static_cast<int32_t>(caxercode(rc->ca) ? caxercode(rc->ca) : 1);
        }
    }
    ref.execution = run.release();
    return 0;
}

// The live unit of the module's program-unit object of the definition's unit (the same item
// id), made when the object has none yet.
dep_progunit *module_live_unit(run_context *rc, defhandle *module, uint32_t item_id)
{
    qro_bridge *b = rc->bridge;
    defhandle *object = defobj_find_by_id(rc, module, item_id);
    for (int attempt = 0; object && attempt < 2; ++attempt) {
        auto *u = static_cast<defobj_text *>(defmem_lock(rc, object));
        if (!u || u->h.kind != DEFK_PROGRAM_UNIT) {
            if (u)
                defmem_unlock(rc, object);
            return nullptr;
        }
        auto *unit = !(u->h.state & DEFS_DETACHED) ? reinterpret_cast<dep_progunit *>(u->live) : nullptr;
        defmem_unlock(rc, object);
        if (unit && b->object_units.count(unit))
            return unit;
        if (attempt == 0 && qrounit_create_from_object(rc, module, object) != 0)
            return nullptr;
    }
    return nullptr;
}

// The module's unit compiled for the run as the run's own would be: its bind variables are
// numbered afresh by the run's binding (the designer numbers them by the module's columns
// while it compiles its units), and the compile is the run's, which changes nothing the
// designer would ask to save. 0 with *out the unit or null (the module has no such unit), or
// the code reported.
uint32_t module_unit(run_context *rc, defhandle *module, const rtm_unit_ref &ref, const char *type_name,
                     dep_progunit **out)
{
    *out = nullptr;
    qro_bridge *b = rc->bridge;
    dep_progunit *unit = module_live_unit(rc, module, ref.definition->item_id);
    if (!unit)
        return (rc->pending_flags & ERR_PENDING_SET) ? (rc->pending_code ? rc->pending_code : 1) : 0;
    qrounit_forget_bind_references(rc, unit);
    int32_t previous = QRO_MODE_DESIGN, ignored = 0;
    uint32_t e = qroenv_switch_callbacks(rc, b->session, QRO_MODE_DESIGN, &previous);
    if (!e) {
        b->run_compiling = 1;
        e = deppucompile(rc->ca, unit);
        b->run_compiling = 0;
        qroenv_switch_callbacks(rc, b->session, previous, &ignored);
    }
    if (e) {
        err_report_message(rc, K25_PROGRAM_UNIT_IS_NOT_COMPILED, nullptr);
        return e;
    }
    std::string refused;
    const int32_t kind = ref.kind;
    if ((kind == 2 || kind == 4 || (kind >= 7 && kind <= 9)) &&
        !qrounit_signature_suits_object(rc, unit, kind, type_name, &refused, 0))
        return 734;
    *out = unit;
    return 0;
}

// What decides the compile of a unit from its text besides the text: its kind, owner and
// type (its generated header and tail), the character set it is read in and the session's
// settings that change how it compiles.
std::string unit_code_key(run_context *rc, int32_t kind, const std::string &owner, const char *type,
                          const char *body)
{
    depcx_request settings{};
    settings.mask0 = (1u << 29) | (1u << 30) | DEPCX_MASK1_PRESENT;
    settings.mask1 = 1u << 9;
    depcxget(rc->bridge->session, &settings);
    const esv_lang *lang = rc->ca->langp;
    std::string key = std::to_string(kind) + '\n' + std::to_string(lang ? lang->charset_id : 0) + ' ' +
                      std::to_string(lang ? lang->flags : 0) + ' ' + std::to_string(settings.convert_texts) + ' ' +
                      std::to_string(settings.flag08) + ' ' + std::to_string(settings.flag10) + '\n';
    key += owner;
    key += '\n';
    key += type ? type : "";
    key += '\n';
    key += body ? body : "";
    return key;
}

// The bind numbers of the unit's code with the names they stand for in this session; false
// when one of them names nothing.
bool bind_names_of(run_context *rc, dep_progunit *unit, std::vector<std::pair<int32_t, std::string>> *out)
{
    const std::vector<std::string> &names = rc->bridge->bind_names;
    deppu_request r{};
    r.mask1 = 0x80000000u;
    r.mask2 = 0x2;
    if (deppuget(rc->ca, unit, &r) != 0)
        return false;
    for (int32_t i = 0; r.bind_refs && i < calpnitems(rc->ca, r.bind_refs); ++i) {
        depbr_request q{};
        q.mask = 0x3;
        if (depbrget(rc->ca, reinterpret_cast<dep_bindref *>(calpitem(rc->ca, r.bind_refs, i)), &q) != 0 ||
            q.number < 1 || q.number > names.size())
            return false;
        out->emplace_back(static_cast<int32_t>(q.number), names[q.number - 1]);
    }
    return true;
}

// Whether this session gives the kept code's bind numbers the names they had where it was
// compiled.
bool names_bound_alike(run_context *rc, const std::vector<std::pair<int32_t, std::string>> &binds)
{
    const std::vector<std::string> &names = rc->bridge->bind_names;
    for (const auto &[number, name] : binds)
        if (static_cast<size_t>(number) > names.size() ||
            strcasecmp(names[static_cast<size_t>(number) - 1].c_str(), name.c_str()) != 0)
            return false;
    return true;
}

int32_t compile(void *data, run_context *rc, rtm_model &model, rtm_unit_ref &ref, rtm_compiled_unit &out)
{
    qro_model_units *units = units_of(data);
    const rtm_defobj *source = ref.definition;
    const int32_t kind = ref.column ? value_kind(ref.column) : 1;
    const qrounit_code_origin origin =
        qrounit_own_code_origin(model.def ? model.def->definition_version : 0, 1);
    dep_progunit *unit = nullptr;
    if (units->module) {
        if (uint32_t e = module_unit(rc, units->module, ref, ref.column ? type_name(kind) : nullptr, &unit))
            return static_cast<int32_t>(e);
        if (unit)
            units->borrowed.insert(unit);
    }
    if (!unit) {
        // A kept view's unit without stored code is compiled from its text once; its later
        // runs decode the code the first made, which is this program's own and current.
        const char *type = ref.column ? type_name(kind) : nullptr;
        const char *body = source->t("QROLFID_ST");
        rtm_kept_ordering *kept = source->code.empty() && model.def ? model.def->kept_ordering.get() : nullptr;
        std::string key;
        const std::vector<uint8_t> *code = &source->code;
        qrounit_code_origin from = origin;
        if (kept) {
            key = unit_code_key(rc, ref.kind, ref.owner, type, body);
            auto found = kept->units.find(key);
            if (found != kept->units.end() && names_bound_alike(rc, found->second->binds)) {
                code = &found->second->code;
                from = qrounit_own_code_origin(UINT32_MAX, 1);
            }
        }
        if (uint32_t e = qrounit_compile_object_unit(rc, ref.kind, ref.owner.c_str(), type, body, code, from, &unit))
            return static_cast<int32_t>(e);
        if (kept && code == &source->code) {
            // Code that cannot be kept is compiled again the next time, as before; its
            // failure is no failure of this run.
            const int32_t errors = caxernerrors(rc->ca);
            auto made = std::make_shared<rtm_kept_ordering::unit_code>();
            if (bind_names_of(rc, unit, &made->binds) && qrounit_encode_unit(rc, unit, 1, &made->code) == 0 &&
                !made->code.empty())
                kept->units[key] = std::move(made);
            while (caxernerrors(rc->ca) > errors)
                caxerpop(rc->ca);
        }
    }
    ref.code = unit;
    deppu_request state{};
    state.mask1 = 0x10 | 0x4000 | 0x8000 | 0x400000;
    char name[64] = "";
    state.name = name;
    state.name_length = sizeof name - 1;
    if (deppuget(rc->ca, unit, &state) != 0)
        return static_cast<int32_t>(caxercode(rc->ca) ? caxercode(rc->ca) : 1);
    out.compiled = state.compiled != nullptr;
    out.name = state.name_length < sizeof name ? std::string(name, state.name_length) : source->name;
    if (out.name.empty())
        out.name = source->name;
    references_of(rc, model, unit, out.references);
    for (int32_t i = 0; state.depends_on && i < calpnitems(rc->ca, state.depends_on); ++i)
        references_of(rc, model, reinterpret_cast<dep_progunit *>(calpitem(rc->ca, state.depends_on, i)),
                      out.called_references);
    if (!out.compiled)
        return 0;
    return open_execution(rc, *static_cast<qro_model_units *>(data), ref);
}

void release(void *data, run_context *rc, rtm_unit_ref &ref)
{
    // The units and their contexts go while their session lives; after it ended they went
    // with it. A unit of the module's objects stays theirs.
    auto *run = static_cast<qro_formula_run *>(ref.execution);
    ref.execution = nullptr;
    auto *unit = static_cast<dep_progunit *>(ref.code);
    if (rc && rc->bridge && rc->bridge->session) {
        if (run)
            qexec_free_trigger_record(rc, run);
        if (!units_of(data)->borrowed.count(unit))
            deppudestroy(rc->ca, unit);
    }
    delete run;
}

// Whether the unit holds any of its texts (code stored for a run-only report holds none of
// its body).
bool keeps_text(run_context *rc, dep_progunit *unit)
{
    deppu_request r{};
    r.mask1 = 0x1 | 0x100 | 0x400;
    if (deppuget(rc->ca, unit, &r) != 0)
        return true;
    const bool kept = (r.main_text && r.main_length) || (r.head_text && r.head_length);
    for (char *t : {r.head_text, r.main_text, r.tail_text})
        depcxtfree(rc->ca, 0, t);
    return kept;
}

}  // namespace

void qrounit_forget_bind_references(run_context *rc, dep_progunit *unit)
{
    deppu_request refs{};
    refs.mask1 = 0x80000000u;
    refs.mask2 = 0x2;
    if (deppuget(rc->ca, unit, &refs) == 0 && refs.bind_refs)
        while (calpnitems(rc->ca, refs.bind_refs) > 0) {
            depbrdestroy(rc->ca, reinterpret_cast<dep_bindref *>(calpitem(rc->ca, refs.bind_refs, -1)));
            calpdelete(rc->ca, refs.bind_refs, -1);
        }
}

uint32_t qrounit_compile_object_unit(run_context *rc, int32_t kind, const char *owner, const char *type_name,
                                     const char *body, const std::vector<uint8_t> *code,
                                     const qrounit_code_origin &origin, dep_progunit **out)
{
    *out = nullptr;
    qro_bridge *b = qro_bridge_of(rc);
    if (!b || !b->session)
        return 1;
    // Stored code comes back compiled when it is current and reads no bind variable of
    // another session, else as its texts, compiled here; without it the body is wrapped.
    dep_progunit *unit = nullptr;
    bool rebuilt = false;
    uint32_t e = 0;
    if (code && !code->empty()) {
        e = qrounit_unit_for_session(rc, code->data(), code->size(), origin, &unit, &rebuilt);
        deppu_request state{};
        state.mask1 = 0x10;
        if (!e && unit && (rebuilt || deppuget(rc->ca, unit, &state) != 0 || !state.compiled)) {
            int32_t previous = QRO_MODE_DESIGN, ignored = 0;
            if (!(e = qroenv_switch_callbacks(rc, b->session, QRO_MODE_DESIGN, &previous))) {
                e = deppucompile(rc->ca, unit);
                qroenv_switch_callbacks(rc, b->session, previous, &ignored);
            }
        }
    } else if (!(unit = qrounit_compile_trigger(rc, kind, owner ? owner : "", body ? body : "", nullptr, type_name))) {
        e = caxercode(rc->ca) ? caxercode(rc->ca) : 733;
    }
    if (e || !unit) {
        if (unit)
            deppudestroy(rc->ca, unit);
        err_report_message(rc, K25_PROGRAM_UNIT_IS_NOT_COMPILED, nullptr);
        return e ? e : 733;
    }
    // A body that declares its own function is taken as it stands: it must still suit the
    // object (734, 737, 738 reported). Format triggers and button actions are taken as they
    // compile. A run-only report's code keeps no text to read a signature from: it is taken
    // as the compile that stored it made it.
    std::string refused;
    if ((kind == 2 || kind == 4 || (kind >= 7 && kind <= 9)) && keeps_text(rc, unit) &&
        !qrounit_signature_suits_object(rc, unit, kind, type_name, &refused, 0)) {
        deppudestroy(rc->ca, unit);
        return 734;
    }
    *out = unit;
    return 0;
}

qro_formula_run *qroenv_unit_run(const rtm_unit_ref *ref)
{
    return ref ? static_cast<qro_formula_run *>(ref->execution) : nullptr;
}

rtm_unit_compiler qroenv_model_unit_compiler(qro_model_units *units)
{
    rtm_unit_compiler c;
    c.data = units;
    c.bind = bind;
    c.compile = compile;
    c.restore = restore;
    c.release = release;
    return c;
}
