// The commands that move program units between places: load (from source files, an attached
// library or the database's stored units), insert (copies into an open library or another
// namespace, and directories into the search path) and store (into the database by a
// create-or-replace statement run as typed).
#include "dea.h"
#include "dei.h"
#include "model_internal.h"
#include "db.h"

#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Error codes and message numbers share this enum, so one value can stand under two names:
// 0x1904B702 is LOAD_NOTHING when pushed as an error and LOADING_FILE when passed to dei_show. The
// call decides which is meant, so equal values are not duplicates to merge.
enum : uint32_t {
    NO_UNIT = 0x1910A785u,
    LOAD_NO_LIBRARY = 0x1904B701u,
    LOAD_NOTHING = 0x1904B702u,
    LOAD_NO_KIND = 0x1904B703u,
    LOAD_NOT_STORED = 0x1904B704u,
    LOAD_NO_OBJECTS = 0x1904B705u,
    LOAD_NO_NS = 0x1904B706u,
    LOAD_NS_NAME = 0x1904B707u,
    LOAD_FILE_NAME = 0x1904B708u,
    LOAD_COMPILED = 0x1904B709u,
    LOADING_FILE = 0x1904B702u,
    LOADING_LIB_UNIT = 0x1904B703u,
    LOADING_STORED = 0x1904B705u,
    INSERT_NO_TARGET = 0x19048901u,
    INSERT_NO_KIND = 0x19048902u,
    INSERT_NO_LIBRARY = 0x19048903u,
    INSERT_NO_DIRECTORY = 0x19048904u,
    INSERT_NO_NS = 0x19048905u,
    INSERT_NS_NAME = 0x19048906u,
    INSERT_QUESTION = 0x19048901u,
    INSERTING_LIB = 0x19048902u,
    INSERTING_DIRECTORY = 0x19048903u,
    INSERTING_EMPTY = 0x19048904u,
    INSERT_BUILTIN = 0x19048905u,
    INSERTING_NS = 0x19048906u,
    INSERT_RENAMED = 0x19048907u,
    INSERT_RENAMED_SHORT = 0x19048908u,
    STORE_NOTHING = 0x19052881u,
    STORE_NOT_CONNECTED = 0x19052883u,
    STORE_BUILTIN = 0x19052884u,
    STORE_INCOMPLETE = 0x19052885u,
    STORE_OWNER_NAME = 0x19052886u,
    STORE_SPEC_ONLY = 0x19052887u,
    STORE_QUESTION = 0x19052881u,
    STORING = 0x19052882u,
    STORE_PREFIX = 0x19052883u,
};

// next_kind tries these from left to right, so their order decides which kind of a line is handled
// first.
constexpr uint32_t kUnitKeywords[] = {37, 28, 46, 35, 18};
// decisunits cuts a generated name of 36 or more characters down to 35.
constexpr size_t kNewNameMax = 36;

// The next unit-kind keyword of the line, taken out of it.
dei_kwparam *next_kind(dei_consumed &k)
{
    // The search follows the array, not the typed order: with keywords 18 and 37 both on the line,
    // 37 comes back first. Each hit leaves the line, so callers can loop until null.
    for (uint32_t n : kUnitKeywords)
        if (dei_kwparam *p = k.take(n))
            return p;
    return nullptr;
}











// A file's extension, without its point (empty for none).
std::string extension_of(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A point before the last slash belongs to a directory: "a.b/c" has its point at 1 and its
    // slash at 3 and so no extension, while "a/b.qrx" yields "qrx".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot + 1);
}

// The confirmations the load command suppresses are back when it ends.
struct suppressed {
    dep_session *s;
    // Kept so that the destructor undoes only a suppression this object made itself.
    bool on;
    suppressed(dep_session *session, bool suppress) : s(session), on(suppress)
    {
        if (on)
            depsusuppress(s, 0, DEPSU_ANY_CODE);
    }
    // Runs on each return from decloexecute, so its early error returns need no call of their own.
    ~suppressed()
    {
        if (on)
            depsuunsuppress(s, 0, DEPSU_ANY_CODE);
    }
};

} // namespace

