// The declaration formatter (den*): subprogram declarations of a compiled unit's syntax tree
// as one-line texts. The tree is read only through the engine's checked accessors and always
// inside its guard: trees arrive in unit images from report and library files, and a node of
// no unit, past its unit or of a kind the construct does not have ends the read as a node of
// the wrong kind (denxx-2), which shows as "???" where a formatter runs through denxxformat.
#include "den.h"

#include "model_internal.h"

#include <cstring>
#include <initializer_list>

namespace {

// Node kinds of the tree store that the formatter reads.
enum : int32_t {
    // The parameter modes come in pairs: K_IN, K_IN_OUT and K_OUT are declaration nodes, and the
    // matching _ID kinds are the identifiers in their lists. An accessor for one half refuses a
    // node of the other.
    K_COMPILATION_UNIT = 28, K_OPERATOR = 39, K_FUNCTION_HEADER = 64, K_FUNCTION_ID = 66, K_IN = 74, K_IN_ID = 75,
    K_IN_OUT = 77, K_IN_OUT_ID = 78, K_OUT = 106, K_OUT_ID = 107, K_PACKAGE_DECL = 109, K_PACKAGE_ID = 110,
    K_PACKAGE_SPEC = 111, K_PROCEDURE_ID = 119, K_PROCEDURE_HEADER = 120, K_SELECTED = 133,
    K_SUBPROGRAM_BODY = 139, K_SUBPROGRAM_DECL = 140, K_USED_NAME = 159,
};

// Bounds the walk in denliformat: 65536 elements pass, and the next one ends the list with
// denxx-2.
constexpr uint32_t kTreeNodes = 0x10000;
// Dotted names nest no deeper than this in a real tree; a deeper one is an image's cycle.
constexpr int32_t kNameDepth = 256;

// Pushes the code and hands it back, so a caller can report and return in one expression. A caller
// that swallows the error must pop it again.
uint32_t fail(ca_context *c, uint32_t code)
{
    caxer0push(c, code);
    return code;
}

// A read of the tree: false when the engine's checks refused a node.
template <class F>
bool read(dep_session *s, F &&body)
{
    // True comes back only when the body ran to its end. After a refusal the variables the body
    // assigns may still hold their earlier values, so callers set them beforehand or leave them
    // unread. Nothing is pushed here; turning false into an error is up to the caller.
    return qro_guarded(s, false, [&] {
        body();
        return true;
    });
}

// The node's kind when it is one of `kinds`: 0, denxx-1 for a null node, denxx-2 otherwise.
uint32_t expect(ca_context *c, dep_session *s, uint32_t node, std::initializer_list<int32_t> kinds,
                int32_t *found = nullptr)
{
    uint16_t kind = 0;
    // denxxclass has already pushed its error, so the status is passed on without a second push.
    // One failed check leaves one stack entry, which the single pop in denxxformat relies on.
    if (uint32_t status = denxxclass(c, s, node, &kind))
        return status;
    for (int32_t k : kinds)
        if (k == kind) {
            // Written only on a match; after a failure the caller's variable keeps its old value.
            if (found)
                *found = kind;
            return 0;
        }
    return fail(c, DENXX_ERR_KIND);
}

// Checks the kind before touching the slot, because a slot number has its meaning only within
// certain kinds. A null attribute is not an error here: the answer is 0 with *out 0, and denxx-1
// arises only when that null node is itself examined.
uint32_t node_at(ca_context *c, dep_session *s, uint32_t node, std::initializer_list<int32_t> kinds, int32_t slot,
                 int32_t code, uint32_t *out)
{
    if (uint32_t status = expect(c, s, node, kinds))
        return status;
    return read(s, [&] { *out = tregnn(s, node, slot, code); }) ? 0 : fail(c, DENXX_ERR_KIND);
}

// The text counterpart of node_at. The pointer is passed on as tregnt gives it, without a test for
// null; append takes a null as empty text.
uint32_t text_at(ca_context *c, dep_session *s, uint32_t node, std::initializer_list<int32_t> kinds, int32_t slot,
                 int32_t code, const char **out)
{
    if (uint32_t status = expect(c, s, node, kinds))
        return status;
    return read(s, [&] { *out = tregnt(s, node, slot, code); }) ? 0 : fail(c, DENXX_ERR_KIND);
}

// The element list of the sequence node at a slot (list slot 4 of the sequence).
uint32_t list_at(ca_context *c, dep_session *s, uint32_t node, std::initializer_list<int32_t> kinds, int32_t slot,
                 int32_t code, uintptr_t *out)
{
    if (uint32_t status = expect(c, s, node, kinds))
        return status;
    // Two reads under one guard: the sequence node first, then its list. A null sequence yields
    // list 0 with status 0, so a header without parameters is a normal result that callers test
    // for.
    return read(s, [&] {
        const uint32_t sequence = tregnn(s, node, slot, code);
        *out = sequence ? tregnl(s, sequence, 4, 60) : 0;
    })
               ? 0
               : fail(c, DENXX_ERR_KIND);
}

uint32_t append(ca_context *c, dexst_output *out, const char *text) { return dexstappend(c, out, text ? text : ""); }

// Names compare as the session's character sets compare them without case; the names asked
// here are plain letters.
bool same_name(const char *a, const char *b)
{
    // Only a to z are folded, so other bytes must match exactly. The loop stops at the end of the
    // shorter name.
    for (; *a && *b; ++a, ++b) {
        const char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 'a' + 'A') : *a;
        const char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 'a' + 'A') : *b;
        if (x != y)
            return false;
    }
    // Equal only if both names ended together: "standard" matches "STANDARD", while "STANDARDS"
    // leaves an "S" against the NUL and does not.
    return *a == *b;
}

} // namespace

