// Walks of a tree of graphic objects whose inner nodes are groups, and the selection services
// built on them: first and last objects that pass a test, collecting, counting, boxes around the
// selection, its common parent, hit tests and the class query of selected objects.
//
//   vgutef, vguteb          the walk, members first to last or last to first
//   vgutft ... vgutcs       services over it
//   vgutsl ... vgutcr       filters and actions that any caller may pass to the walk
//
// Statuses are merged; a fatal one (both severity bits) ends the walk at once. The walk nests
// on the call stack.
#include "context_helpers.h"
#include "hasquel.h"

namespace {

using namespace hasquel_internal;

constexpr uint8_t group_class = 2;

vg_object *header(void *object) { return static_cast<vg_object *>(object); }

void store_link(graphics_context *ctx, void **slot, void *address) {
    if (!ctx->handle_mode) {
        *slot = address;
        return;
    }
    *slot = nullptr;
    ctx->address_to_handle(ctx->user_data, reinterpret_cast<uint32_t *>(slot), address);
}

const vg_class *class_of(graphics_context *ctx, void *object) {
    return ctx->classes ? &ctx->classes[header(object)->cls] : nullptr;
}

struct walk {
    graphics_context *ctx;
    vgu_filter filter;
    vgu_action action;
    void *filter_data, *action_data, *result_slot;
    uint8_t order;
    bool forward;
    int stop = 0;

    // Filter and action on one object; the merged status.
    vg_status visit(void *object, vg_status status) {
        int accept = 1;
        if (filter) {
            vgehfk(&status, filter(ctx, object, filter_data, &accept));
            if (vg_is_fatal(status))
                return status;
        }
        if (accept)
            vgehfk(&status, action(ctx, object, action_data, result_slot, &stop));
        return status;
    }

    vg_status run(void *object) {
        vg_object *h = header(object);
        if (!is_group_class(ctx, h->cls) || (h->flags & 1))
            return visit(object, 0);
        vg_status status = 0;
        if (order == 1) {
            status = visit(object, status);
            if (vg_is_fatal(status))
                return status;
            if (stop)
                return 0;
        }
        const vg_class *c = class_of(ctx, object);
        vgog_record record{};
        record.mask = 3;
        if (c->gt)
            if (vg_status s = c->gt(vgu_object_context(ctx), header(object), &record, group_class))
                return s;
        for (int32_t i = 0; i < record.count; ++i) {
            void *member = record.members[forward ? i : record.count - 1 - i];
            vgehfk(&status, run(member));
            if (vg_is_fatal(status) || stop) {
                if (c->cf)
                    c->cf(vgu_object_context(ctx), &record);
                return stop && !vg_is_fatal(status) ? 0 : status;
            }
        }
        if (c->cf)
            vgehfk(&status, c->cf(vgu_object_context(ctx), &record));
        if (order == 2) {
            status = visit(object, status);
            if (stop && !vg_is_fatal(status))
                return 0;
        }
        return status;
    }
};

vg_status walk_tree(graphics_context *ctx, void *root, vgu_filter filter, vgu_action action, void *filter_data,
                    void *action_data, void *result_slot, uint8_t order, bool forward) {
    if (!root)
        return 0;
    walk w{ctx, filter, action, filter_data, action_data, result_slot, order, forward};
    return w.run(root);
}

void merge_box(vg_rect *accumulator, const vg_rect &b) {
    vg_rect &a = *accumulator;
    if (a.x == 0 && a.y == 0 && a.width == 0 && a.height == 0) {
        a = b;
        return;
    }
    vgucun(&a, &a, &b);
}

// The counter and flag actions reach their word through one more address.
int32_t *word_of(void *result_slot) { return *static_cast<int32_t **>(result_slot); }

} // namespace

vg_status vgutef(graphics_context *ctx, void *root, vgu_filter filter, vgu_action action, void *filter_data,
                 void *action_data, void *result_slot, uint8_t order) {
    return walk_tree(ctx, root, filter, action, filter_data, action_data, result_slot, order, true);
}

