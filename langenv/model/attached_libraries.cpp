// Attached libraries: a library opened (for reading by default) and kept in a namespace's list
// of attachments, so that the namespace's code can call its program units; the guard against
// loading a unit while it is being loaded; and a library's own attachment rows, which attach
// further libraries along with it.
//
// Entry points: depalcreate, depaldestroy, depalget, depalset, depalshutdown, depallck,
// depallremove, depalload, depalfind, depallfind; depliatinsert, depliatremove, depliatfind, depliatfree,
// deplidtach, depliattach, depliatlibs.
#include "model_internal.h"

#include "ros.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Binding through which attachment rows are inserted, fetched, deleted and freed in the store. Its
// sdnameP is passed along as the type name, so it has to agree with the layout of depli_row.
extern const rosStrcD dep_row_bd;

namespace {

// One unit being loaded, held in the session's loading_names from the depallck call that adds it
// until the one that removes it.
struct loading_entry {
    uint32_t kind;
    uint32_t length;
    // Borrowed, not copied: the caller's string has to stay valid and unchanged until depallck
    // removes the entry.
    const char *name;
};

ut_context *store_context(ca_context *c) { return static_cast<ut_context *>(c->rem_context); }

// Lower-cased extension without its dot, or "" if there is none. A dot before the last slash
// belongs to a directory: in "/a.b/file" the dot is at 2 and the last slash at 4, so the result is
// "", while "X.QRX" gives "qrx".
std::string extension_of(const std::string &file)
{
    size_t slash = file.find_last_of("/\\");
    size_t dot = file.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string ext = file.substr(dot + 1);
    // The cast to unsigned char matters, since tolower is undefined for a negative char other than
    // EOF.
    for (char &ch : ext)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return ext;
}

// Gives "" for a null library, a failed depliget or a library without a name, so callers can
// compare the result without checking the library first.
std::string library_name(ca_context *c, dep_library *l)
{
    depli_request q{};
    q.mask = 0x20;
    if (!l || depliget(c, l, &q) || !q.name)
        return "";
    // Copied before the string from depliget is freed; the caller gets a value it need not
    // release.
    std::string name = q.name;
    dep_free(c, q.name);
    return name;
}

// A name the SQL parser takes as it is: a letter, then letters, digits, _, $ and #.
bool plain_sql_name(const std::string &name)
{
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    for (char ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_' && ch != '$' && ch != '#')
            return false;
    return true;
}

// Destroys the units of the session loaded from the library (their location is its own).
uint32_t drop_units_of(ca_context *c, dep_session *s, dep_library *l)
{
    depcx_request q{};
    q.mask0 = 1u << 4;
    if (depcxget(s, &q))
        return dep_fail(c, DEPAL_ERR_READ);
    // The units are gathered first and destroyed afterwards, last to first, so that destroying one
    // can't shift the list being walked.
    std::vector<dep_progunit *> units;
    for (int32_t i = 0; q.units && i < calpnitems(c, q.units); ++i)
        units.push_back(reinterpret_cast<dep_progunit *>(calpitem(c, q.units, i)));
    for (size_t i = units.size(); i-- > 0;)
        if (units[i]->fields.location == l->location && deppudestroy(c, units[i]))
            return dep_fail(c, DEPAL_ERR_READ);
    return 0;
}

// Units of the library's names that came from another library give way to the library's.
void drop_shadowed(ca_context *c, dep_attached *a)
{
    dep_namespace *ns = a->ns;
    // The namespace of an open library has the open library as its host word; any other host's
    // word is not ours to read.
    uintptr_t own = 0;
    if (ns->host_word && ns->parent && ns->parent->open_libraries &&
        calpfind(c, ns->parent->open_libraries, ns->host_word) >= 0)
        own = reinterpret_cast<uintptr_t>(reinterpret_cast<dep_open_library *>(ns->host_word)->library);
    std::vector<dep_progunit *> doomed;
    for (int32_t i = 0; i < calpnitems(c, ns->units); ++i) {
        auto *u = reinterpret_cast<dep_progunit *>(calpitem(c, ns->units, i));
        const uintptr_t origin = u->fields.host_user_data;
        if (!origin || origin == own)
            continue;
        for (int32_t k = 0; k < calpnitems(c, a->library->contents); ++k) {
            auto *e = reinterpret_cast<depli_entry *>(calpitem(c, a->library->contents, k));
            if ((e->type & dep_unit_kind(u)) && defliequal(c, e->name, dep_unit_name(c, u))) {
                doomed.push_back(u);
                // One match is enough; without the break a unit matching two entries would be
                // listed twice and destroyed twice.
                break;
            }
        }
    }
    for (dep_progunit *u : doomed)
        deppudestroy(c, u);
}

}  // namespace

// Opens the library, puts the attachment in the namespace's list, then attaches the libraries
// named in its rows. Returns null with an error raised when a step such as the open fails. The
// request's strings are read during the call; the text is duplicated for the attachment.
dep_attached *depalcreate(dep_session *s, depal_request *r)
{
    dep_session_context *cx = dep_cx(s);
    ca_context *c = cx->context;
    if (!r) {
        dep_fail(c, DEPAL_ERR_REQUEST);
        return nullptr;
    }
    // The request's bits are translated to those of depli: 0x200 (location) becomes 0x4 and 0x40
    // (name) becomes 0x20. The name bit is cleared again if there is no name, which lets one be
    // derived from the file further down.
    depli_request open{};
    open.mask = 0x1 | 0x4 | 0x20;
    open.access = DEPLI_READ;
    open.location = (r->mask & 0x200) ? r->location : nullptr;
    open.name = (r->mask & 0x40) ? r->name : nullptr;
    if (!open.name)
        open.mask &= ~0x20u;
    // A .qrx file is accepted only in a run-only session; for any other session it is refused
    // before anything is allocated.
    if ((r->mask & 0x200) && r->location && dep_element_kind(c, r->location) == CAELD_DIRECTORY &&
        !(cx->flags & DEPCX_RUN_ONLY) && extension_of(dep_element_text(c, r->location)) == "qrx") {
        dep_fail(c, DEPAL_ERR_COMPILED_ONLY, dep_element_text(c, r->location).c_str());
        return nullptr;
    }
    // A ready-made library request replaces the one built above as a whole, so read access is only
    // the default.
    if (r->mask & 0x2)
        open = r->library_request;
    auto *a = static_cast<dep_attached *>(dep_alloc(c, sizeof(dep_attached)));
    if (!a) {
        dep_fail(c, DEPAL_ERR_NOMEM);
        return nullptr;
    }
    a->session = s;
    // No location, or an element without a kind, ends here. The attachment is in no list yet, so
    // freeing its memory is enough.
    const uint32_t kind = open.location ? dep_element_kind(c, open.location) : 0;
    if (!kind) {
        dep_free(c, a);
        dep_fail(c, DEPLI_ERR_LOCATION);
        return nullptr;
    }
    // Owns the characters that open.name points to, so it has to outlive both the duplicate check
    // and depliopen.
    std::string derived;
    if (kind == CAELD_DIRECTORY && !(open.mask & 0x20)) {
        derived = dep_library_symbol(dep_element_text(c, open.location).c_str());
        open.name = const_cast<char *>(derived.c_str());
        open.mask |= 0x20;
    }
    // Without a namespace in the request the attachment goes to the session's current one.
    a->ns = (r->mask & 0x1) && r->ns ? r->ns : cx->current;
    a->position_mode = 1;
    bool ok = a->ns != nullptr;
    // Only the namespace's own attachments count here, not its parents'.
    for (int32_t i = 0; ok && open.name && i < calpnitems(c, a->ns->attached); ++i) {
        auto *x = reinterpret_cast<dep_attached *>(calpitem(c, a->ns->attached, i));
        if (dep_casecmp(cx, library_name(c, x->library).c_str(), open.name) == 0) {
            dep_fail(c, DEPAL_ERR_ATTACHED, open.name);
            dep_free(c, a);
            return nullptr;
        }
    }
    // Opened only after the duplicate check, so a refused name leaves no library to close.
    if (ok)
        a->library = depliopen(s, &open);
    ok = ok && a->library;
    if (ok) {
        // -2 puts the attachment at the end, the default. Mode 0 puts it first; mode 2 puts it
        // just after position_index. With three attachments, index 0 gives place 1, index 3 or
        // more gives -2, and a negative index gives 0.
        int32_t place = -2;
        if (r->mask & 0x4) {
            a->position_mode = r->position_mode;
            const int32_t n = calpnitems(c, a->ns->attached);
            if (r->position_mode == 0)
                place = 0;
            else if (r->position_mode == 2)
                place = r->position_index >= n ? -2 : r->position_index < 0 ? 0 : r->position_index + 1;
        }
        if (calpinsert(c, a->ns->attached, place, reinterpret_cast<uintptr_t>(a))) {
            dep_fail(c, DEPLI_ERR_LIST);
            ok = false;
        }
    }
    if (ok && (r->mask & 0x4000) && r->text) {
        a->text = dep_strdup(c, r->text);
        ok = a->text != nullptr;
    }
    if (ok) {
        depcxnotify(c, s, reinterpret_cast<uintptr_t>(a), 4);
        // The attachment must already be in the list here, because this calls depalcreate again
        // for each library in the rows. If A's rows name B and B's rows name A, the inner pass
        // finds A attached and skips it; otherwise the recursion would not end.
        ok = depliatlibs(c, s, a->library, a->ns) == 0;
        if (ok)
            drop_shadowed(c, a);
    }
    if (!ok) {
        // From here on the attachment may be in the list with an open library, so it is undone
        // through depaldestroy rather than by a plain free.
        depaldestroy(c, a);
        return nullptr;
    }
    return a;
}

// Undoes depalcreate, also for an attachment whose library never opened. A null attachment counts
// as success.
uint32_t depaldestroy(ca_context *c, dep_attached *a)
{
    if (!a)
        return 0;
    uint32_t result = 0;
    if (a->library) {
        // Units go before the library is closed, because they are recognised by the library's own
        // location pointer.
        result = drop_units_of(c, a->session, a->library);
        if (!result) {
            // Announced while the attachment is still listed and its library still open, so a
            // listener can look at both. Code 8 pairs with the 4 sent by depalcreate.
            depcxnotify(c, a->session, reinterpret_cast<uintptr_t>(a), 8);
            if (a->ns && a->ns->attached)
                calpfdelete(c, a->ns->attached, reinterpret_cast<uintptr_t>(a));
            result = depliclose(c, a->library, 1);
        }
    } else if (a->ns && a->ns->attached) {
        calpfdelete(c, a->ns->attached, reinterpret_cast<uintptr_t>(a));
    }
    dep_free(c, a->text);
    dep_free(c, a);
    return result;
}

// Fills in what r->mask asks for. An error returns at once, with the fields handled before it
// already written.
uint32_t depalget(ca_context *c, dep_attached *a, depal_request *r)
{
    if (!a)
        return dep_fail(c, DEPAL_ERR_NULL);
    if ((r->mask & 0x2) && a->library)
        if (uint32_t e = depliget(c, a->library, &r->library_request))
            return e;
    if (r->mask & 0x10)
        r->session = a->session;
    if (r->mask & 0x1)
        r->ns = a->ns;
    if (r->mask & 0x4)
        r->position_mode = a->position_mode;
    if (a->library && (r->mask & (0x8 | 0x40 | 0x100 | 0x200 | 0x400 | 0x800))) {
        depli_request q{};
        // Translated bits: 0x8 to 0x10, 0x200 to 0x4, 0x40 to 0x20, 0x100 to 0x40; 0x400 and 0x800
        // have the same value on both sides.
        q.mask = (r->mask & 0x8 ? 0x10u : 0u) | (r->mask & 0x200 ? 0x4u : 0u) | (r->mask & 0x40 ? 0x20u : 0u) |
                 (r->mask & 0x100 ? 0x40u : 0u) | (r->mask & 0x400) | (r->mask & 0x800) |
                 ((r->mask & 0x1000) ? 0x8u : 0u);
        q.name = r->name;
        q.name_length = r->name_length;
        if (uint32_t e = depliget(c, a->library, &q))
            return e;
        // These fields are overwritten whichever of them was asked for, so a caller can't keep an
        // older contents or location in the same request.
        r->contents = q.contents;
        r->location = q.location;
        r->name = q.name;
        r->name_length = q.name_length;
        if (r->mask & 0x1000)
            r->host_value = q.host_value;
    }
    if (r->mask & 0x20)
        r->library = a->library;
    // Three ways to get the path: 0x80 alone returns an allocated copy, with its length not
    // counting the terminator; 0x80 with 0x2000 writes to the caller's buffer, cut to path_length;
    // 0x2000 alone returns only a size to allocate, 16 for a path of 12 characters.
    if (r->mask & (0x80 | 0x2000)) {
        char *parent = nullptr;
        depnsparentpath(c, a->ns, &parent, 0);
        std::string name = library_name(c, a->library);
        // A name the parser would not take as it is gets double quotes: A$1 stays bare, while 1A
        // becomes "1A".
        std::string path = std::string(parent ? parent : "") + "/" + (plain_sql_name(name) ? name : "\"" + name + "\"");
        dep_free(c, parent);
        if ((r->mask & 0x80) && (r->mask & 0x2000)) {
            if (r->path && r->path_length)
                std::snprintf(r->path, r->path_length, "%s", path.c_str());
        } else if (r->mask & 0x80) {
            r->path = dep_strdup(c, path.c_str());
            r->path_length = static_cast<uint32_t>(path.size());
        } else {
            r->path_length = static_cast<uint32_t>(path.size() + 4);
        }
    }
    // With 0x8000 and a buffer the text is copied, cut to fit; with 0x8000 but no buffer, or a
    // zero length, only the length is returned, without the terminator. Without 0x8000 the caller
    // gets the attachment's own pointer, which may be null, must not be freed and is valid until
    // depaldestroy.
    if (r->mask & 0x4000) {
        const char *t = a->text ? a->text : "";
        if ((r->mask & 0x8000) && r->text && r->text_length)
            std::snprintf(r->text, r->text_length, "%s", t);
        else if (r->mask & 0x8000)
            r->text_length = static_cast<uint32_t>(std::strlen(t));
        else
            r->text = a->text;
    }
    return 0;
}

uint32_t depalset(ca_context *c, dep_attached *a, depal_request *r)
{
    if (!a)
        return dep_fail(c, DEPAL_ERR_NULL);
    // Namespace, position, contents and location are fixed once attached. A request with any of
    // these bits is refused whole, before anything is changed.
    if (r->mask & (0x1 | 0x4 | 0x8 | 0x200))
        return dep_fail(c, DEPAL_ERR_SET);
    if (a->library && (r->mask & (0x40 | 0x100 | 0x400 | 0x800))) {
        depli_request q{};
        q.mask = (r->mask & 0x40 ? 0x20u : 0u) | (r->mask & 0x400) | (r->mask & 0x800);
        q.name = r->name;
        if (uint32_t e = depliset(c, a->session, a->library, &q))
            return e;
    }
    // Runs after the single settings above, which stay in effect if this one fails.
    if ((r->mask & 0x2) && a->library)
        return depliset(c, a->session, a->library, &r->library_request);
    return 0;
}

// Destroys the namespace's attachments, last first, and then the list itself. The list pointer is
// nulled, so a second call reports an error instead of using a freed list.
uint32_t depalshutdown(dep_session *s, dep_namespace *ns)
{
    ca_context *c = dep_cx(s)->context;
    if (!ns || !ns->attached)
        return dep_fail(c, DEPAL_ERR_READ);
    // The walk uses a copy because depaldestroy takes each attachment out of the live list.
    ca_list *copy = calpcpy(c, ns->attached);
    for (int32_t i = copy ? calpnitems(c, copy) - 1 : -1; i >= 0; --i)
        depaldestroy(c, reinterpret_cast<dep_attached *>(calpitem(c, copy, i)));
    if (copy)
        calpdestroy(c, copy);
    calpdestroy(c, ns->attached);
    ns->attached = nullptr;
    // The result is read from the error stack; what each depaldestroy returned is not looked at.
    return caxernerrors(c) ? caxercode(c) : 0;
}

// With remove zero it marks a unit as being loaded, and with remove set it clears the mark. If
// loading A leads back to A, the second marking call gets DEPAL_ERR_LOADING, which breaks the
// loop. Each successful marking needs a matching removal, or the unit stays blocked for the
// session.
uint32_t depallck(ca_context *c, dep_session *s, uint32_t kind, const char *name, int32_t remove)
{
    dep_session_context *cx = dep_cx(s);
    const uint32_t length = static_cast<uint32_t>(std::strlen(name));
    for (int32_t i = calpnitems(c, cx->loading_names) - 1; i >= 0; --i) {
        auto *e = reinterpret_cast<loading_entry *>(calpitem(c, cx->loading_names, i));
        // The match is exact, case included, and takes in the kind, so two units of one name but
        // different kinds can load at the same time.
        if (e->kind != kind || e->length != length || std::memcmp(e->name, name, length) != 0)
            continue;
        if (!remove)
            return DEPAL_ERR_LOADING;
        calpdelete(c, cx->loading_names, i);
        dep_free(c, e);
        return 0;
    }
    if (remove)
        return dep_fail(c, DEPAL_ERR_NOT_LOADING);
    auto *e = static_cast<loading_entry *>(dep_alloc(c, sizeof(loading_entry)));
    if (!e)
        return dep_fail(c, DEPAL_ERR_NOMEM);
    *e = {kind, length, name};
    if (uint32_t r = calpinsert(c, cx->loading_names, -2, reinterpret_cast<uintptr_t>(e))) {
        dep_free(c, e);
        return r;
    }
    return 0;
}

// The library is looked up from ns, or from the current namespace if ns is null, but the current
// namespace is passed as the first one in either case. The "*" stands where a unit name would go.
ca_list *depalload(dep_session *s, dep_namespace *ns, const char *name, uint32_t kind, uint32_t options,
                   uint32_t options2)
{
    dep_session_context *cx = dep_cx(s);
    return depns01alload(s, cx->current, depns00allfind(cx->context, ns ? ns : cx->current, name), "*", kind,
                         options, options2);
}

dep_progunit *depalfind(dep_session *s, const char *name, uint32_t kind, uint32_t options, uint32_t options2)
{
    return depns02alfind(s, dep_cx(s)->current, name, kind, options, options2);
}

// Removes a stored library by name or by location, provided that none of the session's namespaces
// has it attached or open.
uint32_t depallremove(dep_session *s, depli_request *r)
{
    dep_session_context *cx = dep_cx(s);
    ca_context *c = cx->context;
    std::string name;
    if (r && (r->mask & 0x20) && r->name) {
        name = r->name;
    } else if (r && r->location) {
        // The name is taken from the location's text when none is given, since the in-use check
        // works by name. The length passed is one less than the buffer, and the zeroed buffer
        // keeps a terminator.
        char text[256] = "";
        cael_attributes a{};
        a.mask = CAEL_ATTR_TEXT | CAEL_ATTR_LENGTH;
        a.text = text;
        a.length = sizeof text - 1;
        if (caelget(c, r->location, &a))
            return dep_fail(c, DEPLI_ERR_LOCATION);
        name = text;
    }
    // A library still in use stays: the newest namespaces are the likeliest to hold it.
    for (int32_t i = calpnitems(c, cx->namespaces) - 1; i >= 0; --i) {
        auto *ns = reinterpret_cast<dep_namespace *>(calpitem(c, cx->namespaces, i));
        if (depns00allfind(c, ns, name.c_str()) || depns04ollfind(c, ns, name.c_str()))
            return dep_fail(c, DEPAL_ERR_IN_USE, name.c_str());
    }
    if (deplilremove(s, r))
        return dep_fail(c, DEPAL_ERR_REMOVE, name.c_str());
    return 0;
}

dep_attached *depallfind(dep_session *s, const char *name)
{
    dep_session_context *cx = dep_cx(s);
    return depns00allfind(cx->context, cx->current, name);
}

// Stores one attachment row for a library open for writing. It changes the caller's row: order
// becomes its itemid, and modid and owner come from the library. The owner points at the library's
// characters, which is why depliatfree doesn't free it.
uint32_t depliatinsert(ca_context *c, dep_library *l, depli_row *row, uint32_t order)
{
    if (!(l->access & DEPLI_WRITE))
        return dep_fail(c, DEPLI_ERR_NOT_WRITABLE);
    row->owner = const_cast<char *>(dep_counted_chars(l->header.owner));
    row->itemid = order;
    row->modid = l->header.modid;
    // A one-element array header built on the stack and passed as a rosRArr, so count and record
    // have to stay in this order and of these types.
    struct {
        long count = 1;
        void *record;
    } one{1, row};
    // Anything but exactly one inserted row is a failure and is rolled back.
    if (rosins(store_context(c), l->store, dep_row_bd.sdnameP, reinterpret_cast<rosRArr *>(&one), &dep_row_bd) != 1) {
        rosrol(store_context(c), l->store);
        return dep_fail(c, DEPLI_ERR_ROWS);
    }
    return 0;
}

// Deletes the library's stored rows in two steps: fetch those with its modid, then delete the
// fetched ones. Having no rows is a success, so it can be called before a fresh set is written.
uint32_t depliatremove(ca_context *c, dep_library *l)
{
    if (!(l->access & DEPLI_WRITE))
        return dep_fail(c, DEPLI_ERR_NOT_WRITABLE);
    ut_context *ctx = store_context(c);
    rosQPred pred[1];
    rosQDesc qd{1, 0, pred};
    rosqds(ctx, &qd, 1, "MODID", 1, &l->header.modid, rosTYPE_UB4, 0);
    rosRArr *arr = nullptr;
    if (rosfet(ctx, l->store, dep_row_bd.sdnameP, &arr, &dep_row_bd, &qd) != 1 || !arr || arr->count == 0) {
        if (arr)
            rosmaf(ctx, l->store, arr, &dep_row_bd);
        return 0;
    }
    // The delete is keyed on MODID and ITEMID together, as rows of one library share the modid and
    // differ in itemid. No key values are given here; the fetched array goes with the call.
    rosQPred keys[2];
    rosQDesc sel{2, 0, keys};
    rosqds(ctx, &sel, 1, "MODID", 1, nullptr, rosTYPE_UB4, 9);
    rosqds(ctx, &sel, 2, "ITEMID", 1, nullptr, rosTYPE_UB4, 0);
    int32_t r = rosdel(ctx, l->store, dep_row_bd.sdnameP, arr, &dep_row_bd, &sel);
    // The fetched rows are freed before the result is tested, so both outcomes release them.
    rosmaf(ctx, l->store, arr, &dep_row_bd);
    if (r <= 0) {
        rosrol(ctx, l->store);
        return dep_fail(c, DEPLI_ERR_ROWS);
    }
    return 0;
}

// A null name or a zero order matches any row. The walk is backwards, so later rows come first in
// the result. The list holds pointers to the library's own rows: destroy the list, not the rows.
// Null means no match, or that the list could not be created.
ca_list *depliatfind(ca_context *c, dep_library *l, const char *name, uint32_t order)
{
    ca_list *out = nullptr;
    for (int32_t i = calpnitems(c, l->rows) - 1; i >= 0; --i) {
        auto *row = reinterpret_cast<depli_row *>(calpitem(c, l->rows, i));
        if ((order && row->itemid != order) || (name && dep_casecmp(dep_cx(l->session), row->libname, name) != 0))
            continue;
        if (!out && !(out = calpcreate(c, 0, nullptr)))
            return nullptr;
        calpinsert(c, out, -2, reinterpret_cast<uintptr_t>(row));
    }
    return out;
}

uint32_t depliatfree(ca_context *c, dep_library *l, depli_row *row)
{
    if (!row)
        return 0;
    // Memory the store allocated has to go back through rosmfr, which needs the library's store
    // handle; without a library such a row is left alone. Other rows came from dep_alloc and are
    // freed the same way.
    if (row->store_allocated) {
        if (!l)
            return 0;
        ut_context *ctx = store_context(c);
        rosmfr(ctx, l->store, row->location);
        rosmfr(ctx, l->store, row->libname);
        rosmfr(ctx, l->store, row);
        return 0;
    }
    dep_free(c, row->location);
    dep_free(c, row->libname);
    dep_free(c, row);
    return 0;
}

// Takes a library out of the namespaces it is attached to and returns requests from which
// depliattach can put it back. Returns null if it is attached nowhere. The caller owns the
// requests and normally hands them to depliattach, which frees them.
ca_list *deplidtach(ca_context *c, dep_library *l, const char *name)
{
    ca_list *found = depcxalfind(l->session, name);
    if (!found)
        return nullptr;
    ca_list *out = calpcreate(c, 0, nullptr);
    for (int32_t i = 0; out && i < calpnitems(c, found); ++i) {
        auto *a = reinterpret_cast<dep_attached *>(calpitem(c, found, i));
        auto *q = static_cast<depal_request *>(dep_alloc(c, sizeof(depal_request)));
        if (!q)
            break;
        q->mask = 0x1 | 0x4 | 0x40 | 0x200 | 0x4000;
        q->ns = a->ns;
        // Name and text are duplicated because depaldestroy, further down, frees the originals.
        q->name = dep_strdup(c, library_name(c, a->library).c_str());
        q->text = a->text ? dep_strdup(c, a->text) : nullptr;
        // The request keeps its own location: the attachment's goes with its library.
        q->location = a->library->location;
        // This extra reference keeps the location alive past the closing of the library;
        // depliattach drops it with caeldestroy.
        camrref(c, &q->location->reference);
        // Taken before the attachment is destroyed, while it is still in the list. The request
        // says "after the one before it": index 2 becomes mode 2 with position_index 1, which
        // depalcreate turns back into place 2; index 0 becomes mode 0.
        const int32_t index = calpfind(c, a->ns->attached, reinterpret_cast<uintptr_t>(a));
        q->position_mode = index > 0 ? 2 : 0;
        q->position_index = index - 1;
        calpinsert(c, out, -2, reinterpret_cast<uintptr_t>(q));
        depaldestroy(c, a);
    }
    calpdestroy(c, found);
    return out;
}

// Replays the requests last to first, because each position was recorded after the earlier ones
// had been removed. With X and Y at 0 and 1, X is recorded at 0 and then Y also at 0; putting Y
// back first and then X restores X, Y.
uint32_t depliattach(ca_context *c, dep_library *l, ca_list *requests)
{
    uint32_t result = 0;
    for (int32_t i = calpnitems(c, requests) - 1; i >= 0; --i) {
        auto *q = reinterpret_cast<depal_request *>(calpitem(c, requests, i));
        // After the first failure nothing more is attached, but the loop goes on so that the
        // remaining requests are still freed.
        if (!result && !depalcreate(l->session, q))
            result = caxercode(c);
        caeldestroy(c, q->location);
        dep_free(c, q->name);
        dep_free(c, q->text);
        dep_free(c, q);
    }
    calpdestroy(c, requests);
    return result;
}

// Attaches the library named by each row to ns, skipping those already there. Called from
// depalcreate, and calls it in turn, so the rows of the attached libraries are followed too.
uint32_t depliatlibs(ca_context *c, dep_session *s, dep_library *l, dep_namespace *ns)
{
    dep_session_context *cx = dep_cx(s);
    int32_t skipped = 0;
    for (int32_t i = 0; i < calpnitems(c, l->rows); ++i) {
        auto *row = reinterpret_cast<depli_row *>(calpitem(c, l->rows, i));
        // Compared and attached under this derived symbol rather than the raw libname, so the
        // check below uses the same name form as the one in depalcreate.
        const std::string symbol = dep_library_symbol(row->libname);
        bool here = false;
        for (int32_t k = 0; k < calpnitems(c, ns->attached) && !here; ++k)
            here = dep_casecmp(cx, library_name(c, reinterpret_cast<dep_attached *>(calpitem(c, ns->attached, k))->library).c_str(),
                               symbol.c_str()) == 0;
        if (here) {
            ++skipped;
            continue;
        }
        cael_attributes where{};
        where.mask = CAEL_ATTR_KIND | CAEL_ATTR_CLASS | CAEL_ATTR_TEXT | CAEL_ATTR_LENGTH | CAEL_ATTR_VALUE;
        where.element_class = 1;
        char found[256] = "";
        std::string text;
        if (row->location && std::strcmp(row->location, dep_location_file) == 0) {
            where.kind = CAELD_DIRECTORY;
            // If the library isn't found on the search path, the row's libname is used as the file
            // name unchanged.
            text = deppalibrary(c, s, row->libname, found, sizeof found, 1) == 0 ? found : row->libname;
        } else {
            where.kind = CAELD_DATABASE;
            text = symbol;
            where.value = reinterpret_cast<uintptr_t>(cx->connection);
        }
        where.text = const_cast<char *>(text.c_str());
        where.length = static_cast<uint32_t>(text.size());
        ca_element *e = caelcreate(c, &where);
        if (!e)
            return caxercode(c);
        depal_request q{};
        q.mask = 0x1 | 0x4 | 0x40 | 0x200 | 0x4000;
        q.ns = ns;
        q.position_mode = 1;
        q.name = const_cast<char *>(symbol.c_str());
        q.location = e;
        q.text = row->libname;
        dep_attached *a = depalcreate(s, &q);
        // Released whether or not the attach worked; the local reference is needed only during
        // depalcreate.
        caeldestroy(c, e);
        if (!a) {
            // A library that is already attached is no failure here. Its error is popped so that
            // it doesn't stay on the stack and look like one to a later caller; any other error
            // ends the loop.
            if (caxercode(c) != DEPAL_ERR_ATTACHED)
                return caxercode(c);
            caxerpop(c);
        }
        const int32_t at = i - skipped;
        if (at < calpnitems(c, ns->attached))
            row->attached = reinterpret_cast<dep_attached *>(calpitem(c, ns->attached, at));
        else
            ++skipped;
    }
    return 0;
}
