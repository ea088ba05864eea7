// The session's resource file: found on disk by name, version and language, opened through the
// common area's resource manager when a resource is first needed, kept open or closed after
// each lookup, and read for "string" resources (the message texts depstfind looks up by code).
// Entry points: deprfcreate, deprfget, deprfset, deprfdestroy, deprfopen, deprfclose,
// deprfsubtree, deprfdsubtree, deprftext, sderfget.
#include "model_internal.h"

#include "core.h"
#include "kolvane_search.h"
#include "rem.h"
#include "ut_context.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

struct dep_resource_file {
    char *directory;   // kept, not used for the search
    char *file_name;   // the base name searched for; empty: the environment's own names
    uint32_t keep_open;
    rem_resource_file *open_file;
    rem_node *root;
    rem_node *subtree;  // the last loaded resource: the root's child "DEPRFSUBTREE"
};

namespace {

constexpr const char *kSubtree = "DEPRFSUBTREE";
constexpr uint32_t kPathSize = 256;
constexpr int kMaxDirectories = 10;
constexpr int kResourceKind = 1;  // the finder's kind of resource files (".res")

// The resource manager of the common area, or null when it has none started.
ut_context *manager(ca_context *c)
{
    auto *ut = static_cast<ut_context *>(c->rem_context);
    return ut && ut->slot[UT_SLOT_RESOURCE_MANAGER] ? ut : nullptr;
}

// A request's text: its given length with the length flag, else up to its terminator.
char *text_of(ca_context *c, const char *text, uint32_t length, bool length_given)
{
    return dep_strdup(c, text ? text : "", text && length_given ? static_cast<int64_t>(length) : -1);
}

// Gives a record's text: copied into the caller's buffer (cut to its length) with `copy`, else
// its length only.
void give(const char *text, bool copy, char *out, uint32_t &length)
{
    const auto n = static_cast<uint32_t>(std::strlen(text ? text : ""));
    if (copy && out) {
        const uint32_t k = n < length ? n : length;
        std::memcpy(out, text, k);
        out[k] = '\0';
        length = k;
    } else {
        length = n;
    }
}

// The environment's version strings ("%d%d", "%d", ""): 15, 1 and empty for version 1.5.
std::vector<std::string> version_strings(ca_context *c)
{
    dev_request r{};
    r.mask = 0xC0;
    devget(c, &r);
    char both[64], major[64];
    std::snprintf(both, sizeof both, "%d%d", r.major, r.minor);
    std::snprintf(major, sizeof major, "%d", r.major);
    return {both, major, ""};
}

// The directories of the setting "ZQNDERESDIR" (at most ten, split at ";"); empty when the
// setting is missing or names none.
std::vector<std::string> setting_directories()
{
    static const char name[] = "ZQNDERESDIR";
    char value[4096];
    int status = 0;
    const int n = core_config_get(&status, name, sizeof name - 1, value, sizeof value);
    std::vector<std::string> out;
    if (n <= 0)
        return out;
    const std::string text(value, static_cast<size_t>(n));
    size_t start = 0;
    while (start <= text.size() && out.size() < kMaxDirectories) {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        std::string piece = text.substr(start, end - start);
        if (!piece.empty())
            out.push_back(piece);
        start = end + 1;
    }
    return out;
}

} // namespace

bool dep_has_resource_manager(ca_context *c) { return manager(c) != nullptr; }

