// vgifdr: runs a toolkit file dialog for one of the graphics services' file kinds (its filter
// list and default extension, svgesf) and hands back the names chosen with the kind's
// extension filled in; under dialog kind 1 (open) a path that exists as typed is kept as it is.
#include <cstring>
#include <initializer_list>

#include "kolvane.h"
#include "kolvane_dialogs.h"
#include "vgi_dialogs.h"

namespace {

// Every file is listed: the kind only decides the filter list and the extension.
int accept_every_file(uintptr_t, const ui_string *, const ui_string *, const ui_string *, const ui_string *,
                      const ui_string *) {
    return 1;
}

constexpr size_t kNameBuffer = 516;

// A name read from the dialog into a working buffer (cut to leave room for the extension).
void working_copy(const ui_string &from, char buffer[kNameBuffer]) {
    const size_t length = from.text ? (from.length < 0 ? std::strlen(from.text) : size_t(from.length)) : 0;
    const size_t kept = length < kNameBuffer - 8 ? length : kNameBuffer - 8;
    if (kept)
        std::memcpy(buffer, from.text, kept);
    buffer[kept] = '\0';
}

} // namespace

extern "C" vg_status vgifdr(graphics_context *ctx, ui_file_dialog *dialog, int32_t dialog_kind, uint8_t file_kind,
                            vg_string *first, vg_string *second, int32_t *cancelled) {
    ut_context *tk = ctx->toolkit;
    for (vg_string *out : {first, second})
        if (out)
            *out = vg_string{nullptr, 0, 0};
    if (cancelled)
        *cancelled = 1;
    if (!dialog)
        return 0;
    uint8_t kind_code = file_kind;
    ui_file_dialog_attrs setup{};
    setup.mask = 0x1 | 0x4;
    setup.type = dialog_kind;
    setup.filter = accept_every_file;
    setup.filter_data = reinterpret_cast<uintptr_t>(&kind_code);
    vg_status status = 0;
    if (uifds(tk, dialog, &setup) != 0) {
        vgetk(tk, &status);
        return status;
    }
    svgesf(ctx, dialog);
    int32_t was_cancelled = 1;
    const int ran = uifdru(tk, dialog, &was_cancelled);
    // The filter's data is this call's: it leaves with it.
    ui_file_dialog_attrs unfilter{};
    unfilter.mask = 0x4;
    if (ran != 0 || was_cancelled) {
        uifds(tk, dialog, &unfilter);
        if (ran != 0)
            vgetk(tk, &status);
        return status;
    }
    ui_file_dialog_attrs names{};
    names.mask = 0x30;
    if (uifdg(tk, dialog, &names) != 0) {
        uifds(tk, dialog, &unfilter);
        vgetk(tk, &status);
        return status;
    }
    char a[kNameBuffer], b[kNameBuffer];
    working_copy(names.file_name, a);
    working_copy(names.path, b);
    uifdf(tk, &names);
    vgu_file_name na{a, -1}, nb{b, -1};
    svgest(file_kind, dialog_kind == 1, &na, &nb);
    // The path carries the file name too: the toolkit keeps the two in step, so the dialog
    // takes the path and the filter callback goes.
    ui_file_dialog_attrs back{};
    back.mask = b[0] ? 0x24u : 0x14u;
    back.file_name = ui_string{a, int32_t(std::strlen(a)), 0};
    back.path = ui_string{b, int32_t(std::strlen(b)), 0};
    if (uifds(tk, dialog, &back) != 0)
        vgetk(tk, &status);
    const vg_string chosen[2] = {{a, int32_t(std::strlen(a)), 0}, {b, int32_t(std::strlen(b)), 0}};
    vg_string *outs[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        if (!outs[i])
            continue;
        const vg_status s = vgusu2u(ctx, &chosen[i], outs[i]);
        vgehfk(&status, s);
        if (vg_is_fatal(s))
            return status;
    }
    if (cancelled)
        *cancelled = 0;
    return status;
}
