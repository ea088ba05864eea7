// The display-text wrappers: every toolkit call of the runtime that carries a text converts it
// from the runtime character set to the display set first and gives the converted copy back
// right after the call; and the length check of a text field or edit after a keystroke.
// Entry points: itbt_text_arg, itbt_draw_text_font, itbt_draw_texts, itbt_label_create,
// itbt_label_set, itbt_button_create, itbt_check_box_create, itbt_check_box_set,
// itbt_radio_create, itbt_radio_set, itbt_text_field_create, itbt_text_field_set,
// itbt_text_edit_create, itbt_text_edit_set, itbt_window_create, itbt_window_set,
// itbt_alert_create, itbt_window_system_text, itbt_enforce_max_length, itbt_delete_before_cursor. (itbt_draw_text is
// with the console, its first user.)
#include "it.h"

#include <cstring>
#include <string>
#include <vector>

#include "iccd.h"
#include "kolvane.h"
#include "langsupport.h"

namespace {

// A converted text for the time of one toolkit call.
class shown_text {
public:
    // Fixes the length, then converts once. With terminated set, a length of 0 or -1 means the
    // text is to be measured: "abc" with 0 becomes 3. Without terminated, 0 stays 0 and stands for
    // an empty text. A null text leaves text_ zeroed, so a wrapper can build this object before it
    // tests whether there is a text at all.
    shown_text(hicgc c, const char *text, int32_t length, int32_t terminated) : c_(c)
    {
        if (!text) return;
        if (terminated && (length == 0 || length == -1)) length = int32_t(std::strlen(text));
        const char *out = nullptr;
        const size_t n = iccd_convert_charset(c, &out, text, length, 0);
        // Two results need no release: a null out and an out that is the input itself. In both
        // cases text_ points at the caller's own bytes with the caller's length, and converted_
        // stays null, which is what the destructor tests.
        if (out && out != text) {
            converted_ = out;
            text_ = ui_string{const_cast<char *>(out), int32_t(n), 0};
        } else {
            text_ = ui_string{const_cast<char *>(text), length, 0};
        }
    }
    // Gives back just what the converter handed out. As a local the object lives to the end of the
    // wrapper, so the copy outlasts the toolkit call in the return statement.
    ~shown_text()
    {
        if (converted_) iccd_free_converted(c_, converted_);
    }
    // A copy would hold the same converted_ and release it a second time, so copying is ruled out.
    shown_text(const shown_text &) = delete;
    shown_text &operator=(const shown_text &) = delete;
    const ui_string &get() const { return text_; }

private:
    hicgc c_;
    const char *converted_ = nullptr;
    ui_string text_{};
};

}  // namespace

// For callers that make the toolkit call themselves: the converted text stays alive after the
// return, until itbt_free_text_arg is called with this same text pointer as original. A null text
// yields a zeroed ui_string, which that function accepts too. The length rules are those of
// shown_text.
int32_t itbt_text_arg(hicgc c, ui_string *out, const char *text, int32_t length, int32_t terminated)
{
    *out = ui_string{};
    if (!text) return 0;
    if (terminated && (length == 0 || length == -1)) length = int32_t(std::strlen(text));
    const char *converted = nullptr;
    const size_t n = iccd_convert_charset(c, &converted, text, length, 0);
    *out = converted ? ui_string{const_cast<char *>(converted), int32_t(n), 0}
                     : ui_string{const_cast<char *>(text), length, 0};
    return 0;
}

void itbt_free_text_arg(hicgc c, const ui_string *text, const char *original)
{
    // Comparing pointers tells a converted copy from the caller's own text. Passing any other
    // pointer as original would hand the converter memory that it did not allocate.
    if (text && text->text && text->text != original) iccd_free_converted(c, text->text);
}

int32_t itbt_draw_text_font(hicgc c, const char *text, int32_t length, ui_font *font, int16_t x, int16_t y,
                            int16_t width, int32_t terminated)
{
    shown_text t(c, text, length, terminated);
    return uiotx(c->application, t.get().text, t.get().length, font, x, y, width);
}

