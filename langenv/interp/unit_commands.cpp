// The commands that work on program units by kind and name: delete (also of stored libraries,
// debug actions, bind variables, the search path and namespaces), compile (units or whole
// open libraries), export of units' source texts to a script file, and generate (a run-time
// library from an open library, or a unit's code as C source).
#include "dea.h"
#include "dei.h"
#include "model_internal.h"
#include "units/units.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Errors and messages are numbered separately but listed together, so 0x19043582 is DELETE_BIND
// when pushed as an error and DELETING_LIBRARY when passed to dei_show.
enum : uint32_t {
    NO_UNIT = 0x1910A785u,
    DELETE_ACTION = 0x19043581u,
    DELETE_BIND = 0x19043582u,
    DELETE_NO_OPEN = 0x19043585u,
    DELETE_BUILTIN = 0x19043586u,
    DELETE_CURRENT = 0x19043587u,
    DELETE_ROOT = 0x19043588u,
    DELETE_NS_NAME = 0x19043589u,
    DELETE_LIB_NAME = 0x1904358Au,
    DELETE_UNIT_NAME = 0x1904358Bu,
    DELETE_OPEN_NAME = 0x1904358Cu,
    DELETE_BIND_NAME = 0x1904358Du,
    DELETE_ANCESTOR = 0x1904358Eu,
    DELETING_LIBRARY = 0x19043582u,
    DELETING_UNIT = 0x19043583u,
    DELETING_ACTION = 0x19043585u,
    NOT_DESTROYED = 0x191EFA07u,
    COMPILE_WHAT = 0x19042601u,
    COMPILING_UNIT = 0x19042604u,
    EXPORT_FILE = 0x19044B81u,
    EXPORT_NO_UNITS = 0x19044B82u,
    EXPORT_OPEN = 0x19044B83u,
    EXPORT_NO_LIBRARY = 0x19044B84u,
    EXPORT_LIB_NAME = 0x19044B85u,
    EXPORTING_UNITS = 0x19044B82u,
    EXPORTED_UNIT = 0x19044B83u,
    EXPORTING_LIBRARY = 0x19044B84u,
    EXPORTED_LIB_UNIT = 0x19044B85u,
    EXPORT_NO_SOURCE = 0x19044B86u,
    EXPORT_ATTACH_LINE = 0x19044B87u,
    EXPORT_ATTACHES = 0x19044B88u,
    EXPORT_ATTACH_FORMAT = 0x19044B89u,
    ATTACH_WORD = 0x19040981u,
};

// for_each_unit_name works through these from left to right, whatever order the user typed them
// in.
constexpr uint32_t kUnitKeywords[] = {37, 28, 46, 35, 18};
constexpr uint32_t kActionKeywords[] = {1, 8, 49};
constexpr uint32_t kBindKeywords[] = {6, 26, 10, 13};

// Only peeks, so the words stay on the line for for_each_unit_name to take.
bool any_unit_keyword(dei_consumed &k)
{
    for (uint32_t n : kUnitKeywords)
        if (k.peek(n))
            return true;
    return false;
}












// Deletes the units matching one name in two passes: the first picks the units and turns down
// built-in ones, the second destroys. A refusal in the first pass therefore leaves all the matched
// units in place.
uint32_t delete_units(ca_context *c, dep_session *s, dei_instance *in, dep_namespace *ns, const std::string &name,
                      uint32_t kinds)
{
    ca_list *units = dei_units_named(c, s, ns, name, kinds, true);
    if (!units)
        return 1;
    const bool all = name == "*";
    std::vector<dep_progunit *> going;
    for (int32_t i = 0; i < calpnitems(c, units); ++i) {
        auto *u = reinterpret_cast<dep_progunit *>(calpitem(c, units, i));
        if (dei_is_builtin(c, u)) {
            // "*" quietly leaves built-in units out, while a built-in unit named outright fails
            // the call.
            if (all)
                continue;
            const std::string k = dei_kind_name(c, s, dep_unit_kind(u)), n = dea_unit_name(c, u, 30);
            calpdestroy(c, units);
            caxer2push(c, DELETE_BUILTIN, k.c_str(), n.c_str());
            return 1;
        }
        going.push_back(u);
    }
    calpdestroy(c, units);
    for (dep_progunit *u : going) {
        // Both texts are taken before the destroy, after which u must not be used.
        const std::string k = dei_kind_name(c, s, dep_unit_kind(u)), n = dea_unit_name(c, u, 29);
        if (dei_show(c, in, DELETING_UNIT, {k.c_str(), n.c_str()}))
            return 1;
        if (deppudestroy(c, u)) {
            // Under "*" a unit that fails with NOT_DESTROYED is reported and the rest still go.
            // Another error, or a failure on a named unit, ends the command.
            if (!all || caxercode(c) != NOT_DESTROYED)
                return 1;
            deperperrors(c, s, 1);
        }
    }
    return 0;
}

