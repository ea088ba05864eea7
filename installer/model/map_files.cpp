// Map files through the yvdxm* operations: a product's file groups with their components, read
// by the map reader, reached by group name, subgroup and index, and written back under the
// "#Name" title. A save refuses a file changed on disk since (1006, message 2689).
#include "distribution_files.h"
#include "model_internal.h"

#include <memory>

using namespace pendrax_model;

// Keeps a map file open as an editable table: yvdxml reads it into a handle, the calls in between
// look at or alter its rows, yvdxms writes it back and yvdxmr frees it. A caller holds no pointer
// to a row; the row calls find theirs again from group name, subgroup and index through reach.
// Edits touch only the groups in memory and set changed, which decides whether yvdxms writes at
// all. The handle also keeps the file's time from loading, against which a save checks the disk.
// Failures come back as a status, or a null handle from yvdxml, together with a message number.
struct yvdxmhandle : TableFile {
    // Kept from loading, because yvdxms must measure the columns and write the rows under the same
    // flags.
    uint32_t writer_flags = 0;
    void *groups = nullptr;  // refers to the groups; the namespace owns them
    using TableFile::TableFile;
    // Runs before the TableFile part is torn down, so context can still be used here. It is also
    // reached with groups still null, when yvdxml gives up before the reader has run.
    ~yvdxmhandle()
    {
        yvbids(context, groups, nullptr);
    }
    // The first group of that name wins, though the walk goes on to the end of the list. The walk
    // has no cursor of its own here, so calling this inside another walk over groups would disturb
    // that one.
    void *group(const char *name)
    {
        if (!name)
            return nullptr;
        yvbirf(context, groups);
        void *found = nullptr;
        while (void *at = yvbiyd(context, groups))
            if (!found && same_name(variable_text(context, yvgpgn(context, at)), name))
                found = at;
        return found;
    }
};

namespace {

// First step of the calls that name a group. A null handle gives 1013; an unknown or null name
// gives 1014. Only on 0 may the caller use *group.
int32_t reach_group(yvdxmhandle *handle, const char *name, void **group, char **message)
{
    if (!handle) {
        say(message, 2672);
        return 1013;
    }
    if (!(*group = handle->group(name))) {
        say(message, 2673);
        return 1014;
    }
    return 0;
}

// Finds one row in two steps, the group and then the index within the subgroup, and passes on the
// status of reach_group if that fails. A null subgroup is looked up as the empty one. No such row
// gives 1015, and *component is then null.
int32_t reach(yvdxmhandle *handle, const char *group_name, const char *subgroup, uint16_t index, void **component,
              char **message)
{
    void *group;
    if (int32_t status = reach_group(handle, group_name, &group, message))
        return status;
    void *wanted = yvsgmk(handle->context, subgroup ? subgroup : "");
    *component = wanted ? yvgpix(handle->context, group, wanted, index) : nullptr;
    // The string served only as a search key, so it is given back whether or not a row was found.
    yvsgds(handle->context, wanted);
    if (!*component) {
        say(message, 2674);
        return 1015;
    }
    return 0;
}

// A missing value is no error: the status is 0 and *text stays null, so callers must check the
// pointer as well as the status. Otherwise the caller gets a copy of its own, or 1008 if none
// could be made.
int32_t hand(const char *value, char **text, char **message)
{
    *text = nullptr;
    if (!value)
        return 0;
    if (!(*text = handed_copy(value))) {
        say(message, 2641);
        return 1008;
    }
    return 0;
}

int32_t hand_flag(uint32_t flag, char **text, char **message)
{
    return hand(flag ? "TRUE" : "FALSE", text, message);
}

// Null and any text that does not match TRUE count as false, so a flag setter given "yes" clears
// the flag instead of reporting an error.
bool says_true(const char *text)
{
    return text && same_name(text, "TRUE");
}

}  // namespace

