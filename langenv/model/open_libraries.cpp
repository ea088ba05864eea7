// Open libraries: a library opened for editing in a namespace of its own (a child of the
// namespace it is opened in), into which its program units are decoded; saving writes the
// changed units and the attachment rows back into the library.
//
// Entry points: depolcreate, depoldestroy, depolxsave, depolsave, depolrevert, depolget,
// depolset, depollfind, depolshutdown.
//
// A session observer keeps the open library's modified flag and attachment rows in step with
// what happens in its namespace (units changed, libraries attached and detached).
#include "model_internal.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Codes given to depcxnotify to tell session listeners about an open library. A new library sends
// kOpenedNew and then kOpened, an existing one only kOpened. kSaved also follows a save that found
// nothing to write.
constexpr uint32_t kOpened = 0x10000, kOpenedNew = 0x200000, kClosing = 0x20000, kNeedsLocation = 0x100000,
                   kSaved = 0x800000;

// True for a file whose extension is qrx or QRX. A size minus dot of 4 means exactly three
// characters follow the last dot: "unit.qrx" has size 8 and its dot at 4, so it matches, while
// "unit.Qrx" and "unit.qrx2" do not.
bool compiled_only(ca_context *c, ca_element *location)
{
    if (!location || dep_element_kind(c, location) != CAELD_DIRECTORY)
        return false;
    const std::string file = dep_element_text(c, location);
    size_t dot = file.rfind('.');
    return dot != std::string::npos && file.size() - dot == 4 && (file.compare(dot + 1, 3, "qrx") == 0 ||
                                                                   file.compare(dot + 1, 3, "QRX") == 0);
}

void mark_modified(dep_open_library *o) { o->state |= DEPOL_MODIFIED; }

// An editor keeps what is typed in its own view until the model reads the unit: each unit's
// newest copy is read for its texts (unit event 1) first, so that typing not yet applied is
// a pending edit of the library and neither a close nor a save goes past it.
void take_editors_texts(ca_context *c, dep_open_library *o)
{
    if (!o->ns)
        return;
    // The newest copy is the one an editor works on, so it is asked rather than the base unit held
    // in the list.
    for (int32_t i = 0; i < calpnitems(c, o->ns->units); ++i)
        deppunotify(c, deppulast(c, reinterpret_cast<dep_progunit *>(calpitem(c, o->ns->units, i))), 1, 0);
}

// Declared early because depolcreate registers it, while the definition stands at the end with the
// other observer code.
uint32_t observe(ca_context *c, uintptr_t, uint32_t events, uintptr_t subject, uintptr_t client);

// Decodes into o->ns the library's entries that the namespace does not hold yet. Both opening and
// reverting use it, and a new library without a store behind it simply has nothing to load.
uint32_t load_units(ca_context *c, dep_open_library *o)
{
    if (!o->library)
        return 0;
    ca_list *match = deplicmatch(c, o->library, "*", 512);
    for (int32_t i = match ? calpnitems(c, match) - 1 : -1; i >= 0; --i) {
        auto *e = reinterpret_cast<depli_entry *>(calpitem(c, match, i));
        // A unit already present wins over the stored one, so depolrevert has to destroy the units
        // before it calls this.
        if (depns05pufind(o->session, o->ns, e->name, e->type))
            continue;
        ca_list *loaded = deplipuload(o->session, o->ns, o->library, e->name, e->type, 0x40000000u, 0x40000000u, 0,
                                      o->library);
        if (!loaded) {
            calpdestroy(c, match);
            return caxercode(c) ? caxercode(c) : DEPOL_ERR_NOMEM;
        }
        calpdestroy(c, loaded);
    }
    if (match)
        calpdestroy(c, match);
    return 0;
}

