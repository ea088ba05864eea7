// The library's resource files: found along the toolkit's search path by the library's product
// name and version, opened through the resource manager, and read for string resources (the
// texts users see); object-store files for drawing modules are opened here too.
//
//   svgfnd            the product file search
//   vgprfo            finds and opens a resource file
//   vg_resource_file_opens   whether vgprfo would open it, its directory left unread
//   vgusgr, vgusgrs   one or several string resources
//   vgprto            opens an object-store file
#include <cstring>
#include <string>
#include <vector>

#include "hasquel.h"
#include "kolvane.h"
#include "rem.h"
#include "ros.h"

namespace {

constexpr int32_t path_size = 512;

struct string_reader {
    graphics_context *ctx;
    const char *file;
    vg_version_function version;
    std::vector<rem_resource_file *> opened;

    ~string_reader() {
        for (rem_resource_file *f : opened)
            remfcl(ctx->toolkit, f);
    }

    // One string resource into out; a file opened for it stays open for the names after it.
    vg_status read(const char *name, vg_string *out) {
        ut_context *tk = ctx->toolkit;
        out->text = nullptr;
        out->length = 0;
        rem_resource_file *f = remrff(tk, name, "string");
        if (!f) {
            if (vg_status status = vgprfo(ctx, file, &f, version))
                return status;
            opened.push_back(f);
        }
        bool read = false;
        if (rem_node *node = remncr(tk)) {
            ut_tkstring text{};
            if (remrgc(tk, f, name, "string", node, "snode") == 0 && remngsg(tk, node, "snode.string", &text) == 0) {
                out->text = text.text;
                out->length = text.length;
                out->charset = static_cast<uint32_t>(text.charset);
                read = true;
            }
            remndy(tk, node, nullptr);
        }
        return read ? 0u : static_cast<vg_status>(VG_NO_STRING_RESOURCE);
    }
};

} // namespace

int32_t svgfnd(void *, const char *product, const char *digits, int32_t kind, const char *file, void *language,
               int32_t, int32_t, char *path, int32_t size) {
    sl_result result{};
    sl_search search{};
    if (slfindinit(&result, &search) != 1)
        return 0;
    const std::string code = std::string(product ? product : "") + (digits ? digits : "");
    if (product) {
        search.prefix = "QDL_";
        search.product = code.c_str();
    }
    search.language = language;
    const int n = slfindfile(&result, &search, kind, file, 0, 0, path, size > 0 ? static_cast<size_t>(size) : 0);
    slfinddispose(&search);
    return n > 0 ? n : 0;
}

namespace {

// The library's resource file `file` found by its product and version; false when none is.
bool find_resource_file(graphics_context *ctx, const char *file, vg_version_function version, char (&path)[path_size]) {
    const char *product = nullptr;
    char digits[8] = "";
    if (version) {
        int16_t major = 0, minor = 0, a = 0, b = 0, c = 0;
        version(&product, &major, &minor, &a, &b, &c);
        const int32_t numbers[2] = {major, minor};
        vguspr(ctx, digits, sizeof digits, "%d%d", nullptr, 0, numbers, 2);
    }
    return svgfnd(nullptr, product, digits, 1, file, nullptr, 0, 0, path, path_size) != 0;
}

} // namespace

vg_status vgprfo(graphics_context *ctx, const char *file, rem_resource_file **out, vg_version_function version) {
    *out = nullptr;
    char path[path_size];
    if (!find_resource_file(ctx, file, version, path))
        return VG_NO_RESOURCE_FILE;
    const rem_file_request request{3, path, 0, nullptr, nullptr, 0};
    *out = remfop(ctx->toolkit, &request);
    return *out ? 0u : static_cast<vg_status>(VG_NO_RESOURCE_FILE);
}

vg_status vg_resource_file_opens(graphics_context *ctx, const char *file, vg_version_function version) {
    char path[path_size];
    if (!find_resource_file(ctx, file, version, path))
        return VG_NO_RESOURCE_FILE;
    const rem_file_request request{3, path, 0, nullptr, nullptr, 0};
    return rem_file_opens(ctx->toolkit, &request) ? 0u : static_cast<vg_status>(VG_NO_RESOURCE_FILE);
}

vg_status vgusgr(graphics_context *ctx, const char *file, const char *name, vg_version_function version,
                 vg_string *out) {
    string_reader reader{ctx, file, version, {}};
    return reader.read(name, out);
}

vg_status vgusgrs(graphics_context *ctx, const char *file, const char *const *names, int32_t count,
                  vg_version_function version, vg_string *out) {
    string_reader reader{ctx, file, version, {}};
    for (int32_t i = 0; i < count; ++i)
        out[i] = {nullptr, 0, 0};
    vg_status status = 0;
    for (int32_t i = 0; i < count; ++i) {
        status = reader.read(names[i], &out[i]);
        if (status != 0 && status != VG_NO_STRING_RESOURCE)
            return status;
    }
    return status;
}

vg_status vgprto(graphics_context *ctx, const char *path, ros_store **out, ros_options *request, uint8_t access) {
    std::memset(request, 0, sizeof *request);
    request->mask = rosOPT_FLAGS | rosOPT_FILENAME | rosOPT_OPENMODE;
    request->flags = rosBE_FILE;
    request->filename = path;
    request->openmode = access == 1 || access == 2 ? "w" : "r";
    *out = rosopn(ctx->toolkit, request);
    if (*out)
        return 0;
    return access == 1 ? VG_STORE_NOT_OPENED_1 : access == 2 ? VG_STORE_NOT_OPENED_2 : VG_STORE_NOT_OPENED;
}
