// Serializers of the view classes whose code lives outside the toolkit proper: the OLE
// container (its library kestrum is reached through the add-on hooks, only when the host
// program loaded it), the property record grouping several containers, the tenant record of
// one embedded object, and the VBX control, whose hooks on this platform never make one.
//
// Entry points: remuysv, remuysa, remuylv, remuyla, remuyfa; remuysq, remuysp, remuylq,
// remuylp, remuyfp; remuyst, remuylt, remuyft; remuusv, remuusa, remuulv, remuula, remuufr.
#include <cstring>

#include "rem_ui_internal.h"

namespace {

using O = rem_ole_attrs;
// The tables are split in three because the menu items (bit 0x20) and the class names (bit 0x200)
// are arrays, handled by code of their own between the tables. Each bit says in the record's mask
// whether the field is present.
const rem_key ole_head[] = {
    REM_KEY("activationstyle", RK_U16, 0x2, O, activationstyle),
    REM_KEY("resizestyle", RK_U16, 0x4, O, resizestyle),
    REM_KEY("tenanttypes", RK_U16, 0x8, O, tenanttypes),
    REM_KEY("showpopup", RK_BOOL, 0x10, O, showpopup),
};
const rem_key ole_names[] = {
    REM_KEY("hostappname", RK_TEXT, 0x40, O, hostappname),
    REM_KEY("clientdocname", RK_TEXT, 0x80, O, clientdocname),
    REM_KEY("showtenanttype", RK_BOOL, 0x100, O, showtenanttype),
};
const rem_key ole_tail[] = {
    REM_KEY("doinplace", RK_BOOL, 0x400, O, doinplace),
    REM_KEY("doinout", RK_BOOL, 0x800, O, doinout),
    REM_KEY("deactivationstyle", RK_U16, 0x1000, O, deactivationstyle),
    REM_KEY("inplacestyle", RK_U16, 0x2000, O, inplacestyle),
    REM_KEY("aspect", RK_U16, 0x4000, O, aspect),
};
using M = rem_ole_menu_item;
using T = rem_ole_tenant;
// Only classname and filename are texts with memory to release, which is why remuyft clears just
// bits 0x4 and 0x8.
const rem_key tenant_keys[] = {
    REM_KEY("tenanttype", RK_U16, 0x1, T, tenanttype),
    REM_KEY("classname", RK_TEXT, 0x4, T, classname),
    REM_KEY("filename", RK_TEXT, 0x8, T, filename),
    REM_KEY("aspect", RK_U16, 0x20, T, aspect),
    REM_KEY("reload", RK_BOOL, 0x80, T, reload),
    REM_KEY("editable", RK_BOOL, 0x100, T, editable),
    REM_PAIR("wd", "ht", RK_GEOM, 0x800, T, wd, ht),
};
using V = rem_vbx_attrs;
const rem_key vbx_keys[] = {
    REM_KEY("vbxname", RK_TEXT, 0x1, V, vbxname),
    REM_KEY("valprop", RK_UWORD16, 0x8, V, valprop),
    REM_KEY("isrunmode", RK_BOOL, 0x20, V, isrunmode),
};

// The type field is 32-bit in the record and stored as a signed 16-bit word.
struct stored_item {
    // Kept beside the fields so that one item carries its own presence bits through the key calls
    // and back into the record.
    uint32_t mask;
    int16_t type;
    uint16_t id;
    int32_t hidden, enabled;
};
using S = stored_item;
const rem_key stored_item_keys[] = {
    REM_KEY("type", RK_S16, 0x1, S, type),
    REM_KEY("id", RK_U16, 0x2, S, id),
    REM_KEY("hidden", RK_BOOL, 0x4, S, hidden),
    REM_KEY("enabled", RK_BOOL, 0x8, S, enabled),
};

// Fills the record in the order in which remuysa writes it. The array and the texts belong to the
// record afterwards, and remuyfa releases them by the mask.
int32_t read_ole(ut_context *ctx, O *r, rem_node *attrs)
{
    uint32_t m = 0;
    if (rem_keys_read(ctx, attrs, ole_head, 4, r, &m)) return REM_NO_MEMORY;
    uint16_t count;
    // A missing count or a count of 0 is no error; the record then has no menu items and bit 0x20
    // stays clear.
    if (remnguw(ctx, attrs, "mitemcnt", &count) == 0 && count > 0) {
        r->mitemarr = static_cast<M *>(remcal(ctx, sizeof(M) * count));
        if (!r->mitemarr) return r->mask = m, remep(ctx, REM_NO_MEMORY);
        int32_t n = 0;
        rem_node *list = remnfd(ctx, attrs, "mitemarr");
        // The stored count sized the array, so the loop must stop there even if the list is
        // longer. With a shorter list, n ends at the number really read.
        for (rem_node *item = list ? remnfd(ctx, list, "@first") : nullptr; item && n < count;
             item = remnfd(ctx, item, "@NEXT"), ++n) {
            stored_item s{};
            rem_keys_read(ctx, item, stored_item_keys, 4, &s, &s.mask);
            r->mitemarr[n] = M{s.mask, s.type, s.id, s.hidden, s.enabled};
        }
        r->mitemcnt = n;
        // Set only once the array exists, since remuyfa frees the array by this bit.
        m |= 0x20;
    }
    int32_t failed = rem_keys_read(ctx, attrs, ole_names, 3, r, &m);
    if (!failed) {
        bool read = false;
        failed = rem_texts_read(ctx, attrs, "classcnt", "classarr", &r->classarr, &r->classcnt, &read);
        if (read) m |= 0x200;
    }
    if (!failed) failed = rem_keys_read(ctx, attrs, ole_tail, 5, r, &m);
    // Stored after a failure too, so that remuyfa in the caller can release what had been read by
    // then.
    r->mask = m;
    return failed;
}

}  // namespace

