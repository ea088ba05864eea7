// Images of a page: the image-name table, linked metafiles, drawing files and images, column
// images read through the image library, the bounding rectangle of a picture group.
#include <cstring>

#include "ca_context.h"
#include "images.h"
#include "mm_image.h"
#include "mm_segment.h"
#include "db.h"
#include "mm_stream.h"
#include "run_context.h"
#include "zelbrod.h"

namespace {

// Entries are allocated this many at a time, both for a new table and when a full one grows.
enum { GROWTH = 20 };

// A status counts as failed only when both of its top bits are set. A nonzero status below that
// limit, 0x80000000 for example, passes as success, so comparing with zero would reject calls that
// worked.
bool failed(vg_status s)
{
    return s >= 0xC0000000u;
}

// Returns the code it pushed, so a caller can record a failure and return it in one statement.
uint32_t push(run_context *rc, uint32_t code)
{
    caxer0push(rc->ca, code);
    return code;
}

}  // namespace

// Puts an image index and its file name into the first free entry, or appends one when none is
// free. Names are not checked for duplicates here; a caller wanting to share an image calls
// img_name_lookup first.
uint32_t img_name_register(run_context *rc, img_name_table **slot, const char *name, int16_t index)
{
    if (!*slot) {
        auto *table = static_cast<img_name_table *>(rmem_alloc(rc, sizeof(img_name_table)));
        if (!table)
            return push(rc, CAXNM_ERR_ALLOC);
        table->entries = static_cast<img_name_entry *>(rmem_alloc(rc, GROWTH * sizeof(img_name_entry)));
        if (!table->entries) {
            rmem_free(rc, table);
            return push(rc, CAXNM_ERR_ALLOC);
        }
        // The table reaches the caller's slot only once both allocations have succeeded, so a
        // failure leaves the slot null and the next call starts afresh.
        table->capacity = GROWTH;
        *slot = table;
    }
    img_name_table *table = *slot;
    img_name_entry *entry = nullptr;
    // An entry freed by page_release_image_names has index -1 and its name already released, so it
    // can be overwritten without losing memory.
    for (uint16_t i = 0; i < table->count && !entry; ++i)
        if (table->entries[i].index == -1)
            entry = &table->entries[i];
    if (!entry) {
        // With 20 entries in use out of 20, the array grows to 40, the new entry is number 20 and
        // the count becomes 21. The table's pointer changes only after the new array is known to
        // exist.
        if (table->count == table->capacity) {
            auto *grown = static_cast<img_name_entry *>(
                rmem_realloc(rc, table->entries, (table->capacity + GROWTH) * sizeof(img_name_entry)));
            if (!grown)
                return push(rc, 0x102ED602u);
            table->entries = grown;
            table->capacity += GROWTH;
        }
        entry = &table->entries[table->count++];
    }
    // The name is copied, since callers may pass a local buffer. A null or empty name is stored as
    // null, which fmt_lookup_image_name reports as an image without a file.
    entry->name = name && *name ? rmem_strdup(rc, name) : nullptr;
    entry->index = index;
    return 0;
}

// Returns -1 when there is no table, no name or no match. The comparison is exact and
// case-sensitive, so the name must be spelled as it was registered.
int16_t img_name_lookup(const img_name_table *table, const char *name)
{
    if (!table || !name || !*name)
        return -1;
    for (uint16_t i = 0; i < table->count; ++i)
        if (table->entries[i].index != -1 && table->entries[i].name && std::strcmp(table->entries[i].name, name) == 0)
            return table->entries[i].index;
    return -1;
}

// Frees the entries whose image is no longer in the context, so that a later lookup cannot return
// an index that is empty or out of range. The entries stay in place with index -1 for
// img_name_register to reuse; the count does not shrink.
void page_release_image_names(run_context *rc, img_name_table *table, vg_context *ctx)
{
    if (!table)
        return;
    for (uint16_t i = 0; i < table->count; ++i) {
        img_name_entry &e = table->entries[i];
        if (e.index < 0)
            continue;
        // A context without an image table counts as holding none, which frees every entry still
        // in use.
        bool present = ctx->images && e.index < ctx->images->count && ctx->images->entries[e.index];
        if (!present) {
            rmem_free(rc, e.name);
            e.name = nullptr;
            e.index = -1;
        }
    }
}

