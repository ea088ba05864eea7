// Script strings (a cell holding its text cell and an optional second text) and script numbers
// (a cell holding one unsigned 32-bit count). Numbers never wrap: a sum, difference, product or
// quotient that leaves 0..4294967295, or a division by zero, yields no number.
#include "pendrax_internal.h"

#include <cstdio>
#include <string>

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

void *yvsgmy(yvmmctx *context, const char *text, const char *second)
{
    void *string = yvsgmk(context, text);
    if (!string)
        return nullptr;
    if (!second)
        second = "";
    char *cell = text_cell(context, second, std::strlen(second), std::strlen(second));
    if (!cell) {
        yvsgds(context, string);
        return nullptr;
    }
    set_text(string, 1, cell);
    return string;
}

const char *yvsgdy(yvmmctx *, void *string)
{
    return is_immediate(string) ? nullptr : text_at(string, 1);
}

void yvsgly(yvmmctx *, void *) {}

uint32_t yvsgln(yvmmctx *, void *string)
{
    return is_immediate(string) ? 0 : uint32_t(std::strlen(text_at(string, 0)));
}

int32_t yvsgnl(yvmmctx *, void *string)
{
    return !is_immediate(string) && text_at(string, 0)[0] == '\0';
}

void yvsgpt(yvmmctx *context, void *string)
{
    if (usable(context) && !is_immediate(string))
        yvsdpt(text_at(string, 0));
}

void yvsgdr(yvmmctx *context, void *string)
{
    if (usable(context) && !is_immediate(string))
        yvsddr(text_at(string, 0));
}

int32_t yvsgdm(yvmmctx *, void *first, void *second)
{
    if (first == second)
        return !is_immediate(first);
    if (is_immediate(first) || is_immediate(second) || !text_at(first, 1) || !text_at(second, 1))
        return 0;
    return yvtxsm(text_at(first, 1), text_at(second, 1), 65535);
}

int32_t yvsgcn(yvmmctx *, void *first, void *second)
{
    if (is_immediate(first) || is_immediate(second))
        return 0;
    return first == second || yvtxcn(text_at(first, 0), text_at(second, 0));
}

int32_t yvsgle(yvmmctx *context, void *first, void *second)
{
    return first != second && yvsggr(context, second, first) && !is_immediate(first);
}

int32_t yvsgvl(yvmmctx *, void *first, void *second, int32_t count)
{
    if (first == second || is_immediate(first) || is_immediate(second))
        return 0;
    return yvtxvl(text_at(first, 0), text_at(second, 0), count);
}

int32_t yvsgvg(yvmmctx *, void *first, void *second, int32_t count)
{
    if (first == second || is_immediate(first) || is_immediate(second))
        return 0;
    return yvtxvg(text_at(first, 0), text_at(second, 0), count);
}

int32_t yvsgvs(yvmmctx *, void *first, void *second, int32_t count)
{
    if (first == second)
        return !is_immediate(first);
    if (is_immediate(first) || is_immediate(second))
        return 0;
    return yvtxvs(text_at(first, 0), text_at(second, 0), count);
}

int32_t yvsgro(yvmmctx *context, void *subject, void *pattern, void *replacement, void **out)
{
    if (!usable(context) || is_immediate(subject) || is_immediate(pattern) || is_immediate(replacement))
        return 5;
    const char *text = text_at(subject, 0), *from = text_at(pattern, 0), *to = text_at(replacement, 0);
    size_t from_length = std::strlen(from), to_length = std::strlen(to), length = std::strlen(text);
    size_t count = 0;
    if (from_length)
        for (size_t at = 0; at + from_length <= length;) {
            if (yvtxsm(text + at, from, uint16_t(from_length))) {
                ++count;
                at += from_length;
            } else {
                ++at;
            }
        }
    if (count == 0) {
        *out = yvsgcp(context, subject);
        return *out ? 0 : 5;
    }
    // The estimate adds the difference without its sign whether the text grows or shrinks, so
    // it never falls short; it is kept in a wide count so that no sum can wrap round.
    uint64_t difference = to_length > from_length ? to_length - from_length : from_length - to_length;
    uint64_t estimate = uint64_t(length) + uint64_t(count) * difference;
    if (estimate > 2048)
        return 4;
    std::string result;
    result.reserve(size_t(estimate));
    for (size_t at = 0; at < length;) {
        if (from_length && at + from_length <= length && yvtxsm(text + at, from, uint16_t(from_length))) {
            result.append(to, to_length);
            at += from_length;
        } else {
            result += text[at++];
        }
    }
    void *made = yvsgmk(context, result.c_str());
    if (!made)
        return 5;
    *out = made;
    return 0;
}