extern "C" {

// Writes only the fields whose bits are set in the mask. A failure part of the way leaves the
// nodes written so far in the tree.
int32_t remuysa(ut_context *ctx, ui_palette *, void *record, rem_node *start, const char *path)
{
    auto *r = static_cast<const O *>(record);
    rem_node *attrs = rem_attrs_node(ctx, start, path);
    if (!attrs) return REM_BAD_OLE;
    const uint32_t m = r->mask;
    if (rem_keys_write(ctx, attrs, ole_head, 4, r, m)) return REM_BAD_OLE;
    if (m & 0x20) {
        rem_node *list = remncl(ctx, attrs, "mitemarr");
        // Both results matter: the list takes the items, and without the count read_ole would skip
        // the list.
        if (!remnsuw(ctx, attrs, "mitemcnt", uint32_t(r->mitemcnt)) || !list) return REM_BAD_OLE;
        for (int32_t i = 0; i < r->mitemcnt; ++i) {
            rem_node *item = remnct(ctx, list, "@TAIL");
            const M &source = r->mitemarr[i];
            // The copy narrows type to 16 bits, the width the key table reads; the item's own mask
            // chooses the fields.
            stored_item s{source.mask, int16_t(source.type), source.id, source.hidden, source.enabled};
            if (!item || rem_keys_write(ctx, item, stored_item_keys, 4, &s, s.mask)) return REM_BAD_OLE;
        }
    }
    if (rem_keys_write(ctx, attrs, ole_names, 3, r, m)) return REM_BAD_OLE;
    if ((m & 0x200) && rem_texts_write(ctx, attrs, "classcnt", "classarr", r->classarr, r->classcnt))
        return REM_BAD_OLE;
    return rem_keys_write(ctx, attrs, ole_tail, 5, r, m) ? REM_BAD_OLE : 0;
}

// Stores the generic view attributes first, then asks the library for its own record and stores
// that with remuysa. If the library is not there, the generic part has been written already.
int32_t remuysv(ut_context *ctx, ui_view *view, rem_node *start, const char *path)
{
    if (int32_t r = remugsv(ctx, view, start, path)) return r;
    const uintptr_t library = rem_ole_bind(ctx);
    if (!library) return REM_BAD_OLE;
    O record{};
    // Asks for all fields: bits 0x2 to 0x4000, which are those of the three tables plus 0x20 and
    // 0x200.
    record.mask = 0x7FFE;
    rem_ole_prepare(ctx, &record, library);
    if (rem_ole_get(ctx, view, &record, library) != 0) {
        remep(ctx, REM_TOOLKIT_REFUSED);
        return REM_BAD_OLE;
    }
    int32_t r = remuysa(ctx, nullptr, &record, start, path);
    // The library filled this record, so its own call releases it, whether or not the write
    // succeeded; remuyfa is for records made by remuyla.
    rem_ole_free(ctx, &record, library);
    return r;
}

int32_t remuyla(ut_context *ctx, ui_palette *, void *record, rem_node *start, const char *path)
{
    auto *r = static_cast<O *>(record);
    rem_node *n = remnfd(ctx, start, path);
    rem_node *attrs = n ? remnfd(ctx, n, "attrs") : nullptr;
    // Cleared before the first return, so remuyfa finds nothing to free in a record that was never
    // filled.
    r->mask = 0;
    if (!attrs) return REM_BAD_OLE;
    if (read_ole(ctx, r, attrs)) {
        // The caller gets no partly filled record: what was read is released here.
        remuyfa(ctx, r);
        return REM_BAD_OLE;
    }
    return 0;
}

// Releases what the mask marks as owned and then clears those bits, so a second call does nothing.
// Plain fields and their bits stay.
void remuyfa(ut_context *ctx, void *record)
{
    auto *r = static_cast<O *>(record);
    if (r->mask & 0x20) {
        remcfr(ctx, r->mitemarr);
        r->mitemarr = nullptr;
        r->mitemcnt = 0;
    }
    rem_keys_free(ctx, ole_names, 3, r, r->mask);
    if (r->mask & 0x200) rem_texts_free(ctx, r->classarr, r->classcnt);
    // 0x2E0 is 0x20, 0x40, 0x80 and 0x200: the menu items, the two texts and the class names.
    r->mask &= ~0x2E0u;
}

// Both records are read before the library is bound, so bad data is refused without touching it.
// The two records serve only for the creation and are released on each way out.
int32_t remuylv(ut_context *ctx, ui_view **view, ui_view *parent, rem_node *start, const char *path)
{
    *view = nullptr;
    ui_palette *palette = uiwngp(ctx, parent ? uivwgw(ctx, parent) : nullptr);
    rem_generic_attrs generic{};
    if (int32_t r = remugla(ctx, palette, &generic, start, path)) return r;
    O record{};
    if (int32_t r = remuyla(ctx, palette, &record, start, path)) {
        remugfr(ctx, &generic.view);
        return r;
    }
    const uintptr_t library = rem_ole_bind(ctx);
    if (library) *view = static_cast<ui_view *>(rem_ole_create(ctx, parent, &generic.view, &record, library));
    remuyfa(ctx, &record);
    remugfr(ctx, &generic.view);
    // Covers a missing library as well as a refused creation, since the view is still null in both
    // cases.
    if (!*view) return REM_BAD_OLE;
    // A view made without a parent, as remuylq makes them, is not mapped here.
    if (generic.mapped && parent) uivwmp(ctx, *view);
    return 0;
}

int32_t remuysq(ut_context *ctx, void *, const rem_ole_properties *p, rem_node *start, const char *path)
{
    rem_node *attrs = rem_attrs_node(ctx, start, path);
    if (!attrs) return REM_BAD_OLE;
    if (p->mask & 0x2) {
        rem_node *list = remncl(ctx, attrs, "itemarr");
        if (!remnsuw(ctx, attrs, "itemcnt", uint32_t(p->itemcnt)) || !list) return REM_BAD_OLE;
        // Each container is stored as a whole view through remuysv, so the library is needed here
        // as well; the first failure ends the loop.
        for (int32_t i = 0; i < p->itemcnt; ++i)
            if (remuysv(ctx, p->itemarr[i], list, "@TAIL") != 0) return REM_BAD_OLE;
    }
    static const rem_key title[] = {REM_KEY("updatetitle", RK_TEXT, 0x4, rem_ole_properties, updatetitle)};
    return rem_keys_write(ctx, attrs, title, 1, p, p->mask) ? REM_BAD_OLE : 0;
}

int32_t remuysp(ut_context *ctx, void *object, rem_node *start, const char *path)
{
    const uintptr_t library = rem_ole_bind(ctx);
    if (!library) return REM_BAD_OLE;
    rem_ole_properties p{};
    // A refused record is not passed to the free call; that happens only after a successful get.
    if (rem_ole_properties_get(ctx, object, &p, library) != 0) {
        remep(ctx, REM_TOOLKIT_REFUSED);
        return REM_BAD_OLE;
    }
    int32_t r = remuysq(ctx, nullptr, &p, start, path);
    rem_ole_properties_free(ctx, &p, library);
    return r;
}

int32_t remuylq(ut_context *ctx, void *, rem_ole_properties *p, rem_node *start, const char *path)
{
    p->mask = 0;
    rem_node *n = remnfd(ctx, start, path);
    rem_node *attrs = n ? remnfd(ctx, n, "attrs") : nullptr;
    if (!attrs) return REM_BAD_OLE;
    uint16_t count;
    if (remnguw(ctx, attrs, "itemcnt", &count) == 0 && count > 0) {
        p->itemarr = static_cast<ui_view **>(remcal(ctx, sizeof(ui_view *) * count));
        // Bit 0x2 is not set yet, so the record owns nothing when it is returned.
        if (!p->itemarr) return remep(ctx, REM_NO_MEMORY), REM_BAD_OLE;
        int32_t loaded = 0;
        rem_node *list = remnfd(ctx, attrs, "itemarr");
        for (rem_node *item = list ? remnfd(ctx, list, "@first") : nullptr; item && loaded < count;
             item = remnfd(ctx, item, "@next")) {
            ui_view *view = nullptr;
            // The first container that fails ends the loop without failing the call; the ones
            // loaded before it are kept and counted.
            if (remuylv(ctx, &view, nullptr, item, "") != 0) break;
            p->itemarr[loaded++] = view;
        }
        p->itemcnt = loaded;
        p->mask |= 0x2;
    }
    // Starts from the bits set so far, so that storing it back keeps 0x2.
    uint32_t m = p->mask;
    static const rem_key title[] = {REM_KEY("updatetitle", RK_TEXT, 0x4, rem_ole_properties, updatetitle)};
    int32_t r = rem_keys_read(ctx, attrs, title, 1, p, &m);
    p->mask = m;
    if (r) {
        // On failure the array is released here, so the caller has nothing left to free.
        remuyfp(ctx, p);
        return REM_BAD_OLE;
    }
    return 0;
}

int32_t remuylp(ut_context *ctx, void **object, void *reserved, rem_node *start, const char *path)
{
    *object = nullptr;
    rem_ole_properties p{};
    int32_t r = remuylq(ctx, reserved, &p, start, path);
    if (r == 0) {
        const uintptr_t library = rem_ole_bind(ctx);
        // The object is created only from a record that was read in full and with the library
        // bound; either failure gives the same code.
        if (!library || rem_ole_properties_create(ctx, &p, object, library) != 0) r = REM_BAD_OLE;
    }
    // Runs on success and failure alike. After a failed remuylq the mask is already clear and this
    // does nothing.
    remuyfp(ctx, &p);
    return r;
}

// Gives back the array but not the views in it, which go on living after the record. The cleared
// bits make a repeated call harmless.
void remuyfp(ut_context *ctx, rem_ole_properties *p)
{
    if (p->mask & 0x2) {
        remcfr(ctx, p->itemarr);
        p->itemarr = nullptr;
        p->itemcnt = 0;
    }
    if (p->mask & 0x4) {
        remcfr(ctx, p->updatetitle.text);
        p->updatetitle = ui_string{};
    }
    p->mask &= ~0x6u;
}

int32_t remuyst(ut_context *ctx, void *, const rem_ole_tenant *t, rem_node *start, const char *path)
{
    rem_node *attrs = rem_attrs_node(ctx, start, path);
    if (!attrs) return REM_BAD_OLE;
    // The size of the table is computed, so a key added to it is written, read and released
    // without further changes.
    return rem_keys_write(ctx, attrs, tenant_keys, sizeof tenant_keys / sizeof *tenant_keys, t, t->mask) ? REM_BAD_OLE
                                                                                                         : 0;
}

int32_t remuylt(ut_context *ctx, void *, rem_ole_tenant *t, rem_node *start, const char *path)
{
    t->mask = 0;
    rem_node *n = remnfd(ctx, start, path);
    rem_node *attrs = n ? remnfd(ctx, n, "attrs") : nullptr;
    if (!attrs) return REM_BAD_OLE;
    uint32_t m = 0;
    int32_t r = rem_keys_read(ctx, attrs, tenant_keys, sizeof tenant_keys / sizeof *tenant_keys, t, &m);
    // Stored before the test, because remuyft decides by the mask which texts to release.
    t->mask = m;
    if (r) {
        remuyft(ctx, t);
        return REM_BAD_OLE;
    }
    return 0;
}

void remuyft(ut_context *ctx, rem_ole_tenant *t)
{
    rem_keys_free(ctx, tenant_keys, sizeof tenant_keys / sizeof *tenant_keys, t, t->mask);
    t->mask &= ~0xCu;
}

int32_t remuusa(ut_context *ctx, ui_palette *, void *record, rem_node *start, const char *path)
{
    rem_node *attrs = rem_attrs_node(ctx, start, path);
    if (!attrs) return REM_BAD_VBX;
    return rem_keys_write(ctx, attrs, vbx_keys, 3, record, static_cast<V *>(record)->mask) ? REM_BAD_VBX : 0;
}

int32_t remuusv(ut_context *ctx, ui_view *view, rem_node *start, const char *path)
{
    // The generic attributes are written before the library is looked for, so they stay in the
    // tree when it is missing.
    if (int32_t r = remugsv(ctx, view, start, path)) return r;
    if (!rem_vbx_library(ctx)) return REM_BAD_VBX;
    V record{};
    // 0x29 is 0x1, 0x8 and 0x20, the three keys of the table.
    record.mask = 0x29;
    rem_vbx_prepare(ctx);
    if (rem_vbx_save(ctx, view, start, path) != 0) {
        remep(ctx, REM_TOOLKIT_REFUSED);
        return REM_BAD_VBX;
    }
    int32_t r = remuusa(ctx, nullptr, &record, start, path);
    rem_vbx_finish(ctx);
    return r;
}

int32_t remuula(ut_context *ctx, ui_palette *, void *record, rem_node *start, const char *path)
{
    auto *r = static_cast<V *>(record);
    r->mask = 0;
    rem_node *n = remnfd(ctx, start, path);
    rem_node *attrs = n ? remnfd(ctx, n, "attrs") : nullptr;
    if (!attrs) return REM_BAD_VBX;
    uint32_t m = 0;
    int32_t status = rem_keys_read(ctx, attrs, vbx_keys, 3, r, &m);
    // Stored before the test, as in remuylt, so that remuufr can release a name that was read
    // before the failure.
    r->mask = m;
    if (status) {
        remuufr(ctx, r);
        return REM_BAD_VBX;
    }
    return 0;
}

// Reads and checks both records like the other loaders, but ends with REM_BAD_VBX and a null view
// even when they are good. Callers must treat that as the normal result.
int32_t remuulv(ut_context *ctx, ui_view **view, ui_view *parent, rem_node *start, const char *path)
{
    *view = nullptr;
    rem_generic_attrs generic{};
    if (int32_t r = remugla(ctx, uiwngp(ctx, parent ? uivwgw(ctx, parent) : nullptr), &generic, start, path)) return r;
    V record{};
    if (int32_t r = remuula(ctx, nullptr, &record, start, path)) {
        remugfr(ctx, &generic.view);
        return r;
    }
    // The hook has no control to give on this platform.
    if (rem_vbx_library(ctx)) rem_vbx_load(ctx, parent, start, path);
    remuufr(ctx, &record);
    remugfr(ctx, &generic.view);
    return REM_BAD_VBX;
}

void remuufr(ut_context *ctx, void *record)
{
    auto *r = static_cast<V *>(record);
    // A count of 1 limits the call to vbxname, the only text in the table; the other two fields
    // own no memory.
    rem_keys_free(ctx, vbx_keys, 1, r, r->mask);
    r->mask &= ~0x1u;
}

}  // extern "C"