uint32_t denxxclass(ca_context *c, dep_session *s, uint32_t node, uint16_t *kind)
{
    if (!node)
        return fail(c, DENXX_ERR_NULL);
    int32_t k = 0;
    // The kind goes through a local, so *kind is untouched when the engine refuses the node.
    if (!read(s, [&] { k = trekin(s, node); }))
        return fail(c, DENXX_ERR_KIND);
    *kind = static_cast<uint16_t>(k);
    return 0;
}

uint32_t denxxverify(ca_context *c, dep_session *s, uint32_t node, int32_t kind) { return expect(c, s, node, {kind}); }

uint32_t denxx2verify(ca_context *c, dep_session *s, uint32_t node, int32_t kind1, int32_t kind2, int32_t *found)
{
    return expect(c, s, node, {kind1, kind2}, found);
}

uint32_t denxx3verify(ca_context *c, dep_session *s, uint32_t node, int32_t kind1, int32_t kind2, int32_t kind3,
                      int32_t *found)
{
    return expect(c, s, node, {kind1, kind2, kind3}, found);
}

// ---- Accessors

uint32_t denaisymrep(ca_context *c, dep_session *s, uint32_t node, const char **text)
{
    // Slot 11 with code 123 is the text attribute of parameter identifiers, subprogram
    // identifiers, operators and used names alike; the accessors differ only in the kinds they
    // admit.
    return text_at(c, s, node, {K_IN_ID, K_IN_OUT_ID, K_OUT_ID}, 11, 123, text);
}

uint32_t denaitypespec(ca_context *c, dep_session *s, uint32_t node, uint32_t *type)
{
    return node_at(c, s, node, {K_IN_ID, K_IN_OUT_ID, K_OUT_ID}, 4, 170, type);
}

uint32_t denasidentifiers(ca_context *c, dep_session *s, uint32_t node, uintptr_t *list)
{
    return list_at(c, s, node, {K_IN, K_IN_OUT, K_OUT}, 2, 32, list);
}

uint32_t denastypename(ca_context *c, dep_session *s, uint32_t node, uint32_t *name)
{
    return node_at(c, s, node, {K_IN, K_IN_OUT, K_OUT}, 8, 36, name);
}

uint32_t dencnlhs(ca_context *c, dep_session *s, uint32_t node, uint32_t *prefix)
{
    return node_at(c, s, node, {K_SELECTED}, 8, 36, prefix);
}

uint32_t dencnrhs(ca_context *c, dep_session *s, uint32_t node, uint32_t *selector)
{
    return node_at(c, s, node, {K_SELECTED}, 0, 15, selector);
}

