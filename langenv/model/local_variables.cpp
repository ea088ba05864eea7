// The parameters and variables a debugger shows for a stopped unit: found by walking the
// unit's syntax tree down to a line, sized by the compiler's type sizes and read from the
// run's frame or argument vector, each printed as one line through the session's interpreter.
// Entry points: deplvtraverse, deplvenclosing, deplvcurlocation, deplvparsename,
// deplvfreename, deplvbuildname, deplvsize, deplvprint, deplvvalue; depfrlocals for the frame reader.
//
// Trees arrive in unit images from report and library files: every read goes through the
// engine's checked accessors inside its guard, so a node of no unit, of the wrong kind or
// past its unit ends the call with DEPLV_ERR_TREE instead of reading outside the tree.
#include "model_internal.h"

#include "codegen/codegen.h"
#include "numdate.h"
#include "sulvane.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// Node kinds and attribute slots of the tree store that the walk reads.
enum : int32_t {
    K_BLOCK = 20, K_CONSTRAINED = 34, K_TYPE_REF = 42, K_FOR = 59, K_FUNCTION_ID = 66, K_IN_ID = 75,
    K_IN_OUT_ID = 78, K_ITERATION_ID = 85, K_LOOP = 88, K_OUT_ID = 107, K_SUBPROGRAM_BODY = 139,
    K_VAR_DECL = 163, K_VAR_ID = 164,
};

// Messages of the printed output (their numbers are the module's too).
enum : uint32_t {
    LV_INDENT = 0x191EBA81u, LV_FIRST = 0x191EBA82u, LV_SEPARATOR = 0x191EBA83u, LV_LAST = 0x191EBA84u,
    LV_END = 0x191EBA85u, LV_INTEGER = 0x191EBA86u, LV_NULL = 0x191EBA87u, LV_NUMBER = 0x191EBA88u,
    LV_DATE = 0x191EBA89u, LV_CHAR = 0x191EBA8Au, LV_RECORD = 0x191EBA8Bu, LV_UNKNOWN = 0x191EBA8Cu,
};

uint32_t fail(ca_context *c, uint32_t code)
{
    caxer0push(c, code);
    return code;
}

uint32_t print(ca_context *c, dep_session *session, const std::string &line)
{
    return deiinmessage(c, dep_cx(session)->interpreter, line.c_str());
}

// The identifier kinds reported, with their parameter flag and mode.
bool identifier_kind(int32_t kind, int32_t &parameter, int32_t &mode)
{
    switch (kind) {
    case K_IN_ID:
        parameter = 1, mode = DEP_MODE_IN;
        return true;
    case K_IN_OUT_ID:
        parameter = 1, mode = DEP_MODE_IN_OUT;
        return true;
    case K_OUT_ID:
        parameter = 1, mode = DEP_MODE_OUT;
        return true;
    case K_ITERATION_ID:
    case K_VAR_ID:
        parameter = 0, mode = DEP_MODE_IN_OUT;
        return true;
    default:
        return false;
    }
}

// The type code of a resolved type node, -1 for a type that is not shown.
int32_t type_code(int32_t kind)
{
    switch (kind) {
    case 52:
    case 83:
    case 153:
        return 0;
    case 221:
        return 2;
    case 154:
    case 182:
        return 3;
    case 177:
        return 4;
    case 125:
    case 174:
        return 5;
    default:
        return -1;
    }
}

// A unit's tree has at most this many nodes: a longer list, or a node met twice in a walk,
// is an image's cycle, which ends the read as a damaged tree does.
constexpr size_t kTreeNodes = 0x10000;

// The elements of a list attribute.
std::vector<uint32_t> elements(dep_session *s, uintptr_t list)
{
    std::vector<uint32_t> out;
    for (auto *cell = reinterpret_cast<const lis_cell *>(list); cell; cell = lislst(s, cell)) {
        if (out.size() == kTreeNodes)
            pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
        out.push_back(static_cast<uint32_t>(lisfst(s, cell)));
    }
    return out;
}

