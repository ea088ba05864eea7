// Named icons of an application: icons and monochrome bitmaps found by name among the
// program module's icons, its "APIICON" resources (a width, a height and monochrome bits), the
// icon files (".ico") on the product's icon search path and the system's standard icons; loaded once into a cache that lives as long as the application,
// and drawn into screen or printer surfaces.
#include <cstddef>
#include <cstring>
#include <string>

#include "gui_internal.h"
#include "core.h"
#include "kolvane.h"
#include "ut_hash.h"
#include "win_icon.h"

namespace {

constexpr uint32_t KIND_ICON = 0x1, KIND_BITMAP = 0x2, KIND_SHARED = 0x4;
// The headless display's icon size.
constexpr int kIconSize = 32;
constexpr uint32_t SRCCOPY = 0xCC0020, SRCPAINT = 0xEE0086, SRCAND = 0x8800C6,
                   SRCINVERT = 0x660046, DSXN = 0x990066;

ut_hash_table *table_of(ut_context *context)
{
    ui_application *app = gui::application(context);
    return app ? static_cast<ut_hash_table *>(app->icon_cache) : nullptr;
}

int32_t icon_compare(ut_context *context, const void *key, const void *element)
{
    const char *name = uizutStringText(context, static_cast<const ui_string *>(key));
    const char *own = uizutStringText(context, &static_cast<const ui_icon_entry *>(element)->name);
    return core_text_compare_nocase(name ? name : "", own ? own : "");
}

uint32_t pack(int width, int height) { return uint32_t(width & 0xFFFF) | uint32_t(height & 0xFFFF) << 16; }

// The printer's resolution over the screen's, in hundredths, across and down: 100 both ways
// on every other surface.
void printer_scale(ut_context *context, ui_surface *surface, int32_t *across, int32_t *down)
{
    *across = *down = 100;
    if (!surface || surface->kind != 2)
        return;
    ui_surface_info device{}, screen{};
    device.mask = screen.mask = 0x40;
    if (uisfg(context, surface, &device) == 0 && uisfg(context, nullptr, &screen) == 0 &&
        screen.x_resolution > 0 && screen.y_resolution > 0) {
        *across = int32_t(uint32_t(device.x_resolution * 100) / uint32_t(screen.x_resolution));
        *down = int32_t(uint32_t(device.y_resolution * 100) / uint32_t(screen.y_resolution));
    }
}

bool version4() { return win_system_metric(WIN_METRIC_VERSION) >= 0x400; }

void release_icon(win_icon *icon, bool shared)
{
    if (!shared)
        win_icon_destroy(icon);
}

// A monochrome bitmap: set bits white, clear bits black, rows of (width + 7) / 8 bytes.
win_dc *bitmap_from_bits(int width, int height, const uint8_t *bits)
{
    win_dc *bitmap = win_dc_create(width, height);
    if (!bitmap)
        return nullptr;
    size_t row_bytes = size_t(width + 7) / 8;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            win_dc_set_pixel(bitmap, x, y, (bits[y * row_bytes + x / 8] & (0x80u >> (x % 8))) ? 0xFFFFFF : 0);
    return bitmap;
}

int cell_of(int size)
{
    return size <= 16 ? 16 : size <= 32 ? 32 : 64;
}

// An icon cell of 16, 32 or 64 units each way holding the bits, opaque over the source width.
win_icon *icon_from_bits(int width, int height, const uint8_t *bits)
{
    int cw = cell_of(width), ch = cell_of(height);
    int used = width < cw ? width : cw;
    int rows = height < ch ? height : ch;
    size_t source_row = size_t(width + 7) / 8, cell_row = size_t(cw) / 8;
    std::string colour(cell_row * ch, '\0'), mask(cell_row * ch, '\0');
    for (int y = 0; y < ch; ++y) {
        for (size_t b = 0; b < cell_row; ++b) {
            int first = int(b) * 8;
            uint8_t m = 0xFF;
            if (first + 8 <= used)
                m = 0x00;
            else if (first < used)
                m = uint8_t(0xFFu >> (used - first));   // the unused low bits of the last byte
            mask[y * cell_row + b] = char(m);
            if (y < rows && b < source_row && first < used)
                colour[y * cell_row + b] = char(bits[y * source_row + b] & ~m);
        }
    }
    return win_icon_create_mono(cw, ch, reinterpret_cast<const uint8_t *>(mask.data()),
                                reinterpret_cast<const uint8_t *>(colour.data()));
}

// A monochrome bitmap of the icon's size: the icon drawn on white, what stays white white,
// everything else black.
win_dc *bitmap_from_icon(const win_icon *icon)
{
    int width = win_icon_width(icon), height = win_icon_height(icon);
    win_dc *bitmap = win_dc_create(width, height);
    if (!bitmap)
        return nullptr;
    win_dc_set_pen(bitmap, WIN_PS_NULL, 0, 0);
    win_dc_set_brush_solid(bitmap, 0xFFFFFF);
    win_dc_rectangle(bitmap, 0, 0, width + 1, height + 1);
    win_draw_icon(bitmap, 0, 0, icon);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (win_dc_get_pixel(bitmap, x, y) != 0xFFFFFF)
                win_dc_set_pixel(bitmap, x, y, 0);
    return bitmap;
}

struct loaded {
    win_icon *icon = nullptr, *small_icon = nullptr;
    win_dc *bitmap = nullptr;
    bool shared = false;
};

int system_icon_id(const char *name)
{
    static const struct { const char *name; int id; } names[] = {
        {"stop", WIN_IDI_HAND}, {"caution", WIN_IDI_EXCLAMATION}, {"question", WIN_IDI_QUESTION},
        {"note", WIN_IDI_ASTERISK}, {"application", WIN_IDI_APPLICATION}};
    for (const auto &n : names)
        if (core_text_compare_nocase(name, n.name) == 0)
            return n.id;
    return 0;
}

// Finds the icon or the bits of that name where the application keeps them: 0, 1 or 4117.
int load(ut_context *context, const char *name, uint32_t wanted, loaded &out)
{
    ui_application *app = gui::application(context);
    // "<library>name": the headless libraries are no modules with resources of their own, so a
    // library's icon set is what the program registers under the library-qualified name.
    if (name[0] == '<' && !std::strchr(name, '>'))
        return 1;
    if ((out.icon = win_load_icon(app->instance, name, 0, 0))) {
        if (version4())
            out.small_icon = win_load_icon(app->instance, name, 16, 16);
        return 0;
    }
    size_t size = 0;
    if (auto *data = static_cast<const uint8_t *>(win_find_resource(app->instance, "APIICON", name, &size))) {
        int width = size >= 4 ? data[0] | data[1] << 8 : 0;
        int height = size >= 4 ? data[2] | data[3] << 8 : 0;
        // a resource too short for its own size is taken as no resource at all
        if (width > 0 && height > 0 && size - 4 >= size_t(width + 7) / 8 * height) {
            if (wanted & KIND_BITMAP)
                out.bitmap = bitmap_from_bits(width, height, data + 4);
            else
                out.icon = icon_from_bits(width, height, data + 4);
            return out.bitmap || out.icon ? 0 : 4099;
        }
    }
    // an icon file of that name on the toolkit's icon search path (QDL_ZM23_ICON)
    sl_result result{};
    sl_search search{};
    char path[1024];
    int found = 0;
    if (slfindinit(&result, &search) == 1) {
        search.prefix = "QDL_";
        search.product = "ZM23";
        found = slfindfile(&result, &search, 9, name, 0, 0, path, sizeof path);
        slfinddispose(&search);
    }
    if (found > 0 && (out.icon = win_load_icon_file(path, 0, 0))) {
        if (core_platform_kind() == CORE_PLATFORM_CONSUMER)
            out.small_icon = win_load_icon_file(path, 16, 16);
        return 0;
    }
    if (int id = system_icon_id(name)) {
        out.icon = win_load_system_icon(id);
        out.shared = true;
        return 0;
    }
    // the toolkit library's own resources hold no icons
    return 4117;
}

}  // namespace

