// The file and directory built-ins over the single-file actions of the installation model, and
// the wildcard expansion that `files` and `directories` share: the first component holding "*"
// or "?" is matched against its directory's entries and the rest expanded below each match.
#include "controller_builtins.h"

#include "sequencer_internal.h"

#include <cstring>
#include <string>

namespace vantrel {

namespace {

void *path_of(const Call &call, int32_t index)
{
    void *string = yvvlgd(call.context, call.argument(index));
    yvsgpt(call.context, string);
    return string;
}

yvvl result(const Call &call, int32_t status, uint32_t message, const std::string &argument, yvvl value = nullptr)
{
    return status ? call.fail(status, message, argument) : value;
}

VANTREL_ENTRY(create_file)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    void *path = path_of(call, 0);
    Permissions p = permissions(call);
    return result(call, yvsitf(context, call.session(), path, p.no_prompt, p.ignore, p.process), 2501, call.text(0));
}

yvvl copy_form(const Call &call, int32_t instantiate, int32_t append, uint32_t message, bool progress_flag)
{
    yvmmctx *context = call.context;
    if (yvvl stop = call.stopped())
        return stop;
    void *source = path_of(call, 0), *destination = path_of(call, 1);
    Permissions p = permissions(call);
    bool plain = !instantiate && !append;
    int32_t mode = plain ? overwrite_mode(call) : 1;
    int32_t progress = progress_flag && call.count > 2 && call.truth(2) && user_action(call, "install");
    int32_t status = yvsicf(context, call.session(), call.space, source, destination, instantiate, append, 0,
                            p.no_prompt, p.ignore, p.process, progress, mode);
    return result(call, status, message, call.text(0));
}

VANTREL_ENTRY(copy_file)
{
    VANTREL_CALL;
    return copy_form(call, 0, 0, 2502, true);
}

VANTREL_ENTRY(append_file)
{
    VANTREL_CALL;
    return copy_form(call, 0, 1, 2503, false);
}

VANTREL_ENTRY(instantiate_file)
{
    VANTREL_CALL;
    return copy_form(call, 1, 0, 2504, false);
}

yvvl move_form(const Call &call)
{
    if (yvvl stop = call.stopped())
        return stop;
    void *source = path_of(call, 0), *destination = path_of(call, 1);
    Permissions p = permissions(call);
    int32_t status = yvsimf(call.context, call.session(), call.space, source, destination, p.no_prompt, p.ignore,
                            p.process, overwrite_mode(call));
    return result(call, status, 2505, call.text(0));
}

VANTREL_ENTRY(move_file)
{
    VANTREL_CALL;
    return move_form(call);
}

VANTREL_ENTRY(transfer_file)
{
    VANTREL_CALL;
    Call shorter = call;
    shorter.count = 2;
    return call.truth(2) ? copy_form(shorter, 0, 0, 2502, true) : move_form(shorter);
}

VANTREL_ENTRY(remove_file)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    void *path = path_of(call, 0);
    Permissions p = permissions(call);
    int32_t progress = count > 1 && call.truth(1) && user_action(call, "deinstall");
    int32_t status = yvsirf(context, call.session(), stream, path, p.no_prompt, p.ignore, p.process, progress);
    return result(call, status, 2506, call.text(0));
}

yvvl lock_form(const Call &call, int32_t lock)
{
    if (yvvl stop = call.stopped())
        return stop;
    void *path = path_of(call, 0);
    Permissions p = permissions(call);
    int32_t status = yvsifp(call.context, call.session(), path, lock, p.no_prompt, p.ignore, p.process);
    return result(call, status, lock ? 2507 : 2508, call.text(0));
}

VANTREL_ENTRY(lock_file)
{
    VANTREL_CALL;
    return lock_form(call, 1);
}

VANTREL_ENTRY(unlock_file)
{
    VANTREL_CALL;
    return lock_form(call, 0);
}

VANTREL_ENTRY(exists)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    void *path = path_of(call, 0);
    Permissions p = permissions(call);
    int32_t there = 0;
    int32_t status = yvsiex(context, call.session(), path, &there, p.no_prompt, p.ignore, p.process);
    return result(call, status, 2509, call.text(0), call.boolean(there != 0));
}

VANTREL_ENTRY(size)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    void *path = path_of(call, 0);
    Permissions p = permissions(call);
    uint32_t bytes = 0;
    int32_t status = yvsisz(context, call.session(), path, &bytes, p.no_prompt, p.ignore, p.process);
    return status ? call.fail(status, 2510, call.text(0)) : call.number_value(bytes);
}

VANTREL_ENTRY(free_space)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    void *path = path_of(call, 0);
    Permissions p = permissions(call);
    uint32_t bytes = 0;
    int32_t status = yvsifs(context, call.session(), path, &bytes, p.no_prompt, p.ignore, p.process);
    return status ? call.fail(status, 2511, call.text(0)) : call.number_value(bytes);
}

yvvl listing(const Call &call, int32_t directories, uint32_t message)
{
    if (yvvl stop = call.stopped())
        return stop;
    void *list = yvlsmk(call.context);
    if (!list)
        return yvvlmf(call.context);
    call.anchor(yvvlml(call.context, list));
    void *pattern = path_of(call, 0);
    const char *text = yvsgrd(call.context, pattern);
    int32_t status = expand_wildcards(call.context, call.space, &list, text ? text : "", directories);
    if (status)
        return call.fail(status, message, call.text(0));
    return yvvlml(call.context, list);
}

VANTREL_ENTRY(files)
{
    VANTREL_CALL;
    return listing(call, 0, 2512);
}

