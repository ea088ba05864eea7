// The subprograms of a compiled unit in the navigator: the heading "deosh" under a unit, one
// node "deosb" per subprogram labelled with its declaration from the unit's syntax tree (a
// package's specification, or a subprogram unit's own), which pastes a call of it into the
// editor that has the focus; and the users of a unit as "deorb" nodes.
//
// Entry points: deoshcreate, deosbcreate, deorbcreate, deosbsubprograms, deosbappend,
// deorbreferences.
//
// A subprogram node keeps no reference into the syntax tree once its call texts are made:
// the tree goes with the unit's code, which a compile replaces.
#include "navigator_internal.h"

#include "den.h"
#include "kolvane_controls.h"

#include <algorithm>

using namespace deo;

namespace {

// Values that denxxclass reports for the syntax-tree nodes handled here. They decide which
// accessor may be used on a node, since bodies, declarations and the two sorts of header each have
// their own.
constexpr uint32_t kKindPackageSpec = 109, kKindBody = 139, kKindDeclaration = 140, kKindFunctionHeader = 64,
                   kKindProcedureHeader = 120, kKindOperator = 39;

struct entry {
    uint32_t node;
    std::string name;
};

// Gets the name part and the header of a subprogram. A body is read with the densb functions and
// anything else with the densd ones, so callers must pass only bodies or declarations; deosbappend
// collects no other kinds.
uint32_t designator_of(ca_context *c, dep_session *s, uint32_t decl, uint32_t *designator, uint32_t *header)
{
    uint16_t kind = 0;
    if (uint32_t status = denxxclass(c, s, decl, &kind))
        return status;
    if (kind == kKindBody)
        return densbdesignator(c, s, decl, designator) ? caxercode(c) : densbheader(c, s, decl, header);
    return densddesignator(c, s, decl, designator) ? caxercode(c) : densdheader(c, s, decl, header);
}

// An operator's name is stored differently from an identifier's, so the designator's kind picks
// the function that reads it. If no text comes back, name is set to "" and the status tells
// whether that was a failure.
uint32_t name_of(ca_context *c, dep_session *s, uint32_t decl, std::string &name)
{
    uint32_t designator = 0, header = 0;
    if (uint32_t status = designator_of(c, s, decl, &designator, &header))
        return status;
    uint16_t kind = 0;
    if (uint32_t status = denxxclass(c, s, designator, &kind))
        return status;
    const char *text = nullptr;
    const uint32_t status =
        kind == kKindOperator ? dendosymrep(c, s, designator, &text) : densisymrep(c, s, designator, &text);
    name = text ? text : "";
    return status;
}

// The label's writer: the name, the header's parameters and result, ";".
uint32_t label_format(ca_context *c, dep_session *s, uint32_t decl, dexst_output *out)
{
    std::string name;
    uint32_t designator = 0, header = 0;
    if (uint32_t status = name_of(c, s, decl, name))
        return status;
    if (uint32_t status = designator_of(c, s, decl, &designator, &header))
        return status;
    if (uint32_t status = dexstappend(c, out, name.c_str()))
        return status;
    uint16_t kind = 0;
    if (uint32_t status = denxxclass(c, s, header, &kind))
        return status;
    // A function always has something after its name, the result type at least, so the space is
    // written without a test.
    if (kind == kKindFunctionHeader) {
        if (uint32_t status = dexstappend(c, out, " "))
            return status;
        if (uint32_t status = denxxformat(c, s, header, denfhformat, out))
            return status;
    } else if (kind == kKindProcedureHeader) {
        uintptr_t params = 0;
        if (uint32_t status = denrhparams(c, s, header, &params))
            return status;
        // The space and the header are written only if there are parameters; a procedure P without
        // any is labelled "P;" and not "P ;".
        if (params) {
            if (uint32_t status = dexstappend(c, out, " "))
                return status;
            if (uint32_t status = denxxformat(c, s, header, denrhformat, out))
                return status;
        }
    } else {
        // Any other header kind is an error, pushed on the context as well as returned, so that
        // callers which read the code from the context see it too.
        caxer0push(c, DENXX_ERR_KIND);
        return DENXX_ERR_KIND;
    }
    return dexstappend(c, out, ";");
}

// One parameter declaration's identifiers, separated by ", ".
uint32_t identifiers_format(ca_context *c, dep_session *s, uint32_t decl, dexst_output *out)
{
    uintptr_t identifiers = 0;
    if (uint32_t status = denasidentifiers(c, s, decl, &identifiers))
        return status;
    // Only the names are written, without modes, types or defaults. A declaration such as "A, B IN
    // NUMBER" adds "A, B" to the call.
    return denliformat(c, s, identifiers, denaiformat, 2, out);
}

// A call of the subprogram: "PKG.P(X, Y);", without names "PKG.P();", a function without ";".
uint32_t call_text(ca_context *c, dep_session *s, dep_progunit *unit, uint32_t decl, bool names, std::string &text)
{
    text.clear();
    std::string name;
    uint32_t designator = 0, header = 0;
    if (uint32_t status = name_of(c, s, decl, name))
        return status;
    if (uint32_t status = designator_of(c, s, decl, &designator, &header))
        return status;
    const uint32_t kind = dep_unit_kind(unit);
    const char *package = dep_unit_name(c, unit);
    // The prefix is added only for unit kinds with a bit of 0x0C set. Names from STANDARD are
    // visible everywhere in PL/SQL, so they go without one.
    if ((kind & 0x0C) && package && !same_name(c, s, package, "STANDARD"))
        text = std::string(package) + ".";
    text += name;
    uint16_t header_kind = 0;
    if (uint32_t status = denxxclass(c, s, header, &header_kind))
        return status;
    uintptr_t params = 0;
    const uint32_t status = header_kind == kKindFunctionHeader ? denfhparams(c, s, header, &params)
                                                               : denrhparams(c, s, header, &params);
    if (status)
        return status;
    // Without parameters no brackets are written at all, because PL/SQL allows such a call bare:
    // "PKG.P;" for a procedure and "PKG.F" for a function.
    if (params) {
        text += "(";
        if (names) {
            char buffer[256];
            buffer[0] = '\0';
            dexst_output out{buffer, buffer, sizeof buffer};
            if (uint32_t failed = denliformat(c, s, params, identifiers_format, 2, &out))
                return failed;
            // The length is taken from how far the writer advanced, not from a terminator.
            text.append(buffer, size_t(out.current - out.start));
        }
        text += ")";
    }
    // A procedure call is a statement and ends with a semicolon. A function call is an expression
    // that the user places inside another one, where a semicolon would be wrong.
    if (header_kind == kKindProcedureHeader)
        text += ";";
    return 0;
}

// ---- The heading

struct heading_data {
    dep_progunit *unit;
    char *label;
    // Stays non-zero until the subprograms have been loaded by an open event.
    int32_t pending;
};

int heading_accept(ut_context *, ui_view *, vusk_class *, vusk_node *node, void *argument, intptr_t user,
                   vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *a = static_cast<deo_argument *>(argument);
    if (!(a->mask & 0x1) || !a->object) {
        caxer0push(c, deoid("sh", 3));
        return 1;
    }
    auto *u = reinterpret_cast<dep_progunit *>(a->object);
    auto *d = static_cast<heading_data *>(alloc(c, sizeof(heading_data)));
    // The unit's kind selects one of two messages as the heading text. message_text returns an
    // empty string if the lookup fails, so the node is still created, with a blank label.
    const std::string label = message_text(ui, deoid("sh", (dep_unit_kind(u) & 0xF0) ? 2 : 1));
    if (!d || !(d->label = deo::strdup(c, label.c_str()))) {
        release(c, d);
        caxer0push(c, deoid("sh", 4));
        return 1;
    }
    d->unit = u;
    d->pending = 1;
    (void)node;
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = 0x18;
    heading_items(attrs, d->label);
    return 0;
}

int heading_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<heading_data>(t, outliner, e->node);
    if (e->code == VUSK_FREED) {
        if (d)
            release(c, d->label);
        release(c, d);
        return 0;
    }
    if ((e->code == VUSK_OPEN || e->code == 0x8031) && d && d->pending) {
        // pending is cleared only after the state change has worked; if it fails, the next open
        // event tries again.
        if (vusknsn(t, outliner, e->node, 0x10, 0) == 0) {
            d->pending = 0;
            vuskrf(t, outliner, 0);
            // The 0 means no prepared call texts: the nodes keep the unit and declaration, and the
            // text is built from the tree at the time of pasting.
            deosbsubprograms(ui, outliner, e->node, d->unit, 0);
            vuskrf(t, outliner, 0);
        }
    }
    return event_done(ui);
}