// Loads the units named in one kind keyword's values from an attached library into target. It
// stops at the first name that fails; units loaded for earlier names stay.
uint32_t declolibunits(ca_context *c, dep_session *s, dei_instance *in, dep_attached *library, dep_namespace *target,
                       dei_kwparam *names, uint32_t kinds)
{
    depal_request r{};
    r.mask = 0x40;
    if (depalget(c, library, &r))
        return 1;
    std::string lib = r.name ? r.name : "";
    dep_free(c, r.name);
    // Only the progress message uses this text, so cutting it to 30 characters does not affect
    // which library is read.
    lib.resize(std::min<size_t>(lib.size(), 30));
    for (int32_t i = 0; i < dei_count(c, names->values); ++i) {
        dep_symbol_name *n = dei_name_at(c, names, i);
        if (!n)
            return dei_fail(c, LOAD_NO_KIND, "");
        const std::string name = dei_name_text(c, n, 0x4 | 0x80);
        if (dei_show(c, in, LOADING_LIB_UNIT, {name.c_str(), lib.c_str()}))
            return 1;
        // Counted just before the load, so that the check below can tell whether depns06alload
        // pushed an error itself.
        const int32_t before = caxernerrors(c);
        ca_list *loaded = depns06alload(s, target, library, name.c_str(), kinds, 0, 0, 0x40000000);
        // A null list and an empty one both mean that nothing was loaded; this has to be settled
        // before the list is destroyed.
        const bool none = !loaded || calpnitems(c, loaded) == 0;
        if (loaded)
            calpdestroy(c, loaded);
        if (none) {
            // An error already pushed by the load stands as the explanation; NO_UNIT is added only
            // when the load came back empty without one.
            if (caxernerrors(c) > before)
                return 1;
            caxer2push(c, NO_UNIT, dei_kind_name(c, s, kinds).c_str(), name.c_str());
            return 1;
        }
    }
    return 0;
}

// Creates one stored unit anew from its source in target and compiles it. *found tells the two
// zero returns apart: 0 means there is no such stored unit, so the caller may try another kind,
// and 1 means it was loaded.
uint32_t declodbunit(ca_context *c, dep_session *s, dei_instance *in, dep_namespace *target, dep_owner *owner,
                     const char *name, uint32_t kind, int32_t *found)
{
    *found = 0;
    dep_stored_unit *u = depsofind(c, owner, name, kind);
    if (!u)
        return 0;
    *found = 1;
    depso_request r{};
    r.mask = 0x08 | 0x20;
    if (depsoget(c, u, &r))
        return 1;
    if (dei_show(c, in, LOADING_STORED, {dei_kind_name(c, s, r.kind).c_str(), name}))
        return 1;
    std::string text;
    // A newline goes after each item, so that the end of one source line and the start of the next
    // stay apart.
    for (int32_t i = 0; i < dei_count(c, r.source); ++i) {
        text += reinterpret_cast<const char *>(calpitem(c, r.source, i));
        text += '\n';
    }
    // Turns the stored kind into the mask used to look for older copies. Kind 4 or 8 gives 12, 16
    // or 32 gives 32, 64 or 128 gives 128, and a kind outside these groups is used unchanged.
    const uint32_t kinds = (r.kind & 12) ? 12u : (r.kind & 48) ? 32u : (r.kind & 192) ? 128u : r.kind;
    dep_namespace *root = dep_cx(s)->root;
    // Older copies are looked for in the root namespace, not in target.
    if (ca_list *old = root ? depns03pumtch(s, root, name, kinds) : nullptr) {
        for (int32_t i = 0; i < calpnitems(c, old); ++i) {
            auto *p = reinterpret_cast<dep_progunit *>(calpitem(c, old, i));
            // Only copies with host_flag set are destroyed; others of the same name stay. A failed
            // destroy ends the load before the new unit is created.
            if (p->fields.host_flag && deppudestroy(c, p)) {
                calpdestroy(c, old);
                return 1;
            }
        }
        calpdestroy(c, old);
    }
    // deppucreate is given no namespace, so target is made current around the call and the old one
    // is remembered here.
    dep_namespace *was = dep_cx(s)->current;
    if (depnscurrent(c, target))
        return 1;
    deppu_request q{};
    q.mask1 = 0x1;
    q.main_text = const_cast<char *>(text.c_str());
    q.main_length = static_cast<uint32_t>(text.size());
    dep_progunit *made = deppucreate(c, s, &q);
    uint32_t result = made ? 0 : 1;
    // Restored before the result is looked at, so that a failed create does not leave the session
    // in target.
    if (depnscurrent(c, was))
        result = 1;
    if (result)
        return 1;
    const uint32_t compiled = deppucompile(c, made);
    // Printed before the compile result is tested, so that a failed compile still shows its
    // messages. Only a result of 2 counts as failure.
    deppuprintmsgs(c, made);
    return compiled == 2 ? 1 : 0;
}

