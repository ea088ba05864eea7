// Two small design dialogs: a field's page-numbering settings (three flags, the start and the
// increment, and the frame whose every instance restarts the numbering, or the report), and a
// data link's SQL clause and condition with the names of what it joins.
//
// Entry points: lh_dialog_frame_settings, lh_frame_settings_refresh, lh_frame_settings_apply,
// lh_frame_settings_window, dmd_link_fields_read, dmd_link_apply.
#include <new>
#include <string>
#include <vector>

#include "dmd_dialogs.h"

#include "converter.h"
#include "datamodel.h"
#include "definition.h"
#include "dialog_items.h"
#include "kolvane.h"
#include "run_context.h"
#include "runctl.h"
#include "ymbdlg.h"
#include "ymbsh.h"
#include "k25_messages.h"

namespace {

template <typename T> T *lock(run_context *rc, defhandle *h) { return static_cast<T *>(defmem_lock(rc, h)); }

bool failed(run_context *rc) { return (rc->pending_flags & ERR_PENDING_SET) != 0; }

std::string trimmed(const std::string &s)
{
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::string name_of(run_context *rc, defhandle *object)
{
    auto *o = object ? lock<defobj_header>(rc, object) : nullptr;
    std::string s = o ? defmem_text(rc, o->name) : std::string();
    if (object)
        defmem_unlock(rc, object);
    return s;
}

// Frames that print in a direction: the ones that can restart a field's page numbering.
int32_t directed_frame(run_context *rc, defhandle *object, void *)
{
    const uint16_t direction = lock<defobj_frame>(rc, object)->direction;
    defmem_unlock(rc, object);
    return direction != 0;
}

// The SQL clause and condition lists: entry to code.
constexpr uint8_t kClauses[] = {2, 8, 1};
constexpr uint8_t kConditions[] = {2, 4, 6, 3, 8, 10, 16, 17};

}  // namespace

int32_t lh_dialog_frame_settings(run_context *rc, defhandle *field, lh_frame_settings *settings)
{
    *settings = lh_frame_settings{};
    settings->object = field;
    defhandle *module = rc->current_module;
    if (!field || !module)
        return 0;
    for (int32_t i = 0; i < 3; ++i) {
        int32_t flag = 0;
        if (!dlg_get_object_property(rc, field, 404 + i, &flag))
            return 0;
        settings->flags[i] = flag != 0;
    }
    int16_t start = 0, increment = 0;
    if (!dlg_get_object_property(rc, field, 407, &start) || !dlg_get_object_property(rc, field, 408, &increment) ||
        !dlg_get_object_property(rc, field, 409, &settings->reset))
        return 0;
    settings->start = std::to_string(static_cast<uint16_t>(start));
    settings->increment = std::to_string(static_cast<uint16_t>(increment));
    lh_frame_settings_refresh(rc, settings);
    return 1;
}

void lh_frame_settings_refresh(run_context *rc, lh_frame_settings *settings)
{
    settings->frames.clear();
    settings->frame_ids.clear();
    ca_list *frames = defmod_collect_kind_objects(rc, rc->current_module, DEFK_FRAME, directed_frame, nullptr);
    for (int32_t i = 0; frames && i < calpnitems(rc->ca, frames); ++i) {
        defhandle *frame = reinterpret_cast<defhandle *>(calpitem(rc->ca, frames, i));
        settings->frames.push_back(name_of(rc, frame));
        settings->frame_ids.push_back(lock<defobj_header>(rc, frame)->item_id);
        defmem_unlock(rc, frame);
    }
    if (frames)
        calpdestroy(rc->ca, frames);
    // The last entry restarts at the report's start only.
    settings->frames.push_back(msg_text(rc, K25_REPORT_22181));
    settings->frame_ids.push_back(1);
    settings->selected = static_cast<int32_t>(settings->frames.size()) - 1;
    for (size_t i = 0; i < settings->frame_ids.size(); ++i)
        if (settings->frame_ids[i] == static_cast<uint32_t>(settings->reset))
            settings->selected = static_cast<int32_t>(i);
}

int32_t lh_frame_settings_apply(run_context *rc, lh_frame_settings *settings)
{
    uint16_t numbers[2] = {0, 0};
    std::string *texts[2] = {&settings->start, &settings->increment};
    settings->focus_item = -1;
    for (int32_t i = 0; i < 2; ++i) {
        *texts[i] = trimmed(*texts[i]);
        if (!fe_parse_ushort_in_range(rc, texts[i]->c_str(), &numbers[i], 1, 32767)) {
            settings->focus_item = 3 + i;
            return 0;
        }
    }
    if (settings->selected >= 0 && settings->selected < static_cast<int32_t>(settings->frame_ids.size()))
        settings->reset = static_cast<int32_t>(settings->frame_ids[static_cast<size_t>(settings->selected)]);
    for (int32_t i = 0; i < 3; ++i)
        if (!dlg_set_object_property(rc, settings->object, 404 + i, settings->flags[i] ? 1 : 0))
            return 0;
    if (!dlg_set_object_property(rc, settings->object, 407, numbers[0]) ||
        !dlg_set_object_property(rc, settings->object, 408, numbers[1]) ||
        !dlg_set_object_property(rc, settings->object, 409, settings->reset))
        return 0;
    return 1;
}

// ---- The page-numbering window "ymbwln" ---------------------------------------------------------
namespace {

enum { FRAME_CANCEL = 100, FRAME_OK = 101, FRAME_APPLY = 102 };

struct frame_window {
    lh_frame_settings settings;
    shell_listener_registry *registry = nullptr;
};

ut_context *toolkit(run_context *rc) { return static_cast<ut_context *>(rc->store_context); }

ui_view *numbered(dlg_state *state, int32_t number)
{
    return dmd_item_named(toolkit(state->rc), state->content, std::to_string(number).c_str());
}

void show_frames(run_context *rc, dlg_state *state, const lh_frame_settings &s)
{
    std::vector<const char *> texts;
    for (const std::string &name : s.frames)
        texts.push_back(name.c_str());
    ui_view *list = numbered(state, 5);
    item_poplist_set_list(rc, list, texts.data(), static_cast<int32_t>(texts.size()));
    item_poplist_set_index(rc, list, s.selected);
}

void frame_fill(dlg_state *state)
{
    run_context *rc = state->rc;
    const lh_frame_settings &s = static_cast<frame_window *>(state->data)->settings;
    for (int32_t i = 0; i < 3; ++i)
        item_checkbox_set(rc, numbered(state, i), s.flags[i] ? 1 : 0);
    item_field_set_text(rc, numbered(state, 3), s.start.c_str());
    item_field_set_text(rc, numbered(state, 4), s.increment.c_str());
    show_frames(rc, state, s);
}

std::string typed(run_context *rc, ui_view *field)
{
    char *text = field ? item_field_get_text(rc, field) : nullptr;
    std::string out = text ? text : "";
    fe_free_string(rc, &text);
    return out;
}

int32_t frame_accept(dlg_state *state)
{
    run_context *rc = state->rc;
    auto *w = static_cast<frame_window *>(state->data);
    lh_frame_settings &s = w->settings;
    for (int32_t i = 0; i < 3; ++i)
        s.flags[i] = item_checkbox_get(rc, numbered(state, i)) == 1;
    s.start = typed(rc, numbered(state, 3));
    s.increment = typed(rc, numbered(state, 4));
    const int32_t chosen = item_poplist_get_index(rc, numbered(state, 5));
    if (chosen >= 0 && chosen < static_cast<int32_t>(s.frame_ids.size()))
        s.selected = chosen;
    const int32_t ok = lh_frame_settings_apply(rc, &s);
    if (ok)
        defobj_mark_modified(rc, s.object);
    if (failed(rc) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
    rc->pending_flags = 0;
    // A number refused is shown as it was read, for the user to mend.
    if (!ok && s.focus_item >= 0) {
        item_field_set_text(rc, numbered(state, s.focus_item), s.focus_item == 3 ? s.start.c_str() : s.increment.c_str());
        uiezFocusView(toolkit(rc), numbered(state, s.focus_item));
    }
    return ok;
}

void frame_release(dlg_state *state)
{
    auto *w = state ? static_cast<frame_window *>(state->data) : nullptr;
    if (!w)
        return;
    run_context *rc = state->rc;
    if (w->registry)
        shell_listeners_remove(rc, rc->ui_shell ? rc->ui_shell->listeners : nullptr, w->registry);
    delete w;
    state->data = nullptr;
}

// A frame changed: when it prints in a direction the list is made again, keeping the choice.
void frames_changed(run_context *rc, void *data, int32_t, void *object)
{
    auto *state = static_cast<dlg_state *>(data);
    auto *w = state ? static_cast<frame_window *>(state->data) : nullptr;
    if (!w || !object)
        return;
    if (!directed_frame(rc, static_cast<defhandle *>(object), nullptr))
        return;
    lh_frame_settings &s = w->settings;
    const int32_t chosen = item_poplist_get_index(rc, numbered(state, 5));
    if (chosen >= 0 && chosen < static_cast<int32_t>(s.frame_ids.size()))
        s.reset = static_cast<int32_t>(s.frame_ids[static_cast<size_t>(chosen)]);
    lh_frame_settings_refresh(rc, &s);
    show_frames(rc, state, s);
}

}  // namespace

dlg_state *lh_frame_settings_window(run_context *rc, defhandle *field)
{
    ut_context *tk = toolkit(rc);
    if (!tk || !rc->ui_shell || !field)
        return nullptr;
    if (ui_window *open = shell_find_window(rc, 5, field)) {
        uiwnra(tk, open);
        return nullptr;
    }
    auto *w = new (std::nothrow) frame_window;
    if (!w)
        return nullptr;
    if (!lh_dialog_frame_settings(rc, field, &w->settings)) {
        delete w;
        if (failed(rc) && !(rc->pending_flags & ERR_PENDING_SHOWN))
            err_report_pending(rc);
        rc->pending_flags = 0;
        return nullptr;
    }
    dlg_state *state = dlg_state_create(rc);
    if (!state) {
        delete w;
        return nullptr;
    }
    state->data = w;
    state->accept_handler = frame_accept;
    state->release_handler = frame_release;
    state->ok_item = FRAME_OK;
    state->apply_item = FRAME_APPLY;
    state->cancel_item = FRAME_CANCEL;
    state->window = shell_load_resource_window(rc, "ymbwln");
    state->content = state->window ? uiwnzContentView(state->window) : nullptr;
    if (!state->content) {
        if (state->window)
            uiwnd(tk, state->window);
        frame_release(state);
        rmem_free(rc, state);
        if (!failed(rc))
            err_set_pending(rc, ERR_KIND_RESOURCE, 1);
        err_report_pending(rc);
        rc->pending_flags = 0;
        return nullptr;
    }
    frame_fill(state);
    item_view_set_callback(rc, state->content, dlg_item_callback, state);
    dlg_track_item_changes(tk, state->content, numbered(state, FRAME_OK), numbered(state, FRAME_APPLY),
                           numbered(state, FRAME_CANCEL));
    uivwmt(tk, state->content);
    if (shell_run_dialog(rc, state->window, 5, nullptr, field, 10035, dlg_detach_item_listeners, state, nullptr,
                         nullptr) != 0) {
        uiwnd(tk, state->window);
        frame_release(state);
        rmem_free(rc, state);
        return nullptr;
    }
    // The frame list follows the report's frames while the window is open.
    if (shell_listener_list *listeners = rc->ui_shell->listeners) {
        if ((w->registry = shell_listener_registry_create(rc)))
            shell_listeners_add_c(rc, listeners, w->registry, frames_changed, state, DEFK_FRAME);
    }
    return state;
}

int32_t dmd_link_fields_read(run_context *rc, defhandle *link, dmd_link_fields *fields)
{
    *fields = dmd_link_fields{};
    defhandle *module = rc->current_module;
    if (!link || !module)
        return 0;
    const uint32_t clause = dme_stored(rc, link, "CLAUSE"), condition = dme_stored(rc, link, "OPERATOR");
    fields->clause = clause == 2 ? 0 : clause == 8 ? 1 : 2;
    for (int32_t i = 0; i < 8; ++i)
        if (kConditions[i] == condition)
            fields->condition = i;
    // A deleted object shows no name.
    auto name_of_id = [&](uint32_t id) {
        defhandle *object = id ? defobj_find_by_id(rc, module, id) : nullptr;
        if (!object)
            return std::string();
        const bool gone = (lock<defobj_header>(rc, object)->state & (DEFS_DETACHED | DEFS_EXCLUDED)) != 0;
        defmem_unlock(rc, object);
        return gone ? std::string() : name_of(rc, object);
    };
    fields->parent = name_of_id(dme_stored(rc, link, "PARENT_ID"));
    fields->parent_column = name_of_id(dme_stored(rc, link, "P_COLUMN"));
    fields->child_column = name_of_id(dme_stored(rc, link, "C_COLUMN"));
    // The child is the group the link leads to (a group names no child of its own to follow).
    fields->child = name_of_id(dme_stored(rc, link, "CHILD_ID"));
    return 1;
}

int32_t dmd_link_apply(run_context *rc, defhandle *link, const dmd_link_fields *fields)
{
    if (!link || fields->clause < 0 || fields->clause > 2 || fields->condition < 0 || fields->condition > 7)
        return 0;
    defobj_mark_modified(rc, link);
    auto *h = lock<defobj_header>(rc, link);
    defobj_stored_int_set(rc, h, "CLAUSE", kClauses[fields->clause]);
    defobj_stored_int_set(rc, h, "OPERATOR", kConditions[fields->condition]);
    defmem_unlock(rc, link);
    if (rc->ui_shell && rc->ui_shell->listeners)
        shell_listeners_fire(rc, rc->ui_shell->listeners, DEFK_LINK, link);
    return failed(rc) ? 0 : 1;
}