vg_status vguteb(graphics_context *ctx, void *root, vgu_filter filter, vgu_action action, void *filter_data,
                 void *action_data, void *result_slot, uint8_t order) {
    if (result_slot)
        *static_cast<void **>(result_slot) = nullptr;
    return walk_tree(ctx, root, filter, action, filter_data, action_data, result_slot, order, false);
}

vg_status vgutsl(graphics_context *, void *object, void *, int *accept) {
    *accept = (header(object)->flags & 3) == 2;
    return 0;
}

vg_status vgutss(graphics_context *ctx, void *object, void *data, int *accept) {
    vgutsl(ctx, object, data, accept);
    if (!*accept)
        return 0;
    int32_t answer = 0;
    const vg_class *c = class_of(ctx, object);
    vg_status status = c && c->cs ? c->cs(vgu_object_context(ctx), header(object), &answer) : 0;
    *accept = answer != 0;
    return status;
}

vg_status vgutpo(graphics_context *, void *object, void *, void *result_slot, int *stop) {
    *static_cast<void **>(result_slot) = object;
    *stop = 1;
    return 0;
}

vg_status vgutps(graphics_context *ctx, void *object, void *, void *result_slot, int *stop) {
    *stop = 0;
    vgu_selection_cell *cell = nullptr;
    const vg_status status = allocate(ctx, &cell, 1);
    if (!cell)
        return status;
    auto **head = static_cast<vgu_selection_cell **>(result_slot);
    cell->next = *head;
    store_link(ctx, &cell->object, object);
    *head = cell;
    return 0;
}

vg_status vgutpc(graphics_context *, void *, void *, void *result_slot, int *stop) {
    ++*word_of(result_slot);
    *stop = 0;
    return 0;
}

vg_status vgutmt(graphics_context *, void *, void *, void *result_slot, int *stop) {
    *word_of(result_slot) = 1;
    *stop = 1;
    return 0;
}

vg_status vgutib(graphics_context *, void *object, void *action_data, void *, int *stop) {
    merge_box(static_cast<vg_rect *>(action_data), header(object)->geometric);
    *stop = 0;
    return 0;
}

vg_status vgutmb(graphics_context *, void *object, void *action_data, void *, int *stop) {
    merge_box(static_cast<vg_rect *>(action_data), header(object)->drawn);
    *stop = 0;
    return 0;
}

vg_status vgutcp(void) { return 0; }

vg_status vgutcr(int32_t *a, int32_t *b) {
    *a = *b = 0;
    return 0;
}

vg_status vgutft(graphics_context *ctx, void *root, void **out, vgu_filter filter, void *filter_data, uint8_t order) {
    *out = nullptr;
    return vgutef(ctx, root, filter, vgutpo, filter_data, nullptr, out, order);
}

vg_status vgutlt(graphics_context *ctx, void *root, void **out, vgu_filter filter, void *filter_data, uint8_t order) {
    *out = nullptr;
    return vguteb(ctx, root, filter, vgutpo, filter_data, nullptr, out, order);
}

vg_status vgutat(graphics_context *ctx, void *root, vgu_selection_cell **list, vgu_filter filter, void *filter_data,
                 uint8_t order) {
    *list = nullptr;
    // Cells go in front and the walk runs backward, so the list comes out in forward order.
    return vguteb(ctx, root, filter, vgutps, filter_data, nullptr, list, order);
}

vg_status vgutsc(graphics_context *ctx, void *root, int32_t *count, uint8_t order) {
    *count = 0;
    int32_t *counter = count;
    return vgutef(ctx, root, vgutsl, vgutpc, nullptr, nullptr, &counter, order);
}

vg_status vgutfs(graphics_context *ctx, void *root, void **out, uint8_t order) {
    return vgutft(ctx, root, out, vgutsl, nullptr, order);
}

vg_status vgutls(graphics_context *ctx, void *root, void **out, uint8_t order) {
    return vgutlt(ctx, root, out, vgutsl, nullptr, order);
}

