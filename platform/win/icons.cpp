// Icons, module icon and raw resources, and stretched block transfers of the headless window
// system. An icon keeps, per pixel, whether the raster shows through and the colour XORed in.
#include <atomic>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dc_internal.h"
#include "win_icon.h"

struct win_icon {
    int width = 0, height = 0;
    bool shared = false;
    std::vector<uint8_t> keep;       // 1: the raster shows through
    std::vector<uint32_t> colour;    // 0x00BBGGRR, XORed in
};

namespace {

std::atomic<size_t> g_icons{0};
std::mutex g_lock;

win_icon *new_icon(int width, int height)
{
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return nullptr;
    auto *icon = new win_icon;
    icon->width = width;
    icon->height = height;
    icon->keep.assign(size_t(width) * height, 1);
    icon->colour.assign(size_t(width) * height, 0);
    ++g_icons;
    return icon;
}

win_icon *copy_icon(const win_icon *icon, int width, int height)
{
    if (width <= 0 || height <= 0) {
        width = icon->width;
        height = icon->height;
    }
    win_icon *copy = new_icon(width, height);
    if (!copy)
        return nullptr;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            size_t from = size_t(y * icon->height / height) * icon->width + x * icon->width / width;
            copy->keep[size_t(y) * width + x] = icon->keep[from];
            copy->colour[size_t(y) * width + x] = icon->colour[from];
        }
    return copy;
}

// The standard icons: a coloured sign on a transparent ground, each shape its own so that a
// drawing shows which one was taken.
win_icon *make_system_icon(int id)
{
    win_icon *icon = new_icon(32, 32);
    --g_icons;  // shared icons live as long as the process and are not counted
    icon->shared = true;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            int dx = x - 16, dy = y - 16;
            bool in = false;
            uint32_t colour = 0;
            switch (id) {
            case WIN_IDI_HAND: in = dx * dx + dy * dy < 196; colour = 0x0000FF; break;
            case WIN_IDI_EXCLAMATION: in = y >= 2 && y < 30 && 2 * (dx < 0 ? -dx : dx) <= y - 2; colour = 0x00FFFF; break;
            case WIN_IDI_QUESTION: in = dx * dx + dy * dy < 196; colour = 0xFF0000; break;
            case WIN_IDI_ASTERISK: in = dx * dx + dy * dy < 196 && dx * dx + dy * dy >= 64; colour = 0xFF8000; break;
            default: in = x >= 4 && x < 28 && y >= 4 && y < 28; colour = 0x808080; break;
            }
            if (in) {
                icon->keep[size_t(y) * 32 + x] = 0;
                icon->colour[size_t(y) * 32 + x] = colour;
            }
        }
    return icon;
}

// Resource names match in any case, as the platform's do.
std::string resource_key(const char *name)
{
    std::string key = name;
    for (char &c : key)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

std::map<std::pair<uint32_t, std::string>, win_icon *> &icon_resources()
{
    static std::map<std::pair<uint32_t, std::string>, win_icon *> resources;
    return resources;
}

std::map<std::pair<uint32_t, std::string>, std::vector<uint8_t>> &raw_resources()
{
    static std::map<std::pair<uint32_t, std::string>, std::vector<uint8_t>> resources;
    return resources;
}

// One bit of the ternary raster operation per combination of pattern, source and destination
// bits, applied to all 24 colour bits at once.
uint32_t ternary(unsigned code, uint32_t p, uint32_t s, uint32_t d)
{
    uint32_t result = 0;
    for (unsigned i = 0; i < 8; ++i)
        if (code & (1u << i))
            result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return result & 0xFFFFFF;
}

}  // namespace

extern "C" {

win_icon *win_icon_create_mono(int width, int height, const uint8_t *mask, const uint8_t *colour)
{
    if (width % 8 != 0 || !mask || !colour)
        return nullptr;
    win_icon *icon = new_icon(width, height);
    if (!icon)
        return nullptr;
    int row_bytes = width / 8;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            size_t byte = size_t(y) * row_bytes + x / 8;
            unsigned bit = 0x80u >> (x % 8);
            icon->keep[size_t(y) * width + x] = (mask[byte] & bit) ? 1 : 0;
            icon->colour[size_t(y) * width + x] = (colour[byte] & bit) ? 0xFFFFFF : 0;
        }
    return icon;
}

win_icon *win_icon_from_raster(const win_dc *raster, uint32_t transparent)
{
    if (!raster)
        return nullptr;
    win_icon *icon = new_icon(win_dc_width(raster), win_dc_height(raster));
    if (!icon)
        return nullptr;
    for (int y = 0; y < icon->height; ++y)
        for (int x = 0; x < icon->width; ++x) {
            uint32_t pixel = win_dc_get_pixel(raster, x, y);
            if (pixel != transparent) {
                icon->keep[size_t(y) * icon->width + x] = 0;
                icon->colour[size_t(y) * icon->width + x] = pixel;
            }
        }
    return icon;
}

