// Registration files through the yvdxr* operations: the registrations of a home (or of one of
// its clients) read into entries in file order and bound by name, edited by name and written
// back aligned. A save refuses a file changed on disk since (1006, message 2689) and a file
// whose reading stopped at a row the reader refused (1006, message 2688).
#include "distribution_files.h"
#include "model_internal.h"

#include <dirent.h>
#include <memory>

using namespace pendrax_model;

namespace {

struct Entry {
    std::string name;
    void *registration;
};

// `base`/`part`, taking a name that differs only in letter case when that is what the folder
// holds: the homes were written on a system whose file names ignore case.
std::string beneath(const std::string &base, const std::string &part)
{
    std::string exact = base + "/" + part;
    if (exists(exact))
        return exact;
    if (DIR *folder = opendir(base.c_str())) {
        while (dirent *entry = readdir(folder))
            if (same_name(entry->d_name, part)) {
                exact = base + "/" + entry->d_name;
                break;
            }
        closedir(folder);
    }
    return exact;
}

Registration *fields(void *registration)
{
    return static_cast<Registration *>(held(registration));
}

}  // namespace

struct yvdxrhandle : TableFile {
    std::vector<Entry> entries;
    using TableFile::TableFile;

    Entry *last(const char *name)
    {
        Entry *found = nullptr;
        if (name)
            for (Entry &entry : entries)
                if (same_name(entry.name, name))
                    found = &entry;
        return found;
    }
};

namespace {

int32_t reach(yvdxrhandle *handle, const char *name, Registration **record, char **message)
{
    if (!handle) {
        say(message, 2649);
        return 1010;
    }
    Entry *entry = handle->last(name);
    if (!entry) {
        say(message, 2650);
        return 1031;
    }
    *record = fields(entry->registration);
    return 0;
}

int32_t hand_text(yvmmctx *context, void *string, uint32_t missing, char **text, char **message)
{
    *text = nullptr;
    const char *value = text_of(context, string);
    if (!value) {
        say(message, missing);
        return 1032;
    }
    if (!(*text = handed_copy(value))) {
        say(message, 2641);
        return 1008;
    }
    return 0;
}

int32_t hand_number(yvmmctx *context, void *number, uint32_t missing, char **text, char **message)
{
    *text = nullptr;
    if (none(number) || !yvnmrd(context, number)) {
        say(message, missing);
        return 1011;
    }
    if (!(*text = handed_copy(std::to_string(*yvnmrd(context, number))))) {
        say(message, 2641);
        return 1008;
    }
    return 0;
}

// Replaces a number field from the caller's decimal text; the text must be a number.
int32_t set_number(yvdxrhandle *handle, void **field, const char *text, uint32_t missing, char **message)
{
    void *number = text ? yvnmps(handle->context, text) : nullptr;
    if (!number) {
        say(message, missing);
        return 1011;
    }
    yvnmds(handle->context, *field);
    *field = number;
    handle->changed = 1;
    return 0;
}

int32_t set_string(yvdxrhandle *handle, void **field, const char *text, char **message)
{
    void *string = yvsgmk(handle->context, text ? text : "");
    if (!string) {
        say(message, 2641);
        return 1008;
    }
    yvsgds(handle->context, *field);
    *field = string;
    handle->changed = 1;
    return 0;
}

// A parent is a name the row writes and the reader needs: an empty one would make the file's
// row unreadable, and every row after it with it.
void *parent_variable(yvdxrhandle *handle, const char *name)
{
    return name && *name ? yvvrmk(handle->context, handle->names, name) : nullptr;
}

}  // namespace

