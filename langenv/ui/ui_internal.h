// What the UI shell's files share: the UI context record and small helpers over the common
// area's allocator and error stack.
#pragma once

#include <type_traits>
#include <utility>

#include "deu.h"

struct deu_context {
    ca_context *context;
    dep_session *session;
    ut_context *toolkit;
    dep_resource_file *resources;
    rem_node *tree;
    uintptr_t host_data;
    ca_list *windows;
    deucx_winit_fn window_init;
    deucx_confirm_fn confirm;
    uintptr_t confirm_data;
    deucx_connect_fn connect;
    uintptr_t connect_data;
    ut_binding_table *key_table;
    ut_binding_state *key_state;
    ca_list *observers;
    uint32_t library_location;
    deucx_perrors_fn perrors;
    uintptr_t perrors_data;
    deucx_message_fn message;
    uintptr_t message_data;
    uint32_t dbobject_option;
    char *product;
    deucx_title_fn title_module;
    uintptr_t title_module_data;
    void *current_field;
    ca_list *suppressions;
    uint32_t hidden_limit;
    char *navigator_label;
    ui_file_dialog *shared_dialog;
    deucx_command_fn command;
    uintptr_t command_data;
    deucx_olninit_fn olninit;
    uintptr_t olninit_data;
    uint32_t apply_after_compile;
    uint32_t apply_without_asking;
    deucx_title_fn title_product;
    uintptr_t title_product_data;
    struct uicc_card *cue_player;  // the cue cards' card record, made when they are first opened
    intptr_t help;                 // the help system's open help file, once it was started
    uint8_t flags;
    // What create started, so that a failed create and destroy undo exactly that.
    uint8_t started;
};

enum : uint8_t {
    DEUCX_REPORTING = 0x1,
    DEUCX_TO_INTERPRETER = 0x2,
    DEUCX_HELP_STARTED = 0x8,
    DEUCX_CUES_STARTED = 0x10,
};

namespace deu {

inline void *alloc(ca_context *c, size_t size)
{
    void *block = c->allocate(c, size);
    return block;
}
inline void release(ca_context *c, void *block)
{
    if (block)
        c->free(c, block);
}
char *copy_text(ca_context *c, const char *text, size_t length);

// The plain text (kind "s") of a message of the session, at most `room` bytes; empty when the
// session has none, the lookup's error left off the stack.
bool plain_text(deu_context *ui, uint32_t id, char *out, uint32_t room);

// A pane's view as the toolkit just made it, given its pane by the pane's init entry: the view,
// or none when the toolkit made none or the init failed (the view then destroyed again, so
// that no half-made pane stays in its parent).
template <class Request>
ui_view *pane_view(deu_context *ui, ui_view *view, uint32_t (*init)(deu_context *, ui_view *, Request *),
                   std::type_identity_t<Request> *request)
{
    if (!view)
        return nullptr;
    if (init(ui, view, request) != 0) {
        if (int status = uivwd(ui->toolkit, view))
            deucxepush(ui->context, DEUCX_ERR_TOOLKIT, status);
        return nullptr;
    }
    return view;
}

// What a drawn message pane (compile and stored messages) lays its rows out by: the view's inner
// size and scroll origin, and its font's ascent, line height (never less than the font's height,
// so rows never overlap) and average character width; false after a toolkit failure, pushed.
// Defined with the compile message pane.
struct font_facts {
    int16_t width = 0, height = 0;
    int16_t ascent = 0, line = 1, character = 1;
    int16_t origin = 0;
};
bool facts(ca_context *c, ut_context *t, ui_view *view, font_facts *f);

// The entry of a handle of a kind in the window list and its index, or null.
deuwd_entry *entry_of(deu_context *ui, uint32_t kind, const void *handle, int32_t *index = nullptr);

// A pane's pop-up menu: the menu resource `name` made into a pop-up once, kept in `kept` (the
// pane destroys it at its end), and popped up at the context click's place in the view; `item`,
// when given, changes one item first. The chosen command comes back to the view as event
// 4137. Failures are pushed, for the pane's report at the end of the event.
void popup_menu(ut_context *t, deu_context *ui, ui_view *view, const char *name,
                const std::pair<uint16_t, const ui_menu_item_record *> *item, const ui_event *event,
                ui_popup **kept);

}  // namespace deu

// The interpreter window's and the navigator's toolbar icons, added to the application's icons
// once, before the resource window is loaded: false when one could not be added.
bool deuiw_register_tool_icons();
bool deuow_register_tool_icons();
// The icons of the navigator's outline entries, added once before its first node class.
bool deuo_register_node_icons();
