// The page buffer calls of the output drivers that character-mode formatting stands on:
// block sizes, creation and destruction of a page buffer, and the page's ordered list of
// printer codes. The drivers own page records; these keep to what the formatter needs.
#include <cstring>

#include "ca_context.h"
#include "page.h"
#include "run_context.h"

bool page_buffer_block_sizes(run_context *, int32_t width, int32_t height, int32_t wide, uint32_t *block_count,
                             uint32_t *rows_per_block, uint32_t *block_bytes)
{
    if (width < 0 || height < 0)
        return false;
    uint32_t row = static_cast<uint32_t>(width + 1) * (wide ? 2 : 1);
    uint32_t rows = PAGE_BLOCK_LIMIT / row;
    if (rows == 0)
        return false;
    if (rows > static_cast<uint32_t>(height) && height > 0)
        rows = static_cast<uint32_t>(height);
    *rows_per_block = rows;
    *block_count = height == 0 ? 0 : (static_cast<uint32_t>(height) + rows - 1) / rows;
    *block_bytes = rows * row;
    return true;
}

uint32_t page_buffer_create(run_context *rc, int32_t width, int32_t height, int32_t section_kind, int32_t wide,
                            ca_virtual_memory *vm, const chr_settings *settings, page_buffer **out)
{
    *out = nullptr;
    uint32_t count = 0, rows = 0, bytes = 0;
    if (!page_buffer_block_sizes(rc, width, height, wide, &count, &rows, &bytes) || count == 0) {
        caxer0push(rc->ca, CAXNM_ERR_ALLOC);
        return CAXNM_ERR_ALLOC;
    }
    auto *page = static_cast<page_buffer *>(rmem_alloc(rc, sizeof(page_buffer)));
    if (!page) {
        caxer0push(rc->ca, CAXNM_ERR_ALLOC);
        return CAXNM_ERR_ALLOC;
    }
    page->width = width;
    page->height = height;
    page->section_kind = section_kind;
    page->wide = wide;
    page->rows_per_block = rows;
    page->block_count = count;
    page->text_store.block_size = bytes;
    page->attribute_store.block_size = wide ? bytes / 2 : bytes;
    page->text_blocks = static_cast<unsigned char **>(rmem_alloc(rc, count * sizeof(unsigned char *)));
    page->attribute_blocks = static_cast<unsigned char **>(rmem_alloc(rc, count * sizeof(unsigned char *)));
    if (!page->text_blocks || !page->attribute_blocks) {
        rmem_free(rc, page->text_blocks);
        rmem_free(rc, page->attribute_blocks);
        rmem_free(rc, page);
        caxer0push(rc->ca, CAXNM_ERR_ALLOC);
        return CAXNM_ERR_ALLOC;
    }
    page->first_column = 0;
    page->end_column = width;
    page->first_row = 0;
    page->end_row = height;
    page->vm = vm;
    page->settings = settings;
    *out = page;
    return 0;
}

void page_destroy(run_context *rc, page_buffer *page)
{
    if (!page)
        return;
    page_release_buffers(rc, page);
    rmem_free(rc, page->text_blocks);
    rmem_free(rc, page->attribute_blocks);
    rmem_free(rc, page->codes);
    rmem_free(rc, page);
}

namespace {

// Order of the list: row, then column (a code of kind 0 counts one column further), then kind.
bool before(const page_code &a, const page_code &b)
{
    if (a.row != b.row)
        return a.row < b.row;
    int32_t ca = a.column + (a.kind == 0), cb = b.column + (b.kind == 0);
    if (ca != cb)
        return ca < cb;
    return a.kind < b.kind;
}

}  // namespace

uint32_t page_insert_sorted(run_context *rc, page_buffer *page, uint16_t code, int32_t row, int32_t column,
                            int32_t kind)
{
    if (page->code_count == page->code_capacity) {
        uint32_t capacity = page->code_capacity ? page->code_capacity * 2 : 16;
        auto *codes = static_cast<page_code *>(
            page->codes ? rmem_realloc(rc, page->codes, capacity * sizeof(page_code))
                        : rmem_alloc(rc, capacity * sizeof(page_code)));
        if (!codes) {
            caxer0push(rc->ca, CAXNM_ERR_ALLOC);
            return CAXNM_ERR_ALLOC;
        }
        page->codes = codes;
        page->code_capacity = capacity;
    }
    page_code entry{row, column, kind, code};
    uint32_t at = page->code_count;
    while (at > 0 && before(entry, page->codes[at - 1]))
        --at;
    std::memmove(page->codes + at + 1, page->codes + at, (page->code_count - at) * sizeof(page_code));
    page->codes[at] = entry;
    ++page->code_count;
    if (page_current() == page && row >= 0 && row < page->height && column >= 0 && column <= page->width)
        page_attribute_row(page, row)[column] |= 0x10;
    return 0;
}
