// Namespaces: the named scopes of a session, one per document, in a tree under the session's
// nameless root. Each wraps a runtime library in which its compiled units live.
//
// Entry points: depnscreate, depnsdestroy, depnsset, depnsget, depnscurrent, depnsfind, depns2sn,
// depns03pumtch, depns05pufind, depnsalindex, depnsparentpath, depnsgname, defliequal, depdrget.
//
// Invariants: (1) only the first namespace of a session is nameless and parentless; (2) a
// child's name is unique among its parent's children (the parent's property list holds the
// child under that name); (3) destroying the current namespace makes its parent current first.
#include "model_internal.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A namespace whose observer list is not set yet, as while depnscreate is still filling it, sends
// nothing.
void notify(ca_context *c, dep_namespace *ns, uintptr_t subject, uint32_t event)
{
    if (ns->observers)
        caoblnotify(c, ns->observers, subject, event);
}

// Gives an upper bound, not the exact length: each named level counts its slash, its name and two
// quotes whether or not append_path writes them. For /A/B the result is 4 + 4 = 8, though the text
// has 4 characters. A nameless namespace counts 0 and ends the walk.
uint32_t path_size(const dep_namespace *ns)
{
    if (!ns || !ns->name)
        return 0;
    return 1 + 2 + static_cast<uint32_t>(std::strlen(ns->name)) + path_size(ns->parent);
}

// A name that is not a plain SQL name goes in double quotes.
void append_path(ca_context *c, const dep_namespace *ns, std::string &out)
{
    if (!ns || !ns->name)
        return;
    // The parent goes first so that the text runs from the root down. A nameless root adds
    // nothing, so its child X gives /X.
    append_path(c, ns->parent, out);
    out += '/';
    bool quote = !dexstissql(c, ns->name);
    if (quote)
        out += '"';
    out += ns->name;
    if (quote)
        out += '"';
}

void destroy_record(ca_context *c, dep_namespace *ns);

void destroy_child(ca_context *c, const char *, uintptr_t value, uintptr_t)
{
    destroy_record(c, reinterpret_cast<dep_namespace *>(value));
}

// The destroy steps; they also undo a partly made namespace.
void destroy_record(ca_context *c, dep_namespace *ns)
{
    dep_session_context *cx = dep_cx(ns->session);
    // Sent before anything is taken apart, so observers still see a whole record.
    notify(c, ns, reinterpret_cast<uintptr_t>(ns), 4);
    // Walking from the end keeps the remaining indexes good if a unit leaves the list while it is
    // destroyed.
    if (ns->units)
        for (int32_t i = calpnitems(c, ns->units) - 1; i >= 0; --i)
            deppudestroy(c, reinterpret_cast<dep_progunit *>(calpitem(c, ns->units, i)));
    if (ns->owned_blocks)
        for (int32_t i = calpnitems(c, ns->owned_blocks) - 1; i >= 0; --i) {
            // Each entry is itself an allocated record whose first word points to the block, so
            // the block goes first and then the entry that leads to it.
            auto *entry = reinterpret_cast<void **>(calpitem(c, ns->owned_blocks, i));
            dep_free(c, entry[0]);
            dep_free(c, entry);
        }
    if (ns->open_libraries)
        depolshutdown(ns->session, ns);
    if (ns->attached)
        depalshutdown(ns->session, ns);
    if (ns->children) {
        // Destroying a child takes it out of this table, so walk a snapshot of the values.
        std::vector<uintptr_t> kids;
        caupliterate(c, ns->children,
                     [](ca_context *, const char *, uintptr_t v, uintptr_t u) {
                         reinterpret_cast<std::vector<uintptr_t> *>(u)->push_back(v);
                     },
                     reinterpret_cast<uintptr_t>(&kids));
        for (uintptr_t k : kids)
            destroy_child(c, nullptr, k, 0);
        caupldestroy(c, ns->children);
    }
    if (ns->observers)
        caobldestroy(c, ns->observers);
    // Only a child's library was made for it by plicre. The root merely refers to the one plislf
    // or pliroo gave, so it is not freed here.
    if (ns->runtime_library && ns->parent)
        plifre(ns->session, ns->runtime_library);
    // The identity test keeps a record from removing a sibling that holds the same name. For a
    // child, this is also the step that changes the parent's table while the parent walks its
    // snapshot.
    if (ns->parent && ns->parent->children && ns->name &&
        cauplsget(c, ns->parent->children, ns->name) == reinterpret_cast<uintptr_t>(ns))
        cauplsremove(c, ns->parent->children, ns->name);
    if (cx->namespaces)
        calpfdelete(c, cx->namespaces, reinterpret_cast<uintptr_t>(ns));
    // Reached when the record is still current, as for the root, which has no parent to hand over
    // to. The session then has no current namespace, and depnscreate accepts a nameless,
    // parentless one again.
    if (cx->current == ns)
        cx->current = nullptr;
    if (cx->root == ns)
        cx->root = nullptr;
    // Only the lists themselves go here; what the units, blocks and libraries needed was done
    // above while their lists could still be read.
    for (ca_list *l : {ns->units, ns->owned_blocks, ns->attached, ns->open_libraries, ns->private_properties})
        if (l)
            calpdestroy(c, l);
    dep_free(c, ns->name);
    dep_free(c, ns);
}

