// The library commands of the prompt: attach, detach, close, create, open, save, revert,
// rename, grant and revoke, and the connect and disconnect commands that change the session's
// database connection. Names come from the line as parsed names, never as command text.
#include "dei.h"
#include "sde.h"
#include "model_internal.h"
#include "db.h"

#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Many numbers appear twice, such as CLOSE_NONE and CLOSING. One name is for dei_fail or a push to
// the error stack, the other for text shown by dei_show or put as a question. Using a name on the
// wrong side would bring up the wrong message.
enum : uint32_t {
    NO_DATABASE_NAME = 0x1910A783u,
    NO_CONNECTION = 0x1910A784u,
    NO_STORE = 0x191EB402u,
    NO_FILE = 0x191EB417u,
    ALREADY_ATTACHED = 0x191E0585u,
    ATTACH_NAME = 0x19040981u,
    ATTACH_NO_FILE = 0x19040982u,
    ATTACH_NOWHERE = 0x19040985u,
    ATTACH_NEITHER = 0x19040986u,
    ATTACH_NS_NAME = 0x19040983u,
    ATTACH_PLACES = 0x19040984u,
    ATTACH_NO_NS = 0x19040987u,
    ATTACH_FILE = 0x19040983u,
    ATTACH_DATABASE = 0x19040985u,
    ATTACH_END_TEXT = 0x19040986u,
    DETACH_NAME = 0x19043981u,
    DETACH_NONE = 0x19043982u,
    DETACHING = 0x19043982u,
    CLOSE_NAME = 0x19042581u,
    CLOSE_NONE = 0x19042582u,
    CLOSING = 0x19042582u,
    CREATE_NOTHING = 0x19042881u,
    CREATE_NO_SOURCE = 0x19042882u,
    CREATE_IN_USE = 0x19042883u,
    CREATE_BAD_NS = 0x19042884u,
    CREATE_NS_NAME = 0x19042885u,
    CREATE_SCRIPT_NAME = 0x19042886u,
    CREATE_DECLINED = 0x19042887u,
    CREATE_COMPILED_SCRIPT = 0x19042888u,
    CREATE_QUESTION = 0x19042881u,
    CREATED_FILE = 0x19042882u,
    CREATED_DATABASE = 0x19042883u,
    CREATED_UNTITLED = 0x19042884u,
    CREATED_NS = 0x19042885u,
    STATEMENT_WORD = 0x1904F581u,
    INSERTED_UNIT = 0x19048902u,
    OPEN_NAME = 0x1904E781u,
    OPEN_NOWHERE = 0x1904E782u,
    OPEN_NO_NS = 0x1904E783u,
    OPENING_FILE = 0x1904E782u,
    OPENING_DATABASE = 0x1904E783u,
    SAVE_NAME = 0x19052001u,
    SAVE_NONE = 0x19052002u,
    SAVE_AS_NAME = 0x19052003u,
    SAVE_NO_LIST = 0x19052004u,
    SAVING = 0x19052002u,
    SAVING_AS = 0x19052003u,
    REVERT_NAME = 0x19051A81u,
    REVERT_NONE = 0x19051A82u,
    REVERTING = 0x19051A82u,
    RENAME_OLD = 0x19051681u,
    RENAME_NEW = 0x19051682u,
    RENAME_NONE = 0x19051683u,
    RENAME_NO_CONNECTION = 0x19051684u,
    RENAME_LOCATION = 0x19051686u,
    RENAME_ATTACHED = 0x19051687u,
    RENAME_OPEN = 0x19051688u,
    RENAMING = 0x19051682u,
    GRANT_NAME = 0x19046881u,
    GRANT_USER = 0x19046882u,
    GRANTING = 0x19046882u,
    REVOKE_NAME = 0x19051501u,
    REVOKE_USER = 0x19051502u,
    REVOKING = 0x19051502u,
    CONNECT_NONE = 0x19042701u,
    COMPILE_NAME = 0x19042601u,
    COMPILING_LIBRARY = 0x19042602u,
    COMPILE_STEP = 0x19042603u,
    CONNECTED = 0x19042702u,
    NO_CONNECTION_TEXT = 0x1910A782u,
};

// Longest path in characters; the buffers that hold one add a byte for the terminator.
constexpr uint32_t kPathMax = 255;




// These two differ in folding as well as length. Flag 0x80 folds the name as SQL does, so leaf_of
// suits library names, while full_of leaves it out and a file path keeps the case it was typed in.
std::string full_of(ca_context *c, dep_symbol_name *n) { return dei_name_text(c, n, 0x10); }
std::string leaf_of(ca_context *c, dep_symbol_name *n) { return dei_name_text(c, n, 0x4 | 0x80); }


// The open library a name designates in its namespace; null without pushing.
dep_open_library *open_named(ca_context *c, dep_session *s, dep_symbol_name *name)
{
    // The count taken here lets the loop below remove just the errors this lookup pushed; older
    // ones stay on the stack. The caller then reports the missing library in its own words.
    const int32_t before = caxernerrors(c);
    dep_namespace *ns = dei_path_namespace(c, s, name);
    dep_open_library *o = ns ? depns04ollfind(c, ns, leaf_of(c, name).c_str()) : nullptr;
    while (caxernerrors(c) > before)
        caxerpop(c);
    return o;
}

// Library files are kept through the toolkit's store; a command without one fails with
// NO_STORE on the stack.
bool store_ready(ca_context *c)
{
    ca_context_attributes a{};
    a.mask = 0x40000;
    // A failed caxget is treated like a context without a store.
    if (caxget(c, &a) == 0 && a.rem_context)
        return true;
    caxer0push(c, NO_STORE);
    return false;
}

ca_element *file_location(ca_context *c, const std::string &path)
{
    cael_attributes a{};
    a.mask = CAEL_ATTR_KIND | CAEL_ATTR_CLASS | CAEL_ATTR_TEXT | CAEL_ATTR_LENGTH;
    // A library file is marked with the directory kind although the text is the path of the file
    // itself. deccrbldextloc relies on this kind to tell files from databases. The caller destroys
    // the element.
    a.kind = CAELD_DIRECTORY;
    a.element_class = 1;
    a.text = const_cast<char *>(path.c_str());
    a.length = static_cast<uint32_t>(path.size());
    return caelcreate(c, &a);
}

struct location_parts {
    uint32_t kind = 0;
    std::string text;
    upi_logon_area *connection = nullptr;
};
// Reads a location into plain values that stay valid after the element is destroyed. A null
// element or a failed read gives kind 0, empty text and no connection. The connection is a bare
// pointer, and copying it here passes no ownership.
location_parts parts_of(ca_context *c, ca_element *e)
{
    location_parts p;
    cael_attributes a{};
    a.mask = CAEL_ATTR_KIND | CAEL_ATTR_TEXT | CAEL_ATTR_LENGTH | CAEL_ATTR_VALUE;
    if (e && caelget(c, e, &a) == 0) {
        p.kind = a.kind;
        p.text = a.text ? std::string(a.text, a.length) : std::string();
        // caelget hands over a text the caller must free, so it is released once the string has
        // copied it.
        dep_free(c, a.text);
        p.connection = reinterpret_cast<upi_logon_area *>(a.value);
    }
    return p;
}