// Looks up each name of one kind keyword among the stored units and hands it to declodbunit.
// Without a connection object in the session it fails before any name is read.
uint32_t declodbunits(ca_context *c, dep_session *s, dei_instance *in, dep_namespace *target, dei_kwparam *names,
                      uint32_t kinds)
{
    // Either bit of a pair turns on both, so that the lookups below ask for the whole pair: kinds
    // 0x20 becomes 0x30, which is the 48 tried first.
    if (kinds & 0xC0)
        kinds |= 0xC0;
    if (kinds & 0x30)
        kinds |= 0x30;
    auto *objects = static_cast<dep_connection_object *>(dep_cx(s)->connection_object);
    if (!objects) {
        caxer0push(c, LOAD_NO_OBJECTS);
        return 1;
    }
    if (depdbosync(c, objects))
        return 1;
    for (int32_t i = 0; i < dei_count(c, names->values); ++i) {
        dep_symbol_name *n = dei_name_at(c, names, i);
        if (!n)
            return dei_fail(c, LOAD_NO_KIND, "");
        char owner_text[32] = "", name_text[32] = "";
        if (deiprownername(c, s, dei_name_text(c, n, 0x10 | 0x80).c_str(), owner_text, sizeof owner_text, name_text,
                           sizeof name_text))
            return 1;
        dep_owner *owner = depowfind(c, objects, owner_text);
        if (!owner)
            continue;
        int32_t found = 0;
        // Tries one kind group at a time and stops at the first hit, so a name loads at most one
        // unit even when kinds covers several groups.
        for (uint32_t k : {48u, 192u, 4u, 8u})
            if (!found && (kinds & k) && declodbunit(c, s, in, target, owner, name_text, k, &found))
                return 1;
        // A last attempt with the whole mask. It serves kinds with no bit in the four groups, for
        // which the loop made no call at all.
        if (!found && declodbunit(c, s, in, target, owner, name_text, kinds, &found))
            return 1;
        if (!found) {
            caxer2push(c, LOAD_NOT_STORED, name_text, dei_kind_name(c, s, kinds).c_str());
            return 1;
        }
    }
    return 0;
}