// Each name of each unit keyword in turn, handed to `each` with its namespace and kinds.
template <typename F>
uint32_t for_each_unit_name(ca_context *c, dep_session *s, dei_consumed &k, dep_namespace *fixed, uint32_t no_name,
                            int32_t specification, int32_t body, F each)
{
    // Takes one entry per keyword. A callback that returns nonzero ends the whole walk, so names
    // after it are not visited.
    for (uint32_t n : kUnitKeywords) {
        dei_kwparam *p = k.take(n);
        if (!p)
            continue;
        uint32_t kinds = 0;
        if (deikpputype(c, s, p, specification, body, &kinds))
            return 1;
        for (int32_t i = 0; i < dei_count(c, p->values); ++i) {
            dep_symbol_name *name = dei_name_at(c, p, i);
            if (!name)
                return dei_fail(c, no_name, "");
            // A fixed namespace overrides the one written in the name itself; delete uses this for
            // units of an open library.
            dep_namespace *ns = fixed ? fixed : dei_path_namespace(c, s, name);
            if (each(ns, dei_name_text(c, name, 0x4 | 0x80), kinds))
                return 1;
        }
    }
    return 0;
}

} // namespace

// Runs the delete command. What is deleted depends on the first match in a fixed order of tests:
// unit kinds, stored libraries, debug actions, bind variables, search path, namespace. Words the
// chosen branch did not take go to deikpextra, and so does the whole line when no branch matched.
uint32_t decdlexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    dep_session *s = deiinqrocx(in);
    dei_consumed k(c, s, args);
    if (!k.list)
        return 1;
    if (any_unit_keyword(k)) {
        dep_namespace *fixed = nullptr;
        // Beside a unit keyword, 22 names the open library to delete from, not a library to
        // delete. That is why this branch has to come before the stored-library one.
        if (dei_kwparam *lib = k.take(22)) {
            dep_symbol_name *n = dei_first_name(c, lib);
            if (!n)
                return dei_fail(c, DELETE_OPEN_NAME, "");
            fixed = deisn2ns(c, s, n);
            // The name must lead to a namespace that has its host_word set and is found among the
            // open libraries; a plain namespace gets the same error as an unknown one.
            if (!fixed || !fixed->host_word || !depcx04ollfind(s, fixed->name)) {
                // Removes the lookup's own error, so that DELETE_NO_OPEN with the typed name takes
                // its place.
                if (!fixed && caxernerrors(c))
                    caxerpop(c);
                return dei_fail(c, DELETE_NO_OPEN, dei_name_text(c, n, 0x10));
            }
        }
        int32_t specification = 0, body = 0;
        if (deikpspecbody(c, s, k.list, &specification, &body, 1))
            return 1;
        if (for_each_unit_name(c, s, k, fixed, DELETE_UNIT_NAME, specification, body,
                               [&](dep_namespace *ns, const std::string &name, uint32_t kinds) {
                                   return delete_units(c, s, in, ns, name, kinds);
                               }))
            return 1;
        return deikpextra(c, s, k.list);
    }
    if (dei_kwparam *lib = k.take(22)) {
        cael_attributes a{};
        ca_element *where = nullptr;
        if (deikpdb(c, s, nullptr, &a, &where, 5))
            return 1;
        cael_attributes t{};
        t.mask = CAEL_ATTR_TEXT | CAEL_ATTR_LENGTH;
        std::string where_text;
        if (caelget(c, where, &t) == 0 && t.text) {
            // The text is copied by its given length and then freed; when it cannot be read, the
            // message simply shows no place.
            where_text.assign(t.text, t.length);
            dep_free(c, t.text);
        }
        if (where_text.size() > 78)
            where_text.resize(78);
        uint32_t result = 0;
        for (int32_t i = 0; i < dei_count(c, lib->values) && !result; ++i) {
            dep_symbol_name *n = dei_name_at(c, lib, i);
            if (!n) {
                result = dei_fail(c, DELETE_LIB_NAME, "");
                break;
            }
            const std::string name = dei_name_text(c, n, 0x10 | 0x80);
            if (dei_show(c, in, DELETING_LIBRARY, {name.c_str(), where_text.c_str()})) {
                result = 1;
                break;
            }
            depli_request q{};
            q.mask = 0x4 | 0x20;
            // The same element serves each library of the loop, so it is destroyed once, after the
            // loop. Failures inside therefore break instead of returning.
            q.location = where;
            q.name = const_cast<char *>(name.c_str());
            if (depallremove(s, &q))
                result = 1;
        }
        caeldestroy(c, where);
        return result ? 1 : deikpextra(c, s, k.list);
    }
    bool acted = false;
    for (uint32_t n : kActionKeywords) {
        dei_kwparam *p = k.take(n);
        if (!p)
            continue;
        // Set as soon as a keyword is seen, so that a line with action words ends below and does
        // not go on to the bind variables.
        acted = true;
        for (int32_t i = 0; i < dei_count(c, p->values); ++i) {
            // The values of these keywords are numbers held directly in value, not pointers to
            // names as for the other keywords.
            const auto number = static_cast<int32_t>(reinterpret_cast<dei_kwvalue *>(calpitem(c, p->values, i))->value);
            dea_action *a = deaacfind(c, dea_of(s), number);
            // Actions already deleted for earlier numbers stay deleted when a later number is
            // unknown.
            if (!a)
                return dei_fail(c, DELETE_ACTION, std::to_string(number));
            if (dei_show(c, in, DELETING_ACTION, {}, {number}) || deaacdestroy(c, a))
                return 1;
        }
    }
    if (acted)
        return deikpextra(c, s, k.list);
    for (uint32_t n : kBindKeywords) {
        dei_kwparam *p = k.take(n);
        if (!p)
            continue;
        acted = true;
        for (int32_t i = 0; i < dei_count(c, p->values); ++i) {
            dep_symbol_name *name = dei_name_at(c, p, i);
            if (!name)
                return dei_fail(c, DELETE_BIND_NAME, "");
            const std::string text = dei_name_text(c, name, 0x4 | 0x80);
            int32_t number = 0;
            dep_bindvar *b = depbvfind(c, s, text.c_str(), &number);
            if (!b)
                return dei_fail(c, DELETE_BIND, text);
            if (depbvdestroy(c, s, b))
                return 1;
        }
    }
    if (acted)
        return deikpextra(c, s, k.list);
    if (k.take(33)) {
        dep_session_context *cx = dep_cx(s);
        if (cx->search_path) {
            caelldestroy(c, cx->search_path);
            // The pointer has to be null after the destroy: the insert command creates a new list
            // only when it finds null here.
            cx->search_path = nullptr;
        }
        return deikpextra(c, s, k.list);
    }
    if (dei_kwparam *p = k.take(93)) {
        dep_symbol_name *n = dei_first_name(c, p);
        const int32_t before = caxernerrors(c);
        dep_namespace *ns = n ? deisn2ns(c, s, n) : nullptr;
        // Drops the lookup's errors, so that an unknown name and a missing one both end in
        // DELETE_NS_NAME.
        while (caxernerrors(c) > before)
            caxerpop(c);
        if (!ns)
            return dei_fail(c, DELETE_NS_NAME, n ? dei_name_text(c, n, 0x10) : "");
        dep_session_context *cx = dep_cx(s);
        // Root and current are refused here with messages of their own; the walk below covers
        // neither of them.
        if (ns == cx->root)
            return dei_fail(c, DELETE_ROOT, ns->name ? ns->name : "");
        if (ns == cx->current)
            return dei_fail(c, DELETE_CURRENT, ns->name ? ns->name : "");
        // Refuses a namespace that contains the current one, which would go away with it. With the
        // current namespace C inside B inside A, the walk meets B, then A, and stops at the root.
        for (dep_namespace *up = cx->current ? cx->current->parent : nullptr; up && up != cx->root; up = up->parent)
            if (up == ns)
                return dei_fail(c, DELETE_ANCESTOR, ns->name ? ns->name : "");
        if (depnsdestroy(c, ns))
            return 1;
        return deikpextra(c, s, k.list);
    }
    return deikpextra(c, s, k.list);
}