// The identifiers of a declaration (its sequence at slot 2, whose list is at slot 4).
std::vector<uint32_t> identifiers(dep_session *s, uint32_t decl)
{
    const uint32_t sequence = tregnn(s, decl, 2, 32);
    return sequence ? elements(s, tregnl(s, sequence, 4, 60)) : std::vector<uint32_t>{};
}

// The node of an identifier's type (a type reference and a constrained subtype resolved), 0
// when the identifier's type is not a node.
uint32_t resolved_type(dep_session *s, uint32_t id)
{
    uint32_t type = tregnn(s, id, 4, 170);
    if (type <= 0xFFFF)
        return 0;
    if (trekin(s, type) == K_TYPE_REF)
        type = tregnn(s, type, 1, 8);
    if (type > 0xFFFF && trekin(s, type) == K_CONSTRAINED)
        type = tregnn(s, type, 3, 181);
    return type > 0xFFFF ? type : 0;
}

// The component declarations of a record type (its list at slot 4).
std::vector<uint32_t> component_decls(dep_session *s, uint32_t type)
{
    return elements(s, tregnl(s, type, 4, 60));
}

struct walk {
    ca_context *c;
    dep_session *s;
    uint32_t line;
    int32_t direction;
    deplv_visitor_fn visitor;
    void *data;
    uint32_t error = 0;  // the visitor's, or a failure of the walk
    bool stopped = false;
    std::vector<uint32_t> records;  // the record types of the component being reported
};

// The type spec of a declaration (a record's component declarations name their types there).
uint32_t declared_spec(dep_session *s, uint32_t decl)
{
    constexpr int32_t kTypeSpec = 56;
    return tregnn(s, decl, ptaa2b(kTypeSpec), kTypeSpec);
}

// Reports an identifier and, for a record, its components (nested records recurse). A
// component's type is its declaration's `spec`, whose constraint gives its size.
void report(walk &w, uint32_t id, deplv_variable *record, int32_t index, int32_t offset, uint32_t spec = 0)
{
    if (w.stopped)
        return;
    deplv_variable v{};
    if (!identifier_kind(trekin(w.s, id), v.parameter, v.mode) && !record)
        return;
    v.name = tregnt(w.s, id, 11, 123);
    uint32_t type = resolved_type(w.s, id);
    if (!type && spec) {
        uint32_t constraint = 0;
        type = cog_spec_type(w.s, spec, &constraint);
        v.type_node = spec;
    }
    if (type <= 0xFFFF) {
        const std::string line = dep_message_line(w.c, w.s, LV_UNKNOWN, {v.name && *v.name ? v.name : "<unknown>"}) +
                                 dep_message_text(w.c, w.s, LV_END);
        print(w.c, w.s, line);
        return;
    }
    v.type = type_code(trekin(w.s, type));
    if (v.type < 0)
        return;
    if (!v.type_node)
        v.type_node = type;
    v.offset = record ? offset : static_cast<int32_t>(tregnb(w.s, id, 10, 250) / 4);
    v.index = index;
    v.record = record;
    if (record) {
        v.parameter = record->parameter;
        v.mode = record->mode;
    }
    std::vector<uint32_t> decls;
    if (v.type == 5) {
        // A record that holds itself, however deep, is an image's cycle.
        if (std::find(w.records.begin(), w.records.end(), type) != w.records.end())
            pppjmp(w.s, QRO_CHECK_DAMAGED_IMAGE);
        decls = component_decls(w.s, type);
        for (uint32_t d : decls)
            v.components += static_cast<int32_t>(identifiers(w.s, d).size());
    }
    if (uint32_t status = w.visitor(w.c, w.s, &v, w.data)) {
        w.error = status;
        w.stopped = true;
        return;
    }
    if (v.stop) {
        w.stopped = true;
        return;
    }
    int32_t at = v.offset, k = 0;
    if (!decls.empty())
        w.records.push_back(type);
    for (uint32_t d : decls) {
        const uint32_t component_spec = declared_spec(w.s, d);
        for (uint32_t component : identifiers(w.s, d)) {
            report(w, component, &v, k++, at, component_spec);
            if (w.stopped)
                return;
            uint32_t words = 0;
            if (uint32_t status = deplvsize(w.c, w.s, component_spec, &words)) {
                w.error = status;
                w.stopped = true;
                return;
            }
            at += static_cast<int32_t>(words);
        }
    }
    if (!decls.empty())
        w.records.pop_back();
}