void img_name_table_free(run_context *rc, img_name_table **slot)
{
    if (!*slot)
        return;
    for (uint16_t i = 0; i < (*slot)->count; ++i)
        rmem_free(rc, (*slot)->entries[i].name);
    rmem_free(rc, (*slot)->entries);
    rmem_free(rc, *slot);
    *slot = nullptr;
}

// A null result has two meanings, told apart by no_file: 1 when the image is registered without a
// file name, 0 when the index is not in the table. The returned text still belongs to the table.
const char *fmt_lookup_image_name(const img_name_table *table, int16_t index, int32_t *no_file)
{
    *no_file = 0;
    if (!table)
        return nullptr;
    for (uint16_t i = 0; i < table->count; ++i)
        if (table->entries[i].index == index) {
            if (!table->entries[i].name)
                *no_file = 1;
            return table->entries[i].name;
        }
    return nullptr;
}

// ---- Column image streams -------------------------------------------------------------

void *img_stream_open(void *state, const char *mode)
{
    auto *s = static_cast<img_column_stream *>(state);
    if (mode && (mode[0] == 'w' || mode[0] == 'W'))
        return nullptr;
    // Every opening starts again at the first byte, and the state itself serves as the handle. A
    // null mode is taken as reading.
    s->position = 0;
    return s;
}

// Nothing to release: the handle is the caller's own state.
void img_stream_close(void *, void *) {}

uint32_t img_stream_read(void *state, void *, uint32_t count, void *buffer)
{
    auto *s = static_cast<img_column_stream *>(state);
    // The subtraction is unsigned and relies on the position never passing the length, which
    // img_stream_seek ensures by refusing such targets. With a length of 1000 and a position of
    // 900, a request for 200 bytes is cut to 100, and the next read returns 0.
    uint32_t left = s->value->length - s->position;
    if (count > left)
        count = left;
    if (count == 0)
        return 0;
    // A value kept in a segment is copied out by the toolkit, and the position then advances by
    // the count that call returns, not by the count asked for.
    if (s->value->segment)
        count = mmmmsg(static_cast<ut_context *>(s->toolkit), s->value->segment, buffer, s->position, count);
    else
        std::memcpy(buffer, s->value->bytes + s->position, count);
    s->position += count;
    return count;
}

uint32_t img_stream_write(void *, void *, uint32_t, const void *)
{
    return 0;
}

// Returns 1 when the position was moved and 0 when the target was refused, in which case the
// position stays as it was.
int32_t img_stream_seek(void *state, void *, int32_t offset, int32_t whence)
{
    auto *s = static_cast<img_column_stream *>(state);
    // The target is worked out in 64 bits so that a large offset cannot wrap round into the valid
    // range.
    int64_t length = s->value->length, target;
    switch (whence) {
    case 0: target = offset; break;
    case 1: target = int64_t(s->position) + offset; break;
    // From the end only zero or negative offsets are accepted: with a length of 1000, -100 gives
    // 900, while +1 becomes -1 and is refused below.
    case 2: target = offset <= 0 ? length + offset : -1; break;
    default: return 0;
    }
    // The length itself is a valid target; a read from there returns 0.
    if (target < 0 || target > length)
        return 0;
    s->position = uint32_t(target);
    return 1;
}

uint32_t img_stream_flags(void *state)
{
    return static_cast<img_column_stream *>(state)->flags;
}

namespace {

// An image object showing a registered image, put at the end of the group.
uint32_t insert_image(run_context *rc, vg_context *ctx, vg_object *group, uint16_t index, int32_t width,
                      int32_t height)
{
    vgoi_record r{};
    r.base.mask = 0x80;
    r.base.cls = VG_CLASS_IMAGE;
    r.mask = 0x1 | 0x4 | 0x8;
    r.index = index;
    r.origin = {0, 0};
    r.width = width;
    r.height = height;
    vg_object *image = nullptr;
    vg_status s = ctx->util.classes[VG_CLASS_IMAGE].cr(ctx, &image, &r);
    if (failed(s) || !image)
        return push(rc, IMG_GRAPHICS_FAILURE);
    // Until the group has taken the image object it belongs to this function, hence the destroy
    // when insertion fails.
    s = vgogsa(ctx, group, &image, 1, 0);
    if (failed(s)) {
        vg_destroy(ctx, image);
        return push(rc, IMG_GRAPHICS_FAILURE);
    }
    return 0;
}

uint32_t push_named(run_context *rc, uint32_t code, const char *name)
{
    caxer1push(rc->ca, code, name ? name : "");
    return code;
}

}  // namespace