// Runs the load command. The target namespace is settled first, then the form is chosen by testing
// keyword 17 (files), 22 (attached library) and 90 (stored units) in that order; the first one
// present wins. Each form ends by handing the words it did not take to deikpextra.
uint32_t decloexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    dep_session *s = deiinqrocx(in);
    dei_consumed k(c, s, args);
    if (!k.list)
        return 1;
    // Needs a named object: an unnamed temporary would undo the suppression at the end of this
    // statement instead of at the end of the command.
    suppressed quiet(s, k.take(76) != nullptr);
    dep_namespace *target = dep_cx(s)->current;
    if (dei_kwparam *p = k.take(93)) {
        dep_symbol_name *n = dei_first_name(c, p);
        if (!n) {
            caxer0push(c, LOAD_NS_NAME);
            return 1;
        }
        const int32_t before = caxernerrors(c);
        target = deisn2ns(c, s, n);
        // Drops whatever errors deisn2ns pushed, down to the count taken before, so that the user
        // sees LOAD_NO_NS with the typed name instead.
        while (caxernerrors(c) > before)
            caxerpop(c);
        if (!target)
            return dei_fail(c, LOAD_NO_NS, dei_name_text(c, n, 0x10));
    }
    if (dei_kwparam *files = k.take(17)) {
        ca_list *extensions = calpcreate(c, 0, nullptr);
        // The list holds the addresses of these arrays, not copies of their text, so they have to
        // live as long as the list does.
        static const char qro[] = "qro", none[] = "";
        if (!extensions || calpinsert(c, extensions, -2, reinterpret_cast<uintptr_t>(qro)) ||
            calpinsert(c, extensions, -2, reinterpret_cast<uintptr_t>(none))) {
            if (extensions)
                calpdestroy(c, extensions);
            return 1;
        }
        uint32_t result = 0;
        // depspfload takes no namespace, so target is current for the whole loop. From here on
        // failures set result and break instead of returning, so that the list is destroyed and
        // the old namespace comes back.
        dep_namespace *was = dep_cx(s)->current;
        if (depnscurrent(c, target))
            result = 1;
        for (int32_t i = 0; !result && i < dei_count(c, files->values); ++i) {
            dep_symbol_name *n = dei_name_at(c, files, i);
            if (!n) {
                caxer0push(c, LOAD_FILE_NAME);
                result = 1;
                break;
            }
            char found[256] = "";
            if (deppanresolve(c, s, dei_name_text(c, n, 0x10).c_str(), found, sizeof found, extensions)) {
                result = 1;
                break;
            }
            const std::string ext = extension_of(found);
            // The resolved name is tested, not the typed one, because resolving may have added an
            // extension. Case is ignored, so "X.QRL" is refused too.
            if (strcasecmp(ext.c_str(), "qrx") == 0 || strcasecmp(ext.c_str(), "qrl") == 0) {
                result = dei_fail(c, LOAD_COMPILED, found);
                break;
            }
            if (dei_show(c, in, LOADING_FILE, {found})) {
                result = 1;
                break;
            }
            dep_progunit *unit = nullptr;
            int32_t suspended = 0;
            if (depspfload(c, s, found, &unit, &suspended)) {
                result = 1;
                break;
            }
            // The load can succeed without handing back a unit; then there is nothing to attach
            // the file's location to.
            if (unit) {
                cael_attributes a{};
                a.mask = CAEL_ATTR_KIND | CAEL_ATTR_CLASS | CAEL_ATTR_TEXT | CAEL_ATTR_LENGTH;
                a.kind = CAELD_DIRECTORY;
                a.element_class = 2;
                a.text = found;
                a.length = static_cast<uint32_t>(std::strlen(found));
                ca_element *where = caelcreate(c, &a);
                deppu_request r{};
                // The top bit of mask1 goes along with a request that uses mask2, here as in the
                // create request of decisunits.
                r.mask1 = 0x80000000u;
                r.mask2 = 0x8;
                r.location = where;
                if (!where || deppuset(c, unit, &r))
                    result = 1;
                if (where)
                    caeldestroy(c, where);
            }
        }
        calpdestroy(c, extensions);
        if (depnscurrent(c, was))
            result = 1;
        return result ? 1 : deikpextra(c, s, k.list);
    }
    if (dei_kwparam *lib = k.take(22)) {
        dep_symbol_name *n = dei_first_name(c, lib);
        if (!n) {
            caxer0push(c, LOAD_NOTHING);
            return 1;
        }
        const std::string name = dei_name_text(c, n, 0x4 | 0x80);
        dep_namespace *ns = dei_path_namespace(c, s, n);
        dep_attached *a = ns ? depns00allfind(c, ns, name.c_str()) : nullptr;
        if (!a)
            return dei_fail(c, LOAD_NO_LIBRARY, name);
        int32_t specification = 0, body = 0;
        // The specification and body words are read once and hold for each kind keyword on the
        // line.
        if (deikpspecbody(c, s, k.list, &specification, &body, 1))
            return 1;
        while (dei_kwparam *p = next_kind(k)) {
            uint32_t kinds = 0;
            if (deikpputype(c, s, p, specification, body, &kinds) || declolibunits(c, s, in, a, target, p, kinds))
                return 1;
        }
        return deikpextra(c, s, k.list);
    }
    if (k.take(90)) {
        int32_t specification = 0, body = 0;
        if (deikpspecbody(c, s, k.list, &specification, &body, 1))
            return 1;
        // Fetched ahead of the loop so that a line without a unit kind can be refused.
        dei_kwparam *p = next_kind(k);
        if (!p) {
            caxer0push(c, LOAD_NO_KIND);
            return 1;
        }
        for (; p; p = next_kind(k)) {
            uint32_t kinds = 0;
            if (deikpputype(c, s, p, specification, body, &kinds) || declodbunits(c, s, in, target, p, kinds))
                return 1;
        }
        return deikpextra(c, s, k.list);
    }
    caxer0push(c, LOAD_NOTHING);
    return 1;
}