// Reports the record of a cursor FOR loop: its type is the loop query's row, which is no node
// of the tree, so the code generator gives the fields as it laid them out from the offset it
// kept on the index. A loop whose layout is not known (its cursor's query in another unit, or
// a unit generated without the offset) is reported as a variable of unknown type.
void report_loop_record(walk &w, uint32_t loop, uint32_t index)
{
    const uint32_t offset = tregnb(w.s, index, 10, 250);
    const std::vector<cog_loop_field> fields = offset ? cog_loop_record(w.s, loop) : std::vector<cog_loop_field>{};
    if (fields.empty()) {
        report(w, index, nullptr, 0, 0);
        return;
    }
    deplv_variable v{};
    identifier_kind(trekin(w.s, index), v.parameter, v.mode);
    v.name = tregnt(w.s, index, 11, 123);
    v.type = 5;
    v.offset = static_cast<int32_t>(offset / 4);
    // An unnamed expression of the query is a field no program names: it is not shown.
    for (const cog_loop_field &f : fields)
        v.components += f.name ? 1 : 0;
    const auto visit = [&](deplv_variable &x) {
        if (uint32_t status = w.visitor(w.c, w.s, &x, w.data)) {
            w.error = status;
            w.stopped = true;
        } else if (x.stop) {
            w.stopped = true;
        }
        return !w.stopped;
    };
    if (!visit(v))
        return;
    int32_t at = v.offset, k = 0;
    for (const cog_loop_field &f : fields) {
        if (f.name) {
            deplv_variable field{};
            field.name = f.name;
            field.type = f.kind == COG_FIELD_DATE ? 2 : f.kind == COG_FIELD_TEXT ? 4 : 3;
            field.parameter = v.parameter;
            field.mode = v.mode;
            field.offset = at;
            field.index = k++;
            field.record = &v;
            if (!visit(field))
                return;
        }
        at += static_cast<int32_t>(f.size / 4);
    }
}

// The identifiers of a scope declared before the target line.
void report_before(walk &w, const std::vector<uint32_t> &ids)
{
    for (uint32_t id : ids)
        if (!w.stopped && tresln(w.s, id) < w.line)
            report(w, id, nullptr, 0, 0);
}

// Reports what one scope declares.
void visit_scope(walk &w, uint32_t n)
{
    switch (trekin(w.s, n)) {
    case K_BLOCK: {
        const uint32_t items = tregnn(w.s, n, 0, 33);
        for (uint32_t decl : items ? elements(w.s, tregnl(w.s, items, 4, 60)) : std::vector<uint32_t>{})
            if (!w.stopped && trekin(w.s, decl) == K_VAR_DECL)
                report_before(w, identifiers(w.s, decl));
        return;
    }
    case K_SUBPROGRAM_BODY: {
        const uint32_t header = tregnn(w.s, n, 2, 30);
        const uint32_t params = header ? tregnn(w.s, header, 1, 42) : 0;
        for (uint32_t decl : params ? elements(w.s, tregnl(w.s, params, 4, 60)) : std::vector<uint32_t>{})
            if (!w.stopped)
                report_before(w, identifiers(w.s, decl));
        return;
    }
    case K_LOOP: {
        const uint32_t scheme = tregnn(w.s, n, 0, 34);
        if (scheme && trekin(w.s, scheme) == K_FOR)
            if (const uint32_t index = tregnn(w.s, scheme, 4, 31)) {
                if (tresln(w.s, index) >= w.line)
                    return;
                if (resolved_type(w.s, index))
                    report(w, index, nullptr, 0, 0);
                else
                    report_loop_record(w, n, index);
            }
        return;
    }
    default:
        return;
    }
}