void win_icon_destroy(win_icon *icon)
{
    if (!icon || icon->shared)
        return;
    --g_icons;
    delete icon;
}

int win_icon_width(const win_icon *icon) { return icon ? icon->width : 0; }
int win_icon_height(const win_icon *icon) { return icon ? icon->height : 0; }
int win_icon_is_shared(const win_icon *icon) { return icon && icon->shared; }
size_t win_icon_count(void) { return g_icons; }

void win_draw_icon(win_dc *dc, int x, int y, const win_icon *icon)
{
    if (!dc || !icon)
        return;
    for (int row = 0; row < icon->height; ++row)
        for (int col = 0; col < icon->width; ++col) {
            uint32_t d = win_dc_get_pixel(dc, x + col, y + row);
            if (d == 0xFFFFFFFF)
                continue;
            size_t at = size_t(row) * icon->width + col;
            uint32_t result = ((icon->keep[at] ? d : 0) ^ icon->colour[at]) & 0xFFFFFF;
            if (result != d)
                win_dc_set_pixel(dc, x + col, y + row, result);
        }
}

win_icon *win_load_system_icon(int id)
{
    static const int ids[] = {WIN_IDI_APPLICATION, WIN_IDI_HAND, WIN_IDI_QUESTION, WIN_IDI_EXCLAMATION,
                              WIN_IDI_ASTERISK};
    static std::unique_ptr<win_icon> icons[5];
    std::lock_guard<std::mutex> hold(g_lock);
    for (int i = 0; i < 5; ++i)
        if (ids[i] == id) {
            if (!icons[i])
                icons[i].reset(make_system_icon(id));
            return icons[i].get();
        }
    return nullptr;
}

int win_add_icon_resource(uint32_t module, const char *name, const win_icon *icon)
{
    if (!name)
        return 0;
    win_icon *copy = nullptr;
    if (icon && !(copy = copy_icon(icon, 0, 0)))
        return 0;
    std::lock_guard<std::mutex> hold(g_lock);
    auto found = icon_resources().find({module, resource_key(name)});
    if (found != icon_resources().end()) {
        win_icon_destroy(found->second);
        icon_resources().erase(found);
    }
    if (copy)
        icon_resources()[{module, resource_key(name)}] = copy;
    return 1;
}

win_icon *win_load_icon(uint32_t module, const char *name, int width, int height)
{
    if (!name)
        return nullptr;
    std::lock_guard<std::mutex> hold(g_lock);
    auto found = icon_resources().find({module, resource_key(name)});
    return found == icon_resources().end() ? nullptr : copy_icon(found->second, width, height);
}

int win_add_resource(uint32_t module, const char *type, const char *name, const void *data,
                     size_t size)
{
    if (!type || !name)
        return 0;
    std::string key = resource_key(type) + '\n' + resource_key(name);
    std::lock_guard<std::mutex> hold(g_lock);
    if (!data) {
        raw_resources().erase({module, key});
        return 1;
    }
    auto *bytes = static_cast<const uint8_t *>(data);
    raw_resources()[{module, key}].assign(bytes, bytes + size);
    return 1;
}

const void *win_find_resource(uint32_t module, const char *type, const char *name, size_t *size)
{
    if (!type || !name)
        return nullptr;
    std::lock_guard<std::mutex> hold(g_lock);
    auto found = raw_resources().find({module, resource_key(type) + '\n' + resource_key(name)});
    if (found == raw_resources().end())
        return nullptr;
    if (size)
        *size = found->second.size();
    return found->second.data();
}

void win_dc_stretch_blt(win_dc *dc, int x, int y, int width, int height, const win_dc *source, int sx,
                        int sy, int sw, int sh, uint32_t rop3)
{
    if (!dc || !source || width <= 0 || height <= 0 || sw <= 0 || sh <= 0)
        return;
    unsigned code = (rop3 >> 16) & 0xFF;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            uint32_t s = win_dc_get_pixel(source, sx + int(int64_t(col) * sw / width),
                                          sy + int(int64_t(row) * sh / height));
            if (s == 0xFFFFFFFF)
                continue;
            uint32_t d = win_dc_get_pixel(dc, x + col, y + row);
            if (d == 0xFFFFFFFF)
                continue;
            win_dc_set_pixel(dc, x + col, y + row, ternary(code, dc->brush_colour, s, d));
        }
}

}  // extern "C"