uint32_t img_fill_from_file(run_context *rc, vg_context *ctx, img_name_table **names, vg_object *group,
                            const char *name, int32_t kind, int32_t width, int32_t height)
{
    uint32_t flags = kind == IMG_LINKED_CGM ? PATH_CGM | PATH_BARE
                   : kind == IMG_LINKED_DRAWING ? PATH_OGD | PATH_BARE
                   : PATH_TIF | PATH_JFI | PATH_BMP | PATH_PIC | PATH_PCX | PATH_BARE;
    flags |= PATH_FILES;
    // Any other kind leaves the group empty and counts as success, before any file is searched
    // for.
    if (kind < IMG_LINKED_CGM || kind > IMG_LINKED_IMAGE)
        return 0;
    char full[1024];
    uint32_t size = sizeof full;
    ca_list *list = rc->search_paths ? rc->search_paths[PATH_REPORTS] : nullptr;
    if (!name || path_find_file(rc, list, name, flags, full, &size) == 0)
        return push_named(rc, IMG_FILE_NOT_FOUND, name);
    if (kind == IMG_LINKED_CGM)
        return img_fill_from_metafile(rc, ctx, group, full);
    if (kind == IMG_LINKED_DRAWING)
        return img_fill_from_drawing_file(rc, ctx, group, full);
    // The lookup uses the path that was found, not the name in the object, so two differently
    // written names that resolve to one path share an image.
    int16_t known = img_name_lookup(*names, full);
    if (known >= 0 && ctx->images && known < ctx->images->count && ctx->images->entries[known]) {
        // The new image object is one more user of the loaded image, so the count goes up before
        // the object is made.
        ++ctx->images->entries[known]->references;
        return insert_image(rc, ctx, group, uint16_t(known), width, height);
    }
    mmoi_read_request request{};
    request.mask = MMOI_RQ_VALID;
    request.storage.kind = MMRP_FILE;
    request.storage.u.path = mm_toolkit_string{full, -1, 0};
    ui_image_source *source = mmoisc(ctx->util.toolkit, &request);
    if (!source)
        return push_named(rc, IMG_FILE_UNREADABLE, full);
    uint16_t index = 0;
    // The source is released here only when the context refuses it; after success this function no
    // longer touches it.
    if (failed(vgoiin(ctx, &index, source, nullptr))) {
        uiimsd(ctx->util.toolkit, source);
        return push(rc, IMG_GRAPHICS_FAILURE);
    }
    if (uint32_t status = img_name_register(rc, names, full, int16_t(index)))
        return status;
    return insert_image(rc, ctx, group, index, width, height);
}

namespace {

// The row identifier of a large-object reference, bound as text to the fetch's only variable.
int32_t bind_row(void *row, int32_t count, mmrp_bind_variable *records)
{
    for (int32_t i = 0; i < count; ++i) {
        records[i].value = row;
        records[i].value_length = -1;
        records[i].type = UPI_STRING;
    }
    return 0;
}

// Reads the image of a large object through a database stream made from the column's
// reference; the reference's table and column are checked names and its row identifier is
// only ever bound.
ui_image_source *read_database_image(run_context *rc, vg_context *ctx, const img_column_value *value)
{
    ros_mm_descriptor fetch{};
    // Stays -1 unless the fetch opened a cursor, which decides whether the release call at the end
    // is made.
    int32_t cursor = -1;
    ui_image_source *source = nullptr;
    if (rosmmdbs(value->session, rc->ca, nullptr, &fetch, value->reference, &cursor) == 0) {
        mmoi_read_request request{};
        request.mask = MMOI_RQ_VALID;
        request.storage.kind = MMRP_DATABASE_COLUMN;
        auto &c = request.storage.u.column;
        c.connection = fetch.logon;
        // The copies run crosswise: the descriptor's second name is the table and its first name
        // the column.
        std::memcpy(c.table, fetch.second_name, sizeof c.table);
        std::memcpy(c.column, fetch.first_name, sizeof c.column);
        c.external_type = fetch.fifth_word;
        c.clause = fetch.where_text;
        c.cursor = fetch.cursor;
        c.bind = bind_row;
        c.bind_user = fetch.row_identifier;
        source = mmoisc(ctx->util.toolkit, &request);
    }
    // The fetch texts come from the common area's allocator.
    if (fetch.where_text)
        rc->ca->free(rc->ca, fetch.where_text);
    // Both texts must last until mmoisc has returned, since the request points at the clause and
    // bind_row hands out the row identifier.
    if (fetch.row_identifier)
        rc->ca->free(rc->ca, fetch.row_identifier);
    // Cleared so that the release call below does not receive pointers to freed memory.
    fetch.where_text = fetch.row_identifier = nullptr;
    if (cursor != -1)
        rosmmdbf(nullptr, nullptr, nullptr, &fetch, 1);
    return source;
}

}  // namespace