// Copies the units matching one name into an open library or another namespace: read the source,
// deal with a unit of the same name and kind in the target, create the copy there, compile it. A
// return of 0 with *declined at 1 means the user refused a replacement; copies made before that
// stay.
uint32_t decisunits(ca_context *c, dep_session *s, dei_instance *in, dep_symbol_name *name, uint32_t kinds,
                    dep_symbol_name *target_name, const uint32_t *encoding, int32_t report, int32_t library_target,
                    int32_t confirm, int32_t rename, int32_t *declined)
{
    *declined = 0;
    const std::string unit = dei_name_text(c, name, 0x4 | 0x80);
    ca_list *units = dei_units_named(c, s, dei_path_namespace(c, s, name), unit, kinds, true);
    if (!units)
        return 1;
    const std::string target_text = dei_name_text(c, target_name, 0x10);
    const int32_t before = caxernerrors(c);
    dep_namespace *target = deisn2ns(c, s, target_name);
    while (caxernerrors(c) > before)
        caxerpop(c);
    // A namespace that exists but is not found among the open libraries counts as missing when the
    // command asked for a library, which leads to INSERT_NO_LIBRARY below.
    if (target && library_target && !depcx04ollfind(s, target->name))
        target = nullptr;
    if (!target) {
        calpdestroy(c, units);
        return dei_fail(c, library_target ? INSERT_NO_LIBRARY : INSERT_NO_NS, target_text);
    }
    uint32_t result = 0;
    for (int32_t i = 0; !result && i < calpnitems(c, units); ++i) {
        auto *u = reinterpret_cast<dep_progunit *>(calpitem(c, units, i));
        const std::string uname = dea_unit_name(c, u, 30);
        const uint32_t kind = dep_unit_kind(u);
        const std::string kname = dei_kind_name(c, s, kind);
        // Built-in units are passed over without failing the command; report only decides whether
        // the user is told.
        if (dei_is_builtin(c, u)) {
            if (report)
                result = dei_show(c, in, INSERT_BUILTIN, {uname.c_str()});
            continue;
        }
        // The library message is the one the create command's script also shows, with no kind.
        const std::string shown_kind = library_target ? kname + " " : kname;
        if (dei_show(c, in, library_target ? INSERTING_LIB : INSERTING_NS,
                 {shown_kind.c_str(), uname.c_str(), target_text.c_str()})) {
            result = 1;
            break;
        }
        int32_t owned = 0;
        char *source = deppugsource(c, u, &owned);
        // Copied at once, because owned says whether the buffer has to be freed here, and read
        // before any clashing unit is destroyed.
        std::string text = source ? source : "";
        if (owned)
            dep_free(c, source);
        std::string new_name = uname;
        ca_list *clash = depns03pumtch(s, target, uname.c_str(), kind);
        const bool clashes = clash && calpnitems(c, clash) > 0;
        if (clashes && rename) {
            // Keeps the number to four digits at most: an id of 2999 becomes 1000 and one of 3000
            // becomes 1.
            const int32_t id = depcxidgen(s) % 1000 + 1;
            const std::string format = dep_message_text(c, s, uname.size() < 26 ? INSERT_RENAMED : INSERT_RENAMED_SHORT, 0);
            const char *texts[] = {uname.c_str()};
            const int64_t number = id;
            // A name of up to 25 characters is worked into the new name; for a longer one the
            // format gets the number alone.
            new_name = dep_format(format.c_str(), texts, uname.size() < 26 ? 1 : 0, &number, 1);
            if (new_name.size() >= kNewNameMax)
                new_name.resize(kNewNameMax - 1);
            char *renamed = nullptr;
            // The copy is created from its text and from no separate name, so the new name has to
            // be written into the source.
            if (depspaddowner(c, text.c_str(), nullptr, new_name.c_str(), &renamed) == 0 && renamed) {
                text = renamed;
                dep_free(c, renamed);
            }
        } else if (clashes) {
            // Starts as yes, so when confirm is off the question is skipped and the old units are
            // replaced.
            int32_t yes = 1;
            const char *a[] = {uname.c_str()};
            if (confirm && depcxconfirm(c, s, INSERT_QUESTION, 1, a, &yes)) {
                result = 1;
            } else if (!yes) {
                *declined = 1;
                // The break jumps past the common release of clash below, so it is released here.
                calpdestroy(c, clash);
                break;
            } else {
                for (int32_t j = 0; j < calpnitems(c, clash) && !result; ++j)
                    result = deppudestroy(c, reinterpret_cast<dep_progunit *>(calpitem(c, clash, j))) ? 1 : 0;
            }
        }
        if (clash)
            calpdestroy(c, clash);
        if (result)
            break;
        dep_namespace *was = dep_cx(s)->current;
        if (depnscurrent(c, target)) {
            result = 1;
            break;
        }
        deppu_request r{};
        r.mask1 = 0x1 | 0x80000000u;
        r.mask2 = 0x4000000;
        r.main_text = const_cast<char *>(text.c_str());
        r.main_length = static_cast<uint32_t>(text.size());
        r.host_attributes[0] = encoding[0];
        r.host_attributes[1] = encoding[1];
        dep_progunit *copy = deppucreate(c, s, &r);
        // The order counts: the old namespace comes back first even when no copy was made, and
        // copy is tested for null before it is compiled.
        if (depnscurrent(c, was) || !copy || deppucompile(c, copy) == 2) {
            result = 1;
            break;
        }
        deppu_request m{};
        m.mask1 = 0x100000;
        m.modified = 0;
        deppuset(c, copy, &m);
    }
    calpdestroy(c, units);
    return result;
}

