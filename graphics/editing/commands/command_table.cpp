// The command table `hfkcst` that a host puts into its graphics context, and the routines its
// commands share: the pending record's life, qualifying counts, common parents, ancestor chains
// and the rectangle test of the selection walks.
#include "commands_internal.h"

namespace hasquel_commands {

// The new record replaces the pending pointer without releasing what it pointed to, so an earlier
// record must already have gone through vgcfoh. A null return leaves the pending pointer as it
// was, and the reason is in the status.
vg_command_record *new_record(vg_context *ctx, uint8_t row, vg_status *status) {
    void *p = nullptr;
    vgehfk(status, vg_alloc(ctx, &p, sizeof(vg_command_record)));
    if (!p)
        return nullptr;
    auto *r = static_cast<vg_command_record *>(p);
    *r = vg_command_record{};
    r->row = row;
    ctx->pending_command = r;
    return r;
}

void drop_pending(vg_context *ctx) { vgcfoh(ctx); }

void mark_changed(vg_context *ctx, const vg_command_record *record) {
    if (!record || record->state == VG_COMMAND_UNDONE || !ctx->commands || record->row >= ctx->command_count)
        return;
    // The second byte of the row's flags decides. 257 is 0x101, so the shift leaves 1 and the flag
    // is set; 1 and 0 both shift to 0 and leave it alone. An undone command does not clear a flag
    // that an earlier one set.
    if ((ctx->commands[record->row].flags >> 8) & 0xFF)
        ctx->changed = 1;
}

// No row is compared here, so a caller that depends on the row has to check it itself.
vg_command_record *pending(vg_context *ctx) { return ctx->pending_command; }

void clear(vg_update_record *u) { *u = vg_update_record{}; }

void set_rect(vg_update_record *u, const vg_rect &r) {
    u->x = r.x;
    u->y = r.y;
    u->width = r.width;
    u->height = r.height;
}

// A rectangle is empty when both sides are zero; one with a single zero side still counts. An
// empty target is overwritten rather than united, so its meaningless corner cannot stretch the
// result: {0, 0, 0, 0} with {10, 20, 5, 5} gives {10, 20, 5, 5}.
void unite(vg_update_record *u, const vg_rect &r) {
    if (r.width == 0 && r.height == 0)
        return;
    vg_rect current{u->x, u->y, u->width, u->height};
    if (current.width == 0 && current.height == 0) {
        set_rect(u, r);
        return;
    }
    vg_rect out{};
    vgucun(&out, &current, &r);
    set_rect(u, out);
}

// The box starts empty and is united whatever the status, so a walk that leaves it untouched adds
// nothing. Objects already deselected are missed, so callers choose the moment with care.
vg_status selection_box(vg_context *ctx, vg_object *root, vg_update_record *u) {
    vg_rect box{};
    const vg_status s = vgutcb(G(ctx), root, &box, 1);
    unite(u, box);
    return s;
}

void unite_extra(vg_context *ctx, vg_update_record *u) {
    // Zero size is the state reset_extra leaves, and then its 0x8000 corner must not reach the
    // update rectangle.
    const vg_rect &e = ctx->util.changed_area;
    if (e.width != 0 || e.height != 0)
        unite(u, e);
}

vg_status commit_pending(vg_context *ctx) {
    // Marking reads the record, so it has to come before vgcfoh frees it. Both calls accept that
    // nothing is pending.
    mark_changed(ctx, pending(ctx));
    vgcfoh(ctx);
    return 0;
}

bool frame_union(vg_object *const *items, uint32_t count, uint32_t bit, vg_rect *area) {
    bool any = false;
    for (uint32_t i = 0; i < count; ++i) {
        const vg_object *o = items[i];
        if (deleted(o) || !(permissions(o) & bit))
            continue;
        // The first match is assigned, since the caller's rectangle may hold anything; when
        // nothing matches it stays untouched.
        if (any)
            vgucun(area, area, &o->geometric);
        else
            *area = o->geometric;
        any = true;
    }
    return any;
}

bool past_limits(vg_context *ctx, const vg_rect &area, const vg_rect &limits, const char *alert) {
    if (vgucar(&limits, &area))
        return false;
    int32_t answer = 0;
    vguclim(ctx, nullptr, &area, 1, nullptr, &limits, alert, nullptr, &answer);
    // The alert's answer is not passed on: the caller learns just that the limits were exceeded.
    return true;
}

// The group takes ownership of the new array and the old one is freed, so everything needed from
// the old list must be read first. The count is left to the caller.
void install_members(vg_context *ctx, vg_group *g, vg_object **members) {
    vg_free(ctx, g->members);
    g->members = members;
}

} // namespace hasquel_commands

using namespace hasquel_commands;

