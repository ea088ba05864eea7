// The toolbars' tool tip: one small window per application, shown 500 ms after the pointer
// came to rest on a button (at once while in tip mode, once a tip has been shown), hidden when
// the pointer moves to another button, a button is pressed or the pointer leaves the toolbar,
// which a poll every 500 ms notices.
//
// States: idle (no current button); pending (a current button, the delay timer running);
// shown (the tip window up, the poll repeating, tip mode on); pressed (help sent without a
// tip). hide_tip takes any state back to idle.
//
// Entry points: uitbzHideTip, uitbzTipColorsChanged, uitbzTipSettingsChanged, and for the
// toolbar tb::tip_setup, tb::show_tip, tb::poll_tip, tb::hide_tip, tb::tip_shutdown.
#include "toolbar_internal.h"

#include "win_controls.h"
#include "win_font.h"

namespace {

using namespace tb;

ui_colour colour_of(uint32_t reference)
{
    ui_colour colour{};
    colour.mask = UICLA_RGB;
    colour.red = uint16_t((reference & 0xFF) * 257);
    colour.green = uint16_t(((reference >> 8) & 0xFF) * 257);
    colour.blue = uint16_t(((reference >> 16) & 0xFF) * 257);
    return colour;
}

// The tip's text colour, white and its background; before version 4 black on white.
ui_palette *make_colours(ut_context *context)
{
    bool info = ctl::version_4();
    ui_colour colours[3] = {colour_of(info ? WIN_COLOUR_INFO_TEXT : 0x000000), colour_of(0xFFFFFF),
                            colour_of(info ? WIN_COLOUR_INFO_BACK : 0xFFFFFF)};
    if (info) {
        colours[0].mask |= 0x1;
        colours[0].kind = 3;
        colours[2].mask |= 0x1;
        colours[2].kind = 3;
    }
    ui_colour *list[3] = {&colours[0], &colours[1], &colours[2]};
    ui_palette_request request{0x1, list, 3};
    return uicpc(context, &request);
}

// The status-bar font of the system's settings as a toolkit font.
ui_font *status_font(ut_context *context)
{
    win_logfont logfont{};
    if (win_system_font(WIN_FONT_STATUS, &logfont) != 0)
        return nullptr;
    ui_application *app = gui::application(context);
    ui_font_request request{};
    if (uifnzBuildLogFont(app, nullptr, 0, &logfont, &request) == 0)
        return nullptr;
    ui_font *font = uifnlk(context, &request);
    uizutStringFreeInternal(context, &request.face);
    return font;
}

int paint_tip(ut_context *context, ui_event *event, void *user)
{
    auto *tip = static_cast<tips *>(user);
    uint32_t code = uint32_t(event->word[0]);
    if (code == UIEV_WIN_DESTROY) {
        tip->window = nullptr;
        return 0;
    }
    if (code != UIEV_EXPOSE || !tip->current || !tip->toolbar)
        return 0;
    const entry *e = tip->current;
    const item *button = e->button;
    toolbar *bar = data_of(tip->toolbar);
    if (!bar || !button->label.text)
        return 0;
    // the text in the colour record's first colour, drawn plainly
    const int32_t foreground = uigrgf(context), mode = uigrgt(context);
    uigrsf(context, 0);
    uigrst(context, 1);
    uiotx(context, button->label.text, button->label.length, label_font(context, bar, button),
          int16_t(1 - e->box_x), int16_t(1 - e->box_y), 0);
    uigrsf(context, foreground);
    uigrst(context, mode);
    return 0;
}

int make_window(ut_context *context, tips *tip)
{
    ui_window *window = uiwnzCreatePopup(context, 6, "", 1, 1);
    if (!window)
        return 1;
    uiwnzSetCallback(window, paint_tip, tip);
    window->palette = tip->colours;
    ui_view_attrs content{};
    content.mask = UIVA_CALLBACK | UIVA_SIZE | UIVA_FOREGROUND | UIVA_BACKGROUND | UIVA_BORDERED | UIVA_BORDER_WIDTH |
                   UIVA_BORDER_STYLE;
    content.callback = paint_tip;
    content.user_data = tip;
    content.width = 1;
    content.height = 1;
    content.foreground = 1;
    content.background = 2;
    content.bordered = 1;
    content.border_width = 1;
    content.border_style = 0;
    ui_view *view = uivwc(context, uidnvc(), uiwnzTopView(window), &content, nullptr);
    if (!view) {
        uiwnzCloseWindow(context, window);
        return 1;
    }
    uivwmp(context, view);
    tip->window = window;
    tip->tip_mode = 0;
    tip->uses = 0;
    return 0;
}

ui_view *tip_view(ut_context *context, const tips *tip)
{
    ui_view *top = tip->window ? uiwnzTopView(tip->window) : nullptr;
    return top ? uivwgz(context, top) : nullptr;
}

}  // namespace

