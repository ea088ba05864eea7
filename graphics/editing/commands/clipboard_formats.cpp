// Drawings on the system clipboard: the object tree, its colour table, its fonts and its images
// in four formats written together and read together, and a single text also as plain text.
// Another process of the suite (or any client of the display) may have written what is read,
// so the object image is read exactly as stored records are: through the pool's bounded reader.
//
//   vgcytc  copy-out: the objects given into "hfk_object", "hfk_color", "hfk_font", "hfk_image"
//   vgdpfc  paste-in: a new group with what the clipboard holds (plain text: one text object)
//   vgcitc, vgcipc  the colour bytes of the context's table; pasted colours mapped onto it
//   vgcitf, vgcipf  the font pool image of the context's font table; one read into a font list
//   vgcimv  another source's colours, fonts and images mapped onto a tree
#include <algorithm>
#include <cstring>
#include <vector>

#include "commands_internal.h"
#include "kolvane.h"
#include "mm_segment.h"
#include "kolvane_drawing.h"
#include "vgi_editor.h"
#include "vgit.h"

using namespace hasquel_commands;

namespace {

constexpr uint32_t block_size = 64000;
constexpr int32_t text_limit = 64000;
constexpr uint32_t toolkit_absent = 4114;
// A face name is at most this long: the entry keeps its length in 16 bits and the whole image
// must fit one block.
constexpr uint32_t font_entry_size = 24;
constexpr uint32_t max_font_uses = 0x3FFFFFFF;

const char object_format[] = "hfk_object";
const char colour_format[] = "hfk_color";
const char font_format[] = "hfk_font";
const char image_format[] = "hfk_image";

ui_string format_name(const char *name) { return ui_string{const_cast<char *>(name), int32_t(std::strlen(name)), 31}; }

ut_context *toolkit(vg_context *ctx) { return ctx->util.toolkit; }

// A toolkit call's result as a status: 0 stays 0.
vg_status toolkit_status(vg_context *ctx, int result) {
    if (result == 0)
        return 0;
    vg_status s = 0;
    vgetk(toolkit(ctx), &s);
    return s;
}

// The four formats are known to the toolkit before they are written or read: the editor
// document's class registers them, and a host without one gets them here.
vg_status register_formats(vg_context *ctx) { return vgc_register_clipboard_formats(toolkit(ctx)); }

void put16le(uint8_t *p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
uint16_t get16le(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
void put16be(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void put32be(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
uint16_t get16be(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t get32be(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The object image's pool: a derived context whose allocations come from 64000-byte blocks,
// its first eight bytes reserved so that the root's record starts at byte 8 of block 0.
struct object_pool {
    vg_context derived{};
    vgu_pool pool{};
    bool made = false;
    vg_status open(vg_context *ctx) {
        vg_status s = vg_pool_context(ctx, &derived, &pool, block_size);
        made = derived.pool != nullptr;
        void *pad = nullptr;
        if (s == 0)
            s = vg_alloc(&derived, &pad, 4);
        derived.util.program_id = ctx->util.program_id;
        derived.stored_version = vgitgver();
        // The clipboard keeps its records little-endian, whatever the drawing store does.
        derived.little_endian_records = 1;
        return s;
    }
    ~object_pool() {
        if (made)
            vg_pool_release(&derived);
    }
    size_t used(const vgu_block_node *n) const {
        return n == pool.current ? pool.block_size - pool.bytes_left : pool.block_size;
    }
};

// The class part's slot of an object through the class table.
vg_status remap(vg_context *ctx, vg_object *o, const uint16_t *map, int32_t kind) {
    if (!o || !map || o->cls >= ctx->class_count)
        return 0;
    const vg_class &c = ctx->util.classes[o->cls];
    return c.mp ? c.mp(ctx, o, map, kind) : 0;
}

// Every object under the root (every level), in walk order.
std::vector<vg_object *> all_objects(vg_context *ctx, vg_object *root, vg_status *status) {
    std::vector<vg_object *> v;
    vgu_selection_cell *list = nullptr;
    vgehfk(status, vgutat(G(ctx), root, &list, nullptr, nullptr, 0));
    while (list) {
        vgu_selection_cell *next = list->next;
        if (list->object && list->object != root)
            v.push_back(static_cast<vg_object *>(list->object));
        vg_free(ctx, list);
        list = next;
    }
    return v;
}

bool is_image(vg_context *ctx, const vg_object *o) { return vglsup(ctx, VG_CLASS_IMAGE, o->cls); }

// A new empty group.
vg_status new_group(vg_context *ctx, vg_object **out) {
    vgog_record r{};
    r.base.mask = 0x80;
    r.base.cls = VG_CLASS_GROUP;
    return vg_create(ctx, out, &r);
}

// A group's member array and count given back to the group's memory, the members kept.
void empty_group(vg_context *ctx, vg_object *group) {
    vg_group *g = group_of(group);
    vg_free(ctx, g->members);
    g->members = nullptr;
    g->count = 0;
}

// Writes one format whole: its size, then the pieces.
struct writer {
    vg_context *ctx;
    vg_status status = 0;
    bool begin(const char *format, uint32_t size) {
        ui_string name = format_name(format);
        vgehfk(&status, toolkit_status(ctx, uiclwb(toolkit(ctx), &name, int32_t(size))));
        return !vg_is_fatal(status);
    }
    bool put(const void *data, uint32_t length) {
        while (length > 0) {
            const uint32_t n = length < block_size ? length : block_size;
            vgehfk(&status, toolkit_status(ctx, uiclwo(toolkit(ctx), data, int32_t(n))));
            if (vg_is_fatal(status))
                return false;
            data = static_cast<const uint8_t *>(data) + n;
            length -= n;
        }
        return true;
    }
    bool end() {
        vgehfk(&status, toolkit_status(ctx, uiclwe(toolkit(ctx))));
        return !vg_is_fatal(status);
    }
};

// Begins reading one format: *present false, and no error, when the clipboard has none.
vg_status begin_format(vg_context *ctx, const char *format, int32_t *size, bool *present) {
    *present = false;
    *size = 0;
    ui_string name = format_name(format);
    const int r = uiclrb(toolkit(ctx), &name, size);
    if (r == int(toolkit_absent) || r == 4115)
        return 0;
    if (r != 0)
        return toolkit_status(ctx, r);
    *present = true;
    return 0;
}

// Reads one format into memory: absent (or empty) leaves the bytes empty without an error.
vg_status read_format(vg_context *ctx, const char *format, std::vector<uint8_t> &bytes, bool *present) {
    bytes.clear();
    int32_t size = 0;
    if (vg_status s = begin_format(ctx, format, &size, present); s || !*present)
        return s;
    vg_status status = 0;
    if (size > 0) {
        bytes.resize(size_t(size));
        size_t at = 0;
        while (at < bytes.size()) {
            const int32_t want = int32_t(bytes.size() - at < block_size ? bytes.size() - at : block_size);
            int32_t got = 0;
            vgehfk(&status, toolkit_status(ctx, uiclrf(toolkit(ctx), bytes.data() + at, want, &got)));
            if (vg_is_fatal(status) || got <= 0)
                break;
            at += size_t(got);
        }
        bytes.resize(at);
    }
    uiclre(toolkit(ctx));
    return status;
}

// The images under the group in the order first met, each once; the objects' indices
// renumbered to that order (sequence numbers) while the tree is copied. The length of each
// image's file is known before "hfk_image" is begun: an uncompressed file's from its kind and
// size, so it is packed later straight into its place in the format; any other file is packed
// here into a segment of its own.
struct packed_images {
    std::vector<uint16_t> table_index;     // by sequence number
    std::vector<void *> files;             // a file packed ahead, or null to pack in place
    std::vector<uint32_t> lengths;
    std::vector<uint16_t> forward, inverse; // maps of every table index, and back
    vg_context *ctx;
    explicit packed_images(vg_context *c) : ctx(c) {}
    ~packed_images() {
        for (void *f : files)
            vg_image_segment_free(ctx, f);
    }
};

vg_status pack_images(vg_context *ctx, vg_object *group, packed_images &packed) {
    vg_status status = 0;
    const uint16_t count = ctx->images ? ctx->images->count : 0;
    if (count == 0)
        return 0;
    // Image indices are 16-bit and the map slot reads whatever an object holds, so the maps
    // cover every value; an index with no image keeps its number.
    packed.forward.resize(0x10000);
    packed.inverse.resize(0x10000);
    for (uint32_t i = 0; i < 0x10000; ++i)
        packed.forward[i] = packed.inverse[i] = uint16_t(i);
    std::vector<bool> done(count, false);
    for (vg_object *o : all_objects(ctx, group, &status)) {
        if (!is_image(ctx, o))
            continue;
        const uint16_t index = reinterpret_cast<vg_image_object *>(o)->index;
        if (index >= count || done[index] || !ctx->images->entries[index])
            continue;
        void *file = nullptr;
        uint32_t length = vg_image_plain_length(ctx, index);
        if (length == 0) {
            vgehfk(&status, vg_image_pack_segment(ctx, index, &file, &length, 0));
            if (vg_is_fatal(status)) {
                vg_image_segment_free(ctx, file);
                return status;
            }
        }
        done[index] = true;
        const uint16_t sequence = uint16_t(packed.table_index.size());
        packed.forward[index] = sequence;
        packed.inverse[sequence] = index;
        packed.table_index.push_back(index);
        packed.files.push_back(file);
        packed.lengths.push_back(length);
    }
    return status;
}

// Writes "hfk_image": the count, then each image's length and its file, packed into its
// place or moved from its segment in pieces of at most 64000 bytes as vgoipk cuts them.
bool write_images(writer &w, const packed_images &packed) {
    if (packed.files.empty())
        return true;
    uint64_t size = 4;
    for (uint32_t l : packed.lengths)
        size += 4 + uint64_t(l);
    if (size > 0x7FFFFFFF) {
        vgehfk(&w.status, VG_POOL_NO_MEMORY);
        return false;
    }
    uint8_t word[4];
    put32be(word, uint32_t(packed.files.size()));
    if (!w.begin(image_format, uint32_t(size)) || !w.put(word, 4))
        return false;
    for (size_t i = 0; i < packed.files.size(); ++i) {
        put32be(word, packed.lengths[i]);
        if (!w.put(word, 4))
            return false;
        auto *file = static_cast<mmmm_segment *>(packed.files[i]);
        if (!file) {
            void *place = nullptr;
            vgehfk(&w.status, toolkit_status(w.ctx, uiclzWritePlace(toolkit(w.ctx), int32_t(packed.lengths[i]), &place)));
            if (vg_is_fatal(w.status))
                return false;
            vgehfk(&w.status, vg_image_pack_into(w.ctx, packed.table_index[i], place, packed.lengths[i]));
            if (vg_is_fatal(w.status))
                return false;
            continue;
        }
        for (uint32_t at = 0; at < packed.lengths[i];) {
            void *run = nullptr;
            uint32_t n = mmmmla(toolkit(w.ctx), file, &run, at);
            if (n == 0 || !run) {
                vgehfk(&w.status, VG_IMAGE_READ_FAILED);
                return false;
            }
            n = std::min({n, packed.lengths[i] - at, uint32_t(VG_IMAGE_PIECE)});
            const bool put = w.put(run, n);
            mmmmua(toolkit(w.ctx), file, at);
            if (!put)
                return false;
            at += n;
        }
    }
    return w.end();
}

} // namespace

extern "C" {

vg_status vgc_register_clipboard_formats(ut_context *tk) {
    static const struct {
        const char *name, *code;
        int32_t kind;
    } formats[] = {{object_format, "VGOB", 8}, {colour_format, "VGCO", 16}, {font_format, "VGFO", 8},
                   {image_format, "VGIM", 8}};
    for (const auto &f : formats) {
        ui_string name = format_name(f.name);
        if (uiclzFindFormat(tk, &name, nullptr))
            continue;
        ui_string code{const_cast<char *>(f.code), 4, 31};
        if (uiclrg(tk, &name, &code, f.kind) != 0) {
            vg_status s = 0;
            vgetk(tk, &s);
            return s;
        }
    }
    return 0;
}

vg_status vgcitc(vg_context *ctx, uint8_t **out, uint16_t count) {
    *out = nullptr;
    if (count == 0)
        return 0;
    void *p = nullptr;
    const vg_status s = vg_alloc(ctx, &p, size_t(count) * 6);
    if (!p)
        return s;
    auto *b = static_cast<uint8_t *>(p);
    for (uint16_t i = 0; i < count; ++i) {
        const ui_colour *c = ctx->colours.table && i < ctx->colours.count ? &ctx->colours.table[i] : nullptr;
        put16le(b + 6 * i, c ? c->red : 0);
        put16le(b + 6 * i + 2, c ? c->green : 0);
        put16le(b + 6 * i + 4, c ? c->blue : 0);
    }
    *out = b;
    return s;
}

vg_status vgcipc(vg_context *ctx, const uint8_t *bytes, uint16_t count, vg_object *tree) {
    if (count == 0 || !tree)
        return 0;
    std::vector<ui_colour> pasted(count);
    for (uint16_t i = 0; i < count; ++i) {
        pasted[i] = ui_colour{};
        pasted[i].mask = 0x2;
        pasted[i].red = get16le(bytes + 6 * i);
        pasted[i].green = get16le(bytes + 6 * i + 2);
        pasted[i].blue = get16le(bytes + 6 * i + 4);
    }
    uint16_t *map = nullptr;
    vg_status status =
        vgi_colour_index_map(ctx, ctx->colours.table, ctx->colours.count, pasted.data(), count, &map);
    if (vg_is_fatal(status) || !map)
        return status;
    vgehfk(&status, remap(ctx, tree, map, 1));
    vg_free(ctx, map);
    return status;
}

vg_status vgcitf(vg_context *ctx, uint8_t **image, uint32_t *length) {
    *image = nullptr;
    *length = 0;
    const vg_font_table *t = ctx->fonts;
    const uint16_t count = t ? t->count : 0;
    uint64_t need = 8 + uint64_t(count) * font_entry_size;
    for (uint16_t i = 0; i < count; ++i) {
        const vg_font_entry &e = t->entries[i];
        if (e.uses > 0 && e.description.face.text) {
            const int32_t n = e.description.face.length < 0 ? int32_t(std::strlen(e.description.face.text))
                                                            : e.description.face.length;
            need += (uint64_t(n) + 3) & ~uint64_t(3);
        }
    }
    // Neither side handles more than one block: a table that would not fit is refused whole
    // rather than written with fonts missing.
    if (need > block_size)
        return VG_POOL_NO_MEMORY;
    void *p = nullptr;
    const vg_status s = vg_alloc(ctx, &p, size_t(need));
    if (!p)
        return s;
    auto *b = static_cast<uint8_t *>(p);
    std::memset(b, 0, size_t(need));
    uint32_t names = 8 + uint32_t(count) * font_entry_size;
    for (uint16_t i = 0; i < count; ++i) {
        const vg_font_entry &e = t->entries[i];
        uint8_t *q = b + 8 + size_t(i) * font_entry_size;
        const uint32_t uses = e.uses > 0 ? uint32_t(e.uses) : 0;
        put32be(q, uses);
        if (uses == 0)
            continue;
        const vg_font_description &d = e.description;
        const int32_t n = !d.face.text ? 0 : d.face.length < 0 ? int32_t(std::strlen(d.face.text)) : d.face.length;
        put16be(q + 4, uint32_t(n));
        put16be(q + 6, d.face.charset);
        if (n > 0) {
            std::memcpy(b + names, d.face.text, size_t(n));
            put32be(q + 8, names);
            names += (uint32_t(n) + 3) & ~3u;
        }
        put16be(q + 12, uint32_t(d.size));
        put16be(q + 14, uint32_t(d.words[0]));
        put16be(q + 16, uint32_t(d.words[1]));
        put16be(q + 18, uint32_t(d.words[2]));
        q[20] = uint8_t(d.words[3]);
        q[21] = uint8_t(d.words[4]);
        put16be(q + 22, uint32_t(d.charset));
    }
    *image = b;
    *length = uint32_t(need);
    return s;
}

void vgc_font_list_free(vg_context *ctx, vg_font_table *list) {
    if (!list)
        return;
    for (uint16_t i = 0; i < list->count; ++i)
        vg_free(ctx, list->entries[i].description.face.text);
    vg_free(ctx, list->entries);
    vg_free(ctx, list);
}

vg_status vgcipf(vg_context *ctx, const uint8_t *image, uint32_t length, uint32_t count, vg_font_table **out) {
    *out = nullptr;
    // Entries and names lie inside the image, which is one block at most.
    if (length > block_size || count > 0xFFFF || 8 + uint64_t(count) * font_entry_size > length)
        return VG_BAD_STORED_RECORD;
    vg_status status = 0;
    void *p = nullptr;
    vgehfk(&status, vg_alloc(ctx, &p, sizeof(vg_font_table)));
    if (!p)
        return status;
    auto *list = static_cast<vg_font_table *>(p);
    *list = {};
    if (count) {
        void *e = nullptr;
        vgehfk(&status, vg_alloc(ctx, &e, sizeof(vg_font_entry) * count));
        if (!e) {
            vg_free(ctx, list);
            return status;
        }
        std::memset(e, 0, sizeof(vg_font_entry) * count);
        list->entries = static_cast<vg_font_entry *>(e);
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *q = image + 8 + size_t(i) * font_entry_size;
        vg_font_entry &entry = list->entries[i];
        list->count = uint16_t(i + 1);
        // The count only tells a used entry from an empty one and grows by one for each run the
        // paste reads; a count from outside is held far enough below 2^31 that it cannot wrap.
        const uint32_t uses = get32be(q);
        entry.uses = int32_t(uses > max_font_uses ? max_font_uses : uses);
        if (entry.uses == 0)
            continue;
        vg_font_description &d = entry.description;
        const uint16_t n = get16be(q + 4);
        const uint32_t at = get32be(q + 8);
        if (n > 0 && (at >> 16 != 0 || at < 8 || uint64_t(at) + n > length)) {
            vgc_font_list_free(ctx, list);
            return VG_BAD_STORED_RECORD;
        }
        void *face = nullptr;
        vgehfk(&status, vg_alloc(ctx, &face, size_t(n) + 1));
        if (!face) {
            vgc_font_list_free(ctx, list);
            return status;
        }
        if (n)
            std::memcpy(face, image + at, n);
        static_cast<char *>(face)[n] = 0;
        d.mask = 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400 | 0x1;
        d.face = {static_cast<char *>(face), int32_t(n), get16be(q + 6)};
        d.size = int16_t(get16be(q + 12));
        d.words[0] = int16_t(get16be(q + 14));
        d.words[1] = int16_t(get16be(q + 16));
        d.words[2] = int16_t(get16be(q + 18));
        d.words[3] = q[20];
        d.words[4] = q[21];
        d.charset = get16be(q + 22);
        d.substitute = 1;
        d.synthesize = 1;
        d.word1 = uint32_t(uintptr_t(ctx->current_surface));
        ui_font_request request{};
        vg_font_request(&d, &request);
        request.surface = static_cast<ui_surface *>(ctx->current_surface);
        int32_t aliased = 0;
        entry.font = uifnmlk(toolkit(ctx), &request, &aliased);
        if (!entry.font)
            entry.font = uifnlk(toolkit(ctx), &request);
    }
    *out = list;
    return status;
}

vg_status vgcimv(vg_context *ctx, uint32_t, vg_object *tree, const ui_colour *colours, const uint16_t *colour_count,
                 const vg_font_table *fonts, const vg_image_table *images) {
    vg_status status = 0;
    if (colours && colour_count && *colour_count) {
        uint16_t *map = nullptr;
        vgehfk(&status, vgi_colour_index_map(ctx, ctx->colours.table, ctx->colours.count, colours, *colour_count, &map));
        if (vg_is_fatal(status))
            return status;
        vgehfk(&status, remap(ctx, tree, map, 1));
        vg_free(ctx, map);
    }
    if (fonts && fonts->count) {
        uint16_t *map = nullptr;
        vgehfk(&status, vgfnmp(ctx, fonts, tree, &map));
        vg_free(ctx, map);
        if (vg_is_fatal(status))
            return status;
    }
    if (images && images->count) {
        // Every 16-bit index an object may hold is covered; those without an image go to 0.
        std::vector<uint16_t> map(0x10000, 0);
        for (uint16_t i = 0; i < images->count; ++i) {
            if (!images->entries[i] || !images->entries[i]->image)
                continue;
            void *converted = nullptr;
            uint16_t index = 0;
            vgehfk(&status, vgoicv(ctx, images->entries[i]->image, &converted, &index, 0));
            if (vg_is_fatal(status))
                return status;
            map[i] = index;
        }
        vgehfk(&status, remap(ctx, tree, map.data(), 3));
    }
    return status;
}

vg_status vgcytc(vg_context *ctx, vg_object *const *objects, uint32_t count) {
    if (count == 0)
        return VG_NOTHING_SELECTED;
    vg_status status = register_formats(ctx);
    if (vg_is_fatal(status))
        return status;
    // The temporary group only lists the objects: each keeps its own parent.
    vg_object *group = nullptr;
    vgehfk(&status, new_group(ctx, &group));
    if (!group)
        return status;
    std::vector<vg_object *> parents(count);
    for (uint32_t i = 0; i < count; ++i)
        parents[i] = objects[i]->parent;
    vgehfk(&status, vgogsa(ctx, group, objects, int32_t(count), 0));
    for (uint32_t i = 0; i < count; ++i)
        objects[i]->parent = parents[i];
    auto finish = [&](vg_status s) {
        empty_group(ctx, group);
        vg_destroy(ctx, group);
        return s;
    };
    if (vg_is_fatal(status))
        return finish(status);

    object_pool pool;
    vgehfk(&status, pool.open(ctx));
    if (vg_is_fatal(status))
        return finish(status);
    packed_images packed(ctx);
    vgehfk(&status, pack_images(ctx, group, packed));
    if (vg_is_fatal(status))
        return finish(status);
    uint8_t *colours = nullptr;
    vgehfk(&status, vgcitc(ctx, &colours, ctx->colours.table ? ctx->colours.count : 0));
    uint8_t *fonts = nullptr;
    uint32_t font_length = 0;
    if (!vg_is_fatal(status) && ctx->fonts && ctx->fonts->count)
        vgehfk(&status, vgcitf(ctx, &fonts, &font_length));
    // The copy in the pool carries the images' sequence numbers; the objects get their own
    // indices back at once.
    if (!vg_is_fatal(status)) {
        if (!packed.forward.empty())
            vgehfk(&status, remap(ctx, group, packed.forward.data(), 3));
        uint8_t *root = nullptr;
        vgehfk(&status, vg_store(ctx, group, &pool.derived, &root, 4));
        if (!vg_is_fatal(status) && root && ctx->copy_out_hook)
            vgehfk(&status, ctx->copy_out_hook(ctx, group, &pool.derived, root));
        if (!packed.inverse.empty())
            vgehfk(&status, remap(ctx, group, packed.inverse.data(), 3));
    }
    if (vg_is_fatal(status)) {
        vg_free(ctx, colours);
        vg_free(ctx, fonts);
        return finish(status);
    }

    vgehfk(&status, toolkit_status(ctx, uiclop(toolkit(ctx), nullptr)));
    if (vg_is_fatal(status)) {
        vg_free(ctx, colours);
        vg_free(ctx, fonts);
        return finish(status);
    }
    writer w{ctx};
    vgehfk(&w.status, toolkit_status(ctx, uiclcr(toolkit(ctx))));
    bool ok = !vg_is_fatal(w.status);
    if (ok && count == 1 && vglsup(ctx, VG_CLASS_TEXT, objects[0]->cls)) {
        char *text = nullptr;
        int32_t length = 0;
        uint32_t charset = 0;
        vgehfk(&w.status, vgotet(ctx, objects[0], &text, &length, &charset));
        if (text && length > 0 && text[0] != 0)
            vgehfk(&w.status, toolkit_status(ctx, uitxclw(toolkit(ctx), text, int32_t(charset), length)));
        vg_free(ctx, text);
        ok = !vg_is_fatal(w.status);
    }
    const uint32_t colour_bytes = ctx->colours.table ? 6u * ctx->colours.count : 0;
    ok = ok && w.begin(colour_format, colour_bytes) && w.put(colours, colour_bytes) && w.end();
    if (ok && fonts) {
        uint8_t word[4];
        put32be(word, ctx->fonts->count);
        ok = w.begin(font_format, font_length + 4) && w.put(word, 4) && w.put(fonts, font_length) && w.end();
    }
    ok = ok && write_images(w, packed);
    if (ok) {
        uint64_t total = 4;
        for (const vgu_block_node *n = pool.pool.first; n; n = n->next)
            total += pool.used(n);
        uint8_t version[4];
        put32be(version, uint32_t(pool.derived.stored_version));
        ok = total <= 0x7FFFFFFF && w.begin(object_format, uint32_t(total)) && w.put(version, 4);
        for (const vgu_block_node *n = pool.pool.first; ok && n; n = n->next)
            ok = w.put(n->data, uint32_t(pool.used(n)));
        ok = ok && w.end();
    }
    // An image that fails while it is packed into its place leaves the copy incomplete: the
    // clipboard is emptied rather than left holding part of it.
    if (!ok) {
        uiclcl(toolkit(ctx));
        if (uiclop(toolkit(ctx), nullptr) == 0)
            uiclcr(toolkit(ctx));
    }
    uiclcl(toolkit(ctx));
    vg_free(ctx, colours);
    vg_free(ctx, fonts);
    vgehfk(&status, w.status);
    return finish(status);
}

} // extern "C"

namespace {

// The object image's bytes after the version as the blocks of a reading pool: block 0 is the
// pool's own first block, the others are added as the store's long-field reader adds them.
// The rest of the last block is cleared, so a record cut short borrows no bytes.
vg_status fill_pool(object_pool &p, const uint8_t *bytes, size_t size) {
    vgu_pool &pool = p.pool;
    const size_t blocks = (size + block_size - 1) / block_size;
    if (size <= 8 || blocks > 0x10000)
        return VG_BAD_STORED_RECORD;
    vgu_block_node *node = pool.first;
    for (size_t i = 0; i < blocks; ++i) {
        if (i > 0) {
            void *made = nullptr, *data = nullptr;
            if (pool.node_allocate(pool.node_user_data, &made, sizeof(vgu_block_node)) != 0 || !made)
                return VG_POOL_NO_MEMORY;
            auto *next = static_cast<vgu_block_node *>(made);
            *next = {node, nullptr, nullptr};
            node->next = next;
            node = next;
            pool.current = node;
            pool.block_number = uint16_t(i);
            if (pool.node_allocate(pool.node_user_data, &data, block_size) != 0 || !data)
                return VG_POOL_NO_MEMORY;
            node->data = static_cast<uint8_t *>(data);
        }
        const size_t n = size - i * block_size < block_size ? size - i * block_size : block_size;
        std::memcpy(node->data, bytes + i * block_size, n);
        if (n < block_size)
            std::memset(node->data + n, 0, block_size - n);
    }
    pool.current = node;
    pool.bytes_left = uint32_t(block_size - (size - (blocks - 1) * block_size));
    return 0;
}

// Plain text on the clipboard as one text object in a new group; none for an empty text.
vg_status text_group(vg_context *ctx, vg_object **out) {
    *out = nullptr;
    if (!uitxcla(toolkit(ctx)))
        return 0;
    std::vector<char> buffer(size_t(text_limit) + 1, 0);
    int32_t charset = 0, length = 0;
    vg_status status = toolkit_status(ctx, uitxclr(toolkit(ctx), buffer.data(), &charset, text_limit, &length));
    if (vg_is_fatal(status) || length <= 0 || buffer[0] == 0)
        return status;
    if (length > text_limit)
        length = text_limit;
    vgot_record record{};
    vgehfk(&status, vgotva(ctx, buffer.data(), length, uint32_t(charset), &record));
    if (vg_is_fatal(status)) {
        vgotcf(ctx, &record);
        return status;
    }
    vg_object *text = nullptr;
    vgehfk(&status, vg_create(ctx, &text, &record));
    vgotcf(ctx, &record);
    if (!text)
        return status;
    vg_object *group = nullptr;
    vgehfk(&status, new_group(ctx, &group));
    if (!group) {
        vg_destroy(ctx, text);
        return status;
    }
    vgehfk(&status, vgogsa(ctx, group, &text, 1, 0));
    if (vg_is_fatal(status)) {
        vg_destroy(ctx, text);
        vg_destroy(ctx, group);
        return status;
    }
    *out = group;
    return status;
}

// The images of "hfk_image" entered into the context's image table: the table index of each
// sequence number. Each image is read where it stands in the clipboard's block, which the
// table's segment of it keeps. A count or length that runs past the format refuses the whole
// paste.
vg_status read_images(vg_context *ctx, std::vector<uint16_t> &indices) {
    int32_t size = 0;
    bool present = false;
    if (vg_status s = begin_format(ctx, image_format, &size, &present); s || !present)
        return s;
    struct ender {
        vg_context *ctx;
        ~ender() { uiclre(toolkit(ctx)); }
    } end_at_exit{ctx};
    if (size <= 0)
        return 0;
    vg_status status = 0;
    size_t left = size_t(size);
    // Exactly n bytes of the format, or false.
    auto take = [&](void *into, uint32_t n) {
        if (n > left)
            return false;
        for (uint32_t done = 0; done < n;) {
            int32_t got = 0;
            const int32_t want = int32_t(std::min(n - done, block_size));
            vgehfk(&status, toolkit_status(ctx, uiclrf(toolkit(ctx), static_cast<uint8_t *>(into) + done, want, &got)));
            if (vg_is_fatal(status) || got <= 0 || got > want)
                return false;
            done += uint32_t(got);
        }
        left -= n;
        return true;
    };
    uint8_t word[4];
    if (!take(word, 4))
        return vg_is_fatal(status) ? status : VG_BAD_STORED_RECORD;
    const uint32_t n = get32be(word);
    if (n > 0xFFFF || uint64_t(n) * 4 > left)
        return VG_BAD_STORED_RECORD;
    for (uint32_t i = 0; i < n; ++i) {
        if (!take(word, 4))
            return vg_is_fatal(status) ? status : VG_BAD_STORED_RECORD;
        const uint32_t length = get32be(word);
        if (length == 0 || length > left)
            return VG_BAD_STORED_RECORD;
        // The image's bytes stay where they are in the clipboard's block, which the table's
        // segment keeps a hold on.
        const void *place = nullptr;
        void *hold = nullptr;
        vgehfk(&status, toolkit_status(ctx, uiclzReadPlace(toolkit(ctx), int32_t(length), &place, &hold)));
        if (vg_is_fatal(status))
            return status;
        left -= length;
        uint16_t index = 0;
        vgehfk(&status, vg_image_install_view(ctx, &index, place, length, hold, uiclzReleaseHold));
        if (vg_is_fatal(status))
            return status;
        indices.push_back(index);
    }
    return status;
}

} // namespace

extern "C" vg_status vgdpfc(vg_context *ctx, vg_object **out) {
    *out = nullptr;
    vg_status status = register_formats(ctx);
    if (vg_is_fatal(status))
        return status;
    vgehfk(&status, toolkit_status(ctx, uiclop(toolkit(ctx), nullptr)));
    if (vg_is_fatal(status))
        return status;
    struct closer {
        vg_context *ctx;
        ~closer() { uiclcl(toolkit(ctx)); }
    } close_at_end{ctx};

    std::vector<uint8_t> objects;
    bool present = false;
    vgehfk(&status, read_format(ctx, object_format, objects, &present));
    if (vg_is_fatal(status))
        return status;
    if (objects.empty()) {
        vgehfk(&status, text_group(ctx, out));
        return status;
    }
    // Version, then the pool's blocks; only the versions this store reads are taken.
    if (objects.size() < 4 + 8 + 4)
        return VG_BAD_STORED_RECORD;
    const int32_t version = int32_t(get32be(objects.data()));
    if (version < 20006 || version > vgitgver())
        return VG_BAD_STORED_RECORD;

    std::vector<uint8_t> colours;
    bool colours_present = false;
    vgehfk(&status, read_format(ctx, colour_format, colours, &colours_present));
    // Without the colour format the indices would refer to nothing known.
    if (vg_is_fatal(status) || !colours_present)
        return status;
    if (colours.size() % 6 != 0 || colours.size() / 6 > 0xFFFF)
        return VG_BAD_STORED_RECORD;

    std::vector<uint8_t> font_bytes;
    bool fonts_present = false;
    vgehfk(&status, read_format(ctx, font_format, font_bytes, &fonts_present));
    if (vg_is_fatal(status))
        return status;
    vg_font_table *fonts = nullptr;
    if (fonts_present && !font_bytes.empty()) {
        if (font_bytes.size() < 4)
            return VG_BAD_STORED_RECORD;
        vgehfk(&status, vgcipf(ctx, font_bytes.data() + 4, uint32_t(font_bytes.size() - 4),
                               get32be(font_bytes.data()), &fonts));
        if (vg_is_fatal(status))
            return status;
    }
    struct font_list_owner {
        vg_context *ctx;
        vg_font_table *&list;
        ~font_list_owner() { vgc_font_list_free(ctx, list); }
    } fonts_at_end{ctx, fonts};

    std::vector<uint16_t> image_indices;
    vgehfk(&status, read_images(ctx, image_indices));
    if (vg_is_fatal(status))
        return status;

    object_pool pool;
    vgehfk(&status, pool.open(ctx));
    if (vg_is_fatal(status))
        return status;
    vgehfk(&status, fill_pool(pool, objects.data() + 4, objects.size() - 4));
    if (vg_is_fatal(status))
        return status;
    pool.derived.stored_version = version;
    pool.derived.used_part_only = 1;
    const uint8_t *root = pool.pool.first->data + 8;
    vg_font_table *own_fonts = ctx->fonts;
    if (fonts)
        ctx->fonts = fonts;
    std::vector<int32_t> uses_before;
    if (fonts)
        for (uint16_t i = 0; i < fonts->count; ++i)
            uses_before.push_back(fonts->entries[i].uses);
    vg_object *group = nullptr;
    vgehfk(&status, vg_load(&pool.derived, root, ctx, &group, 5));
    if (!vg_is_fatal(status) && group && ctx->paste_in_hook)
        vgehfk(&status, ctx->paste_in_hook(&pool.derived, root, ctx, group));
    ctx->fonts = own_fonts;
    if (fonts)
        for (uint16_t i = 0; i < fonts->count; ++i) {
            const int32_t grown = fonts->entries[i].uses - uses_before[i];
            fonts->entries[i].uses = grown > 0 ? grown : 0;
        }
    if (vg_is_fatal(status) || !group) {
        if (group)
            vg_destroy(ctx, group);
        return status;
    }
    // The root must be a group: its members are the pasted objects.
    if (!vglsup(ctx, VG_CLASS_GROUP, group->cls)) {
        vg_destroy(ctx, group);
        return VG_BAD_STORED_RECORD;
    }

    // Pasted indices into this context's tables: colours by the nearest colour, fonts merged,
    // images by their sequence numbers (an index past the list goes to the first image).
    if (!colours.empty())
        vgehfk(&status, vgcipc(ctx, colours.data(), uint16_t(colours.size() / 6), group));
    if (fonts && fonts->count) {
        uint16_t *map = nullptr;
        vgehfk(&status, vgfnmp(ctx, fonts, group, &map));
        vg_free(ctx, map);
        // The toolkit fonts the merge took over belong to the context's table now.
        for (uint16_t i = 0; i < fonts->count; ++i)
            fonts->entries[i].font = nullptr;
    }
    {
        std::vector<uint16_t> map(0x10000, image_indices.empty() ? 0 : image_indices[0]);
        for (size_t i = 0; i < image_indices.size(); ++i)
            map[i] = image_indices[i];
        vgehfk(&status, remap(ctx, group, map.data(), 3));
    }
    vg_status walk = 0;
    for (vg_object *o : all_objects(ctx, group, &walk)) {
        if (!is_image(ctx, o) || !ctx->images)
            continue;
        const uint16_t index = reinterpret_cast<vg_image_object *>(o)->index;
        if (index < ctx->images->count && ctx->images->entries[index])
            ++ctx->images->entries[index]->references;
    }
    vgehfk(&status, walk);
    if (vg_is_fatal(status)) {
        vg_destroy(ctx, group);
        return status;
    }
    *out = group;
    return status;
}