extern "C" {

int uiiczTableCreate(ut_context *context)
{
    ui_application *app = gui::application(context);
    if (!app)
        return 1;
    app->icon_cache = uthac(context, 128, offsetof(ui_icon_entry, link), gui::name_hash, icon_compare);
    return app->icon_cache ? 0 : 1;
}

void uiiczTableDestroy(ut_context *context)
{
    ut_hash_table *table = table_of(context);
    if (!table)
        return;
    while (auto *entry = static_cast<ui_icon_entry *>(uthagft(context, table))) {
        ui_string key = entry->name;
        uthare(context, table, &key);
        bool shared = entry->kinds & KIND_SHARED;
        if (entry->small_icon != entry->icon)
            release_icon(entry->small_icon, shared);
        release_icon(entry->icon, shared);
        win_dc_destroy(entry->bitmap);
        uizutStringFreeInternal(context, &entry->name);
        gui::release(context, entry);
    }
    uthad(context, table);
    gui::application(context)->icon_cache = nullptr;
}

int uiiczFindNamed(ut_context *context, const ui_string *name, uint32_t wanted, ui_icon_entry **result)
{
    ut_hash_table *table = table_of(context);
    const char *text = name ? uizutStringText(context, name) : nullptr;
    if (!table || !text || !result)
        return 4117;
    auto *entry = static_cast<ui_icon_entry *>(uthalk(context, table, name));
    if (!entry) {
        entry = static_cast<ui_icon_entry *>(gui::allocate(context, sizeof(ui_icon_entry)));
        if (!entry)
            return 12;
        std::memset(entry, 0, sizeof *entry);
        if (int status = uizutStringImport(context, &entry->name, name); status != 0) {
            gui::release(context, entry);
            return status;
        }
        uthain(context, table, &entry->name, entry);
    }
    if (wanted == 0)
        wanted = KIND_ICON;
    if (entry->kinds & wanted & (KIND_ICON | KIND_BITMAP)) {
        *result = entry;
        return 0;
    }
    loaded got;
    if (int status = load(context, text, wanted, got); status != 0)
        return status;
    if (got.bitmap) {
        // bits asked for as either kind stay a bitmap
        entry->bitmap = got.bitmap;
        entry->bitmap_size = pack(win_dc_width(got.bitmap), win_dc_height(got.bitmap));
        entry->kinds |= KIND_BITMAP;
    } else if (wanted == KIND_BITMAP) {
        win_dc *bitmap = bitmap_from_icon(got.icon);
        if (got.small_icon != got.icon)
            release_icon(got.small_icon, got.shared);
        release_icon(got.icon, got.shared);
        if (!bitmap)
            return 4099;
        entry->bitmap = bitmap;
        entry->bitmap_size = pack(win_dc_width(bitmap), win_dc_height(bitmap));
        entry->kinds |= KIND_BITMAP;
    } else {
        entry->icon = got.icon;
        entry->icon_size = pack(got.icon ? win_icon_width(got.icon) : kIconSize,
                                got.icon ? win_icon_height(got.icon) : kIconSize);
        if (version4())
            entry->small_icon = got.small_icon ? got.small_icon : got.icon;
        entry->kinds |= KIND_ICON | (got.shared ? KIND_SHARED : 0);
    }
    *result = entry;
    return 0;
}

int uiiczDrawNamed(ut_context *context, win_dc *dc, const ui_string *name, int x, int y)
{
    ui_application *app = gui::application(context);
    if (!app || !dc)
        return 1;
    ui_surface *surface = app->current_surface;
    bool printer = surface && surface->kind == 2;
    ui_icon_entry *entry = nullptr;
    if (int status = uiiczFindNamed(context, name, printer ? KIND_BITMAP : KIND_ICON | KIND_BITMAP, &entry);
        status != 0)
        return status;
    int32_t mode = app->gc ? app->gc->mode : 1;
    if ((entry->kinds & KIND_ICON) && entry->icon && !printer && (!surface || mode == 1)) {
        win_draw_icon(dc, x, y, entry->icon);
        return 0;
    }
    win_dc *temporary = nullptr;
    win_dc *source = entry->bitmap;
    if (!((entry->kinds & KIND_BITMAP) && source)) {
        if (!(temporary = bitmap_from_icon(entry->icon)))
            return 4099;
        source = temporary;
    }
    int sw = win_dc_width(source), sh = win_dc_height(source);
    int32_t across = 100, down = 100;
    printer_scale(context, surface, &across, &down);
    int width = sw * across / 100, height = sh * down / 100;
    if (!surface) {
        win_dc_stretch_blt(dc, x, y, width, height, source, 0, 0, sw, sh, SRCCOPY);
    } else if (gui::set_draw_mode(context, 1)) {
        win_dc_stretch_blt(dc, x, y, width, height, source, 0, 0, sw, sh, SRCPAINT);
        gui::set_draw_mode(context, 2);
        win_dc_stretch_blt(dc, x, y, width, height, source, 0, 0, sw, sh, SRCAND);
    } else {
        // other transfer modes have no operation of their own: they copy
        uint32_t rop = mode == 64 ? DSXN : mode == 128 ? SRCINVERT : SRCCOPY;
        win_dc_stretch_blt(dc, x, y, width, height, source, 0, 0, sw, sh, rop);
    }
    win_dc_destroy(temporary);
    return 0;
}

int uiicgs(ut_context *context, ui_surface *surface, const ui_string *name, int16_t *width, int16_t *height)
{
    ui_string copy{};
    if (int status = uizutStringImport(context, &copy, name); status != 0)
        return status;
    int32_t across = 100, down = 100;
    printer_scale(context, surface, &across, &down);
    bool printer = surface && surface->kind == 2;
    ui_icon_entry *entry = nullptr;
    int status = uiiczFindNamed(context, &copy, printer ? KIND_BITMAP : KIND_ICON | KIND_BITMAP, &entry);
    uizutStringFreeInternal(context, &copy);
    if (status != 0)
        return status;
    uint32_t size = (entry->kinds & KIND_BITMAP) ? entry->bitmap_size : entry->icon_size;
    if (width)
        *width = int16_t(int32_t(size & 0xFFFF) * across / 100);
    if (height)
        *height = int16_t(int32_t(size >> 16) * down / 100);
    return 0;
}

}  // extern "C"
