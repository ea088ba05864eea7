// The window the editor's two drawing programs (hasquel_draw, hasquel_edit) open a drawing in,
// written once for both; the library itself makes its windows through its hosts.
#pragma once

#include "kolvane.h"

// A window of the kind (3 a modal window, shown here; any other kind is shown by its caller)
// with the toolkit's default content: the drawing's views paint the page, and a
// dialog's content, grounded on the dialog's face, would show the face where the window grows
// past the page. None when it cannot be made or shown.
inline ui_window *paper_window(ut_context *toolkit, int kind, const char *title, int width, int height)
{
    ui_window_attrs attrs{};
    attrs.mask = 0x1 | 0x20 | 0x200;
    attrs.kind = uint32_t(kind);
    attrs.width = int16_t(width);
    attrs.height = int16_t(height);
    attrs.title = ui_string{const_cast<char *>(title), -1, 0};
    ui_window *window = uiwnc(toolkit, &attrs);
    if (window && kind == 3 && uiwnsh(toolkit, window) != 0) {
        uiwnzCloseWindow(toolkit, window);
        return nullptr;
    }
    return window;
}