// Names the runtime library of a child namespace, not the namespace itself. The buffer holds the
// 12 character prefix, 10 digits and the terminator, 23 in all, so even the largest 32-bit
// counter, 4294967295, fits. The caller frees the text.
char *generated_name(ca_context *c, dep_session_context *cx)
{
    auto *text = static_cast<char *>(dep_alloc(c, 23));
    if (text)
        std::snprintf(text, 23, "__DE_GEN_NS_%010u", ++cx->generated_ns_counter);
    return text;
}

} // namespace

// Builds the record step by step, and each failure goes through one cleanup that relies on unset
// fields being null. A null request counts as an empty mask, which is accepted only while the
// session has no current namespace. A new child does not become current; that takes a call to
// depnscurrent.
dep_namespace *depnscreate(ca_context *c, dep_session *session, depns_request *r)
{
    dep_session_context *cx = dep_cx(session);
    auto *ns = static_cast<dep_namespace *>(dep_alloc(c, sizeof(dep_namespace)));
    if (!ns) {
        caxer0push(c, DEPNS_ERR_NOMEM);
        return nullptr;
    }
    ns->session = session;
    const uint32_t mask = r ? r->mask : 0;
    // Code 0 pushes no error of its own and is used where a called function failed. Always returns
    // null so that callers can return its result directly.
    auto fail = [&](uint32_t code) -> dep_namespace * {
        if (code)
            caxer0push(c, code);
        // The partial record is not in the parent's table unless the parent was stored.
        destroy_record(c, ns);
        return nullptr;
    };
    if (mask & 0x1) {
        ns->name = dep_strdup(c, r->name, (mask & 0x2) ? static_cast<int64_t>(r->name_length) : -1);
        if (!ns->name)
            return fail(0);
    } else if (cx->current) {
        // Having no current namespace is what marks the first one of a session; afterwards both a
        // name and a parent are required.
        return fail(DEPNS_ERR_NAMELESS);
    }
    if (mask & 0x4) {
        dep_namespace *parent = r->parent;
        // A child without a name is refused with the same code as a name already taken, since the
        // parent's table needs a key. With 0x4 set, r->parent must not be null.
        if (!ns->name || cauplsexists(c, parent->children, ns->name))
            return fail(DEPNS_ERR_DUPLICATE);
        if (cauplsput(c, parent->children, nullptr, 0, ns->name, reinterpret_cast<uintptr_t>(ns)))
            return fail(0);
        // Stored only after the table has accepted the child, because destroy_record uses the
        // parent link to decide whether there is an entry to remove and a library to free.
        ns->parent = parent;
    } else if (cx->current) {
        return fail(DEPNS_ERR_PARENTLESS);
    }
    if (mask & 0x100)
        ns->host_word = r->host_word;
    ns->units = calpcreate(c, 0, nullptr);
    ns->owned_blocks = calpcreate(c, 0, nullptr);
    ns->attached = calpcreate(c, 0, nullptr);
    ns->open_libraries = calpcreate(c, 0, nullptr);
    // A list handed in by the caller belongs to the namespace from here on: destroy_record
    // destroys it, also when a later step of this function fails.
    ns->observers = (mask & 0x8) ? r->observers : calpcreate(c, 0, nullptr);
    ns->children = dep_plist_create(c, 7);
    if (!ns->units || !ns->owned_blocks || !ns->attached || !ns->open_libraries || !ns->observers || !ns->children)
        return fail(0);
    if (ns->parent) {
        // If no name can be made, the library stays null and the test below reports
        // DEPNS_ERR_LIBRARY.
        char *generated = generated_name(c, cx);
        if (generated) {
            ns->runtime_library = plicre(session, ns->parent->runtime_library, generated);
            dep_free(c, generated);
        }
    } else {
        // A session whose STANDARD has not been brought in yet has its own unit first in
        // the engine's table; the root's library is that unit either way.
        ns->runtime_library = plislf(session);
        if (!ns->runtime_library)
            ns->runtime_library = pliroo(session);
    }
    if (!ns->runtime_library)
        return fail(DEPNS_ERR_LIBRARY);
    if (calpinsert(c, cx->namespaces, -2, reinterpret_cast<uintptr_t>(ns)))
        return fail(0);
    if (!ns->parent) {
        // The session's own namespace becomes its root and current namespace.
        cx->root = ns;
        cx->current = ns;
    } else {
        // The parent's observers are told, with the child as subject, once the child is complete
        // and listed in the session.
        notify(c, ns->parent, reinterpret_cast<uintptr_t>(ns), 8);
    }
    return ns;
}