// Runs the insert command. With keyword 33 it changes the search path and ends there; otherwise it
// needs a target, an open library (22) or else a namespace (93), and passes each unit name on to
// decisunits.
uint32_t decisexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    dep_session *s = deiinqrocx(in);
    dei_consumed k(c, s, args);
    if (!k.list)
        return 1;
    if (k.take(33)) {
        const bool front = k.take(5) != nullptr;
        // The end is the default place, so the answer is not needed; taking the word keeps it out
        // of the leftovers.
        k.take(3);
        dep_session_context *cx = dep_cx(s);
        // The list is made on first use, and again after the delete command has destroyed it and
        // set the pointer to null.
        if (!cx->search_path && !(cx->search_path = calpcreate(c, 0, nullptr)))
            return 1;
        const std::string place = dep_message_text(c, s, dei_kw(front ? 5 : 3), 30);
        auto insert = [&](const std::string &path) -> uint32_t {
            cael_attributes a{};
            a.mask = CAEL_ATTR_KIND | CAEL_ATTR_CLASS | CAEL_ATTR_TEXT | CAEL_ATTR_LENGTH;
            a.kind = CAELD_DIRECTORY;
            a.element_class = CAELC_REPORT;
            a.text = const_cast<char *>(path.c_str());
            a.length = static_cast<uint32_t>(path.size());
            ca_element *e = caelcreate(c, &a);
            if (!e)
                return 1;
            // Once inserted, the element belongs to the list; when the insertion fails it is still
            // owned here and has to be destroyed.
            if (calpinsert(c, cx->search_path, front ? 0 : -2, reinterpret_cast<uintptr_t>(e))) {
                caeldestroy(c, e);
                return 1;
            }
            return 0;
        };
        if (dei_kwparam *dirs = k.take(14)) {
            for (int32_t i = 0; i < dei_count(c, dirs->values); ++i) {
                dep_symbol_name *n = dei_name_at(c, dirs, i);
                if (!n) {
                    caxer0push(c, INSERT_NO_DIRECTORY);
                    return 1;
                }
                const std::string path = dei_name_text(c, n, 0x10);
                if (dei_show(c, in, INSERTING_DIRECTORY, {path.c_str(), place.c_str()}) || insert(path))
                    return 1;
            }
        } else if (k.take(12)) {
            if (dei_show(c, in, INSERTING_EMPTY, {place.c_str()}) || insert(""))
                return 1;
        } else {
            caxer0push(c, INSERT_NO_DIRECTORY);
            return 1;
        }
        return deikpextra(c, s, k.list);
    }
    const bool confirm = !k.take(76), rename = k.take(98) != nullptr;
    dei_kwparam *lib = k.take(22);
    dei_kwparam *ns = lib ? nullptr : k.take(93);
    if (!lib && !ns) {
        caxer0push(c, INSERT_NO_TARGET);
        return 1;
    }
    dep_symbol_name *target = dei_first_name(c, lib ? lib : ns);
    if (!target) {
        caxer0push(c, lib ? INSERT_NO_TARGET : INSERT_NS_NAME);
        return 1;
    }
    // A copy, so that the option words below affect this command's units and not the session's own
    // settings.
    uint32_t encoding[2] = {dep_cx(s)->encoding_options[0], dep_cx(s)->encoding_options[1]};
    bool report = true;
    if (lib) {
        report = !k.take(87);
        const struct {
            uint32_t keyword, option;
        } options[] = {{79, 0x40000u}, {109, 0x20000000u}, {85, 0x20000u}};
        for (const auto &o : options)
            if (k.take(o.keyword)) {
                // Each option adds its own bit and the top bit. From a session value of 0,
                // keywords 79 and 85 give 0x40000 | 0x20000 | 0x80000000 = 0x80060000.
                encoding[0] |= o.option | 0x80000000u;
            }
    }
    int32_t specification = 0, body = 0;
    if (deikpspecbody(c, s, k.list, &specification, &body, 1))
        return 1;
    // Target and options are gone from the list by now, so an empty list means that no unit kind
    // was given.
    if (dei_count(c, k.list) == 0) {
        caxer0push(c, INSERT_NO_KIND);
        return 1;
    }
    dei_kwparam *p = nullptr;
    // Popping goes on until the list is empty, so this form has no leftovers to hand to
    // deikpextra.
    while (dei_count(c, k.list) > 0) {
        if (deikppop(c, k.list, &p))
            return 1;
        uint32_t kinds = 0;
        if (deikpputype(c, s, p, specification, body, &kinds))
            return 1;
        for (int32_t i = 0; i < dei_count(c, p->values); ++i) {
            dep_symbol_name *n = dei_name_at(c, p, i);
            if (!n) {
                caxer0push(c, INSERT_NO_KIND);
                return 1;
            }
            int32_t declined = 0;
            if (decisunits(c, s, in, n, kinds, target, encoding, report, lib != nullptr, confirm, rename, &declined))
                return 1;
            // One refusal ends the whole command: later names and kinds are not tried, and the
            // command still counts as successful.
            if (declined)
                return 0;
        }
    }
    return 0;
}