// The scopes around the target, counted from the target outwards: two, or three when the
// first is a loop, and never past the innermost subprogram body, whose frame holds what they
// declare (a subprogram body and the block of its declarations are one scope). Direction 1
// visits them from the target outwards, 0 the same ones from the outside in.
void visit_path(walk &w, const std::vector<uint32_t> &path)
{
    std::vector<uint32_t> scopes;
    int32_t counted = 0, limit = 2;
    for (size_t i = path.size(); i-- > 0;) {
        const int32_t kind = trekin(w.s, path[i]);
        if (kind != K_BLOCK && kind != K_SUBPROGRAM_BODY && kind != K_LOOP)
            continue;
        scopes.push_back(path[i]);
        if (kind == K_BLOCK && i > 0 && trekin(w.s, path[i - 1]) == K_SUBPROGRAM_BODY)
            continue;
        if (counted == 0 && kind == K_LOOP)
            limit = 3;
        if (++counted >= limit || kind == K_SUBPROGRAM_BODY)
            break;
    }
    if (w.direction == 0)
        std::reverse(scopes.begin(), scopes.end());
    for (uint32_t n : scopes) {
        visit_scope(w, n);
        if (w.stopped)
            return;
    }
}

// Walks the tree from `root` to the first node on the line and hands the path to `at_line`.
template <class F>
void to_line(dep_session *s, uint32_t root, uint32_t line, F &&at_line)
{
    std::vector<std::pair<uint32_t, uint32_t>> stack{{root, 0}};
    std::vector<uint32_t> path;
    path.reserve(255);
    std::unordered_set<uint32_t> visited;
    while (!stack.empty()) {
        const auto [n, depth] = stack.back();
        stack.pop_back();
        if (!visited.insert(n).second)
            pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
        path.resize(depth);
        path.push_back(n);
        if (tresln(s, n) == line) {
            at_line(path);
            return;
        }
        const int32_t kind = trekin(s, n);
        const int32_t first = ptadao(kind);
        for (int32_t i = 0; i < ptacnt(kind); ++i) {
            const int32_t attribute = ptatya(first + i);
            if (attribute < 1 || attribute > 119)
                continue;
            const int32_t slot = ptaa2b(attribute);
            if (ptatyp(attribute) == 2) {
                if (const uint32_t child = tregnn(s, n, slot, attribute))
                    stack.emplace_back(child, depth + 1);
            } else if (ptatyp(attribute) == 1) {
                for (uint32_t child : elements(s, tregnl(s, n, slot, attribute)))
                    if (child)
                        stack.emplace_back(child, depth + 1);
            }
        }
        while (!stack.empty() && tresln(s, stack.back().first) > line)
            stack.pop_back();
    }
}

// The library unit a node reference belongs to, with its references resolved and their trees.
uint32_t unit_of(ca_context *c, dep_session *s, uint32_t node)
{
    const uint32_t slot = node >> 16;
    unit_table *t = s->units;
    if (!t || slot == 0 || static_cast<int32_t>(slot) >= t->count || !t->slots[slot] || !t->slots[slot]->root)
        return fail(c, DEPLV_ERR_TREE);
    return depluxresolve(c, s, t->slots[slot], 1);
}

} // namespace

