// The describe command: what the session knows of one object — the current namespace, the
// search path, a program unit (parameters, return type, location, state, dependencies), a
// library, a debug action, a database table or view, or a declaration where the run stopped.
#include "dea.h"
#include "dei.h"
#include "model_internal.h"

#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

namespace {

enum : uint32_t {
    NO_LIBRARY = 0x19043201u,
    NO_ACTION = 0x19043202u,
    NOTHING = 0x19043203u,
    NO_DECLARATION = 0x19043204u,
    NO_UNIT = 0x19043205u,
    NO_TABLE = 0x19043206u,
    NO_VIEW = 0x19043207u,
    TABLE_HEAD = 0x19043232u,
    COLUMNS_HEAD = 0x19043233u,
    COLUMN_LINE = 0x19043234u,
    TRIGGERS_HEAD = 0x19043235u,
    TRIGGER_LINE = 0x19043236u,
    VIEW_HEAD = 0x19043237u,
    ACTION_BREAKPOINT = 0x19043202u,
    ACTION_UNIT = 0x19043203u,
    ACTION_LINE = 0x19043204u,
    UNIT_HEAD = 0x19043205u,
    COMPILED = 0x19043206u,
    NOT_COMPILED = 0x19043207u,
    OPEN_COPIES = 0x19043208u,
    NO_OPEN_COPIES = 0x19043209u,
    DEPENDS_ON = 0x1904320Au,
    UNIT_LINE = 0x1904320Bu,
    LIBRARY_HEAD = 0x19043214u,
    ATTACHED_LIBRARY = 0x19043215u,
    OPEN_LIBRARY = 0x19043216u,
    LIBRARY_UNITS = 0x19043217u,
    LOCATION = 0x19043218u,
    DEFAULT_FILE = 0x19043219u,
    DEFAULT_DATABASE = 0x1904321Au,
    NO_LOCATION = 0x1904321Bu,
    DEPENDANTS = 0x1904321Cu,
    SEARCH_PATH = 0x1904321Du,
    ENABLED = 0x1904321Eu,
    DISABLED = 0x1904321Fu,
    TRIGGER_EACH_LINE = 0x19043220u,
    TRIGGER_ON_ENTRY = 0x19043221u,
    ACTION_TRIGGER = 0x19043222u,
    PARAMETERS = 0x19043223u,
    PARAMETER_IN = 0x19043224u,
    PARAMETER_OUT = 0x19043225u,
    PARAMETER_IN_OUT = 0x19043226u,
    RETURNS = 0x19043227u,
    NAMESPACE = 0x1904322Fu,
    NOT_MODIFIED = 0x19043230u,
    MODIFIED = 0x19043231u,
    BUILT_IN = 0x1904322Bu,
    NOT_BUILT_IN = 0x1904322Cu,
    BUILT_IN_CODE = 0x1904322Du,
    OWN_CODE = 0x1904322Eu,
    SOURCE_SIZE = 0x19043238u,
    TREE_BEYOND_CODE = 0x19043239u,
    CODE_SIZE = 0x1904323Au,
    TREE_AND_SOURCE = 0x1904323Bu,
};

constexpr uint32_t kUnitKeywords[] = {37, 28, 46, 35, 18};







uint32_t print_location(ca_context *c, dei_instance *in, ca_element *where)
{
    if (!where)
        return 0;
    cael_attributes a{};
    a.mask = CAEL_ATTR_KIND | CAEL_ATTR_CLASS | CAEL_ATTR_TEXT | CAEL_ATTR_LENGTH;
    if (caelget(c, where, &a))
        return 1;
    std::string text = a.text ? std::string(a.text, a.length) : std::string();
    dep_free(c, a.text);
    if (a.kind != CAELD_DIRECTORY && a.kind != CAELD_DATABASE)
        return dei_show(c, in, NO_LOCATION, {});
    if (text.size() > 79)
        text.resize(79);
    if (a.element_class == CAELC_REPORT && text.empty())
        text = dep_message_text(c, deiinqrocx(in), a.kind == CAELD_DIRECTORY ? DEFAULT_FILE : DEFAULT_DATABASE, 79);
    return dei_show(c, in, LOCATION, {text.c_str()});
}

uint32_t unit_lines(ca_context *c, dep_session *s, dei_instance *in, ca_list *units)
{
    for (int32_t i = 0; i < dei_count(c, units); ++i) {
        auto *u = reinterpret_cast<dep_progunit *>(calpitem(c, units, i));
        if (dei_show(c, in, UNIT_LINE, {dei_kind_name(c, s, dep_unit_kind(u)).c_str(), dea_unit_name(c, u, 31).c_str()}))
            return 1;
    }
    return 0;
}

// The bytes a compiled unit takes encoded with one of the encoder's parts.
uint32_t encoded_size(ca_context *c, dep_session *s, library_unit *compiled, uint32_t part, int32_t *size)
{
    uint8_t *image = nullptr;
    uint32_t length = 0;
    if (depluencode(c, s, compiled, part, &image, &length))
        return 1;
    depluefree(c, s, image);
    *size = static_cast<int32_t>(length);
    return 0;
}

// Source, code and tree sizes of a unit; a unit without code counts zero for both parts.
uint32_t show_sizes(ca_context *c, dep_session *s, dei_instance *in, library_unit *compiled, size_t source_length)
{
    int32_t code = 0, tree = 0;
    if (compiled && (encoded_size(c, s, compiled, 0x20000000u, &code) || encoded_size(c, s, compiled, 0x10000000u, &tree)))
        return 1;
    const int32_t source = static_cast<int32_t>(source_length);
    return dei_show(c, in, SOURCE_SIZE, {}, {source}) || dei_show(c, in, TREE_BEYOND_CODE, {}, {tree - code}) ||
           dei_show(c, in, CODE_SIZE, {}, {code}) || dei_show(c, in, TREE_AND_SOURCE, {}, {tree + source});
}

uint32_t describe_unit(ca_context *c, dep_session *s, dei_instance *in, dei_consumed &k, dei_kwparam *kind)
{
    int32_t specification = 0, body = 0;
    uint32_t kinds = 0;
    if (deikpspecbody(c, s, k.list, &specification, &body, 1) || deikpputype(c, s, kind, specification, body, &kinds))
        return 1;
    dep_symbol_name *name = dei_first_name(c, kind);
    if (!name) {
        caxer0push(c, NOTHING);
        return 1;
    }
    const bool sizes = k.take(108) != nullptr;
    const std::string leaf = dei_name_text(c, name, 0x4 | 0x80);
    dep_namespace *ns = dei_path_namespace(c, s, name);
    dep_progunit *u = ns ? depns05pufind(s, ns, leaf.c_str(), kinds) : nullptr;
    if (!u) {
        caxer2push(c, NO_UNIT, dei_kind_name(c, s, kinds).c_str(), leaf.c_str());
        return 1;
    }
    deppu_request r{};
    r.mask1 = 0x1 | 0x4 | 0x10 | 0x400000 | 0x800000 | 0x80000000u;
    r.mask2 = 0x8 | 0x200 | 0x8000;
    if (deppuget(c, u, &r))
        return 1;
    const std::string source = r.main_text ? std::string(r.main_text, r.main_length) : std::string();
    dep_free(c, r.main_text);
    if (sizes && show_sizes(c, s, in, r.compiled, source.size()))
        return 1;
    const uint32_t unit_kind = dep_unit_kind(u);
    uint32_t result = dei_show(c, in, UNIT_HEAD, {dei_kind_name(c, s, unit_kind).c_str(), dea_unit_name(c, u, 29).c_str()});
    if (!result && unit_kind > 15 && !source.empty()) {
        ca_list *params = depspparams(c, source.c_str());
        result = dei_show(c, in, PARAMETERS, {});
        for (int32_t i = 0; !result && i < dei_count(c, params); ++i) {
            auto *p = reinterpret_cast<depsp_parameter *>(calpitem(c, params, i));
            const std::string pname(p->name, p->name_length), ptype(p->type, p->type_length);
            result = dei_show(c, in, p->mode == 0 ? PARAMETER_IN : p->mode == 1 ? PARAMETER_OUT : PARAMETER_IN_OUT,
                          {pname.c_str(), ptype.c_str()});
        }
        if (params)
            depspfreeparms(c, params);
    }
    if (!result && (unit_kind & 0x30) && !source.empty()) {
        char type[128];
        uint32_t room = sizeof type;
        if (depspreturntype(c, source.c_str(), type, &room))
            result = dei_show(c, in, RETURNS, {type});
    }
    if (!result)
        result = print_location(c, in, r.location);
    if (!result)
        result = dei_show(c, in, r.compiled ? COMPILED : NOT_COMPILED, {});
    if (!result)
        result = dei_show(c, in, r.copy_count ? OPEN_COPIES : NO_OPEN_COPIES, {});
    if (!result && (unit_kind & 0xC))
        result = dei_show(c, in, r.builtin ? BUILT_IN : NOT_BUILT_IN, {}) ||
                 dei_show(c, in, r.builtin_library_unit ? BUILT_IN_CODE : OWN_CODE, {});
    if (!result)
        result = dei_show(c, in, DEPENDS_ON, {}) || unit_lines(c, s, in, r.depends_on);
    if (!result)
        result = dei_show(c, in, DEPENDANTS, {}) || unit_lines(c, s, in, r.dependants);
    return result;
}

uint32_t describe_library(ca_context *c, dep_session *s, dei_instance *in, dep_symbol_name *name)
{
    const std::string full = dei_name_text(c, name, 0x10);
    if (dep_attached *a = depallfind(s, full.c_str())) {
        if (dei_show(c, in, LIBRARY_HEAD, {full.c_str()}) || dei_show(c, in, ATTACHED_LIBRARY, {}) ||
            print_location(c, in, a->library ? a->library->location : nullptr))
            return 1;
        ca_list *contents = a->library ? a->library->contents : nullptr;
        if (dei_count(c, contents) > 0) {
            if (dei_show(c, in, LIBRARY_UNITS, {}))
                return 1;
            for (int32_t i = 0; i < dei_count(c, contents); ++i) {
                auto *e = reinterpret_cast<depli_entry *>(calpitem(c, contents, i));
                std::string n = e->name ? e->name : "";
                n.resize(std::min<size_t>(n.size(), 31));
                if (dei_show(c, in, UNIT_LINE, {dei_kind_name(c, s, e->type).c_str(), n.c_str()}))
                    return 1;
            }
        }
        return 0;
    }
    if (dep_open_library *o = depollfind(s, full.c_str())) {
        depol_request r{};
        r.mask = 0x80;
        if (depolget(c, o, &r) || dei_show(c, in, LIBRARY_HEAD, {full.c_str()}) || dei_show(c, in, OPEN_LIBRARY, {}) ||
            dei_show(c, in, r.modified ? MODIFIED : NOT_MODIFIED, {}) ||
            print_location(c, in, o->library ? o->library->location : nullptr))
            return 1;
        if (dei_count(c, o->ns->units) > 0)
            return dei_show(c, in, LIBRARY_UNITS, {}) || unit_lines(c, s, in, o->ns->units);
        return 0;
    }
    caxer1push(c, NO_LIBRARY, full.c_str());
    return 1;
}

uint32_t describe_action(ca_context *c, dep_session *s, dei_instance *in, int32_t number)
{
    dea_action *a = deaacfind(c, dea_of(s), number);
    if (!a || a->kind == 5) {
        caxer1push(c, NO_ACTION, std::to_string(number).c_str());
        return 1;
    }
    const std::string kn = a->unit ? dei_kind_name(c, s, dep_unit_kind(a->unit)) : std::string();
    const std::string un = dea_unit_name(c, a->unit, 30);
    uint32_t result = dei_show(c, in, a->kind == 0 ? ACTION_BREAKPOINT : ACTION_TRIGGER, {}, {a->number});
    if (!result && a->kind == 1 && a->location_kind == 0)
        result = dei_show(c, in, TRIGGER_EACH_LINE, {});
    else if (!result && a->kind == 1 && a->location_kind == 1)
        result = dei_show(c, in, TRIGGER_ON_ENTRY, {});
    else if (!result)
        result = dei_show(c, in, ACTION_UNIT, {kn.c_str(), un.c_str()}) || dei_show(c, in, ACTION_LINE, {}, {a->line});
    return result ? 1 : dei_show(c, in, a->enabled ? ENABLED : DISABLED, {});
}

struct declaration_walk {
    std::vector<std::string> parts;
    uint32_t skip_group;  // 2: none skipped
    dep_execution *e;
    void *frame;
    int32_t printed;
};

uint32_t match_declaration(ca_context *c, dep_session *, deplv_variable *v, void *data)
{
    auto *w = static_cast<declaration_walk *>(data);
    // The name's last part is the declaration, the parts before it the records it is in.
    deplv_variable *at = v;
    for (size_t i = w->parts.size(); i-- > 0;) {
        if (!at || !at->name || strcasecmp(at->name, w->parts[i].c_str()) != 0)
            return 0;
        at = at->record;
    }
    if (w->skip_group != 2 && static_cast<uint32_t>(v->parameter != 0) == w->skip_group)
        return 0;
    ++w->printed;
    return deplvprint(c, w->e, v, w->frame, 0, nullptr);
}

// A database table or view as the data dictionary gives it: its columns and, for a table,
// its triggers with their owner, state, timing and events.
uint32_t describe_relation(ca_context *c, dep_session *s, dei_instance *in, const std::string &text, bool table)
{
    char owner[31] = "", name[31] = "";
    if (deiprownername(c, s, text.c_str(), owner, sizeof owner, name, sizeof name))
        return 1;
    int32_t exists = 0;
    if (dedde3run(c, s, table ? 21 : 22, owner, name, &exists))
        return 1;
    if (!exists) {
        caxer1push(c, table ? NO_TABLE : NO_VIEW, text.c_str());
        return 1;
    }
    struct shown {
        dei_instance *in;
        const char *owner;
    } out{in, owner};
    if (dei_show(c, in, table ? TABLE_HEAD : VIEW_HEAD, {text.c_str()}) || dei_show(c, in, COLUMNS_HEAD, {}))
        return 1;
    auto column = [](ca_context *cc, dep_session *, uintptr_t data, const char *col, const char *type) -> uint32_t {
        return dei_show(cc, reinterpret_cast<shown *>(data)->in, COLUMN_LINE, {col, type});
    };
    if (dedde4run(c, s, 13, reinterpret_cast<dedde_callback>(+column), reinterpret_cast<uintptr_t>(&out), owner, name))
        return 1;
    if (!table)
        return 0;
    if (dei_show(c, in, TRIGGERS_HEAD, {}))
        return 1;
    auto trigger = [](ca_context *cc, dep_session *ss, uintptr_t data, const char *towner, const char *tname,
                      int32_t timing, int32_t events, const char *, const char *, int32_t enabled) -> uint32_t {
        auto *o = reinterpret_cast<shown *>(data);
        const std::string shown_name = std::strcmp(towner, o->owner) ? std::string(towner) + "." + tname : tname;
        char when[128], what[128];
        deptrtname(cc, ss, timing, when, sizeof when);
        deptrename(cc, ss, events, what, sizeof what);
        return dei_show(cc, o->in, TRIGGER_LINE, {shown_name.c_str(), enabled ? "" : "*", when, what});
    };
    return dedde4run(c, s, 9, reinterpret_cast<dedde_callback>(+trigger), reinterpret_cast<uintptr_t>(&out), name,
                     owner)
               ? 1
               : 0;
}

} // namespace

