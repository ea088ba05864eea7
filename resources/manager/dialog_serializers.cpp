// Alerts and the standard file dialog are records a program fills and shows, not views:
// their keys sit in the object node itself, and their colours are kept in the window
// system's default palette.
//
// Entry points: remuasa, remuala, remuafr; remufds, remufdl, remufdfr.
#include "rem_ui_internal.h"

namespace {

using A = ui_alert_attrs;
// Keys are written in table order, each one only if its bit is set in the record's mask. The five
// text keys hold bits 0x10 to 0x100, which add up to the 0x1F0 that remuafr clears, so a new text
// key must be added there too. Bits 0x200 and 0x400 are absent because write_record and
// read_record use them for the two colours.
const rem_key alert_head[] = {
    REM_KEY("icon", RK_UWORD, 0x1, A, icon),
    REM_KEY("modality", RK_UWORD, 0x2, A, modality),
    REM_KEY("buttons", RK_UWORD, 0x4, A, buttons),
    REM_KEY("defaultbutton", RK_UWORD, 0x8, A, default_button),
    REM_KEY("yeslabel", RK_TEXT, 0x10, A, yes_label),
    REM_KEY("nolabel", RK_TEXT, 0x20, A, no_label),
    REM_KEY("cancellabel", RK_TEXT, 0x40, A, cancel_label),
    REM_KEY("message", RK_TEXT, 0x80, A, message),
    REM_KEY("title", RK_TEXT, 0x100, A, title),
};
// None of these keys is text, which is why remuafr can free from the head table alone.
const rem_key alert_tail[] = {
    REM_KEY("direction", RK_UWORD, 0x1000, A, direction),
    REM_KEY("use3d", RK_BOOL, 0x2000, A, use3d),
};
using F = ui_file_dialog_attrs;
const rem_key dialog_head[] = {
    REM_KEY("type", RK_UWORD, 0x1, F, type),
    REM_KEY("message", RK_TEXT, 0x2, F, message),
};
// The order is that of writing, not of the bits: title, with bit 0x4000, goes out before filetype,
// with bit 0x80.
const rem_key dialog_tail[] = {
    REM_KEY("selectfile", RK_BOOL, 0x800, F, selectfile),
    REM_KEY("selectdir", RK_BOOL, 0x1000, F, selectdir),
    REM_KEY("title", RK_TEXT, 0x4000, F, title),
    REM_KEY("filetype", RK_TEXT, 0x80, F, filetype),
    REM_KEY("creator", RK_TEXT, 0x100, F, creator),
};

// Head keys, the two colours, tail keys: the shape both records share.
template <class R, size_t H, size_t T>
int32_t write_record(ut_context *ctx, const R *r, const rem_key (&head)[H], const rem_key (&tail)[T], uint32_t fg,
                     uint32_t bg, rem_node *start, const char *path, int32_t code)
{
    // A node already at the path is reused, and keys whose bits are clear are not touched in it.
    rem_node *n = remnfd(ctx, start, path);
    if (!n) n = remnct(ctx, start, path);
    if (!n) return code;
    if (rem_keys_write(ctx, n, head, H, r, r->mask)) return code;
    ui_palette *palette = uiwsdp(ctx);
    // A colour that cannot be written returns remucsv's own status, while a failing key returns
    // the caller's code.
    if (r->mask & 0x200)
        if (int32_t s = remucsv(ctx, palette, int32_t(fg), n, "fgcolor")) return s;
    if (r->mask & 0x400)
        if (int32_t s = remucsv(ctx, palette, int32_t(bg), n, "bgcolor")) return s;
    return rem_keys_write(ctx, n, tail, T, r, r->mask) ? code : 0;
}

template <class R, class C, size_t H, size_t T>
int32_t read_record(ut_context *ctx, R *r, const rem_key (&head)[H], const rem_key (&tail)[T], C *fg, C *bg,
                    rem_node *start, const char *path, int32_t code)
{
    rem_node *n = remnfd(ctx, start, path);
    if (!n) return code;
    uint32_t m = 0;
    // An absent key merely leaves its bit in m clear; a nonzero result here means memory ran out.
    int32_t failed = rem_keys_read(ctx, n, head, H, r, &m);
    ui_palette *palette = uiwsdp(ctx);
    int32_t colour;
    // The colour passes through a local, so a missing or unconvertible one leaves the caller's
    // field and the bit alone, and the load still succeeds.
    if (remnfd(ctx, n, "fgcolor") && remucld(ctx, palette, &colour, n, "fgcolor") == 0) {
        *fg = C(colour);
        m |= 0x200;
    }
    if (remnfd(ctx, n, "bgcolor") && remucld(ctx, palette, &colour, n, "bgcolor") == 0) {
        *bg = C(colour);
        m |= 0x400;
    }
    if (!failed) failed = rem_keys_read(ctx, n, tail, T, r, &m);
    r->mask = m;
    // m names the texts read before memory ran out, so both tables can be passed even when the
    // tail was not reached. With the mask then zero, the caller has nothing left to free.
    if (failed) {
        rem_keys_free(ctx, head, H, r, m);
        rem_keys_free(ctx, tail, T, r, m);
        r->mask = 0;
        return code;
    }
    return 0;
}

}  // namespace

extern "C" {

int32_t remuasa(ut_context *ctx, const ui_alert_attrs *alert, rem_node *start, const char *path)
{
    return write_record(ctx, alert, alert_head, alert_tail, alert->fg_color, alert->bg_color, start, path,
                        REM_BAD_ALERT);
}

int32_t remuala(ut_context *ctx, ui_alert_attrs *alert, rem_node *start, const char *path)
{
    return read_record(ctx, alert, alert_head, alert_tail, &alert->fg_color, &alert->bg_color, start, path,
                       REM_BAD_ALERT);
}

void remuafr(ut_context *ctx, ui_alert_attrs *alert)
{
    rem_keys_free(ctx, alert_head, sizeof alert_head / sizeof *alert_head, alert, alert->mask);
    // The bits of numbers and colours stay set; with the text bits gone, a second call finds
    // nothing to free.
    alert->mask &= ~0x1F0u;
}

int32_t remufds(ut_context *ctx, const ui_file_dialog_attrs *dialog, rem_node *start, const char *path)
{
    return write_record(ctx, dialog, dialog_head, dialog_tail, uint32_t(dialog->fg_color), uint32_t(dialog->bg_color),
                        start, path, REM_BAD_FILE_DIALOG);
}

int32_t remufdl(ut_context *ctx, ui_file_dialog_attrs *dialog, rem_node *start, const char *path)
{
    return read_record(ctx, dialog, dialog_head, dialog_tail, &dialog->fg_color, &dialog->bg_color, start, path,
                       REM_BAD_FILE_DIALOG);
}

void remufdfr(ut_context *ctx, ui_file_dialog_attrs *dialog)
{
    rem_keys_free(ctx, dialog_head, sizeof dialog_head / sizeof *dialog_head, dialog, dialog->mask);
    rem_keys_free(ctx, dialog_tail, sizeof dialog_tail / sizeof *dialog_tail, dialog, dialog->mask);
    // These are the text bits of both tables: message, title, filetype and creator.
    dialog->mask &= ~(0x2u | 0x4000u | 0x80u | 0x100u);
}

}  // extern "C"