uint32_t deplvtraverse(ca_context *c, dep_session *session, uint32_t unit, uint32_t line, int32_t direction,
                       deplv_visitor_fn visitor, void *data)
{
    if (uint32_t status = unit_of(c, session, unit))
        return status;
    walk w{c, session, line, direction, visitor, data, 0, false, {}};
    const bool read = qro_guarded(session, false, [&] {
        to_line(session, unit, line, [&](const std::vector<uint32_t> &path) { visit_path(w, path); });
        return true;
    });
    if (!read)
        return fail(c, DEPLV_ERR_TREE);
    return w.error;
}

uint32_t deplvenclosing(ca_context *c, dep_session *session, uint32_t unit, uint32_t line, const char **name,
                        uint32_t *kind)
{
    if (uint32_t status = unit_of(c, session, unit))
        return status;
    const bool read = qro_guarded(session, false, [&] {
        to_line(session, unit, line, [&](const std::vector<uint32_t> &path) {
            for (uint32_t n : path)
                if (trekin(session, n) == K_SUBPROGRAM_BODY) {
                    const uint32_t designator = tregnn(session, n, 1, 14);
                    if (!designator)
                        return;
                    *name = tregnt(session, designator, 11, 123);
                    *kind = trekin(session, designator) == K_FUNCTION_ID ? DEP_KIND_FUNCTION_BODY
                                                                          : DEP_KIND_PROCEDURE_BODY;
                    return;
                }
        });
        return true;
    });
    return read ? 0 : fail(c, DEPLV_ERR_TREE);
}

uint32_t deplvcurlocation(ca_context *c, dep_session *session, uint32_t *tree, dep_execution **exec, void **frame,
                          uint32_t *line)
{
    depcx_request g{};
    g.mask0 = DEPCX_MASK1_PRESENT;
    g.mask1 = 1u << 6;
    if (uint32_t status = depcxget(session, &g))
        return status;
    depms_request q{};
    q.mask = 0x08;
    q.index = -1;
    if (uint32_t status = depmsget(c, static_cast<dep_stack_scope *>(g.stack_scope), &q))
        return status;
    *exec = q.exec;
    *frame = q.frame;
    depfr_request f{};
    f.mask = 0x02 | 0x04;
    if (uint32_t status = depfrget(c, q.exec, q.frame, &f))
        return status;
    if (!f.unit)
        return fail(c, DEPLV_ERR_NO_UNIT);
    deppu_request r{};
    r.mask1 = 0x10;
    if (uint32_t status = deppuget(c, f.unit, &r))
        return status;
    if (r.compiled && !r.compiled->root)
        return fail(c, DEPLV_ERR_NO_TREE);
    *tree = r.compiled ? r.compiled->root : 0;
    *line = static_cast<uint32_t>(f.line);
    return 0;
}

ca_list *deplvparsename(ca_context *c, const char *text)
{
    ca_list *list = calpcreate(c, 0, nullptr);
    if (!list)
        return nullptr;
    // A full stop never stands inside a character of the session's sets (single-byte sets and
    // UTF-8, whose following bytes are all above 0x7F), so a byte split keeps characters whole.
    const char *p = text ? text : "";
    while (*p) {
        const char *stop = std::strchr(p, '.');
        const size_t n = stop ? static_cast<size_t>(stop - p) : std::strlen(p);
        auto *part = static_cast<char *>(dep_alloc(c, n + 1));
        if (!part || calpinsert(c, list, -2, reinterpret_cast<uintptr_t>(part))) {
            dep_free(c, part);
            deplvfreename(c, list);
            return nullptr;
        }
        std::memcpy(part, p, n);
        part[n] = '\0';
        if (!stop)
            break;
        p = stop + 1;
    }
    return list;
}

void deplvfreename(ca_context *c, ca_list *list)
{
    if (!list)
        return;
    for (int32_t i = 0; i < calpnitems(c, list); ++i)
        dep_free(c, reinterpret_cast<void *>(calpitem(c, list, i)));
    calpdestroy(c, list);
}