uint32_t decdeexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    dep_session *s = deiinqrocx(in);
    dei_consumed k(c, s, args);
    if (!k.list)
        return 1;
    uint32_t result = 0;
    if (k.take(93)) {
        dep_namespace *ns = dep_cx(s)->current;
        result = dei_show(c, in, NAMESPACE, {ns && ns->name ? ns->name : "/"});
    } else if (k.take(33)) {
        result = dei_show(c, in, SEARCH_PATH, {});
        ca_list *path = dep_cx(s)->search_path;
        for (int32_t i = 0; !result && i < dei_count(c, path); ++i)
            result = print_location(c, in, reinterpret_cast<ca_element *>(calpitem(c, path, i)));
    } else {
        dei_kwparam *kind = nullptr;
        for (uint32_t n : kUnitKeywords)
            if (!kind && deikpfnd(c, s, k.list, dei_kw(n), &kind, 1))
                return 1;
        dei_kwparam *lib = kind ? nullptr : k.take(22);
        dei_kwparam *table = kind || lib ? nullptr : k.take(100);
        dei_kwparam *view = kind || lib || table ? nullptr : k.take(102);
        dei_kwparam *action = nullptr;
        if (!kind && !lib && !table && !view && deikpactionfnd(c, s, k.list, &action, 1))
            return 1;
        dei_kwparam *local = nullptr;
        if (!kind && !lib && !table && !view && !action && deikplocalfnd(c, s, k.list, &local, 1))
            return 1;
        if (kind) {
            result = describe_unit(c, s, in, k, kind);
        } else if (lib || table || view || local) {
            dep_symbol_name *name = dei_first_name(c, lib ? lib : table ? table : view ? view : local);
            if (!name) {
                caxer0push(c, NOTHING);
                return 1;
            }
            if (lib) {
                result = describe_library(c, s, in, name);
            } else if (local) {
                declaration_walk w{};
                for (int32_t i = 0; i < name->count; ++i)
                    w.parts.push_back(name->parts[i]);
                const uint32_t n = local->entry->keyword;
                w.skip_group = n == dei_kw(30) ? 0 : n == dei_kw(51) ? 1 : 2;
                uint32_t tree = 0, line = 0;
                if (deplvcurlocation(c, s, &tree, &w.e, &w.frame, &line) ||
                    deplvtraverse(c, s, tree, line, 0, match_declaration, &w))
                    return 1;
                if (!w.printed) {
                    caxer1push(c, NO_DECLARATION, dei_name_text(c, name, 0x10).c_str());
                    return 1;
                }
            } else {
                result = describe_relation(c, s, in, dei_name_text(c, name, 0x10 | 0x80), table != nullptr);
            }
        } else if (action) {
            const auto number = dei_count(c, action->values) > 0
                                    ? static_cast<int32_t>(
                                          reinterpret_cast<dei_kwvalue *>(calpitem(c, action->values, 0))->value)
                                    : 0;
            result = describe_action(c, s, in, number);
        } else if (dei_count(c, k.list) == 0) {
            caxer0push(c, NOTHING);
            return 1;
        }
    }
    return result ? 1 : deikpextra(c, s, k.list);
}