// A null namespace counts as success. Children, units and libraries go with the namespace, so
// pointers to them must not be used afterwards.
uint32_t depnsdestroy(ca_context *c, dep_namespace *ns)
{
    if (!ns)
        return 0;
    dep_session_context *cx = dep_cx(ns->session);
    // Done while the record still exists, so the parent's observers hear event 2 before the
    // namespace's own observers hear event 4.
    if (cx->current == ns && ns->parent) {
        uint32_t status = depnscurrent(c, ns->parent);
        if (status)
            return status;
    }
    destroy_record(c, ns);
    return 0;
}

// Only the namespace that becomes current is notified; the one left behind gets no event. The
// session is updated first, so an observer that asks for the current namespace sees the new one.
uint32_t depnscurrent(ca_context *c, dep_namespace *ns)
{
    if (!ns) {
        caxer0push(c, DEPNS_ERR_SET_NONE);
        return DEPNS_ERR_SET_NONE;
    }
    dep_cx(ns->session)->current = ns;
    notify(c, ns, reinterpret_cast<uintptr_t>(ns), 2);
    return 0;
}

// Changes the fields chosen by the mask. The observer and unit lists are stored before the name is
// handled, so a refused rename leaves those changes in place.
uint32_t depnsset(ca_context *c, dep_namespace *ns, depns_request *r)
{
    if (!ns) {
        caxer0push(c, DEPNS_ERR_SET_NONE);
        return DEPNS_ERR_SET_NONE;
    }
    // Parent, children, attached libraries and open libraries cannot be set here. The test comes
    // before any store, so a refused request changes nothing.
    if (r->mask & (0x4 | 0x10 | 0x40 | 0x400)) {
        caxer0push(c, DEPNS_ERR_READ_ONLY);
        return DEPNS_ERR_READ_ONLY;
    }
    if (r->mask & 0x8)
        ns->observers = r->observers;
    if (r->mask & 0x20)
        ns->units = r->units;
    if (r->mask & 0x1) {
        // The root has no parent table to rename through: its name is simply replaced.
        char *name = dep_strdup(c, r->name, (r->mask & 0x2) ? static_cast<int64_t>(r->name_length) : -1);
        if (!name)
            return caxercode(c);
        ca_property_list *siblings = ns->parent ? ns->parent->children : nullptr;
        // A child given the name it already has is refused too, because its own entry is found in
        // the table.
        if (siblings && cauplsexists(c, siblings, name)) {
            dep_free(c, name);
            caxer0push(c, DEPNS_ERR_DUPLICATE);
            return DEPNS_ERR_DUPLICATE;
        }
        // The table is keyed by name, so the old entry must go while the old name is still there
        // to find it.
        if (siblings && ns->name)
            cauplsremove(c, siblings, ns->name);
        dep_free(c, ns->name);
        ns->name = name;
        if (siblings && cauplsput(c, siblings, nullptr, 0, name, reinterpret_cast<uintptr_t>(ns)))
            return caxercode(c);
        notify(c, ns, reinterpret_cast<uintptr_t>(ns), 16);
    }
    return 0;
}