// Stores the units matching one name by feeding the interpreter a prefix and then the unit's
// source as one statement. *declined works as in decisunits.
uint32_t decsrunits(ca_context *c, dep_session *s, dei_instance *in, dep_namespace *ns, const char *owner,
                    const char *name, uint32_t kinds, int32_t *declined)
{
    *declined = 0;
    ca_list *units = dei_units_named(c, s, ns, name, kinds, true);
    if (!units)
        return 1;
    const bool all = std::strcmp(name, "*") == 0;
    uint32_t result = 0;
    for (int32_t i = 0; !result && i < calpnitems(c, units); ++i) {
        auto *u = reinterpret_cast<dep_progunit *>(calpitem(c, units, i));
        const std::string uname = dea_unit_name(c, u, 30);
        const std::string kname = dei_kind_name(c, s, dep_unit_kind(u));
        if (dei_is_builtin(c, u)) {
            // Under "*" built-in units are skipped; one that is named outright is an error.
            if (all)
                continue;
            caxer2push(c, STORE_BUILTIN, kname.c_str(), uname.c_str());
            result = 1;
            break;
        }
        if (dei_show(c, in, STORING, {kname.c_str(), uname.c_str()})) {
            result = 1;
            break;
        }
        std::string who = owner ? owner : "";
        // Without an owner in the command, the connected user is the one under whom an existing
        // unit is looked for.
        if (who.empty()) {
            char *user = nullptr;
            uint32_t length = 0;
            if (depdbuser(c, s, &user, &length) == 0 && user) {
                who.assign(user, length);
                dep_free(c, user);
            }
        }
        auto *objects = static_cast<dep_connection_object *>(dep_cx(s)->connection_object);
        dep_owner *o = objects ? depowfind(c, objects, who.c_str()) : nullptr;
        // The question comes up only when a unit of this name and kind is already stored under
        // that owner.
        if (o && depsofind(c, o, uname.c_str(), dep_unit_kind(u))) {
            int32_t yes = 1;
            const char *a[] = {uname.c_str()};
            if (depcxconfirm(c, s, STORE_QUESTION, 1, a, &yes)) {
                result = 1;
                break;
            }
            if (!yes) {
                *declined = 1;
                break;
            }
        }
        int32_t owned = 0;
        char *source = deppugsource(c, u, &owned);
        std::string text = source ? source : "";
        if (owned)
            dep_free(c, source);
        // Only an owner given in the command is written into the text; the connected user found
        // above serves the lookup alone.
        if (owner && *owner) {
            char *with_owner = nullptr;
            if (depspaddowner(c, text.c_str(), owner, nullptr, &with_owner) == 0 && with_owner) {
                text = with_owner;
                dep_free(c, with_owner);
            }
        }
        const std::string prefix = dep_message_text(c, s, STORE_PREFIX, 0);
        void *interpreter = dep_cx(s)->interpreter;
        // The prefix alone has to leave the statement open, which the interpreter reports as 2.
        // After any other result the source would not be read as its continuation.
        if (deiininterpret(c, interpreter, prefix.c_str(), 1) != 2) {
            if (!caxernerrors(c))
                caxer0push(c, STORE_INCOMPLETE);
            result = 1;
            break;
        }
        // The source should now complete the statement: 0 is success, 2 means it is still open,
        // and other values mean it failed.
        const uint32_t ran = deiininterpret(c, interpreter, text.c_str(), 0);
        if (ran == 2) {
            caxer0push(c, STORE_INCOMPLETE);
            result = 1;
        } else if (ran) {
            result = 1;
        }
    }
    calpdestroy(c, units);
    return result;
}

