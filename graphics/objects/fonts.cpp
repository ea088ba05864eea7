// The font table of a context: each distinct font once, with its toolkit font, its
// description and a use count; text runs name fonts by 1-based index.
//
//   vgfnae find or add    vgfngh  by handle or description    vgfndf  release one use
//   vgfngf toolkit font   vgfnsr  compact with a map           vgfnsf/vgfntf  scaled, changed
//   vgfnmp merge another drawing's table and remap its objects
#include <atomic>
#include <cstring>

#include "kolvane.h"
#include "objects_internal.h"

using namespace hfk;

namespace {


void from_request(const ui_font_request &r, vg_font_description *d) {
    std::memset(d, 0, sizeof *d);
    d->mask = r.mask & 0x7FE;
    d->face = {r.face.text, r.face.length, uint32_t(r.face.charset)};
    d->size = r.size;
    d->words[0] = r.style;
    d->words[1] = r.weight;
    d->words[2] = r.width;
    d->words[3] = r.unsupported_when_set;
    d->words[4] = r.unsupported_when_clear;
    d->substitute = r.substitute;
    d->synthesize = r.synthesize;
    d->charset = r.charset;
}

int32_t face_length(const vg_string &s) { return s.length == -1 && s.text ? int32_t(std::strlen(s.text)) : s.length; }

bool same_face(const vg_string &a, const vg_string &b) {
    if (a.charset != b.charset || a.length != b.length)
        return false;
    if (!a.text || !b.text)
        return a.text == b.text;
    const int32_t n = face_length(a);
    return face_length(b) == n && std::memcmp(a.text, b.text, size_t(n)) == 0;
}

bool equal_fonts(void *font, const vg_font_description &d, const vg_font_entry &e) {
    if (font != e.font || !same_face(d.face, e.description.face))
        return false;
    const vg_font_description &f = e.description;
    return d.size == f.size && std::memcmp(d.words, f.words, sizeof d.words) == 0 && d.charset == f.charset;
}

// Fonts that a merge treats as one: handles are not compared, nor the 0x40 word.
bool merge_equal(const vg_font_description &a, const vg_font_description &b) {
    return same_face(a.face, b.face) && a.size == b.size && a.words[0] == b.words[0] && a.words[1] == b.words[1] &&
           a.words[2] == b.words[2] && a.words[4] == b.words[4] && a.charset == b.charset;
}

vg_font_entry *entry(vg_context *ctx, uint16_t index) {
    return ctx->fonts && index >= 1 && index <= ctx->fonts->count ? &ctx->fonts->entries[index - 1] : nullptr;
}

void free_face(vg_context *ctx, vg_font_description *d) {
    if (d->mask & 0x2)
        vg_free(ctx, d->face.text);
    d->face.text = nullptr;
}

vg_status fill(vg_context *ctx, vg_font_entry *e, void *font, const vg_font_description *d) {
    std::memset(e, 0, sizeof *e);
    e->font = font;
    e->uses = 1;
    return vgfncfa(ctx, d, &e->description);
}

// A stamp no table held before: a table freed and another made in its place starts at 0, which
// no remembered entry names.
void changed(vg_font_table *t) {
    static std::atomic<uint32_t> stamps{0};
    uint32_t stamp = stamps.fetch_add(1, std::memory_order_relaxed) + 1;
    if (stamp == 0)
        stamp = stamps.fetch_add(1, std::memory_order_relaxed) + 1;
    t->changes = stamp;
}

// The entry a read description was found at, for the next read of the same font.
void remember(vg_context *ctx, uint16_t index) {
    vg_font_read &last = ctx->font_read;
    last.table = nullptr;
    vg_font_table *t = ctx->fonts;
    if (!index || !t || !last.font)
        return;
    if (!t->changes)
        changed(t);
    last.table = t;
    last.table_changes = t->changes;
    last.index = index;
}

} // namespace

void vg_font_request(const vg_font_description *font, ui_font_request *r) {
    const vg_font_description &d = *font;
    std::memset(r, 0, sizeof *r);
    r->mask = d.mask & 0x7FF;
    r->surface = reinterpret_cast<ui_surface *>(uintptr_t(d.word1));
    r->face = {d.face.text, d.face.length, int32_t(d.face.charset)};
    r->size = d.size;
    r->style = d.words[0];
    r->weight = d.words[1];
    r->width = d.words[2];
    r->unsupported_when_set = d.words[3];
    r->unsupported_when_clear = d.words[4];
    r->substitute = d.substitute;
    r->synthesize = d.synthesize;
    r->charset = d.charset;
}

