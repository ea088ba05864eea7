// The text tool: a drag spans a new text box, a click on a text object edits it in place. The
// edit view covers the box and takes keys and the pointer (text_editing.cpp); a button release
// in the editor view outside it, or the editor's request to finish, commits the edit as one
// undoable command: create (19), set attributes (13) or delete (8).
//
//   vgttdf  finish of the text tool row (33): starts an edit
//   vgttei  starts an edit of an object or a new text in a box
//   vgttef  finish of the text editing row (36): commits and ends the edit
//   vgttcv, vgttsv  the create and set records of the result
//   vgtthv  the editor view's handler in both rows (menu commands, the finish request)
#include <algorithm>

#include "text_internal.h"
#include "tools_internal.h"
#include "vgi_editor.h"

using namespace vgtt;

namespace {

constexpr uint32_t release_event = 4123, menu_event = 32786, finish_request = 32794;
constexpr uint8_t text_tool_row = 33, text_editing_row = 36;

vg_text_mode_state *editing(vg_context *ctx) {
    auto *m = static_cast<vg_text_mode_state *>(ctx->active_tool);
    return m && m->mode == text_editing_row ? m : nullptr;
}

vgi_layout_view *layout_of(vg_context *ctx, const vg_tool_event *te) {
    ui_view *layout = te && te->content_view ? uivwgp(ctx->util.toolkit, te->content_view) : nullptr;
    return layout ? static_cast<vgi_layout_view *>(uivrgi(layout)) : nullptr;
}

ui_view *document_of(vg_context *ctx, const vg_tool_event *te) {
    vgi_layout_view *lv = layout_of(ctx, te);
    return lv ? lv->document_view : nullptr;
}

// Runs a command at once and commits it, so that it cannot be undone.
vg_status run_committed(vg_context *ctx, vg_object *layer, const vg_tool_event *te, uint8_t row, void *argument) {
    vg_status acc = vgichd(ctx, layer, row, VGI_DO, argument, document_of(ctx, te));
    if (vg_is_fatal(acc))
        return acc;
    if (ctx->pending_command) {
        const uint8_t pending = ctx->pending_command->row;
        if (pending < ctx->command_count && ctx->commands[pending].commit)
            merge(acc, ctx->commands[pending].commit(ctx, layer));
        vgcfph(ctx);
    }
    return acc;
}



// Every line drawn again after a change of the whole text's settings.
void relaid(vg_context *ctx, vg_text_edit_state *state, bool layout) {
    if (layout)
        vgttpt(ctx, state, 0, 0);
    for (uint32_t i = 0; i < state->buffer.line_count; ++i)
        state->buffer.lines[i].changed = 1;
    state->full_redraw = 1;
    vgttsd(ctx, state, &state->buffer);
    ctx->changed = 1;
}

// The context's current font and text colour given to the selected characters and to what is
// typed next.
vg_status apply_current_font(vg_context *ctx, vg_text_edit_state *state) {
    vg_status acc = 0;
    vg_text_font_entry current{};
    const int16_t exponent = int16_t(state->transform.scale_exponent & 0xFFFF);
    if (merge(acc, vgttnf(ctx, static_cast<ui_font *>(ctx->default_font), ctx->default_text_colour, exponent, &current)))
        return acc;
    vg_text_buffer *b = &state->buffer;
    if (state->selection) {
        for (uint32_t i = state->selection_first; i <= state->selection_last && i < b->count; ++i) {
            const vg_text_font_entry &own = b->fonts[b->font_indexes[i]];
            vg_text_font_entry e{};
            // The character keeps its own character set.
            if (merge(acc, vgttfc(ctx, &current, own.charset, &e)))
                return acc;
            e.use_count = 1;
            uint8_t index = 0;
            if (merge(acc, vgttif(ctx, b, &e, &index)))
                return acc;
            --b->fonts[b->font_indexes[i]].use_count;
            b->font_indexes[i] = index;
        }
        relaid(ctx, state, true);
    }
    state->insertion_font = current;
    state->insertion_font.info = &state->insertion_font.info_block;
    return acc;
}

// The scroll origin of the view the edit view lies in: the edit view takes its place in that
// view's window, whose content is drawn moved by it.
ui_point scrolled_by(ut_context *tk, ui_view *content) {
    ui_view_attrs a{};
    a.mask = UIVA_SCROLL;
    if (!content || uivrg(tk, content, &a) != 0)
        return ui_point{0, 0};
    return ui_point{a.scroll_x, a.scroll_y};
}

// How far, in drawing units, the text's left edge as the edit view shows it lies right of the
// box it started from (negative: left of it). A right-to-left edit's view grows to the left as
// text is typed, and the text stays where it is shown. On a mirrored page the drawing's x runs
// from the right, so the text's drawing x is its right edge as shown: the box's x less the
// text's width, plus however far that edge lies left of where the box started.
int32_t shown_shift(vg_context *ctx, vg_text_edit_state *state, int32_t width) {
    if (!bidi_on(ctx) || !state->edit_view)
        return 0;
    ui_view_attrs now{};
    now.mask = UIVA_POSITION;
    vg_point start{};
    const vg_point box{state->box_x, state->box_y};
    if (uivwg(ctx->util.toolkit, state->edit_view, &now) != 0 || vgucpt(&state->transform, &box, &start, 1) != 0)
        return 0;
    const ui_point scroll = scrolled_by(ctx->util.toolkit, uivwgp(ctx->util.toolkit, state->edit_view));
    const int32_t left = now.x - scroll.x + state->buffer.box_x + 1;
    const bool mirrored = mirrored_page(ctx);
    const int32_t pixels = mirrored ? ctx->direction->view_width - start.x - left : left - start.x;
    const vg_view_transform &t = state->transform;
    int32_t units = 0;
    if (vgunsc(pixels, t.x_denominator, t.x_numerator, int16_t(-int16_t(t.scale_exponent & 0xFFFF)), &units) != 0)
        return 0;
    return mirrored ? units - width : units;
}

} // namespace

