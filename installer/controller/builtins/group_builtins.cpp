// The file-group built-ins: groups made and filled, their space added up, the file actions of
// the installation model run over their components, map files written and read back, and the
// destinations of their files and directories listed.
#include "controller_builtins.h"

#include "held_folders.h"
#include "sequencer_internal.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

namespace {

// Turns script calls on file groups into work on their components. The six file actions and
// transfer meet in run_actions, and the two listings meet in group_listing; both walk a group by
// setting its position first and then fetching components until null comes back. That position is
// kept with the group, so one walk must end before another starts on the same group. The parser's
// statement kind decides the direction of a walk, while overwrite_mode and user_action read the
// script's settings for the calls that need them. Map files go the other way round: write_map
// prints groups to a file, and all_groups parses one into a scratch namespace and copies the
// groups out.
constexpr uint32_t kDeinstallKind = 3;

std::string text_of(yvmmctx *context, void *string)
{
    // Null and the pointer value 1 both count as no string and give an empty text, so callers can
    // test for empty() alone.
    const char *text = string && string != reinterpret_cast<void *>(1) ? yvsgrd(context, string) : nullptr;
    return text ? text : "";
}

uint32_t kind_of(const Call &call)
{
    // kExecute does not say which kind of statement is running, so yvpsgc is asked in that case;
    // every other kind is returned as it is.
    uint32_t kind = yvpsgt(call.context, call.parser);
    return kind == kExecute ? yvpsgc(call.context, call.parser) : kind;
}

// A component is selected without a filter, with an empty tag, or with the filter's tag.
bool selected(const Call &call, void *component, const std::string *filter)
{
    // No filter and an empty filter differ: without one, tagged components pass too, while an
    // empty filter is still compared with each tag that is not empty.
    if (!filter)
        return true;
    std::string tag = text_of(call.context, yvcmgg(call.context, component));
    return tag.empty() || yvtxsm(tag.c_str(), filter->c_str(), 65535);
}

// Callers check the type of what comes back before unpacking it, as the name may be unbound or
// hold something other than a string.
yvvl global_lookup(const Call &call, yvnsspace *space, const char *name)
{
    return yvnslu(call.context, space, yvvrmk(call.context, space, name));
}

// Makes a group from a name and an optional product. The source directory is the product home if
// the record has one, else the current directory; the location comes from the product if one was
// given, else from the record.
VANTREL_ENTRY(make_group)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    yvinrecord *record = call.record();
    void *name = yvvrmk(context, space, call.text(0).c_str());
    void *source = yvsgcp(context, record->product_home ? record->product_home : record->current_directory);
    yvvl product = count > 1 ? call.argument(1) : nullptr;
    void *location = yvsgcp(context, product ? yvpdgl(context, product) : yvingq(context, record));
    // Name, source and location must all exist before the group is made. A null product is allowed
    // and means that the script passed none.
    void *group = name && source && location ? yvgpmk(context, name, source, location, product) : nullptr;
    if (!group)
        return yvvlmf(context);
    return call.anchor(yvvlmg(context, group));
}

// Builds a component from arguments 1 to 4 (three strings and a number) and hangs it on the group
// in argument 0. The group is changed in place, so success returns no value.
VANTREL_ENTRY(add_component)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    void *component = yvcmmd(context, yvsgcp(context, yvvlgd(context, call.argument(1))),
                             yvsgcp(context, yvvlgd(context, call.argument(2))),
                             yvsgcp(context, yvvlgd(context, call.argument(3))),
                             yvnmcp(context, yvvlgd(context, call.argument(4))));
    if (!component)
        return yvvlmf(context);
    yvgpac(context, space, yvvlgd(context, call.argument(0)), component);
    return nullptr;
}

