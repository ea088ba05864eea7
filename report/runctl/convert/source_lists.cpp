// The names of a conversion: source names expanded into pairs of source and destination
// names in the forms their kinds need, and the check of a destination that exists already
// against the request's overwrite answer.
//
// Entry points: conv_expand_source_list, conv_free_module_lists, conv_module_file_name,
// conv_kind_of_file_name, conv_check_destination, conv_ask_destination_name.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ca_regex.h"
#include "conv.h"
#include "conv_internal.h"
#include "db.h"
#include "esv.h"
#include "definition.h"
#include "definition_store.h"
#include "sosd/sca_file.h"
#include "k25_messages.h"

namespace {

// Turns the names of a request into two parallel lists, with a source and its destination at the
// same index, and settles whether an existing destination may be replaced. The expansion matches
// database names against the catalogue, takes file names as given, and passes every name through
// conv_module_file_name, which fits it to its kind. The destination check looks for the target,
// lets the overwrite answer decide, and may swap the destination string for one chosen in a
// dialog. List entries and the destination are strings of the run's allocator, released with
// rmem_free.
const char *default_extension(int32_t kind)
{
    switch (kind) {
    case CONV_REPORT_FILE: return "rdf";
    case CONV_REPORT_TEXT: return "rex";
    case CONV_REPORT_RUNONLY: return "rep";
    case CONV_LIBRARY_FILE: return "doz";
    case CONV_LIBRARY_TEXT: return "pld";
    // Kinds not listed, CONV_FORCE_FILE among them, have no extension to add, so a source name
    // typed without one stays without one.
    default: return "";
    }
}

bool database_kind(int32_t kind) { return kind == CONV_REPORT_DB || kind == CONV_LIBRARY_DB; }

// Inserting at the index equal to the current count adds at the end, which keeps sources and
// destinations in step. The list holds the pointer itself, so it takes over the string and
// conv_free_module_lists frees it later.
void append(run_context *rc, ca_list *list, char *text)
{
    calpinsert(rc->ca, list, calpnitems(rc->ca, list), (uintptr_t)text);
}

// Reports 521 for a name that is no valid definition name, with 1014's text when the name
// is too long.
bool valid_definition_name(run_context *rc, const char *name)
{
    int32_t reason = 0;
    if (defname_is_valid(rc, name, 0, &reason)) return true;
    char extra[80] = "";
    if (reason == DEFNAME_TOO_LONG) msg_get_text(rc, DEFNAME_TOO_LONG, extra, sizeof extra);
    err_set_message_arg(rc, 0, name, 1);
    err_report_message(rc, K25_MODULE_CANNOT_BE_SAVED_UNDER_NAME, reason == DEFNAME_TOO_LONG ? extra : nullptr);
    return false;
}

}  // namespace

// Returns false for a null or overlong name and leaves the three outputs untouched. The extension
// comes back without its dot, so "dir/emp.rdf" yields "rdf", the form that default_extension and
// the kind comparison use.
bool conv_split_file_name(const char *name, std::string &directory, std::string &base, std::string &extension)
{
    // The parser writes the parts whole into its buffers: a longer name is refused here.
    if (!name || std::strlen(name) >= CONV_NAME_MAX) return false;
    char d[CONV_NAME_MAX], b[CONV_NAME_MAX], e[CONV_NAME_MAX];
    upifns(name, d, b, e);
    directory = d;
    base = b;
    extension = e;
    return true;
}

// Null counts as empty text. The result has exactly as many bytes as the input, because the output
// buffer is sized before the conversion.
std::string conv_upper(run_context *rc, const char *text)
{
    std::string in = text ? text : "", out(in.size(), '\0');
    esv_bytes_upper(out.data(), in.data(), in.size(), rc->ca->langp, &rc->ca->global);
    return out;
}

bool conv_file_exists(run_context *rc, const char *name)
{
    // The test for a missing file may itself leave an error on the stack. The count taken
    // beforehand tells that new entry from older ones, so only a fresh SCAB_ERR_MISSING is popped
    // and errors from earlier work, or of another kind, remain for the caller.
    int32_t before = caxernerrors(rc->ca);
    bool exists = scabfexist(rc->ca, name) != 0;
    if (caxernerrors(rc->ca) > before && caxercode(rc->ca) == SCAB_ERR_MISSING) caxerpop(rc->ca);
    return exists;
}