// The path includes the namespace itself, not only its parents. The result is the bound from
// path_size without the terminator, also when growing the buffer fails, so it does not tell
// success from failure. A null buffer argument only asks for the size. For a nameless namespace
// the text is empty, where depnsget gives a single slash.
uint32_t depnsparentpath(ca_context *c, dep_namespace *ns, char **buffer, uint32_t capacity)
{
    uint32_t size = path_size(ns);
    if (!buffer)
        return size;
    std::string text;
    append_path(c, ns, text);
    // The buffer must come from the context's allocator, since a short one is passed to
    // reallocate. For A under a nameless root, size is 4, so 5 bytes are asked for although /A
    // needs 3.
    if (!*buffer || capacity < size + 1) {
        char *grown = static_cast<char *>(c->reallocate(c, *buffer, size + 1));
        if (!grown)
            return size;
        *buffer = grown;
    }
    std::memcpy(*buffer, text.c_str(), text.size() + 1);
    return size;
}

// Lists, parent and library are handed out as the namespace's own pointers, not copies, so they
// last only as long as the namespace and must not be freed by the caller.
uint32_t depnsget(ca_context *c, dep_namespace *ns, depns_request *r)
{
    if (!ns) {
        caxer0push(c, DEPNS_ERR_GET_NONE);
        return DEPNS_ERR_GET_NONE;
    }
    const uint32_t m = r->mask;
    if (m & 0x20)
        r->units = ns->units;
    if (m & 0x40)
        r->attached = ns->attached;
    if (m & 0x400)
        r->open_libraries = ns->open_libraries;
    if (m & 0x8)
        r->observers = ns->observers;
    if (m & 0x10)
        r->children = ns->children;
    if (m & 0x4)
        r->parent = ns->parent;
    if (m & 0x80)
        r->runtime_library = ns->runtime_library;
    if (m & 0x100)
        r->host_word = ns->host_word;
    if (m & 0x200)
        r->owned_blocks = ns->owned_blocks;
    if (m & 0x1) {
        if (cau_copytext(c, &r->name, &r->name_length, (m & 0x2) != 0, ns->name))
            return caxercode(c);
    } else if (m & 0x2) {
        // With 0x2 alone only the length is given, and a nameless namespace has length 0.
        r->name_length = ns->name ? static_cast<uint32_t>(std::strlen(ns->name)) : 0;
    }
    if (m & 0x800) {
        std::string text;
        append_path(c, ns, text);
        if (!ns->name)
            text = "/";
        if (cau_copytext(c, &r->path, &r->path_length, (m & 0x2000) != 0, text.c_str()))
            return caxercode(c);
    } else if (m & 0x2000) {
        // This is the upper bound, with room for quotes at each level, so it can exceed the length
        // of the text that 0x800 yields.
        r->path_length = path_size(ns);
    }
    if (m & 0x1000) {
        // The list is made on first request, so this get can allocate, fail and change the
        // namespace. destroy_record frees it.
        if (!ns->private_properties && !(ns->private_properties = calpcreate(c, 0, nullptr)))
            return caxercode(c);
        r->private_properties = ns->private_properties;
    }
    return 0;
}