// The attached libraries that changed after the library: its own units compile again.
void invalidate_if_stale(ca_context *c, dep_open_library *o)
{
    // Without a compiler entry nothing could compile the units again, so they keep the code they
    // were loaded with.
    if (!o->library || !dep_cx(o->session)->compiler_entry)
        return;
    for (int32_t i = 0; i < calpnitems(c, o->ns->attached); ++i) {
        auto *a = reinterpret_cast<dep_attached *>(calpitem(c, o->ns->attached, i));
        int32_t order = 0;
        // Only a negative order, the library being older than the attached one, counts as stale. A
        // comparison that fails is passed over.
        if (deplinewer(c, o->library, a->library, &order) || order >= 0)
            continue;
        for (int32_t k = 0; k < calpnitems(c, o->ns->units); ++k) {
            auto *u = reinterpret_cast<dep_progunit *>(calpitem(c, o->ns->units, k));
            // Only units that came from this library are invalidated. One newer attachment is
            // enough, so the search ends after the first.
            if (u->fields.host_user_data == reinterpret_cast<uintptr_t>(o->library))
                deppuinvalidate(c, u, 1, 1);
        }
        return;
    }
}

// For an open library without a library behind it. Otherwise o->rows is the library's own list and
// goes when that is closed, so calling this as well would free the rows twice.
void free_rows(ca_context *c, dep_open_library *o)
{
    for (int32_t i = o->rows ? calpnitems(c, o->rows) - 1 : -1; i >= 0; --i)
        depliatfree(c, nullptr, reinterpret_cast<depli_row *>(calpitem(c, o->rows, i)));
    if (o->rows)
        calpdestroy(c, o->rows);
    o->rows = nullptr;
}

std::string namespace_name(dep_open_library *o) { return o->ns && o->ns->name ? o->ns->name : ""; }

// Every open database library of the session takes its row lock again (a save commits).
uint32_t relock(ca_context *c, dep_session *s)
{
    dep_session_context *cx = dep_cx(s);
    int32_t failures = 0;
    for (int32_t i = 0; i < calpnitems(c, cx->namespaces); ++i) {
        auto *ns = reinterpret_cast<dep_namespace *>(calpitem(c, cx->namespaces, i));
        for (int32_t k = 0; ns->open_libraries && k < calpnitems(c, ns->open_libraries); ++k) {
            auto *o = reinterpret_cast<dep_open_library *>(calpitem(c, ns->open_libraries, k));
            if ((o->state & DEPOL_CLOSING) || !o->library)
                continue;
            cael_attributes where{};
            where.mask = CAEL_ATTR_KIND | CAEL_ATTR_VALUE;
            if (caelget(c, o->library->location, &where) || where.kind != CAELD_DATABASE)
                continue;
            // The lock's own error is replaced by one naming the namespace, and the loop goes on,
            // so one library that cannot be locked does not keep the others from getting their
            // locks back.
            if (deplilock(c, reinterpret_cast<upi_logon_area *>(where.value), o->library)) {
                caxerpop(c);
                dep_fail(c, DEPOL_ERR_RELOCK, namespace_name(o).c_str());
                ++failures;
            }
        }
    }
    return failures ? caxercode(c) : 0;
}

}  // namespace

