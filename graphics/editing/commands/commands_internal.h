// What the command files share: the context's selection through the utilities' walks, the
// pending record, group member lists and the update record's rectangles.
#pragma once

#include <stddef.h>

#include "hfk_commands.h"

namespace hasquel_commands {

inline graphics_context *G(vg_context *ctx) { return vgu_graphics_context(ctx); }
inline vg_group *group_of(vg_object *o) { return reinterpret_cast<vg_group *>(o); }
inline uint32_t permissions(const vg_object *o) { return uint32_t(o->user_number); }
inline bool deleted(const vg_object *o) { return o->flags & VG_FLAG_HIDDEN; }
inline bool selected(const vg_object *o) { return (o->flags & (VG_FLAG_HIDDEN | VG_FLAG_SELECTED)) == VG_FLAG_SELECTED; }
// Selected, not deleted, with a bit of the mask.
inline bool qualifies(const vg_object *o, uint32_t mask) { return selected(o) && (permissions(o) & mask); }
inline void select(vg_object *o) { o->flags |= VG_FLAG_SELECTED; }
inline void deselect(vg_object *o) { o->flags &= uint8_t(~VG_FLAG_SELECTED); }

// The selected objects under the root, top-down; the caller frees the array with vg_free.
struct selection {
    vg_context *ctx;
    vg_object **items = nullptr;
    uint32_t count = 0;
    vg_status status = 0;
    selection(vg_context *c, vg_object *root) : ctx(c) {
        void **array = nullptr;
        status = vgutas(G(c), root, &array, &count, 1);
        items = reinterpret_cast<vg_object **>(array);
    }
    ~selection() { vg_free(ctx, items); }
    // Gives the array away (to a command record).
    vg_object **release() {
        vg_object **a = items;
        items = nullptr;
        return a;
    }
    selection(const selection &) = delete;
    selection &operator=(const selection &) = delete;
};

// A new record for the row, installed as the pending command; null with the status on failure.
vg_command_record *new_record(vg_context *ctx, uint8_t row, vg_status *status);
// Releases the pending record and its array without committing.
void drop_pending(vg_context *ctx);
// The rule of every commit: a row that marks changes sets the changed flag unless undone.
void mark_changed(vg_context *ctx, const vg_command_record *record);
// The pending record when it is this row's.
vg_command_record *pending(vg_context *ctx);

void clear(vg_update_record *u);
void set_rect(vg_update_record *u, const vg_rect &r);
void unite(vg_update_record *u, const vg_rect &r);
// The union of the selection's bounding rectangles into the update rectangle.
vg_status selection_box(vg_context *ctx, vg_object *root, vg_update_record *u);
inline vg_status bounds(vg_context *ctx, vg_object *root) { return vg_boxes(ctx, root, 3); }
// Resets the extra repaint rectangle that class methods widen.
inline void reset_extra(vg_context *ctx) { ctx->util.changed_area = {0x8000, 0x8000, 0, 0}; }
// Unites the extra repaint rectangle when the methods widened it.
void unite_extra(vg_context *ctx, vg_update_record *u);

// The commit of rows that finish nothing else: the changed flag by the row, the record released.
vg_status commit_pending(vg_context *ctx);
// The union of the frame rectangles of the listed objects that have the bit and are not
// deleted; false when there are none.
bool frame_union(vg_object *const *items, uint32_t count, uint32_t bit, vg_rect *area);
// Shows the named limits alert when the area does not lie inside the limits; true when shown.
bool past_limits(vg_context *ctx, const vg_rect &area, const vg_rect &limits, const char *alert);

// Replaces a group's member array with a new one of the same count.
void install_members(vg_context *ctx, vg_group *g, vg_object **members);

} // namespace hasquel_commands