// Walks down from the root or the current namespace, one part per level, and never tries a parent
// when a part is missing. A name with no parts gives the starting namespace; a missing part gives
// null.
dep_namespace *depnsfind(ca_context *, dep_session *session, const dep_symbol_name *name)
{
    dep_session_context *cx = dep_cx(session);
    dep_namespace *step = name->absolute ? cx->root : cx->current;
    const ls_handle *h = ls_env_default_handle(cx->language_env);
    for (int32_t i = 0; step && i < name->count; ++i) {
        std::string part = name->parts[i];
        // Bit i of fold belongs to part i: with parts a and b and fold 1, the lookups are A and
        // then b. Parts without their bit must match exactly.
        if (name->fold & (1u << i))
            for (char &ch : part)
                ch = static_cast<char>(ls_to_upper(static_cast<unsigned char>(ch), h, cx->language_env));
        step = reinterpret_cast<dep_namespace *>(cauplsget(cx->context, step->children, part.c_str()));
    }
    return step;
}

// Builds an absolute name from the namespace up to its root, leaving out nameless levels. The
// parts are copies, so the result outlives the namespace; the caller releases it with
// deisndestroy.
dep_symbol_name *depns2sn(ca_context *c, dep_namespace *ns)
{
    std::vector<const char *> names;
    // The walk goes upward, so each name is put in front to end with the outermost first.
    for (dep_namespace *at = ns; at; at = at->parent)
        if (at->name)
            names.insert(names.begin(), at->name);
    auto *name = static_cast<dep_symbol_name *>(dep_alloc(c, sizeof(dep_symbol_name)));
    if (!name)
        return nullptr;
    name->absolute = 1;
    // The extra slot keeps the request above zero bytes when no level has a name.
    auto *parts = static_cast<char **>(dep_alloc(c, (names.size() + 1) * sizeof(char *)));
    name->parts = parts;
    for (const char *n : names) {
        if (!parts || !(parts[name->count] = dep_strdup(c, n))) {
            deisndestroy(c, name);
            return nullptr;
        }
        // Raised only after a copy succeeded, so on failure deisndestroy frees exactly the parts
        // that were made.
        ++name->count;
    }
    return name;
}

// Frees count parts, then the array and the record. A null name, or one whose array was never
// allocated, is accepted.
uint32_t deisndestroy(ca_context *c, dep_symbol_name *name)
{
    if (!name)
        return 0;
    auto **parts = const_cast<char **>(name->parts);
    for (int32_t i = 0; parts && i < name->count; ++i)
        dep_free(c, parts[i]);
    dep_free(c, parts);
    dep_free(c, name);
    return 0;
}

// Collects the units of one namespace that match a name, or all of them for "*". The caller
// destroys the list but does not own the units in it. Null means either failure, with an error
// pushed, or no match, with none pushed here; a namespace without a unit list gives an empty list
// instead.
ca_list *depns03pumtch(dep_session *session, dep_namespace *ns, const char *name, uint32_t selector)
{
    ca_context *c = dep_cx(session)->context;
    ca_list *out = calpcreate(c, 0, nullptr);
    if (!out) {
        caxer0push(c, DEPPU_ERR_GROW);
        return nullptr;
    }
    int32_t front = 0;
    const bool all = std::strcmp(name, "*") == 0;
    for (int32_t i = 0; ns->units && i < calpnitems(c, ns->units); ++i) {
        auto *u = reinterpret_cast<dep_progunit *>(calpitem(c, ns->units, i));
        // The unit's name as its host gave it or its text says it.
        const char *n = all ? nullptr : dep_unit_name(c, u);
        if (!all && !(n && defliequal(c, n, name)))
            continue;
        uint32_t kind = dep_unit_kind(u);
        uint32_t status = 0;
        // These two values order rather than filter: 512 puts specs in front and 256 bodies, while
        // units of other kinds stay in the result. The front counter places the first preferred
        // unit at 0 and the next at 1, so they keep their order. Other selectors filter by kind
        // bits, except 254, which takes every kind.
        if (selector == 512 || selector == 256) {
            uint32_t first = selector == 512 ? DEP_KIND_ANY_SPEC : DEP_KIND_ANY_BODY;
            status = (kind & first) ? calpinsert(c, out, front++, reinterpret_cast<uintptr_t>(u))
                                    : calpinsert(c, out, -2, reinterpret_cast<uintptr_t>(u));
        } else if (selector == 254 || (kind & selector)) {
            status = calpinsert(c, out, -2, reinterpret_cast<uintptr_t>(u));
        }
        if (status) {
            calpdestroy(c, out);
            caxer0push(c, DEPPU_ERR_GROW);
            return nullptr;
        }
    }
    if (calpnitems(c, out) == 0 && ns->units) {
        calpdestroy(c, out);
        return nullptr;
    }
    return out;
}

