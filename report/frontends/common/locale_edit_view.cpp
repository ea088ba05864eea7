// The date and time edit controls in a drawn toolkit view (locale_edit_view.h): a white box with
// the control's text, the current field in the highlight colour while the view may be typed in.
#include "locale_edit_view.h"

#include "kolvane.h"
#include "kolvane_controls.h"
#include "kolvane_drawing.h"

// Paints a control's text in a view and turns the view's events into calls on that control. The
// control pushes its text and marked range in through set_text and select, which only store them;
// draw reads that state when an expose event arrives. Events take the other way, from on_event
// through handle to the control's key, click and focus methods. The text has to be set before the
// range, because an open range end is resolved against the stored text.
locale_edit_view::locale_edit_view(ut_context *tk, ui_view *parent, int x, int y, int width, int height) : tk_(tk)
{
    ui_view_attrs v{};
    v.mask = UIVA_POSITION | UIVA_SIZE | UIVA_FOCUSABLE | UIVA_MASK2;
    v.x = int16_t(x);
    v.y = int16_t(y);
    v.width = int16_t(width);
    v.height = int16_t(height);
    v.focusable = 1;
    v.mask2 = UIVA2_MAPPED;
    v.mapped = 1;
    ui_drawn_attrs a{};
    view_ = uidnc(tk_, parent, &v, &a);
    white_ = uiwsfc(tk_, 0xFFFF, 0xFFFF, 0xFFFF);
    black_ = uiwsfc(tk_, 0, 0, 0);
    grey_ = uiwsfc(tk_, 0x8000, 0x8000, 0x8000);
    highlight_ = uiwsfc(tk_, 0, 0, 0x8000);
    font_ = uisfgd(tk_);
}

void locale_edit_view::set_enabled(bool on)
{
    enabled_ = on;
    if (view_)
        uivwad(tk_, view_, nullptr);
}

void locale_edit_view::set_text(const std::string &text)
{
    shown_ = text;
    if (view_)
        uivwad(tk_, view_, nullptr);
}

void locale_edit_view::select(int from, int to)
{
    from_ = from;
    // With "05 / 12 / 2024" stored, select(10, -1) sets to_ to 14.
    to_ = to < 0 ? int(shown_.size()) : to;
    if (view_)
        uivwad(tk_, view_, nullptr);
}

void locale_edit_view::set_focus()
{
    if (view_)
        uifst(tk_, view_);
}

int locale_edit_view::text_width(const std::string &text) const
{
    return text.empty() ? 0 : int(uitxma(tk_, text.c_str(), int32_t(text.size()), static_cast<ui_font *>(font_), 0, 0));
}

void locale_edit_view::draw()
{
    const ui_string solid{const_cast<char *>("solid"), -1, 0};
    uigrsp(tk_, &solid);
    uigrst(tk_, 1);
    ui_view_attrs size{};
    size.mask = UIVA_SIZE;
    uivwg(tk_, view_, &size);
    const ui_rect all{0, 0, size.width, size.height};
    uigrsf(tk_, white_);
    uiofrt(tk_, &all);
    uigrsf(tk_, black_);
    uiort(tk_, &all);
    // The text starts 4 in from the left edge; handle takes the same 4 off a click, so the two
    // must change together.
    int x = 4;
    // Draws [a, b) and moves x on by its width, so the parts must be drawn from left to right.
    auto part = [&](int a, int b, bool marked) {
        if (b <= a)
            return;
        const std::string piece = shown_.substr(size_t(a), size_t(b - a));
        const int w = text_width(piece);
        if (marked) {
            uigrsf(tk_, highlight_);
            const ui_rect r{int16_t(x), 3, int16_t(w), int16_t(size.height - 6)};
            uiofrt(tk_, &r);
        }
        // a control that cannot be typed in shows its text greyed
        uigrsf(tk_, marked ? white_ : enabled_ ? black_ : grey_);
        uigrsb(tk_, marked ? highlight_ : white_);
        uiotxs(tk_, piece.c_str(), int32_t(piece.size()), int16_t(x), int16_t(size.height - 7));
        x += w;
    };
    const int n = int(shown_.size());
    // A range that is empty or runs past the present text is not marked, and the whole text is
    // drawn as one part. A range of 5 to 7 in "05 / 12 / 2024" is drawn as "05 / ", then "12"
    // marked, then " / 2024".
    const bool marking = enabled_ && from_ < to_ && to_ <= n;
    part(0, marking ? from_ : n, false);
    if (marking) {
        part(from_, to_, true);
        part(to_, n, false);
    }
}

template <class Edit>
bool locale_edit_view::handle(Edit &edit, ui_event *e)
{
    if (reinterpret_cast<ui_view *>(e->word[1]) != view_)
        return false;
    switch (e->word[0]) {
    case UIEV_EXPOSE:
        draw();
        return true;
    case UIEV_BUTTON_DOWN:
        if (enabled_) {
            set_focus();
            // The position is cut to a signed 16-bit value and made relative to the text's start,
            // which is where FieldFromPoint measures from.
            edit.OnLButtonDown(int(int16_t(e->word[2])) - 4);
        }
        // A click on a disabled control is still reported as its own, though nothing happens.
        return true;
    case UIEV_FOCUS_IN:
        if (enabled_)
            edit.OnSetFocus();
        return false;
    case UIEV_KEY: {
        if (!enabled_)
            return false;
        const uint32_t key = uint32_t(e->word[3]), character = uint32_t(e->word[4]);
        // Tab is not among these keys, so the shift argument can be a constant false.
        if (key == kVkLeft || key == kVkRight || key == kVkUp || key == kVkDown) {
            edit.OnKeyDown(key, false);
            e->word[7] = 1;
            return true;
        }
        if (character >= 0x20 && character < 0x7F) {
            edit.OnChar(character);
            e->word[7] = 1;
            return true;
        }
        return false;
    }
    }
    return false;
}

bool locale_edit_view::on_event(CLocaleDateEdit &edit, ui_event *event)
{
    return handle(edit, event);
}

bool locale_edit_view::on_event(CLocaleTimeEdit &edit, ui_event *event)
{
    return handle(edit, event);
}