vg_status vgttcv(vg_context *ctx, vg_text_edit_state *state, void *record) {
    auto *r = static_cast<vgot_record *>(record);
    *r = vgot_record{};
    vgt::fill_common(ctx, &r->header, VG_CLASS_TEXT, 0x17FF);
    vg_status acc = 0;
    vg_text_buffer *b = &state->buffer;
    if (merge(acc, vgtttv(ctx, state, b, &r->lines, &r->line_count)))
        return acc;
    int32_t width = 0, height = 0;
    merge(acc, vgttwh(ctx, state, b, &width, &height));
    r->mask = 0xFFFF;
    r->colour = -1;
    int32_t x = state->box_x + shown_shift(ctx, state, width), y = state->box_y;
    switch (ctx->default_halign) {
    case 1: x += width / 2; break;
    case 2: x += width; break;
    default: break;
    }
    switch (ctx->default_valign) {
    case 4: y += height / 2; break;
    case 8: break;
    default: y += height; break;
    }
    r->anchor = vg_point{x, y};
    r->wrap_width = width;
    r->wrap_height = height;
    r->spacing_mode = b->spacing_kind;
    r->custom_spacing = b->custom_spacing;
    r->justification = b->justification;
    r->direction = b->direction;
    r->halign = ctx->default_halign;
    r->valign = ctx->default_valign;
    r->placement = ctx->default_placement;
    r->wrap = int32_t(b->wrap != 0);
    r->rewrap = ctx->default_rewrap;
    r->scale_wrap = ctx->default_scale_wrap;
    r->scale_fonts = ctx->default_scale_fonts;
    r->text_hidden = int32_t(b->drawing_suppressed != 0);
    vgttoc(ctx, state, r);
    return acc;
}

vg_status vgttsv(vg_context *ctx, vg_text_edit_state *state, void *record) {
    auto *r = static_cast<vgot_record *>(record);
    *r = vgot_record{};
    r->header.base.mask = 0x1800;
    r->header.base.cls = VG_CLASS_TEXT;
    r->header.base.flag[3] = r->header.base.flag[4] = 1;
    r->header.mask = 0;
    vg_status acc = 0;
    vg_text_buffer *b = &state->buffer;
    if (merge(acc, vgtttv(ctx, state, b, &r->lines, &r->line_count)))
        return acc;
    // 0x800: the set does not ask for the text to be wrapped again.
    r->mask = 0x884D;
    r->colour = -1;
    r->spacing_mode = b->spacing_kind;
    r->custom_spacing = b->custom_spacing;
    r->justification = b->justification;
    r->direction = b->direction;
    vgot_record now{};
    now.header.base.cls = VG_CLASS_TEXT;
    now.mask = 0x102;
    if (state->edited_object && !merge(acc, vg_get(ctx, state->edited_object, &now, VG_CLASS_TEXT)) && !now.wrap) {
        int32_t width = 0, height = 0;
        merge(acc, vgttwh(ctx, state, b, &width, &height));
        r->mask |= 0x0202;
        r->anchor = vg_point{now.anchor.x + shown_shift(ctx, state, width), now.anchor.y};
        r->wrap_width = width;
        r->wrap_height = height;
        vgttoc(ctx, state, r);
    }
    return acc;
}