// Adds up the space the given groups need. Each group may be followed by one string that filters
// it, so sum(g1, "tag", g2) takes g1 with the filter "tag" and then g2 with none. No arguments at
// all give an empty total.
VANTREL_ENTRY(sum)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    void *total = yvvmmk(context);
    if (!total)
        return yvvlmf(context);
    int32_t mode = overwrite_mode(call);
    // The script's QUENDAL_HOME decides the volume if it is a string; otherwise the record's home
    // does.
    yvvl home = global_lookup(call, space, "QUENDAL_HOME");
    void *volume = yvvltp(home) == YVVL_STRING ? yvvlgd(context, home) : call.record()->home;
    for (int32_t i = 0; i < count; ++i) {
        // A string that does not directly follow a group lands here as well, for instance a
        // leading string or the second of two in a row. The running total is not anchored yet, so
        // it has to be freed by hand on this path and the next.
        if (!call.is(i, YVVL_GROUP)) {
            yvvmds(context, total);
            return call.raise("TYPE_MISMATCH", 1704);
        }
        void *group = yvvlgd(context, call.argument(i));
        void *filter = nullptr;
        // The pre-increment consumes the filter, so the loop's own step moves on to the argument
        // after it.
        if (i + 1 < count && call.is(i + 1, YVVL_STRING))
            filter = yvvlgd(context, call.argument(++i));
        void *map = yvgpgs(context, space, group, filter, volume, mode);
        if (!map) {
            yvvmds(context, total);
            return yvvlmf(context);
        }
        // The addition yields a new map. Both operands are destroyed before the result is tested,
        // so the overflow exit has nothing left to free.
        void *added = yvvmpl(context, total, map);
        yvvmds(context, total);
        yvvmds(context, map);
        if (!added)
            return call.raise("OVERFLOW", 1705);
        total = added;
    }
    return call.anchor(yvvlmm(context, total));
}

enum class Action { copy, replicate, move, remove, lock, unlock };

