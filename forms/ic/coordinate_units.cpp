// Coordinate conversions between form units, screen units, doubles and the interchange unit,
// with the unit table they rest on; positional bind numbering; the module version constants
// and the record-group chain's load helpers. Integer divisions round half away from zero and
// screen values clamp to 16 bits.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "ic_units.h"
#include "icrg.h"
#include "sif.h"

const ic_unit_row ic_unit_table[12] = {
    {0, 0}, {0, 0}, {0, 0}, {1, 1}, {12, 1}, {100, 254}, {3937, 100}, {1, 72}, {7920, 1}, {96, 1}, {0, 0}, {8192, 1},
};

namespace {

int64_t scale_of(const ic_coord_system *s) { return s->scale ? s->scale : 1; }

int64_t divide(int64_t n, int64_t d)
{
    if (d == 0) return n;
    if (d < 0) n = -n, d = -d;
    return n >= 0 ? (n + d / 2) / d : (n - d / 2) / d;
}

int64_t round_away(double v) { return int64_t(v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5)); }

int16_t clamp16(int64_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

bool name_start(unsigned char ch) { return std::isalpha(ch) || ch >= 0x80; }
bool name_char(unsigned char ch) { return std::isalnum(ch) || ch == '_' || ch == '$' || ch == '#' || ch >= 0x80; }

}  // namespace

const char *ic_coord_system_name(const ic_coord_system *s)
{
    if (s->character_cells) return "CHARACTER_CELL";
    switch (s->unit) {
    case IC_UNIT_PIXELS: return "PIXELS";
    case IC_UNIT_INCHES: return "INCHES";
    case IC_UNIT_CENTIMETERS: return "CENTIMETERS";
    case IC_UNIT_POINTS: return "POINTS";
    default: return nullptr;
    }
}

int32_t ic_coord_from_real(hicgc, const ic_coord_system *s, double value)
{
    return int32_t(std::floor(value * double(s->scale) + 0.5));
}

double ic_units_to_real(hicgc, const ic_coord_system *s, int32_t value) { return double(value) / double(scale_of(s)); }

int32_t ibfrun_digit_count(hicgc, const ic_coord_system *s)
{
    int64_t v = s->scale < 0 ? -int64_t(s->scale) : s->scale;
    int32_t digits = 1;
    while (v >= 10) v /= 10, ++digits;
    return digits;
}

int16_t ic_scale_coord(hicgc, const ic_coord_system *s, int32_t value, int32_t cell, int32_t factor,
                       int32_t resolution)
{
    int64_t g;
    if (s->character_cells) {
        if (s->no_scaling) return clamp16(value);
        if (s->unit == IC_UNIT_CHARACTER_CELLS) return clamp16(int64_t(cell) * value);
        g = int64_t(factor) * value;
    } else {
        if (s->no_scaling) return clamp16(round_away(double(value) / double(factor ? factor : 1)));
        g = value;
    }
    if (s->unit == IC_UNIT_CHARACTER_CELLS) return clamp16(divide(g * cell, scale_of(s)));
    if (s->unit >= 0 && s->unit < 12 && ic_unit_table[s->unit].numerator != 0) {
        const ic_unit_row &u = ic_unit_table[s->unit];
        return clamp16(divide(g * resolution * u.numerator, int64_t(u.denominator) * scale_of(s)));
    }
    return clamp16(g);
}

int32_t ic_unscale_coord(hicgc, const ic_coord_system *s, int16_t value, int32_t cell, int32_t factor,
                         int32_t resolution)
{
    if (s->no_scaling) {
        if (s->character_cells) return value;
        if (s->unit == IC_UNIT_CHARACTER_CELLS) return int32_t(int64_t(value) * scale_of(s));
        return int32_t(double(factor) / double(scale_of(s)) * value);
    }
    int64_t v = value;
    if (s->unit >= 0 && s->unit < 12 && ic_unit_table[s->unit].numerator != 0) {
        const ic_unit_row &u = ic_unit_table[s->unit];
        v = divide(v * u.denominator * scale_of(s), int64_t(resolution) * u.numerator);
    }
    if (!s->character_cells) return int32_t(v);
    const double by = s->unit == IC_UNIT_CHARACTER_CELLS ? double(cell) : double(factor) / double(scale_of(s));
    return int32_t(round_away(by ? double(v) / by : double(v)));
}