// Opens or creates the library, makes its namespace, attaches, loads and only then starts
// observing. The first failure is kept in e, which makes the later steps fall through to a single
// cleanup by depoldestroy. Mask bit 0x4 asks for a new library; without it a location is required.
dep_open_library *depolcreate(ca_context *c, dep_session *s, depol_request *r)
{
    if (!r) {
        dep_fail(c, DEPOL_ERR_REQUEST);
        return nullptr;
    }
    dep_session_context *cx = dep_cx(s);
    // The cleanup reads ns, library, rows and state even after an early failure, so the record has
    // to start out zeroed.
    auto *o = static_cast<dep_open_library *>(dep_alloc(c, sizeof(dep_open_library)));
    if (!o) {
        dep_fail(c, DEPOL_ERR_NOMEM);
        return nullptr;
    }
    o->session = s;
    char *generated = nullptr;
    const char *name = (r->mask & 0x20) && r->name ? r->name : nullptr;
    // The variable generated is set only when the caller gave no name. It also tells the namespace
    // loop below whether it may try another name.
    if (!name)
        name = generated = depnsgname(c, s);
    depli_request open{};
    if (r->mask & 0x10)
        open = r->library_request;
    uint32_t e = name ? 0u : static_cast<uint32_t>(DEPOL_ERR_NOMEM);
    // A location given on its own replaces the one in library_request, because it is written into
    // open afterwards. The same holds for the access and name below.
    if (!e && (r->mask & 0x100)) {
        if (compiled_only(c, r->location))
            e = dep_fail(c, DEPOL_ERR_COMPILED_ONLY, dep_element_text(c, r->location).c_str());
        open.mask |= 0x4;
        open.location = r->location;
    }
    if (r->mask & 0x800) {
        open.mask |= 0x1;
        open.access = r->access;
    }
    if (r->mask & 0x20) {
        open.mask |= 0x20;
        open.name = const_cast<char *>(name);
    }
    if (!e && !(r->mask & 0x4)) {
        // An existing library cannot be opened a second time under a name that is already open.
        if (depcx04ollfind(s, name))
            e = dep_fail(c, DEPOL_ERR_OPEN, name);
        if (!e) {
            cael_attributes where{};
            where.mask = CAEL_ATTR_KIND;
            if (!open.location || caelget(c, open.location, &where))
                e = dep_fail(c, DEPLI_ERR_LOCATION);
            else if (where.kind == CAELD_DIRECTORY && !(open.mask & 0x20)) {
                // A file opened without a name takes the generated one, so that depliopen has a
                // name to use. For other kinds of location the request stays unnamed.
                open.mask |= 0x20;
                open.name = const_cast<char *>(name);
            }
        }
        if (!e && !(o->library = depliopen(s, &open)))
            e = caxercode(c) ? caxercode(c) : DEPLI_ERR_NOT_FOUND;
    } else if (!e) {
        o->is_new = 1;
        // A new library counts as changed from the start, so closing it goes through a save even
        // if nobody touches it.
        mark_modified(o);
        // The store is opened now only if the caller described one. Otherwise library stays null
        // and a save ends in DEPOL_ERR_NO_LOCATION.
        if ((r->mask & (0x10 | 0x100 | 0x800)) && !(o->library = depliopen(s, &open)))
            e = caxercode(c) ? caxercode(c) : DEPLI_ERR_NOT_FOUND;
    }
    if (!e) {
        // With a library the rows are shared with it, not copied: what observe inserts or deletes
        // changes the library's list directly. Only without one does the open library own its
        // list.
        o->rows = o->library ? o->library->rows : calpcreate(c, 0, nullptr);
        if (!o->rows)
            e = dep_fail(c, DEPOL_ERR_NOMEM);
    }
    dep_namespace *parent = (r->mask & 0x1) && r->ns ? r->ns : cx->current;
    // Repeats only for a generated name that turns out to be taken. A name chosen by the caller
    // fails at once with the duplicate error.
    while (!e) {
        depns_request q{};
        q.mask = 0x1 | 0x4 | 0x100;
        q.name = const_cast<char *>(name);
        q.parent = parent;
        q.host_word = reinterpret_cast<uintptr_t>(o);
        o->ns = depnscreate(c, s, &q);
        if (o->ns)
            break;
        if (!generated || caxercode(c) != DEPNS_ERR_DUPLICATE) {
            e = caxercode(c);
            break;
        }
        // The duplicate error is taken off again, since the next name may succeed and the caller
        // would otherwise see an error for a library that opened.
        caxerpop(c);
        dep_free(c, generated);
        name = generated = depnsgname(c, s);
        if (!name)
            e = DEPOL_ERR_NOMEM;
    }
    if (!e && calpinsert(c, parent->open_libraries, -2, reinterpret_cast<uintptr_t>(o)))
        e = dep_fail(c, DEPOL_ERR_NOMEM);
    // The libraries are attached before the units are loaded, and the check for stale units
    // further down also needs the attachments in place.
    if (!e && o->library)
        e = depliatlibs(c, s, o->library, o->ns);
    if (!e && !o->is_new)
        e = load_units(c, o);
    if (!e) {
        invalidate_if_stale(c, o);
        // Registered last on purpose. An attach event makes observe insert a row, so events from
        // the attaching above would add a second row for each one already read from the library.
        caob_attributes observer{};
        observer.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT;
        observer.event_mask = 0xFF;
        observer.callback = observe;
        observer.key = reinterpret_cast<uintptr_t>(o);
        observer.client = reinterpret_cast<uintptr_t>(o);
        if (caobappend(c, cx->observers, &observer))
            e = dep_fail(c, DEPOL_ERR_NOMEM);
    }
    dep_free(c, generated);
    if (e) {
        // Option 1 closes without saving, which also undoes whatever part of the opening was done.
        depoldestroy(c, o, 1);
        return nullptr;
    }
    // Loading the units marked nothing changed.
    if (!o->is_new)
        o->state &= static_cast<uint16_t>(~DEPOL_MODIFIED);
    if (o->is_new)
        depcxnotify(c, s, reinterpret_cast<uintptr_t>(o), kOpenedNew);
    depcxnotify(c, s, reinterpret_cast<uintptr_t>(o), kOpened);
    return o;
}