// Runs one action over the components of the group in argument 0. The first failure ends the walk
// and is reported with the component's own text; nothing here undoes what was done for earlier
// components. Success returns no value.
yvvl run_actions(const Call &call, Action action)
{
    yvmmctx *context = call.context;
    if (yvvl stop = call.stopped())
        return stop;
    void *group = yvvlgd(context, call.argument(0));
    std::string filter_text;
    const std::string *filter = nullptr;
    std::string shared_home, home;
    if (action == Action::replicate) {
        yvvl shared = global_lookup(call, call.space, "SHARED_QUENDAL_HOME");
        yvvl own = global_lookup(call, call.space, "QUENDAL_HOME");
        shared_home = yvvltp(shared) == YVVL_STRING ? text_of(context, yvvlgd(context, shared)) : "";
        home = yvvltp(own) == YVVL_STRING ? text_of(context, yvvlgd(context, own)) : "";
        // The argument count tells the forms of replicate apart: 2 is group and filter, 3 is
        // group, shared home and home, 4 is group, filter, shared home and home. The homes are
        // therefore read from the end: indexes 1 and 2 with three arguments, 2 and 3 with four.
        if (call.count == 2 || call.count == 4) {
            filter_text = call.text(1);
            filter = &filter_text;
        }
        if (call.count >= 3) {
            shared_home = call.text(call.count - 2);
            home = call.text(call.count - 1);
        }
    } else if (action != Action::lock && action != Action::unlock && call.count > 1) {
        // Lock and unlock never reach this branch, so they work on the whole group even if a
        // second argument is present.
        filter_text = call.text(1);
        filter = &filter_text;
    }
    // A deinstallation walks the group from its end, so that entries are handled in the opposite
    // order to an installation.
    bool backwards = kind_of(call) == kDeinstallKind;
    if (backwards)
        yvgprr(context, group);
    else
        yvgprf(context, group);
    Permissions allowed = permissions(call);
    int32_t mode = overwrite_mode(call);
    int32_t installing = user_action(call, "install"), removing = user_action(call, "deinstall");
    void *source_directory = yvgpgb(context, group), *location = yvgpgo(context, group);
    yvvl product = yvgpgr(context, group);
    yvinsession *session = call.session();
    size_t components = 0;
    // A group's copy is one run of file actions: each folder it reads or writes is looked up once.
    std::optional<HollvardFolderRun> run;
    // The run object lives until the function returns, so every exit below ends it, failures
    // included. For the other actions it stays empty.
    if (action == Action::copy || action == Action::replicate)
        run.emplace();
    for (void *component = yvgpyd(context, group); component; component = yvgpyd(context, group)) {
        // Counted before the filter is applied: a filter that matches nothing is no error, whereas
        // a group without any component is one for copy and replicate.
        ++components;
        if (!selected(call, component, filter))
            continue;
        std::string source = text_of(context, yvcmgs(context, component));
        std::string destination = text_of(context, yvcmgd(context, component));
        int32_t status = 0;
        uint32_t message = 0;
        std::string argument = source;
        switch (action) {
        case Action::copy:
            status = yvsicp(context, session, call.space, component, source_directory, location, product,
                            allowed.no_prompt, allowed.ignore, allowed.process, installing, mode, call.line);
            // A component may have no source. It then gets a message number of its own and is
            // named by its destination, since an empty argument would tell the user nothing.
            message = source.empty() ? 1720 : 1721;
            argument = source.empty() ? destination : source;
            break;
        case Action::replicate:
            status = yvsirp(context, session, call.space, component, source_directory, location, product,
                            shared_home.c_str(), home.c_str(), allowed.no_prompt, allowed.ignore, allowed.process,
                            installing, mode, call.line);
            message = 1722;
            argument = source.empty() ? destination : source;
            break;
        case Action::move:
            status = yvsimv(context, session, call.space, call.stream, component, source_directory, location,
                            allowed.no_prompt, allowed.ignore, allowed.process, installing, mode, call.line);
            message = 1723;
            break;
        case Action::remove:
            status = yvsirm(context, session, call.stream, call.space, component, allowed.no_prompt, allowed.ignore,
                            allowed.process, removing, call.line);
            message = source.empty() ? 1724 : 1725;
            argument = source.empty() ? destination : source;
            break;
        case Action::lock:
        case Action::unlock:
            status = yvsigp(context, session, nullptr, call.space, component, action == Action::lock,
                            allowed.no_prompt, allowed.ignore, allowed.process);
            message = action == Action::lock ? 1726 : 1727;
            break;
        }
        // A refused place is named with the entry's destination beside its source.
        if (status == 12 && !source.empty() && action != Action::remove)
            argument = source + " to " + destination;
        // Any code but 0 stops the walk here, so the components that follow are not touched.
        if (status != 0)
            return call.fail(status, message, argument);
        // A copy can take long, so a stop is honoured between two components. The other actions
        // check for it only once, before they start.
        if (action == Action::copy || action == Action::replicate)
            if (yvvl stop = call.stopped())
                return stop;
    }
    // A group that holds no file at all is a map cut short, not an installation of nothing.
    if (components == 0 && (action == Action::copy || action == Action::replicate))
        return call.fail(22, 1719, text_of(context, yvgpgn(context, group)));
    return nullptr;
}

VANTREL_ENTRY(copy)
{
    VANTREL_CALL;
    return run_actions(call, Action::copy);
}

VANTREL_ENTRY(replicate)
{
    VANTREL_CALL;
    return run_actions(call, Action::replicate);
}

VANTREL_ENTRY(move)
{
    VANTREL_CALL;
    return run_actions(call, Action::move);
}

VANTREL_ENTRY(remove_builtin)
{
    VANTREL_CALL;
    return run_actions(call, Action::remove);
}

VANTREL_ENTRY(lock)
{
    VANTREL_CALL;
    return run_actions(call, Action::lock);
}

VANTREL_ENTRY(unlock)
{
    VANTREL_CALL;
    return run_actions(call, Action::unlock);
}

// Chooses between copy and move by a boolean in argument 1 and then runs as that action. Anything
// but a true boolean there means move.
VANTREL_ENTRY(transfer)
{
    bool copying = count > 1 && yvvltp(arguments[1]) == YVVL_BOOLEAN &&
                   yvblit(context, uintptr_t(yvvlgd(context, arguments[1])));
    // Argument 1 is left out so that a filter moves to index 1, where run_actions expects it: (g,
    // true, "tag") becomes (g, "tag") and runs as a copy. The vector must outlive the call object,
    // which points into its storage.
    std::vector<yvvl> rest{arguments[0]};
    for (int32_t i = 2; i < count; ++i)
        rest.push_back(arguments[i]);
    vantrel::Call call{context, parser, space, stream, line, int32_t(rest.size()), rest.data()};
    return run_actions(call, copying ? Action::copy : Action::move);
}