// The database location on the session's current connection.
ca_element *database_location(ca_context *c, dep_session *s, ca_list *list)
{
    cael_attributes a{};
    ca_element *e = nullptr;
    // Option 0x4 makes deikpdb fall back on the session's connection. With a null list no database
    // keyword can be found, so no new logon takes place and the element borrows the connection the
    // session already owns.
    return deikpdb(c, s, list, &a, &e, 5) ? nullptr : e;
}

// A connection made here that no session took over.
void drop_connection(ca_context *c, upi_logon_area *connection)
{
    // Logs off just when upilgn reports a logon, then frees the area. It must not be used on a
    // connection the session holds, or the session would keep a freed pointer.
    if (upilgn(connection))
        upilof(connection);
    dep_free(c, connection);
}

bool has_extension(const std::string &path)
{
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    // The dot must come after the last slash and not directly behind it. "lib.d/report" has no
    // extension, "/lib/.qrl" has none either (slash at 4, dot at 5), and "/lib/a.qrl" has one.
    // With no slash in the path a leading dot does count.
    return dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
}

std::string extension_of(const std::string &path)
{
    if (!has_extension(path))
        return {};
    return path.substr(path.find_last_of('.') + 1);
}

// The library file a typed name means: "qrl" added when it has none.
std::string library_path(ca_context *c, const std::string &name)
{
    if (has_extension(name))
        return name;
    char out[kPathMax + 1];
    // Goes in as the room available and comes back as the length used, so the string is built
    // without searching for a terminator. A failure returns an empty path, which deccrbldextloc
    // turns into NO_FILE.
    uint32_t length = kPathMax;
    if (scabatype(c, name.c_str(), "qrl", out, &length))
        return {};
    return std::string(out, length);
}

// The library file along the session's search path; an empty path when there is none, false
// when the search itself failed.
bool library_found(ca_context *c, dep_session *s, const std::string &name, char *found, int32_t prefer)
{
    *found = 0;
    if (!deppalibrary(c, s, name.c_str(), found, kPathMax + 1, prefer))
        return true;
    // Just "not found" is turned into an empty path, with its error popped so the caller can try
    // the database or push its own message. Other errors stay on the stack and make the result
    // false.
    if (caxercode(c) != DEPPA_ERR_NOT_FOUND)
        return false;
    caxerpop(c);
    *found = 0;
    return true;
}

std::string base_name(ca_context *c, const std::string &path)
{
    // sdefibasename returns an allocated string that is freed here; a null result becomes an empty
    // name.
    char *b = sdefibasename(c, path.c_str());
    std::string out = b ? b : "";
    dep_free(c, b);
    return out;
}

} // namespace

// ---- Shared pieces


uint32_t deikpdb(ca_context *c, dep_session *s, ca_list *list, cael_attributes *request, ca_element **out,
                 uint32_t options)
{
    *out = nullptr;
    dei_kwparam *db = nullptr;
    if (list && deikpfnd(c, s, list, dei_kw(15), &db, (options & 0x1) ? 1 : 0))
        return caxercode(c);
    upi_logon_area *connection = nullptr;
    std::string text;
    if (db) {
        dep_symbol_name *name = dei_first_name(c, db);
        if (!name) {
            caxer0push(c, NO_DATABASE_NAME);
            return NO_DATABASE_NAME;
        }
        const std::string connect = full_of(c, name);
        // A null connection under bit 10 makes the session let go of its present one. This comes
        // before the new logon, so when the logon fails the session is left with no connection.
        depcx_request none{};
        none.mask0 = 1u << 10;
        if (depcxset(s, &none))
            return caxercode(c);
        connection = static_cast<upi_logon_area *>(dep_alloc(c, sizeof(upi_logon_area)));
        if (!connection)
            return caxercode(c);
        std::memset(connection, 0, sizeof *connection);
        if (depuplon(c, connection, connect.c_str(), -1, "", -1, 0)) {
            // The logon did not succeed, so the area is freed directly and not through
            // drop_connection.
            dep_free(c, connection);
            return caxercode(c);
        }
        char *spec = caelbuilddbspec(c, connect.c_str(), nullptr, nullptr, 0);
        text = spec ? spec : "";
        dep_free(c, spec);
    } else if (options & 0x4) {
        connection = static_cast<upi_logon_area *>(dep_cx(s)->connection);
        if (!connection) {
            caxer0push(c, NO_CONNECTION);
            return NO_CONNECTION;
        }
        text = dep_message_text(c, s, NO_CONNECTION_TEXT, 79);
    } else {
        caxer0push(c, NO_DATABASE_NAME);
        return NO_DATABASE_NAME;
    }
    request->mask |= CAEL_ATTR_KIND | CAEL_ATTR_TEXT | CAEL_ATTR_VALUE | CAEL_ATTR_LENGTH | CAEL_ATTR_CLASS;
    request->kind = CAELD_DATABASE;
    request->element_class = 1;
    // The element carries the connection as a number; parts_of reads it back from the same field.
    request->value = reinterpret_cast<uintptr_t>(connection);
    request->text = const_cast<char *>(text.c_str());
    request->length = static_cast<uint32_t>(text.size());
    *out = caelcreate(c, request);
    if (!*out) {
        // Just a connection made in this call is dropped. The one borrowed under option 0x4 still
        // belongs to the session.
        if (db)
            drop_connection(c, connection);
        return caxercode(c);
    }
    return 0;
}

