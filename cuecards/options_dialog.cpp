// The Options dialog of the main window: whether hot regions play their sounds and show their
// texts, whether movies play with sound, the cards' text size and the sound volume. It runs
// modally; its choices apply only after OK.
#include "viewer_internal.h"

#include "mm_sound.h"

#include <algorithm>

namespace lumbrisk {

namespace {

// State of one run of the dialog. It lives on the stack of run_options while the window and its
// views hold its address as callback data, so the window has to be gone before that function
// returns.
struct options {
    viewer *v;
    ui_view *sound = nullptr, *hot_sound = nullptr, *hot_text = nullptr, *sound_on = nullptr, *sound_off = nullptr;
    ui_view *volume = nullptr, *min = nullptr, *max = nullptr, *volume_label = nullptr, *fonts = nullptr;
    ui_view *normal = nullptr, *large = nullptr, *normal_sample = nullptr, *large_sample = nullptr;
    ui_view *ok = nullptr, *cancel = nullptr;
    ui_font *normal_font = nullptr, *large_font = nullptr;
    int16_t width = 0, height = 0;
    // Filled in by lay_out and read by paint, which draws these frames itself because no view
    // stands for them.
    ui_rect sound_frame{}, fonts_frame{}, normal_rect{}, large_rect{};
    int16_t icon_row = 0, scale_y = 0, column_bottom = 0;
    // Becomes true only through the OK button; closing the window or pressing Cancel sets it back
    // to false.
    bool pressed_ok = false;
};

int dialog_event(ut_context *context, ui_event *event, void *data);

// Attributes that send a view's events to dialog_event together with this run's state; the two
// buttons and the volume slider use them.
ui_view_attrs handler(options *o)
{
    ui_view_attrs g{};
    g.mask = UIVA_CALLBACK;
    g.callback = dialog_event;
    g.user_data = o;
    return g;
}

// A label takes its text under mask bit 0x2, unlike the check boxes, radio buttons and push
// buttons below, which use 0x1. A null font leaves the font attribute out of the mask.
ui_view *label(options *o, ui_view *parent, uint32_t number, ui_font *font = nullptr)
{
    // Has to stay alive until the create call returns, since the label's string points into its
    // buffer.
    const std::string text = message_text(o->v->context, number);
    ui_view_attrs g{};
    if (font) {
        g.mask |= UIVA_FONT;
        g.font = font;
    }
    ui_label_attrs a{};
    a.mask = 0x2;
    a.label = ui_string{const_cast<char *>(text.c_str()), -1, 0};
    return uilbc(o->v->context, parent, &g, &a);
}

ui_view *check(options *o, ui_view *parent, uint32_t number)
{
    const std::string text = message_text(o->v->context, number);
    ui_view_attrs g{};
    ui_checkbox_attrs a{};
    a.mask = 0x1;
    a.label = ui_string{const_cast<char *>(text.c_str()), -1, 0};
    return uicbc(o->v->context, parent, &g, &a);
}

// The caller passes first as true for the opening button of each pair (sound_on, normal) and false
// for its partner (sound_off, large).
ui_view *radio(options *o, ui_view *parent, uint32_t number, bool first)
{
    const std::string text = message_text(o->v->context, number);
    ui_view_attrs g{};
    if (first) {
        g.mask |= UIVA_FLAG_C;
        g.flag_c = 1;
    }
    ui_radio_attrs a{};
    a.mask = 0x1;
    a.label = ui_string{const_cast<char *>(text.c_str()), -1, 0};
    return uirdc(o->v->context, parent, &g, &a);
}

ui_view *button(options *o, ui_view *parent, uint32_t number)
{
    const std::string text = message_text(o->v->context, number);
    ui_view_attrs g = handler(o);
    ui_pushb_attrs a{};
    a.mask = 0x1;
    a.label = ui_string{const_cast<char *>(text.c_str()), -1, 0};
    return uipbc(o->v->context, parent, &g, &a);
}

struct size16 {
    int16_t w, h;
};

// The size a view asks for, at least 1 by 1: the request starts at zero, so a view that gives no
// answer still gets a usable size.
size16 natural(ut_context *context, ui_view *view)
{
    ui_size_request q{};
    uivwgr(context, view, &q);
    return {std::max<int16_t>(q.answer[0], 1), std::max<int16_t>(q.answer[1], 1)};
}

void put(ut_context *context, ui_view *view, int x, int y, size16 s)
{
    ui_view_attrs a{};
    a.mask = UIVA_POSITION | UIVA_SIZE;
    a.x = int16_t(x);
    a.y = int16_t(y);
    a.width = s.w;
    a.height = s.h;
    uivws(context, view, &a);
}

// Places the views from top to bottom by their natural sizes, then records the dialog's size and
// the frames for paint. All views must exist beforehand, and the window may be resized only
// afterwards.
void lay_out(options *o)
{
    ut_context *c = o->v->context;
    const size16 s_sound = natural(c, o->sound), s_hs = natural(c, o->hot_sound), s_ht = natural(c, o->hot_text),
                 s_on = natural(c, o->sound_on), s_off = natural(c, o->sound_off), s_min = natural(c, o->min),
                 s_max = natural(c, o->max), s_vol = natural(c, o->volume_label), s_fonts = natural(c, o->fonts),
                 s_normal = natural(c, o->normal), s_large = natural(c, o->large),
                 s_ns = natural(c, o->normal_sample), s_ls = natural(c, o->large_sample);
    size16 s_ok = natural(c, o->ok), s_cancel = natural(c, o->cancel);
    // The widest of three rows decides the width: three equal columns under the slider, two
    // columns of choices, two columns of font samples. With a widest volume label of 40, a widest
    // choice of 80 and a widest button and sample pair of 100, the candidates are 162, 230 and
    // 260, so W is 260.
    const int W = std::max({std::max({s_vol.w, s_min.w, s_max.w}) * 3 + 42,
                            std::max({s_hs.w, s_ht.w, s_on.w, s_off.w}) * 2 + 70,
                            std::max(s_normal.w + s_ns.w, s_large.w + s_ls.w) * 2 + 60});
    put(c, o->sound, (W - s_sound.w) / 2, 7, s_sound);
    // The heading starts at 7 and has 7 pixels below it. With a heading 14 high the icon row is at
    // 28 and the first choices at 28 + 18 + 7 = 53.
    o->icon_row = int16_t(s_sound.h + 14);
    int y = o->icon_row + 18 + 7;
    put(c, o->hot_sound, 21, y, s_hs);
    put(c, o->sound_on, W / 2 + 14, y, s_on);
    // A row is as high as the taller of its two cells, which keeps the left and right columns
    // level.
    y += std::max(s_hs.h, s_on.h);
    put(c, o->hot_text, 21, y, s_ht);
    put(c, o->sound_off, W / 2 + 14, y, s_off);
    y += std::max(s_ht.h, s_off.h);
    o->column_bottom = int16_t(y);
    o->scale_y = int16_t(y + 7);
    // The slider goes below the 16-pixel band of scale marks that paint draws from scale_y, with
    // one pixel between them.
    const int slider_y = o->scale_y + 16 + 1;
    put(c, o->volume, 14, slider_y, size16{int16_t(W - 28), 16});
    const int labels_y = slider_y + 16;
    put(c, o->min, 14, labels_y, s_min);
    put(c, o->max, W - 14 - s_max.w, labels_y, s_max);
    put(c, o->volume_label, (W - s_vol.w) / 2, labels_y, s_vol);
    const int sound_bottom = labels_y + std::max({s_min.h, s_max.h, s_vol.h}) + 7;
    // The top line runs through the middle of the heading: a heading 14 high at y 7 puts it at 14.
    // The same half height is taken off the frame's height, so its bottom stays at sound_bottom.
    o->sound_frame = ui_rect{7, int16_t(7 + s_sound.h / 2), int16_t(W - 13), int16_t(sound_bottom - 7 - s_sound.h / 2)};
    const int fonts_y = sound_bottom + 14;
    put(c, o->fonts, (W - s_fonts.w) / 2, fonts_y, s_fonts);
    const int row = fonts_y + s_fonts.h + 7;
    const int a = std::max({s_normal.h, s_large.h, s_ls.h});
    put(c, o->normal, 14, row + (a - s_normal.h) / 2, s_normal);
    put(c, o->normal_sample, 14 + s_normal.w + 7, row + (a - s_ns.h) / 2, s_ns);
    put(c, o->large, W / 2 + 14, row + (a - s_large.h) / 2, s_large);
    put(c, o->large_sample, W / 2 + 14 + s_large.w + 7, row + (a - s_ls.h) / 2, s_ls);
    // One pixel outside the sample on each side: a sample at x 51 and 60 wide gets a rectangle at
    // 50 that is 62 wide.
    o->normal_rect = ui_rect{int16_t(14 + s_normal.w + 6), int16_t(row + (a - s_ns.h) / 2 - 1), int16_t(s_ns.w + 2),
                             int16_t(s_ns.h + 2)};
    o->large_rect = ui_rect{int16_t(W / 2 + 14 + s_large.w + 6), int16_t(row + (a - s_ls.h) / 2 - 1),
                            int16_t(s_ls.w + 2), int16_t(s_ls.h + 2)};
    const int fonts_bottom = row + a + 7;
    o->fonts_frame = ui_rect{7, int16_t(fonts_y + s_fonts.h / 2), int16_t(W - 13),
                             int16_t(fonts_bottom - fonts_y - s_fonts.h / 2)};
    // Both buttons take the larger width and height, and stand 14 pixels to either side of the
    // middle.
    const size16 b{std::max(s_ok.w, s_cancel.w), std::max(s_ok.h, s_cancel.h)};
    const int by = fonts_bottom + 21;
    put(c, o->ok, W / 2 - 14 - b.w, by, b);
    put(c, o->cancel, W / 2 + 14, by, b);
    o->width = int16_t(W);
    o->height = int16_t(by + b.h + 7);
}

void frame(ut_context *context, const ui_rect &r, int style)
{
    ui_frame f{};
    f.mask = 0x1 | 0x2 | 0x4 | 0x8;
    f.x = r.x;
    f.y = r.y;
    f.width = r.width;
    f.height = r.height;
    f.line_width = 1;
    f.style = style;
    uiofr(context, &f);
}

void icon(ut_context *context, const char *name, int x, int y)
{
    ui_string n{const_cast<char *>(name), -1, 0};
    uioic(context, &n, int16_t(x), int16_t(y));
}

// Draws what is not a view: the group frames, the icons and the scale above the slider. It depends
// on the positions left by lay_out, so a change of spacing there has to be matched here.
void paint(options *o)
{
    ut_context *c = o->v->context;
    const int W = o->width;
    frame(c, o->sound_frame, 4);
    frame(c, o->fonts_frame, 4);
    // The boxes around the two columns begin 7 pixels above the icons and end at scale_y, which is
    // 7 pixels below the last row of choices.
    const int top = o->icon_row - 7;
    frame(c, ui_rect{14, int16_t(top), int16_t(W / 2 - 21), int16_t(o->scale_y - top)}, 3);
    frame(c, ui_rect{int16_t(W / 2 + 7), int16_t(top), int16_t(W / 2 - 21), int16_t(o->scale_y - top)}, 3);
    frame(c, ui_rect{20, o->icon_row, 20, 20}, 4);
    frame(c, ui_rect{int16_t(W / 2 + 13), o->icon_row, 20, 20}, 4);
    icon(c, "<lumbrisk>uiccotm", 21, o->icon_row + 1);
    icon(c, "<lumbrisk>uiccosm", W / 2 + 14, o->icon_row + 1);
    frame(c, o->normal_rect, 3);
    frame(c, o->large_rect, 3);
    icon(c, "<lumbrisk>uiccomn", 14, o->scale_y);
    icon(c, "<lumbrisk>uiccomx", W - 16 - 14, o->scale_y);
    const int left = 14 + 16, right = W - 16 - 14;
    const int d = right - left;
    // Four pixels high about the icons' middle: the toolkit's lines take both their ends.
    if (d >= 15) {
        // Fifteen marks at a whole-pixel step, with half of the unused width put before the first.
        // For W = 260, d is 200 and the step 13, so x starts at 30 + (13 + 5) / 2 = 39 and the
        // last mark is at 221, 9 pixels from either end. Below 15 pixels the step would be 0 and
        // the marks would coincide.
        int x = left + (d / 15 + d % 15) / 2;
        for (int i = 0; i < 15; ++i, x += d / 15)
            uiolin(c, int16_t(x), int16_t(o->scale_y + 6), int16_t(x), int16_t(o->scale_y + 9));
    }
}

// Receives the events of the window, its content view and the controls made with handler, and
// tells them apart by code and view.
int dialog_event(ut_context *context, ui_event *event, void *data)
{
    auto *o = static_cast<options *>(data);
    const uint32_t code = uint32_t(event->word[0]);
    const auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    // The content view has this callback from its creation, when the viewer's options pointer is
    // still null, so the pointer is tested before the window is asked for its content.
    if (code == UIEV_EXPOSE && o->v->options && view == uiwnzContentView(o->v->options)) {
        paint(o);
        return 0;
    }
    // The window is only hidden here. run_options still has to read the controls once its modal
    // run is over, and destroys the window itself.
    if (code == UIEV_BUTTON_PRESSED && (view == o->ok || view == o->cancel)) {
        o->pressed_ok = view == o->ok;
        uiwnhi(context, o->v->options);
        return 0;
    }
    // Closing the window counts as Cancel.
    if (code == UIEV_WIN_CLOSED) {
        o->pressed_ok = false;
        uiwnhi(context, o->v->options);
    }
    return 0;
}

// Returns false, with *value untouched, when the box cannot be read; a value other than 1 counts
// as unchecked.
bool checked(ut_context *context, ui_view *view, bool *value)
{
    ui_checkbox_attrs a{};
    a.mask = 0x2;
    if (uicbg(context, view, &a) != 0)
        return false;
    *value = a.value == 1;
    return true;
}

bool selected(ut_context *context, ui_view *view, bool *value)
{
    ui_radio_attrs a{};
    a.mask = 0x2;
    if (uirdg(context, view, &a) != 0)
        return false;
    *value = a.value != 0;
    return true;
}

void set_flag(viewer *v, uint32_t flag, bool on)
{
    v->flags = on ? v->flags | flag : v->flags & ~flag;
}

// Takes over the choices one at a time while the controls still exist. A control that cannot be
// read ends the work there: settings already stored stay, later ones keep their old values.
void apply(options *o)
{
    viewer *v = o->v;
    ut_context *c = v->context;
    bool on = false;
    if (!checked(c, o->hot_text, &on))
        return;
    set_flag(v, VF_HOT_TEXT, on);
    if (!checked(c, o->hot_sound, &on))
        return;
    set_flag(v, VF_HOT_SOUND, on);
    if (!selected(c, o->sound_on, &on))
        return;
    set_flag(v, VF_SOUND_ON, on);
    bool large = false;
    if (!selected(c, o->large, &large))
        return;
    const int32_t size = large ? 2 : 1;
    // Cards are touched only when the size really changes. A pop-up on screen is laid out again at
    // once; a hidden one is measured by show_popup at its next use, and one not yet made takes
    // text_size from the viewer.
    if (size != v->text_size) {
        v->text_size = size;
        card_view_attrs a{};
        a.mask = 0x4;
        a.text_size = size;
        if (v->main_card)
            card_view_set(c, v->main_card, &a);
        if (v->popup_card) {
            card_view_set(c, v->popup_card, &a);
            if (v->flags & VF_POPUP_SHOWN)
                relayout_popup(v);
        }
    }
    ui_scrollbar_attrs s{};
    s.mask = 0x1;
    if (uisbg(c, o->volume, &s) != 0)
        return;
    mmos_settings volume{};
    volume.mask = MMOS_SET_VOLUME;
    // The clamp comes before the narrowing cast, which would otherwise wrap: 300 would turn into
    // 44.
    volume.volume = uint8_t(std::clamp<int>(s.thumbvalue, 0, 255));
    mmoss(c, &volume);
}

} // namespace

// Does nothing without a dialog, so it serves both failed starts and the normal end. The window's
// callback is removed before the destruction, keeping window events raised by it away from
// dialog_event.
void destroy_options(viewer *v)
{
    if (!v->options)
        return;
    uiwnzSetCallback(v->options, nullptr, nullptr);
    // Entries 7 and 8 are OK and Cancel, by the order in which run_options fills the array; they
    // are null if it has not got that far.
    detach_views(v->context, {uiwnzContentView(v->options), v->option_views[7], v->option_views[8]});
    uiwnd(v->context, v->options);
    v->options = nullptr;
    // These views belong to the window just destroyed, so their pointers must not outlive it.
    std::fill(v->option_views, v->option_views + 9, nullptr);
}

// Builds the dialog, shows the current settings in it, runs it and applies the choices after OK.
// Returns 0 after Cancel as well, and 1 when the dialog could not be built.
int run_options(viewer *v)
{
    // A second request can arrive during the modal run; it raises the open dialog instead of
    // making another.
    if (v->options) {
        uiwnra(v->context, v->options);
        return 0;
    }
    ut_context *c = v->context;
    const std::string title = message_text(c, 92);
    options o{v};
    mmos_settings current{};
    current.mask = MMOS_SET_VOLUME;
    // The volume is asked for only when the viewer has sounds. If it stays unknown the dialog does
    // not open, as the slider would have no true starting value.
    const bool volume_known = (v->flags & VF_SOUNDS) && mmosg(c, &current) == 0;
    o.normal_font = card_text_font(c, 1);
    o.large_font = card_text_font(c, 2);
    // The content is a drawn view of the class, with a window of its own, so that it is
    // exposed and its paint shows; its background is the dialog's face.
    ui_view_attrs ch{};
    ch.mask = UIVA_CALLBACK | UIVA_BACKGROUND | UIVA_MASK2;
    ch.callback = dialog_event;
    ch.user_data = &o;
    ch.background = uiwsfc(c, 0xC0C0, 0xC0C0, 0xC0C0);
    ch.mask2 = UIVA2_MAPPED;
    ch.mapped = 1;
    ui_window_attrs w{};
    w.mask = UIWA_KIND | UIWA_SIZE | UIWA_TITLE | UIWA_CONTENT;
    w.kind = 3;
    // A provisional size, replaced once lay_out has measured the views.
    w.width = 300;
    w.height = 300;
    w.title = ui_string{const_cast<char *>(title.c_str()), -1, 0};
    w.content = ui_view_class_request{uidnvc(), &ch, nullptr};
    v->options = uiwnc(c, &w);
    if (!v->options)
        return 1;
    if (uiwnsh(c, v->options) != 0) {
        destroy_options(v);
        return 1;
    }
    uiwnzSetCallback(v->options, dialog_event, &o);
    ui_view *content = uiwnzContentView(v->options);
    o.sound = label(&o, content, 93);
    o.hot_sound = check(&o, content, 94);
    o.hot_text = check(&o, content, 95);
    o.sound_on = radio(&o, content, 96, true);
    o.sound_off = radio(&o, content, 97, false);
    ui_view_attrs g = handler(&o);
    ui_scrollbar_attrs bar{};
    // Bit 0x1, the thumb's value, is left out here and set below from the current volume.
    bar.mask = 0x2 | 0x4 | 0x8 | 0x20 | 0x40;
    bar.thumbsize = 10;
    bar.minimum = 0;
    bar.maximum = 255;
    bar.horizontal = 1;
    bar.lineincrement = 5;
    bar.pageincrement = 15;
    o.volume = uisbc(c, content, &g, &bar);
    o.min = label(&o, content, 104);
    o.max = label(&o, content, 105);
    o.volume_label = label(&o, content, 106);
    o.fonts = label(&o, content, 98);
    o.normal = radio(&o, content, 99, true);
    o.large = radio(&o, content, 100, false);
    o.normal_sample = label(&o, content, 103, o.normal_font);
    o.large_sample = label(&o, content, 103, o.large_font);
    o.ok = button(&o, content, 101);
    o.cancel = button(&o, content, 102);
    const ui_view *all[] = {o.sound, o.hot_sound, o.hot_text, o.sound_on, o.sound_off, o.volume, o.min, o.max,
                            o.volume_label, o.fonts, o.normal, o.large, o.normal_sample, o.large_sample, o.ok,
                            o.cancel};
    // One missing font, view or volume gives up the whole dialog, so the code from here on,
    // lay_out included, uses the views without testing them.
    bool made = o.normal_font && o.large_font && volume_known;
    for (const ui_view *view : all)
        made = made && view;
    if (!made) {
        destroy_options(v);
        return 1;
    }
    ui_checkbox_attrs cb{};
    cb.mask = 0x2;
    cb.value = (v->flags & VF_HOT_SOUND) ? 1 : 0;
    uicbs(c, o.hot_sound, &cb);
    cb.value = (v->flags & VF_HOT_TEXT) ? 1 : 0;
    uicbs(c, o.hot_text, &cb);
    ui_radio_attrs rd{};
    rd.mask = 0x2;
    rd.value = 1;
    uirds(c, (v->flags & VF_SOUND_ON) ? o.sound_on : o.sound_off, &rd);
    // A text size other than 2 is shown as normal, and apply would store it as 1.
    uirds(c, v->text_size == 2 ? o.large : o.normal, &rd);
    ui_scrollbar_attrs value{};
    value.mask = 0x1;
    value.thumbvalue = current.volume;
    uisbs(c, o.volume, &value);
    // The order matters: destroy_options finds OK and Cancel at positions 7 and 8.
    ui_view *const views[9] = {o.hot_sound, o.hot_text, o.sound_on, o.sound_off, o.normal, o.large, o.volume, o.ok,
                               o.cancel};
    std::copy(views, views + 9, v->option_views);
    lay_out(&o);
    ui_window_attrs size{};
    size.mask = UIWA_POSITION | UIWA_SIZE;
    size.width = o.width;
    size.height = o.height;
    // Centres the dialog with its final size: 260 wide on a screen of 1024 gives x = 382.
    size.x = int16_t((screen_width(c) - o.width) / 2);
    size.y = int16_t((screen_height(c) - o.height) / 2);
    uiwns(c, v->options, &size);
    uivwmt(c, content);
    uiwnru(c, v->options);
    // Has to come before the destruction, because apply reads the choices from the controls
    // themselves.
    if (o.pressed_ok)
        apply(&o);
    destroy_options(v);
    return 0;
}

} // namespace lumbrisk