// Option 1 discards changes. Any other option is handed to depolsave as its ask argument, so 2
// asks first and 0 saves without a question. A save that fails leaves the library open, but a user
// who answers no gets 0 from the save, and the close goes on without writing.
uint32_t depoldestroy(ca_context *c, dep_open_library *o, int32_t option)
{
    if (!o)
        return dep_fail(c, DEPOL_ERR_NULL);
    if (option != 1)
        take_editors_texts(c, o);
    if (option != 1 && (o->state & DEPOL_MODIFIED))
        if (uint32_t e = depolsave(c, o, option, 0, 0))
            return e;
    dep_session_context *cx = dep_cx(o->session);
    depcxnotify(c, o->session, reinterpret_cast<uintptr_t>(o), kClosing);
    // Must come before the namespace is destroyed: the events of its units and attachments would
    // otherwise reach observe and alter rows of a library being closed.
    caobremove(c, cx->observers, reinterpret_cast<uintptr_t>(o));
    // Makes relock pass over this library while it is being taken down.
    o->state |= DEPOL_CLOSING;
    if (o->ns) {
        if (o->ns->parent && o->ns->parent->open_libraries)
            calpfdelete(c, o->ns->parent->open_libraries, reinterpret_cast<uintptr_t>(o));
        depnsdestroy(c, o->ns);
    } else {
        // Opening failed before there was a namespace, so no parent can be asked and the lists of
        // all the session's namespaces are searched.
        for (int32_t i = 0; i < calpnitems(c, cx->namespaces); ++i) {
            auto *ns = reinterpret_cast<dep_namespace *>(calpitem(c, cx->namespaces, i));
            if (ns->open_libraries)
                calpfdelete(c, ns->open_libraries, reinterpret_cast<uintptr_t>(o));
        }
    }
    // Closed after the namespace, so that units and attachments go while the library they refer to
    // still exists.
    if (o->library)
        depliclose(c, o->library, 0);
    else
        free_rows(c, o);
    dep_free(c, o);
    return 0;
}