// Turns a name into a place where a library may be created, and settles conflicts first. It
// returns 0 with a location the caller must destroy, or 0 with a null location when the library
// being saved already lives there. Create passes null for saved, so for it success always brings a
// location.
uint32_t deccrbldextloc(ca_context *c, dep_session *s, dei_instance *in, dei_arglist *, dep_symbol_name *name,
                        std::string *out_name, ca_element **out_location, int32_t database, int32_t confirm,
                        dep_open_library *saved)
{
    *out_location = nullptr;
    const std::string full = full_of(c, name);
    ca_element *where = nullptr;
    std::string path;
    if (database) {
        // The library tables hold a name as SQL folds it: unquoted parts in upper case.
        *out_name = dei_name_text(c, name, 0x10 | 0x80);
        if (!(where = database_location(c, s, nullptr)))
            return 1;
        if (dei_show(c, in, CREATED_DATABASE, {out_name->c_str(), parts_of(c, where).text.c_str()})) {
            caeldestroy(c, where);
            return 1;
        }
    } else {
        *out_name = base_name(c, full);
        // The library is called by the base name, while the file keeps the full path with "qrl"
        // added if needed: "dir/a" is stored in "dir/a.qrl".
        path = library_path(c, full);
        if (path.empty() || path.size() > kPathMax)
            return dei_fail(c, NO_FILE, full);
        if (!(where = file_location(c, path)))
            return 1;
        if (dei_show(c, in, CREATED_FILE, {out_name->c_str(), path.c_str()})) {
            caeldestroy(c, where);
            return 1;
        }
    }
    // Each refusal below must release the location first; this keeps the two steps together.
    auto give_up = [&](uint32_t code) {
        caeldestroy(c, where);
        return dei_fail(c, code, *out_name);
    };
    if (depcx00allfind(s, out_name->c_str()))
        return give_up(CREATE_IN_USE);
    if (dep_open_library *o = depcx04ollfind(s, out_name->c_str())) {
        // An open library of that name blocks the command unless it is the one being saved. With
        // saved null it always blocks.
        if (o != saved)
            return give_up(CREATE_IN_USE);
        const location_parts now = parts_of(c, o->library ? o->library->location : nullptr);
        const location_parts next = parts_of(c, where);
        // The place is the same when the kinds agree and, for files, the paths are also equal. For
        // databases the kind is enough, because both this command and the library use the
        // session's connection. The null location then tells save to write in place.
        if (o->library && now.kind == next.kind && (next.kind != CAELD_DIRECTORY || now.text == next.text)) {
            caeldestroy(c, where);
            return 0;
        }
    }
    depli_request q{};
    q.mask = 0x4 | 0x20;
    q.location = where;
    q.name = const_cast<char *>(out_name->c_str());
    int32_t exists = 0;
    if (deplilxist(c, s, &q, &exists)) {
        caeldestroy(c, where);
        return 1;
    }
    // The question is put just when something would be replaced and the user did not switch
    // confirmation off. Declining counts as an error, so the command stops.
    if (exists && confirm) {
        const char *args[] = {out_name->c_str()};
        int32_t yes = 0;
        if (depcxconfirm(c, s, CREATE_QUESTION, 1, args, &yes)) {
            caeldestroy(c, where);
            return 1;
        }
        if (!yes)
            return give_up(CREATE_DECLINED);
    }
    // In the database the old library has to be removed before one of the same name is created.
    // This also runs without a question when confirm is off.
    if (exists && database && depallremove(s, &q)) {
        caeldestroy(c, where);
        return 1;
    }
    // Opening the file for writing shows now whether it can be created, before the caller makes a
    // library. If the file was not there before, the one made by this trial is removed again.
    if (!database) {
        scab_attributes a{};
        a.kind = SCAB_KIND_OPEN;
        a.mode = SCAB_MODE_CREATE | SCAB_MODE_WRITE;
        ca_buffered_file *f = scabcreate(c, path.c_str(), &a);
        if (!f) {
            caeldestroy(c, where);
            return dei_fail(c, NO_FILE, path);
        }
        scabdestroy(c, f);
        if (!exists)
            std::remove(path.c_str());
    }
    *out_location = where;
    return 0;
}

// Interceptor that fill_library sets on the statement command: the statement text becomes a
// program unit in the namespace passed as data, and is not run. A statement without text is
// skipped with 0, so the script goes on. Units are not compiled here; deccmlibrary does that once
// the script is read.
uint32_t deccrpllibinsert(ca_context *c, dep_session *s, dei_instance *in, dei_arglist *args, uintptr_t data)
{
    auto *ns = reinterpret_cast<dep_namespace *>(data);
    dei_kwparam *p = nullptr;
    // The keyword is left in the list (remove is 0), since these arguments belong to the
    // interpreter and not to this function.
    if (deikpfnd(c, s, args->parameters, dei_kw(42), &p, 0))
        return 1;
    const char *text = nullptr;
    if (p && dei_count(c, p->values) > 0) {
        auto *v = reinterpret_cast<dei_kwvalue *>(calpitem(c, p->values, 0));
        text = v->kind == 2 ? reinterpret_cast<const char *>(v->value) : nullptr;
    }
    if (!text)
        return 0;
    dep_open_library *o = depcx04ollfind(s, ns->name);
    if (!o)
        return dei_fail(c, CLOSE_NONE, ns->name);
    // New units go to the current namespace, so the library's namespace is made current around
    // deppucreate.
    dep_namespace *was = dep_cx(s)->current;
    if (depnscurrent(c, o->ns))
        return 1;
    deppu_request r{};
    r.mask1 = 0x1;
    r.main_text = const_cast<char *>(text);
    r.main_length = static_cast<uint32_t>(std::strlen(text));
    dep_progunit *u = deppucreate(c, s, &r);
    // The old namespace is restored before u is tested, so a failed create does not leave the
    // library's namespace current.
    if (depnscurrent(c, was) || !u)
        return 1;
    deppu_request n{};
    n.mask1 = 0x4000;
    if (deppuget(c, u, &n))
        return 1;
    const std::string unit = n.name ? std::string(n.name, n.name_length) : std::string();
    // The name in the reply was allocated for this call and is freed after the copy.
    dep_free(c, n.name);
    return dei_show(c, in, INSERTED_UNIT, {"", unit.c_str(), ns->name});
}

// Compiles an open library step by step so that progress can be shown. A name that matches no open
// library is not an error and returns 0; a missing or empty name is.
uint32_t deccmlibrary(ca_context *c, dep_session *s, dei_instance *in, const char *name, int32_t incremental)
{
    if (!name || !*name) {
        caxer0push(c, COMPILE_NAME);
        return 1;
    }
    if (dei_show(c, in, COMPILING_LIBRARY, {name}))
        return 1;
    dep_open_library *o = depcx04ollfind(s, name);
    if (!o)
        return 0;
    deplc_request r{};
    r.mask = 0x1 | 0x40;
    r.library = o;
    r.compile_only = incremental;
    dep_compile_cursor *k = deplccreate(c, s, &r);
    if (!k)
        return 1;
    uint32_t result = 0;
    for (;;) {
        // The buffer is cleared on each pass, so a step that supplies no text does not show the
        // previous one again.
        char step[127] = "";
        deplc_request g{};
        g.mask = 0x2 | 0x4 | 0x8;
        g.step = step;
        g.step_length = sizeof step;
        deplcget(c, k, &g);
        // Tested before the text is shown and before another resume, so a library that needs no
        // work ends on the first pass.
        if (g.percentage >= 100)
            break;
        if (*step && dei_show(c, in, COMPILE_STEP, {step})) {
            result = 1;
            break;
        }
        if (deplcresume(c, k)) {
            result = 1;
            break;
        }
    }
    deplcdestroy(c, k);
    // Compile messages are printed unit by unit after the cursor is gone, and just when the
    // stepping itself succeeded.
    for (int32_t i = 0; !result && i < dei_count(c, o->ns->units); ++i)
        deppuprintmsgs(c, reinterpret_cast<dep_progunit *>(calpitem(c, o->ns->units, i)));
    return result;
}

