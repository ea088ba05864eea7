// The command dispatcher: every undoable command of a drawing shown in an editor document runs
// through here, so that the previous command is committed before a new one, the views hide and
// redraw the selection handles around it, repaint what it changed, and the observers that the
// command manager attached to its row follow it.
#include "kolvane.h"
#include "vgi_editor.h"

namespace {

void send(vg_context *ctx, ui_view *view, ui_event &event) { uiedvw(ctx->util.toolkit, view, &event); }

} // namespace

// The steps run in a fixed order: commit of the pending command, handles, the row's own entry,
// handles again, update event, observers, done event. A nonfatal status is gathered through vgehfk
// and the sequence goes on; a fatal one from the commit or the entry returns at once.
extern "C" vg_status vgichd(vg_context *ctx, vg_object *root, uint32_t command, uint32_t kind, void *argument,
                            ui_view *document_view) {
    vg_status result = 0;
    // Both numbers are cut to their low byte, so command 0x10E would run row 14.
    const uint8_t number = uint8_t(command), how = uint8_t(kind);
    if (!ctx->commands || number >= ctx->command_count)
        return VG_COMMAND_OUT_OF_RANGE;
    const vg_command_row &row = ctx->commands[number];
    // A row without the wanted entry counts as success, and the return comes before the pending
    // command is committed or an event is sent.
    if ((how == VGI_DO && !row.do_entry) || (how == VGI_UNDO && !row.undo) || (how == VGI_REDO && !row.redo))
        return 0;
    if (how > VGI_REDO)
        return 0;

    const auto *document = document_view ? static_cast<const vgi_document *>(uivrgi(document_view)) : nullptr;
    const auto *pane = document && document->current_pane
                           ? static_cast<const vgi_layout_view *>(uivrgi(document->current_pane))
                           : nullptr;
    // The entry fills this record and the views receive a pointer to it, so neither the record nor
    // its rectangles may be kept once the event has been handled.
    vg_update_record update{};
    ui_event update_event{};
    update_event.word[0] = VGI_EVENT_COMMAND_UPDATE;
    update_event.word[1] = reinterpret_cast<uintptr_t>(document_view);
    update_event.word[2] = reinterpret_cast<uintptr_t>(&update);
    update_event.word[3] = reinterpret_cast<uintptr_t>(pane ? pane->active_layer : nullptr);
    ui_event handles{};
    handles.word[0] = document && uint8_t(document->current_mode) == VGI_MODE_RESHAPE ? VGI_EVENT_RESHAPE_HANDLES
                                                                               : VGI_EVENT_HANDLES;
    handles.word[1] = reinterpret_cast<uintptr_t>(document_view);
    handles.word[2] = reinterpret_cast<uintptr_t>(root);

    // Undo and redo skip this commit; a new command must not start on top of one that is still
    // pending.
    if (how == VGI_DO && ctx->pending_command) {
        const uint8_t pending_row = ctx->pending_command->row;
        if (pending_row < ctx->command_count && ctx->commands[pending_row].commit) {
            if (const vg_status s = ctx->commands[pending_row].commit(ctx, root)) {
                vgehfk(&result, s);
                if (vg_is_fatal(result))
                    return result;
            }
        }
    }
    const bool bracket = (row.flags & 0xFF) != 0;
    if (bracket)
        send(ctx, document_view, handles);
    vg_status s = 0;
    if (how == VGI_DO)
        s = row.do_entry(ctx, root, &update, argument);
    else if (how == VGI_UNDO)
        s = row.undo(ctx, root, &update);
    else
        s = row.redo(ctx, root, &update);
    if (s) {
        vgehfk(&result, s);
        if (vg_is_fatal(result))
            return result;
    }
    // The same event goes out a second time: the first one hid the handles, this one brings them
    // back over the changed drawing.
    if (bracket)
        send(ctx, document_view, handles);
    send(ctx, document_view, update_event);
    if (update.rect_count != 0)
        vg_free(ctx, update.rects);
    if (ctx->command_observers && ctx->command_observers[number]) {
        vgi_command_note note{};
        note.event.kind = VGI_NOTE_COMMAND_RAN;
        note.argument = argument;
        zomntf(ctx->util.toolkit, ctx->command_observers[number], 0, &note.event);
    }
    // A command run while a tool is active, or under a tool lock of 2 or more, sends no done
    // event.
    if (how == VGI_DO && (!document || document->tool_lock <= 1) && !ctx->active_tool) {
        ui_event done{};
        done.word[0] = VGI_EVENT_COMMAND_DONE;
        done.word[1] = reinterpret_cast<uintptr_t>(document_view);
        send(ctx, document_view, done);
    }
    return result;
}
