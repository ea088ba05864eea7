// The colour dialog: one colour asked of the user with the window system's colour chooser.
// The chooser's sixteen custom colours are shared by every colour dialog of the process and
// kept in the registry from one run of the program to the next.
//
// Entry points: uicdc, uicds, uicdg, uicdf, uicdu, uicdru, uicdd.
#include "gui_internal.h"
#include "win_dialogs.h"

#include <cstdio>
#include <cstring>

struct ui_colour_dialog {
    uint16_t red, green, blue;
    ui_string title;
};

namespace {

constexpr char kRegistryKey[] = "SOFTWARE\\Quendal";

// The custom colours of the process (0x00BBGGRR each) and whether they were read already.
uint32_t g_custom[16];
bool g_custom_read = false;

// A registry value counts only as exactly eight digits or upper-case letters A to F.
uint32_t read_custom(int index)
{
    char name[16], value[32];
    std::snprintf(name, sizeof name, "uiColor%d", index);
    if (!win_registry_get(kRegistryKey, name, value, sizeof value) || std::strlen(value) != 8)
        return 0xFFFFFF;
    uint32_t colour = 0;
    for (const char *p = value; *p; ++p) {
        char c = *p;
        if (c >= '0' && c <= '9')
            colour = colour * 16 + uint32_t(c - '0');
        else if (c >= 'A' && c <= 'F')
            colour = colour * 16 + uint32_t(c - 'A' + 10);
        else
            return 0xFFFFFF;
    }
    return colour;
}

int set_colour_attrs(ut_context *context, ui_colour_dialog *dialog, const ui_colour_attrs *attrs)
{
    if (attrs->mask & 0x20) {
        ui_string copy{};
        if (uizutStringImport(context, &copy, &attrs->title) != 0)
            return 12;
        uizutStringFreeInternal(context, &dialog->title);
        dialog->title = copy;
    }
    if (attrs->mask & 0x01) {
        dialog->red = attrs->red;
        dialog->green = attrs->green;
        dialog->blue = attrs->blue;
    }
    return 0;
}

}  // namespace

extern "C" {

ui_colour_dialog *uicdc(ut_context *context, const ui_colour_attrs *attrs)
{
    ui_application *app = gui::application(context);
    if (!app || !attrs)
        return nullptr;
    auto *dialog = static_cast<ui_colour_dialog *>(gui::allocate(context, sizeof(ui_colour_dialog)));
    if (!dialog)
        return nullptr;
    *dialog = ui_colour_dialog{};
    const char *title = uizlmgt(app, 19);
    ui_string text{const_cast<char *>(title), int32_t(std::strlen(title)), app->charset};
    if (uizutStringImport(context, &dialog->title, &text) != 0 || set_colour_attrs(context, dialog, attrs) != 0) {
        uicdd(context, dialog);
        return nullptr;
    }
    return dialog;
}

int uicds(ut_context *context, ui_colour_dialog *dialog, const ui_colour_attrs *attrs)
{
    if (!dialog || !attrs)
        return 17;
    return set_colour_attrs(context, dialog, attrs);
}

int uicdg(ut_context *context, ui_colour_dialog *dialog, ui_colour_attrs *attrs)
{
    if (!dialog || !attrs)
        return 17;
    if ((attrs->mask & 0x20) && uizutStringExport(context, &attrs->title, &dialog->title) != 0)
        return 13;
    if (attrs->mask & 0x01) {
        attrs->red = dialog->red;
        attrs->green = dialog->green;
        attrs->blue = dialog->blue;
    }
    return 0;
}

void uicdf(ut_context *context, ui_colour_attrs *attrs)
{
    if (!attrs)
        return;
    if (attrs->mask & 0x20)
        uizutStringFreeClient(context, &attrs->title);
    if (attrs->mask & 0x02)
        uizutStringFreeClient(context, &attrs->unused_text);
}

void uicdu(ut_context *, ui_colour_attrs *attrs)
{
    if (attrs)
        attrs->mask &= 0x21;
}

int uicdru(ut_context *context, ui_colour_dialog *dialog, int32_t *cancelled)
{
    ui_application *app = gui::application(context);
    if (!dialog || !app)
        return 0;
    if (!g_custom_read) {
        for (int i = 0; i < 16; ++i)
            g_custom[i] = read_custom(i);
        g_custom_read = true;
    }
    // The chooser works in bytes: the high byte of each 16-bit component.
    uint32_t colour = uint32_t(dialog->red >> 8) | uint32_t(dialog->green >> 8) << 8 | uint32_t(dialog->blue >> 8) << 16;
    uitbzHideTip(context, nullptr);   // no tool tip stays up over a system dialog
    uint32_t before = app->state & gui::AP_UPDATING;
    app->state |= gui::AP_UPDATING;
    int chosen = win_choose_colour(&colour, g_custom);
    app->state = (app->state & ~uint32_t(gui::AP_UPDATING)) | before;
    if (chosen) {
        dialog->red = uint16_t((colour & 0xFF) << 8);
        dialog->green = uint16_t(((colour >> 8) & 0xFF) << 8);
        dialog->blue = uint16_t(((colour >> 16) & 0xFF) << 8);
    }
    for (int i = 0; i < 16; ++i) {
        char name[16], value[16];
        std::snprintf(name, sizeof name, "uiColor%d", i);
        std::snprintf(value, sizeof value, "%.8lX", static_cast<unsigned long>(g_custom[i]));
        win_registry_set(kRegistryKey, name, value);
    }
    if (cancelled)
        *cancelled = chosen ? 0 : 1;
    return 0;
}

int uicdd(ut_context *context, ui_colour_dialog *dialog)
{
    if (!dialog)
        return 0;
    uizutStringFreeInternal(context, &dialog->title);
    gui::release(context, dialog);
    return 0;
}

}  // extern "C"
