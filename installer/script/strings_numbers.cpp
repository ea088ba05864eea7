// Script strings (a cell holding its text cell and an optional second text) and script numbers
// (a cell holding one unsigned 32-bit count). Numbers never wrap: a sum, difference, product or
// quotient that leaves 0..4294967295, or a division by zero, yields no number.
#include "pendrax_internal.h"

#include <cstdio>

using namespace pendrax;

namespace {

// A string's payload sits 4 bytes into its cell, so its two text pointers are moved with memcpy.
constexpr uint32_t kStringPayload = 2 * sizeof(char *);

char *text_at(void *string, int slot)
{
    char *text;
    std::memcpy(&text, static_cast<char *>(string) + slot * sizeof(char *), sizeof text);
    return text;
}

void set_text(void *string, int slot, char *text)
{
    std::memcpy(static_cast<char *>(string) + slot * sizeof(char *), &text, sizeof text);
}

// A text cell for `total` characters, starting with `length` of them from `text`.
char *text_cell(yvmmctx *context, const char *text, size_t length, size_t total)
{
    // Three bytes beyond the terminator leave room for an appended backslash.
    if (total > 65527)
        return nullptr;
    auto *cell = static_cast<char *>(yvmhml(context, uint32_t(total + 4), "text"));
    if (!cell)
        return nullptr;
    std::memcpy(cell, text, length);
    cell[length] = '\0';
    return cell;
}

void *string_of(yvmmctx *context, const char *first, size_t first_length, const char *second,
                size_t second_length)
{
    if (!usable(context) || first_length + second_length > 65527)
        return nullptr;
    void *string = yvmhml(context, kStringPayload, "string");
    if (!string)
        return nullptr;
    char *text = text_cell(context, first, first_length, first_length + second_length);
    if (!text) {
        yvmhfr(context, string);
        return nullptr;
    }
    std::memcpy(text + first_length, second, second_length);
    text[first_length + second_length] = '\0';
    set_text(string, 0, text);
    set_text(string, 1, nullptr);
    return yvmhtg1(context, YVVL_STRING, string, 0);
}


void *number_of(yvmmctx *context, uint64_t value)
{
    if (!usable(context) || value > UINT32_MAX)
        return nullptr;
    void *number = yvmhml(context, 4, "number");
    if (!number)
        return nullptr;
    uint32_t word = uint32_t(value);
    std::memcpy(number, &word, 4);
    return yvmhtg1(context, YVVL_NUMBER, number, 0);
}

bool read_number(void *number, uint32_t &value)
{
    if (is_immediate(number))
        return false;
    std::memcpy(&value, number, 4);
    return true;
}

}  // namespace

