// The add-on hooks of the interactive runtime: menu commands 120, 121 and 122 are handed
// to an optional add-on, which this system builds without (its hooks are empty), and the
// callbacks the runtime gives it convert module files between their binary forms and the
// add-on's text forms (.rdv reports, .rpv run-only reports, .plv libraries) through the
// conversion engine.
#include <cstring>
#include <string>
#include <vector>

#include "conv.h"
#include "db.h"
#include "esv.h"

namespace {

// The add-on this system is built without: its start answers the toolkit handle it was
// given, and its commands and shut-down do nothing.
void *addon_start(void *toolkit) { return toolkit; }
void addon_shutdown(void *) {}
void addon_export(void *, run_context *, int32_t, addon_file_callback) {}
void addon_import(void *, run_context *, int32_t, int32_t, addon_file_callback) {}
void addon_command(void *, int32_t) {}

enum { ADDON_SPLIT_FAILED = 122, ADDON_NOT_CONVERTED = 123 };

const struct {
    const char *extension;
    int32_t kind;
} kKinds[] = {{"rdf", 2},  {"rex", 3},  {"rep", 4},  {"doz", 6},  {"pld", 7},  {"prt", 8},  {"sql", 9},
              {"ogd", 10}, {"cgm", 11}, {"odf", 12}, {"rdv", 13}, {"rpv", 15}, {"plv", 16}};

const char *extension_of_kind(int32_t kind)
{
    switch (kind) {
    case 2: return "rdf";
    case 3: return "rex";
    case 6: return "doz";
    case 7: return "pld";
    case 13: return "rdv";
    case 15: return "rpv";
    case 16: return "plv";
    default: return nullptr;
    }
}

struct split_name {
    std::string directory, base, extension;
};

bool split(const char *name, split_name *out)
{
    if (!name) return false;
    std::vector<char> d(std::strlen(name) + 1), b(d.size()), e(d.size());
    if (upifns(name, d.data(), b.data(), e.data()) != 0) return false;
    *out = {d.data(), b.data(), e.data()};
    return true;
}

// Kinds 3, 7, 8 and 9 are text already: they need no conversion either way.
bool is_text_kind(int32_t kind) { return kind == 3 || kind == 7 || kind == 8 || kind == 9; }

// The file callback's common part: the name's kind mapped to the other form, the target
// named and converted, the caller's name replaced.
void convert_for_addon(run_context *rc, char *file_name, int32_t *result, const int32_t (*pairs)[2], size_t count)
{
    int32_t kind = 0;
    if (addon_file_kind(rc, file_name, &kind) != 0) {
        *result = 1;
        return;
    }
    if (is_text_kind(kind)) {
        *result = 0;
        return;
    }
    int32_t to = 0;
    for (size_t i = 0; i < count; ++i)
        if (pairs[i][0] == kind) to = pairs[i][1];
    char target[CONV_NAME_MAX];
    if (!to || addon_file_name_for_kind(rc, file_name, to, target, sizeof target) != 0 ||
        addon_convert(rc, kind, file_name, to, target) != 0) {
        *result = 1;
        return;
    }
    std::strcpy(file_name, target);
    *result = 0;
}

}  // namespace

int32_t addon_hook_ready(run_context *rc)
{
    if (!rc->addon) rc->addon = addon_start(rc->store_context);
    return rc->addon != nullptr;
}

int32_t addon_hook_shutdown(run_context *rc)
{
    if (rc->addon) {
        addon_shutdown(rc->addon);
        rc->addon = nullptr;
    }
    return 1;
}

int32_t addon_menu_command(run_context *rc, int32_t command)
{
    if (!addon_hook_ready(rc)) return 121;
    switch (command) {
    case 120: addon_export(rc->addon, rc, 0, addon_export_callback); break;
    case 121: addon_import(rc->addon, rc, 0, 0, addon_import_callback); break;
    case 122: addon_command(rc->addon, 0); break;
    default: break;
    }
    return 0;
}

void addon_export_callback(void *, run_context *rc, char *file_name, void *, void *, void *, int32_t *result)
{
    static const int32_t kPairs[][2] = {{2, 13}, {4, 15}, {6, 16}};
    convert_for_addon(rc, file_name, result, kPairs, 3);
}

void addon_import_callback(void *, run_context *rc, char *file_name, void *, void *, void *, int32_t *result)
{
    if (*result == 2) {
        *result = 0;
        return;
    }
    static const int32_t kPairs[][2] = {{13, 2}, {15, 4}, {16, 6}};
    convert_for_addon(rc, file_name, result, kPairs, 3);
}

int32_t addon_file_kind(run_context *rc, const char *file_name, int32_t *kind)
{
    *kind = 0;
    split_name parts;
    if (!split(file_name, &parts)) return ADDON_SPLIT_FAILED;
    const size_t n = parts.extension.size();
    for (const auto &k : kKinds)
        if (std::strlen(k.extension) == n &&
            esv_bytes_compare_nocase(k.extension, parts.extension.data(), n, rc->ca->langp, &rc->ca->global) == 0)
            *kind = k.kind;
    return 0;
}

int32_t addon_file_name_for_kind(run_context *, const char *file_name, int32_t kind, char *out, size_t size)
{
    split_name parts;
    if (!split(file_name, &parts)) return ADDON_SPLIT_FAILED;
    const char *extension = extension_of_kind(kind);
    std::string name = parts.directory + parts.base;
    const std::string ext = extension ? extension : parts.extension;
    if (!ext.empty()) name += "." + ext;
    if (name.size() + 1 > size) return ADDON_SPLIT_FAILED;
    std::memcpy(out, name.c_str(), name.size() + 1);
    return 0;
}

int32_t addon_convert(run_context *rc, int32_t from, const char *file_name, int32_t to, const char *target)
{
    static const struct {
        int32_t from, to, source, destination;
    } kPairs[] = {{2, 13, 2, 3}, {4, 15, 4, 3}, {6, 16, 6, 7}, {13, 2, 3, 2}, {15, 4, 3, 4}, {16, 6, 7, 6}};
    int32_t source = 0, destination = 0;
    for (const auto &p : kPairs)
        if (p.from == from && p.to == to) source = p.source, destination = p.destination;
    if (!source) return ADDON_NOT_CONVERTED;
    char *name = rmem_strdup(rc, target);
    if (!name) return ADDON_NOT_CONVERTED;
    int32_t result;
    if (destination == 2 || destination == 3)
        result = conv_convert_report(rc, source, file_name, destination, &name, 0, -1, -1, -1, -1, CONV_OVERWRITE,
                                     nullptr);
    else if (destination == 6 || destination == 7)
        result = conv_convert_library(rc, source, file_name, destination, &name, CONV_OVERWRITE, nullptr);
    else
        result = CONV_CANCELLED;
    rmem_free(rc, name);
    return result == CONV_CANCELLED || result == CONV_NOT_CONVERTED ? ADDON_NOT_CONVERTED : 0;
}