uint32_t sderfget(ca_context *c, char *buffer, uint32_t size, const char *name)
{
    std::vector<std::string> candidates;
    if (name && *name) {
        candidates.push_back(name);
    } else {
        for (const std::string &v : version_strings(c))
            candidates.push_back("de" + v);
    }
    const std::vector<std::string> directories = setting_directories();
    sl_result result{};
    sl_search search{};
    bool found = false;
    if (slfindinit(&result, &search) == 1) {
        search.prefix = "QDL_";
        search.product = "de15";  // the variable QDL_de15, else QDL_de
        for (const std::string &candidate : candidates) {
            int n = 0;
            if (directories.empty()) {
                n = slfindfile(&result, &search, kResourceKind, candidate.c_str(), 1, 0, buffer, size);
            } else {
                for (const std::string &directory : directories)
                    if ((n = slfindfilein(&result, &search, kResourceKind, candidate.c_str(), 1, 0,
                                          directory.c_str(), buffer, size)) > 0)
                        break;
            }
            if (n > 0 && (result.status == 0 || result.status == 9999)) {
                found = true;
                break;
            }
        }
        slfinddispose(&search);
    }
    if (found)
        return 0;
    caxerpush(c, SDERF_ERR_NOT_FOUND, 0, nullptr);
    return SDERF_ERR_NOT_FOUND;
}

dep_resource_file *deprfcreate(ca_context *c, const deprf_request *r)
{
    ut_context *ut = manager(c);
    if (!ut) {
        caxerpush(c, DEPRF_ERR_NO_MANAGER, 0, nullptr);
        return nullptr;
    }
    auto *f = static_cast<dep_resource_file *>(dep_alloc(c, sizeof(dep_resource_file)));
    if (!f)
        return nullptr;
    f->keep_open = 1;
    const uint32_t mask = r ? r->mask : 0;
    f->directory = text_of(c, mask & 0x01 ? r->directory : nullptr, mask & 0x01 ? r->directory_length : 0,
                           (mask & 0x02) != 0);
    f->file_name = text_of(c, mask & 0x04 ? r->file_name : nullptr, mask & 0x04 ? r->file_name_length : 0,
                           (mask & 0x08) != 0);
    if (mask & 0x10)
        f->keep_open = r->keep_open;
    f->root = f->directory && f->file_name ? remncr(ut) : nullptr;
    if (!f->root) {
        deprfdestroy(c, f);
        if (!caxercode(c))
            caxerpush(c, DEPCX_ERR_RESOURCES, 0, nullptr);
        return nullptr;
    }
    return f;
}

uint32_t deprfget(ca_context *, const dep_resource_file *f, deprf_request *r)
{
    if (r->mask & 0x01)
        give(f->directory, (r->mask & 0x02) != 0, r->directory, r->directory_length);
    if (r->mask & 0x04)
        give(f->file_name, (r->mask & 0x08) != 0, r->file_name, r->file_name_length);
    if (r->mask & 0x10)
        r->keep_open = f->keep_open;
    if (r->mask & 0x20)
        r->open_file = f->open_file;
    if (r->mask & 0x40)
        r->root = f->root;
    return 0;
}

uint32_t deprfset(ca_context *c, dep_resource_file *f, const deprf_request *r)
{
    if (!(r->mask & 0x10))
        return 0;
    f->keep_open = r->keep_open;
    return f->keep_open ? 0 : deprfclose(c, f);
}

void deprfdestroy(ca_context *c, dep_resource_file *f)
{
    if (!f)
        return;
    deprfclose(c, f);
    if (ut_context *ut = manager(c)) {
        deprfdsubtree(c, f);
        if (f->root)
            remndy(ut, f->root, nullptr);
    }
    dep_free(c, f->directory);
    dep_free(c, f->file_name);
    dep_free(c, f);
}

rem_resource_file *deprfopen(ca_context *c, dep_resource_file *f)
{
    if (f->open_file)
        return f->open_file;
    ut_context *ut = manager(c);
    if (!ut) {
        caxerpush(c, DEPRF_ERR_NO_MANAGER, 0, nullptr);
        return nullptr;
    }
    char path[kPathSize + 1] = "";
    if (sderfget(c, path, sizeof path, f->file_name))
        return nullptr;
    const rem_file_request request{0x3, path, 0, nullptr, nullptr, 0};
    f->open_file = remfop(ut, &request);
    if (!f->open_file)
        caxer1push(c, DEPRF_ERR_OPEN, path);
    return f->open_file;
}

