// Drag detection, drag sources and the drag loop. A press on a view arms detection; a move
// beyond "DragMinDist" with the button held, or holding still for "DragDelay", asks the view for
// a drag source (event 4145); the source's data object then goes to the drag loop, which tells
// the source how the drag goes (4146) and how it ended (4147), and the source renders its data
// when the target asks (4155, 4156).
//
// Entry points: uiddzStartup, uiddzShutdown, uiddsc, uiddss, uiddsg, uiddsf, uiddsd, uiddfrg,
// uiddtrp, uiddtrs, uiddzep_EventProc, uiddzTargetDispatch, uiddzwp_WndProc, uiddzMouseRoute,
// uiddzsm_ShowingMenu, uiddzIsDragButton, uiddzBeginDrag.
//
// Invariants: (1) the state exists only while the window system runs, and every handler gives
// 1 without it; (2) a source is in its view's list from uiddsc to uiddsd or the view's end, and
// the current source is cleared before the source can go; (3) detection is armed from a press
// to its release, a capture end, a started drag or the timer.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include "com_counted.h"
#include "drag_drop_internal.h"

struct ui_dd_source final : com_counted<IDropSource> {
    ut_context *context;
    ui_view *view;
    dd::data_object *object = nullptr;
    int32_t route = 0;               // the route that answered 4145 (0: none yet)
    uint32_t user_data = 0;
    std::vector<uint32_t> formats;
    uint32_t effects = 3;
    int32_t feedback = 0;
    std::string text, allowed_name, refused_name;
    win_cursor *allowed_cursor = nullptr, *refused_cursor = nullptr;
    int16_t rect[4] = {0, 0, 0, 0};
    bool rect_set = false;
    uint32_t keys = 0;
    bool cancelled = false;
    // rendering of one format
    uint32_t format = 0;
    uint32_t medium_kind = 0;
    uint32_t size = 0, rendered = 0, written = 0;
    win_global *block = nullptr;

    ui_dd_source(ut_context *c, ui_view *v) : com_counted(0), context(c), view(v) {}

    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!(iid == IID_IUnknown) && !(iid == IID_IDropSource))
            return E_NOINTERFACE;
        *out = static_cast<IDropSource *>(this);
        AddRef();
        return S_OK;
    }
    ~ui_dd_source() override
    {
        dd::data_object_release(object);
        win_global_free(block);
    }

    HRESULT QueryContinueDrag(int escape, uint32_t key_state) override
    {
        keys = key_state;
        // a source whose view goes during the drag ends it
        if (escape || !view || (view->flags & VW_DESTROYING) || ((key_state & MK_LBUTTON) && (key_state & MK_RBUTTON))) {
            cancelled = true;
            return DRAGDROP_S_CANCEL;
        }
        if (key_state & (MK_LBUTTON | MK_RBUTTON))
            return S_OK;
        cancelled = false;
        return DRAGDROP_S_DROP;
    }

    HRESULT GiveFeedback(uint32_t effect) override
    {
        uint32_t allowed = (effect & ~DROPEFFECT_SCROLL) != 0;
        if (feedback && route) {
            ui_event event{};
            event.word[0] = UIEV_DD_FEEDBACK;
            event.word[1] = reinterpret_cast<uintptr_t>(view);
            event.word[2] = reinterpret_cast<uintptr_t>(this);
            event.word[3] = (keys & MK_CONTROL) ? 1 : 2;
            event.word[4] = allowed;
            dd::send(context, view, route, &event);
            allowed = event.word[4] != 0;
        }
        win_cursor *cursor = allowed ? allowed_cursor : refused_cursor;
        if (!cursor)
            return DRAGDROP_S_USEDEFAULTCURSORS;
        win_set_cursor(cursor);
        return S_OK;
    }
};