// Returns the first match, so the order made by depns03pumtch decides. With 512 a spec wins over a
// body, but a body is still returned when there is no spec.
dep_progunit *depns05pufind(dep_session *session, dep_namespace *ns, const char *name, uint32_t selector)
{
    ca_context *c = dep_cx(session)->context;
    ca_list *found = depns03pumtch(session, ns, name, selector);
    if (!found)
        return nullptr;
    // The found list can be empty as well as null, so the count is tested before the first item is
    // read.
    auto *u = calpnitems(c, found) ? reinterpret_cast<dep_progunit *>(calpitem(c, found, 0)) : nullptr;
    calpdestroy(c, found);
    return u;
}

// Makes a name such as LIB_007 that is not used by an attached library, an open library or a unit
// in any namespace of the session. The caller frees the copy. Null means that no free name was
// found or that the copy failed.
char *depnsgname(ca_context *c, dep_session *session)
{
    dep_session_context *cx = dep_cx(session);
    // Every identifier is tried once: when all 1000 names are taken there is none to give.
    for (int tries = 0; tries < 1000; ++tries) {
        char name[12];  // identifiers stay at or below 1000: at most 8 characters
        std::snprintf(name, sizeof name, "LIB_%03u", static_cast<unsigned>(depcxidgen(session)));
        if (depcx00allfind(session, name) || depcx04ollfind(session, name))
            continue;
        bool used = false;
        for (int32_t i = 0; !used && i < calpnitems(c, cx->namespaces); ++i) {
            auto *ns = reinterpret_cast<dep_namespace *>(calpitem(c, cx->namespaces, i));
            // Selector 512 only orders the matches, so a unit of any kind with this name makes it
            // count as used.
            used = depns05pufind(session, ns, name, 512) != nullptr;
        }
        if (!used)
            return dep_strdup(c, name);
    }
    return nullptr;
}

// Two nulls are equal and a null differs from any text, the empty one included. Case matters,
// unlike in the library searches that use dep_casecmp.
int defliequal(ca_context *, const char *a, const char *b)
{
    if (!a || !b)
        return !a && !b;
    return std::strcmp(a, b) == 0;
}