char *deplvbuildname(ca_context *c, const deplv_variable *v)
{
    std::string name;
    for (const deplv_variable *k = v; k; k = k->record)
        name.insert(0, std::string(k->name ? k->name : "") + (k == v ? "" : "."));
    return dep_strdup(c, name.c_str());
}

uint32_t deplvsize(ca_context *c, dep_session *session, uint32_t type, uint32_t *words)
{
    // The compiler's sizes are those of the code generator's own layout.
    // A type mark or a constrained one (a record component's) is sized by the type it names.
    const uint32_t bytes = qro_guarded(session, ~0u, [&] {
        uint32_t constraint = 0;
        const uint32_t base = cog_spec_type(session, type, &constraint);
        return cogsiz(session, base, constraint);
    });
    if (bytes == ~0u)
        return fail(c, DEPLV_ERR_TREE);
    *words = (bytes + 3) / 4;
    return 0;
}

namespace {

// The cells at a machine address of the run.
bool cells(execution_record *er, uint32_t address, uint32_t count, uint32_t *out)
{
    return address && peiarg(er, address, count, out) == 0;
}

// The value block of a character or number slot {constraint, storage, own area}: its storage,
// or the own area behind the two words when it has none.
const uint8_t *slot_block(execution_record *er, uint32_t slot, bool number, bool own_area)
{
    uint32_t w[2];
    if (!cells(er, slot, 2, w))
        return nullptr;
    const uint32_t storage = w[1] ? w[1] : own_area ? slot + 8 : 0;
    return storage ? peiavb(er, storage, number ? 1 : 0) : nullptr;
}

uint16_t get16(const uint8_t *p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

} // namespace

uint32_t deplvprint(ca_context *c, dep_execution *e, const deplv_variable *v, void *frame, int32_t level,
                    const deplv_variable *stop_at)
{
    depxc_request x{};
    x.mask = 0x001 | 0x004;
    if (uint32_t status = depxcget(c, e, &x))
        return status;
    dep_session *session = x.session;
    auto *er = static_cast<execution_record *>(x.runtime_state);
    // The interpreter's setting that silences the values (deiinget 0x40000) is off until the
    // interpreter has settings of its own.
    uint32_t area = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(frame));
    if (v->parameter) {
        depfr_request f{};
        f.mask = 0x10;
        if (uint32_t status = depfrget(c, e, frame, &f))
            return status;
        area = f.value;
    }
    const bool local = !v->parameter || v->record;
    const uint32_t at = area + static_cast<uint32_t>(v->offset) * 4;