// Copies the rows with strings of their own, so the copy survives the closing of the library they
// came from. Null means failure, with the partial copy already freed; an empty source gives an
// empty list, which is not null.
ca_list *decsacopyattached(ca_context *c, dep_library *library, ca_list *rows)
{
    ca_list *copy = calpcreate(c, 0, nullptr);
    if (!copy)
        return nullptr;
    for (int32_t i = 0; i < dei_count(c, rows); ++i) {
        auto *from = reinterpret_cast<depli_row *>(calpitem(c, rows, i));
        auto *to = static_cast<depli_row *>(dep_alloc(c, sizeof(depli_row)));
        if (to) {
            *to = depli_row{};
            to->modid = from->modid;
            to->itemid = from->itemid;
            to->store_allocated = 0;
            to->owner = from->owner;
            to->libname = from->libname ? dep_strdup(c, from->libname) : nullptr;
            to->location = from->location ? dep_strdup(c, from->location) : nullptr;
        }
        // A null string in the source is legitimate and stays null; just a non-null one whose copy
        // is null counts as a failure.
        if (!to || (from->libname && !to->libname) || (from->location && !to->location) ||
            calpinsert(c, copy, -2, reinterpret_cast<uintptr_t>(to))) {
            // This row did not get into the list, so the loop over the list would miss it.
            if (to)
                depliatfree(c, library, to);
            for (int32_t k = 0; k < calpnitems(c, copy); ++k)
                depliatfree(c, library, reinterpret_cast<depli_row *>(calpitem(c, copy, k)));
            calpdestroy(c, copy);
            return nullptr;
        }
    }
    return copy;
}

// ---- Attach, detach, close, create

uint32_t decatexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args)
{
    dep_session *s = deiinqrocx(in);
    // Keywords are taken from k one by one, and k.leftover() gives the final result, so a keyword
    // that is accepted but not needed must still be taken.
    dei_consumed k(c, s, args);
    if (!k.list)
        return 1;
    const bool confirm = !k.take(76);
    dep_namespace *ns = dep_cx(s)->current;
    if (dei_kwparam *p = k.take(93)) {
        dep_symbol_name *n = dei_first_name(c, p);
        if (!n)
            return dei_fail(c, ATTACH_NS_NAME, "");
        // Errors from the namespace search are removed so that the user sees one message naming
        // the namespace.
        const int32_t before = caxernerrors(c);
        ns = deisn2ns(c, s, n);
        while (caxernerrors(c) > before)
            caxerpop(c);
        if (!ns)
            return dei_fail(c, ATTACH_NO_NS, full_of(c, n));
    }
    dei_kwparam *end = k.take(105), *after = k.take(3), *before_lib = k.take(5), *start = k.take(104);
    // The comparisons count how many places were given. None is allowed and means the default
    // position; two or more are refused.
    if ((end != nullptr) + (after != nullptr) + (before_lib != nullptr) + (start != nullptr) > 1) {
        caxer0push(c, ATTACH_PLACES);
        return 1;
    }
    // Mode 0 is the default and also serves keyword 104, mode 1 serves keyword 105, and mode 2
    // uses the index of a library already attached.
    uint32_t mode = 0;
    int32_t index = 0;
    std::string place_word, place_text;
    auto keyword_text = [&](uint32_t n) {
        dei_kwentry *e = deiktlookup(c, s, d->keywords, dei_kw(n));
        deikw_request r{};
        // Bit 0x2 alone asks deikwget for a copy of the word, which is freed below. A failure
        // gives an empty word and affects just the text shown.
        r.mask = 0x2;
        if (!e || deikwget(c, s, e, &r) || !r.text)
            return std::string();
        std::string word = r.text;
        dep_free(c, r.text);
        return word;
    };
    const std::string end_text = dep_message_text(c, s, ATTACH_END_TEXT, 29);
    if (after || before_lib) {
        dep_symbol_name *n = dei_first_name(c, after ? after : before_lib);
        if (!n || depnsalindex(c, ns, n, &index))
            return dei_fail(c, ATTACH_NAME, n ? full_of(c, n) : "");
        mode = 2;
        // Mode 2 places the new library after the index given, so "before" becomes "after the
        // previous one": for a library found at index 4, after uses 4 and before uses 3.
        if (before_lib)
            --index;
        place_word = keyword_text(after ? 3 : 5);
        place_text = full_of(c, n);
    } else if (end) {
        mode = 1;
        place_word = keyword_text(3);
        place_text = end_text;
    } else {
        place_word = keyword_text(5);
        place_text = end_text;
    }
    const bool files = k.take(73) != nullptr, database = k.take(15) != nullptr;
    // Naming one source limits the search to it. Naming neither or both tries files first and then
    // the database: with just keyword 73, try_database is false; with just keyword 15, try_files
    // is false.
    const bool try_files = files || !database, try_database = database || !files;
    dei_kwparam *lib = k.take(22);
    dep_symbol_name *n = lib ? dei_first_name(c, lib) : nullptr;
    if (!n)
        return dei_fail(c, ATTACH_NAME, "");
    std::string name = full_of(c, n);
    // Destroys the location whether or not the attach works, so a caller must have read what it
    // needs from it before the call.
    auto attach = [&](ca_element *where, const std::string &library, const std::string &text) {
        depal_request q{};
        q.mask = 0x1 | 0x4 | 0x40 | 0x200 | 0x4000;
        q.ns = ns;
        q.position_mode = mode;
        q.position_index = index;
        q.name = const_cast<char *>(library.c_str());
        q.location = where;
        q.text = const_cast<char *>(text.c_str());
        dep_attached *a = depalcreate(s, &q);
        caeldestroy(c, where);
        return a != nullptr;
    };
    // A library that is already attached is no failure: the error is popped and the file branch
    // returns 0.
    auto already = [&]() {
        if (caxernerrors(c) && caxercode(c) == ALREADY_ATTACHED) {
            caxerpop(c);
            return true;
        }
        return false;
    };
    if (try_files) {
        char found[kPathMax + 1] = "";
        if (!library_found(c, s, name, found, 1))
            return 1;
        // A path may come back for a file that does not exist. It counts just when the file is
        // there; otherwise the database is tried, or the command fails if only files were asked
        // for.
        if (*found && scabfexist(c, found)) {
            std::string library = name;
            if (name.find('\\') != std::string::npos) {
                // For a name with a backslash the user may drop the directory part. Without
                // confirmation yes keeps its starting value of 1, so the base name is used and no
                // question is put.
                int32_t yes = 1;
                const char *a[] = {name.c_str()};
                if (confirm && depcxconfirm(c, s, ATTACH_NAME, 1, a, &yes))
                    return 1;
                if (yes)
                    library = base_name(c, found);
            }
            ca_element *where = file_location(c, found);
            if (!where || dei_show(c, in, ATTACH_FILE, {found, place_word.c_str(), place_text.c_str()})) {
                caeldestroy(c, where);
                return 1;
            }
            if (!attach(where, library, base_name(c, name)))
                return already() ? 0 : 1;
            return k.leftover();
        }
        if (!try_database)
            return dei_fail(c, ATTACH_NO_FILE, name);
    }
    ca_element *where = database_location(c, s, nullptr);
    if (!where) {
        if (caxercode(c) == NO_CONNECTION) {
            caxerpop(c);
            // When files were tried as well, a missing connection is reported as a missing file,
            // since the user may never have meant the database.
            return dei_fail(c, try_files ? ATTACH_NO_FILE : ATTACH_NOWHERE, name);
        }
        return 1;
    }
    // Read before attach, which destroys the location. The text is still needed for the message
    // after it.
    const std::string where_text = parts_of(c, where).text;
    // The file search used the name as typed; the database holds it folded, so it is read again
    // with 0x80.
    name = dei_name_text(c, n, 0x10 | 0x80);
    if (!attach(where, name, name)) {
        caxerpop(c);
        return dei_fail(c, try_files ? ATTACH_NEITHER : ATTACH_NOWHERE, name);
    }
    if (dei_show(c, in, ATTACH_DATABASE, {name.c_str(), where_text.c_str(), place_word.c_str(), place_text.c_str()}))
        return 1;
    return k.leftover();
}