// ---- One subprogram

struct subprogram_data {
    dep_progunit *unit;
    uint32_t decl;
    char *label;
    char *bare_call;
    char *named_call;
};

int subprogram_accept(ut_context *, ui_view *, vusk_class *, vusk_node *, void *argument, intptr_t user,
                      vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    dep_session *s = session(ui);
    auto *a = static_cast<deo_argument *>(argument);
    // The declaration is required, since the label is made from it. The unit is optional here;
    // without one no call texts are prepared.
    if (!(a->mask & 0x2) || !a->second) {
        caxer0push(c, deoid("sb", 2));
        return 1;
    }
    auto *d = static_cast<subprogram_data *>(alloc(c, sizeof(subprogram_data)));
    if (!d) {
        caxer0push(c, deoid("sb", 1));
        return 1;
    }
    // Clears the text pointers, so that the clean-up after a partial failure doesn't act on stray
    // values.
    std::memset(d, 0, sizeof *d);
    d->unit = (a->mask & 0x1) ? reinterpret_cast<dep_progunit *>(a->object) : nullptr;
    d->decl = static_cast<uint32_t>(a->second);
    char label[128];
    bool ok = denxxsprintf(c, s, label, sizeof label, label_format, d->decl) == 0 &&
              (d->label = deo::strdup(c, label)) != nullptr;
    // Texts are prepared only if the caller set bit 0x4 with a non-zero third value and gave a
    // unit. deosbsubprograms always sets the bit, so there the value of with_texts decides.
    if (ok && (a->mask & 0x4) && a->third && d->unit) {
        std::string bare, named;
        ok = call_text(c, s, d->unit, d->decl, false, bare) == 0 && call_text(c, s, d->unit, d->decl, true, named) == 0 &&
             (d->bare_call = deo::strdup(c, bare.c_str())) && (d->named_call = deo::strdup(c, named.c_str()));
        // From here on the node works from its strings alone; clearing both fields makes sure that
        // no later paste can reach a tree node that may have gone.
        d->unit = nullptr;
        d->decl = 0;
    }
    if (!ok) {
        release(c, d->label);
        release(c, d->bare_call);
        release(c, d->named_call);
        release(c, d);
        return 1;
    }
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = 0;
    leaf_items(attrs, d->label);
    return 0;
}