// Returns a new string that the caller must free, or null when the name is missing, too long or
// cannot be composed. A source keeps a typed extension and gets the default only when it has none;
// a destination always loses its own. With CONV_REPORT_FILE, the source "dir/emp.txt" stays as it
// is, while the destination "dir/emp.rex" becomes "dir/emp.rdf".
char *conv_module_file_name(run_context *rc, const char *name, int32_t destination, int32_t kind, int32_t)
{
    if (!name) return nullptr;
    // Database names are copied unparsed, since a dot in them separates owner and module and does
    // not start an extension.
    if (database_kind(kind)) return rmem_strdup(rc, name);
    std::string d, b, e;
    if (!conv_split_file_name(name, d, b, e)) return nullptr;
    if (destination) e.clear();
    // For program type 4 a destination is reduced to its directory part: base and extension are
    // both empty here, and the branch below copies the directory alone.
    if (rc->program_type == 4 && destination) {
        b.clear();
    } else if (e.empty()) {
        e = default_extension(kind);
    }
    char out[CONV_NAME_MAX];
    if (b.empty()) {
        if (d.size() >= sizeof out) return nullptr;
        std::strcpy(out, d.c_str());
    } else if (upifnc(nullptr, 0, b.c_str(), e.c_str(), d.c_str(), out, sizeof out) < 0) {
        return nullptr;
    }
    return rmem_strdup(rc, out);
}

// Only the three report extensions are recognised. Library files, unknown extensions and names
// that cannot be split all give -1.
int32_t conv_kind_of_file_name(run_context *rc, const char *name)
{
    std::string d, b, e;
    if (!conv_split_file_name(name, d, b, e)) return -1;
    if (defobj_compare_texts(rc, e.c_str(), "rdf") == 0) return CONV_REPORT_FILE;
    if (defobj_compare_texts(rc, e.c_str(), "rex") == 0) return CONV_REPORT_TEXT;
    if (defobj_compare_texts(rc, e.c_str(), "rep") == 0) return CONV_REPORT_RUNONLY;
    return -1;
}

// Either list may be null. The strings are freed before their list, because the list holds the
// only pointers to them.
void conv_free_module_lists(run_context *rc, ca_list *sources, ca_list *destinations)
{
    for (ca_list *list : {sources, destinations}) {
        if (!list) continue;
        for (int32_t i = 0; i < calpnitems(rc->ca, list); ++i) rmem_free(rc, reinterpret_cast<void *>(calpitem(rc->ca, list, i)));
        calpdestroy(rc->ca, list);
    }
}