vg_status vgttei(vg_context *ctx, vg_object *layer, vg_tool_event *te, vg_object *object,
                            const vg_rect *box_in, uint8_t *command, void **argument) {
    *command = 0;
    *argument = nullptr;
    ut_context *tk = ctx->util.toolkit;
    vgi_layout_view *lv = layout_of(ctx, te);
    vg_status acc = 0;
    vg_rect box = *box_in;
    const vg_point click{box.x, box.y};
    if (object) {
        merge(acc, vg_boxes(ctx, object, 3));
        box = object->geometric;
    } else if (int64_t(box.x) + box.width > te->page_width || int64_t(box.y) + box.height > te->page_height) {
        vgt::end_gesture(ctx);
        return 0;
    }
    const vg_view_transform transform = te->transform ? *te->transform : vg_view_transform{ctx->dpi_y,
        ctx->util.units_per_inch_y, ctx->dpi_x, ctx->util.units_per_inch_x, 0, 0, 0};
    vg_rect view_box{};
    if (merge(acc, vgucrt(&transform, &box, &view_box)))
        return acc;
    // The edit view lies over the pane where the mirrored page shows the box.
    const bool mirrored = mirrored_page(ctx);
    if (mirrored)
        view_box.x = ctx->direction->view_width - view_box.x - view_box.width;
    vg_text_edit_state *state = nullptr;
    if (merge(acc, vgt::allocate(ctx, &state)) || !state) {
        vgt::end_gesture(ctx);
        return 0;
    }
    state->context = ctx;
    state->box_x = box.x;
    state->box_y = box.y;
    state->edited_object = object;
    state->transform = transform;
    state->page_width = te->page_width;
    state->page_height = te->page_height;
    state->window = te->content_view ? uivwgw(tk, te->content_view) : nullptr;
    vg_text_buffer *b = &state->buffer;
    const int16_t exponent = int16_t(transform.scale_exponent & 0xFFFF);
    if (merge(acc, vgttnf(ctx, static_cast<ui_font *>(ctx->default_font), ctx->default_text_colour, exponent,
                          &state->insertion_font)) ||
        merge(acc, vgttfv(ctx, state, b, object))) {
        vgtt_free_state(ctx, state);
        vgt::end_gesture(ctx);
        return acc;
    }
    b->box_x = int16_t(std::min<int32_t>(view_box.x, 0));
    b->box_y = int16_t(std::min<int32_t>(view_box.y, 0));
    const int16_t wm = state->insertion_font.width_metric, fh = state->insertion_font.height;
    if (!object)
        b->wrap = uint32_t(ctx->default_wrap != 0 && view_box.width >= 2 * wm && view_box.height >= fh);
    if (b->wrap) {
        b->box_width = int16_t(std::max<int32_t>(view_box.width, 1));
        b->box_height = int16_t(view_box.height);
        b->fixed_height = object ? 0 : int16_t(view_box.height);
    } else {
        b->box_width = int16_t(2 * wm);
        b->box_height = fh;
        b->fixed_height = 0;
    }
    // The selection goes, for good.
    vg_point_argument none{nullptr, -1};
    merge(acc, run_committed(ctx, layer, te, 11, &none));
    vgttpt(ctx, state, 0, 0);
    if (visual_storage(ctx)) {
        // a text stored in visual order is edited in logical order
        vgttlv(ctx, state);
        vgttpt(ctx, state, 0, 0);
    }
    if (object) {
        vg_point v{};
        vgucpt(&transform, &click, &v, 1);
        if (mirrored)
            v.x = ctx->direction->view_width - v.x;
        const int16_t cx = int16_t(std::max<int32_t>(0, v.x - view_box.x)), cy = int16_t(std::max<int32_t>(0, v.y - view_box.y));
        state->caret = vgttcm(ctx, state, b, cx, cy, 1);
        vgttuf(ctx, state, b);
        object->flags |= VG_FLAG_HIDDEN;
        if (te->content_view)
            uivwad(tk, te->content_view, nullptr);
    }
    vgt::end_gesture(ctx);
    vg_text_mode_state *m = nullptr;
    if (merge(acc, vgt::allocate(ctx, &m)) || !m) {
        if (object)
            object->flags &= uint8_t(~VG_FLAG_HIDDEN);
        vgtt_free_state(ctx, state);
        return 0;
    }
    m->mode = text_editing_row;
    m->state = state;
    ctx->active_tool = m;
    ui_view_attrs va{};
    va.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE | UIVA_FOCUSABLE;
    va.callback = vgttht;
    va.user_data = state;
    va.x = int16_t(view_box.x - b->box_x - 1);
    if (bidi_on(ctx) && paragraph_rtl(ctx, b))
        va.x = int16_t(view_box.x + view_box.width - b->box_x - b->box_width - 1); // grows to the left
    va.y = int16_t(view_box.y - b->box_y - 1);
    const ui_point scroll = scrolled_by(tk, te->content_view);
    va.x = int16_t(va.x + scroll.x);
    va.y = int16_t(va.y + scroll.y);
    va.width = b->box_width;
    va.height = int16_t(std::max(b->box_height, b->fixed_height) + 1);
    va.focusable = 1;
    ui_view *view = te->content_view ? uivwc(tk, uidnvc(), te->content_view, &va, nullptr) : nullptr;
    if (!view) {
        vgt::end_gesture(ctx);
        if (object)
            object->flags &= uint8_t(~VG_FLAG_HIDDEN);
        vgtt_free_state(ctx, state);
        return VG_TOOLKIT_FAILED;
    }
    state->edit_view = view;
    if (lv)
        lv->text_edit_view = view;
    uivwmp(tk, view);
    uifst(tk, view);
    state->full_redraw = 1;
    vgttsd(ctx, state, b);
    vgttum(ctx, state, 1, 0);
    return acc;
}