extern "C" {

yvdxrhandle *yvdxrl(const char *home, const char *platform, const char *client, char **message)
{
    yvmmctx *context = module_context();
    if (!context || !home || !platform) {
        say(message, 2651);
        return nullptr;
    }
    return guarded<yvdxrhandle *>(message, nullptr, [&]() -> yvdxrhandle * {
        std::string name = client ? client : platform;
        if (!client && same_name(name, "win32") && yvsdgos())
            name = yvsdgos();
        std::string folder = beneath(local_path(home), client ? "CLIENTS" : "ZQNINST");
        std::string path = beneath(folder, name + ".RGS");
        bool was_there = exists(path);
        auto handle = std::make_unique<yvdxrhandle>(context, path);
        // A file that was not there is made empty, but this open still fails; the next one
        // finds the empty file.
        if (!handle->open() || !was_there) {
            say(message, 2651);
            return nullptr;
        }
        if (!file_time(handle->path, &handle->time)) {
            say(message, 2640);
            return nullptr;
        }
        void *mode = yvnmmk(context, client ? 2 : isZCSMHost(home, platform) ? 1 : 0);
        if (!mode) {
            say(message, 2641);
            return nullptr;
        }
        try {
            handle->read_rows([&] { return yvpsrd(context, handle->lexer, mode); }, [&](void *registration) {
                yvnsbn(context, handle->names, yvrdgn(context, registration), yvvlmr(context, registration));
                handle->entries.push_back({variable_text(context, yvrdgn(context, registration)), registration});
            });
        } catch (...) {
            yvnmds(context, mode);
            throw;
        }
        yvnmds(context, mode);
        link_dependencies(context, handle->names);
        return handle.release();
    });
}

int32_t yvdxrln(yvdxrhandle *handle, char ***names, uint16_t *count, char **message)
{
    if (!handle) {
        say(message, 2649);
        return 1010;
    }
    return guarded<int32_t>(message, 1008, [&]() -> int32_t {
        std::vector<std::string> listed;
        for (const Entry &entry : handle->entries)
            listed.push_back(entry.name);
        if (!handed_array(listed, names)) {
            say(message, 2641);
            return 1008;
        }
        *count = uint16_t(listed.size());
        return 0;
    });
}

int32_t yvdxri(yvdxrhandle *handle, const char *name, const char *id, const char *parent, const char *file_name,
               const char *version, const char *interface_label, const char *size, const char *date,
               const char *mode, char **message)
{
    if (!handle) {
        say(message, 2649);
        return 1010;
    }
    if (!name || !*name || handle->last(name)) {
        say(message, 2643);
        return 1030;
    }
    yvmmctx *context = handle->context;
    void *parent_name = parent_variable(handle, parent);
    if (!parent_name) {
        say(message, 2661);
        return 1032;
    }
    struct Made {
        yvmmctx *context;
        void *id = nullptr, *size = nullptr, *mode = nullptr, *date = nullptr;
        ~Made()
        {
            yvnmds(context, id);
            yvnmds(context, size);
            yvnmds(context, mode);
            yvdads(context, date);
        }
    } made{context};
    made.id = id ? yvnmps(context, id) : nullptr;
    made.size = size ? yvnmps(context, size) : nullptr;
    made.mode = mode ? yvnmps(context, mode) : nullptr;
    made.date = date_from_text(context, date);
    uint32_t missing = !made.id ? 2660 : !made.size ? 2665 : !made.mode ? 2669 : !made.date ? 2667 : 0;
    if (missing) {
        say(message, missing);
        return 1011;
    }
    void *registration = yvrdmk(context, yvvrmk(context, handle->names, name), made.id, parent_name,
                                yvsgmk(context, file_name ? file_name : ""), yvsgmk(context, version ? version : ""),
                                yvsgmk(context, interface_label ? interface_label : ""), made.size, made.date,
                                yvlsmk(context), yvvlmb(context, 0), yvvlmb(context, 0), yvsgmk(context, ""), 0, made.mode);
    if (!registration) {
        say(message, 2641);
        return 1008;
    }
    // The registration took the id, size and date; the mode it keeps is made from the number.
    made.id = made.size = made.date = nullptr;
    yvnsbn(context, handle->names, yvrdgn(context, registration), yvvlmr(context, registration));
    return guarded<int32_t>(message, 1008, [&]() -> int32_t {
        handle->entries.push_back({name, registration});
        handle->changed = 1;
        return 0;
    });
}

int32_t yvdxrd(yvdxrhandle *handle, const char *name, char **message)
{
    if (!handle) {
        say(message, 2641);
        return 1010;
    }
    Entry *entry = handle->last(name);
    if (!entry) {
        say(message, 2650);
        return 1031;
    }
    // The namespace still holds the registration: others may depend on it until the release.
    handle->entries.erase(handle->entries.begin() + (entry - handle->entries.data()));
    handle->changed = 1;
    return 0;
}

int32_t yvdxrgi(yvdxrhandle *handle, const char *name, char **text, char **message)
{
    Registration *r;
    if (int32_t status = reach(handle, name, &r, message))
        return status;
    return hand_number(handle->context, r->number, 2660, text, message);
}

int32_t yvdxrsi(yvdxrhandle *handle, const char *name, const char *text, char **message)
{
    Registration *r;
    if (int32_t status = reach(handle, name, &r, message))
        return status;
    return set_number(handle, &r->number, text, 2660, message);
}

int32_t yvdxrgs(yvdxrhandle *handle, const char *name, char **text, char **message)
{
    Registration *r;
    if (int32_t status = reach(handle, name, &r, message))
        return status;
    return hand_number(handle->context, r->size, 2665, text, message);
}

int32_t yvdxrss(yvdxrhandle *handle, const char *name, const char *text, char **message)
{
    Registration *r;
    if (int32_t status = reach(handle, name, &r, message))
        return status;
    return set_number(handle, &r->size, text, 2665, message);
}

int32_t yvdxrgm(yvdxrhandle *handle, const char *name, char **text, char **message)
{
    Registration *r;
    if (int32_t status = reach(handle, name, &r, message))
        return status;
    return hand_number(handle->context, r->mode, 2669, text, message);
}

int32_t yvdxrsm(yvdxrhandle *handle, const char *name, const char *text, char **message)
{
    Registration *r;
    if (int32_t status = reach(handle, name, &r, message))
        return status;
    return set_number(handle, &r->mode, text, 2669, message);
}

int32_t yvdxrgp(yvdxrhandle *handle, const char *name, char **text, char **message)
{
    Registration *r;
    if (int32_t status = reach(handle, name, &r, message))
        return status;
    *text = nullptr;
    if (none(r->parent)) {
        say(message, 2661);
        return 1032;
    }
    return hand_text(handle->context, yvvr2s(handle->context, r->parent), 2661, text, message);
}

int32_t yvdxrsp(yvdxrhandle *handle, const char *name, const char *text, char **message)
{
    Registration *r;
    if (int32_t status = reach(handle, name, &r, message))
        return status;
    void *parent = parent_variable(handle, text);
    if (!parent) {
        say(message, 2661);
        return 1032;
    }
    r->parent = parent;
    handle->changed = 1;
    return 0;
}

int32_t yvdxrgv(yvdxrhandle *handle, const char *name, char **text, char **message)
{
    Registration *r;
    if (int32_t status = reach(handle, name, &r, message))
        return status;
    return hand_text(handle->context, r->version, 2662, text, message);
}

int32_t yvdxrsv(yvdxrhandle *handle, const char *name, const char *text, char **message)
{
    Registration *r;
    if (int32_t status = reach(handle, name, &r, message))
        return status;
    return set_string(handle, &r->version, text, message);
}

int32_t yvdxrgb(yvdxrhandle *handle, const char *name, char **text, char **message)
{
    Registration *r;
    if (int32_t status = reach(handle, name, &r, message))
        return status;
    return hand_text(handle->context, r->interface_label, 2663, text, message);
}

int32_t yvdxrsb(yvdxrhandle *handle, const char *name, const char *text, char **message)
{
    Registration *r;
    if (int32_t status = reach(handle, name, &r, message))
        return status;
    return set_string(handle, &r->interface_label, text, message);
}

int32_t yvdxrgf(yvdxrhandle *handle, const char *name, char **text, char **message)
{
    Registration *r;
    if (int32_t status = reach(handle, name, &r, message))
        return status;
    return hand_text(handle->context, r->file_name, 2664, text, message);
}

int32_t yvdxrsf(yvdxrhandle *handle, const char *name, const char *text, char **message)
{
    Registration *r;
    if (int32_t status = reach(handle, name, &r, message))
        return status;
    return set_string(handle, &r->file_name, text, message);
}

int32_t yvdxrgc(yvdxrhandle *handle, const char *name, char **text, char **message)
{
    Registration *r;
    if (int32_t status = reach(handle, name, &r, message))
        return status;
    return hand_text(handle->context, r->comment, 2666, text, message);
}

int32_t yvdxrsc(yvdxrhandle *handle, const char *name, const char *text, char **message)
{
    Registration *r;
    if (int32_t status = reach(handle, name, &r, message))
        return status;
    return set_string(handle, &r->comment, text, message);
}

int32_t yvdxrgvs(yvdxrhandle *handle, const char *name, char **text, char **message)
{
    Registration *r;
    if (int32_t status = reach(handle, name, &r, message))
        return status;
    if (!(*text = handed_copy(yvupgv(r->dependency) ? "TRUE" : "FALSE"))) {
        say(message, 2641);
        return 1008;
    }
    return 0;
}

int32_t yvdxrsvs(yvdxrhandle *handle, const char *name, const char *text, char **message)
{
    Registration *r;
    if (int32_t status = reach(handle, name, &r, message))
        return status;
    yvupsv(r->dependency, text && same_name(text, "TRUE"));
    handle->changed = 1;
    return 0;
}

int32_t yvdxrgst(yvdxrhandle *handle, const char *name, char **text, char **message)
{
    Registration *r;
    if (int32_t status = reach(handle, name, &r, message))
        return status;
    if (!(*text = handed_copy(yvupgt(r->dependency) ? "TRUE" : "FALSE"))) {
        say(message, 2641);
        return 1008;
    }
    return 0;
}

int32_t yvdxrsst(yvdxrhandle *handle, const char *name, const char *text, char **message)
{
    Registration *r;
    if (int32_t status = reach(handle, name, &r, message))
        return status;
    yvupst(r->dependency, text && same_name(text, "TRUE"));
    handle->changed = 1;
    return 0;
}

int32_t yvdxrgr(yvdxrhandle *handle, const char *name, uint16_t *count, char ***names, char **message)
{
    Registration *r;
    if (int32_t status = reach(handle, name, &r, message))
        return status;
    yvmmctx *context = handle->context;
    return guarded<int32_t>(message, 1008, [&]() -> int32_t {
        std::vector<std::string> listed;
        for (void *at = r->references; !none(at) && !yvlsmt(context, at); at = yvlscd(context, at)) {
            yvvl element = yvlsca(context, at);
            if (yvvlir(context, element))
                listed.push_back(variable_text(context, yvrdgn(context, yvvlgd(context, element))));
        }
        if (!handed_array(listed, names)) {
            say(message, 2670);
            return 1011;
        }
        *count = uint16_t(listed.size());
        return 0;
    });
}

int32_t yvdxrsr(yvdxrhandle *handle, const char *name, uint16_t count, const char *const *names, char **message)
{
    Registration *r;
    if (int32_t status = reach(handle, name, &r, message))
        return status;
    yvmmctx *context = handle->context;
    void *linked = yvlsmk(context);
    // Consed from the last name back, so that the dependencies keep the order they were given in.
    for (uint16_t i = count; linked && names && i-- > 0;) {
        Entry *entry = handle->last(names[i]);
        if (entry)
            linked = yvlscs(context, yvvlmr(context, entry->registration), linked);
    }
    if (!linked) {
        say(message, 2670);
        return 1011;
    }
    void *old = r->references;
    r->references = linked;
    yvlsds(context, old, 1, nullptr);
    handle->changed = 1;
    return 0;
}

int32_t yvdxrs(yvdxrhandle *handle, char **message)
{
    if (!handle) {
        say(message, 2649);
        return 1010;
    }
    if (!handle->changed)
        return 0;
    if (handle->unread_rows) {
        say(message, 2688);
        return 1006;
    }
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
    uint16_t widths[YVRD_COLUMNS] = {}, cells[YVRD_COLUMNS];
    for (const Entry &entry : handle->entries) {
        yvrdwl(context, entry.registration, cells, 1);
        for (int column = 0; column < YVRD_COLUMNS; ++column)
            widths[column] = std::max(widths[column], cells[column]);
    }
    int32_t status = handle->rewrite([&](yvflstream *stream) {
        int32_t failed = yvflpn(stream);
        for (size_t i = 0; !failed && i < handle->entries.size(); ++i) {
            failed = yvrdwr(context, stream, handle->entries[i].registration, widths, 1);
            if (!failed)
                failed = yvflpn(stream);
        }
        return failed;
    });
    if (status) {
        say(message, 2691);
        return status;
    }
    if (!file_time(handle->path, &handle->time)) {
        say(message, 2640);
        return 1001;
    }
    return 0;
}

int32_t yvdxrr(yvdxrhandle *handle, char **message)
{
    if (!handle)
        say(message, 2649);
    delete handle;
    return 0;
}

}  // extern "C"