// Runs the store command. The logon is checked before the words are read, so without one the user
// gets STORE_NOT_CONNECTED whatever else the line holds.
uint32_t decsrexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    dep_session *s = deiinqrocx(in);
    auto *connection = static_cast<upi_logon_area *>(dep_cx(s)->connection);
    if (!connection || !upilgn(connection)) {
        caxer0push(c, STORE_NOT_CONNECTED);
        return 1;
    }
    dei_consumed k(c, s, args);
    if (!k.list)
        return 1;
    int32_t specification = 0, body = 0;
    if (deikpspecbody(c, s, k.list, &specification, &body, 1))
        return 1;
    std::string owner;
    if (dei_kwparam *p = k.take(103)) {
        dep_symbol_name *n = dei_first_name(c, p);
        if (!n) {
            caxer0push(c, STORE_OWNER_NAME);
            return 1;
        }
        owner = dei_name_text(c, n, 0x4 | 0x80);
    }
    dei_kwparam *p = next_kind(k);
    if (!p) {
        caxer0push(c, STORE_NOTHING);
        return 1;
    }
    for (; p; p = next_kind(k)) {
        uint32_t kinds = 0;
        if (deikpputype(c, s, p, specification, body, &kinds))
            return 1;
        // A specification on its own is accepted only for kinds with the package bit. The test
        // stands before the masking below, which removes bits from kinds.
        if (specification && !body && !(kinds & DEP_KIND_PACKAGE_SPEC)) {
            caxer0push(c, STORE_SPEC_ONLY);
            return 1;
        }
        // Clears bits 0x10 and 0x40: 0x30 becomes 0x20 and 0xC0 becomes 0x80.
        kinds &= ~0x50u;
        for (int32_t i = 0; i < dei_count(c, p->values); ++i) {
            dep_symbol_name *n = dei_name_at(c, p, i);
            if (!n) {
                caxer0push(c, STORE_NOTHING);
                return 1;
            }
            int32_t declined = 0;
            if (decsrunits(c, s, in, dei_path_namespace(c, s, n), owner.empty() ? nullptr : owner.c_str(),
                           dei_name_text(c, n, 0x4 | 0x80).c_str(), kinds, &declined))
                return 1;
            if (declined)
                return 0;
        }
    }
    return deikpextra(c, s, k.list);
}
