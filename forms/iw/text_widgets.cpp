// The text widgets that text and display items show their rows in: a toolkit text field, or a
// text edit for text of several lines, made, read, written and re-created as the other class
// keeping the old one's place, size, text and mapping.
#include <cstring>

#include "it.h"
#include "item_types.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "text_widgets.h"

iwtx_settings iwtx_item_settings(const iffi_item *item)
{
    iwtx_settings s;
    s.maxlen = int32_t(item->width);
    s.alignment = item->alignment == IFFI_ALIGN_CENTER || item->alignment == IFFI_ALIGN_LEFT ||
                          item->alignment == IFFI_ALIGN_RIGHT || item->alignment == IFFI_ALIGN_END
                      ? item->alignment : IFFI_ALIGN_START;
    return s;
}

ui_view *iwtx_create(ut_context *tk, ui_view *parent, const ui_view_attrs &view, const iwtx_settings &s,
                     const std::string &text)
{
    ui_view_attrs v = view;
    if (s.edit) {
        ui_tedit_attrs a{};
        a.mask = UITEA_ALIGNMENT | UITEA_EDITABLE | UITEA_MAXLEN | UITEA_VALUE | UITEA_ALWAYSHOME | UITEA_WRAPSTYLE |
                 UITEA_CASEFOLD;
        a.alignment = s.alignment;
        a.alwayshome = s.always_home;
        a.editable = s.editable;
        a.maxlen = s.maxlen > 65534 ? 65534 : s.maxlen;
        a.value = ui_string{const_cast<char *>(text.c_str()), int32_t(text.size()), 0};
        a.wrapstyle = s.wrap ? s.wrap : 1;
        a.casefold = s.casefold ? s.casefold : 3;
        return uitec(tk, parent, &v, &a);
    }
    ui_field_attrs a{};
    a.mask = UIFIA_ALIGNMENT | UIFIA_EDITABLE | UIFIA_MAXLEN | UIFIA_VALUE | UIFIA_ALWAYSHOME | UIFIA_SECURE |
             UIFIA_CASEFOLD;
    a.alignment = s.alignment;
    a.alwayshome = s.always_home;
    a.editable = s.editable;
    a.maxlen = s.maxlen > 32768 ? 32768 : s.maxlen;
    a.value = ui_string{const_cast<char *>(text.c_str()), int32_t(text.size()), 0};
    a.secure = s.secure;
    a.casefold = s.casefold ? s.casefold : 3;
    return uific(tk, parent, &v, &a);
}

std::string iwtx_text(ut_context *tk, ui_view *view, bool edit)
{
    std::string out;
    if (!view) return out;
    if (edit) {
        ui_tedit_attrs a{};
        a.mask = UITEA_VALUE;
        uiteg(tk, view, &a);
        if (a.value.text) out.assign(a.value.text, a.value.length < 0 ? std::strlen(a.value.text) : size_t(a.value.length));
        uitef(tk, &a);
    } else {
        ui_field_attrs a{};
        a.mask = UIFIA_VALUE;
        uifig(tk, view, &a);
        if (a.value.text) out.assign(a.value.text, a.value.length < 0 ? std::strlen(a.value.text) : size_t(a.value.length));
        uifif(tk, &a);
    }
    return out;
}

void iwtx_set_text(hicgc c, ui_view *view, bool edit, const std::string &text)
{
    if (!view || !c->application) return;
    // The value is in the runtime's character set: the wrappers show it in the display's.
    if (edit) {
        ui_tedit_attrs a{};
        itbt_text_edit_set(c, view, &a, text.c_str(), int32_t(text.size()), 0);
    } else {
        ui_field_attrs a{};
        itbt_text_field_set(c, view, &a, text.c_str(), int32_t(text.size()), 0);
    }
}

ui_view *iwtx_recreate(ut_context *tk, ui_view *old, bool old_edit, const iwtx_settings &s)
{
    if (!old) return nullptr;
    ui_view_attrs v{};
    v.mask = UIVA_CALLBACK | UIVA_PARENT | UIVA_POSITION | UIVA_SIZE | UIVA_ENABLED | UIVA_SHOWN;
    uivwg(tk, old, &v);
    ui_view *parent = v.parent;
    const bool mapped = v.shown;
    const std::string text = iwtx_text(tk, old, old_edit);
    ui_view_attrs place{};
    place.mask = UIVA_POSITION | UIVA_SIZE | UIVA_ENABLED;
    place.x = v.x, place.y = v.y, place.width = v.width, place.height = v.height;
    place.enabled = v.enabled;
    // The row's event procedure and its slot go with it.
    if (v.callback) place.mask |= UIVA_CALLBACK, place.callback = v.callback, place.user_data = v.user_data;
    uivwf(tk, &v);
    ui_view *made = iwtx_create(tk, parent, place, s, text);
    // The old widget stays when the new one cannot be made.
    if (!made) return old;
    if (mapped) uivwmp(tk, made);
    uivwd(tk, old);
    return made;
}