uint32_t dencubody(ca_context *c, dep_session *s, uint32_t node, uint32_t *unit)
{
    return node_at(c, s, node, {K_COMPILATION_UNIT}, 1, 57, unit);
}

uint32_t dendosymrep(ca_context *c, dep_session *s, uint32_t node, const char **text)
{
    return text_at(c, s, node, {K_OPERATOR}, 11, 123, text);
}

uint32_t denfhparams(ca_context *c, dep_session *s, uint32_t node, uintptr_t *list)
{
    return list_at(c, s, node, {K_FUNCTION_HEADER}, 1, 42, list);
}

uint32_t denfhtypename(ca_context *c, dep_session *s, uint32_t node, uint32_t *name)
{
    return node_at(c, s, node, {K_FUNCTION_HEADER}, 2, 38, name);
}

uint32_t denpdpkgspec(ca_context *c, dep_session *s, uint32_t node, uint32_t *spec)
{
    return node_at(c, s, node, {K_PACKAGE_DECL}, 0, 40, spec);
}

uint32_t denpsdecls(ca_context *c, dep_session *s, uint32_t node, uintptr_t *visible, uintptr_t *hidden)
{
    // The visible list is stored before the hidden one is read, so a failure of the second read
    // leaves *visible set.
    if (uint32_t status = list_at(c, s, node, {K_PACKAGE_SPEC}, 0, 12, visible))
        return status;
    return list_at(c, s, node, {K_PACKAGE_SPEC}, 1, 13, hidden);
}

uint32_t denrhparams(ca_context *c, dep_session *s, uint32_t node, uintptr_t *list)
{
    return list_at(c, s, node, {K_PROCEDURE_HEADER}, 1, 42, list);
}

uint32_t densbdesignator(ca_context *c, dep_session *s, uint32_t node, uint32_t *designator)
{
    // Bodies and declarations keep designator and header in the same slots (1 and 2), so the kind
    // check is all that separates these accessors from the densd pair.
    return node_at(c, s, node, {K_SUBPROGRAM_BODY}, 1, 14, designator);
}

uint32_t densbheader(ca_context *c, dep_session *s, uint32_t node, uint32_t *header)
{
    return node_at(c, s, node, {K_SUBPROGRAM_BODY}, 2, 30, header);
}

uint32_t densddesignator(ca_context *c, dep_session *s, uint32_t node, uint32_t *designator)
{
    return node_at(c, s, node, {K_SUBPROGRAM_DECL}, 1, 14, designator);
}

uint32_t densdheader(ca_context *c, dep_session *s, uint32_t node, uint32_t *header)
{
    return node_at(c, s, node, {K_SUBPROGRAM_DECL}, 2, 30, header);
}

uint32_t densisymrep(ca_context *c, dep_session *s, uint32_t node, const char **text)
{
    return text_at(c, s, node, {K_FUNCTION_ID, K_PROCEDURE_ID}, 11, 123, text);
}

uint32_t denunsymrep(ca_context *c, dep_session *s, uint32_t node, const char **text)
{
    return text_at(c, s, node, {K_USED_NAME}, 11, 123, text);
}

uint32_t denundefoccurrence(ca_context *c, dep_session *s, uint32_t node, uint32_t *definition)
{
    return node_at(c, s, node, {K_USED_NAME}, 2, 160, definition);
}

// ---- Lists

uint32_t denlifirst(dep_session *s, uintptr_t list)
{
    uint32_t first = 0;
    // The result of the guarded read is dropped on purpose of the signature: there is no context
    // to push an error on. A refused cell gives 0, like an empty list, and a formatter given that
    // 0 reports denxx-1.
    if (list)
        read(s, [&] { first = static_cast<uint32_t>(lisfst(s, reinterpret_cast<const lis_cell *>(list))); });
    return first;
}

uintptr_t denlirest(dep_session *s, uintptr_t list)
{
    uintptr_t rest = 0;
    // A refused cell also gives 0, so a loop over the list ends there as it would at the regular
    // end.
    if (list)
        read(s, [&] { rest = reinterpret_cast<uintptr_t>(lislst(s, reinterpret_cast<const lis_cell *>(list))); });
    return rest;
}