// Applies pending copies, writes units and attachment rows, then closes and reopens the library
// and joins the open library to the new handle. An early error return leaves DEPOL_MODIFIED set,
// so a later save writes everything again. An ask of 2 puts questions to the user; other values
// answer yes for him.
uint32_t depolxsave(ca_context *c, dep_open_library *o, int32_t ask, int32_t keep_tree, int32_t drop_text,
                    int32_t drop_third)
{
    if (!o)
        return dep_fail(c, DEPOL_ERR_NULL);
    const std::string name = namespace_name(o).substr(0, 128);
    take_editors_texts(c, o);
    // One snapshot of the base units serves the applying, the writing, the repointing and the
    // final check, so all of them work on the same set.
    std::vector<dep_progunit *> units;
    for (int32_t i = 0; i < calpnitems(c, o->ns->units); ++i)
        units.push_back(reinterpret_cast<dep_progunit *>(calpitem(c, o->ns->units, i)));
    for (size_t i = units.size(); i-- > 0;) {
        int32_t pending = 0;
        // Skipping 1 leaves out the base unit itself: only edits in its copies are pending, as
        // those in the base are already part of the library.
        if (deppummodified(c, units[i], 1, &pending) || !pending)
            continue;
        int32_t answer = 1;
        if (ask == 2) {
            const char *args[] = {dep_unit_name(c, units[i])};
            depcxconfirm(c, o->session, DEPPU_ERR_READ, 1, args, &answer);
        }
        // Applies one level only, from the newest copy to the one it was opened from. Edits left
        // in between, or an apply that was refused, are found again by the check at the end.
        if (answer == 1)
            deppuapply(c, deppulast(c, units[i]));
    }
    // Tested after the applying, because an applied edit can set the flag through observe.
    if (!(o->state & DEPOL_MODIFIED)) {
        depcxnotify(c, o->session, reinterpret_cast<uintptr_t>(o), kSaved);
        return 0;
    }
    if (ask == 2) {
        const char *args[] = {name.c_str()};
        int32_t answer = 1;
        depcxconfirm(c, o->session, DEPOL_ERR_NOMEM, 1, args, &answer);
        // Declining is not an error, but the flag stays set and no kSaved is sent.
        if (answer != 1)
            return 0;
    }
    if (!o->library) {
        dep_fail(c, DEPOL_ERR_NO_LOCATION, name.c_str());
        depcxnotify(c, o->session, reinterpret_cast<uintptr_t>(o), kNeedsLocation);
        return DEPOL_ERR_NO_LOCATION;
    }
    dep_library *l = o->library;
    for (size_t i = units.size(); i-- > 0;) {
        dep_progunit *u = units[i];
        const uintptr_t origin = u->fields.host_user_data;
        // Units that came from another library are not written into this one. An origin of 0
        // passes, as does the library itself.
        if (origin && origin != reinterpret_cast<uintptr_t>(l))
            continue;
        // Local copies, so the choices of this one save do not change the library's own options,
        // which are used again for the reopening.
        uint32_t o1 = l->options[0], o2 = l->options[1];
        if (keep_tree) {
            o1 |= 0x80000000u;
            o2 |= 0x40000;
        }
        if (drop_text) {
            o1 |= 0x80000000u;
            o2 |= 0x20000;
        }
        if (drop_third) {
            o1 |= 0x80000000u;
            o2 |= 0x20000000;
        }
        uint32_t size = 0;
        uint8_t *bytes = depepsencode(c, u, nullptr, &size, o1, o2, 1);
        if (!bytes)
            return caxercode(c);
        uint32_t e = depliinsert(c, l, dep_unit_name(c, u), dep_unit_kind(u), bytes);
        dep_free(c, bytes);
        if (e)
            return e;
    }
    // The stored rows are all removed and written anew from o->rows, which spares working out
    // which of them changed.
    if (uint32_t e = depliatremove(c, l))
        return e;
    uint32_t long_name = 0;
    for (int32_t i = 0; i < calpnitems(c, o->rows); ++i) {
        auto *row = reinterpret_cast<depli_row *>(calpitem(c, o->rows, i));
        // A name of 255 characters is stored, one of 256 is skipped. The error is held back so
        // that the rest is still saved, then returned near the end, before the modified flag is
        // cleared.
        if (row->libname && std::strlen(row->libname) > 255) {
            long_name = dep_fail(c, DEPOL_ERR_ROW_NAME, row->libname);
            continue;
        }
        // Rows are numbered from 1 by their place in the list. If the second of three is skipped,
        // the others are stored as 1 and 3.
        if (uint32_t e = depliatinsert(c, l, row, static_cast<uint32_t>(i + 1)))
            return e;
    }
    // The name is copied out because the header goes with the library when it is closed below, and
    // the reopening needs it.
    const std::string library = dep_counted_chars(l->header.modname);
    ca_list *detached = deplidtach(c, l, library.c_str());
    if (uint32_t e = deplifrc(c, l))
        return e;
    ca_element *where = l->location;
    // An extra reference keeps the location alive past the closing of the library. Each way out
    // from here gives it back with caeldestroy.
    camrref(c, &where->reference);
    depli_request reopen{};
    reopen.mask = 0x1 | 0x4 | 0x20 | 0x80;
    reopen.access = DEPLI_READ | DEPLI_WRITE;
    reopen.location = where;
    reopen.name = const_cast<char *>(library.c_str());
    reopen.options[0] = l->options[0];
    reopen.options[1] = l->options[1];
    if (uint32_t e = depliclose(c, l, 1)) {
        // Both pointers are cleared at once, since the rows belonged to the library, and a
        // depoldestroy after this must find neither to release.
        o->library = nullptr;
        o->rows = nullptr;
        caeldestroy(c, where);
        if (detached)
            depliattach(c, nullptr, detached);
        if (e == DEPLI_ERR_REPLACE)
            depoldestroy(c, o, 1);
        return e;
    }
    o->library = depliopen(o->session, &reopen);
    caeldestroy(c, where);
    if (!o->library) {
        if (detached)
            calpdestroy(c, detached);
        return caxercode(c);
    }
    // The rows come back from the store: each stands again for the attachment at its place.
    o->rows = o->library->rows;
    for (int32_t i = 0; i < calpnitems(c, o->rows) && i < calpnitems(c, o->ns->attached); ++i)
        reinterpret_cast<depli_row *>(calpitem(c, o->rows, i))->attached =
            reinterpret_cast<dep_attached *>(calpitem(c, o->ns->attached, i));
    // The reopened library is a new handle. Without this step the next save would take these units
    // for another library's and skip them. The old pointer is only compared, never followed.
    for (dep_progunit *u : units)
        if (u->fields.host_user_data == reinterpret_cast<uintptr_t>(l))
            u->fields.host_user_data = reinterpret_cast<uintptr_t>(o->library);
    // Comes after o->library is replaced, because relock walks the session's open libraries, this
    // one included.
    if (uint32_t e = relock(c, o->session))
        return e;
    if (detached)
        if (uint32_t e = depliattach(c, o->library, detached))
            return e;
    if (long_name)
        return long_name;
    o->state &= static_cast<uint16_t>(~DEPOL_MODIFIED);
    for (size_t i = units.size(); i-- > 0;) {
        int32_t pending = 0;
        deppummodified(c, units[i], 1, &pending);
        // An edit still pending in a copy keeps the library modified even after a good save. Only
        // units without one have their own modified flag cleared.
        if (pending) {
            mark_modified(o);
        } else {
            deppu_request clear{};
            clear.mask1 = 0x100000;
            clear.modified = 0;
            deppuset(c, units[i], &clear);
        }
    }
    depcxnotify(c, o->session, reinterpret_cast<uintptr_t>(o), kSaved);
    return 0;
}

