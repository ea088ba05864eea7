// Icons as pictures of the PDF and HTML writers: the look of an object's icon, its names and
// its drawing on a pixmap.
#include "icon_pictures.h"

#include <cstdio>

out_icon_look out_icon_look_of(const vg_context *ctx, const vg_shape &shape)
{
    out_icon_look look;
    const graphics_context &u = ctx->util;
    // Without a colour table the default look goes back, and the zero count never reaches the
    // modulo below as a divisor.
    if (!u.colour_values || !u.colour_count)
        return look;
    look.coloured = true;
    // Indexes wrap at the table's size: with 16 colours, index 18 takes entry 2, so none reads
    // past the table.
    look.foreground = u.colour_values[shape.fill_colour % u.colour_count];
    look.background = u.colour_values[shape.fill_background % u.colour_count];
    // The low three bits choose one of eight single-bit modes: 0 gives 1, 3 gives 8, 7 gives 128.
    look.fill_style = 1 << (shape.drawing_styles & 7);
    return look;
}

std::string out_icon_key(const std::string &icon, const out_icon_look &look)
{
    if (!look.coloured)
        return icon;
    // Three 32-bit values take at most 11 characters each, so the text needs 37 bytes with its
    // separators and terminator.
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, "#%ld/%ld/%ld", long(look.foreground), long(look.background),
                  long(look.fill_style));
    return icon + suffix;
}

std::string out_symbol_icon(const vg_context *ctx, const vg_symbol_object &symbol)
{
    if (!ctx->symbol_names || symbol.index >= ctx->symbol_count || !ctx->symbol_names[symbol.index])
        return {};
    const char *size = symbol.size_code == 1 ? "l" : symbol.size_code == 2 ? "m" : "s";
    return std::string(svgicdll) + ctx->symbol_names[symbol.index] + size;
}

int32_t out_symbol_scale(uint8_t size_code)
{
    return size_code == 1 ? 10 : size_code == 2 ? 16 : 30;
}

ui_surface *out_draw_icon(ut_context *tk, const std::string &icon, int16_t width, int16_t height,
                          const out_icon_look &look)
{
    ui_pixmap_request request{0x1, width, height, nullptr, nullptr};
    ui_surface *pixmap = uipmc(tk, &request);
    if (!pixmap)
        return nullptr;
    // The caller gets no pixmap to destroy when drawing cannot begin, so it is destroyed here.
    if (uisfdb(tk, pixmap) != 0) {
        uipmd(tk, pixmap);
        return nullptr;
    }
    // The colours and mode are read before the first change, and put back before drawing ends.
    const int32_t ink = uigrgf(tk), paper = uigrgb(tk), mode = uigrgt(tk);
    const int32_t foreground = look.coloured ? look.foreground : ink;
    const int32_t background = look.coloured ? look.background : paper;
    // The rectangle is filled in the foreground colour, so the background colour stands in as
    // foreground until the fill is done.
    uigrsf(tk, background);
    uigrst(tk, 1);
    const ui_rect all{0, 0, width, height};
    uiofrt(tk, &all);
    uigrst(tk, look.coloured ? look.fill_style : mode);
    uigrsf(tk, foreground);
    uigrsb(tk, background);
    const ui_string name{const_cast<char *>(icon.c_str()), -1, 0};
    uioic(tk, &name, 0, 0);
    uigrst(tk, mode);
    uigrsf(tk, ink);
    uigrsb(tk, paper);
    uisfde(tk);
    return pixmap;
}