// Returns 1 with both lists set and equally long, or 0 with both outputs null. On success the
// caller owns the lists and releases them with conv_free_module_lists; the input lists are only
// read.
int32_t conv_expand_source_list(run_context *rc, int32_t source_kind, ca_list *sources, int32_t destination_kind,
                                ca_list *destinations, ca_list **out_sources, ca_list **out_destinations)
{
    *out_sources = nullptr;
    *out_destinations = nullptr;
    const int32_t given = sources ? calpnitems(rc->ca, sources) : 0;
    // An empty name (SOURCE= with nothing after it) names no module: it is no source at all,
    // not one to try and report as not converted.
    bool any_name = false;
    for (int32_t i = 0; i < given && !any_name; ++i) {
        const char *typed = reinterpret_cast<const char *>(calpitem(rc->ca, sources, i));
        any_name = typed && *typed;
    }
    if (!any_name) {
        // The message names the source it could not find: here no name was given at all.
        err_set_message_arg(rc, 0, "", 1);
        err_report_message(rc, K25_SOURCE_MODULE_DOES_NOT_EXIST, nullptr);
        return 0;
    }
    // This source kind fixes the destination kind whatever the caller asked for, so it has to be
    // settled before any destination name is derived or checked.
    if (source_kind == CONV_FORCE_FILE) destination_kind = CONV_REPORT_FILE;
    std::vector<std::string> names;
    if (database_kind(source_kind) && rc->program_type != 4) {
        auto *ctx = static_cast<ut_context *>(rc->store_context);
        auto *st = static_cast<ros_store *>(rc->store);
        std::vector<void *> modules;
        // Without a store the module list stays empty, and each typed name then goes through the
        // unmatched path below.
        if (ctx && st) modules = defmod_list_by_owner(rc, ctx, st, 0x2, 0);
        // The catalogue names are raised to upper case once, as each typed pattern is, so matching
        // ignores the case the user typed.
        std::vector<std::string> upper_names;
        for (void *row : modules) {
            auto *t = static_cast<const char *>(defrow_get_pointer(defdb_catalogue_descriptor(), row, "MODNAME"));
            upper_names.push_back(conv_upper(rc, t ? t : ""));
        }
        for (int32_t i = 0; i < given; ++i) {
            const char *typed = reinterpret_cast<const char *>(calpitem(rc->ca, sources, i));
            // The pattern record keeps the text it was made from: it lives as long as the record.
            const std::string upper_typed = conv_upper(rc, typed);
            caum_record *pattern = caumcreate(rc->ca, upper_typed.c_str());
            if (!pattern) continue;
            bool matched = false;
            for (const std::string &u : upper_names)
                if (caumatch(rc->ca, pattern, u.c_str())) {
                    // One pattern can add several names, and a module matched by two patterns is
                    // added twice.
                    names.push_back(u);
                    matched = true;
                }
            // A name that matches nothing is kept as typed, so an owner-qualified or unknown
            // module still gets its place in the list.
            if (!matched) names.push_back(typed);
            caumfree(rc->ca, pattern);
        }
        if (ctx && st) defdb_free_module_list(rc, ctx, st, modules);
    } else {
        for (int32_t i = 0; i < given; ++i) names.push_back(reinterpret_cast<const char *>(calpitem(rc->ca, sources, i)));
    }
    // The destination count is compared with the expanded names, not with what was typed: one
    // pattern that matches three modules needs three destinations. No destinations at all is
    // allowed, and they are then derived from the sources.
    const int32_t named = destinations ? calpnitems(rc->ca, destinations) : 0;
    if (named > 0 && (size_t)named != names.size()) {
        err_report_message(rc, K25_NUMBERS_OF_SOURCE_AND_DESTINATION_NAMES, nullptr);
        return 0;
    }
    ca_list *src = calpcreate(rc->ca, 0, nullptr), *dst = calpcreate(rc->ca, 0, nullptr);
    bool ok = src && dst;
    for (size_t i = 0; ok && i < names.size(); ++i) {
        const std::string &name = names[i];
        char *s = conv_module_file_name(rc, name.c_str(), 0, source_kind, 1);
        if (!s) {
            ok = false;
            break;
        }
        // The source goes into its list before the destination is worked out, so a failure further
        // down frees it together with the list.
        append(rc, src, s);
        std::string target;
        if (named > 0) {
            target = reinterpret_cast<const char *>(calpitem(rc->ca, destinations, (int32_t)i));
        } else if (database_kind(source_kind)) {
            // The owner in front of the first dot is dropped: OWNER.EMP gives the destination EMP.
            size_t dot = name.find('.');
            target = dot == std::string::npos ? name : name.substr(dot + 1);
        } else if (database_kind(destination_kind)) {
            // A file on its way to the database gives only its base name: "dir/emp.rex" becomes
            // the module name "emp".
            std::string d, e;
            if (!conv_split_file_name(name.c_str(), d, target, e)) ok = false;
        } else {
            // Between two files the whole name is passed on; the call below replaces the extension
            // and keeps the directory.
            target = name;
        }
        if (ok && database_kind(destination_kind) && !valid_definition_name(rc, target.c_str())) ok = false;
        char *t = ok ? conv_module_file_name(rc, target.c_str(), 1, destination_kind, 0) : nullptr;
        if (!t) ok = false;
        else append(rc, dst, t);
    }
    // The expansion is all or nothing: one bad name discards the pairs already built.
    if (!ok) {
        conv_free_module_lists(rc, src, dst);
        return 0;
    }
    *out_sources = src;
    *out_destinations = dst;
    return 1;
}