// Pastes a call into the editor that has the focus, at its caret.
uint32_t paste_call(deu_context *ui, subprogram_data *d, bool names)
{
    ca_context *c = deucxsyscontext(ui);
    ut_context *t = deucxtoolkit(ui);
    deucx_request r{};
    r.mask = 0x40000;
    deucxget(ui, &r);
    // Having no current field counts as success with nothing done, so the event is still marked by
    // the handler.
    auto *editor = static_cast<ui_view *>(r.current_field);
    if (!editor)
        return 0;
    // The current field can be some other kind of view. Only a text editor of the toolkit's class
    // is accepted, because the uite calls below work on that class; anything else reports an
    // error.
    if (uivwgc(t, editor) != uitevc(t)) {
        caxer0push(c, deoid("sb", 3));
        return caxercode(c);
    }
    ui_tedit_attrs a{};
    a.mask = 0x4 | 0x8;
    if (int status = uiteg(t, editor, &a))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    // A read-only editor is left alone without an error.
    if (!a.editable)
        return 0;
    std::string text;
    const char *prepared = names ? d->named_call : d->bare_call;
    if (prepared) {
        text = prepared;
    } else {
        if (!d->decl || !d->unit)
            return 0;
        // Nodes made under the unit heading come this way: the call is worked out from the syntax
        // tree now, and any failure is returned before the editor is touched.
        if (uint32_t status = call_text(c, session(ui), d->unit, d->decl, names, text))
            return status;
    }
    // Points into text without copying, so text must stay alive and unchanged until the replace
    // call has returned.
    const ui_string inserted{const_cast<char *>(text.c_str()), static_cast<int32_t>(text.size()), 0};
    // Start and end are the same position, so the replaced range is empty: with the caret at 10,
    // the call goes in at 10 and no existing character is lost.
    if (int status = uitere(t, editor, a.cursorpos, a.cursorpos, &inserted))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    if (int status = uiteno(t, editor))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    return 0;
}

