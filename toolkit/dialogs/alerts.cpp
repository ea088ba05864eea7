// Alerts: the toolkit's message box object. It keeps its question (icon, message, buttons,
// labels, colours) across showings; a modal run hands back the button pressed and a modeless
// showing queues it as event 10. Headless, the answer comes from the window system's
// scripted dialog answers, and with none scripted a modal run answers as the Return key
// would: with the button that has the focus (the default button, else the last one made).
// A modeless alert has its window too; nobody answering, it stays shown until it is hidden.
// The icon is a drawn view beside the message that draws the named toolkit icon on exposure.
//
// States: hidden (1) --uialsh--> shown modelessly (2) --answer--> hidden, event 10 queued;
// hidden --uialru--> running (3) --answer--> hidden; shown --uialhi--> hidden.
// An answered modeless alert's window is only hidden: it is closed by the next showing, by
// uialhi or by uiald, never from inside the press of its own button.
//
// Entry points: uialc, uiald, uials, uialg, uialf, uialu, uialru, uialsh, uialhi.
#include "gui_internal.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "win_controls.h"

namespace {

enum : uint16_t { AL_3D = 0x1, AL_NO_FG = 0x2, AL_NO_BG = 0x4 };
enum : int32_t { AL_HIDDEN = 1, AL_SHOWN = 2, AL_RUNNING = 3 };
enum : int32_t { YES = 1, NO = 2, CANCEL = 4 };

constexpr uint32_t kSupported = 0x37FF;
constexpr uint32_t kStrings = 0x10 | 0x20 | 0x40 | 0x80 | 0x100;

}  // namespace

struct ui_alert {
    uint16_t flags;
    int32_t icon, modality, buttons, default_button;
    ui_string title, message, yes_label, no_label, cancel_label;
    uint32_t fg_color, bg_color;
    int32_t answer;
    int32_t state;
    ut_context *context;
    int32_t direction;
    ui_window *window;         // while shown or running
    ui_view *button_views[3];  // yes, no, cancel (when made)
    ui_string icon_name;       // the toolkit icon drawn in the window, empty for none
    int32_t button_count, focus_index;
    // The builder's layout, in pixels of the window's content.
    int32_t text_width, text_height, window_width, window_height, icon_left, icon_top, button_top;
    bool mirrored;             // right-to-left reading in right-to-left mode
};