namespace dd {

namespace {

constexpr uint32_t kSourceBits = 0x1FE, kRunningBits = 0x17E;

void cancel_timer(dd_state *s)
{
    if (s->timer)
        win_kill_thread_timer(s->timer);
    s->timer = 0;
}

void disarm(dd_state *s)
{
    cancel_timer(s);
    s->flags &= ~0x2u;
}

ut_context *g_timer_context = nullptr;   // the context whose detection timer is running

intptr_t detection_expired(win_window *, uint32_t, uintptr_t, uint32_t)
{
    ut_context *context = g_timer_context;
    dd_state *s = context ? state(context) : nullptr;
    if (!s || !s->timer)
        return 0;
    cancel_timer(s);
    ui_view *view = s->press_view;
    if (view && (s->flags & 0x2)) {
        s->flags &= ~0x2u;
        uiddzBeginDrag(context, view, s->press_x, s->press_y);
    }
    return 0;
}

std::string text_of(const ui_string &s)
{
    if (!s.text)
        return {};
    return std::string(s.text, s.length < 0 ? std::strlen(s.text) : size_t(s.length));
}

int set_fields(ut_context *context, ui_dd_source *source, const ui_dd_source_desc *d)
{
    uint32_t mask = d->mask;
    if (mask & 0x2)
        source->user_data = d->user_data;
    if (mask & 0x8)
        source->effects = d->effects;
    if (mask & 0x10)
        source->text = text_of(d->text);
    // Cursor names follow the toolkit's rule for every cursor: "<module>name" is a module's
    // cursor resource, a plain name the toolkit's own or the system's.
    if (mask & 0x20) {
        source->allowed_name = text_of(d->allowed_cursor);
        const ui_string name{const_cast<char *>(source->allowed_name.c_str()), -1, 0};
        uizutCursorByName(context, &name, &source->allowed_cursor);
    }
    if (mask & 0x40) {
        source->refused_name = text_of(d->refused_cursor);
        const ui_string name{const_cast<char *>(source->refused_name.c_str()), -1, 0};
        uizutCursorByName(context, &name, &source->refused_cursor);
    }
    if (mask & 0x80) {
        source->rect[0] = d->x;
        source->rect[1] = d->y;
        source->rect[2] = d->width;
        source->rect[3] = d->height;
        source->rect_set = true;
    }
    if (mask & 0x100)
        source->feedback = d->feedback;
    if (mask & 0x4) {
        source->formats.assign(d->formats, d->formats + std::max(d->format_count, 0));
        IDataObject *data = data_interface(source->object);
        data->SetData(nullptr, nullptr, 1);
        if (uiddzOfferFormats(source->object, int32_t(source->formats.size()), source->formats.data()) != 0)
            return 1;
    }
    (void)context;
    return 0;
}

}  // namespace

dd_state *state(ut_context *context)
{
    ui_application *app = gui::application(context);
    return app ? app->dnd : nullptr;
}

int send(ut_context *context, ui_view *view, int32_t route, ui_event *event)
{
    if (!view)
        return 1;
    if (route == 1) {
        if (view->view_class && view->view_class->event)
            return view->view_class->event(context, view, view->instance, event);
        if (!view->view_class && view->callback)
            return view->callback(context, event, view->user_data);
        return 1;
    }
    if (route == 2 && view->callback)
        return view->callback(context, event, view->user_data);
    return 1;
}

bool takes_target_events(dd_state *s, ui_view *view)
{
    if (s->all_views)
        return true;
    uint16_t flags = view->view_class ? view->view_class->flags : uint16_t(VC_BUILT_IN);
    return (flags & VC_BUILT_IN) && !(flags & VC_CONTAINER) && view->dnd && view->dnd->target_route == 1;
}

uint32_t text_format(ut_context *context)
{
    dd_state *s = state(context);
    if (s && s->text_format)
        return s->text_format;
    uint32_t id = win_register_format(kTextFormat);
    if (s)
        s->text_format = id;
    return id;
}

IDataObject *source_data(ui_dd_source *source)
{
    return source ? data_interface(source->object) : nullptr;
}

HRESULT uiddzSourceRender(ui_dd_source *source, uint16_t format, const FORMATETC *description, STGMEDIUM *medium)
{
    ut_context *context = source->context;
    dd_state *s = state(context);
    if (!s)
        return DV_E_FORMATETC;
    uint32_t wanted = format;
    uint32_t text = text_format(context);
    if (format == CF_TEXT && std::find(source->formats.begin(), source->formats.end(), text) != source->formats.end())
        wanted = text;
    uint32_t kind = 0;
    if (wanted == CF_METAFILEPICT && (description->tymed & TYMED_MFPICT))
        kind = TYMED_MFPICT;
    else if (wanted == win_register_format("Embedded Object") && (description->tymed & TYMED_ISTORAGE))
        kind = TYMED_ISTORAGE;
    else if (description->tymed & TYMED_HGLOBAL)
        kind = TYMED_HGLOBAL;
    else
        return DV_E_TYMED;
    win_global_free(source->block);
    source->block = nullptr;
    source->format = 0;
    source->medium_kind = kind;
    source->size = source->rendered = source->written = 0;
    uint32_t formats[1] = {wanted};
    ui_event prepare{};
    prepare.word[0] = UIEV_DD_PREPARE;
    prepare.word[1] = reinterpret_cast<uintptr_t>(source->view);
    prepare.word[2] = reinterpret_cast<uintptr_t>(source);
    prepare.word[3] = reinterpret_cast<uintptr_t>(formats);
    prepare.word[4] = 1;
    prepare.word[5] = 1;
    prepare.word[6] = uintptr_t(-1);
    s->preparing = source;
    send(context, source->view, source->route, &prepare);
    s->preparing = nullptr;
    if (!source->format)
        return DV_E_FORMATETC;
    s->rendering = source;
    for (;;) {
        if (source->rendered >= source->size)
            break;
        uint32_t before = source->rendered;
        ui_event render{};
        render.word[0] = UIEV_DD_RENDER;
        render.word[1] = reinterpret_cast<uintptr_t>(source->view);
        render.word[2] = reinterpret_cast<uintptr_t>(source);
        render.word[3] = source->format;
        render.word[4] = 1;
        render.word[5] = uintptr_t(-1);
        send(context, source->view, source->route, &render);
        if (source->rendered == before)
            break;
    }
    s->rendering = nullptr;
    if (source->rendered < source->size || !source->block)
        return DV_E_FORMATETC;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = win_global_realloc(source->block, source->written, 0);
    medium->pUnkForRelease = nullptr;
    source->block = nullptr;
    return S_OK;
}

void forget_view(ut_context *context, ui_view *view)
{
    dd_state *s = state(context);
    if (!s)
        return;
    if (s->current_view == view)
        s->current_view = nullptr;
    if (s->range_view == view)
        s->range_view = nullptr;
    if (s->press_view == view) {
        s->press_view = nullptr;
        disarm(s);
    }
    for (ui_dd_source *source : view->dnd->sources)
        source->view = nullptr;
}

}  // namespace dd