int32_t ic_scale_coord_ratio(hicgc, const ic_coord_system *s, int32_t value, int32_t cell, int32_t factor,
                             int32_t resolution)
{
    if (s->character_cells) {
        if (s->unit == IC_UNIT_CHARACTER_CELLS) return int32_t(divide(int64_t(cell) * 8192 * value, resolution));
        return int32_t(divide(int64_t(8192) * factor * value, scale_of(s) * resolution));
    }
    if (s->unit == IC_UNIT_CHARACTER_CELLS) return int32_t(divide(int64_t(cell) * 8192 * value, scale_of(s)));
    if (s->unit >= 12 || s->unit < 0) return value;
    int64_t num = ic_unit_table[s->unit].numerator, den = ic_unit_table[s->unit].denominator;
    if (num == 0) num = 1, den = resolution;
    return int32_t(round_away(double(value) * double(num) * 8192.0 / (double(scale_of(s)) * double(den ? den : 1))));
}

void *ic_alloc_cleared(hicgc, size_t size)
{
    if (size == 0) return nullptr;
    void *block = sif_alloc(size);
    if (block) std::memset(block, 0, size);
    return block;
}

void *ic_alloc_zeroed(hicgc c, size_t size) { return ic_alloc_cleared(c, size); }

void ic_free_if_set(hicgc, void *block)
{
    if (block) sif_free(block);
}

size_t ic_bind_name(hicgc, int32_t n, char *buffer) { return size_t(std::sprintf(buffer, ":%d", int(n))); }

int32_t ic_number_binds(hicgc c, char *text, size_t length, size_t capacity)
{
    std::string out;
    out.reserve(length + 8);
    int32_t next = 0;
    auto fail = [&](int32_t status) {
        if (capacity) text[0] = '\0';
        return status;
    };
    size_t i = 0;
    while (i < length) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch == ':' || ch == '&') {
            size_t j = i + 1;
            auto one_name = [&]() {
                if (j >= length || !name_start(static_cast<unsigned char>(text[j]))) return false;
                while (j < length && name_char(static_cast<unsigned char>(text[j]))) ++j;
                return true;
            };
            if (!one_name()) return fail(104);
            if (j < length && text[j] == '.') {
                ++j;
                if (!one_name()) return fail(104);
            }
            char number[16];
            out.append(number, ic_bind_name(c, ++next, number));
            i = j;
        } else if (ch == '\'' || ch == '"') {
            const char *close = static_cast<const char *>(std::memchr(text + i + 1, ch, length - i - 1));
            if (!close) return fail(119);
            const size_t end = size_t(close - text) + 1;
            out.append(text + i, end - i);
            i = end;
        } else if (ch == '/' && i + 1 < length && text[i + 1] == '*') {
            size_t j = i + 2;
            while (j + 1 < length && !(text[j] == '*' && text[j + 1] == '/')) ++j;
            i = j + 1 < length ? j + 2 : length;
        } else if (std::isspace(ch)) {
            while (i < length && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
            if (!out.empty() && out.back() != ' ') out.push_back(' ');
        } else {
            out.push_back(char(ch));
            ++i;
        }
    }
    if (out.size() + 1 > capacity) return fail(7);
    std::memcpy(text, out.data(), out.size());
    text[out.size()] = '\0';
    return 0;
}

int32_t ic_window_layout_version() { return 142; }
int32_t ic_value_127() { return 127; }
int32_t ic_threshold_141() { return 141; }

int32_t ic_relocate_object_chain(hicgc c, icrg_group *chain, void *const *segments)
{
    auto resolve = [&](const void *stored) -> void * {
        const uint32_t word = uint32_t(reinterpret_cast<uintptr_t>(stored));
        if (word == 0) return nullptr;
        return static_cast<uint8_t *>(segments[word & 0xFF]) + (word >> 8);
    };
    for (icrg_group *g = chain; g; g = g->next) {
        g->next = static_cast<icrg_group *>(resolve(g->next));
        g->name = static_cast<char *>(resolve(g->name));
        g->query = static_cast<char *>(resolve(g->query));
        g->columns = static_cast<icrg_column *>(resolve(g->columns));
        g->flags |= ICRG_SHARED;
        g->row_cache = nullptr;  // what a stored record holds there means nothing here
        if (g->columns) icrg_relocate_columns(c, segments, g->columns);
    }
    return 0;
}

int32_t ic_reset_object_chain(hicgc c, icrg_group *chain, void *const *segments)
{
    for (icrg_group *g = chain; g; g = g->next) {
        if (icrg_reset_columns(c, segments, g->columns) != 0) break;
        g->query_state = nullptr;
    }
    return 0;
}