// Describes a library unit by kind and name. Each text has two mask bits: the first copies it,
// while the second alone gives only its length, so a caller can size a buffer first.
uint32_t depdrget(ca_context *c, dep_session *session, library_unit *library, depdr_request *r)
{
    dep_session_context *cx = dep_cx(session);
    const int32_t word = library->kind;
    // The number also indexes the texts array below, so both must keep the same order: 0 other, 1
    // schema, 2 sequence, 3 namespace.
    const uint32_t kind = word == UNIT_NAMESPACE ? 3 : word == UNIT_SCHEMA ? 1 : word == UNIT_SEQUENCE ? 2 : 0;
    if (r->mask & 0x01)
        r->kind = kind;
    if (r->mask & 0x06) {
        const char *name = plinam(session, library);
        if (!name)
            name = "";
        if (r->mask & 0x02) {
            if (cau_copytext(c, &r->name, &r->name_length, (r->mask & 0x04) != 0, name))
                return caxercode(c);
        } else {
            r->name_length = static_cast<uint32_t>(std::strlen(name));
        }
    }
    if (r->mask & 0x18) {
        static constexpr uint32_t texts[] = {DEPDR_TEXT_OTHER, DEPDR_TEXT_SCHEMA, DEPDR_TEXT_SEQUENCE,
                                             DEPDR_TEXT_LIBRARY};
        const char *text = dep_text(cx, texts[kind]);
        if (!text)
            text = "";
        if (r->mask & 0x08) {
            if (cau_copytext(c, &r->kind_text, &r->kind_text_length, 1, text))
                return caxercode(c);
        } else {
            r->kind_text_length = static_cast<uint32_t>(std::strlen(text));
        }
    }
    return 0;
}

// Searches from the given namespace outward, so an inner library hides an outer one of the same
// name, and within a namespace the last list entry wins. A library whose name cannot be read ends
// the whole search with null, whereas depnsalindex skips it.
dep_attached *depns00allfind(ca_context *c, dep_namespace *ns, const char *name)
{
    dep_session_context *cx = ns ? dep_cx(ns->session) : nullptr;
    for (; ns; ns = ns->parent) {
        for (int32_t i = ns->attached ? calpnitems(c, ns->attached) - 1 : -1; i >= 0; --i) {
            auto *a = reinterpret_cast<dep_attached *>(calpitem(c, ns->attached, i));
            char found[128] = "";
            depli_request q{};
            q.mask = 0x60;
            q.name = found;
            q.name_length = sizeof found;
            if (depliget(c, a->library, &q))
                return nullptr;
            if (dep_casecmp(cx, found, name) == 0)
                return a;
        }
        // With this flag only the namespace passed in is searched, not its parents.
        if (cx->flags & DEPCX_HOST_LOOKUP)
            break;
    }
    return nullptr;
}

// Looks only in the given namespace, not in its parents, and takes the first match in list order.
// The parts are joined by dots, so A and B are compared as A.B. Without a match, index is set to
// the number of attached libraries, one past the last valid index.
uint32_t depnsalindex(ca_context *c, dep_namespace *ns, const dep_symbol_name *name, int32_t *index)
{
    std::string text;
    for (int32_t i = 0; name && i < name->count; ++i)
        text.append(i ? "." : "").append(name->parts[i] ? name->parts[i] : "");
    // Cut to what the found buffer holds, 128 characters and a terminator, so that both sides of
    // the comparison have the same limit.
    if (text.size() > 128)
        text.resize(128);
    const int32_t count = ns && ns->attached ? calpnitems(c, ns->attached) : 0;
    for (int32_t i = 0; i < count; ++i) {
        auto *a = reinterpret_cast<dep_attached *>(calpitem(c, ns->attached, i));
        char found[129] = "";
        depli_request q{};
        q.mask = 0x60;
        q.name = found;
        q.name_length = sizeof found - 1;
        // A library whose name cannot be read is no match.
        const int32_t before = caxernerrors(c);
        if (depliget(c, a->library, &q)) {
            // Removes just the errors added by this attempt; those pushed earlier stay for the
            // caller.
            while (caxernerrors(c) > before)
                caxerpop(c);
            continue;
        }
        if (dep_casecmp(dep_cx(ns->session), found, text.c_str()) == 0) {
            *index = i;
            return 0;
        }
    }
    *index = count;
    caxer1push(c, DEPNS_ERR_NO_ATTACHED, text.c_str());
    return DEPNS_ERR_NO_ATTACHED;
}

ca_list *depns01alload(dep_session *session, dep_namespace *ns, dep_attached *attached, const char *name,
                       uint32_t kind, uint32_t options, uint32_t options2)
{
    return depns06alload(session, ns, attached, name, kind, options, options2, 1);
}