vg_status vgttdf(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *, vg_readout *,
                            uint8_t *command, void **argument) {
    *command = 0;
    *argument = nullptr;
    auto *s = vgt::gesture<vg_rectangle_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    vg_point p{};
    vg_status acc = 0;
    if (merge(acc, vg_tool_point(te, &p, 1)))
        return acc;
    const vg_point a = s->anchor;
    vg_rect box{std::min(a.x, p.x), std::min(a.y, p.y), std::abs(p.x - a.x), std::abs(p.y - a.y)};
    vg_rect view{};
    const vg_view_transform *t = te->transform;
    vg_object *object = nullptr;
    if (t && vgucrt(t, &box, &view) == 0 && view.width <= 9 && view.height <= 9) {
        const vg_class *c = vg_class_of(ctx, layer);
        vg_object *hit = nullptr;
        if (c && c->pi)
            c->pi(ctx, layer, &p, &te->tolerance, &hit);
        if (!hit && c && c->pn)
            c->pn(ctx, layer, &p, &te->tolerance, &hit);
        if (hit && hit->cls == VG_CLASS_TEXT && !(hit->flags & VG_FLAG_HOST) &&
            (uint32_t(hit->user_number) & VG_ALLOW_RESHAPE))
            object = hit;
        box = vg_rect{p.x, p.y, 0, 0};
    }
    return vgttei(ctx, layer, te, object, &box, command, argument);
}

vg_status vgttef(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *, vg_readout *,
                            uint8_t *command, void **argument) {
    *command = 0;
    *argument = nullptr;
    vg_text_mode_state *m = editing(ctx);
    if (!m)
        return VG_NO_GESTURE;
    vg_text_edit_state *state = m->state;
    vg_object *object = state->edited_object;
    if (object)
        object->flags &= uint8_t(~VG_FLAG_HIDDEN);
    const bool kept = state->buffer.count > 0 || (object && state->buffer.wrap);
    vg_status acc = 0;
    if (kept) {
        vgot_record *record = nullptr;
        if (merge(acc, vgt::allocate(ctx, &record)) || !record)
            return acc;
        if (object) {
            merge(acc, vgttsv(ctx, state, record));
            vg_attribute_argument *a = nullptr;
            if (merge(acc, vgt::allocate(ctx, &a)) || !a) {
                vgotcf(ctx, record);
                vg_free(ctx, record);
                return acc;
            }
            a->record = record;
            a->cls = VG_CLASS_TEXT;
            *command = 13;
            *argument = a;
        } else {
            merge(acc, vgttcv(ctx, state, record));
            *command = 19;
            *argument = record;
        }
    } else if (object) {
        *command = 8;
    }
    ut_context *tk = ctx->util.toolkit;
    vgttum(ctx, state, 0, 1);
    if (te->content_view)
        uifst(tk, te->content_view);
    if (object) {
        vg_point_argument select{object, -1};
        merge(acc, run_committed(ctx, layer, te, 11, &select));
    }
    if (vgi_layout_view *lv = layout_of(ctx, te))
        lv->text_edit_view = nullptr;
    // The view goes with the toolkit's destroy event, after what is already queued for it (the
    // note that it was hidden, a key or a paint from before the edit ended): the state stays
    // for them until then.
    state->ended = 1;
    if (state->edit_view)
        uivwd(tk, state->edit_view);
    else
        vgtt_free_state(ctx, state);
    vgt::end_gesture(ctx);
    if (te->content_view)
        uivwad(tk, te->content_view, nullptr);
    return acc;
}