uint32_t denliformat(ca_context *c, dep_session *s, uintptr_t list, den_formatter_fn formatter, int32_t flags,
                     dexst_output *out)
{
    // With flag 1 an empty list would print "()". The header formatters therefore test for a list
    // before calling. Flags 1 | 2 with two elements give "(A IN NUMBER, B OUT CHAR)".
    if ((flags & 1))
        if (uint32_t status = append(c, out, "("))
            return status;
    // A unit's tree has fewer nodes than this: a longer list is an image's cycle.
    uint32_t count = 0;
    for (uintptr_t at = list; at; at = denlirest(s, at)) {
        if (++count > kTreeNodes)
            return fail(c, DENXX_ERR_KIND);
        // The separator goes before each cell except the first, recognised by its address, so none
        // trails the last element.
        if (at != list && (flags & 2))
            if (uint32_t status = append(c, out, ", "))
                return status;
        if (uint32_t status = denxxformat(c, s, denlifirst(s, at), formatter, out))
            return status;
    }
    return (flags & 1) ? append(c, out, ")") : 0;
}

// ---- Formatters

uint32_t denxxformat(ca_context *c, dep_session *s, uint32_t node, den_formatter_fn formatter, dexst_output *out)
{
    const uint32_t status = formatter(c, s, node, out);
    // Success, a null node and a full buffer all pass through unchanged; only the wrong-kind error
    // is replaced.
    if (status != DENXX_ERR_KIND)
        return status;
    caxerpop(c);
    return append(c, out, "???");
}

uint32_t denaiformat(ca_context *c, dep_session *s, uint32_t node, dexst_output *out)
{
    const char *name = nullptr;
    if (uint32_t status = denaisymrep(c, s, node, &name))
        return status;
    return append(c, out, name);
}

uint32_t denasformat(ca_context *c, dep_session *s, uint32_t node, dexst_output *out)
{
    int32_t kind = 0;
    // The accessors below check the kind again; this call is needed because the mode keyword
    // depends on which of the three kinds it is.
    if (uint32_t status = expect(c, s, node, {K_IN, K_IN_OUT, K_OUT}, &kind))
        return status;
    uintptr_t ids = 0;
    uint32_t type = 0;
    if (uint32_t status = denasidentifiers(c, s, node, &ids))
        return status;
    if (uint32_t status = denastypename(c, s, node, &type))
        return status;
    // A parameter declaration declares one identifier (the language has no lists there).
    if (uint32_t status = denliformat(c, s, ids, denaiformat, 0, out))
        return status;
    if (uint32_t status = append(c, out, kind == K_IN ? " IN " : kind == K_IN_OUT ? " IN OUT " : " OUT "))
        return status;
    return denxxformat(c, s, type, denxnformat, out);
}

uint32_t dendoformat(ca_context *c, dep_session *s, uint32_t node, dexst_output *out)
{
    const char *symbol = nullptr;
    if (uint32_t status = dendosymrep(c, s, node, &symbol))
        return status;
    // An operator node always prints as a function, followed by its symbol exactly as stored.
    if (uint32_t status = append(c, out, "FUNCTION "))
        return status;
    return append(c, out, symbol);
}

uint32_t densiformat(ca_context *c, dep_session *s, uint32_t node, dexst_output *out)
{
    int32_t kind = 0;
    if (uint32_t status = expect(c, s, node, {K_FUNCTION_ID, K_PROCEDURE_ID}, &kind))
        return status;
    const char *name = nullptr;
    if (uint32_t status = densisymrep(c, s, node, &name))
        return status;
    if (uint32_t status = append(c, out, kind == K_FUNCTION_ID ? "FUNCTION " : "PROCEDURE "))
        return status;
    return append(c, out, name);
}