int uiddzViewRecordNew(ut_context *context, ui_view *view)
{
    if (!view)
        return 1;
    if (view->dnd)
        return 2;
    auto *record = new (std::nothrow) dd_view;
    if (!record)
        return 12;
    uint16_t flags = view->view_class ? view->view_class->flags : uint16_t(VC_BUILT_IN);
    int32_t route = ((flags & VC_BUILT_IN) && !(flags & VC_CONTAINER)) || !view->view_class ? 1 : 2;
    record->source_route = record->target_route = route;
    view->dnd = record;
    (void)context;
    return 0;
}

void uiddzViewRecordFree(ut_context *context, ui_view *view)
{
    if (!view || !view->dnd)
        return;
    while (!view->dnd->targets.empty())
        uiddtd(context, view->dnd->targets.back());
    dd::forget_view(context, view);
    while (!view->dnd->sources.empty()) {
        ui_dd_source *source = view->dnd->sources.back();
        view->dnd->sources.pop_back();
        uiddsd(context, source);
    }
    delete view->dnd;
    view->dnd = nullptr;
}

int uiddzStartup(ut_context *context)
{
    ui_application *app = gui::application(context);
    if (!app)
        return 1;
    if (app->dnd)
        return 9;
    auto *s = new (std::nothrow) dd_state;
    if (!s)
        return 12;
    s->min_x = s->min_y = int16_t(win_profile_int("windows", "DragMinDist", 2));
    s->delay = uint32_t(win_profile_int("windows", "DragDelay", 200));
    HRESULT initialised = win_ole_initialize();
    if (initialised == S_OK)
        s->flags |= 0x8;
    else if (initialised != S_FALSE) {
        delete s;
        return 1;
    }
    app->dnd = s;
    return 0;
}

void uiddzShutdown(ut_context *context)
{
    ui_application *app = gui::application(context);
    if (!app || !app->dnd)
        return;
    dd_state *s = app->dnd;
    dd::cancel_timer(s);
    if (s->flags & 0x8)
        win_ole_uninitialize();
    delete s;
    app->dnd = nullptr;
}