vg_status vgtt_menu_command(vg_context *ctx, vg_text_edit_state *state, uint32_t id) {
    vg_status acc = 0;
    switch (id) {
    case 28682: vgtt_select_all(ctx, state); break;
    case 28718: merge(acc, apply_current_font(ctx, state)); break;
    case 28928: case 28929: case 28930: case 28961:
        if (ctx->default_spacing_mode != state->buffer.spacing_kind ||
            ctx->default_custom_spacing != state->buffer.custom_spacing) {
            state->buffer.spacing_kind = ctx->default_spacing_mode;
            state->buffer.custom_spacing = ctx->default_custom_spacing;
            vgttls(state, &state->buffer);
            vgtthj(ctx, &state->buffer);
            relaid(ctx, state, false);
        }
        break;
    case 28931: case 28932: case 28933: case 28969: case 28970:
        if (ctx->default_justification != state->buffer.justification) {
            state->buffer.justification = ctx->default_justification;
            vgtthj(ctx, &state->buffer);
            relaid(ctx, state, false);
        }
        break;
    case 28971: case 28972: case 28973: {
        state->buffer.direction = ctx->text_direction_bits & 0x0C;
        const uint32_t caret = state->caret;
        state->caret = 0;
        vgttpt(ctx, state, 0, 0);
        state->caret = caret;
        relaid(ctx, state, false);
        break;
    }
    case 32771:
        if (state->selection) {
            merge(acc, vgttcy(ctx, state));
            merge(acc, vgttcl(ctx, state, &state->buffer));
        }
        break;
    case 32772: merge(acc, vgttcy(ctx, state)); break;
    case 32773: merge(acc, vgttps(ctx, state)); break;
    case 32774:
        if (state->selection)
            merge(acc, vgttcl(ctx, state, &state->buffer));
        break;
    case 29192: {
        char *text = nullptr;
        int32_t length = 0;
        if (!merge(acc, vgttim(ctx, state->file_dialog, &text, &length)) && text && length > 0) {
            merge(acc, vgtt_import_text(ctx, state, text, length));
            vgttsd(ctx, state, &state->buffer);
        }
        vg_free(ctx, text);
        break;
    }
    case 29193: {
        vg_text_buffer *b = &state->buffer;
        const uint32_t first = state->selection ? state->selection_first : 0;
        const uint32_t last = state->selection ? state->selection_last : (b->count ? b->count - 1 : 0);
        char *text = nullptr;
        int32_t length = 0;
        if (b->count && !merge(acc, vgtt_export_text(ctx, state, first, last, &text, &length)))
            merge(acc, vgttex(ctx, state->file_dialog, text, length));
        vg_free(ctx, text);
        break;
    }
    case 28711: case 32784: break;
    default:
        if (ctx->menu_hook) {
            ui_event menu{};
            menu.word[0] = 8205;
            menu.word[1] = reinterpret_cast<uintptr_t>(state->window);
            menu.word[2] = id;
            ctx->menu_hook(ctx->util.toolkit, &menu, ctx->menu_hook_data);
        }
        break;
    }
    if (editing(ctx) && editing(ctx)->state == state)
        vgttum(ctx, state, 0, 0);
    return acc;
}

vg_status vgtthv(vg_context *ctx, vg_object *layer, vg_tool_event *te, ui_event *event, uint8_t,
                            vg_object *pressed, vg_readout *readout) {
    const uint32_t code = uint32_t(event->word[0]);
    vg_text_mode_state *m = editing(ctx);
    if (code == menu_event) {
        if (!m)
            return 0;
        return vgtt_menu_command(ctx, m->state, uint32_t(event->word[2]));
    }
    if (code == finish_request) {
        if (!ctx->active_tool)
            return 0;
        ui_event release = *event;
        release.word[0] = release_event;
        return vgiesh(ctx, layer, te, &release, m ? text_editing_row : text_tool_row, pressed, readout);
    }
    return vgiesh(ctx, layer, te, event, m ? text_editing_row : text_tool_row, pressed, readout);
}