uint32_t decdtexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    dep_session *s = deiinqrocx(in);
    if (!store_ready(c))
        return 1;
    dei_consumed k(c, s, args);
    if (!k.list)
        return 1;
    dei_kwparam *p = k.take(22);
    if (!p)
        return dei_fail(c, DETACH_NAME, "");
    dep_namespace *was = dep_cx(s)->current;
    uint32_t result = 0;
    for (int32_t i = 0; i < dei_count(c, p->values) && !result; ++i) {
        auto *v = reinterpret_cast<dei_kwvalue *>(calpitem(c, p->values, i));
        auto *n = v->kind == 3 ? reinterpret_cast<dep_symbol_name *>(v->value) : nullptr;
        if (!n) {
            result = dei_fail(c, DETACH_NAME, "");
            break;
        }
        dep_namespace *ns = dei_path_namespace(c, s, n);
        // depallfind is given just the leaf name, so the namespace from the front of the name is
        // made current for each library. That is why the loop leaves by break: the namespace in
        // use before must be restored on failure too.
        if (!ns || depnscurrent(c, ns)) {
            result = 1;
            break;
        }
        const std::string name = leaf_of(c, n);
        if (dei_show(c, in, DETACHING, {name.c_str()})) {
            result = 1;
            break;
        }
        dep_attached *a = depallfind(s, name.c_str());
        if (!a)
            result = dei_fail(c, DETACH_NONE, name);
        else if (depaldestroy(c, a))
            result = 1;
    }
    if (!result)
        result = k.leftover();
    // Runs after success and failure alike. Libraries detached before an error stay detached.
    if (depnscurrent(c, was))
        result = 1;
    return result;
}

uint32_t decclexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    dep_session *s = deiinqrocx(in);
    if (!store_ready(c))
        return 1;
    dei_consumed k(c, s, args);
    if (!k.list)
        return 1;
    // Mode 2 is the default, keyword 76 sets 0 and keyword 96 sets 1. The tests run in this order,
    // so 96 wins when both are given.
    int32_t mode = 2;
    if (k.take(76))
        mode = 0;
    if (k.take(96))
        mode = 1;
    dei_kwparam *p = k.take(22);
    if (!p)
        return dei_fail(c, CLOSE_NAME, "");
    // Closes the libraries in the order typed and stops at the first failure; those before it are
    // already closed.
    for (int32_t i = 0; i < dei_count(c, p->values); ++i) {
        auto *v = reinterpret_cast<dei_kwvalue *>(calpitem(c, p->values, i));
        auto *n = v->kind == 3 ? reinterpret_cast<dep_symbol_name *>(v->value) : nullptr;
        if (!n)
            return dei_fail(c, CLOSE_NAME, "");
        const std::string name = leaf_of(c, n);
        if (dei_show(c, in, CLOSING, {name.c_str()}))
            return 1;
        dep_open_library *o = open_named(c, s, n);
        if (!o)
            return dei_fail(c, CLOSE_NONE, name);
        if (depoldestroy(c, o, mode))
            return 1;
    }
    return k.leftover();
}

namespace {

// Runs a script into a library: each statement of the file becomes a unit of the library's
// namespace instead of running; the statement command's own interceptor is put back after.
uint32_t fill_library(ca_context *c, dep_session *s, dei_instance *in, dep_namespace *ns, const std::string &script,
                      bool compile)
{
    deiin_request r{};
    r.mask = 0x10;
    // The interceptor has to go on the descriptor of the statement command, so its word is checked
    // first. Setting it on another descriptor would send that command's arguments to
    // deccrpllibinsert.
    if (deiinget(c, in, &r) || !r.statement || r.statement->word != STATEMENT_WORD) {
        caxer0push(c, CREATE_NOTHING);
        return 1;
    }
    dei_descriptor *d = r.statement;
    // The earlier interceptor may be non-null, so both fields are saved and put back, not cleared.
    const dei_intercept_fn saved = d->interceptor;
    const uintptr_t saved_data = d->interceptor_data;
    d->interceptor = deccrpllibinsert;
    d->interceptor_data = reinterpret_cast<uintptr_t>(ns);
    dep_namespace *was = dep_cx(s)->current;
    uint32_t result = depnscurrent(c, ns);
    if (!result)
        result = deiinfinterpret(c, in, script.c_str()) ? 1 : 0;
    // Compilation waits until the whole script is read and is skipped if a statement failed.
    if (!result && compile)
        result = deccmlibrary(c, s, in, ns->name, 0);
    // From here on everything is restored whatever the result. If the interceptor stayed, later
    // statements at the prompt would be stored in the library and not run.
    if (depnscurrent(c, was))
        result = 1;
    d->interceptor = saved;
    d->interceptor_data = saved_data;
    return result;
}

} // namespace