uint32_t depolsave(ca_context *c, dep_open_library *o, int32_t ask, int32_t keep_tree, int32_t drop_text)
{
    return depolxsave(c, o, ask, keep_tree, drop_text, 0);
}

uint32_t depolrevert(ca_context *c, dep_open_library *o)
{
    if (!o)
        return dep_fail(c, DEPOL_ERR_NULL);
    if (!(o->state & DEPOL_MODIFIED))
        return 0;
    // Goes backwards because destroying a unit takes it out of the list being walked.
    for (int32_t i = calpnitems(c, o->ns->units) - 1; i >= 0; --i)
        deppudestroy(c, reinterpret_cast<dep_progunit *>(calpitem(c, o->ns->units, i)));
    if (uint32_t e = load_units(c, o))
        return e;
    // Cleared last, since destroying and loading units raise events that can make observe set the
    // flag again.
    o->state &= static_cast<uint16_t>(~DEPOL_MODIFIED);
    return 0;
}

// Fills the fields chosen by the mask. The namespace, name, library and rows are handed out as the
// open library's own pointers, so the caller must not free them.
uint32_t depolget(ca_context *c, dep_open_library *o, depol_request *r)
{
    if (!o)
        return dep_fail(c, DEPOL_ERR_NULL);
    if (r->mask & 0x1)
        r->ns = o->ns;
    if (r->mask & 0x20)
        r->name = o->ns ? o->ns->name : nullptr;
    if (r->mask & 0x2)
        r->library = o->library;
    if (r->mask & 0x4)
        r->is_new = o->is_new;
    if (r->mask & 0x8)
        r->host_value = o->host_value;
    if (r->mask & 0x8000)
        r->rows = o->rows;
    // Asking for one of these writes the whole group back. Without a library, or for parts not
    // asked for, the fields come back as zero.
    if (r->mask & (0x100 | 0x200 | 0x400)) {
        depli_request q{};
        q.mask = (r->mask & 0x100 ? 0x4u : 0u) | (r->mask & 0x200 ? 0x400u : 0u) | (r->mask & 0x400 ? 0x800u : 0u) |
                 (r->mask & 0x1000 ? 0x8u : 0u);
        if (o->library)
            if (uint32_t e = depliget(c, o->library, &q))
                return e;
        r->location = q.location;
        r->words[0] = q.words[0];
        r->words[1] = q.words[1];
        r->library_host_value = q.host_value;
    }
    if ((r->mask & 0x10) && o->library)
        if (uint32_t e = depliget(c, o->library, &r->library_request))
            return e;
    // Bit 0x40 alone hands the caller an allocated path to release with dep_free. Bit 0x4000 alone
    // gives just the length. With both, the path is copied into the caller's buffer and cut to
    // fit: a path_length of 8 keeps seven characters and the terminator.
    if (r->mask & (0x40 | 0x4000)) {
        char *path = nullptr;
        const uint32_t size = depnsparentpath(c, o->ns, &path, 0);
        if ((r->mask & 0x40) && (r->mask & 0x4000)) {
            if (r->path && r->path_length)
                std::snprintf(r->path, r->path_length, "%s", path ? path : "");
            dep_free(c, path);
        } else if (r->mask & 0x40) {
            r->path = path;
            r->path_length = size;
        } else {
            r->path_length = size;
            dep_free(c, path);
        }
    }
    if (r->mask & 0x80) {
        // Typing an editor holds unapplied changes the library as much as an applied edit.
        take_editors_texts(c, o);
        r->modified = (o->state & DEPOL_MODIFIED) ? 1 : 0;
    }
    return 0;
}