    std::string line;
    const std::string unit = dep_message_text(c, session, LV_INDENT, 19);
    auto indent = [&](int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            line += unit;
    };
    if (v->record && v->record != stop_at) {
        int32_t d = 0;
        for (const deplv_variable *k = v->record; k; k = k->record) {
            ++d;
            if (k == stop_at)
                break;
        }
        indent(2 * (level + d) - 1);
        line += v->index == 0 ? dep_message_text(c, session, LV_FIRST) : unit;
    } else {
        indent(2 * level);
    }
    const char *name = v->name ? v->name : "";
    auto null_value = [&] { line += dep_message_line(c, session, LV_NULL, {name}); };
    switch (v->type) {
    case 0: {
        // Integers and booleans: a 16-bit indicator, the value in the next word as wide as its
        // type (the compiler's size less the indicator word).
        uint32_t w[2];
        if (!cells(er, at, 2, w))
            return fail(c, DEPLV_ERR_VALUE);
        uint32_t words = 0;
        if (uint32_t status = deplvsize(c, session, v->type_node, &words))
            return status;
        const int32_t width = static_cast<int32_t>(words * 4) - 4;
        int32_t value = static_cast<int32_t>(w[1]);
        if (width == 1)
            value = static_cast<int8_t>(w[1] & 0xFF);
        else if (width == 2)
            value = static_cast<int16_t>(w[1] & 0xFFFF);
        if (static_cast<int16_t>(w[0] & 0xFFFF) != 0)
            null_value();
        else
            line += dep_message_line(c, session, LV_INTEGER, {name}, {value});
        break;
    }
    case 3:
    case 4: {
        const bool number = v->type == 3;
        // An IN parameter's word is the address of the caller's value; OUT and IN OUT ones
        // are the caller's slot {constraint, storage}; a local is a slot with its own area.
        const uint8_t *block = nullptr;
        if (local) {
            block = slot_block(er, at, number, true);
        } else if (v->mode == DEP_MODE_IN) {
            uint32_t address = 0;
            if (!cells(er, at, 1, &address))
                return fail(c, DEPLV_ERR_VALUE);
            block = peiavb(er, address, number ? 1 : 0);
        } else {
            block = slot_block(er, at, number, false);
        }
        if (!block)
            return fail(c, DEPLV_ERR_VALUE);
        if (number) {
            if (get16(block) != 0 || block[2] == 0) {
                null_value();
                break;
            }
            uint8_t counted[22] = {};
            std::memcpy(counted, block + 2, 1u + (block[2] > 21 ? 21 : block[2]));
            counted[0] = block[2] > 21 ? 21 : block[2];
            char text[80];
            depcrnum2char(c, nullptr, counted, text, 79);
            // A fraction shows its leading zero, as the database's own tools write it.
            std::string shown = text;
            if (shown.rfind(".", 0) == 0 || shown.rfind("-.", 0) == 0)
                shown.insert(shown[0] == '-' ? 1 : 0, "0");
            line += dep_message_line(c, session, LV_NUMBER, {name, shown.c_str()});
        } else {
            const uint16_t length = get16(block + 2);
            if (get16(block) != 0 || length == 0) {
                null_value();
                break;
            }
            const std::string text(reinterpret_cast<const char *>(block + 4), length);
            line += dep_message_line(c, session, LV_CHAR, {name, text.c_str()});
        }
        break;
    }
    case 2: {
        // A date in line: the indicator word, then its seven bytes.
        uint32_t w[3];
        if (!cells(er, at, 3, w))
            return fail(c, DEPLV_ERR_VALUE);
        if (static_cast<int16_t>(w[0] & 0xFFFF) != 0) {
            null_value();
            break;
        }
        uint8_t date[8];
        std::memcpy(date, &w[1], 8);
        char text[80];
        int error = 0;
        const int n = numdate::evdtoc(text, 79, date, nullptr, numdate::evd_english(), &error);
        if (error)
            return dexdaerrhnd(c, error);
        text[n] = '\0';
        line += dep_message_line(c, session, LV_DATE, {name, text});
        break;
    }
    case 5:
        line += dep_message_line(c, session, LV_RECORD, {name});
        break;
    default:
        return fail(c, DEPLV_ERR_VALUE);
    }
    if (!v->record || v == stop_at || v->type == 5)
        line += dep_message_text(c, session, LV_END);
    else
        line += dep_message_text(c, session, v->index + 1 < v->record->components ? LV_SEPARATOR : LV_LAST);
    return print(c, session, line);
}

