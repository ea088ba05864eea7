// The module browse record: made, filled, read and freed through the graphics context's
// allocator, and the check of a typed name against the listed modules.
//
//   vgidbc  makes a record            vgidbst, vgidbg  set and get its fields
//   vgidbf  frees a get's texts       vgidbd           frees the record
//   vgidbv  whether a name is listed
#include <cstring>

#include "vgi_module_browse.h"

namespace {

void free_text(graphics_context *ctx, vg_string &s) {
    if (s.text)
        ctx->release(ctx->user_data, s.text);
    s = vg_string{nullptr, 0, 0};
}

// A fresh copy of a text, or none for none.
vg_status copy_out(graphics_context *ctx, const vg_string &from, vg_string &to) {
    to = vg_string{nullptr, 0, 0};
    return from.text ? vgusu2u(ctx, &from, &to) : 0u;
}

} // namespace

extern "C" {

vgi_module_browse *vgidbc(ut_context *tk, graphics_context *ctx, const vgi_module_browse_attrs *attrs) {
    if (!ctx)
        return nullptr;
    void *block = nullptr;
    if (ctx->allocate(ctx->user_data, &block, sizeof(vgi_module_browse)) != 0 || !block)
        return nullptr;
    auto *record = static_cast<vgi_module_browse *>(block);
    std::memset(record, 0, sizeof *record);
    if (attrs)
        vgidbst(tk, ctx, record, attrs);
    return record;
}

vg_status vgidbst(ut_context *, graphics_context *ctx, vgi_module_browse *record, const vgi_module_browse_attrs *attrs) {
    if (!ctx || !record || !attrs)
        return 0;
    if (attrs->mask & VGI_MB_MODE)
        record->mode = attrs->mode;
    if (attrs->mask & VGI_MB_KIND)
        record->kind = attrs->kind;
    if (attrs->mask & VGI_MB_QUALIFY)
        record->qualify = attrs->qualify;
    vg_status status = 0;
    if (attrs->mask & VGI_MB_TYPE) {
        free_text(ctx, record->type);
        if (attrs->type.text)
            status = vgusu2u(ctx, &attrs->type, &record->type);
    }
    if (!status && (attrs->mask & VGI_MB_NAME)) {
        free_text(ctx, record->name);
        if (attrs->name.text)
            status = vgusu2u(ctx, &attrs->name, &record->name);
    }
    return status;
}

vg_status vgidbg(ut_context *, graphics_context *ctx, const vgi_module_browse *record, vgi_module_browse_attrs *attrs) {
    if (!ctx || !record || !attrs)
        return 0;
    if (attrs->mask & VGI_MB_MODE)
        attrs->mode = record->mode;
    if (attrs->mask & VGI_MB_KIND)
        attrs->kind = record->kind;
    if (attrs->mask & VGI_MB_QUALIFY)
        attrs->qualify = record->qualify;
    vg_status status = 0;
    if (attrs->mask & VGI_MB_TYPE)
        status = copy_out(ctx, record->type, attrs->type);
    if (!status && (attrs->mask & VGI_MB_NAME))
        status = copy_out(ctx, record->name, attrs->name);
    return status;
}

void vgidbf(ut_context *, graphics_context *ctx, vgi_module_browse_attrs *attrs) {
    if (!ctx || !attrs)
        return;
    if (attrs->mask & VGI_MB_TYPE)
        free_text(ctx, attrs->type);
    if (attrs->mask & VGI_MB_NAME)
        free_text(ctx, attrs->name);
}

void vgidbd(ut_context *, graphics_context *ctx, vgi_module_browse *record) {
    if (!ctx || !record)
        return;
    free_text(ctx, record->type);
    free_text(ctx, record->name);
    ctx->release(ctx->user_data, record);
}

int vgidbv(ut_context *, graphics_context *ctx, const vg_string *entries, int32_t count, const vg_string *name) {
    if (!name || !entries)
        return 0;
    const int32_t length = vgusln(ctx, name);
    for (int32_t i = 0; i < count; ++i)
        if (vgusln(ctx, &entries[i]) == length &&
            (length == 0 || std::memcmp(entries[i].text, name->text, size_t(length)) == 0))
            return 1;
    return 0;
}

} // extern "C"