uint32_t depolset(ca_context *c, dep_open_library *o, depol_request *r)
{
    if (!o)
        return dep_fail(c, DEPOL_ERR_NULL);
    // The namespace and the new state are fixed when the library is opened. The refusal comes
    // before anything is stored, so the request has no partial effect.
    if (r->mask & (0x1 | 0x4))
        return dep_fail(c, DEPOL_ERR_SET);
    if (r->mask)
        mark_modified(o);
    if (r->mask & 0x8)
        o->host_value = r->host_value;
    // The old library is not closed here, and the rows are not switched with it; they change only
    // through bit 0x8000.
    if (r->mask & 0x2)
        o->library = r->library;
    if (r->mask & 0x8000)
        o->rows = r->rows;
    if ((r->mask & (0x200 | 0x400)) && o->library) {
        depli_request q{};
        q.mask = (r->mask & 0x200 ? 0x400u : 0u) | (r->mask & 0x400 ? 0x800u : 0u);
        if (uint32_t e = depliset(c, o->session, o->library, &q))
            return e;
    }
    if ((r->mask & 0x10) && o->library)
        return depliset(c, o->session, o->library, &r->library_request);
    return 0;
}

uint32_t depcxclibs(ca_context *c, dep_session *s)
{
    depcx_request q{};
    q.mask0 = DEPCX_MASK1_PRESENT;
    q.mask1 = 1u << 5;
    if (depcxget(s, &q) || !q.open_libraries)
        return 0;
    // A copy is walked because depoldestroy removes each library from the list that holds it. The
    // first one that cannot be closed ends the loop and leaves the rest open.
    ca_list *copy = calpcpy(c, q.open_libraries);
    uint32_t result = 0;
    for (int32_t i = 0; copy && !result && i < calpnitems(c, copy); ++i)
        result = depoldestroy(c, reinterpret_cast<dep_open_library *>(calpitem(c, copy, i)), 2);
    if (copy)
        calpdestroy(c, copy);
    return result;
}

dep_open_library *depollfind(dep_session *s, const char *name)
{
    dep_session_context *cx = dep_cx(s);
    return depns04ollfind(cx->context, cx->current, name);
}