namespace tb {

int tip_setup(ut_context *context, tips *tip)
{
    if (!tip->colours && !(tip->colours = make_colours(context)))
        return 1;
    if (!tip->window && make_window(context, tip) != 0)
        return 1;
    ui_timer_attrs delay{0x1, show_tip, tip};
    if (!tip->delay && !(tip->delay = uitmc(context, &delay)))
        return 1;
    ui_timer_attrs poll{0x1, poll_tip, tip};
    if (!tip->poll && !(tip->poll = uitmc(context, &poll)))
        return 1;
    if (!tip->toolbar_font) {
        ui_font *standard = gui::default_font(context);
        if (!standard)
            return 1;
        ui_font_request medium{};
        medium.mask = UIFNR_WEIGHT;
        medium.weight = 5;
        ui_font *derived = uifnde(context, standard, &medium);
        tip->toolbar_font = derived ? derived : standard;
    }
    if (!tip->tip_font) {
        ui_font *system = ctl::version_4() ? status_font(context) : nullptr;
        tip->tip_font = system ? system : tip->toolbar_font;
    }
    return 0;
}

int show_tip(ut_context *context, ui_event *, void *user)
{
    auto *tip = static_cast<tips *>(user);
    entry *e = tip->current;
    toolbar *bar = data_of(tip->toolbar);
    if (!e || !bar)
        return 0;
    item *button = e->button;
    if (!(win_key_state(WIN_VK_ALT) & 0x8000) && bar->label_mode == 1 && button->label.text &&
        button->label.length != 0 && tip->window) {
        bool measured = bar->placed && bar->placed->measured;
        if (!measured || ((button->flags & IT_DEFAULT_FONT) && ctl::version_4() && button->font != tip->tip_font)) {
            // the tip measures its text whatever the label mode
            int32_t mode = bar->label_mode;
            bar->label_mode = 2;
            if (bar->placed)
                bar->placed->measured = 0;
            measure_labels(context, bar);
            bar->label_mode = mode;
        }
        int width = e->box_width + 4, height = e->box_height + 4;
        bool horizontal = bar->placed && bar->placed->horizontal;
        int x, y;
        if (horizontal) {
            x = e->x + (e->width - width) / 2;
            y = e->y + e->height + 3;
        } else {
            x = e->x + e->width + 3;
            y = e->y + (e->height - height) / 2;
        }
        ui_point at{int16_t(x), int16_t(y)}, screen{};
        uivwtd(context, bar->view, &at, &screen);
        x = screen.x;
        y = screen.y;
        int screen_width = win_system_metric(WIN_METRIC_SCREEN_WIDTH);
        int screen_height = win_system_metric(WIN_METRIC_SCREEN_HEIGHT);
        if (horizontal) {
            if (x < 0)
                x = 0;
            if (x + width > screen_width)
                x = screen_width - width;
            if (y + height > screen_height)
                y = y - e->height - height - 6;
        } else {
            if (y < 0)
                y = 0;
            if (y + height > screen_height)
                y = screen_height - height;
            if (x + width > screen_width)
                x = x - e->width - width - 6;
        }
        win_window *system = tip->window->system;
        win_move(system, x, y, width, height);
        if (ui_view *content = tip_view(context, tip)) {
            ui_view_attrs size{};
            size.mask = UIVA_SIZE;
            size.width = int16_t(width);
            size.height = int16_t(height);
            uivws(context, content, &size);
            uivwad(context, content, nullptr);
        }
        win_set_z_order(system, 0);
        win_show(system, 1);
        tip->window->flags |= WN_SHOWN;
        tip->tip_mode = 1;
        uitmsc(context, tip->poll, kDelay);
        uiwssy(context);
    }
    if (!tip->help_shown) {
        show_help(context, bar, button);
        tip->help_shown = 1;
    }
    return 0;
}

int poll_tip(ut_context *context, ui_event *, void *user)
{
    auto *tip = static_cast<tips *>(user);
    entry *e = tip->current;
    toolbar *bar = data_of(tip->toolbar);
    if (!e || !bar || (e->button->flags & IT_NOT_UNDER))
        return 0;
    int x = 0, y = 0;
    win_get_cursor_pos(&x, &y);
    if (win_window_from_point(x, y) == bar->view->system)
        uitmsc(context, tip->poll, kDelay);
    else
        ctl::queue_view_event(context, bar->view, UIEV_FOCUS_OUT, 0);
    return 0;
}

void hide_tip(ut_context *context, toolbar *bar)
{
    tips *tip = bar ? bar->tip : nullptr;
    if (!tip || tip->toolbar != bar->view)
        return;
    uitmca(context, tip->delay);
    tip->toolbar = nullptr;
    tip->current = nullptr;
    if (tip->help_shown) {
        tip->help_shown = 0;
        uitmca(context, tip->poll);
        if (tip->window) {
            win_show(tip->window->system, 0);
            tip->window->flags &= ~WN_SHOWN;
        }
        clear_help(context, bar);
    }
}

void tip_release(ut_context *context, tips *tip)
{
    if (!tip || --tip->uses > 0)
        return;
    if (tip->window && !(tip->window->flags & WN_DESTROYING)) {
        ui_window *window = tip->window;
        tip->window = nullptr;
        uiwnzCloseWindow(context, window);
    }
}

void tip_shutdown(ut_context *context)
{
    ui_application *app = gui::application(context);
    tips *tip = app ? app->toolbar_tips : nullptr;
    if (!tip)
        return;
    if (tip->window) {
        ui_window *window = tip->window;
        tip->window = nullptr;
        uiwnzCloseWindow(context, window);
    }
    if (tip->colours)
        uicpd(context, tip->colours);
    if (tip->delay)
        uitmd(context, tip->delay);
    if (tip->poll)
        uitmd(context, tip->poll);
    // the fonts belong to the font cache
    app->toolbar_tips = nullptr;
    gui::release(context, tip);
}

}  // namespace tb