uint32_t yvsgwd(yvmmctx *context, void *string, uint32_t flags)
{
    if (!usable(context) || is_immediate(string))
        return 0;
    return yvsgln(context, string) + ((flags & 1) ? 2 : 0);
}

int32_t yvsgwr(yvmmctx *context, yvflstream *stream, void *string, uint32_t width, uint32_t flags)
{
    if (!usable(context))
        return 5;
    if (!is_immediate(string)) {
        int32_t status = (flags & 1) ? yvflpc(stream, '"') : 0;
        if (!status)
            status = yvflpt(stream, text_at(string, 0));
        if (!status && (flags & 1))
            status = yvflpc(stream, '"');
        if (status)
            return status;
    }
    for (uint32_t written = yvsgwd(context, string, flags); written < width; ++written)
        if (int32_t status = yvflpw(stream))
            return status;
    return 0;
}

uint32_t yvsgup(yvmmctx *, void *string, char *buffer)
{
    const char *text = is_immediate(string) ? "%SGVD%" : text_at(string, 0);
    size_t length = std::strlen(text);
    std::memcpy(buffer, text, length + 1);
    return uint32_t(length);
}

// A system product: the one string naming the volume a product lives on.
void *yvspmk(yvmmctx *context, void *string)
{
    if (!usable(context))
        return nullptr;
    void *product = yvmhml(context, sizeof(void *), "system product");
    if (product)
        std::memcpy(product, &string, sizeof string);
    return product;
}

void *yvspfgv(yvmmctx *, void *product)
{
    void *string = nullptr;
    if (!is_immediate(product))
        std::memcpy(&string, product, sizeof string);
    return string;
}

void *yvspcp(yvmmctx *context, void *, void *product)
{
    if (is_immediate(product))
        return nullptr;
    void *copy = yvsgcp(context, yvspfgv(context, product));
    void *made = copy ? yvspmk(context, copy) : nullptr;
    if (!made)
        yvsgds(context, copy);
    return made;
}

void yvspds(yvmmctx *context, void *product)
{
    if (is_immediate(product) || !usable(context))
        return;
    yvsgds(context, yvspfgv(context, product));
    yvmhfr(context, product);
}

uint32_t yvspwl(yvmmctx *context, void *product, uint32_t *slot, uint32_t flags)
{
    if (is_immediate(product))
        return 0;
    *slot = yvsgwd(context, yvspfgv(context, product), flags);
    return *slot;
}

int32_t yvspwr(yvmmctx *context, yvflstream *stream, void *product, const uint32_t *slot, uint32_t flags)
{
    if (is_immediate(product))
        return 0;
    return yvsgwr(context, stream, yvspfgv(context, product), *slot, flags);
}

void yvsphl(yvmmctx *, uint32_t *slot) { *slot = 6; }

int32_t yvsphw(yvmmctx *, yvflstream *stream, const uint32_t *slot)
{
    int32_t status = yvflpt(stream, "Volume");
    for (uint32_t written = 6; !status && written < *slot; ++written)
        status = yvflpw(stream);
    return status;
}

uint32_t yvnmwd(yvmmctx *context, void *number, uint32_t flags)
{
    uint32_t value;
    if (!usable(context) || !read_number(number, value))
        return 0;
    uint32_t digits = yvubd4(value);
    return (flags & 2) && digits < 2 ? 2 : digits;
}

int32_t yvnmwr(yvmmctx *context, yvflstream *stream, void *number, uint32_t width, uint32_t flags)
{
    if (!usable(context))
        return 5;
    for (uint32_t written = yvnmwd(context, number, flags); written < width; ++written)
        if (int32_t status = yvflpw(stream))
            return status;
    uint32_t value;
    if (!read_number(number, value))
        return 0;
    if ((flags & 2) && value < 10)
        if (int32_t status = yvflpc(stream, '0'))
            return status;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", value);
    return yvflpt(stream, digits);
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
