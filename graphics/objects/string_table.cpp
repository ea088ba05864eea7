// The context's string table: the texts of a drawing's runs kept apart from its stored records
// while a module is saved or loaded, one row per run in the store's string-record layout.
//
//   vgtxgh  appends a text       vgtxgt  a copy of a row's text
//   vgtxgcs a row's character set vgtxde  frees the table
#include <cstring>

#include "hfk_objects.h"

namespace {

constexpr uint32_t growth = 32;

bool in_table(const vg_context *ctx, int32_t index)
{
    return index >= 0 && uint32_t(index) < ctx->strings.count && ctx->strings.rows[index];
}

vg_status fail(vg_context *ctx, vg_status status)
{
    vgtxde(ctx);
    return status;
}

vg_status pool_add(void *host, const char *text, int32_t length, uint32_t charset, int32_t *index)
{
    return vgtxgh(static_cast<vg_context *>(host), text, length, charset, index);
}

vg_status pool_get(void *host, int32_t index, char **copy, int32_t *length)
{
    return vgtxgt(static_cast<vg_context *>(host), index, copy, length);
}

uint32_t pool_charset(void *host, int32_t index)
{
    uint32_t charset = 0;
    vgtxgcs(static_cast<vg_context *>(host), index, &charset);
    return charset;
}

}  // namespace

vg_status vgtxgh(vg_context *ctx, const char *text, int32_t length, uint32_t charset, int32_t *index)
{
    const size_t n = length == -1 ? (text ? std::strlen(text) : 0) : size_t(length < 0 ? 0 : length);
    // A row keeps its length in 16 bits, as the store's string table does: a longer text could
    // only be cut, so it is refused.
    if (n > 0xFFFF)
        return fail(ctx, VG_STORE_FAILED);
    vg_string_table &t = ctx->strings;
    if (t.count % growth == 0) {
        void *rows = t.rows;
        const size_t size = sizeof(vg_string_row *) * (t.count + growth);
        if (vg_status s = t.count == 0 ? vg_alloc(ctx, &rows, size) : vg_realloc(ctx, &rows, size))
            return t.count == 0 ? s : fail(ctx, s);
        t.rows = static_cast<vg_string_row **>(rows);
    }
    void *block = nullptr;
    if (vg_status s = vg_alloc(ctx, &block, sizeof(vg_string_row)))
        return fail(ctx, s);
    auto *row = static_cast<vg_string_row *>(block);
    std::memset(row, 0, sizeof *row);
    t.rows[t.count++] = row;
    if (n) {
        void *copy = nullptr;
        if (vg_status s = vg_alloc(ctx, &copy, n))
            return fail(ctx, s);
        std::memcpy(copy, text, n);
        row->text = static_cast<char *>(copy);
    }
    row->length = uint16_t(n);
    row->charset = uint16_t(charset);
    row->number = t.count;
    *index = int32_t(t.count - 1);
    return 0;
}

vg_status vgtxgt(vg_context *ctx, int32_t index, char **text, int32_t *length)
{
    *text = nullptr;
    *length = 0;
    if (!in_table(ctx, index))
        return VG_BAD_STORED_RECORD;
    const vg_string_row &row = *ctx->strings.rows[index];
    if (row.length) {
        void *copy = nullptr;
        if (vg_status s = vg_alloc(ctx, &copy, row.length))
            return fail(ctx, s);
        std::memcpy(copy, row.text, row.length);
        *text = static_cast<char *>(copy);
    }
    *length = row.length;
    return 0;
}

vg_status vgtxgcs(vg_context *ctx, int32_t index, uint32_t *charset)
{
    if (!in_table(ctx, index)) {
        *charset = 0;
        return VG_BAD_STORED_RECORD;
    }
    *charset = ctx->strings.rows[index]->charset;
    return 0;
}

vg_status vgtxde(vg_context *ctx)
{
    vg_string_table &t = ctx->strings;
    for (uint32_t i = 0; i < t.count; ++i)
        if (t.rows[i]) {
            vg_free(ctx, t.rows[i]->text);
            vg_free(ctx, t.rows[i]);
        }
    vg_free(ctx, t.rows);
    t.rows = nullptr;
    t.count = 0;
    return 0;
}

vg_text_pool vg_string_table_pool(vg_context *ctx) { return vg_text_pool{pool_add, pool_get, pool_charset, ctx}; }