uint32_t denfhformat(ca_context *c, dep_session *s, uint32_t node, dexst_output *out)
{
    uintptr_t params = 0;
    uint32_t type = 0;
    if (uint32_t status = denfhparams(c, s, node, &params))
        return status;
    if (uint32_t status = denfhtypename(c, s, node, &type))
        return status;
    // The caller has already written one space, hence the two spellings: "(A IN NUMBER) RETURN
    // NUMBER" with parameters, and "RETURN NUMBER" without a leading blank when there are none.
    if (params) {
        if (uint32_t status = denliformat(c, s, params, denasformat, 1 | 2, out))
            return status;
        if (uint32_t status = append(c, out, " RETURN "))
            return status;
    } else if (uint32_t status = append(c, out, "RETURN ")) {
        return status;
    }
    return denxxformat(c, s, type, denxnformat, out);
}

uint32_t denrhformat(ca_context *c, dep_session *s, uint32_t node, dexst_output *out)
{
    uintptr_t params = 0;
    if (uint32_t status = denrhparams(c, s, node, &params))
        return status;
    return params ? denliformat(c, s, params, denasformat, 1 | 2, out) : 0;
}

namespace {

// A subprogram declaration or body: the designator, the header, ";".
uint32_t subprogram(ca_context *c, dep_session *s, uint32_t designator, uint32_t header, dexst_output *out)
{
    uint16_t kind = 0;
    if (uint32_t status = denxxclass(c, s, designator, &kind))
        return status;
    if (uint32_t status = denxxformat(c, s, designator, kind == K_OPERATOR ? dendoformat : densiformat, out))
        return status;
    if (uint32_t status = denxxclass(c, s, header, &kind))
        return status;
    if (kind == K_FUNCTION_HEADER) {
        if (uint32_t status = append(c, out, " "))
            return status;
        // Called directly, not through denxxformat: the kind is already known, and an error in the
        // header's own attributes ends the whole declaration.
        if (uint32_t status = denfhformat(c, s, header, out))
            return status;
    } else if (kind == K_PROCEDURE_HEADER) {
        // The parameters are looked at here, although denrhformat reads them again, to decide on
        // the space: "PROCEDURE P;" must not become "PROCEDURE P ;".
        uintptr_t params = 0;
        if (uint32_t status = denrhparams(c, s, header, &params))
            return status;
        if (params) {
            if (uint32_t status = append(c, out, " "))
                return status;
            if (uint32_t status = denrhformat(c, s, header, out))
                return status;
        }
    } else {
        return fail(c, DENXX_ERR_KIND);
    }
    return append(c, out, ";");
}

} // namespace

uint32_t densdformat(ca_context *c, dep_session *s, uint32_t node, dexst_output *out)
{
    uint32_t designator = 0, header = 0;
    if (uint32_t status = densddesignator(c, s, node, &designator))
        return status;
    if (uint32_t status = densdheader(c, s, node, &header))
        return status;
    return subprogram(c, s, designator, header, out);
}

uint32_t densbformat(ca_context *c, dep_session *s, uint32_t node, dexst_output *out)
{
    uint32_t designator = 0, header = 0;
    if (uint32_t status = densbdesignator(c, s, node, &designator))
        return status;
    if (uint32_t status = densbheader(c, s, node, &header))
        return status;
    // Shares the declaration's formatting, so a body appears as its header line only, ending in
    // ";" without any statements.
    return subprogram(c, s, designator, header, out);
}

uint32_t denxnformat(ca_context *c, dep_session *s, uint32_t node, dexst_output *out)
{
    int32_t kind = 0;
    if (uint32_t status = expect(c, s, node, {K_USED_NAME, K_SELECTED}, &kind))
        return status;
    return kind == K_USED_NAME ? denunformat(c, s, node, out) : dencnformat(c, s, node, out);
}

uint32_t denunformat(ca_context *c, dep_session *s, uint32_t node, dexst_output *out)
{
    const char *symbol = nullptr;
    if (uint32_t status = denunsymrep(c, s, node, &symbol))
        return status;
    return append(c, out, symbol);
}

namespace {

uint32_t dotted(ca_context *c, dep_session *s, uint32_t node, dexst_output *out, int32_t depth);

} // namespace

uint32_t dencnformat(ca_context *c, dep_session *s, uint32_t node, dexst_output *out)
{
    return dotted(c, s, node, out, 0);
}