// Splits the file name and opens it for writing: 0 and the stream, or the code.
int32_t open_for_writing(const Call &call, void *name, yvflstream **file)
{
    char drive[1100] = "", directory[1100] = "", base[1100] = "", extension[1100] = "";
    // If the name cannot be split, the function returns before it touches *file, so callers must
    // set the stream to null beforehand.
    if (int32_t status = yvsiup(call.context, call.space, name, "", "", drive, directory, base, extension, nullptr))
        return status;
    return yvflow(file, drive, directory, base, extension);
}

// Writes the groups of a list to a map file in two passes: the first finds column widths that fit
// all groups, the second prints with them, so that the columns line up through the whole file.
VANTREL_ENTRY(write_map)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    uint16_t widths[1 + YVCM_COLUMNS + 1] = {};
    yvgpcl(context, widths);
    std::vector<void *> groups;
    for (void *cell = yvvlgd(context, call.argument(0)); cell && !yvlsmt(context, cell);
         cell = yvlscd(context, cell)) {
        yvvl element = yvlsca(context, cell);
        // The types are checked before the file is opened, so a list with a wrong element leaves
        // an existing file as it was.
        if (yvvltp(element) != YVVL_GROUP)
            return call.raise("TYPE_MISMATCH", 1707);
        uint16_t own[1 + YVCM_COLUMNS + 1] = {};
        yvgpwl(context, element, own, 1);
        // Keeps the larger width of each column: with 9 so far and 12 in this group, the column
        // becomes 12.
        for (size_t i = 0; i < sizeof own / sizeof own[0]; ++i)
            widths[i] = own[i] > widths[i] ? own[i] : widths[i];
        groups.push_back(element);
    }
    yvflstream *file = nullptr;
    int32_t status = open_for_writing(call, yvvlgd(context, call.argument(1)), &file);
    if (status == 0)
        status = yvgpcw(context, file, widths);
    for (size_t i = 0; status == 0 && i < groups.size(); ++i)
        status = yvgpwr(context, file, groups[i], widths, 1);
    // The stream is closed even after a failed write. The earlier code wins, and the code of the
    // close counts only if everything before it succeeded.
    if (file) {
        int32_t closed = yvflcl(file);
        status = status ? status : closed;
    }
    return status ? call.fail(status, 1728, call.text(1)) : nullptr;
}

// The GROUP values bound in the namespace itself, each copied into the calling namespace, put
// in front of the list one by one.
yvvl collect_groups(const Call &call, yvnsspace *from)
{
    std::vector<yvvl> found;
    yvnsrs(call.context, from);
    while (void *value = yvnsyd(call.context, from, 1))
        if (yvvltp(value) == YVVL_GROUP) {
            // The copy belongs to the calling namespace and not to the one being read, because
            // all_groups destroys its scratch namespace as soon as the list is made.
            void *copy = yvgpcp(call.context, call.space, value);
            if (copy)
                found.insert(found.begin(), call.anchor(yvvlmg(call.context, copy)));
        }
    return call.list(found);
}

// Frees a namespace together with its contents. Groups need their own destructor, hence the test
// on each value. Once all_groups has made its scratch namespace, each of its exits must come
// through here.
void destroy_scratch(yvmmctx *context, yvnsspace *space)
{
    yvnsds(
        context, space, [](yvmmctx *c, void *v) { yvsgds(c, v); },
        [](yvmmctx *c, void *v) {
            if (yvvlig(c, v))
                yvgpds(c, v);
            else
                yvvlds(c, v);
        });
}