// Converts the texts into two parallel arrays so that the toolkit gets the whole run in one call,
// and releases them only after it. texts, lengths and fonts need count entries each. Lengths are
// taken as given: there is no terminated argument, so 0 or -1 is not measured here.
int32_t itbt_draw_texts(hicgc c, const char *const *texts, const int32_t *lengths, ui_font *const *fonts,
                        int32_t count, int16_t x, int16_t y, int16_t width)
{
    std::vector<const char *> converted(size_t(std::max(count, 0)));
    std::vector<int32_t> sizes(size_t(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i) {
        const char *out = nullptr;
        sizes[size_t(i)] = int32_t(iccd_convert_charset(c, &out, texts[i], lengths[i], 0));
        converted[size_t(i)] = out ? out : texts[i];
        // Without a converted copy the bytes drawn are the caller's, so the size must be the
        // caller's as well and not what the converter returned.
        if (!out) sizes[size_t(i)] = lengths[i];
    }
    const int status = uiotxc(c->application, converted.data(), sizes.data(), fonts, count, x, y, width);
    // An entry that still equals its input was not copied and must not be released.
    for (int32_t i = 0; i < count; ++i)
        if (converted[size_t(i)] != texts[i]) iccd_free_converted(c, converted[size_t(i)]);
    return status;
}

// The label bit is added to the bits the caller has set, so attrs can carry other settings too.
// When a conversion was made, attrs->label points into t's copy and is valid only until this
// function returns. The wrappers below that take attrs work the same way.
ui_view *itbt_label_create(hicgc c, ui_view *parent, const ui_view_attrs *view, ui_label_attrs *attrs,
                           const char *text, int32_t length, int32_t terminated)
{
    shown_text t(c, text, length, terminated);
    if (text) attrs->mask |= UILBA_LABEL, attrs->label = t.get();
    return uilbc(c->application, parent, view, attrs);
}

// A null text leaves the mask alone, so other attributes can be changed without touching the
// label. An empty text that is not null does set the bit.
int32_t itbt_label_set(hicgc c, ui_view *label, ui_label_attrs *attrs, const char *text, int32_t length,
                       int32_t terminated)
{
    shown_text t(c, text, length, terminated);
    if (text) attrs->mask |= UILBA_LABEL, attrs->label = t.get();
    return uilbs(c->application, label, attrs);
}

ui_view *itbt_button_create(hicgc c, ui_view *parent, const ui_view_attrs *view, ui_pushb_attrs *attrs,
                            const char *text, int32_t length, int32_t terminated)
{
    shown_text t(c, text, length, terminated);
    if (text) attrs->mask |= UIPBA_LABEL, attrs->label = t.get();
    return uipbc(c->application, parent, view, attrs);
}

ui_view *itbt_check_box_create(hicgc c, ui_view *parent, const ui_view_attrs *view, ui_checkbox_attrs *attrs,
                               const char *text, int32_t length, int32_t terminated)
{
    shown_text t(c, text, length, terminated);
    if (text) attrs->mask |= UICBA_LABEL, attrs->label = t.get();
    return uicbc(c->application, parent, view, attrs);
}

int32_t itbt_check_box_set(hicgc c, ui_view *box, ui_checkbox_attrs *attrs, const char *text, int32_t length,
                           int32_t terminated)
{
    shown_text t(c, text, length, terminated);
    if (text) attrs->mask |= UICBA_LABEL, attrs->label = t.get();
    return uicbs(c->application, box, attrs);
}

ui_view *itbt_radio_create(hicgc c, ui_view *parent, const ui_view_attrs *view, ui_radio_attrs *attrs,
                           const char *text, int32_t length, int32_t terminated)
{
    shown_text t(c, text, length, terminated);
    if (text) attrs->mask |= UIRDA_LABEL, attrs->label = t.get();
    return uirdc(c->application, parent, view, attrs);
}

int32_t itbt_radio_set(hicgc c, ui_view *radio, ui_radio_attrs *attrs, const char *text, int32_t length,
                       int32_t terminated)
{
    shown_text t(c, text, length, terminated);
    if (text) attrs->mask |= UIRDA_LABEL, attrs->label = t.get();
    return uirds(c->application, radio, attrs);
}

ui_view *itbt_text_field_create(hicgc c, ui_view *parent, const ui_view_attrs *view, ui_field_attrs *attrs,
                                const char *text, int32_t length, int32_t terminated)
{
    shown_text t(c, text, length, terminated);
    if (text) attrs->mask |= UIFIA_VALUE, attrs->value = t.get();
    // The runtime's insert mode, unless the caller chose one.
    if (!(attrs->mask & 0x1000)) {
        // Bit 0x800 of icgc_flg set gives typeovermode 0, clear gives 1.
        attrs->mask |= UIFIA_TYPEOVERMODE;
        attrs->typeovermode = (c->icgc_flg & 0x800) ? 0 : 1;
    }
    return uific(c->application, parent, view, attrs);
}

// Unlike itbt_text_field_create, this leaves the typeover mode alone, so giving the field a new
// value does not undo a mode switched while it was in use.
int32_t itbt_text_field_set(hicgc c, ui_view *field, ui_field_attrs *attrs, const char *text, int32_t length,
                            int32_t terminated)
{
    shown_text t(c, text, length, terminated);
    if (text) attrs->mask |= UIFIA_VALUE, attrs->value = t.get();
    return uifis(c->application, field, attrs);
}

ui_view *itbt_text_edit_create(hicgc c, ui_view *parent, const ui_view_attrs *view, ui_tedit_attrs *attrs,
                               const char *text, int32_t length, int32_t terminated)
{
    shown_text t(c, text, length, terminated);
    if (text) attrs->mask |= UITEA_VALUE, attrs->value = t.get();
    return uitec(c->application, parent, view, attrs);
}

int32_t itbt_text_edit_set(hicgc c, ui_view *edit, ui_tedit_attrs *attrs, const char *text, int32_t length,
                           int32_t terminated)
{
    shown_text t(c, text, length, terminated);
    if (text) attrs->mask |= UITEA_VALUE, attrs->value = t.get();
    return uites(c->application, edit, attrs);
}

ui_window *itbt_window_create(hicgc c, ui_window_attrs *attrs, const char *title, int32_t length, int32_t terminated)
{
    shown_text t(c, title, length, terminated);
    if (title) attrs->mask |= UIWA_TITLE, attrs->title = t.get();
    return uiwnc(c->application, attrs);
}

// With a null title no title bit is added, so the call can serve to move or resize the window
// alone.
int32_t itbt_window_set(hicgc c, ui_window *window, ui_window_attrs *attrs, const char *title, int32_t length,
                        int32_t terminated)
{
    shown_text t(c, title, length, terminated);
    if (title) attrs->mask |= UIWA_TITLE, attrs->title = t.get();
    return uiwns(c->application, window, attrs);
}

int32_t itbt_window_system_text(hicgc c, const char *text, int32_t length, int32_t terminated)
{
    // The request takes the text in the display's character set; the window system of this
    // platform asks for nothing more than the call.
    if (!c) return uiwsre();
    shown_text t(c, text, length, terminated);
    return uiwsre();
}

// Creates the alert without running it. Only the message is converted; a title or button labels in
// attrs go through as the caller set them.
ui_alert *itbt_alert_create(hicgc c, ui_alert_attrs *attrs, const char *text, int32_t length, int32_t terminated)
{
    shown_text t(c, text, length, terminated);
    if (text) attrs->mask |= UIALA_MESSAGE, attrs->message = t.get();
    return uialc(c->application, attrs);
}

// Finds the byte offsets of the cursor and of the character before it, and erases what lies
// between. In a UTF-8 language "aé" has 3 bytes: with the cursor at 2, end is 3 and start is 1, so
// two bytes go and the cursor becomes 1. Returns 1 when a character was removed; otherwise 0, with
// text and cursor unchanged.
int32_t itbt_delete_before_cursor(hicgc c, std::string *text, int32_t *cursor)
{
    // The cursor counts characters: the one that ends there goes whole, a multibyte one too.
    if (*cursor <= 0) return 0;
    const size_t end = ls_bytes_of_chars(text->data(), text->size(), size_t(*cursor), &c->language, c->language_area);
    const size_t start =
        ls_bytes_of_chars(text->data(), text->size(), size_t(*cursor - 1), &c->language, c->language_area);
    // Equal offsets mean that there is no character between them, so there is nothing to erase.
    if (end <= start) return 0;
    text->erase(start, end - start);
    *cursor -= 1;
    return 1;
}

// Reads the view back, and if it holds more characters than its maximum, takes out the one before
// the cursor and writes the rest back. With a maximum of 5, "abcdXe" and the cursor at 5 become
// "abcde" and 4. One call removes at most one character. field must match the kind of view,
// because it selects the toolkit calls. Returns 0 when nothing was over the limit or the view
// could not be read.
int32_t itbt_enforce_max_length(hicgc c, ui_view *view, int32_t field)
{
    ut_context *tk = c->application;
    if (!tk || !view) return 0;
    std::string text;
    int32_t cursor = 0, maximum = 0;
    if (field) {
        ui_field_attrs a{};
        a.mask = UIFIA_CURSORPOS | UIFIA_MAXLEN | UIFIA_VALUE;
        if (uifig(tk, view, &a) != 0) return 0;
        // The value is copied into text before uifif releases the attributes it belongs to.
        text.assign(a.value.text ? a.value.text : "", a.value.text ? size_t(a.value.length) : 0);
        cursor = a.cursorpos, maximum = a.maxlen;
        uifif(tk, &a);
    } else {
        ui_tedit_attrs a{};
        a.mask = UITEA_CURSORPOS | UITEA_MAXLEN | UITEA_VALUE;
        if (uiteg(tk, view, &a) != 0) return 0;
        text.assign(a.value.text ? a.value.text : "", a.value.text ? size_t(a.value.length) : 0);
        cursor = a.cursorpos, maximum = a.maxlen;
        uitef(tk, &a);
    }
    // A maximum of 0 or less means no limit. The comparison is in characters, so a multibyte
    // character counts once.
    if (maximum <= 0 ||
        int32_t(ls_char_count(text.data(), text.size(), &c->language, c->language_area)) <= maximum)
        return 0;
    itbt_delete_before_cursor(c, &text, &cursor);
    if (field) {
        ui_field_attrs a{};
        a.mask = UIFIA_CURSORPOS | UIFIA_VALUE;
        // The text came from the view and goes back to it, so it passes without a conversion. text
        // must stay unchanged until the call below has returned, since the attributes only point
        // into it.
        a.value = ui_string{const_cast<char *>(text.c_str()), int32_t(text.size()), 0};
        a.cursorpos = cursor;
        uifis(tk, view, &a);
    } else {
        ui_tedit_attrs a{};
        a.mask = UITEA_CURSORPOS | UITEA_VALUE;
        a.value = ui_string{const_cast<char *>(text.c_str()), int32_t(text.size()), 0};
        a.cursorpos = cursor;
        uites(tk, view, &a);
    }
    return 9010;
}