namespace {

uint32_t dotted(ca_context *c, dep_session *s, uint32_t node, dexst_output *out, int32_t depth)
{
    // Depths 0 to 256 pass and 257 fails. The recursion descends before anything is appended, so a
    // cyclic name leaves no partial text, just the error.
    if (depth > kNameDepth)
        return fail(c, DENXX_ERR_KIND);
    uint32_t prefix = 0, selector = 0;
    if (uint32_t status = dencnlhs(c, s, node, &prefix))
        return status;
    if (uint32_t status = dencnrhs(c, s, node, &selector))
        return status;
    uint16_t kind = 0;
    if (uint32_t status = denxxclass(c, s, prefix, &kind))
        return status;
    // The tree nests to the left: A.B.C is a node with selector C whose prefix is A.B. The call
    // descends to the used name A, writes "A.B", and the outer call adds ".C".
    if (kind == K_USED_NAME) {
        const char *symbol = nullptr;
        uint32_t definition = 0;
        if (uint32_t status = denunsymrep(c, s, prefix, &symbol))
            return status;
        if (uint32_t status = denundefoccurrence(c, s, prefix, &definition))
            return status;
        bool package = false;
        if (definition) {
            uint16_t defined = 0;
            // The definition only helps to decide whether the prefix can be dropped, so failing to
            // read it must not fail the name. The error count taken here lets the loop below
            // restore the stack to its earlier depth.
            const int32_t before = caxernerrors(c);
            package = denxxclass(c, s, definition, &defined) == 0 && defined == K_PACKAGE_ID;
            while (caxernerrors(c) > before)
                caxerpop(c);
        }
        if (package) {
            // STANDARD's types and those of the engine's extension packages go by their own name.
            bool bare = same_name(symbol ? symbol : "", "STANDARD");
            // A package that is not found leaves bare false, and its name is printed.
            if (!bare)
                if (dep_progunit *u = deppufind(s, symbol ? symbol : "", DEP_KIND_PACKAGE_SPEC)) {
                    // Zero-initialised, so only the bits set below are requested and the flag
                    // starts at 0. An error from deppuget, unlike one from the definition, is
                    // returned to the caller.
                    deppu_request r{};
                    r.mask1 = 0x80000000u;
                    r.mask2 = 0x8000;
                    if (uint32_t status = deppuget(c, u, &r))
                        return status;
                    bare = r.builtin_library_unit != 0;
                }
            // Drops the innermost prefix with its dot: STANDARD.NUMBER prints as "NUMBER". Deeper
            // names keep their remaining parts, because the outer calls still append theirs.
            if (bare)
                return denxxformat(c, s, selector, denunformat, out);
        }
        if (uint32_t status = append(c, out, symbol))
            return status;
    } else if (uint32_t status = dotted(c, s, prefix, out, depth + 1)) {
        return status;
    }
    if (uint32_t status = append(c, out, "."))
        return status;
    return denxxformat(c, s, selector, denunformat, out);
}

} // namespace

uint32_t denxxsprintf(ca_context *c, dep_session *s, char *destination, uint32_t size, den_formatter_fn formatter,
                      uint32_t node)
{
    // Without even one byte there is no place for the NUL, so the formatter is not run and the
    // answer is 0.
    if (!destination || size == 0)
        return 0;
    destination[0] = '\0';
    // Start and current both point at the buffer; the appends move current, and the distance
    // between them is the length used below.
    dexst_output out{destination, destination, size};
    uint32_t status = denxxformat(c, s, node, formatter, &out);
    // A full buffer is a cut text. The session's character sets (single-byte sets and UTF-8)
    // keep no shift state that a cut could leave open.
    if (status == DEXST_ERR_ROOM) {
        // The room error is taken off the stack together with the status, so that an answer of 0
        // leaves no entry behind. Other errors are returned, with the text written so far still
        // terminated.
        caxerpop(c);
        status = 0;
    }
    const auto used = static_cast<uint32_t>(out.current - out.start);
    // With size 10, 4 bytes used put the NUL at index 4; a full 10 put it at index 9, over the
    // last byte written.
    destination[used < size ? used : size - 1] = '\0';
    return status;
}