int uiddzGetViewAttrs(ut_context *context, ui_view *view, ui_view_attrs *attrs, uint32_t mask2)
{
    if (mask2 & 0x400)
        attrs->sources = nullptr;
    if (mask2 & 0x800)
        attrs->targets = nullptr;
    if (!view->dnd)
        return 9;
    if (mask2 & 0x100)
        attrs->source_route = view->dnd->source_route;
    if (mask2 & 0x200)
        attrs->target_route = view->dnd->target_route;
    auto copy = [&](auto &list, int32_t *count, auto **out) {
        using item = std::remove_pointer_t<std::remove_reference_t<decltype(*out)>>;
        *count = int32_t(list.size());
        *out = static_cast<item *>(uiapcal(context, sizeof(item) * std::max<size_t>(list.size(), 1)));
        if (!*out)
            return false;
        std::copy(list.begin(), list.end(), *out);
        return true;
    };
    if ((mask2 & 0x400) && !copy(view->dnd->sources, &attrs->source_count, &attrs->sources))
        return 13;
    if ((mask2 & 0x800) && !copy(view->dnd->targets, &attrs->target_count, &attrs->targets)) {
        uiddzFreeViewAttrs(context, attrs, mask2 & 0x400);
        return 13;
    }
    return 0;
}

void uiddzFreeViewAttrs(ut_context *context, ui_view_attrs *attrs, uint32_t mask2)
{
    if ((mask2 & 0x400) && attrs->sources) {
        uiapcfr(context, attrs->sources);
        attrs->sources = nullptr;
    }
    if ((mask2 & 0x800) && attrs->targets) {
        uiapcfr(context, attrs->targets);
        attrs->targets = nullptr;
    }
}