extern "C" {

uint32_t vgccop(vg_context *, vg_object *const *objects, uint32_t count, uint32_t mask) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (objects[i] && !deleted(objects[i]) && (permissions(objects[i]) & mask))
            ++n;
    return n;
}

// Null also comes back when the shared parent is itself null, as for root objects. Unlike vgccop,
// this needs every entry to be non-null.
vg_object *vgccpr(vg_context *, vg_object *const *objects, uint32_t count) {
    if (count == 0)
        return nullptr;
    vg_object *parent = objects[0]->parent;
    for (uint32_t i = 1; i < count; ++i)
        if (objects[i]->parent != parent)
            return nullptr;
    return parent;
}

void vgcfoh(vg_context *ctx) {
    vg_command_record *r = ctx->pending_command;
    if (!r)
        return;
    // The array goes first because its pointer lives in the record. Objects it lists are not
    // destroyed, and clearing the pending pointer makes a second call harmless.
    vg_free(ctx, r->array);
    vg_free(ctx, r);
    ctx->pending_command = nullptr;
}

void vgcfph(vg_context *ctx) { vgcfoh(ctx); }

void vgcoto(vg_object *o) { o->flags ^= VG_FLAG_SELECTED; }

// Positive levels count down from the root and negative ones up from the object. In a chain of
// three, level 1 gives k = 2, the root; level 3 and level -1 give k = 0, the object; level -2
// gives its parent. Level 4 or -4 falls outside, which yields null with status 0.
vg_status vgcrfo(vg_context *, int32_t level, vg_object *o, vg_object **out) {
    *out = nullptr;
    if (!o || level == 0)
        return 0;
    int32_t length = 0;
    for (vg_object *p = o; p; p = p->parent)
        ++length;
    // Element k of the chain counts up from the object (element 0).
    const int32_t k = level < 0 ? -level - 1 : length - level;
    if (k < 0 || k >= length)
        return 0;
    vg_object *p = o;
    for (int32_t i = 0; i < k; ++i)
        p = p->parent;
    *out = p;
    return 0;
}

vg_status vgcrcf(graphics_context *, void *object, void *rect, int *accept) {
    *accept = vgucar(static_cast<const vg_rect *>(rect), &static_cast<vg_object *>(object)->geometric);
    return 0;
}

// The index is the row number that the do routines store in their records (5 join, 7 group, 8
// delete), so entries cannot be reordered or inserted in the middle. Row 0 is empty.
const vg_command_row hfkcst[VG_COMMAND_ROWS] = {
    {},
    {vgcado, vgcaud, vgcard, vgcacm, 0},
    {vgcbdo, vgcbud, vgcbrd, vgcbcm, 257},
    {vgccdo, vgccud, vgccrd, vgcccm, 0},
    {vgcddo, vgcdud, vgcdrd, vgcdcm, 1},
    {vgcedo, vgceud, vgcerd, vgcecm, 257},
    {vgcfdo, vgcfud, vgcfrd, vgcfcm, 257},
    {vgcgdo, vgcgud, vgcgrd, vgcgcm, 257},
    {vgcldo, vgclud, vgclrd, vgclcm, 257},
    {vgcmdo, vgcmud, vgcmrd, vgcmcm, 257},
    {vgcodo, vgcoud, vgcord, vgcocm, 0},
    {vgcpdo, vgcpud, vgcprd, vgcpcm, 1},
    {vgcrdo, vgcrud, vgcrrd, vgcrcm, 1},
    {vgcsdo, vgcsud, vgcsrd, vgcscm, 257},
    {vgctdo, vgctud, vgctrd, vgctcm, 257},
    {vgcudo, vgcuud, vgcurd, vgcucm, 1},
    {vgczdo, vgczud, vgczrd, vgczcm, 257},
    {vgdado, vgdaud, vgdard, vgdacm, 257},
    {vgdbdo, vgdbud, vgdbrd, vgdbcm, 257},
    {vgdcdo, vgdcud, vgdcrd, vgdccm, 257},
    {vgdddo, vgddud, vgddrd, vgddcm, 257},
    {vgdedo, vgdeud, vgderd, vgdecm, 257},
    {vgdfdo, vgdfud, vgdfrd, vgdfcm, 257},
    {vgdpdo, vgdpud, vgdprd, vgdpcm, 257},
    {vgdrdo, vgdrud, vgdrrd, vgdrcm, 257},
    {vgdsdo, vgdsud, vgdsrd, vgdscm, 257},
    {vgdudo, vgduud, vgdurd, vgducm, 257},
    {vgdido, vgdiud, vgdird, vgdicm, 0},
    {vgdodo, vgdoud, vgdord, vgdocm, 0},
    {vgdndo, vgdnud, vgdnrd, vgdncm, 0},
    {vgdtdo, vgdtud, vgdtrd, vgdtcm, 0},
    {vgcydo, vgcyud, vgcyrd, vgcycm, 1},
};

} // extern "C"