extern "C" {

yvdxmhandle *yvdxml(const char *path, char **message, uint32_t writer_flags)
{
    yvmmctx *context = module_context();
    if (!context || !path) {
        say(message, 2671);
        return nullptr;
    }
    // The unique_ptr frees the half-built handle on each early return; only release() at the end
    // passes it to the caller.
    return guarded<yvdxmhandle *>(message, nullptr, [&]() -> yvdxmhandle * {
        auto handle = std::make_unique<yvdxmhandle>(context, local_path(path));
        handle->writer_flags = writer_flags;
        if (!handle->open()) {
            say(message, 2671);
            return nullptr;
        }
        // The time is taken before the rows are read, so a change made to the file during the read
        // shows up as a difference when saving.
        if (!file_time(handle->path, &handle->time)) {
            say(message, 2640);
            return nullptr;
        }
        void *drive = yvsgmk(context, handle->parts.drive.c_str());
        void *directory = yvsgmk(context, handle->parts.directory.c_str());
        // Platform 0 lets the reader work out the platform itself. It copies the drive and
        // directory for each group, which is why both strings are given back below whatever the
        // result.
        int32_t read = yvpsgp(context, handle->lexer, drive, directory, nullptr, &handle->groups, 0);
        yvsgds(context, drive);
        yvsgds(context, directory);
        if (!read) {
            say(message, 2671);
            return nullptr;
        }
        return handle.release();
    });
}

int32_t yvdxmgln(yvdxmhandle *handle, char ***names, uint16_t *count, char **message)
{
    if (!handle) {
        say(message, 2672);
        return 1013;
    }
    // Building the list can throw, so guarded is given 1008 to return in that case, the same
    // status as for a failed handed_array.
    return guarded<int32_t>(message, 1008, [&]() -> int32_t {
        std::vector<std::string> listed;
        yvbirf(handle->context, handle->groups);
        while (void *group = yvbiyd(handle->context, handle->groups))
            listed.push_back(variable_text(handle->context, yvgpgn(handle->context, group)));
        if (!handed_array(listed, names)) {
            say(message, 2641);
            return 1008;
        }
        *count = uint16_t(listed.size());
        return 0;
    });
}

// Rows with subgroups A, A, B, A give the three names A, B, A. A row without a subgroup is listed
// under an empty name.
int32_t yvdxmsgln(yvdxmhandle *handle, const char *group_name, char ***names, uint16_t *count, char **message)
{
    void *group;
    if (int32_t status = reach_group(handle, group_name, &group, message))
        return status;
    return guarded<int32_t>(message, 1008, [&]() -> int32_t {
        std::vector<std::string> listed;
        yvgprf(handle->context, group);
        while (void *component = yvgpyd(handle->context, group)) {
            const char *text = text_of(handle->context, yvcmgg(handle->context, component));
            std::string name = text ? text : "";
            // A run of one subgroup counts once; the same name later starts a run of its own.
            if (listed.empty() || !same_name(listed.back(), name))
                listed.push_back(name);
        }
        if (!handed_array(listed, names)) {
            say(message, 2641);
            return 1008;
        }
        *count = uint16_t(listed.size());
        return 0;
    });
}

// Counts the matching rows of the whole group, wherever they stand: for A, A, B, A the count of A
// is 3. A subgroup with no rows gives 0 and status 0, not an error, and null counts the rows
// without a subgroup.
int32_t yvdxmgn(yvdxmhandle *handle, const char *group_name, const char *subgroup, uint16_t *count, char **message)
{
    void *group;
    if (int32_t status = reach_group(handle, group_name, &group, message))
        return status;
    uint16_t found = 0;
    yvgprf(handle->context, group);
    while (void *component = yvgpyd(handle->context, group)) {
        const char *text = text_of(handle->context, yvcmgg(handle->context, component));
        found += same_name(text ? text : "", subgroup ? subgroup : "") ? 1 : 0;
    }
    *count = found;
    return 0;
}

int32_t yvdxmi(yvdxmhandle *handle, const char *path, const char *subgroup, uint16_t *index, const char *source,
               const char *destination, const char *size, const char *start_disk, const char *total_disks,
               const char *icon, const char *group_text, const char *item, const char *command, char **message)
{
    if (!handle) {
        say(message, 2672);
        return 1013;
    }
    yvmmctx *context = handle->context;
    // The name part of path chooses the group. Its drive and directory matter only when the group
    // has to be made; an existing group keeps its own.
    PathParts parts = split_path(local_path(path));
    void *group = handle->group(parts.name.c_str());
    if (!group) {
        group = yvgpmk(context, yvvrmk(context, handle->names, parts.name.c_str()),
                       yvsgmk(context, parts.drive.c_str()), yvsgmk(context, parts.directory.c_str()), nullptr);
        if (!group) {
            say(message, 2641);
            return 1008;
        }
        // Binding hands the new group to the namespace, as yvpsgp does for groups it reads; the
        // list entry added next only refers to it, so both steps are needed.
        yvnsbn(context, handle->names, yvgpgn(context, group), yvvlmg(context, group));
        yvbiar(context, handle->groups, group);
    }
    // Arguments left null become 0 or an empty string, so the row still has a value for them.
    auto number = [&](const char *text) { return yvnmps(context, text ? text : "0"); };
    auto string = [&](const char *text) { return yvsgmk(context, text ? text : ""); };
    void *system = yvscmk(context, number(start_disk), number(total_disks), number(icon), string(group_text),
                          string(item), string(command));
    // The four zeros stand where yvpscm passes the instantiate, append, compress and never flags,
    // so a new row starts with none of them set.
    void *component = yvcmmk(context, string(subgroup), string(source), string(destination), number(size), 0, 0, 0,
                             0, system);
    if (!component) {
        // The program item part passes to the component only when that is made; until then it has
        // to be destroyed here.
        yvscds(context, system);
        say(message, 2641);
        return 1008;
    }
    *index = uint16_t(yvgpis(context, handle->names, group, component));
    handle->changed = 1;
    return 0;
}

int32_t yvdxmd(yvdxmhandle *handle, const char *group_name, const char *subgroup, uint16_t index, char **message)
{
    void *group;
    if (int32_t status = reach_group(handle, group_name, &group, message))
        return status;
    void *wanted = yvsgmk(handle->context, subgroup ? subgroup : "");
    yvgpdi(handle->context, group, wanted, index);
    yvsgds(handle->context, wanted);
    handle->changed = 1;
    return 0;
}

int32_t yvdxmgs(yvdxmhandle *h, const char *g, const char *s, uint16_t i, char **text, char **message)
{
    void *c;
    if (int32_t status = reach(h, g, s, i, &c, message))
        return status;
    return hand(text_of(h->context, yvcmgs(h->context, c)), text, message);
}

int32_t yvdxmgd(yvdxmhandle *h, const char *g, const char *s, uint16_t i, char **text, char **message)
{
    void *c;
    if (int32_t status = reach(h, g, s, i, &c, message))
        return status;
    return hand(text_of(h->context, yvcmgd(h->context, c)), text, message);
}

// Gives the size as decimal text. A row without a size gives 1016, so it is not mistaken for a
// size of 0.
int32_t yvdxmgz(yvdxmhandle *h, const char *g, const char *s, uint16_t i, char **text, char **message)
{
    void *c;
    if (int32_t status = reach(h, g, s, i, &c, message))
        return status;
    void *size = yvcmgz(h->context, c, 0);
    if (none(size)) {
        say(message, 2675);
        return 1016;
    }
    return hand(std::to_string(number_of(h->context, size)).c_str(), text, message);
}

int32_t yvdxmss(yvdxmhandle *h, const char *g, const char *s, uint16_t i, const char *text, char **message)
{
    void *c;
    if (int32_t status = reach(h, g, s, i, &c, message))
        return status;
    yvcmss(h->context, c, yvsgmk(h->context, text ? text : ""));
    h->changed = 1;
    return 0;
}

int32_t yvdxmsd(yvdxmhandle *h, const char *g, const char *s, uint16_t i, const char *text, char **message)
{
    void *c;
    if (int32_t status = reach(h, g, s, i, &c, message))
        return status;
    yvcmsd(h->context, c, yvsgmk(h->context, text ? text : ""));
    h->changed = 1;
    return 0;
}

int32_t yvdxmsz(yvdxmhandle *h, const char *g, const char *s, uint16_t i, const char *text, char **message)
{
    void *c;
    if (int32_t status = reach(h, g, s, i, &c, message))
        return status;
    // Unlike in yvdxmi, a null text is not taken as 0 here: it gives 1016, and the row and changed
    // stay as they were.
    void *size = text ? yvnmps(h->context, text) : nullptr;
    if (!size) {
        say(message, 2675);
        return 1016;
    }
    yvcmsz(h->context, c, size, 0);
    h->changed = 1;
    return 0;
}

int32_t yvdxmgi(yvdxmhandle *h, const char *g, const char *s, uint16_t i, char **text, char **message)
{
    void *c;
    if (int32_t status = reach(h, g, s, i, &c, message))
        return status;
    return hand_flag(yvcmgi(h->context, c), text, message);
}

int32_t yvdxmga(yvdxmhandle *h, const char *g, const char *s, uint16_t i, char **text, char **message)
{
    void *c;
    if (int32_t status = reach(h, g, s, i, &c, message))
        return status;
    return hand_flag(yvcmga(h->context, c), text, message);
}

int32_t yvdxmgp(yvdxmhandle *h, const char *g, const char *s, uint16_t i, char **text, char **message)
{
    void *c;
    if (int32_t status = reach(h, g, s, i, &c, message))
        return status;
    return hand_flag(yvcmgp(h->context, c), text, message);
}

int32_t yvdxmsi(yvdxmhandle *h, const char *g, const char *s, uint16_t i, const char *text, char **message)
{
    void *c;
    if (int32_t status = reach(h, g, s, i, &c, message))
        return status;
    yvcmsi(h->context, c, says_true(text));
    h->changed = 1;
    return 0;
}

int32_t yvdxmsa(yvdxmhandle *h, const char *g, const char *s, uint16_t i, const char *text, char **message)
{
    void *c;
    if (int32_t status = reach(h, g, s, i, &c, message))
        return status;
    yvcmsa(h->context, c, says_true(text));
    h->changed = 1;
    return 0;
}

int32_t yvdxmsp(yvdxmhandle *h, const char *g, const char *s, uint16_t i, const char *text, char **message)
{
    void *c;
    if (int32_t status = reach(h, g, s, i, &c, message))
        return status;
    yvcmsp(h->context, c, says_true(text));
    h->changed = 1;
    return 0;
}

// Works on the program item part of the row, as does yvdxmrl. Neither sets changed, so reading
// alone never causes a rewrite.
int32_t yvdxmrd(yvdxmhandle *h, const char *g, const char *s, uint16_t i, yvscread *read, char **message)
{
    void *c;
    if (int32_t status = reach(h, g, s, i, &c, message))
        return status;
    yvscrd(h->context, yvcmgc(h->context, c), read);
    return 0;
}

int32_t yvdxmrl(yvdxmhandle *h, const char *g, const char *s, uint16_t i, char **message)
{
    void *c;
    if (int32_t status = reach(h, g, s, i, &c, message))
        return status;
    yvscrl(h->context, yvcmgc(h->context, c));
    return 0;
}

int32_t yvdxms(yvdxmhandle *handle, char **message)
{
    if (!handle) {
        say(message, 2672);
        return 1013;
    }
    // With no edits the disk is not looked at, so a file changed by others gives no 1006 here.
    if (!handle->changed)
        return 0;
    yvmmctx *context = handle->context;
    FileTime now;
    if (!file_time(handle->path, &now)) {
        say(message, 2640);
        return 1001;
    }
    if (!(now == handle->time)) {
        say(message, 2689);
        return 1006;
    }
    uint16_t widths[1 + YVCM_COLUMNS];
    yvgpcl(context, widths);
    // All groups are measured before anything is written, since the first write already needs the
    // final widths.
    yvbirf(context, handle->groups);
    while (void *group = yvbiyd(context, handle->groups))
        yvgpwl(context, group, widths, handle->writer_flags);
    int32_t status = handle->rewrite([&](yvflstream *stream) {
        int32_t failed = yvgpcw(context, stream, widths);
        yvbirf(context, handle->groups);
        // After a failure the walk still runs to its end but writes no more groups, and the first
        // failing status is the one returned.
        while (void *group = yvbiyd(context, handle->groups))
            if (!failed)
                failed = yvgpwr(context, stream, group, widths, handle->writer_flags);
        return failed;
    });
    if (status) {
        say(message, 2691);
        return status;
    }
    // Takes the time of the file just written. Without it the next save through this handle would
    // see its own write as a foreign change and refuse with 1006.
    if (!file_time(handle->path, &handle->time)) {
        say(message, 2640);
        return 1001;
    }
    return 0;
}

// Does not call yvdxms, so edits must be saved first. A null handle is accepted, and the status is
// always 0.
int32_t yvdxmr(yvdxmhandle *handle, char **)
{
    delete handle;
    return 0;
}

}  // extern "C"