extern "C" {

int uiddsc(ut_context *context, ui_view *view, const ui_dd_source_desc *description, ui_dd_source **out)
{
    if (out)
        *out = nullptr;
    if (!description)
        return 1;
    if (description->mask & ~dd::kSourceBits)
        return 3;
    if (!view || !view->dnd || !dd::state(context))
        return 9;
    auto *source = new (std::nothrow) ui_dd_source(context, view);
    if (!source)
        return 12;
    source->AddRef();
    source->object = dd::uiddzDataObjectNew(context, source);
    if (!source->object) {
        source->Release();
        return 1;
    }
    if (dd::set_fields(context, source, description) != 0) {
        source->Release();
        return 1;
    }
    try {
        view->dnd->sources.push_back(source);
    } catch (const std::bad_alloc &) {
        source->Release();
        return 12;
    }
    if (out)
        *out = source;
    return 0;
}

int uiddss(ut_context *context, ui_dd_source *source, const ui_dd_source_desc *description)
{
    if (!description || !source)
        return 1;
    if (description->mask & ~dd::kSourceBits)
        return 4;
    dd_state *s = dd::state(context);
    if (s && s->current_source == source && (description->mask & ~dd::kRunningBits))
        return 9;
    return dd::set_fields(context, source, description);
}

int uiddsg(ut_context *context, ui_dd_source *source, ui_dd_source_desc *r)
{
    if (!r || !source)
        return 1;
    if (r->mask > 0x1FF)
        return 5;
    auto export_text = [&](ui_string *to, const std::string &from) {
        return uizutStringExportText(context, to, from.c_str());
    };
    if (r->mask & 0x1)
        r->view = source->view;
    if (r->mask & 0x2)
        r->user_data = source->user_data;
    if (r->mask & 0x4) {
        r->format_count = int32_t(source->formats.size());
        r->formats = static_cast<uint32_t *>(uiapcal(context, sizeof(uint32_t) * std::max<size_t>(source->formats.size(), 1)));
        if (!r->formats)
            return 13;
        std::copy(source->formats.begin(), source->formats.end(), r->formats);
    }
    if (r->mask & 0x8)
        r->effects = source->effects;
    if ((r->mask & 0x10) && export_text(&r->text, source->text) != 0)
        return 13;
    if ((r->mask & 0x20) && export_text(&r->allowed_cursor, source->allowed_name) != 0)
        return 13;
    if ((r->mask & 0x40) && export_text(&r->refused_cursor, source->refused_name) != 0)
        return 13;
    if (r->mask & 0x80) {
        if (source->rect_set) {
            r->x = source->rect[0];
            r->y = source->rect[1];
            r->width = source->rect[2];
            r->height = source->rect[3];
        } else {
            r->x = r->y = 0;
            r->width = source->view->width;
            r->height = source->view->height;
        }
    }
    if (r->mask & 0x100)
        r->feedback = source->feedback;
    return 0;
}

int uiddsf(ut_context *context, ui_dd_source_desc *r)
{
    if (!r)
        return 1;
    if (r->mask & 0x4) {
        uiapcfr(context, r->formats);
        r->formats = nullptr;
    }
    if (r->mask & 0x10)
        uizutStringFreeClient(context, &r->text);
    if (r->mask & 0x20)
        uizutStringFreeClient(context, &r->allowed_cursor);
    if (r->mask & 0x40)
        uizutStringFreeClient(context, &r->refused_cursor);
    return 0;
}

void uiddsd(ut_context *context, ui_dd_source *source)
{
    if (!source)
        return;
    if (source->view && source->view->dnd) {
        auto &list = source->view->dnd->sources;
        list.erase(std::remove(list.begin(), list.end(), source), list.end());
    }
    if (dd_state *s = dd::state(context); s && s->current_source == source)
        s->current_source = nullptr;
    source->view = nullptr;
    source->Release();
}

int uiddfrg(ut_context *, const ui_string *names, uint32_t, uint32_t, int32_t count, uint32_t *ids)
{
    if (!ids || (count > 0 && !names))
        return 1;
    for (int32_t i = 0; i < count; ++i) {
        std::string name = dd::text_of(names[i]);
        ids[i] = name.empty() ? 0 : win_register_format(name.c_str());
    }
    return 0;
}

int uiddtrp(ut_context *context, ui_dd_source *source, uint32_t format, int32_t flag, uint32_t, uint32_t size)
{
    dd_state *s = dd::state(context);
    if (!s || !source || s->preparing != source)
        return 9;
    if (flag == 0) {
        source->format = 0;
        return 0;
    }
    source->format = format;
    source->size = size;
    if (source->medium_kind == TYMED_HGLOBAL && format != win_register_format("Object Descriptor") &&
        format != win_register_format("Link Source Descriptor")) {
        source->block = win_global_alloc(GMEM_DDESHARE | GMEM_MOVEABLE, size);
        if (!source->block)
            return 12;
    }
    return 0;
}

int uiddtrs(ut_context *context, ui_dd_source *source, const void *bytes, uint32_t length)
{
    dd_state *s = dd::state(context);
    if (!s || !source || s->rendering != source)
        return 9;
    if (source->medium_kind != TYMED_HGLOBAL)
        return 14;
    if (!source->block)
        return 1;
    std::string converted;
    const auto *from = static_cast<const char *>(bytes);
    size_t n = length;
    if (source->format == CF_TEXT) {
        // the platform's text keeps a carriage return before every line feed
        size_t end = 0;
        while (end < length && from[end])
            ++end;
        for (size_t i = 0; i < end; ++i) {
            if (from[i] == '\n' && (i == 0 || from[i - 1] != '\r'))
                converted += '\r';
            converted += from[i];
        }
        if (end < length)
            converted += '\0';
        from = converted.data();
        n = converted.size();
    }
    size_t have = win_global_size(source->block);
    if (source->written + n > have) {
        win_global *grown = win_global_realloc(source->block, source->written + n, GMEM_MOVEABLE);
        if (!grown)
            return 12;
        source->block = grown;
    }
    auto *to = static_cast<uint8_t *>(win_global_lock(source->block));
    if (!to)
        return 1;
    std::memcpy(to + source->written, from, n);
    win_global_unlock(source->block);
    source->written += uint32_t(n);
    source->rendered += length;
    return 0;
}

int uiddzep_EventProc(ut_context *context, ui_event *event, void *)
{
    dd_state *s = dd::state(context);
    if (!s || !event)
        return 1;
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    switch (uint32_t(event->word[0])) {
    case UIEV_BUTTON_DOWN: {
        if (!(s->flags & 0x2))
            return 1;
        int button = int(event->word[4]);
        if (button != 1 && button != 4)
            return 1;
        uint32_t held = uint32_t(event->word[7]);
        if (s->watched || (held & ~uint32_t(button))) {
            dd::cancel_timer(s);
            s->watched = 0;
            return 1;
        }
        s->watched = button;
        s->press_view = view;
        s->press_x = int16_t(event->word[2]);
        s->press_y = int16_t(event->word[3]);
        s->origin_x = view ? view->origin_x : 0;
        s->origin_y = view ? view->origin_y : 0;
        dd::cancel_timer(s);
        dd::g_timer_context = context;
        s->timer = win_set_thread_timer(s->delay, dd::detection_expired);
        return 1;
    }
    case UIEV_BUTTON_UP:
        if (int(event->word[4]) != s->watched)
            return 1;
        [[fallthrough]];
    case UIEV_CAPTURE_END:
        dd::cancel_timer(s);
        s->watched = 0;
        s->current_source = nullptr;
        s->flags &= ~0x2u;
        return 1;
    case UIEV_MOTION: {
        if (!(s->flags & 0x2) || !s->watched || uint32_t(event->word[5]) != uint32_t(s->watched) ||
            view != s->press_view)
            return 1;
        int dx = std::abs(int16_t(event->word[2]) - s->press_x), dy = std::abs(int16_t(event->word[3]) - s->press_y);
        if (dx <= s->min_x && dy <= s->min_y)
            return 1;
        dd::disarm(s);
        return uiddzBeginDrag(context, view, s->press_x, s->press_y) ? 0 : 1;
    }
    case UIEV_DD_MENU:
        s->menu_choice = int32_t(event->word[2]);
        return 1;
    default:
        return 1;
    }
}

int uiddzTargetDispatch(ut_context *context, ui_event *event, void *ignored)
{
    dd_state *s = dd::state(context);
    if (!s || !event)
        return 1;
    switch (uint32_t(event->word[0])) {
    case UIEV_BUTTON_DOWN:
        s->flags |= 0x2;
        [[fallthrough]];
    case UIEV_BUTTON_UP: case UIEV_MOTION: case UIEV_DD_MENU: case UIEV_CAPTURE_END:
        return uiddzep_EventProc(context, event, ignored);
    default:
        return 1;
    }
}

int uiddzwp_WndProc(ut_context *context, ui_view *, win_window *window, uint32_t message, uintptr_t wparam,
                    intptr_t lparam, int drag_possible, win_proc procedure)
{
    dd_state *s = dd::state(context);
    if (!s)
        return 1;
    if (message == WIN_LBUTTONDOWN || message == WIN_RBUTTONDOWN) {
        s->press_message = message;
        s->press_wparam = wparam;
        s->press_lparam = lparam;
        s->press_window = window;
        s->swallowed = drag_possible != 0;
        if (drag_possible) {
            s->flags |= 0x2;
            return 0;
        }
        dd::disarm(s);
        return 1;
    }
    // A control that never saw the press would take moves with the button held for a
    // selection of its own: they stay with the toolkit until the drag starts or the press ends.
    if (message == WIN_MOUSEMOVE && s->swallowed && (s->flags & 0x2) && window == s->press_window && procedure)
        return 0;
    if (message == WIN_LBUTTONUP || message == WIN_RBUTTONUP) {
        // no drag came of the press: the control gets it late, as an ordinary click
        if ((s->flags & 0x2) && procedure && window == s->press_window && s->swallowed)
            procedure(window, s->press_message, s->press_wparam, s->press_lparam);
        s->swallowed = false;
    }
    return 1;
}

int uiddzMouseRoute(ut_context *context, ui_view *view, win_window *window, uint32_t message, uintptr_t wparam,
                    intptr_t lparam, win_proc procedure)
{
    switch (message) {
    case WIN_MOUSEMOVE: case WIN_LBUTTONUP: case WIN_RBUTTONUP:
        return uiddzwp_WndProc(context, view, window, message, wparam, lparam, 1, nullptr);
    case WIN_LBUTTONDOWN: case WIN_RBUTTONDOWN:
        uiddzwp_WndProc(context, view, window, message, wparam, lparam, 1, procedure);
        return 666;
    default:
        return 666;
    }
}

int uiddzsm_ShowingMenu(ut_context *context)
{
    dd_state *s = dd::state(context);
    return s && (s->flags & 0x4) ? 1 : 0;
}

int uiddzIsDragButton(ut_context *context, ui_view *view, int button)
{
    dd_state *s = dd::state(context);
    return s && s->current_source && view && view->system == s->press_window && button == s->watched ? 1 : 0;
}

int uiddzBeginDrag(ut_context *context, ui_view *view, int x, int y)
{
    dd_state *s = dd::state(context);
    if (!s || !view || !view->dnd)
        return 0;
    ui_event begin{};
    begin.word[0] = UIEV_DD_BEGIN;
    begin.word[1] = reinterpret_cast<uintptr_t>(view);
    begin.word[3] = uint16_t(x);
    begin.word[4] = uint16_t(y);
    int32_t route = view->dnd->source_route;
    dd::send(context, view, route, &begin);
    auto *source = reinterpret_cast<ui_dd_source *>(begin.word[2]);
    if (!source || !view->dnd || std::find(view->dnd->sources.begin(), view->dnd->sources.end(), source) ==
                                     view->dnd->sources.end())
        return 0;
    source->route = route;
    s->drop_x = s->drop_y = -1;
    IDataObject *data = dd::data_interface(source->object);
    data->AddRef();
    source->AddRef();
    win_window *window = view->system ? view->system : view->window ? view->window->system : nullptr;
    // the drop mark alone shows where a drop lands while the drag lasts
    const bool caret_hidden = window && win_hide_caret(window) == 0;
    win_window *captured = win_get_capture();
    if (captured && captured == window)
        win_release_capture();
    else
        captured = nullptr;
    s->current_source = source;
    ui_application *app = gui::application(context);
    uint32_t updating = app->state & 0x400;
    app->state |= 0x400;
    uint32_t effect = 0;
    HRESULT result = win_do_drag_drop(data, source, source->effects & 7, &effect);
    app->state = (app->state & ~0x400u) | updating;
    // views gone during the drag leave the source without a view
    ui_view *source_view = source->view;
    int watched = s->watched;
    s->watched = 0;
    if (captured && !win_get_capture() && win_is_window(captured))
        win_set_capture(captured);
    if (source_view && window && win_is_window(window) && (watched == 1 || watched == 4)) {
        uint32_t button = watched == 1 ? 0x01 : 0x02;
        if (!(win_key_state(button) & 0x8000)) {
            int px = s->drop_x, py = s->drop_y;
            if (px < 0)
                win_get_cursor_pos(&px, &py);
            win_screen_to_client(window, &px, &py);
            // the release went to the drag loop: the view hears of it as it would have
            uint32_t up = watched == 1 ? WIN_LBUTTONUP : WIN_RBUTTONUP;
            intptr_t lparam = intptr_t((uint32_t(py & 0xFFFF) << 16) | uint32_t(px & 0xFFFF));
            int withdrawn = 0;
            uivwzDefWndProc(context, source_view, window, up, 0, lparam, &withdrawn);
        }
    }
    if (caret_hidden && win_is_window(window))
        win_show_caret(window);
    if (s->current_source == source)
        s->current_source = nullptr;
    effect &= 7;
    uint32_t status = result == DRAGDROP_S_CANCEL ? 3 : effect && result == DRAGDROP_S_DROP ? 0 : 1;
    data->Release();
    if (source->view) {
        ui_event ended{};
        ended.word[0] = UIEV_DD_ENDED;
        ended.word[1] = reinterpret_cast<uintptr_t>(source->view);
        ended.word[2] = reinterpret_cast<uintptr_t>(source);
        ended.word[3] = effect;
        ended.word[4] = status;
        dd::send(context, source->view, source->route, &ended);
    }
    source->Release();
    return 1;
}

uint32_t uiddzEffectFromKeys(uint32_t keys, uint32_t allowed)
{
    uint32_t chosen = 0;
    if (keys & MK_CONTROL)
        chosen = (keys & MK_SHIFT) ? DROPEFFECT_LINK : DROPEFFECT_COPY;
    else if (keys & MK_SHIFT)
        chosen = DROPEFFECT_MOVE;
    if (chosen)
        return (chosen & allowed) ? chosen : 0;
    for (uint32_t effect : {DROPEFFECT_MOVE, DROPEFFECT_COPY, DROPEFFECT_LINK})
        if (allowed & effect)
            return effect;
    return 0;
}

void uiddzSetDraggedRange(ut_context *context, ui_view *view, int32_t start, int32_t end)
{
    if (dd_state *s = dd::state(context)) {
        s->range_view = view;
        s->range_start = start;
        s->range_end = end;
    }
}

ui_view *uiddzDraggedRange(ut_context *context, int32_t *start, int32_t *end)
{
    dd_state *s = dd::state(context);
    if (!s)
        return nullptr;
    if (start)
        *start = s->range_start;
    if (end)
        *end = s->range_end;
    return s->range_view;
}

void uiddzDropPoint(ut_context *context, int *x, int *y)
{
    dd_state *s = dd::state(context);
    *x = s ? s->drop_x : -1;
    *y = s ? s->drop_y : -1;
}

}  // extern "C"
