// Pop-up texts beside links and hot regions and the sounds hot regions name. One pop-up window
// is made on first use and shown again for every request, with a drop shadow made of a capture
// of the screen under it; at most one sound plays, and it stops when the pointer leaves its
// region.
#include "viewer_internal.h"

#include "mm_sound.h"

#include <cstring>

namespace lumbrisk {

namespace {

int popup_window_event(ut_context *context, ui_event *event, void *data);

bool make_popup(viewer *v)
{
    v->popup = uiwnzCreatePopup(v->context, 6, "", 40, 20);
    if (!v->popup)
        return false;
    uiwnzSetCallback(v->popup, popup_window_event, v);
    // The window's own content view is drawn on the window itself and never hears an expose,
    // so the pop-up's face (shadow and frame) is a drawn view of its own filling the window.
    ui_view *window_content = uiwnzContentView(v->popup);
    const int32_t white = uiwsfc(v->context, 0xFFFF, 0xFFFF, 0xFFFF);
    ui_view_attrs c = window_view_attrs(popup_window_event, v, 0, 0, 40, 20, white);
    ui_drawn_attrs face{};
    v->popup_content = uidnc(v->context, window_content, &c, &face);
    if (!v->popup_content) {
        uiwnd(v->context, v->popup);
        v->popup = nullptr;
        return false;
    }
    ui_view_attrs generic = window_view_attrs(popup_window_event, v, 2, 2, 36, 16, white);
    card_view_attrs a{};
    a.mask = 0x1 | 0x4;
    a.mode = 2;
    a.text_size = v->text_size;
    v->popup_card = card_view_create(v->context, v->popup_content, &generic, &a);
    if (!v->popup_card) {
        destroy_popup(v);
        return false;
    }
    uivwmt(v->context, window_content);
    // The shadow darkens what the screen showed under the pop-up, so the screen is read in
    // the viewer's colours; without a descriptor every pop-up goes without its shadow.
    v->capture_descriptor = uiimdsc(v->context, v->colour_map);
    return true;
}

// The 7 pixels of shadow the pop-up window has beyond its own area, while a capture holds what
// lies under them.
int16_t shadow_of(const viewer *v)
{
    return v->capture ? 7 : 0;
}

void discard_capture(viewer *v)
{
    if (v->capture)
        uiimrd(v->context, v->capture);
    v->capture = nullptr;
}

// The screen under the rectangle the pop-up will take, read while the pop-up is hidden and the
// window system has finished drawing what lies there.
bool capture_screen(viewer *v, int16_t x, int16_t y, int16_t w, int16_t h)
{
    uiwnhi(v->context, v->popup);
    uiwssy(v->context);
    discard_capture(v);
    ui_rendered_image_desc d{};
    d.mask = 0x1 | 0x4 | 0x8 | 0x20;
    d.source = v->capture_descriptor;
    d.source_rect = ui_image_rect{x, y, w, h};
    d.width = w;
    d.height = h;
    d.palette = v->colour_map;
    if (!d.palette)
        d.mask &= ~uint32_t(0x20);
    v->capture = uiimrc(v->context, &d);
    return v->capture != nullptr;
}

// The pop-up's window and its face at a new size (and, when asked, a new place on the screen).
void size_popup(viewer *v, int16_t w, int16_t h, bool move = false, int16_t x = 0, int16_t y = 0)
{
    ui_window_attrs place{};
    place.mask = move ? UIWA_POSITION | UIWA_SIZE : UIWA_SIZE;
    place.x = x;
    place.y = y;
    place.width = w;
    place.height = h;
    uiwns(v->context, v->popup, &place);
    v->popup_width = w;
    v->popup_height = h;
    ui_view_attrs face{};
    face.mask = UIVA_SIZE;
    face.width = w;
    face.height = h;
    uivws(v->context, v->popup_content, &face);
}

int popup_window_event(ut_context *context, ui_event *event, void *data)
{
    auto *v = static_cast<viewer *>(data);
    const uint32_t code = uint32_t(event->word[0]);
    const auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    switch (code) {
    case UIEV_WIN_DEACTIVATED:
        if (v->popup_mode == 0)
            hide_popup(v);
        return 0;
    case UIEV_WIN_DESTROY:
        if (reinterpret_cast<ui_window *>(event->word[1]) == v->popup) {
            v->popup = nullptr;
            v->popup_content = v->popup_card = nullptr;
            v->flags &= ~uint32_t(VF_POPUP_SHOWN);
            discard_capture(v);
            if (v->capture_descriptor)
                uiimsd(context, v->capture_descriptor);
            v->capture_descriptor = nullptr;
        }
        return 0;
    case UIEV_RESIZE:
        if (view == v->popup_content) {
            ui_view_attrs a{};
            a.mask = UIVA_SIZE;
            uivwg(context, v->popup_content, &a);
            ui_view_attrs s{};
            s.mask = UIVA_SIZE;
            s.width = int16_t(a.width - 4 - shadow_of(v));
            s.height = int16_t(a.height - 4 - shadow_of(v));
            uivws(context, v->popup_card, &s);
        }
        return 0;
    case UIEV_EXPOSE:
        if (view == v->popup_content) {
            ui_view_attrs a{};
            a.mask = UIVA_SIZE;
            uivwg(context, v->popup_content, &a);
            const int16_t shadow = shadow_of(v);
            if (v->capture) {
                // the screen as it was, then every other pixel of the pop-up's area moved by
                // the shadow's depth in the foreground
                uiimzDrawRendered(context, v->capture, nullptr, nullptr);
                const ui_string grey{const_cast<char *>("gray50"), 6, 0};
                const ui_string none{const_cast<char *>("transparent"), 11, 0};
                uigrsp(context, &grey);
                uigrst(context, 4);
                const ui_rect dark{shadow, shadow, int16_t(a.width - shadow - 1), int16_t(a.height - shadow - 1)};
                uiofrt(context, &dark);
                uigrsp(context, &none);
                uigrst(context, 1);
            }
            uigrsw(context, 2);
            const ui_rect r{0, 0, int16_t(a.width - shadow - 2), int16_t(a.height - shadow - 2)};
            uiort(context, &r);
            uigrsw(context, 1);
        }
        return 0;
    case UIEV_BUTTON_DOWN:
        hide_popup(v);
        return 0;
    default: return 0;
    }
}

std::string text_of(const ui_event *event, int word)
{
    const auto *s = reinterpret_cast<const ui_string *>(event->word[word]);
    return s && s->text ? std::string(s->text) : std::string();
}

} // namespace

// Finds a media file of a kind by the card record's product and version: 0 and the path,
// 1 for a name too long, 4117 when it is not found.
int find_media(viewer *v, const char *name, int kind, char *path, size_t size)
{
    if (std::strlen(name) > 128)
        return 1;
    std::strcpy(v->names, name);
    v->search.product = v->card && v->card->product ? v->card->product : "";
    v->search.suffix = v->card && v->card->version ? v->card->version : "";
    const int found = slfindfile(&v->search_result, &v->search, kind, v->names, 1, 0, path, size);
    v->search.product = v->search.suffix = nullptr;
    return found > 0 ? 0 : CC_NOT_FOUND;
}

int show_popup(viewer *v, const char *name, int mode, const ui_rect &anchor, ui_point pointer, ui_view *from)
{
    if (!v->file || (!v->popup && !make_popup(v)))
        return 1;
    v->popup_mode = mode;
    cc_node *nodes = nullptr;
    if (read_entry(sets_of(v), v->file, v->topics, name, CC_KIND_POPUP, &nodes, nullptr) != 0) {
        free_nodes(nodes);
        return 1;
    }
    card_view_attrs a{};
    a.mask = 0x2;
    a.content = nodes;
    card_view_set(v->context, v->popup_card, &a);
    ui_size_request q{};
    uivwgr(v->context, v->popup_card, &q);
    const int16_t with_shadow = v->capture_descriptor ? 7 : 0;
    int16_t w = int16_t(q.answer[0] + 4 + with_shadow), h = int16_t(q.answer[1] + 4 + with_shadow);
    const int16_t sw = screen_width(v->context), sh = screen_height(v->context);
    const ui_point corner{anchor.x, anchor.y};
    ui_point screen{};
    uivwtd(v->context, from, &corner, &screen);
    const ui_point at{pointer.x, pointer.y};
    ui_point pointer_screen{};
    uivwtd(v->context, from, &at, &pointer_screen);
    int x = screen.x + anchor.width / 2 - w / 2;
    x = std::max(0, std::min<int>(x, sw - w));
    int y;
    const int centred_top = screen.y + anchor.height / 2 - h / 2;
    if (centred_top > sh / 2)
        y = screen.y - 4 - h;
    else
        y = screen.y + anchor.height + 4;
    if (y < 0 || y + h > sh)
        y = pointer_screen.y < sh / 2 ? pointer_screen.y + 4 : pointer_screen.y - 4 - h;
    if (with_shadow && !capture_screen(v, int16_t(x), int16_t(y), w, h)) {
        w = int16_t(w - 7);
        h = int16_t(h - 7);
    }
    size_popup(v, w, h, true, int16_t(x), int16_t(y));
    ui_view_attrs s{};
    s.mask = UIVA_SIZE;
    s.width = int16_t(w - 4 - shadow_of(v));
    s.height = int16_t(h - 4 - shadow_of(v));
    uivws(v->context, v->popup_card, &s);
    if (uiwnsh(v->context, v->popup) != 0) {
        discard_capture(v);
        return 1;
    }
    uiwnra(v->context, v->popup);
    v->flags |= VF_POPUP_SHOWN;
    return 0;
}

void relayout_popup(viewer *v)
{
    if (!(v->flags & VF_POPUP_SHOWN) || !v->popup)
        return;
    ui_size_request q{};
    uivwgr(v->context, v->popup_card, &q);
    const int16_t with_shadow = v->capture ? 7 : 0;
    int16_t w = int16_t(q.answer[0] + 4 + with_shadow), h = int16_t(q.answer[1] + 4 + with_shadow);
    ui_window_attrs place{};
    place.mask = UIWA_POSITION;
    uiwng(v->context, v->popup, &place);
    if (with_shadow && !capture_screen(v, place.x, place.y, w, h)) {
        w = int16_t(w - 7);
        h = int16_t(h - 7);
    }
    size_popup(v, w, h);
    ui_view_attrs cs{};
    cs.mask = UIVA_SIZE;
    cs.width = q.answer[0];
    cs.height = q.answer[1];
    uivws(v->context, v->popup_card, &cs);
    if (with_shadow && uiwnsh(v->context, v->popup) == 0)
        uiwnra(v->context, v->popup);
}

void hide_popup(viewer *v)
{
    if (!(v->flags & VF_POPUP_SHOWN) || !v->popup)
        return;
    uiwnhi(v->context, v->popup);
    card_view_attrs a{};
    a.mask = 0x2;
    card_view_set(v->context, v->popup_card, &a);
    discard_capture(v);
    v->flags &= ~uint32_t(VF_POPUP_SHOWN);
}

void destroy_popup(viewer *v)
{
    if (!v->popup)
        return;
    uiwnzSetCallback(v->popup, nullptr, nullptr);
    detach_views(v->context, {v->popup_content, v->popup_card});
    uiwnd(v->context, v->popup);
    discard_capture(v);
    if (v->capture_descriptor)
        uiimsd(v->context, v->capture_descriptor);
    v->capture_descriptor = nullptr;
    v->popup = nullptr;
    v->popup_content = v->popup_card = nullptr;
    v->flags &= ~uint32_t(VF_POPUP_SHOWN);
}

int play_sound(viewer *v, const char *name)
{
    char path[512];
    std::string base = name;
    if (base.size() > 128)
        return 1;
    if (const size_t dot = base.rfind('.'); dot != std::string::npos)
        base.erase(dot);
    if (int status = find_media(v, base.c_str(), 31, path, sizeof path))
        return status;
    stop_sound(v);
    mmos_sound_attributes r{};
    r.mask = MMOS_ATTR_STREAM;
    r.stream.kind = MMRP_FILE;
    r.stream.u.path = mm_toolkit_string{path, int32_t(std::strlen(path)), 0};
    v->sound = mmosoc(v->context, &r);
    if (!v->sound)
        return 1;
    if (mmllpl(v->context, v->sound, 0, 0, -1) != 0) {
        stop_sound(v);
        return 1;
    }
    return 0;
}

void stop_sound(viewer *v)
{
    if (!v->sound)
        return;
    mmllst(v->context, v->sound);
    mmosod(v->context, v->sound);
    v->sound = nullptr;
}

int popup_event(viewer *v, ui_view *view, ui_event *event)
{
    const uint32_t code = uint32_t(event->word[0]);
    if (code == EV_LINK) {
        const ui_rect anchor{int16_t(event->word[5]), int16_t(event->word[6]), int16_t(event->word[7]),
                             int16_t(event->word[8])};
        const std::string name = text_of(event, 2);
        return show_popup(v, name.c_str(), 0, anchor, ui_point{int16_t(event->word[3]), int16_t(event->word[4])}, view);
    }
    if (code == EV_HOT_REGION) {
        const std::string popup = text_of(event, 2), sound = text_of(event, 3);
        if ((v->flags & VF_SOUNDS) && (v->flags & VF_HOT_SOUND) && !sound.empty())
            play_sound(v, sound.c_str());
        if ((v->flags & VF_HOT_TEXT) && !popup.empty()) {
            const ui_rect anchor{int16_t(event->word[6]), int16_t(event->word[7]), int16_t(event->word[8]),
                                 int16_t(event->word[9])};
            show_popup(v, popup.c_str(), 1, anchor, ui_point{int16_t(event->word[4]), int16_t(event->word[5])}, view);
        }
        return 0;
    }
    if (code == EV_HOVER_END) {
        stop_sound(v);
        hide_popup(v);
    }
    return 0;
}

} // namespace lumbrisk