VANTREL_ENTRY(directories)
{
    VANTREL_CALL;
    return listing(call, 1, 2517);
}

VANTREL_ENTRY(make_directory)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    void *path = path_of(call, 0);
    yvsgdr(context, path);
    Permissions p = permissions(call);
    return result(call, yvsimd(context, call.session(), path, p.no_prompt, p.ignore, p.process), 1720, call.text(0));
}

VANTREL_ENTRY(current_directory)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    char buffer[260];
    if (int32_t status = yvsdwd(buffer, sizeof buffer))
        return call.fail(status, 2514);
    return call.string(buffer);
}

yvvl change_to(const Call &call, void *path, const std::string &shown)
{
    Permissions p = permissions(call);
    return result(call, yvsicd(call.context, call.session(), path, p.no_prompt, p.ignore, p.process), 2515, shown);
}

VANTREL_ENTRY(change_directory)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (count > 0)
        return change_to(call, path_of(call, 0), call.text(0));
    yvsqrecord *sequencer = vantrel_sequencer_of(call.session());
    char here[260];
    std::string fallback = sequencer ? sequencer->default_directory : (yvsdwd(here, sizeof here) == 0 ? here : ".");
    void *path = yvsgmk(context, fallback.c_str());
    yvvl outcome = change_to(call, path, fallback);
    yvsgds(context, path);
    return outcome;
}

VANTREL_ENTRY(set_default_directory)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    yvvl outcome = change_to(call, path_of(call, 0), call.text(0));
    yvsqrecord *sequencer = vantrel_sequencer_of(call.session());
    char here[260];
    if (!outcome && sequencer && yvsdwd(here, sizeof here) == 0)
        std::snprintf(sequencer->default_directory, sizeof sequencer->default_directory, "%s", here);
    return outcome;
}

VANTREL_ENTRY(remove_directory)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    void *path = path_of(call, 0);
    Permissions p = permissions(call);
    return result(call, yvsird(context, call.session(), path, p.no_prompt, p.ignore, p.process), 1724, call.text(0));
}

// Puts a STRING of the path in front of the list.
void prepend(yvmmctx *context, yvnsspace *space, void **list, const std::string &path)
{
    void *string = yvsgmk(context, path.c_str());
    if (!string)
        return;
    yvvl value = yvvlms(context, string);
    yvnsao(context, space, value);
    if (void *cell = yvlscs(context, value, *list)) {
        yvnsao(context, space, yvvlml(context, cell));
        *list = cell;
    }
}

int32_t expand(yvmmctx *context, yvnsspace *space, void **list, const std::string &path, int32_t wanted, int depth)
{
    size_t wild = path.find_first_of("*?");
    if (wild == std::string::npos) {
        int32_t is_directory = 0;
        if (yvsdft(path.c_str(), &is_directory) == 0 && (is_directory != 0) == (wanted != 0))
            prepend(context, space, list, path);
        return 0;
    }
    if (depth > 64)
        return 0;
    size_t start = path.find_last_of("\\/", wild);
    start = start == std::string::npos ? 0 : start + 1;
    size_t end = path.find_first_of("\\/", wild);
    std::string directory = start ? path.substr(0, start - 1) : "";
    if (start == 1)
        directory = path.substr(0, 1);
    std::string pattern = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string rest = end == std::string::npos ? "" : path.substr(end);
    void *entries = yvdrmk(context, directory.empty() ? "." : directory.c_str());
    if (!entries)
        return 0;
    int32_t status = 0;
    for (;;) {
        int32_t step = yvdrnx(context, entries);
        if (step != 0) {
            if (step != 23)
                status = step;
            break;
        }
        if (!rest.empty() && !yvdrsd(context, entries))
            continue;
        void *name = yvdrgn(context, entries);
        const char *text = name ? yvsgrd(context, name) : nullptr;
        std::string entry = text ? text : "";
        if (entry.empty() || entry == "." || entry == ".." || !yvtxma(pattern.c_str(), entry.c_str()))
            continue;
        std::string joined = directory.empty() ? entry : directory + (directory.back() == '\\' ? "" : "\\") + entry;
        if (rest.empty()) {
            // The listing already knows the entry's kind: no second look at the file.
            if ((yvdrsd(context, entries) != 0) == (wanted != 0))
                prepend(context, space, list, joined);
            continue;
        }
        status = expand(context, space, list, joined + rest, wanted, depth + 1);
        if (status)
            break;
    }
    yvdrds(context, entries);
    return status;
}

}  // namespace

int32_t expand_wildcards(yvmmctx *context, yvnsspace *space, void *list, const std::string &path, int32_t directories)
{
    return expand(context, space, static_cast<void **>(list), path, directories, 0);
}

void file_entries(Entries &entries)
{
    entries["create_file"] = create_file;
    entries["transfer_file"] = transfer_file;
    entries["copy_file"] = copy_file;
    entries["append_file"] = append_file;
    entries["instantiate_file"] = instantiate_file;
    entries["move_file"] = move_file;
    entries["remove_file"] = remove_file;
    entries["lock_file"] = lock_file;
    entries["unlock_file"] = unlock_file;
    entries["exists"] = exists;
    entries["size"] = size;
    entries["free_space"] = free_space;
    entries["files"] = files;
    entries["make_directory"] = make_directory;
    entries["current_directory"] = current_directory;
    entries["change_directory"] = change_directory;
    entries["set_default_directory"] = set_default_directory;
    entries["remove_directory"] = remove_directory;
    entries["directories"] = directories;
}

}  // namespace vantrel