// Without arguments, lists the groups bound in the calling namespace. With a product registration,
// finds that product's map file, parses it and lists the groups it defines; a second argument
// names the one directory to look under.
VANTREL_ENTRY(all_groups)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (count == 0)
        return collect_groups(call, space);
    yvinrecord *record = call.record();
    yvvl registration = call.argument(0);
    if (yvvltp(registration) != YVVL_REGISTRY)
        return call.raise("ARGUMENT_MISMATCH", 1708);
    const uint32_t *mode = yvnmrd(context, yvrdgim(context, registration));
    // The mode number picks the registrations to search: 0 local, 1 shared, 2 configuration. A
    // missing or different number leaves chosen null and is refused.
    yvnsspace *chosen = !mode ? nullptr
                        : *mode == 0 ? record->local_mode
                        : *mode == 1 ? record->shared_mode
                        : *mode == 2 ? record->configuration_mode
                                     : nullptr;
    if (!chosen)
        return call.raise("ARGUMENT_MISMATCH", 1708);
    std::string name = text_of(context, yvrdgn(context, registration));
    std::string file = text_of(context, yvrdgf(context, registration));
    // The product has to be registered only when the homes are searched. A directory given by the
    // script skips this check.
    if (count < 2 && !yvnslu(context, chosen, yvvrmk(context, chosen, name.c_str())))
        return call.raise("UNREGISTERED_PRODUCT", 1709);
    std::vector<std::string> bases;
    if (count >= 2) {
        bases.push_back(call.text(1));
    } else {
        // The shared home is tried before the product's own home, and the first one that holds the
        // map wins. A home that is not a string is left out of the search.
        yvvl shared = global_lookup(call, space, "SHARED_QUENDAL_HOME");
        yvvl home = global_lookup(call, space, "QUENDAL_HOME");
        if (yvvltp(shared) == YVVL_STRING)
            bases.push_back(text_of(context, yvvlgd(context, shared)));
        if (yvvltp(home) == YVVL_STRING)
            bases.push_back(text_of(context, yvvlgd(context, home)));
    }
    std::string used;
    for (const std::string &base : bases) {
        std::string path = base + "\\zqninst\\" + file + ".map";
        int32_t there = 0;
        // An empty base is skipped, as its path would begin with a backslash and so point at the
        // root of the current drive. With the base C:\q and the file app, the path tested is
        // C:\q\zqninst\app.map.
        if (!base.empty() && yvsdex(path.c_str(), &there) == 0 && there) {
            used = base;
            break;
        }
    }
    // The kind of failure depends on who chose the place: a directory from the script raises a
    // signal, while an unsuccessful search of the homes is reported as a failure that names the
    // file.
    if (used.empty())
        return count >= 2 ? call.raise("LEXICAL_ERROR", 1708) : call.fail(22, 1729, file);
    // The map is parsed into a namespace of its own, so that collect_groups finds the map's groups
    // there and not those the script has already bound.
    yvnsspace *scratch = yvnsmk(context, space, 57);
    if (!scratch)
        return yvvlmf(context);
    std::string directory = used + "\\zqninst\\";
    yvlxlexer *lexer = yvlxmk(context, record->atoms, nullptr, scratch, 0, 0, "", directory.c_str(), file.c_str(), "map");
    if (!lexer) {
        destroy_scratch(context, scratch);
        return count >= 2 ? call.raise("LEXICAL_ERROR", 1708) : call.fail(22, 1729, file);
    }
    void *base = yvsgmk(context, used.c_str());
    void *location = yvsgmk(context, "zqninst");
    // This call reports success as 1, unlike the status codes elsewhere in these functions, where
    // 0 is success.
    int32_t read = yvpsgp(context, lexer, base, location, nullptr, nullptr, 0);
    yvlxds(context, lexer);
    yvsgds(context, base);
    yvsgds(context, location);
    // The groups are copied out while the scratch namespace still exists; destroying it first
    // would leave nothing to collect.
    yvvl result = read == 1 ? collect_groups(call, scratch) : call.fail(3, 1729, file);
    destroy_scratch(context, scratch);
    return result;
}

VANTREL_ENTRY(group_name)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    return call.string(text_of(context, yvgpgn(context, yvvlgd(context, call.argument(0)))));
}