extern "C" {

void *yvsgmk(yvmmctx *context, const char *text)
{
    if (!text)
        text = "";
    return string_of(context, text, std::strlen(text), "", 0);
}

void *yvsgcp(yvmmctx *context, void *string)
{
    if (is_immediate(string) || !text_at(string, 0))
        return nullptr;
    return yvsgmk(context, text_at(string, 0));
}

void *yvsgct(yvmmctx *context, void *first, void *second)
{
    if (is_immediate(first) || is_immediate(second))
        return nullptr;
    const char *a = text_at(first, 0), *b = text_at(second, 0);
    return string_of(context, a, std::strlen(a), b, std::strlen(b));
}

void yvsgds(yvmmctx *context, void *string)
{
    if (is_immediate(string) || !usable(context))
        return;
    yvmhfr(context, text_at(string, 0));
    yvmhfr(context, text_at(string, 1));
    yvmhfr(context, string);
}

const char *yvsgrd(yvmmctx *, void *string)
{
    return is_immediate(string) ? nullptr : text_at(string, 0);
}

void yvsgrl(yvmmctx *, void *) {}

uint32_t yvsghs(yvmmctx *context, void *string, uint32_t buckets)
{
    uint32_t hash = 0;
    if (const char *text = yvsgrd(context, string))
        for (; *text; ++text)
            hash = hash * 31 + (unsigned char)fold(*text);
    return buckets ? hash % buckets : hash;
}

int32_t yvsgsm(yvmmctx *context, void *first, void *second)
{
    const char *a = yvsgrd(context, first), *b = yvsgrd(context, second);
    if (!a || !b)
        return a == b;
    for (; fold(*a) == fold(*b); ++a, ++b)
        if (!*a)
            return 1;
    return 0;
}

int32_t yvsggr(yvmmctx *context, void *first, void *second)
{
    const char *a = yvsgrd(context, first), *b = yvsgrd(context, second);
    if (!a || !b)
        return a && !b;
    for (; fold(*a) == fold(*b) && *a; ++a, ++b) {
    }
    return (unsigned char)fold(*a) > (unsigned char)fold(*b);
}

void *yvnmmk(yvmmctx *context, uint32_t value) { return number_of(context, value); }

void *yvnmps(yvmmctx *context, const char *text)
{
    uint32_t value = 0;
    if (!text || !yvtxp4(text, &value))
        return nullptr;
    return number_of(context, value);
}

void *yvnmcp(yvmmctx *context, void *number)
{
    uint32_t value;
    return read_number(number, value) ? number_of(context, value) : nullptr;
}

void yvnmds(yvmmctx *context, void *number)
{
    if (!is_immediate(number))
        yvmhfr(context, number);
}

const uint32_t *yvnmrd(yvmmctx *, void *number)
{
    return is_immediate(number) ? nullptr : static_cast<const uint32_t *>(number);
}

void yvnmrl(yvmmctx *, void *) {}

void *yvnmpl(yvmmctx *context, void *first, void *second)
{
    uint32_t a, b;
    if (!read_number(first, a) || !read_number(second, b))
        return nullptr;
    return number_of(context, uint64_t(a) + b);
}

void *yvnmmi(yvmmctx *context, void *first, void *second)
{
    uint32_t a, b;
    if (!read_number(first, a) || !read_number(second, b) || b > a)
        return nullptr;
    return number_of(context, a - b);
}

void *yvnmmu(yvmmctx *context, void *first, void *second)
{
    uint32_t a, b;
    if (!read_number(first, a) || !read_number(second, b))
        return nullptr;
    return number_of(context, uint64_t(a) * b);
}

void *yvnmdv(yvmmctx *context, void *first, void *second)
{
    uint32_t a, b;
    if (!read_number(first, a) || !read_number(second, b) || b == 0)
        return nullptr;
    return number_of(context, a / b);
}

void *yvnman(yvmmctx *context, void *first, void *second)
{
    uint32_t a, b;
    return read_number(first, a) && read_number(second, b) ? number_of(context, a & b) : nullptr;
}

void *yvnmor(yvmmctx *context, void *first, void *second)
{
    uint32_t a, b;
    return read_number(first, a) && read_number(second, b) ? number_of(context, a | b) : nullptr;
}

void *yvnmxo(yvmmctx *context, void *first, void *second)
{
    uint32_t a, b;
    return read_number(first, a) && read_number(second, b) ? number_of(context, a ^ b) : nullptr;
}

int32_t yvnmzr(yvmmctx *context, void *number)
{
    uint32_t a;
    return usable(context) && read_number(number, a) && a == 0;
}

int32_t yvnmeq(yvmmctx *context, void *first, void *second)
{
    uint32_t a, b;
    if (!usable(context))
        return 0;
    return first == second || (read_number(first, a) && read_number(second, b) && a == b);
}

int32_t yvnmle(yvmmctx *context, void *first, void *second)
{
    uint32_t a, b;
    return usable(context) && first != second && read_number(first, a) && read_number(second, b) && a < b;
}

int32_t yvnmgr(yvmmctx *context, void *first, void *second)
{
    return yvnmle(context, second, first);
}

uint32_t yvnmup(yvmmctx *context, void *number, char *buffer, int32_t scale, const char *m_suffix,
                const char *k_suffix)
{
    uint32_t value;
    if (!usable(context) || !read_number(number, value)) {
        std::strcpy(buffer, "%NMVD%");
        return 6;
    }
    int length;
    if (scale && value > 16777216)
        length = std::snprintf(buffer, 2049, "%u%s", value / 1048576, m_suffix ? m_suffix : "");
    else if (scale && value >= 16385)
        length = std::snprintf(buffer, 2049, "%u%s", value / 1024, k_suffix ? k_suffix : "");
    else
        length = std::snprintf(buffer, 2049, "%u", value);
    return uint32_t(length);
}

void *yvnm2s(yvmmctx *context, void *number, int32_t scale, const char *m_suffix, const char *k_suffix)
{
    char buffer[2049];
    yvnmup(context, number, buffer, scale, m_suffix, k_suffix);
    return yvsgmk(context, buffer);
}

}  // extern "C"