namespace {

// The alert's string selected by one mask bit, and the caller's record's.
ui_string *alert_string(ui_alert *alert, uint32_t bit)
{
    switch (bit) {
    case 0x10: return &alert->yes_label;
    case 0x20: return &alert->no_label;
    case 0x40: return &alert->cancel_label;
    case 0x80: return &alert->message;
    default: return &alert->title;
    }
}

template <typename Attrs>
auto *attrs_string(Attrs *attrs, uint32_t bit)
{
    switch (bit) {
    case 0x10: return &attrs->yes_label;
    case 0x20: return &attrs->no_label;
    case 0x40: return &attrs->cancel_label;
    case 0x80: return &attrs->message;
    default: return &attrs->title;
    }
}

constexpr uint32_t kStringBits[] = {0x10, 0x20, 0x40, 0x80, 0x100};

// An owned copy of a caller's string, always ended by a NUL for the drawing calls.
int import_string(ut_context *context, ui_string *destination, const ui_string *source)
{
    int status = uizutStringImport(context, destination, source);
    if (status == 0)
        destination->text[destination->length] = '\0';
    return status;
}

// A default label: a string-table text without its ampersands.
int default_label(ut_context *context, ui_string *label, uint32_t number)
{
    ui_application *app = gui::application(context);
    const char *text = uizlmgt(app, number);
    size_t length = text ? std::strlen(text) : 0;
    auto *copy = static_cast<char *>(gui::allocate(context, length + 1));
    if (!copy)
        return 12;
    std::memcpy(copy, text ? text : "", length + 1);
    copy = uizutStripAmpersands(context, copy);
    *label = ui_string{copy, int32_t(std::strlen(copy)), app->charset};
    return 0;
}

void free_strings(ut_context *context, ui_alert *alert)
{
    for (uint32_t bit : kStringBits)
        uizutStringFreeInternal(context, alert_string(alert, bit));
}

int init_record(ut_context *context, ui_alert *alert)
{
    ui_application *app = gui::application(context);
    *alert = ui_alert{};
    alert->context = context;
    alert->title = alert->message = ui_string{nullptr, 0, app->charset};
    int status = default_label(context, &alert->yes_label, 2);
    if (status == 0)
        status = default_label(context, &alert->no_label, 1);
    if (status == 0)
        status = default_label(context, &alert->cancel_label, 3);
    if (status != 0)
        return status;
    alert->modality = 1;
    alert->icon = 2;
    alert->buttons = YES | NO | CANCEL;
    alert->state = AL_HIDDEN;
    // The headless window system stands for a current platform, which has the 3-D look.
    alert->flags = AL_3D | AL_NO_FG | AL_NO_BG;
    alert->direction = (app->rtl_flags & 0x1) && app->reading_order == 2 ? 2 : 1;
    return 0;
}

int set_text(ut_context *context, ui_alert *alert, const ui_alert_attrs *attrs)
{
    ui_string copies[5] = {};
    for (int i = 0; i < 5; ++i) {
        if (!(attrs->mask & kStringBits[i]))
            continue;
        if (int status = import_string(context, &copies[i], attrs_string(attrs, kStringBits[i]));
            status != 0) {
            for (ui_string &copy : copies)
                uizutStringFreeInternal(context, &copy);
            return status;
        }
    }
    uint32_t mask = attrs->mask;
    if (mask & 0x4)
        alert->buttons = attrs->buttons;
    for (int i = 0; i < 5; ++i) {
        if (mask & kStringBits[i]) {
            uizutStringFreeInternal(context, alert_string(alert, kStringBits[i]));
            *alert_string(alert, kStringBits[i]) = copies[i];
        }
    }
    if (mask & 0x8)
        alert->default_button = attrs->default_button;
    if (mask & 0x1)
        alert->icon = attrs->icon;
    if (mask & 0x2)
        alert->modality = attrs->modality;
    if (mask & 0x200) {
        alert->fg_color = attrs->fg_color;
        alert->flags &= ~AL_NO_FG;
    }
    if (mask & 0x2000)
        alert->flags = attrs->use3d ? (alert->flags | AL_3D) : (alert->flags & ~AL_3D);
    if (mask & 0x400) {
        alert->bg_color = attrs->bg_color;
        alert->flags &= ~AL_NO_BG;
    }
    if (mask & 0x1000)
        alert->direction = attrs->direction;
    return 0;
}

// The button that has the focus: the default button when the alert has it, else the last
// button made (yes, no, cancel are made in that order).
int32_t focus_button(const ui_alert *alert)
{
    if (alert->default_button & alert->buttons &&
        (alert->default_button == YES || alert->default_button == NO ||
         alert->default_button == CANCEL))
        return alert->default_button;
    return (alert->buttons & CANCEL) ? CANCEL : (alert->buttons & NO) ? NO : YES;
}

// The button that answers the Escape key, or 0 when Escape answers nothing.
int32_t escape_button(const ui_alert *alert)
{
    if (alert->buttons & CANCEL)
        return CANCEL;
    if (!(alert->buttons & YES))
        return (alert->buttons & NO) ? NO : 0;
    return (alert->buttons & NO) ? 0 : YES;
}

// The answer of a press: scripted 0 is the Escape key, which may answer nothing (0); a
// scripted answer naming a button the alert lacks is refused (-1).
int32_t pressed(const ui_alert *alert, int32_t scripted)
{
    if (scripted == 0)
        return escape_button(alert);
    if ((scripted == YES || scripted == NO || scripted == CANCEL) && (alert->buttons & scripted))
        return scripted;
    return -1;
}

bool has_buttons(const ui_alert *alert)
{
    return (alert->buttons & (YES | NO | CANCEL)) != 0;
}

// Splits a message into the lines a word-breaking draw in the width gives: at blanks where
// it can, and at every line feed.
std::vector<std::string> wrap(ut_context *context, ui_font *font, const std::string &message, int width)
{
    std::vector<std::string> lines;
    std::string line;
    auto fits = [&](const std::string &candidate) {
        return !font || uitxma(context, candidate.c_str(), int32_t(candidate.size()), font, 0, 1) <= width;
    };
    size_t at = 0;
    while (at <= message.size()) {
        size_t end = message.find_first_of(" \n", at);
        std::string word = message.substr(at, end == std::string::npos ? std::string::npos : end - at);
        std::string candidate = line.empty() ? word : line + " " + word;
        if (!line.empty() && !fits(candidate)) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
        if (end == std::string::npos)
            break;
        if (message[end] == '\n') {
            lines.push_back(line);
            line.clear();
        }
        at = end + 1;
    }
    if (!line.empty() || lines.empty())
        lines.push_back(line);
    return lines;
}

// The message's word with the most characters: words end at blanks and line feeds.
std::string longest_word(const std::string &message)
{
    std::string longest;
    size_t at = 0;
    while (at <= message.size()) {
        size_t end = message.find_first_of(" \n", at);
        std::string word = message.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (word.size() > longest.size())
            longest = word;
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return longest;
}

// Where the parts of the alert window go, from its fonts and texts.
struct layout {
    int message_width = 0, message_height = 60, window_width = 0, window_height = 150;
    int icon_left = 20, icon_top = 20, button_top = 80, button_width = 0, button_height = 0;
    int button_x[3] = {};  // of yes, no and cancel, those present
    int line_height = 16;
    std::vector<std::string> lines;
};

layout lay_out(ut_context *context, const ui_alert *alert, bool mirrored)
{
    layout l;
    ui_font *font = gui::default_font(context);
    const ui_string *labels[3] = {&alert->yes_label, &alert->no_label, &alert->cancel_label};
    const int32_t kinds[3] = {YES, NO, CANCEL};
    int em = font ? uitxma(context, "M", 1, font, 0, 1) : 8;
    int label_height = font ? font->metrics.height : 16;
    int widest_label = 0;
    for (int i = 0; i < 3; ++i)
        if ((alert->buttons & kinds[i]) && labels[i]->length > 0 && font)
            widest_label = std::max(widest_label, int(uitxma(context, labels[i]->text, labels[i]->length, font, 0, 1)));
    l.line_height = label_height;
    const std::string message = uizutStringText(context, &alert->message);
    const std::string word = longest_word(message);
    int word_width = font ? uitxma(context, word.c_str(), int32_t(word.size()), font, 0, 1) : 0;
    int screen = win_system_metric(WIN_METRIC_SCREEN_WIDTH);
    l.message_width = std::max(300, std::min(word_width, screen - 100));
    l.window_width = l.message_width + 100;
    l.lines = wrap(context, font, message, l.message_width);
    l.message_height = int(l.lines.size()) * l.line_height;
    int count = 0;
    for (int32_t kind : kinds)
        count += (alert->buttons & kind) ? 1 : 0;
    l.button_height = label_height * 7 / 4;
    l.button_width = std::min(l.window_width / std::max(count, 1), widest_label + 2 * em);
    l.window_height = l.message_height + l.button_height * 5 / 2 + 20;
    l.icon_top = l.message_height / 2 + 4;
    l.button_top = l.message_height + l.button_height + 20;
    l.icon_left = mirrored ? l.window_width - 32 - 20 : 20;
    const int average = font ? gui::font_metrics(font).ave_char_width : em;
    const int gap = win_system_metric(WIN_METRIC_VERSION) < 0x400 ? average * 10 / 4 : average * 5 / 4;
    int x = ((1 - count) * gap + l.window_width - count * l.button_width) / 2;
    int order[3], made = 0;
    for (int i = 0; i < 3; ++i)
        if (alert->buttons & kinds[i])
            order[made++] = i;
    // Right to left, the row reads from the right: the outer two change places.
    if (mirrored && made >= 2)
        std::swap(order[0], order[made - 1]);
    for (int k = 0; k < made; ++k) {
        l.button_x[order[k]] = x;
        x += l.button_width + gap;
    }
    return l;
}

// The message view: the wrapped lines in the window's text colour over the face, aligned to
// the right for right-to-left reading.
int message_event(ut_context *context, ui_event *event, void *user)
{
    auto *alert = static_cast<ui_alert *>(user);
    if (event->word[0] != UIEV_EXPOSE)
        return 0;
    ui_font *font = gui::default_font(context);
    if (!font)
        return 0;
    const std::vector<std::string> lines =
        wrap(context, font, uizutStringText(context, &alert->message), alert->text_width);
    const int32_t foreground = uigrgf(context), mode = uigrgt(context);
    uigrsf(context, gui::application(context)->black_index);
    uigrst(context, 1);
    for (size_t i = 0; i < lines.size(); ++i) {
        int x = 0;
        if (alert->mirrored)
            x = alert->text_width - uitxma(context, lines[i].c_str(), int32_t(lines[i].size()), font, 0, 2);
        uiotx(context, lines[i].c_str(), int32_t(lines[i].size()), font, int16_t(x),
              int16_t(int(i) * font->metrics.height + font->metrics.ascent), -1);
    }
    uigrsf(context, foreground);
    uigrst(context, mode);
    return 0;
}

// A button of the alert window was pressed: the alert is answered and its window hidden. A
// modal run ends; a modeless showing tells the application through event 10.
int button_event(ut_context *context, ui_event *event, void *user)
{
    auto *alert = static_cast<ui_alert *>(user);
    if (event->word[0] != UIEV_BUTTON_PRESSED || !alert->window)
        return 0;
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    alert->answer = view == alert->button_views[0] ? YES : view == alert->button_views[1] ? NO : CANCEL;
    if (alert->state != AL_SHOWN) {
        uiwnzEndModal(context, alert->window);
        return 1;
    }
    win_show(alert->window->system, 0);
    alert->window->flags &= ~WN_SHOWN;
    alert->state = AL_HIDDEN;
    ui_event answered{};
    answered.word[0] = UIEV_ALERT_ANSWERED;
    answered.word[1] = reinterpret_cast<uintptr_t>(alert);
    answered.word[2] = uintptr_t(alert->answer);
    uiezEnqueueDerived(context, &answered);
    return 1;
}

// The icon's view: the alert's toolkit icon drawn at its corner whenever it is exposed.
int icon_event(ut_context *context, ui_event *event, void *user)
{
    auto *alert = static_cast<ui_alert *>(user);
    if (event->word[0] == UIEV_EXPOSE && alert->icon_name.length > 0)
        uioic(context, &alert->icon_name, 0, 0);
    return 0;
}

// The toolkit icon of an icon number: 1 stop, 2 caution, 3 note; any other draws none.
ui_string icon_name(int32_t icon)
{
    static const char *const kNames[] = {"Stop", "Caution", "Note"};
    if (icon < 1 || icon > 3)
        return ui_string{nullptr, 0, 0};
    const char *name = kNames[icon - 1];
    return ui_string{const_cast<char *>(name), int32_t(std::strlen(name)), 0};
}

void close_window(ut_context *context, ui_alert *alert)
{
    if (alert->window)
        uiwnzCloseWindow(context, alert->window);
    alert->window = nullptr;
    for (ui_view *&view : alert->button_views)
        view = nullptr;
}

// Builds the alert window: the icon and the message over the dialog's face, the present
// buttons on one centred row below (yes, no, cancel from the left, the outer two changing
// places for right-to-left reading), the focused button also the default push button, and
// the button that answers Escape as the window's cancel button. 0, or 4099 when a part cannot
// be made (what was made is destroyed).
int build_alert(ut_context *context, ui_alert *alert)
{
    close_window(context, alert);
    alert->mirrored = alert->direction == 2 && gui::rtl_mode(context);
    const layout l = lay_out(context, alert, alert->mirrored);
    alert->text_width = l.message_width;
    alert->text_height = l.message_height;
    alert->window_width = l.window_width;
    alert->window_height = l.window_height;
    alert->icon_left = l.icon_left;
    alert->icon_top = l.icon_top;
    alert->button_top = l.button_top;
    alert->window = uiwnzCreateDialog(context, uizutStringText(context, &alert->title), l.window_width,
                                      l.window_height);
    if (!alert->window)
        return 4099;
    ui_view *content = uiwnzContentView(alert->window);
    // The message is written in black on the dialog's face, the colours its views take up.
    ui_application *app = gui::application(context);
    ui_colour face{};
    face.mask = UICLA_RGB;
    face.red = face.green = face.blue = 0xC0C0;
    if (uicoad(context, app->default_palette, &face, &content->background) != 0) {
        close_window(context, alert);
        return 4099;
    }
    content->foreground = app->black_index;
    ui_view_attrs place{};
    place.mask = UIVA_POSITION | UIVA_SIZE | UIVA_MASK2;
    place.mask2 = UIVA2_MAPPED;
    place.mapped = 1;
    alert->icon_name = icon_name(alert->icon);
    // The icon and the message are drawn over the dialog's face: their views erase nothing,
    // so that the icon's transparent parts show the face.
    ui_view_attrs drawn = place;
    drawn.mask |= UIVA_CALLBACK | UIVA_FLAG_A;
    drawn.flag_a = 0;
    drawn.user_data = alert;
    drawn.callback = icon_event;
    drawn.x = int16_t(l.icon_left);
    drawn.y = int16_t(l.icon_top);
    drawn.width = drawn.height = 32;
    if (!uivwc(context, uidnvc(), content, &drawn, nullptr)) {
        close_window(context, alert);
        return 4099;
    }
    drawn.callback = message_event;
    drawn.x = int16_t(alert->mirrored ? l.window_width - l.message_width - 80 : 80);
    drawn.y = 20;
    drawn.width = int16_t(l.message_width);
    drawn.height = int16_t(l.message_height);
    if (!uivwc(context, uidnvc(), content, &drawn, nullptr)) {
        close_window(context, alert);
        return 4099;
    }
    int32_t focus = focus_button(alert), escape = escape_button(alert);
    const int32_t kinds[3] = {YES, NO, CANCEL};
    const ui_string *labels[3] = {&alert->yes_label, &alert->no_label, &alert->cancel_label};
    place.mask |= UIVA_CALLBACK;
    place.callback = button_event;
    place.user_data = alert;
    alert->button_count = 0;
    for (int i = 0; i < 3; ++i) {
        if (!(alert->buttons & kinds[i]))
            continue;
        ui_pushb_attrs button{};
        button.mask = UIPBA_LABEL | UIPBA_ISDEFAULT | UIPBA_ISCANCEL;
        button.label = *labels[i];
        button.isdefault = kinds[i] == focus;
        button.iscancel = kinds[i] == escape;
        place.x = int16_t(l.button_x[i]);
        place.y = int16_t(l.button_top);
        place.width = int16_t(l.button_width);
        place.height = int16_t(l.button_height);
        alert->button_views[i] = uipbc(context, content, &place, &button);
        if (!alert->button_views[i]) {
            close_window(context, alert);
            return 4099;
        }
        ++alert->button_count;
    }
    for (int i = 0; i < 3; ++i)
        if (kinds[i] == focus) {
            alert->focus_index = i;
            uifst(context, alert->button_views[i]);
        }
    return 0;
}

// Presses what a scripted answer names: a button (its control is clicked) or the Escape key
// (0). -1 for an answer naming a button the alert lacks.
int press_scripted(const ui_alert *alert, int32_t scripted)
{
    if (scripted == 0) {
        win_key_input(WIN_KEYDOWN, 27, 27);
        win_key_input(WIN_KEYUP, 27, 0);
        return 0;
    }
    for (int i = 0; i < 3; ++i) {
        int32_t kind = i == 0 ? YES : i == 1 ? NO : CANCEL;
        if (scripted == kind && alert->button_views[i]) {
            win_send(alert->button_views[i]->system, WIN_BM_CLICK, 0, 0);
            return 0;
        }
    }
    return -1;
}

}  // namespace

extern "C" {

ui_alert *uialc(ut_context *context, const ui_alert_attrs *attrs)
{
    if (!gui::application(context))
        return nullptr;
    auto *alert = static_cast<ui_alert *>(gui::allocate(context, sizeof(ui_alert)));
    if (!alert)
        return nullptr;
    if (init_record(context, alert) != 0 || (attrs && set_text(context, alert, attrs) != 0)) {
        free_strings(context, alert);
        gui::release(context, alert);
        return nullptr;
    }
    return alert;
}

int uiald(ut_context *context, ui_alert *alert)
{
    if (!alert)
        return 0;
    close_window(context, alert);
    free_strings(context, alert);
    gui::release(context, alert);
    return 0;
}

int uials(ut_context *context, ui_alert *alert, const ui_alert_attrs *attrs)
{
    if (!alert || !attrs)
        return 17;
    if (alert->state != AL_HIDDEN)
        return 9;
    if (attrs->mask & ~0x3FFFu)
        return 4;
    return set_text(context, alert, attrs);
}

int uialg(ut_context *context, ui_alert *alert, ui_alert_attrs *attrs)
{
    if (!alert || !attrs)
        return 17;
    uint32_t mask = attrs->mask;
    uint32_t made = 0;
    for (uint32_t bit : kStringBits) {
        if (!(mask & bit))
            continue;
        if (int status = uizutStringExport(context, attrs_string(attrs, bit), alert_string(alert, bit));
            status != 0) {
            for (uint32_t done : kStringBits)
                if (made & done)
                    uizutStringFreeClient(context, attrs_string(attrs, done));
            return status;
        }
        made |= bit;
    }
    if (mask & 0x1)
        attrs->icon = alert->icon;
    if (mask & 0x2)
        attrs->modality = alert->modality;
    if (mask & 0x4)
        attrs->buttons = alert->buttons;
    if (mask & 0x8)
        attrs->default_button = alert->default_button;
    if (mask & 0x200)
        attrs->fg_color = alert->fg_color;
    if (mask & 0x400)
        attrs->bg_color = alert->bg_color;
    if (mask & 0x800)
        attrs->unsupported = 0;
    if (mask & 0x1000)
        attrs->direction = alert->direction;
    if (mask & 0x2000)
        attrs->use3d = (alert->flags & AL_3D) ? 1 : 0;
    return 0;
}

void uialf(ut_context *context, ui_alert_attrs *attrs)
{
    if (!attrs)
        return;
    for (uint32_t bit : kStringBits)
        if (attrs->mask & bit)
            uizutStringFreeClient(context, attrs_string(attrs, bit));
}

void uialu(ut_context *, ui_alert_attrs *attrs)
{
    if (attrs)
        attrs->mask &= kSupported;
}

int uialru(ut_context *context, ui_alert *alert, int32_t *answer)
{
    if (!alert)
        return 17;
    if (!has_buttons(alert) || build_alert(context, alert) != 0)
        return 4099;   // nothing could ever answer it, or its window cannot be made
    alert->state = AL_RUNNING;
    alert->answer = 0;
    bool returned = false;
    int status;
    // Headless, the loop goes idle with the alert unanswered: the next scripted answer is
    // pressed, and with none left the Return key, as the user at the keyboard would.
    while ((status = uiwnru(context, alert->window)) == 9) {
        int32_t scripted = 0;
        if (win_take_dialog_answer(&scripted)) {
            if (press_scripted(alert, scripted) < 0) {
                status = 17;
                break;
            }
        } else if (!returned) {
            returned = true;
            win_key_input(WIN_KEYDOWN, 13, 13);
            win_key_input(WIN_KEYUP, 13, 0);
        } else {
            status = 4099;
            break;
        }
    }
    close_window(context, alert);
    alert->state = AL_HIDDEN;
    if (status != 0)
        return status;
    if (answer)
        *answer = alert->answer;
    return 0;
}

int uialsh(ut_context *context, ui_alert *alert)
{
    if (!alert)
        return 17;
    if (!has_buttons(alert) || build_alert(context, alert) != 0)
        return 4099;
    alert->state = AL_SHOWN;
    // Headless, scripted answers are the user's presses, taken at once: an Escape that
    // answers nothing is passed over; the button answering is clicked, and its press event
    // answers the alert as the loop delivers it.
    int32_t result = 0;
    int32_t scripted = 0;
    while (result == 0 && win_take_dialog_answer(&scripted))
        result = pressed(alert, scripted);
    if (result < 0) {
        close_window(context, alert);
        alert->state = AL_HIDDEN;
        return 17;
    }
    if (result != 0)
        press_scripted(alert, result);
    return 0;
}

int uialhi(ut_context *context, ui_alert *alert)
{
    if (!alert)
        return 17;
    close_window(context, alert);
    alert->state = AL_HIDDEN;
    return 0;
}

}  // extern "C"