// The destinations of the group's files (components with a source) or directories.
yvvl group_listing(const Call &call, bool directories)
{
    yvmmctx *context = call.context;
    if (yvvl stop = call.stopped())
        return stop;
    void *group = yvvlgd(context, call.argument(0));
    std::string filter_text = call.count > 1 ? call.text(1) : "";
    const std::string *filter = call.count > 1 ? &filter_text : nullptr;
    // The directions are swapped compared with run_actions because each path is put in front of
    // the list. Outside a deinstallation, entries A, B, C are visited as C, B, A and listed as A,
    // B, C, the order in which an action handles them.
    if (kind_of(call) == kDeinstallKind)
        yvgprf(context, group);
    else
        yvgprr(context, group);
    std::vector<yvvl> found;
    for (void *component = yvgpyd(context, group); component; component = yvgpyd(context, group)) {
        if (!selected(call, component, filter))
            continue;
        char drive[1100] = "", directory[1100] = "", name[1100] = "", extension[1100] = "";
        void *source = yvcmgs(context, component);
        std::string source_text = text_of(context, source);
        // An entry without a source is not split, so its four parts stay empty, and this is what
        // marks it as a directory below.
        int32_t status = source_text.empty() ? 0
                                              : yvsiup(context, call.space, source, "", "", drive, directory, name,
                                                       extension, nullptr);
        if (status != 0)
            return call.fail(status, 1719, source_text);
        bool all_empty = !drive[0] && !directory[0] && !name[0] && !extension[0];
        // A source such as bin\a.dll leaves a name behind, so all_empty is false: group_files
        // keeps the entry and group_directories passes over it.
        if (all_empty != directories)
            continue;
        char path[1100] = "";
        status = yvsidf(context, call.space, component, yvgpgb(context, group), yvgpgo(context, group), path);
        if (status != 0)
            return call.fail(status, 1719, source_text);
        found.insert(found.begin(), call.string(path));
    }
    return call.list(found);
}

VANTREL_ENTRY(group_files)
{
    VANTREL_CALL;
    return group_listing(call, false);
}

VANTREL_ENTRY(group_directories)
{
    VANTREL_CALL;
    return group_listing(call, true);
}

}  // namespace

// Turns the script's overwrite_mode into the number that the sum and file action calls take:
// "always" is 1, "update" 2, "never" 3. An unset variable counts as "always"; a value that is no
// atom, or an atom with another name, gives 0.
int32_t overwrite_mode(const Call &call)
{
    yvvl value = yvnslu(call.context, call.space, yvvrmk(call.context, call.space, "overwrite_mode"));
    if (!value)
        return 1;
    if (yvvltp(value) != YVVL_ATOM)
        return 0;
    // Atoms are compared through the record's atom table, so without a record no name can match
    // and the result is 0.
    if (call.record() && yvameq(call.context, yvvlgd(call.context, value), yvammk(call.context, call.record()->atoms, "always")))
        return 1;
    if (call.record() && yvameq(call.context, yvvlgd(call.context, value), yvammk(call.context, call.record()->atoms, "update")))
        return 2;
    if (call.record() && yvameq(call.context, yvvlgd(call.context, value), yvammk(call.context, call.record()->atoms, "never")))
        return 3;
    return 0;
}

// Tells whether the session's user_action is the given atom. The lookup starts in the record's
// global namespace, not in the caller's. No record, an unset variable or a value of another type
// all give false.
bool user_action(const Call &call, const char *atom)
{
    yvinrecord *record = call.record();
    if (!record)
        return false;
    yvvl value = yvnslu(call.context, record->global, yvvrmk(call.context, record->global, "user_action"));
    return yvvltp(value) == YVVL_ATOM &&
           yvameq(call.context, yvvlgd(call.context, value), yvammk(call.context, record->atoms, atom));
}

// The keys are the names used in scripts and can differ from the function's name, as with remove
// and remove_builtin.
void group_entries(Entries &entries)
{
    entries["make_group"] = make_group;
    entries["add_component"] = add_component;
    entries["sum"] = sum;
    entries["transfer"] = transfer;
    entries["copy"] = copy;
    entries["replicate"] = replicate;
    entries["move"] = move;
    entries["remove"] = remove_builtin;
    entries["lock"] = lock;
    entries["unlock"] = unlock;
    entries["write_map"] = write_map;
    entries["all_groups"] = all_groups;
    entries["group_name"] = group_name;
    entries["group_files"] = group_files;
    entries["group_directories"] = group_directories;
}

}  // namespace vantrel