vg_status vgfncfa(vg_context *ctx, const vg_font_description *source, vg_font_description *destination) {
    if (!source)
        return 0;
    *destination = *source;
    if (!(source->mask & 0x2) || !source->face.text)
        return 0;
    destination->face.text = nullptr;
    return vgusu2u(&ctx->util, &source->face, &destination->face);
}

vg_status vgfnae(vg_context *ctx, void *font, const vg_font_description *d, uint16_t *index) {
    *index = 0;
    if (!font || !d)
        return 0;
    vg_status acc = 0;
    if (!ctx->fonts) {
        void *t = nullptr;
        if (merge(acc, vg_alloc(ctx, &t, sizeof(vg_font_table))) || !t)
            return acc;
        ctx->fonts = static_cast<vg_font_table *>(t);
        *ctx->fonts = {};
    }
    vg_font_table *t = ctx->fonts;
    int32_t free_slot = -1;
    for (uint16_t i = 0; i < t->count; ++i) {
        vg_font_entry &e = t->entries[i];
        if (e.uses > 0 && equal_fonts(font, *d, e)) {
            ++e.uses;
            *index = uint16_t(i + 1);
            return 0;
        }
        if (e.uses == 0)
            free_slot = i;
    }
    if (free_slot < 0) {
        void *p = t->entries;
        if (merge(acc, vg_realloc(ctx, &p, sizeof(vg_font_entry) * (size_t(t->count) + 1))) || !p)
            return acc;
        t->entries = static_cast<vg_font_entry *>(p);
        free_slot = t->count++;
    }
    changed(t);
    if (merge(acc, fill(ctx, &t->entries[free_slot], font, d)))
        return acc;
    *index = uint16_t(free_slot + 1);
    return acc;
}

namespace {

// A font vgfngh has no entry of its own for: an entry of the description last read from it, or
// of what the toolkit says of it now. Out of line, so that an entry found again takes no frame
// for the reading.
[[gnu::noinline]] vg_status read_font(vg_context *ctx, void *font, uint16_t *index, bool set_known, int32_t charset) {
    ut_context *tk = ctx->util.toolkit;
    vg_font_read &last = ctx->font_read;
    if (set_known && last.font == font && last.toolkit == tk && last.charset == charset) {
        vg_font_description read = last.description;
        read.face.text = last.face;
        const vg_status s = vgfnae(ctx, font, &read, index);
        remember(ctx, *index);
        return s;
    }
    ui_font_request r{};
    r.mask = 0x4FF;
    if (uifng(tk, static_cast<ui_font *>(font), &r) != 0) {
        vg_status s = 0;
        vgetk(tk, &s);
        return s;
    }
    vg_font_description read;
    from_request(r, &read);
    const vg_status s = vgfnae(ctx, font, &read, index);
    last.font = nullptr;
    const int32_t length = face_length(read.face);
    if (set_known && read.face.text && length >= 0 && size_t(length) < sizeof last.face &&
        read.face.charset == uint32_t(charset)) {
        last.font = font;
        last.toolkit = tk;
        last.charset = charset;
        last.description = read;
        std::memcpy(last.face, read.face.text, size_t(length));
        last.face[length] = '\0';
        last.description.face.text = nullptr;
    }
    remember(ctx, *index);
    uifnf(tk, &r);
    return s;
}

// An entry of a description, for the font given or, without one, the font the toolkit finds
// for it (else the window system's).
[[gnu::noinline]] vg_status add_described(vg_context *ctx, void *font, uint16_t *index, const vg_font_description *d) {
    ut_context *tk = ctx->util.toolkit;
    if (!font) {
        ui_font_request r;
        vg_font_request(d, &r);
        font = uifnmlk(tk, &r, nullptr);
        if (!font)
            font = uifnlk(tk, &r);
        if (!font)
            font = uiwsgf(tk);
    }
    return vgfnae(ctx, font, d, index);
}

} // namespace

vg_status vgfngh(vg_context *ctx, void *font, uint16_t *index, const vg_font_description *d) {
    *index = 0;
    ut_context *tk = ctx->util.toolkit;
    if (d)
        return add_described(ctx, font, index, d);
    if (!font)
        return 0;
    ui_application_attrs application;
    application.mask = 0x40;
    application.charset = 0;
    const bool set_known = uiapg(tk, &application) == 0;
    const vg_font_read &last = ctx->font_read;
    vg_font_table *t = ctx->fonts;
    if (set_known && last.font == font && last.toolkit == tk && last.charset == application.charset && t &&
        t == last.table && t->changes == last.table_changes && last.index <= t->count &&
        t->entries[last.index - 1].uses > 0) {
        ++t->entries[last.index - 1].uses;
        *index = last.index;
        return 0;
    }
    return read_font(ctx, font, index, set_known, application.charset);
}