// CONV_CONVERTED means here that the conversion may go ahead. CONV_ASK passes on the answer of the
// question function unchanged, and counts as a refusal when there is no such function.
int32_t conv_apply_overwrite(run_context *rc, char **destination, int32_t kind, int32_t overwrite,
                             conv_question_fn question)
{
    switch (overwrite) {
    case CONV_OVERWRITE: return CONV_CONVERTED;
    case CONV_ASK: return question ? question(rc, *destination) : CONV_NOT_CONVERTED;
    case CONV_ASK_NAME: {
        char chosen[CONV_NAME_MAX];
        if (!conv_ask_destination_name(rc, nullptr, *destination, nullptr, chosen, kind)) return CONV_NOT_CONVERTED;
        // The copy is made before the old name is freed, so the caller's pointer still holds a
        // valid string when memory runs out.
        char *copy = rmem_strdup(rc, chosen);
        if (!copy) return CONV_NOT_CONVERTED;
        rmem_free(rc, *destination);
        *destination = copy;
        return CONV_CONVERTED;
    }
    default: return CONV_NOT_CONVERTED;
    }
}

// Returns CONV_CONVERTED at once when nothing stands in the way, without asking the user.
int32_t conv_check_destination(run_context *rc, char **destination, int32_t kind, int32_t overwrite,
                               conv_question_fn question)
{
    bool exists = false;
    uint32_t modid = 0;
    std::string user;
    if (kind == CONV_LIBRARY_DB) {
        std::string name = *destination;
        int32_t found = 0, own = 0;
        uint32_t mask = 8;
        user = defdb_connect_user(rc);
        auto *ctx = static_cast<ut_context *>(rc->store_context);
        auto *st = static_cast<ros_store *>(rc->store);
        // A library counts as existing only when the lookup succeeds and reports it as both found
        // and owned by the connected user.
        exists = ctx && st && defdb_lookup_module(rc, ctx, st, user, name, &modid, &found, &own, &mask) && found && own;
    } else {
        exists = conv_file_exists(rc, *destination);
    }
    if (!exists) return CONV_CONVERTED;
    int32_t result = conv_apply_overwrite(rc, destination, kind, overwrite, question);
    // The old rows go only after the overwrite answer has allowed it. A failed delete turns that
    // consent into CONV_NOT_CONVERTED.
    if (kind == CONV_LIBRARY_DB && result == CONV_CONVERTED && !defdb_delete_module_rows(rc, user.c_str(), modid, 0))
        return CONV_NOT_CONVERTED;
    return result;
}

// Returns 1 with the chosen name in out_name, or 0 when there is no dialog or it is cancelled. The
// name must not be null, and out_directory, when given, needs room for CONV_NAME_MAX characters.
int32_t conv_ask_destination_name(run_context *rc, const char *directory, const char *name, char *out_directory,
                                  char out_name[CONV_NAME_MAX], int32_t kind)
{
    if (!rc->dialogs || !rc->dialogs->choose_file) return 0;
    std::string initial = directory ? std::string(directory) + "/" + name : std::string(name);
    uint32_t flags = 0;
    if (kind == CONV_REPORT_DB) {
        // The database module list answers with a module name; none chosen keeps the name.
        char chosen[CONV_NAME_MAX] = "";
        int32_t ok = rc->dialogs->choose_file(rc, 10318, 0, name, chosen, sizeof chosen);
        if (!ok) return 0;
        std::snprintf(out_name, CONV_NAME_MAX, "%s", chosen[0] ? chosen : name);
        return 1;
    }
    // The dialog's flags follow the extension of the proposed name and not the requested kind; a
    // name of no known report kind gets all bits set.
    switch (conv_kind_of_file_name(rc, name)) {
    case CONV_REPORT_FILE: flags = 0x2; break;
    case CONV_REPORT_TEXT: flags = 0x20; break;
    case CONV_REPORT_RUNONLY: flags = 0x10; break;
    default: flags = 0xFFFFFFFFu; break;
    }
    char chosen[CONV_NAME_MAX] = "";
    if (!rc->dialogs->choose_file(rc, 10318, flags, initial.c_str(), chosen, sizeof chosen)) return 0;
    // The buffer was filled by a callback, so its end is forced before it is read as a string.
    chosen[CONV_NAME_MAX - 1] = '\0';
    // The answer is split only when the caller works with a separate directory; otherwise out_name
    // receives the full path.
    if (directory && out_directory) {
        std::string d, b, e;
        if (!conv_split_file_name(chosen, d, b, e)) return 0;
        std::snprintf(out_directory, CONV_NAME_MAX, "%s", d.c_str());
        std::snprintf(out_name, CONV_NAME_MAX, "%s%s%s", b.c_str(), e.empty() ? "" : ".", e.c_str());
    } else {
        std::snprintf(out_name, CONV_NAME_MAX, "%s", chosen);
    }
    return 1;
}