// A reference takes precedence over the long-value test, so a column holding one need not be
// marked as a long value. A null value returns -1 with nothing pushed on the error stack.
uint32_t img_fill_from_column(run_context *rc, vg_context *ctx, vg_object *group, const img_column_value *value,
                              int32_t width, int32_t height)
{
    if (!value)
        return static_cast<uint32_t>(-1);
    if (value->reference) {
        ui_image_source *source = read_database_image(rc, ctx, value);
        if (!source)
            return push(rc, IMG_UNREADABLE_COLUMN);
        uint16_t index = 0;
        if (failed(vgoiin(ctx, &index, source, nullptr))) {
            uiimsd(ctx->util.toolkit, source);
            return push(rc, IMG_GRAPHICS_FAILURE);
        }
        return insert_image(rc, ctx, group, index, width, height);
    }
    if (!value->long_value)
        return push(rc, IMG_NOT_AN_IMAGE_COLUMN);
    // The state is a local, so the callbacks may be used only until this function returns.
    img_column_stream state{rc, ctx->util.toolkit, value, 0, 0};
    mmoi_read_request request{};
    request.mask = MMOI_RQ_VALID;
    request.storage.kind = MMRP_CALLBACKS;
    request.storage.u.callbacks.user = &state;
    request.storage.u.callbacks.open = img_stream_open;
    request.storage.u.callbacks.close = img_stream_close;
    request.storage.u.callbacks.read = img_stream_read;
    request.storage.u.callbacks.write = img_stream_write;
    request.storage.u.callbacks.seek = img_stream_seek;
    request.storage.u.callbacks.tell = [](void *user, void *) { return static_cast<img_column_stream *>(user)->position; };
    ui_image_source *source = mmoisc(ctx->util.toolkit, &request);
    if (!source)
        return push(rc, IMG_UNREADABLE_COLUMN);
    uint16_t index = 0;
    if (failed(vgoiin(ctx, &index, source, nullptr))) {
        uiimsd(ctx->util.toolkit, source);
        return push(rc, IMG_GRAPHICS_FAILURE);
    }
    return insert_image(rc, ctx, group, index, width, height);
}

vg_status gob_create_bounding_rect(vg_context *ctx, vg_object *group, const vg_rect *extent)
{
    vgog_record g{};
    g.mask = 0x4;
    g.clip = 1;
    vg_status s = ctx->util.classes[VG_CLASS_GROUP].st(ctx, group, &g, VG_CLASS_GROUP);
    if (failed(s))
        return s;
    vgor_record r{};
    r.header.base.mask = 0x80;
    r.header.base.cls = VG_CLASS_RECTANGLE;
    r.header.mask = 0x1 | 0x10 | 0x80;
    r.header.line_width = 0;
    r.header.edge_pattern = 255;
    r.header.fill_pattern = 255;
    r.mask = 0x1;
    r.box = *extent;
    vg_object *rect = nullptr;
    s = ctx->util.classes[VG_CLASS_RECTANGLE].cr(ctx, &rect, &r);
    // A zero status without a rectangle is turned into an out-of-memory code, so the caller does
    // not take it for success.
    if (failed(s) || !rect)
        return s ? s : vg_status(VG_POOL_NO_MEMORY);
    // The last argument is 1 here to insert at the front, where insert_image passes 0 for the end.
    vg_status t = vgogsa(ctx, group, &rect, 1, 1);
    if (failed(t))
        vg_destroy(ctx, rect);
    return t;
}