uint32_t deccrexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    dep_session *s = deiinqrocx(in);
    dei_consumed k(c, s, args);
    if (!k.list)
        return 1;
    // Create has three forms, tested in a fixed order: library (22), namespace (93), unit (94).
    // The library test must come first, because 93 may accompany it to say where the library goes,
    // while 93 without 22 creates a namespace.
    if (dei_kwparam *lib = k.take(22)) {
        const bool confirm = !k.take(76);
        dep_namespace *ns = dep_cx(s)->current;
        std::string ns_text;
        if (dei_kwparam *p = k.take(93)) {
            dep_symbol_name *n = dei_first_name(c, p);
            if (!n)
                return dei_fail(c, CREATE_NS_NAME, "");
            ns_text = full_of(c, n);
            const int32_t before = caxernerrors(c);
            ns = deisn2ns(c, s, n);
            while (caxernerrors(c) > before)
                caxerpop(c);
            if (!ns)
                return dei_fail(c, CREATE_BAD_NS, ns_text);
        }
        const bool quiet_untitled = k.take(71) != nullptr;
        dep_symbol_name *name = dei_first_name(c, lib);
        dep_open_library *o = nullptr;
        // A library keyword without a name creates an untitled library. Its name is not known
        // until depolcreate has made one, so it is asked for afterwards.
        if (!name) {
            depol_request q{};
            q.mask = 0x1 | 0x4;
            q.ns = ns;
            if (!(o = depolcreate(c, s, &q)))
                return 1;
            if (!quiet_untitled) {
                depol_request g{};
                g.mask = 0x20;
                if (depolget(c, o, &g))
                    return 1;
                // Lent by the library's namespace: not freed here.
                const std::string made = g.name ? g.name : "";
                if (dei_show(c, in, CREATED_UNTITLED, {made.c_str()}))
                    return 1;
            }
        } else {
            const bool database = k.take(15) != nullptr;
            // A file is the default, so this keyword has no effect; it is taken so that it does
            // not remain as a leftover.
            k.take(73);
            std::string library;
            ca_element *where = nullptr;
            if (deccrbldextloc(c, s, in, args, name, &library, &where, database, confirm, nullptr))
                return 1;
            depol_request q{};
            q.mask = 0x1 | 0x4 | 0x20 | 0x100 | 0x800;
            q.ns = ns;
            q.name = const_cast<char *>(library.c_str());
            q.location = where;
            q.access = DEPLI_CREATE;
            o = depolcreate(c, s, &q);
            caeldestroy(c, where);
            if (!o)
                return 1;
        }
        // The script needs the namespace of the library just created, which may differ from ns,
        // the one it was created in.
        depol_request own{};
        own.mask = 0x1;
        if (depolget(c, o, &own))
            return 1;
        if (dei_kwparam *script = k.take(42)) {
            const bool compile = !k.take(86);
            dep_symbol_name *file = dei_first_name(c, script);
            if (!file)
                return dei_fail(c, CREATE_SCRIPT_NAME, "");
            char found[kPathMax + 1] = "";
            ca_list *extensions = calpcreate(c, 0, nullptr);
            // The list holds these pointers and not copies, so the strings are static and are not
            // freed with it. "qrd" comes first and the name without an extension second.
            static const char qrd[] = "qrd", none[] = "";
            if (!extensions || calpinsert(c, extensions, -2, reinterpret_cast<uintptr_t>(qrd)) ||
                calpinsert(c, extensions, -2, reinterpret_cast<uintptr_t>(none))) {
                if (extensions)
                    calpdestroy(c, extensions);
                return 1;
            }
            const uint32_t resolved = deppanresolve(c, s, full_of(c, file).c_str(), found, sizeof found, extensions);
            calpdestroy(c, extensions);
            if (resolved)
                return 1;
            const std::string ext = extension_of(found);
            // These extensions mark compiled files, which cannot be read as statements. The
            // comparison ignores case, so "a.QRL" is refused too.
            if (strcasecmp(ext.c_str(), "qrx") == 0 || strcasecmp(ext.c_str(), "qrl") == 0)
                return dei_fail(c, CREATE_COMPILED_SCRIPT, found);
            if (fill_library(c, s, in, own.ns, found, compile))
                return 1;
        }
        // Without a script there is nothing to compile, yet the keyword is still accepted.
        k.take(86);
        return k.leftover();
    }
    if (dei_kwparam *p = k.take(93)) {
        dep_symbol_name *n = dei_first_name(c, p);
        if (!n)
            return dei_fail(c, CREATE_NS_NAME, "");
        // The front of the name gives the parent namespace, and the leaf becomes the name of the
        // new one.
        dep_namespace *parent = dei_path_namespace(c, s, n);
        if (!parent)
            return 1;
        const std::string leaf = dei_name_text(c, n, 0x4 | 0x80);
        depns_request q{};
        q.mask = 0x1 | 0x4;
        q.name = const_cast<char *>(leaf.c_str());
        q.parent = parent;
        dep_namespace *made = depnscreate(c, s, &q);
        if (!made || dei_show(c, in, CREATED_NS, {made->name}))
            return 1;
        return k.leftover();
    }
    if (dei_kwparam *p = k.take(94)) {
        dep_symbol_name *n = dei_first_name(c, p);
        dei_kwparam *src = k.take(65);
        const char *text = nullptr;
        if (src && dei_count(c, src->values) > 0) {
            auto *v = reinterpret_cast<dei_kwvalue *>(calpitem(c, src->values, 0));
            text = v->kind == 2 ? reinterpret_cast<const char *>(v->value) : nullptr;
        }
        // The unit needs a name and source text that is not empty. The text counts just when its
        // value is a string, which is kind 2.
        if (!n || !text || !*text)
            return dei_fail(c, CREATE_NO_SOURCE, n ? full_of(c, n) : "");
        const std::string unit = leaf_of(c, n);
        deppu_request r{};
        r.mask1 = 0x1 | 0x4000;
        r.main_text = const_cast<char *>(text);
        r.main_length = static_cast<uint32_t>(std::strlen(text));
        r.name = const_cast<char *>(unit.c_str());
        r.name_length = static_cast<uint32_t>(unit.size());
        dep_progunit *u = deppucreate(c, s, &r);
        if (!u)
            return 1;
        // Result 1 means the unit exists but has compile messages: they are printed and the
        // command still succeeds. Other nonzero results fail it.
        const uint32_t compiled = deppucompile(c, u);
        if (compiled == 1)
            deppuprintmsgs(c, u);
        else if (compiled)
            return 1;
        return k.leftover();
    }
    caxer0push(c, CREATE_NOTHING);
    return 1;
}

// ---- Open, save, revert, rename, grant, revoke