// Runs the compile command, either on whole open libraries through deccmlibrary or on units picked
// by kind and name. Both forms stop at the first failure.
uint32_t deccmexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    dep_session *s = deiinqrocx(in);
    dei_consumed k(c, s, args);
    if (!k.list)
        return 1;
    const int32_t incremental = k.take(106) ? 1 : 0;
    if (dei_kwparam *lib = k.take(22)) {
        for (int32_t i = 0; i < dei_count(c, lib->values); ++i) {
            dep_symbol_name *n = dei_name_at(c, lib, i);
            const std::string name = n ? dei_name_text(c, n, 0x4 | 0x80) : std::string();
            if (deccmlibrary(c, s, in, name.c_str(), incremental))
                return 1;
        }
        return deikpextra(c, s, k.list);
    }
    // Checked before the walk, which would otherwise find no keyword and succeed without compiling
    // anything.
    if (!any_unit_keyword(k)) {
        caxer0push(c, COMPILE_WHAT);
        return 1;
    }
    int32_t specification = 0, body = 0;
    if (deikpspecbody(c, s, k.list, &specification, &body, 1))
        return 1;
    if (for_each_unit_name(c, s, k, nullptr, COMPILE_WHAT, specification, body,
                           [&](dep_namespace *ns, const std::string &name, uint32_t kinds) -> uint32_t {
                               ca_list *units = dei_units_named(c, s, ns, name, kinds, false);
                               if (!units)
                                   return 1;
                               uint32_t result = 0;
                               for (int32_t i = 0; i < calpnitems(c, units) && !result; ++i) {
                                   auto *u = reinterpret_cast<dep_progunit *>(calpitem(c, units, i));
                                   const std::string kn = dei_kind_name(c, s, dep_unit_kind(u)), un = dea_unit_name(c, u, 29);
                                   if (dei_show(c, in, COMPILING_UNIT, {kn.c_str(), un.c_str()}))
                                       result = 1;
                                   else if (deppucompile(c, u) == 2)
                                       result = 1;
                                   else
                                       deppuprintmsgs(c, u);
                               }
                               // The loop ends through result rather than a return, so the list is
                               // released after a failure too.
                               calpdestroy(c, units);
                               return result;
                           }))
        return 1;
    return deikpextra(c, s, k.list);
}