const vg_font_description *vgfnga(vg_context *ctx, uint16_t index) {
    const vg_font_entry *e = entry(ctx, index);
    return e ? &e->description : nullptr;
}

void *vgfngf(vg_context *ctx, uint16_t index) {
    const vg_font_entry *e = entry(ctx, index);
    if (!e)
        return nullptr;
    if (ctx->current_surface && vg_current_surface_type(ctx) == 2)
        return uifnre(ctx->util.toolkit, static_cast<ui_font *>(e->font), static_cast<ui_surface *>(ctx->current_surface));
    return e->font;
}

void vgfndf(vg_context *ctx, uint16_t index) {
    vg_font_entry *e = entry(ctx, index);
    if (!e || e->uses <= 0)
        return;
    // An entry still used keeps the table.
    if (--e->uses > 0)
        return;
    changed(ctx->fonts);
    free_face(ctx, &e->description);
    e->font = nullptr;
    for (uint16_t i = 0; i < ctx->fonts->count; ++i)
        if (ctx->fonts->entries[i].uses > 0)
            return;
    vg_free(ctx, ctx->fonts->entries);
    ctx->fonts->entries = nullptr;
    ctx->fonts->count = 0;
}

void vgfnde(vg_context *ctx) {
    if (!ctx->fonts)
        return;
    for (uint16_t i = 0; i < ctx->fonts->count; ++i)
        if (ctx->fonts->entries[i].uses > 0)
            free_face(ctx, &ctx->fonts->entries[i].description);
    vg_free(ctx, ctx->fonts->entries);
    vg_free(ctx, ctx->fonts);
    ctx->fonts = nullptr;
    ctx->font_read.table = nullptr;
}

vg_status vgfncp(vg_context *ctx, const vg_font_table *table, vg_font_table **copy) {
    *copy = nullptr;
    void *t = nullptr;
    vg_status acc = 0;
    if (merge(acc, vg_alloc(ctx, &t, sizeof(vg_font_table))) || !t)
        return acc;
    auto *c = static_cast<vg_font_table *>(t);
    *c = {};
    *copy = c;
    if (!table || table->count == 0)
        return acc;
    void *e = nullptr;
    if (merge(acc, vg_alloc(ctx, &e, sizeof(vg_font_entry) * table->count)) || !e)
        return acc;
    std::memset(e, 0, sizeof(vg_font_entry) * table->count);
    c->entries = static_cast<vg_font_entry *>(e);
    c->count = table->count;
    for (uint16_t i = 0; i < table->count; ++i) {
        c->entries[i].font = table->entries[i].font;
        c->entries[i].uses = table->entries[i].uses;
        if (merge(acc, vgfncfa(ctx, &table->entries[i].description, &c->entries[i].description)))
            return acc;
    }
    return acc;
}

vg_status vgfnsr(vg_context *ctx, void *, uint16_t **map) {
    *map = nullptr;
    vg_font_table *t = ctx->fonts;
    if (!t || t->count == 0)
        return 0;
    void *p = nullptr;
    vg_status acc = 0;
    if (merge(acc, vg_alloc(ctx, &p, sizeof(uint16_t) * t->count)) || !p)
        return acc;
    auto *m = static_cast<uint16_t *>(p);
    uint16_t kept = 0;
    for (uint16_t i = 0; i < t->count; ++i) {
        m[i] = kept;
        if (t->entries[i].uses > 0)
            t->entries[kept++] = t->entries[i];
    }
    t->count = kept;
    changed(t);
    *map = m;
    return acc;
}

vg_status vgfnsf(vg_context *ctx, uint16_t *index, int32_t numerator, int32_t denominator) {
    const vg_font_entry *e = entry(ctx, *index);
    if (!e)
        return 0;
    vg_font_description d = e->description;
    d.mask |= 0x300;
    d.substitute = d.synthesize = 1;
    vg_status acc = 0;
    if (merge(acc, vgunsc(d.size, numerator, denominator, 0, &d.size)))
        return acc;
    ui_font_request r;
    vg_font_request(&d, &r);
    ui_font *font = uifnmlk(ctx->util.toolkit, &r, nullptr);
    if (!font)
        font = uifnlk(ctx->util.toolkit, &r);
    if (!font)
        return acc;
    uint16_t added = 0;
    if (merge(acc, vgfnae(ctx, font, &d, &added)))
        return acc;
    vgfndf(ctx, *index);
    *index = added;
    return acc;
}