// The library is always the source of the load. A nonzero load also passes it as the last
// argument, and zero passes null there. Without an attached library the result is null.
ca_list *depns06alload(dep_session *session, dep_namespace *ns, dep_attached *attached, const char *name,
                       uint32_t kind, uint32_t options, uint32_t options2, int32_t load)
{
    if (!attached)
        return nullptr;
    return deplipuload(session, ns, attached->library, name, kind, options, options2, 0,
                       load ? attached->library : nullptr);
}

// Looks for a stored unit in the libraries attached to the namespace, then to its parents, and
// decodes the first one that yields a unit. Within a namespace the libraries are tried in list
// order, the reverse of depns00allfind.
dep_progunit *depns02alfind(dep_session *session, dep_namespace *ns, const char *name, uint32_t kind,
                            uint32_t options, uint32_t options2)
{
    dep_session_context *cx = dep_cx(session);
    ca_context *c = cx->context;
    std::string upper = name ? name : "";
    for (char &ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // A refusal here returns before any state is changed. Once it passes, the matching call with 1
    // at the end must be reached, which is why the loops leave through stop and break rather than
    // return.
    if (depallck(c, session, kind, upper.c_str(), 0))
        return nullptr;
    uint32_t saved[3];
    // Saved and put back so that a load started inside another load returns the outer one's state
    // unchanged.
    std::memcpy(saved, cx->loading_state, sizeof saved);
    cx->loading_state[0] = 1;
    cx->loading_state[1] = kind;
    dep_progunit *unit = nullptr;
    bool stop = false;
    for (dep_namespace *at = ns; at && !unit && !stop; at = at->parent) {
        for (int32_t i = 0; at->attached && i < calpnitems(c, at->attached) && !unit && !stop; ++i) {
            auto *a = reinterpret_cast<dep_attached *>(calpitem(c, at->attached, i));
            depli_entry *e = deplicfind(c, a->library, upper.c_str(), kind);
            if (!e)
                continue;
            uint8_t *bytes = deplifind(c, a->library, e->name, e->type);
            depli_request q{};
            q.mask = 0x80 | 0x4;
            // An entry that exists but cannot be read ends the search, so no unit of the same name
            // from a further library takes its place. A decode that yields no unit does not stop
            // it.
            if (!bytes || depliget(c, a->library, &q)) {
                dep_free(c, bytes);
                stop = true;
                break;
            }
            uint32_t o1 = options, o2 = options2;
            // The library's own options apply only when the caller gave none at all. With options
            // 0 and options2 4, the pair 0 and 4 is used as given.
            if (!o1 && !o2) {
                o1 = q.options[0];
                o2 = q.options[1];
            }
            deppu_request over{};
            over.mask1 = 0x80000000u;
            over.mask2 = 0x8 | 0x2000000;
            over.location = q.location;
            over.host_user_data = reinterpret_cast<uintptr_t>(a->library);
            // The unit is decoded into the namespace whose library holds it, which may be a parent
            // of the one passed in.
            unit = depep00decode(c, session, at, bytes, o1, o2, &over);
            dep_free(c, bytes);
        }
    }
    depallck(c, session, kind, upper.c_str(), 1);
    std::memcpy(cx->loading_state, saved, sizeof saved);
    return unit;
}

// Searches this namespace only, last entry first, and compares the name of the namespace behind
// each open library. Entries without a named namespace are passed over. Unlike in depns00allfind,
// ns must not be null.
dep_open_library *depns04ollfind(ca_context *c, dep_namespace *ns, const char *name)
{
    dep_session_context *cx = dep_cx(ns->session);
    for (int32_t i = ns->open_libraries ? calpnitems(c, ns->open_libraries) - 1 : -1; i >= 0; --i) {
        auto *o = reinterpret_cast<dep_open_library *>(calpitem(c, ns->open_libraries, i));
        if (o->ns && o->ns->name && dep_casecmp(cx, o->ns->name, name) == 0)
            return o;
    }
    return nullptr;
}