namespace {

// The export file, closed on every path.
struct export_file {
    // Stays null until the export really opens the file, and the destructor tests for that.
    FILE *f = nullptr;
    ~export_file()
    {
        if (f)
            std::fclose(f);
    }
};

// Returns a copy of the unit's source, or an empty string both when the request fails and when
// there is no text; the export treats the two alike.
std::string source_of(ca_context *c, dep_progunit *u)
{
    deppu_request r{};
    r.mask1 = 0x1;
    if (deppuget(c, u, &r) || !r.main_text)
        return {};
    // Built from the given length, not from a terminator, and before the buffer is freed.
    std::string out(r.main_text, r.main_length);
    dep_free(c, r.main_text);
    return out;
}

} // namespace

// Runs the export command in two forms: with keyword 22 it writes an attached library's
// attachments and stored units, otherwise the units picked by kind and name, sorted first. In both
// the target file is opened only after the lookups, since opening with "w" empties an existing
// file.
uint32_t decexexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    dep_session *s = deiinqrocx(in);
    dei_consumed k(c, s, args);
    if (!k.list)
        return 1;
    dei_kwparam *target = k.take(17);
    dep_symbol_name *file_name = target ? dei_first_name(c, target) : nullptr;
    if (!file_name) {
        caxer0push(c, EXPORT_FILE);
        return 1;
    }
    // The default extension is added only when the last path part has no point: "v1.2/a" becomes
    // "v1.2/a.qrd", because the point in the directory does not count.
    std::string path = dei_name_text(c, file_name, 0x10);
    if (path.find('.', path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1) ==
        std::string::npos)
        path += ".qrd";
    if (path.size() > 255)
        return dei_fail(c, EXPORT_OPEN, path);
    const bool quiet = k.take(87) != nullptr;
    // Declared before both forms, so that each return below closes the file.
    export_file out;
    if (dei_kwparam *lib = k.take(22)) {
        dep_symbol_name *n = dei_first_name(c, lib);
        if (!n) {
            caxer0push(c, EXPORT_LIB_NAME);
            return 1;
        }
        const std::string name = dei_name_text(c, n, 0x4 | 0x80);
        dep_namespace *ns = dei_path_namespace(c, s, n);
        dep_attached *a = ns ? depns00allfind(c, ns, name.c_str()) : nullptr;
        if (!a)
            return dei_fail(c, EXPORT_NO_LIBRARY, name);
        if (dei_show(c, in, EXPORTING_LIBRARY, {name.c_str(), path.c_str()}))
            return 1;
        if (!(out.f = std::fopen(path.c_str(), "w")))
            return dei_fail(c, EXPORT_OPEN, path);
        dep_library *library = a->library;
        // An attached entry without library data still succeeds; the file has been created and
        // stays empty.
        if (!library)
            return deikpextra(c, s, k.list);
        const int32_t before = caxernerrors(c);
        ca_list *attached = depliatfind(c, library, nullptr, 0);
        // A null list can mean no attachments or a failed lookup, and only a grown error count
        // tells them apart.
        if (caxernerrors(c) > before)
            return 1;
        if (attached && calpnitems(c, attached) > 0) {
            if (dei_show(c, in, EXPORT_ATTACHES, {}))
                return 1;
            for (int32_t i = calpnitems(c, attached) - 1; i >= 0; --i) {
                auto *row = reinterpret_cast<depli_row *>(calpitem(c, attached, i));
                // The name is one quoted name of the line, whatever it holds.
                std::string quoted = "\"";
                // A quote inside the name is doubled, so a"b is written as "a""b" and is read back
                // as one name.
                for (const char *p = row->libname ? row->libname : ""; *p; ++p)
                    quoted += *p == '"' ? std::string("\"\"") : std::string(1, *p);
                quoted += '"';
                const std::string end = dep_message_text(c, s, dei_kw(105), 30);
                const uint32_t keywords[] = {dei_kw(22)};
                const char *texts[] = {quoted.c_str(), end.c_str()};
                char line[126];
                if (deiinformatcmd(c, in, line, sizeof line, EXPORT_ATTACH_FORMAT, ATTACH_WORD, keywords, 1, texts, 2,
                                   nullptr, 0) ||
                    dei_show(c, in, EXPORT_ATTACH_LINE, {line}) || std::fputs(line, out.f) < 0) {
                    // Released by hand on this path, because the release after the loop is not
                    // reached.
                    calpdestroy(c, attached);
                    return 1;
                }
            }
        }
        if (attached)
            calpdestroy(c, attached);
        // The stored units, last first, each with the source its encoding keeps.
        for (int32_t i = dei_count(c, library->contents) - 1; i >= 0; --i) {
            auto *e = reinterpret_cast<depli_entry *>(calpitem(c, library->contents, i));
            // The unit's bytes are fetched for this entry alone and freed as soon as the header is
            // read. The source text is a separate buffer, copied and freed in its turn.
            uint8_t *bytes = deplifind(c, library, e->name, e->type);
            if (!bytes)
                return 1;
            depep_header h{};
            h.mask = 0x20 | 0x80;
            const uint32_t read = depepget(c, bytes, &h);
            dep_free(c, bytes);
            if (read)
                return 1;
            const std::string text = h.main_text ? std::string(h.main_text, h.main_length) : std::string();
            dep_free(c, h.main_text);
            // Units with host_flag set are left out without a message, unlike units without
            // source, which are named unless keyword 87 was given.
            if (h.host_flag)
                continue;
            std::string un = e->name ? e->name : "";
            if (un.size() > 29)
                un.resize(29);
            if (text.empty()) {
                if (!quiet && dei_show(c, in, EXPORT_NO_SOURCE, {un.c_str()}))
                    return 1;
                continue;
            }
            const std::string kn = dei_kind_name(c, s, e->type);
            if (dei_show(c, in, EXPORTED_LIB_UNIT, {kn.c_str(), un.c_str()}) || std::fputs("\n\n", out.f) < 0 ||
                std::fputs(text.c_str(), out.f) < 0)
                return 1;
        }
        return deikpextra(c, s, k.list);
    }
    if (!any_unit_keyword(k)) {
        caxer0push(c, EXPORT_NO_UNITS);
        return 1;
    }
    int32_t specification = 0, body = 0;
    if (deikpspecbody(c, s, k.list, &specification, &body, 1))
        return 1;
    // Collects the units of all keywords and names, so that one sort can order the whole export.
    ca_list *all = calpcreate(c, 0, nullptr);
    if (!all)
        return 1;
    // The callback reports an unmatched name itself and returns 0, so collected becomes nonzero
    // only for errors the walk meets on its own, such as a missing name.
    const uint32_t collected = for_each_unit_name(
        c, s, k, nullptr, EXPORT_NO_UNITS, specification, body,
        [&](dep_namespace *ns, const std::string &name, uint32_t kinds) -> uint32_t {
            ca_list *units = dei_units_named(c, s, ns, name, kinds, true);
            if (!units) {
                // A name that matches nothing is reported; the export goes on with the next.
                deperperrors(c, s, 1);
                return 0;
            }
            for (int32_t i = 0; i < calpnitems(c, units); ++i)
                calpinsert(c, all, -2, calpitem(c, units, i));
            calpdestroy(c, units);
            return 0;
        });
    // With nothing to export the command ends here without opening the file, so an existing one
    // keeps its contents.
    if (collected || calpnitems(c, all) == 0) {
        calpdestroy(c, all);
        return collected ? 1 : deikpextra(c, s, k.list);
    }
    // The sort returns a list of its own, so the collecting list can go at once; sorted is
    // released at the end.
    ca_list *sorted = deppusort(c, all);
    calpdestroy(c, all);
    if (!sorted)
        return 1;
    uint32_t result = dei_show(c, in, EXPORTING_UNITS, {path.c_str()});
    // Not tried when the message failed, which leaves an existing file as it was.
    if (!result && !(out.f = std::fopen(path.c_str(), "w")))
        result = dei_fail(c, EXPORT_OPEN, path);
    for (int32_t i = 0; !result && i < calpnitems(c, sorted); ++i) {
        auto *u = reinterpret_cast<dep_progunit *>(calpitem(c, sorted, i));
        const std::string text = source_of(c, u), un = dea_unit_name(c, u, 29);
        if (text.empty()) {
            if (!quiet)
                result = dei_show(c, in, EXPORT_NO_SOURCE, {un.c_str()});
            // A failed message is noticed by the loop's own test of result, so continue is enough
            // here.
            continue;
        }
        const std::string kn = dei_kind_name(c, s, dep_unit_kind(u));
        result = dei_show(c, in, EXPORTED_UNIT, {kn.c_str(), un.c_str()});
        if (!result && (std::fputs("\n\n", out.f) < 0 || std::fputs(text.c_str(), out.f) < 0))
            result = dei_fail(c, EXPORT_OPEN, path);
    }
    calpdestroy(c, sorted);
    return result ? 1 : deikpextra(c, s, k.list);
}