vg_status vgfntf(vg_context *ctx, const vg_font_description *o, uint16_t *index) {
    const vg_font_entry *e = entry(ctx, *index);
    if (!o || o->mask == 0 || !e)
        return 0;
    vg_font_description d = e->description;
    const uint32_t m = o->mask;
    if (m & 0x1) d.word1 = o->word1;
    if (m & 0x2) d.face = o->face;
    if (m & 0x4) d.size = o->size;
    for (int i = 0; i < 5; ++i)
        if (m & (0x8u << i))
            d.words[i] = o->words[i];
    if (m & 0x100) d.substitute = o->substitute;
    if (m & 0x200) d.synthesize = o->synthesize;
    if (m & 0x400) d.charset = o->charset;
    d.mask |= m;
    ui_font_request r;
    vg_font_request(&d, &r);
    ui_font *font = uifnlk(ctx->util.toolkit, &r);
    if (font && ctx->current_surface)
        font = uifnre(ctx->util.toolkit, font, static_cast<ui_surface *>(ctx->current_surface));
    if (!font)
        return VG_NO_FONT;
    vg_status acc = 0;
    uint16_t added = 0;
    if (merge(acc, vgfnae(ctx, font, &d, &added)))
        return acc;
    vgfndf(ctx, *index);
    *index = added;
    return acc;
}

// Every entry of the other table is either matched to one of ours or appended, so after the
// scan the map names a position of our table for each of its entries. Growing our table
// further with copies of mapped entries, as a literal reading of the merge rule would, only
// adds duplicates whose uses are counted twice and so are never released; the table is
// therefore grown by appended entries alone.
vg_status vgfnmp(vg_context *ctx, const vg_font_table *other, vg_object *o, uint16_t **map) {
    *map = nullptr;
    if (!other || other->count == 0)
        return 0;
    vg_status acc = 0;
    if (!ctx->fonts) {
        void *t = nullptr;
        if (merge(acc, vg_alloc(ctx, &t, sizeof(vg_font_table))) || !t)
            return acc;
        ctx->fonts = static_cast<vg_font_table *>(t);
        *ctx->fonts = {};
    }
    vg_font_table *t = ctx->fonts;
    changed(t);
    // Room for the larger of the two tables once every unmatched entry is appended.
    void *p = nullptr;
    if (merge(acc, vg_alloc(ctx, &p, sizeof(uint16_t) * (size_t(t->count) + other->count))) || !p)
        return acc;
    auto *m = static_cast<uint16_t *>(p);
    int32_t last_free = -1;
    for (uint16_t j = 0; j < other->count; ++j) {
        const vg_font_entry &theirs = other->entries[j];
        // An entry no object uses is a free one, whatever name it still holds: appended, it
        // keeps no name, since a free entry's name is never released.
        const bool unused = theirs.uses <= 0;
        const bool blank = unused || (!theirs.font && !theirs.description.face.text);
        int32_t found = -1;
        for (uint16_t i = 0; i < t->count && found < 0; ++i) {
            vg_font_entry &ours = t->entries[i];
            if (!ours.font && ours.uses == 0) {
                if (blank && i > last_free)
                    found = last_free = i;
            } else if (ours.font && merge_equal(ours.description, theirs.description)) {
                ours.uses += theirs.uses;
                found = i;
            }
        }
        if (found < 0) {
            void *e = t->entries;
            if (merge(acc, vg_realloc(ctx, &e, sizeof(vg_font_entry) * (size_t(t->count) + 1))) || !e) {
                vg_free(ctx, m);
                return acc;
            }
            t->entries = static_cast<vg_font_entry *>(e);
            vg_font_entry &added = t->entries[t->count];
            std::memset(&added, 0, sizeof added);
            found = t->count++;
            if (!unused) {
                added.font = theirs.font;
                added.uses = theirs.uses;
                if (merge(acc, vgfncfa(ctx, &theirs.description, &added.description))) {
                    vg_free(ctx, m);
                    return acc;
                }
            }
        }
        m[j] = uint16_t(found);
    }
    // Indexes of our own beyond the other table's end keep their place.
    for (uint16_t i = other->count; i < t->count; ++i)
        m[i] = i;
    *map = m;
    if (o && ctx->util.classes[o->cls].mp)
        merge(acc, ctx->util.classes[o->cls].mp(ctx, o, m, 2));
    return acc;
}
