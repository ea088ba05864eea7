// The directory value of the scripts' directory built-ins: a back-end search over one
// directory with its current entry's name, size and kind, advanced past "." and "..".
// Entry points: yvdrmk, yvdrnx, yvdrgn, yvdrgs, yvdrsd, yvdrds.
#include "pendrax_internal.h"

#include <cstring>
#include <new>
#include <string>

using namespace pendrax;

namespace {

struct Directory {
    void *path;
    void *name;
    void *size;
    int32_t is_directory;
    bool size_taken;  // the size is looked up when first asked for: a listing seldom needs it
    int32_t first_pending;
    int32_t finished;
    void *search;
    char entry[260];  // the search's current name, which its next step reads
};

// The cell's payload holds the address of the fields, which need a pointer's alignment.
Directory *fields(yvmmctx *context, void *directory)
{
    if (!usable(context) || !directory)
        return nullptr;
    Directory *d = nullptr;
    std::memcpy(&d, directory, sizeof d);
    return d;
}

void take_entry(yvmmctx *context, Directory *d, int32_t is_directory)
{
    d->name = yvsgmk(context, d->entry);
    d->size = nullptr;
    d->size_taken = false;
    d->is_directory = is_directory;
}

}  // namespace

extern "C" {

void *yvdrmk(yvmmctx *context, const char *path)
{
    if (!usable(context) || !path)
        return nullptr;
    void *cell = yvmhml(context, sizeof(Directory *), "directory");
    auto *d = cell ? new (std::nothrow) Directory{} : nullptr;
    if (!d) {
        yvmhfr(context, cell);
        return nullptr;
    }
    std::memcpy(cell, &d, sizeof d);
    int32_t is_directory = 0;
    d->path = yvsgmk(context, path);
    if (!d->path || yvsdod(&d->search, path, &d->first_pending, &d->finished, d->entry, nullptr, &is_directory) != 0) {
        yvsgds(context, d->path);
        delete d;
        yvmhfr(context, cell);
        return nullptr;
    }
    take_entry(context, d, is_directory);
    return cell;
}

int32_t yvdrnx(yvmmctx *context, void *directory)
{
    Directory *d = fields(context, directory);
    if (!d || !yvsgrd(context, d->path))
        return 5;
    const bool dots = !std::strcmp(d->entry, ".") || !std::strcmp(d->entry, "..") || !d->entry[0];
    if (d->first_pending && !dots) {
        d->first_pending = 0;
        return 0;
    }
    yvsgds(context, d->name);
    if (d->size)
        yvnmds(context, d->size);
    d->name = d->size = nullptr;
    d->first_pending = 0;
    int32_t is_directory = 0, pending = 0;
    int32_t status = yvsdnx(d->search, nullptr, &pending, d->entry, nullptr, &is_directory);
    if (status == YVSD_NO_SUCH_FILE) {
        d->entry[0] = '\0';
        return 23;
    }
    if (status)
        return 29;
    take_entry(context, d, is_directory);
    return 0;
}

void *yvdrgn(yvmmctx *context, void *directory)
{
    Directory *d = fields(context, directory);
    return d ? d->name : nullptr;
}

void *yvdrgs(yvmmctx *context, void *directory)
{
    Directory *d = fields(context, directory);
    if (!d)
        return nullptr;
    if (!d->size_taken && d->name) {
        d->size_taken = true;
        const char *folder = yvsgrd(context, d->path);
        std::string path = folder ? folder : "";
        if (!path.empty() && path.back() != '\\' && path.back() != '/')
            path += '\\';
        uint32_t size = 0;
        if (yvsdfz((path + d->entry).c_str(), &size) != 0)
            size = 0;
        d->size = yvnmmk(context, size);
    }
    return d->size;
}

int32_t yvdrsd(yvmmctx *context, void *directory)
{
    Directory *d = fields(context, directory);
    return d ? d->is_directory : 0;
}

void yvdrds(yvmmctx *context, void *directory)
{
    Directory *d = fields(context, directory);
    if (!d)
        return;
    yvsgds(context, d->path);
    yvsgds(context, d->name);
    if (d->size)
        yvnmds(context, d->size);
    yvsdcd(d->search);
    delete d;
    yvmhfr(context, directory);
}

}  // extern "C"