uint32_t decopexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    dep_session *s = deiinqrocx(in);
    dei_consumed k(c, s, args);
    if (!k.list)
        return 1;
    dep_namespace *ns = dep_cx(s)->current;
    if (dei_kwparam *p = k.take(93)) {
        dep_symbol_name *n = dei_first_name(c, p);
        if (!n)
            return dei_fail(c, OPEN_NAME, "");
        ns = deisn2ns(c, s, n);
        if (!ns) {
            if (caxernerrors(c))
                caxerpop(c);
            return dei_fail(c, OPEN_NO_NS, full_of(c, n));
        }
    }
    const bool files = k.take(73) != nullptr, database = k.take(15) != nullptr;
    // The rule is the one attach uses: neither or both source keywords mean files first, then the
    // database.
    const bool try_files = files || !database, try_database = database || !files;
    dei_kwparam *lib = k.take(22);
    dep_symbol_name *name = lib ? dei_first_name(c, lib) : nullptr;
    if (!name)
        return dei_fail(c, OPEN_NAME, "");
    // Destroys the location on success and failure, so it must not be used after the call.
    auto open = [&](ca_element *where, const std::string &library) {
        depol_request q{};
        q.mask = 0x1 | 0x20 | 0x100 | 0x800;
        q.ns = ns;
        q.name = const_cast<char *>(library.c_str());
        q.location = where;
        q.access = DEPLI_WRITE;
        dep_open_library *o = depolcreate(c, s, &q);
        caeldestroy(c, where);
        return o != nullptr;
    };
    if (try_files) {
        char found[kPathMax + 1] = "";
        if (!library_found(c, s, full_of(c, name), found, 0))
            return 1;
        if (!*found && !try_database)
            return dei_fail(c, OPEN_NOWHERE, leaf_of(c, name));
        // If only files were asked for, the path found is opened without an existence test and
        // opening it reports the problem. If the database is also allowed, the file must exist,
        // otherwise the search goes on there.
        if (*found && (!try_database || scabfexist(c, found))) {
            ca_element *where = file_location(c, found);
            if (!where || dei_show(c, in, OPENING_FILE, {found})) {
                caeldestroy(c, where);
                return 1;
            }
            // The name is taken without 0x80, so a library opened from a file keeps the case
            // typed. The database branch uses the folded leaf.
            if (!open(where, base_name(c, dei_name_text(c, name, 0x4))))
                return 1;
            return k.leftover();
        }
    }
    const std::string leaf = leaf_of(c, name);
    ca_element *where = database_location(c, s, nullptr);
    if (!where) {
        // With files tried and no connection, the user is told that the library was found nowhere,
        // in place of an error about the connection.
        if (caxercode(c) == NO_CONNECTION && try_files) {
            caxerpop(c);
            return dei_fail(c, OPEN_NOWHERE, leaf);
        }
        return 1;
    }
    if (dei_show(c, in, OPENING_DATABASE, {leaf.c_str(), parts_of(c, where).text.c_str()})) {
        caeldestroy(c, where);
        return 1;
    }
    if (!open(where, leaf))
        return 1;
    return k.leftover();
}

uint32_t decsaexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    dep_session *s = deiinqrocx(in);
    if (!store_ready(c))
        return 1;
    dei_consumed k(c, s, args);
    if (!k.list)
        return 1;
    const bool confirm = !k.take(76);
    dei_kwparam *lib = k.take(22);
    dep_symbol_name *name = lib ? dei_first_name(c, lib) : nullptr;
    if (!name)
        return dei_fail(c, SAVE_NAME, "");
    dep_open_library *o = open_named(c, s, name);
    if (!o)
        return dei_fail(c, SAVE_NONE, leaf_of(c, name));
    const bool keep_tree = k.take(79) != nullptr, drop_text = k.take(85) != nullptr,
               drop_third = k.take(109) != nullptr;
    // A copy is needed because a save under another name may rename the namespace below, and the
    // message shows both names.
    const std::string old_name = o->ns->name;
    if (dei_kwparam *as = k.take(97)) {
        dep_symbol_name *to = dei_first_name(c, as);
        if (!to)
            return dei_fail(c, SAVE_AS_NAME, "");
        const bool database = k.take(15) != nullptr;
        k.take(73);
        std::string new_name;
        ca_element *where = nullptr;
        // Passing o lets the library be saved over itself. A null location then means it already
        // lives at that place, and the command carries on as a plain save.
        if (deccrbldextloc(c, s, in, args, to, &new_name, &where, database, confirm, o))
            return 1;
        if (where) {
            // A stored library is closed below, so its rows are copied for the new one. A library
            // never stored has nothing to close and hands over its own list.
            ca_list *rows = o->library ? decsacopyattached(c, o->library, o->rows) : o->rows;
            if (!rows) {
                caeldestroy(c, where);
                // A failed copy has already left its error on the stack. A library without both
                // store and list has not, so one is pushed for it.
                if (o->library)
                    return 1;
                caxer0push(c, SAVE_NO_LIST);
                return 1;
            }
            dep_library *old = o->library;
            depli_request q{};
            q.mask = 0x1 | 0x4 | 0x20 | 0x1000;
            q.access = DEPLI_CREATE;
            q.location = where;
            q.name = const_cast<char *>(new_name.c_str());
            q.rows = rows;
            // The new library is opened before the old one is closed, so a failure here leaves the
            // open library with its old store.
            dep_library *fresh = depliopen(s, &q);
            caeldestroy(c, where);
            if (!fresh)
                return 1;
            if (old)
                depliclose(c, old, 0);
            depol_request set{};
            set.mask = 0x2 | 0x8000;
            set.library = fresh;
            // The rows are read back from the new library, not from the list passed in, so both
            // handles refer to what it now holds.
            set.rows = fresh->rows;
            if (depolset(c, o, &set))
                return 1;
            // The comparison ignores case, so a name that differs just in case leaves the
            // namespace as it is.
            if (strcasecmp(new_name.c_str(), old_name.c_str()) != 0) {
                depns_request rn{};
                rn.mask = 0x1 | 0x2;
                rn.name = const_cast<char *>(new_name.c_str());
                rn.name_length = static_cast<uint32_t>(new_name.size());
                if (depnsset(c, o->ns, &rn))
                    return 1;
            }
            // Units that still point to the old library are moved to the new one before the save.
            // The old library is closed by now, so its address serves just for comparison and must
            // not be followed.
            for (int32_t i = dei_count(c, o->ns->units) - 1; i >= 0; --i)
                deppuchown(c, reinterpret_cast<dep_progunit *>(calpitem(c, o->ns->units, i)),
                           reinterpret_cast<uintptr_t>(old), reinterpret_cast<uintptr_t>(fresh));
            if (dei_show(c, in, SAVING_AS, {old_name.c_str(), new_name.c_str()}))
                return 1;
        } else if (dei_show(c, in, SAVING, {old_name.c_str()})) {
            return 1;
        }
    } else if (dei_show(c, in, SAVING, {old_name.c_str()})) {
        return 1;
    }
    // Each successful path ends here: after a change of place, o already refers to the new
    // library, so the same call writes it there.
    if (depolxsave(c, o, 0, keep_tree, drop_text, drop_third))
        return 1;
    return k.leftover();
}

uint32_t decrvexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    dep_session *s = deiinqrocx(in);
    if (!store_ready(c))
        return 1;
    dei_consumed k(c, s, args);
    if (!k.list)
        return 1;
    dei_kwparam *p = k.take(22);
    if (!p)
        return dei_fail(c, REVERT_NAME, "");
    for (int32_t i = 0; i < dei_count(c, p->values); ++i) {
        auto *v = reinterpret_cast<dei_kwvalue *>(calpitem(c, p->values, i));
        auto *n = v->kind == 3 ? reinterpret_cast<dep_symbol_name *>(v->value) : nullptr;
        if (!n)
            return dei_fail(c, REVERT_NAME, "");
        const std::string leaf = leaf_of(c, n);
        // Shown before the library is looked up, so the message also appears ahead of a
        // REVERT_NONE error. Libraries reverted before a failure stay reverted.
        if (dei_show(c, in, REVERTING, {leaf.c_str()}))
            return 1;
        dep_open_library *o = open_named(c, s, n);
        if (!o)
            return dei_fail(c, REVERT_NONE, leaf);
        if (depolrevert(c, o))
            return 1;
    }
    return k.leftover();
}