uint32_t depolshutdown(dep_session *s, dep_namespace *ns)
{
    ca_context *c = dep_cx(s)->context;
    if (!ns->open_libraries)
        return 0;
    // Walked as a copy for the same reason: depoldestroy deletes from ns->open_libraries.
    ca_list *copy = calpcpy(c, ns->open_libraries);
    // The list goes with the namespace: one whose save fails (an untitled library has no place
    // to go) is closed without saving, its error kept, rather than left with nothing to hold it.
    for (int32_t i = copy ? calpnitems(c, copy) - 1 : -1; i >= 0; --i) {
        auto *o = reinterpret_cast<dep_open_library *>(calpitem(c, copy, i));
        if (depoldestroy(c, o, 2) != 0)
            depoldestroy(c, o, 1);
    }
    if (copy)
        calpdestroy(c, copy);
    calpdestroy(c, ns->open_libraries);
    // Set to null so that a second call finds nothing to do.
    ns->open_libraries = nullptr;
    // Reads the context's error stack rather than a result of the loop, so an error already there
    // before the call is reported too.
    return caxernerrors(c) ? caxercode(c) : 0;
}

namespace {

// Unit events only set the modified flag; attach (4) and detach (8) also change the rows. Events
// are taken one kind at a time: a value of 6 would count as a unit event, since 0xF3 is tested
// first.
uint32_t observe(ca_context *c, uintptr_t, uint32_t events, uintptr_t subject, uintptr_t client)
{
    auto *o = reinterpret_cast<dep_open_library *>(client);
    // Once the flag is set, unit events have nothing to add, but attach and detach events must
    // still pass or the rows would fall out of step.
    if ((o->state & DEPOL_MODIFIED) && !(events & (4 | 8)))
        return 0;
    if (events & 0xF3) {
        auto *u = reinterpret_cast<dep_progunit *>(subject);
        // The observer hears the whole session, so units of other namespaces are ignored here, as
        // attachments of others are below.
        if (u && u->ns == o->ns)
            mark_modified(o);
        return 0;
    }
    auto *a = reinterpret_cast<dep_attached *>(subject);
    if (!a || a->ns != o->ns)
        return 0;
    if (events & 4) {
        // The row goes where the attachment stands among the namespace's attachments.
        int32_t place = 0;
        for (int32_t i = 0; i < calpnitems(c, o->ns->attached); ++i) {
            auto *x = reinterpret_cast<dep_attached *>(calpitem(c, o->ns->attached, i));
            if (x == a)
                break;
            // The search starts at place, so the position only moves forward. With attachments A,
            // B, C and rows for A and C, the event for B finds A in row 0, sets place to 1 and
            // stops at B, giving A, B, C.
            for (int32_t k = place; k < calpnitems(c, o->rows); ++k)
                if (reinterpret_cast<depli_row *>(calpitem(c, o->rows, k))->attached == x) {
                    place = k + 1;
                    break;
                }
        }
        const bool file = dep_element_kind(c, a->library->location) == CAELD_DIRECTORY;
        const std::string where = dep_element_text(c, a->library->location);
        auto *row = static_cast<depli_row *>(dep_alloc(c, sizeof(depli_row)));
        if (!row)
            return dep_fail(c, DEPOL_ERR_NOMEM);
        // A file is recorded under the text it was attached with, or its location if there is
        // none; a database library under its module name.
        row->libname = dep_strdup(c, file ? (a->text ? a->text : where.c_str()) : dep_counted_chars(a->library->header.modname));
        row->location = dep_strdup(c, file ? dep_location_file : dep_location_database);
        row->attached = a;
        // A place past the last row becomes -2, which appends. On failure the row was not
        // inserted, so it is freed here.
        if (!row->libname || !row->location ||
            calpinsert(c, o->rows, place < calpnitems(c, o->rows) ? place : -2, reinterpret_cast<uintptr_t>(row))) {
            depliatfree(c, nullptr, row);
            return dep_fail(c, DEPOL_ERR_NOMEM);
        }
        mark_modified(o);
        return 0;
    }
    if (events & 8) {
        for (int32_t k = 0; k < calpnitems(c, o->rows); ++k) {
            auto *row = reinterpret_cast<depli_row *>(calpitem(c, o->rows, k));
            if (row->attached != a)
                continue;
            // Taken out of the list before it is freed, so the list never holds a dead row.
            calpdelete(c, o->rows, k);
            depliatfree(c, o->library, row);
            break;
        }
        mark_modified(o);
        return 0;
    }
    return dep_fail(c, DEPOL_ERR_SET);
}

}  // namespace