uint32_t deplvvalue(ca_context *c, dep_execution *e, const deplv_variable *v, void *frame, char *out, uint32_t size,
                    int32_t *has_value)
{
    *has_value = 0;
    if (size)
        out[0] = '\0';
    depxc_request x{};
    x.mask = 0x001 | 0x004;
    if (uint32_t status = depxcget(c, e, &x))
        return status;
    dep_session *session = x.session;
    auto *er = static_cast<execution_record *>(x.runtime_state);
    uint32_t area = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(frame));
    if (v->parameter) {
        depfr_request f{};
        f.mask = 0x10;
        if (uint32_t status = depfrget(c, e, frame, &f))
            return status;
        area = f.value;
    }
    const bool local = !v->parameter || v->record;
    const uint32_t at = area + static_cast<uint32_t>(v->offset) * 4;
    std::string text;
    switch (v->type) {
    case 0: {
        uint32_t w[2];
        if (!cells(er, at, 2, w))
            return fail(c, DEPLV_ERR_VALUE);
        uint32_t words = 0;
        if (uint32_t status = deplvsize(c, session, v->type_node, &words))
            return status;
        const int32_t width = static_cast<int32_t>(words * 4) - 4;
        int32_t value = static_cast<int32_t>(w[1]);
        if (width == 1)
            value = static_cast<int8_t>(w[1] & 0xFF);
        else if (width == 2)
            value = static_cast<int16_t>(w[1] & 0xFFFF);
        if (static_cast<int16_t>(w[0] & 0xFFFF) != 0)
            return 0;
        text = std::to_string(value);
        break;
    }
    case 3:
    case 4: {
        const bool number = v->type == 3;
        const uint8_t *block = nullptr;
        if (local) {
            block = slot_block(er, at, number, true);
        } else if (v->mode == DEP_MODE_IN) {
            uint32_t address = 0;
            if (!cells(er, at, 1, &address))
                return fail(c, DEPLV_ERR_VALUE);
            block = peiavb(er, address, number ? 1 : 0);
        } else {
            block = slot_block(er, at, number, false);
        }
        if (!block)
            return fail(c, DEPLV_ERR_VALUE);
        if (number) {
            if (get16(block) != 0 || block[2] == 0)
                return 0;
            uint8_t counted[22] = {};
            std::memcpy(counted, block + 2, 1u + (block[2] > 21 ? 21 : block[2]));
            counted[0] = block[2] > 21 ? 21 : block[2];
            char shown[80];
            depcrnum2char(c, nullptr, counted, shown, 79);
            text = shown;
            if (text.rfind(".", 0) == 0 || text.rfind("-.", 0) == 0)
                text.insert(text[0] == '-' ? 1 : 0, "0");
        } else {
            const uint16_t length = get16(block + 2);
            if (get16(block) != 0 || length == 0)
                return 0;
            text.assign(reinterpret_cast<const char *>(block + 4), length);
        }
        break;
    }
    case 2: {
        uint32_t w[3];
        if (!cells(er, at, 3, w))
            return fail(c, DEPLV_ERR_VALUE);
        if (static_cast<int16_t>(w[0] & 0xFFFF) != 0)
            return 0;
        uint8_t date[8];
        std::memcpy(date, &w[1], 8);
        char shown[80];
        int error = 0;
        const int n = numdate::evdtoc(shown, 79, date, nullptr, numdate::evd_english(), &error);
        if (error)
            return dexdaerrhnd(c, error);
        shown[n] = '\0';
        text = shown;
        break;
    }
    case 5:
        return 0;
    default:
        return fail(c, DEPLV_ERR_VALUE);
    }
    if (size) {
        const size_t n = text.size() < size - 1 ? text.size() : size - 1;
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    }
    *has_value = 1;
    return 0;
}

uint32_t depfrlocals(ca_context *c, dep_execution *e, void *frame, int32_t *count)
{
    *count = 0;
    depfr_request f{};
    f.mask = 0x02 | 0x04;
    if (depfrget(c, e, frame, &f) || !f.unit)
        return 0;
    deppu_request r{};
    r.mask1 = 0x10;
    if (deppuget(c, f.unit, &r) || !r.compiled || !r.compiled->root)
        return 0;
    auto count_one = [](ca_context *, dep_session *, deplv_variable *, void *data) -> uint32_t {
        ++*static_cast<int32_t *>(data);
        return 0;
    };
    // A failure leaves the count reached so far, and the stack as it was.
    const int32_t before = caxernerrors(c);
    deplvtraverse(c, f.unit->session, r.compiled->root, static_cast<uint32_t>(f.line), 0, count_one, count);
    while (caxernerrors(c) > before)
        caxerpop(c);
    return 0;
}