namespace {

// As with the other codes, the value tells an error from a message only through the call:
// 0x19046202 is both GENERATE_NO_CODE and GENERATING.
enum : uint32_t {
    GENERATE_FILE = 0x19046201u,
    GENERATE_NO_CODE = 0x19046202u,
    GENERATE_SPEC_OR_BODY = 0x19046203u,
    GENERATE_NO_UNIT = 0x19046204u,
    GENERATE_OPEN = 0x19046205u,
    GENERATE_SYMBOL = 0x19046206u,
    GENERATE_SYMBOL_NAME = 0x19046207u,
    GENERATE_NO_LIBRARY = 0x19046208u,
    GENERATE_LIB_NAME = 0x19046209u,
    GENERATING = 0x19046202u,
    STEP_CREATE = 0x19046203u,
    STEP_INSERT = 0x19046204u,
    STEP_COMPILE = 0x19046205u,
    STEP_SAVE = 0x19046206u,
    STEP_CLOSE = 0x19046207u,
};

std::string with_extension(const std::string &path, const char *extension)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A point counts only inside the last path part and not as its first character: "gen/lib.v"
    // stays as it is, while "a.b/lib" and "gen/.lib" get the extension.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
        return path;
    return path + "." + extension;
}

// The run-time library: the open library's units copied into a fresh library file, compiled
// and saved there by command lines of the session's texts, then moved to the target.
uint32_t generate_library(ca_context *c, dep_session *s, dei_instance *in, dei_consumed &k, dei_kwparam *lib)
{
    dep_symbol_name *n = dei_first_name(c, lib);
    if (!n) {
        caxer0push(c, GENERATE_LIB_NAME);
        return 1;
    }
    dep_namespace *ns = dei_path_namespace(c, s, n);
    const std::string leaf = dei_name_text(c, n, 0x4 | 0x80);
    dep_open_library *open = ns ? depns04ollfind(c, ns, leaf.c_str()) : nullptr;
    if (!open)
        return dei_fail(c, GENERATE_NO_LIBRARY, dei_name_text(c, n, 0x10));
    // Without a file keyword the library's own name, plus "qrx", names the target.
    std::string target = leaf;
    if (dei_kwparam *file = k.take(17)) {
        dep_symbol_name *f = dei_first_name(c, file);
        if (!f) {
            caxer0push(c, GENERATE_FILE);
            return 1;
        }
        target = dei_name_text(c, f, 0x10);
    }
    target = with_extension(target, "qrx");
    if (target.size() > 255)
        return dei_fail(c, GENERATE_OPEN, target);
    if (dei_show(c, in, GENERATING, {target.c_str()}))
        return 1;
    // All the work is done on this temporary file, so the target is touched only by the rename
    // after each step has succeeded.
    char *temporary = nullptr;
    if (deplitmpnam(c, s, "qrl", &temporary, 1) || !temporary)
        return 1;
    const std::string path = temporary;
    dep_free(c, temporary);
    // The command lines refer to the new library by its file name without directory and extension:
    // "tmp/x1.qrl" gives "x1".
    std::string base = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    base = base.substr(0, base.find_last_of('.'));
    std::string incremental;
    if (dei_kwparam *p = k.take(106)) {
        deikw_request w{};
        w.mask = 0x2;
        if (deikwget(c, s, p->entry, &w) == 0 && w.text) {
            // The keyword's own text goes into the compile line, at most 31 characters of it;
            // without the keyword nothing is put there.
            incremental = std::string(w.text).substr(0, 31);
            dep_free(c, w.text);
        }
    }
    deiin_request q{};
    q.mask = 0x40000;
    deiinget(c, in, &q);
    // Remembered so that the setting can be put back after the lines have run. The same request
    // serves to read, set and restore, since its mask does not change.
    const int32_t was_quiet = q.quiet;
    q.quiet = 1;
    deiinset(c, in, &q);
    // The library's own namespace, by the name it has (quoted in the line).
    const std::string library = open->ns->name ? open->ns->name : leaf;
    // The steps hold pointers into path, library, base and incremental, so these strings must not
    // change until the loop is done. The order is fixed too: each line works on the library that
    // the first one creates.
    const struct {
        uint32_t format;
        std::vector<const char *> texts;
    } steps[] = {
        {STEP_CREATE, {path.c_str()}},
        {STEP_INSERT, {library.c_str(), "/", base.c_str()}},
        {STEP_COMPILE, {base.c_str(), incremental.c_str()}},
        {STEP_SAVE, {base.c_str()}},
        {STEP_CLOSE, {base.c_str()}},
    };
    uint32_t result = 0;
    for (const auto &step : steps) {
        const std::string format = dep_message_text(c, s, step.format, 0);
        const std::string line =
            dep_format(format.c_str(), step.texts.data(), static_cast<int32_t>(step.texts.size()), nullptr, 0);
        // A missing message text or a line over 511 characters stops the run before that line is
        // interpreted.
        if (format.empty() || line.size() > 511) {
            result = dei_fail(c, GENERATE_OPEN, target);
            break;
        }
        const uint32_t ran = deiininterpret(c, in, line.c_str(), 1);
        // Both 0 and 2 let the next step run; any other result ends the sequence.
        if (ran != 0 && ran != 2) {
            result = 1;
            break;
        }
    }
    if (!result && scabrename(c, path.c_str(), target.c_str()))
        result = 1;
    // After a failed step or rename the temporary file is removed, so that it is not left behind.
    if (result)
        std::remove(path.c_str());
    // Reached after success and failure alike, because the loop breaks instead of returning.
    q.quiet = was_quiet;
    deiinset(c, in, &q);
    return result ? 1 : deikpextra(c, s, k.list);
}