// Handles the paste commands and their availability for one subprogram. Releasing the data returns
// at once, while the other events all end in event_done.
int subprogram_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<subprogram_data>(t, outliner, e->node);
    switch (e->code) {
    case VUSK_FREED:
        if (d) {
            release(c, d->label);
            release(c, d->bare_call);
            release(c, d->named_call);
        }
        release(c, d);
        return 0;
    case VUSK_SENSITIVITY: {
        deucx_request r{};
        r.mask = 0x40000;
        deucxget(ui, &r);
        // Both bits are set together and only if there is a field to paste into, the same
        // condition that enables the two entries of the context menu.
        if (r.current_field)
            e->param[0] |= 0x800000 | 0x1000000;
        break;
    }
    case 0x8048: {
        // The calls paste into the current editor: without one they are offered greyed.
        deucx_request r{};
        r.mask = 0x40000;
        deucxget(ui, &r);
        const bool editor = r.current_field != nullptr;
        // Both entries depend on the same flag, so they are enabled or greyed together. The event
        // is marked only if the menu call succeeded.
        if (context_menu(ui, outliner, e, "deumn_paste", {{25707, editor}, {25708, editor}}) == 0)
            e->flags |= 0x1;
        break;
    }
    case 0x8089:
    case 0x808A:
        // 0x808A pastes the call with parameter names and 0x8089 the one without. If pasting
        // fails, the flag stays unset and event_done follows with the error still on the context.
        if (d && paste_call(ui, d, e->code == 0x808A) == 0)
            e->flags |= 0x1;
        break;
    default:
        break;
    }
    return event_done(ui);
}

// ---- A user of a unit

int user_accept(ut_context *, ui_view *, vusk_class *, vusk_node *, void *argument, intptr_t user,
                vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *a = static_cast<deo_argument *>(argument);
    // A missing argument and a failed copy both end with a null label and so share one error
    // message. The copy becomes the node data directly, and user_handler releases it.
    char *label = (a->mask & 0x1) && a->object ? deo::strdup(c, reinterpret_cast<const char *>(a->object)) : nullptr;
    if (!label) {
        caxer0push(c, deoid("rb", 1));
        return 1;
    }
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(label);
    attrs->state = 0;
    leaf_items(attrs, label);
    return 0;
}

int user_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    if (e->code == VUSK_FREED) {
        release(deucxsyscontext(ui), reinterpret_cast<void *>(vuskngd(t, outliner, e->node)));
        return 0;
    }
    return event_done(ui);
}

} // namespace

vusk_node *deoshcreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deosh", heading_accept, heading_handler, r, p, a);
}
// The argument carries the unit as object, the declaration's tree node as second, and in third
// whether to prepare the call texts.
vusk_node *deosbcreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deosb", subprogram_accept, subprogram_handler, r, p, a);
}
vusk_node *deorbcreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deorb", user_accept, user_handler, r, p, a);
}