uint32_t deprfclose(ca_context *c, dep_resource_file *f)
{
    if (!f->open_file)
        return 0;
    ut_context *ut = manager(c);
    rem_resource_file *open = f->open_file;
    f->open_file = nullptr;
    if (!ut || remfcl(ut, open) != 0) {
        caxerpush(c, DEPRF_ERR_CLOSE, 0, nullptr);
        return DEPRF_ERR_CLOSE;
    }
    return 0;
}

uint32_t deprfdsubtree(ca_context *c, dep_resource_file *f)
{
    if (!f->subtree)
        return 0;
    f->subtree = nullptr;
    ut_context *ut = manager(c);
    if (ut && f->root && remnfd(ut, f->root, kSubtree))
        remndy(ut, f->root, kSubtree);
    return 0;
}

uint32_t deprfsubtree(ca_context *c, dep_resource_file *f, const char *name, const char *type, rem_node **node,
                      int32_t must_exist)
{
    *node = nullptr;
    ut_context *ut = manager(c);
    if (!ut) {
        caxerpush(c, DEPRF_ERR_NO_MANAGER, 0, nullptr);
        return DEPRF_ERR_NO_MANAGER;
    }
    deprfdsubtree(c, f);
    // A file some other part of the program has open may already hold the resource.
    rem_resource_file *file = remrff(ut, name, type);
    if (!file && !(file = deprfopen(c, f)))
        return caxercode(c);
    uint32_t status = 0;
    if (remrgc(ut, file, name, type, f->root, kSubtree) != 0) {
        if (remnfd(ut, f->root, kSubtree))
            remndy(ut, f->root, kSubtree);
        if (must_exist) {
            caxer1push(c, DEPRF_ERR_NO_KEY, name);
            status = DEPRF_ERR_NO_KEY;
        }
    } else if (!(f->subtree = remnfd(ut, f->root, kSubtree))) {
        caxer1push(c, DEPRF_ERR_NO_SUBTREE, name);
        status = DEPRF_ERR_NO_SUBTREE;
    } else {
        *node = f->subtree;
    }
    if (!f->keep_open && deprfclose(c, f) && !status)
        status = DEPRF_ERR_CLOSE;
    if (status) {
        deprfdsubtree(c, f);
        *node = nullptr;
    }
    return status;
}

uint32_t deprftext(ca_context *c, dep_resource_file *f, const char *name, char **text, uint32_t *length,
                   int32_t must_exist)
{
    rem_node *node = nullptr;
    if (uint32_t status = deprfsubtree(c, f, name, "string", &node, must_exist))
        return status;
    if (!node)
        return 0;
    ut_context *ut = manager(c);
    int32_t n = 0;
    if (remngsl(ut, node, "string", &n) != 0 || n < 0) {
        caxer1push(c, DEPRF_ERR_LENGTH, name);
        deprfdsubtree(c, f);
        return DEPRF_ERR_LENGTH;
    }
    char *out = *text;
    const bool allocated = !out;
    uint32_t room = static_cast<uint32_t>(n);
    if (allocated) {
        if (!(out = static_cast<char *>(dep_alloc(c, room + 1u)))) {
            deprfdsubtree(c, f);
            return caxercode(c);
        }
    } else if (*length < room) {
        room = *length;
        caxer1push(c, DEPRF_ERR_CUT, name);
    }
    // The loader copies at most `room` bytes and tells the whole text's length.
    ut_tkstring loaded = {out, 0, 0};
    if (remnls(ut, node, "string", static_cast<int32_t>(room), &loaded) != 0) {
        caxer1push(c, DEPRF_ERR_LOAD, name);
        deprfdsubtree(c, f);
        if (allocated)
            dep_free(c, out);
        return DEPRF_ERR_LOAD;
    }
    const uint32_t got = loaded.length >= 0 && static_cast<uint32_t>(loaded.length) < room
                             ? static_cast<uint32_t>(loaded.length)
                             : room;
    out[got] = '\0';
    *text = out;
    *length = got;
    return 0;
}