// The C image of one compiled unit: its code as C data under a symbol of the user's choice.
uint32_t generate_image(ca_context *c, dep_session *s, dei_instance *in, dei_consumed &k, dei_kwparam *symbol)
{
    dep_symbol_name *sn = dei_first_name(c, symbol);
    if (!sn) {
        caxer0push(c, GENERATE_SYMBOL_NAME);
        return 1;
    }
    const std::string table = dei_name_text(c, sn, 0x10);
    dei_kwparam *file = k.take(17);
    dep_symbol_name *f = file ? dei_first_name(c, file) : nullptr;
    if (!f) {
        caxer0push(c, GENERATE_FILE);
        return 1;
    }
    const std::string path = with_extension(dei_name_text(c, f, 0x10), "c");
    const bool specification = k.take(44) != nullptr, body = k.take(7) != nullptr;
    // Equal values mean both words or neither; exactly one is needed, since the image holds the
    // code of a single unit.
    if (specification == body) {
        caxer0push(c, GENERATE_SPEC_OR_BODY);
        return 1;
    }
    dei_kwparam *kind = nullptr;
    // Takes only the first kind found in array order; a second kind keyword stays on the line and
    // reaches deikpextra.
    for (uint32_t n : kUnitKeywords)
        if (!kind)
            kind = k.take(n);
    dep_symbol_name *un = kind ? dei_first_name(c, kind) : nullptr;
    uint32_t kinds = 0;
    if (!un || deikpputype(c, s, kind, specification, body, &kinds)) {
        // deikpputype may have pushed an error already, in which case that one is kept.
        if (!caxernerrors(c))
            caxer0push(c, GENERATE_NO_UNIT);
        return 1;
    }
    const std::string name = dei_name_text(c, un, 0x4 | 0x80);
    dep_progunit *u = deppufind(s, name.c_str(), kinds);
    if (!u)
        return dei_fail(c, GENERATE_NO_UNIT, name);
    deppu_request r{};
    r.mask1 = 0x10;
    // A unit without compiled code is refused here, before the output file is opened and an
    // existing one emptied.
    if (deppuget(c, u, &r) || !r.compiled)
        return dei_fail(c, GENERATE_NO_CODE, name);
    if (dei_show(c, in, GENERATING, {path.c_str()}))
        return 1;
    FILE *out = std::fopen(path.c_str(), "w");
    if (!out)
        return dei_fail(c, GENERATE_OPEN, path);
    // Starts at 5; without keyword 79 it becomes 7, and keyword 80 adds 0x80, giving 0x87 when 79
    // is absent.
    int32_t flags = 0x1 | 0x4;
    if (!k.take(79))
        flags |= 0x2;
    if (k.take(80))
        flags |= 0x80;
    const int32_t written = plipcf(s, nullptr, r.compiled, out, table.c_str(), flags);
    // Buffered output may fail to reach the disk only at the close, so its result counts as much
    // as that of plipcf. The file is closed even when writing failed.
    const bool closed = std::fclose(out) == 0;
    if (written || !closed)
        return dei_fail(c, GENERATE_OPEN, path);
    return deikpextra(c, s, k.list);
}

} // namespace

// Runs the generate command. Keyword 22 selects the run-time library; otherwise keyword 78 has to
// give the symbol for the C image.
uint32_t decgeexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    dep_session *s = deiinqrocx(in);
    dei_consumed k(c, s, args);
    if (!k.list)
        return 1;
    if (dei_kwparam *lib = k.take(22))
        return generate_library(c, s, in, k, lib);
    dei_kwparam *symbol = k.take(78);
    if (!symbol) {
        caxer0push(c, GENERATE_SYMBOL);
        return 1;
    }
    return generate_image(c, s, in, k, symbol);
}