// Adds a unit's subprograms to a list that may already hold those of other units, keeping it
// sorted by name. The list is not cleared first, and on an error it may hold part of the unit's
// entries.
uint32_t deosbappend(ca_context *c, dep_session *s, std::vector<deo_subprogram> &list, dep_progunit *unit,
                     int32_t overloads, deo_subprogram_filter_fn filter, uintptr_t filter_data)
{
    deppu_request r{};
    r.mask1 = 0x10;
    if (deppuget(c, unit, &r))
        return caxercode(c);
    // A unit that has not been compiled has no tree to read, so it contributes nothing and this is
    // not an error.
    if (!r.compiled)
        return 0;
    deplu_request tree{};
    tree.mask = 0x2;
    if (uint32_t status = deplu0get(c, s, r.compiled, &tree)) {
        if (status == DEPLU_ERR_NO_TREE) {
            // The missing tree is reported only through the return value; its error is popped so
            // that a caller can ignore the case without cleaning up.
            caxerpop(c);
            return status;
        }
        return status;
    }
    uint32_t body = 0;
    uint16_t kind = 0;
    if (dencubody(c, s, tree.tree, &body) || denxxclass(c, s, body, &kind))
        return caxercode(c);
    std::vector<uint32_t> taken;
    if (kind == kKindPackageSpec) {
        uint32_t spec = 0;
        uintptr_t lists[2] = {0, 0};
        if (denpdpkgspec(c, s, body, &spec) || denpsdecls(c, s, spec, &lists[0], &lists[1]))
            return caxercode(c);
        // The specification has two declaration lists and both are walked. An empty list is 0, so
        // its inner loop doesn't run.
        for (uintptr_t l : lists)
            for (uintptr_t at = l; at; at = denlirest(s, at)) {
                const uint32_t decl = denlifirst(s, at);
                uint16_t k = 0;
                // Keeps subprogram declarations and passes over everything else a specification
                // can declare, such as types and variables. An entry whose kind can't be read is
                // skipped as well.
                if (denxxclass(c, s, decl, &k) == 0 && k == kKindDeclaration)
                    taken.push_back(decl);
            }
    } else if (kind == kKindBody || kind == kKindDeclaration) {
        // For a subprogram unit the tree's body is itself the one subprogram, so the list gets a
        // single entry.
        taken.push_back(body);
    } else {
        // Other units yield no entries and no error.
        return 0;
    }
    const char *unit_name = dep_unit_name(c, unit);
    for (uint32_t decl : taken) {
        deo_subprogram e{decl, unit, {}};
        if (name_of(c, s, decl, e.name))
            return caxercode(c);
        if (filter) {
            uint32_t designator = 0, header = 0;
            uint16_t k = 0;
            designator_of(c, s, decl, &designator, &header);
            denxxclass(c, s, designator, &k);
            // The filter receives a number for the sort of name next to the name itself: 48 for an
            // operator, for instance, and 1 for whatever the two special cases don't match.
            const int32_t mark = (k == kKindOperator || k == 66) ? 48 : k == 119 ? 192 : 1;
            if (!filter(c, unit_name ? unit_name : "", e.name.c_str(), mark, filter_data))
                continue;
        }
        auto less = [&](const deo_subprogram &a, const deo_subprogram &b) {
            return dep_casecmp(dep_cx(s), a.name.c_str(), b.name.c_str()) < 0;
        };
        // upper_bound places a name after its equals, so overloads keep the order of their
        // declarations. With GET and PUT in the list, a second PUT goes to index 2, behind the
        // first.
        auto at = std::upper_bound(list.begin(), list.end(), e, less);
        // When overloads are not wanted, the first entry of a name wins. The search covers the
        // whole list, so a name taken from an earlier unit also blocks it.
        if (!overloads && std::any_of(list.begin(), list.end(), [&](const deo_subprogram &x) {
                return same_name(c, s, x.name.c_str(), e.name.c_str());
            }))
            continue;
        list.insert(at, e);
    }
    return 0;
}

// Creates one child per subprogram under parent, in name order and with overloads included. If a
// node can't be created, the earlier ones stay and the error code is returned.
uint32_t deosbsubprograms(deu_context *ui, ui_view *outliner, vusk_node *parent, dep_progunit *unit,
                          int32_t with_texts)
{
    ca_context *c = deucxsyscontext(ui);
    std::vector<deo_subprogram> list;
    const uint32_t status = deosbappend(c, session(ui), list, unit, 1, nullptr, 0);
    // Without a syntax tree the node simply opens with no children; deosbappend has already taken
    // the error off the context.
    if (status == DEPLU_ERR_NO_TREE)
        return 0;
    if (status)
        return status;
    for (const deo_subprogram &e : list) {
        // All three values are marked present. With with_texts 0 the third is zero, which
        // subprogram_accept treats as a request to keep unit and declaration instead of texts.
        deo_argument a{0x7, reinterpret_cast<uintptr_t>(e.unit), e.node, static_cast<uintptr_t>(with_texts)};
        if (!deosbcreate(ui, outliner, parent, DEO_LAST, &a))
            return caxercode(c);
    }
    return 0;
}

// The reverse of deofnreferences: it lists the units that depend on the given one. It shows the
// bare name without the kind, and leaves no unit out.
uint32_t deorbreferences(deu_context *ui, ui_view *outliner, vusk_node *parent, dep_progunit *unit)
{
    ca_context *c = deucxsyscontext(ui);
    deppu_request r{};
    r.mask1 = 0x800000;
    if (deppuget(c, unit, &r))
        return caxercode(c);
    for (int32_t i = 0, n = r.dependants ? calpnitems(c, r.dependants) : 0; i < n; ++i) {
        auto *u = reinterpret_cast<dep_progunit *>(calpitem(c, r.dependants, i));
        const char *name = dep_unit_name(c, u);
        // user_accept rejects a null object, so a unit without a name passes "" and gets a node
        // with an empty label.
        deo_argument a{0x1, reinterpret_cast<uintptr_t>(name ? name : ""), 0, 0};
        if (!deorbcreate(ui, outliner, parent, DEO_LAST, &a))
            return caxercode(c);
    }
    return 0;
}