uint32_t decrnexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    dep_session *s = deiinqrocx(in);
    dei_consumed k(c, s, args);
    if (!k.list)
        return 1;
    dei_kwparam *from = k.take(22), *to = k.take(48);
    dep_symbol_name *old_n = from ? dei_first_name(c, from) : nullptr;
    if (!old_n)
        return dei_fail(c, RENAME_OLD, "");
    dep_symbol_name *new_n = to ? dei_first_name(c, to) : nullptr;
    if (!new_n)
        return dei_fail(c, RENAME_NEW, "");
    // Stored names are kept as SQL folds them: unquoted parts in upper case.
    const std::string old_name = dei_name_text(c, old_n, 0x10 | 0x80), new_name = dei_name_text(c, new_n, 0x10 | 0x80);
    auto conflict = [&](uint32_t code, const std::string &third) {
        caxer3push(c, code, old_name.c_str(), new_name.c_str(), third.c_str());
        return 1u;
    };
    // The new name must be neither attached nor open, and the old one must not be open. An
    // attached library may be renamed, since its handle is used below.
    if (depcx00allfind(s, new_name.c_str()))
        return conflict(RENAME_ATTACHED, new_name);
    if (depcx04ollfind(s, new_name.c_str()))
        return conflict(RENAME_OPEN, new_name);
    if (depcx04ollfind(s, old_name.c_str()))
        return conflict(RENAME_OPEN, old_name);
    dep_library *library = nullptr;
    bool opened = false;
    if (dep_attached *a = depcx00allfind(s, old_name.c_str())) {
        library = a->library;
    } else {
        // Tested apart so that a missing connection gets its own message and not the general one
        // about the location.
        if (!dep_cx(s)->connection)
            return dei_fail(c, RENAME_NO_CONNECTION, "");
        ca_element *where = database_location(c, s, nullptr);
        if (!where)
            return dei_fail(c, RENAME_LOCATION, old_name);
        depli_request q{};
        q.mask = 0x1 | 0x4 | 0x20;
        q.access = DEPLI_WRITE;
        q.location = where;
        q.name = const_cast<char *>(old_name.c_str());
        const int32_t before = caxernerrors(c);
        library = depliopen(s, &q);
        caeldestroy(c, where);
        // If the open failed, its errors are removed and RENAME_NONE takes their place. After a
        // success the loop does not run.
        while (!library && caxernerrors(c) > before)
            caxerpop(c);
        // Remembers who owns the handle: one borrowed from an attached library must stay open, one
        // opened here must be closed.
        opened = library != nullptr;
    }
    if (!library)
        return dei_fail(c, RENAME_NONE, old_name);
    uint32_t result = dei_show(c, in, RENAMING, {old_name.c_str(), new_name.c_str()});
    if (!result) {
        depli_request q{};
        q.mask = 0x20;
        q.name = const_cast<char *>(new_name.c_str());
        // Leftover keywords are checked after the rename is made, so they make the command fail
        // without undoing it.
        result = depliset(c, s, library, &q) ? 1 : k.leftover();
    }
    // Also runs when the rename failed, so the handle opened here is not lost.
    if (opened && depliclose(c, library, 1))
        result = 1;
    return result;
}

namespace {

// Grant and revoke read the same keywords and differ in the messages and the final call. Just the
// first library and the first user are used, both as folded leaf names.
uint32_t access_change(ca_context *c, dei_instance *in, dei_arglist *args, bool grant)
{
    dep_session *s = deiinqrocx(in);
    dei_consumed k(c, s, args);
    if (!k.list)
        return 1;
    dei_kwparam *lib = k.take(22), *user = k.take(75);
    dep_symbol_name *l = lib ? dei_first_name(c, lib) : nullptr;
    if (!l)
        return dei_fail(c, grant ? GRANT_NAME : REVOKE_NAME, "");
    dep_symbol_name *u = user ? dei_first_name(c, user) : nullptr;
    if (!u)
        return dei_fail(c, grant ? GRANT_USER : REVOKE_USER, "");
    const std::string library = leaf_of(c, l), grantee = leaf_of(c, u);
    if (dei_show(c, in, grant ? GRANTING : REVOKING, {library.c_str(), grantee.c_str()}))
        return 1;
    if (grant ? depligrant(c, s, library.c_str(), grantee.c_str())
              : deplirvoke(c, s, library.c_str(), grantee.c_str()))
        return 1;
    return k.leftover();
}

} // namespace

uint32_t decgrexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    return access_change(c, in, args, true);
}

uint32_t decrkexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    return access_change(c, in, args, false);
}

// ---- Connect and disconnect

uint32_t deccoexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    dep_session *s = deiinqrocx(in);
    dei_consumed k(c, s, args);
    if (!k.list)
        return 1;
    cael_attributes a{};
    ca_element *where = nullptr;
    // Option 1 takes the database keyword off the list and allows no fallback, so connect without
    // a name fails. By the time this returns, deikpdb has already made the session let go of its
    // earlier connection.
    if (deikpdb(c, s, k.list, &a, &where, 1))
        return 1;
    if (!where) {
        caxer0push(c, CONNECT_NONE);
        return 1;
    }
    // The text is copied and the connection is a bare pointer, so both remain usable after the
    // element is destroyed.
    const location_parts p = parts_of(c, where);
    caeldestroy(c, where);
    depcx_request set{};
    set.mask0 = 1u << 10;
    set.connection = p.connection;
    if (depcxset(s, &set)) {
        // The session refused the connection, so no one else owns it and it is logged off and
        // freed here.
        drop_connection(c, p.connection);
        return 1;
    }
    // The session owns the connection from here: it logs it off when it lets it go.
    dephdderegister(s);
    // Taking the connection read from it (the stub table, the observers' lists), which opened
    // its transaction; nothing of the user's is in it yet. Ended here, the session does not
    // sit in an open transaction, holding the server's snapshot, until its first statement.
    upicom(p.connection);
    // Cut to 78 characters for the message; keyword 71 then empties it, so the line appears
    // without the database text.
    std::string text = p.text.substr(0, 78);
    if (k.take(71))
        text.clear();
    if (dei_show(c, in, CONNECTED, {text.c_str()}))
        return 1;
    return k.leftover();
}

uint32_t decdiexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    dep_session *s = deiinqrocx(in);
    // Bit 10 with the connection left null makes the session let go of its connection, the same
    // request deikpdb issues before a new logon.
    depcx_request set{};
    set.mask0 = 1u << 10;
    if (depcxset(s, &set))
        return 1;
    // The arguments are looked at after the connection is gone, so an unknown keyword makes the
    // command fail but does not keep the session connected.
    dei_consumed k(c, s, args);
    return k.list ? k.leftover() : 1;
}