vg_status vgutas(graphics_context *ctx, void *root, void ***array, uint32_t *count, uint8_t order) {
    *array = nullptr;
    *count = 0;
    vgu_selection_cell *list = nullptr;
    vg_status status = vgutat(ctx, root, &list, vgutsl, nullptr, order);
    uint32_t n = 0;
    for (const vgu_selection_cell *c = list; c; c = c->next)
        ++n;
    if (n != 0 && !vg_is_fatal(status))
        vgehfk(&status, allocate(ctx, array, n));
    // The cells go back whatever happened, also when the walk or the array failed half way.
    uint32_t i = 0;
    for (vgu_selection_cell *c = list; c;) {
        vgu_selection_cell *next = c->next;
        if (*array)
            (*array)[i++] = c->object;
        release(ctx, c);
        c = next;
    }
    *count = *array ? n : 0;
    return status;
}

vg_status vgutcb(graphics_context *ctx, void *root, vg_rect *box, uint8_t order) {
    *box = {0, 0, 0, 0};
    return vgutef(ctx, root, vgutsl, vgutmb, nullptr, box, nullptr, order);
}

vg_status vgutci(graphics_context *ctx, void *root, vg_rect *box, uint8_t order) {
    *box = {0, 0, 0, 0};
    return vgutef(ctx, root, vgutsl, vgutib, nullptr, box, nullptr, order);
}

namespace {

struct common_parent {
    void *parent = nullptr;
    uint8_t same = 1;
    bool first = true;
};

vg_status note_parent(graphics_context *ctx, void *object, void *data, void *, int *stop) {
    auto *p = static_cast<common_parent *>(data);
    void *parent = follow_link(ctx, &header(object)->parent);
    if (p->first || !p->same || parent != p->parent) {
        if (!p->first && p->same && parent != p->parent)
            p->same = 0;
        p->parent = parent;
    }
    p->first = false;
    *stop = 0;
    return 0;
}

} // namespace

vg_status vgutsp(graphics_context *ctx, void *root, void **parent, uint8_t *same_parent) {
    *parent = nullptr;
    int32_t count = 0;
    vg_status status = vgutsc(ctx, root, &count, 1);
    if (vg_is_fatal(status))
        return status;
    if (count == 0) {
        *same_parent = 0;
        return status;
    }
    common_parent p;
    vgehfk(&status, vgutef(ctx, root, vgutsl, note_parent, nullptr, &p, nullptr, 1));
    *parent = p.parent;
    *same_parent = p.same;
    return status;
}

vg_status vguthb(graphics_context *ctx, void *object, const vg_point *point, const void *hit_data, vg_rect *box) {
    const vg_class *c = class_of(ctx, object);
    // The hit data of a hit test is the tolerance around the point.
    const auto *tolerance = static_cast<const vg_tolerance *>(hit_data);
    vg_context *objects = vgu_object_context(ctx);
    vg_object *hit = nullptr;
    vg_status status = 0;
    if (c && c->ch) {
        vgehfk(&status, c->ch(objects, header(object), point, tolerance, 0, &hit));
        if (vg_is_fatal(status))
            return status;
    }
    if (!hit && c && c->pi) {
        vgehfk(&status, c->pi(objects, header(object), point, tolerance, &hit));
        if (vg_is_fatal(status))
            return status;
    }
    if (!hit && c && c->pn) {
        vgehfk(&status, c->pn(objects, header(object), point, tolerance, &hit));
        if (vg_is_fatal(status))
            return status;
    }
    if (!hit) {
        box->width = box->height = 0;
        return status;
    }
    // The selected object that holds the one hit (itself included) answers for it.
    void *answer = hit;
    for (void *o = hit; o; o = follow_link(ctx, &header(o)->parent))
        if (header(o)->flags & 2) {
            answer = o;
            break;
        }
    *box = header(answer)->geometric;
    return status;
}

vg_status vgutcs(graphics_context *ctx, void *root, int32_t *flag) {
    *flag = 0;
    int32_t *word = flag;
    return vgutef(ctx, root, vgutss, vgutmt, nullptr, nullptr, &word, 1);
}