extern "C" {

void uitbzHideTip(ut_context *context, ui_view *toolbar)
{
    ui_application *app = gui::application(context);
    tips *tip = app ? app->toolbar_tips : nullptr;
    if (!tip)
        return;
    ui_view *view = toolbar ? toolbar : tip->toolbar;
    if (view && view->view_class == uitbvc(context))
        hide_tip(context, data_of(view));
}

void uitbzTipColorsChanged(ut_context *context)
{
    ui_application *app = gui::application(context);
    tips *tip = app ? app->toolbar_tips : nullptr;
    if (!tip)
        return;
    uitbzHideTip(context, nullptr);
    if (tip->colours) {
        ui_colour text = colour_of(WIN_COLOUR_INFO_TEXT), back = colour_of(WIN_COLOUR_INFO_BACK);
        text.mask = back.mask = 0xA;
        text.index = 0;
        back.index = 2;
        uicoch(context, tip->colours, &text);
        uicoch(context, tip->colours, &back);
    }
}

void uitbzTipSettingsChanged(ut_context *context)
{
    ui_application *app = gui::application(context);
    tips *tip = app ? app->toolbar_tips : nullptr;
    if (!tip)
        return;
    ui_font *font = status_font(context);
    if (font && font != tip->tip_font) {
        uitbzHideTip(context, nullptr);
        tip->tip_font = font;
    }
}

}  // extern "C"
