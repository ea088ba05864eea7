// The security-label calls of a system that keeps no labels: comparisons are false and
// bounds leave the caller's result as it was, each reporting success. Labels still have a
// text form and a stored form, so that the conversions between them work: the label
// context opened over the session's label area converts one into the other, with or without
// a compiled format.
// Entry points: szlcmp, szlglb, szllub, szlgul, lmzini, lmzstme, lmzpsf, lmzprs, lmzfmt, lmzcls.
#include "kernel_services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

enum { LEVEL_LIMIT = 255, COMPARTMENTS = 8 * (LMZ_LABEL_SIZE - 1), FORMAT_ITEMS = LMZ_FORMAT_SIZE - 1 };

int fail(lmz_context *c, uint32_t error)
{
    c->error = error;
    return 0;
}

int ready(lmz_context *c)
{
    if (!c->open || !c->initialised || !c->work)
        return fail(c, LMZ_ERR_CLOSED);
    c->error = 0;
    return 1;
}

bool separator(char c) { return std::strchr(" :,;/-._", c) && c != 0; }

// Whether a text written by the format reads back as it was: the level and the compartment
// list must be kept apart by a separator other than a blank or a comma (which the list would
// take for its own), and no comma may follow the list.
bool readable(const uint8_t *items, uint32_t n)
{
    int32_t level = -1, list = -1;
    for (uint32_t i = 0; i < n; ++i) {
        if (items[i] == 'L')
            level = static_cast<int32_t>(i);
        if (items[i] == 'C')
            list = static_cast<int32_t>(i);
    }
    if (list >= 0) {
        uint32_t next = static_cast<uint32_t>(list) + 1;
        while (next < n && items[next] == ' ')
            ++next;
        if (next < n && items[next] == ',')
            return false;
    }
    if (level < 0 || list < 0)
        return true;
    for (int32_t i = std::min(level, list) + 1; i < std::max(level, list); ++i)
        if (items[i] != ' ' && items[i] != ',')
            return true;
    return false;
}

// Reads the text a position at a time; every read skips the blanks before it.
struct reader {
    const char *text;
    uint32_t length, at = 0;
    void blanks()
    {
        while (at < length && text[at] == ' ')
            ++at;
    }
    bool digit()
    {
        blanks();
        return at < length && text[at] >= '0' && text[at] <= '9';
    }
    bool number(uint32_t limit, uint32_t &value)
    {
        if (!digit())
            return false;
        value = 0;
        while (at < length && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + static_cast<uint32_t>(text[at++] - '0');
            if (value > limit)
                return false;
        }
        return true;
    }
    bool take(char c)
    {
        blanks();
        if (at < length && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    bool end()
    {
        blanks();
        return at == length;
    }
    // A compartment list: numbers separated by ",", possibly none.
    bool compartments(uint8_t *label)
    {
        if (!digit())
            return true;
        do {
            uint32_t k;
            if (!number(COMPARTMENTS - 1, k))
                return false;
            label[1 + k / 8] = static_cast<uint8_t>(label[1 + k / 8] | 1u << (k % 8));
        } while (take(','));
        return true;
    }
};

// Appends to the work area; false when the text would not fit it.
struct writer {
    char *out;
    uint32_t length = 0;
    bool put(const char *text, uint32_t n)
    {
        if (n > LMZ_WORK_SIZE - length)
            return false;
        std::memcpy(out + length, text, n);
        length += n;
        return true;
    }
    bool level(const uint8_t *label)
    {
        char t[4];
        return put(t, static_cast<uint32_t>(std::snprintf(t, sizeof t, "%u", label[0])));
    }
    bool compartments(const uint8_t *label)
    {
        bool first = true;
        for (uint32_t k = 0; k < COMPARTMENTS; ++k) {
            if (!(label[1 + k / 8] & 1u << (k % 8)))
                continue;
            char t[8];
            const int n = std::snprintf(t, sizeof t, first ? "%u" : ",%u", k);
            if (!put(t, static_cast<uint32_t>(n)))
                return false;
            first = false;
        }
        return true;
    }
};

bool any_compartment(const uint8_t *label)
{
    for (int i = 1; i < LMZ_LABEL_SIZE; ++i)
        if (label[i])
            return true;
    return false;
}

} // namespace

extern "C" {

int szlcmp(uint32_t *status, const void *, const void *, int, uint8_t *result)
{
    *status = 0;
    *result = 0;
    return 1;
}

int szlglb(uint32_t *status, const void *, const void *, void *)
{
    *status = 0;
    return 1;
}

int szllub(uint32_t *status, const void *, const void *, void *)
{
    *status = 0;
    return 1;
}

int szlgul(lmz_context *c)
{
    if (!c)
        return 0;
    c->open = 1;
    c->error = 0;
    return 1;
}

int lmzini(lmz_context *c, lmz_allocate_fn allocate, lmz_free_fn release, void *routine_context)
{
    if (!c)
        return 0;
    if (!c->open)
        return fail(c, LMZ_ERR_CLOSED);
    if (!lmzstme(c, allocate, release, routine_context))
        return 0;
    if (!c->work) {
        c->work = static_cast<char *>(allocate(routine_context, LMZ_WORK_SIZE));
        if (!c->work)
            return fail(c, LMZ_ERR_MEMORY);
    }
    c->initialised = 1;
    return 1;
}

int lmzstme(lmz_context *c, lmz_allocate_fn allocate, lmz_free_fn release, void *routine_context)
{
    if (!c)
        return 0;
    if (!allocate || !release)
        return fail(c, LMZ_ERR_MEMORY);
    c->allocate = allocate;
    c->release = release;
    c->routine_context = routine_context;
    c->error = 0;
    return 1;
}

int lmzpsf(lmz_context *c, const char *format, uint32_t length, uint8_t compiled[LMZ_FORMAT_SIZE])
{
    if (!c)
        return 0;
    if (!ready(c))
        return 0;
    std::memset(compiled, 0, LMZ_FORMAT_SIZE);
    bool level = false, list = false;
    uint32_t n = 0;
    for (uint32_t i = 0; i < length; ++i) {
        char item = format[i];
        if (item == 'l' || item == 'c')
            item = static_cast<char>(item - 'a' + 'A');
        bool &seen = item == 'L' ? level : list;
        if (item == 'L' || item == 'C') {
            if (seen)
                return fail(c, LMZ_ERR_FORMAT);
            seen = true;
        } else if (!separator(item)) {
            return fail(c, LMZ_ERR_FORMAT);
        }
        if (n == FORMAT_ITEMS)
            return fail(c, LMZ_ERR_FORMAT);
        compiled[1 + n++] = static_cast<uint8_t>(item);
    }
    if (n == 0 || !readable(compiled + 1, n))
        return fail(c, LMZ_ERR_FORMAT);
    compiled[0] = static_cast<uint8_t>(n);
    return 1;
}

int lmzprs(lmz_context *c, const char *text, uint32_t length, const uint8_t *format, uint8_t label[LMZ_LABEL_SIZE])
{
    if (!c)
        return 0;
    if (!ready(c))
        return 0;
    uint8_t parsed[LMZ_LABEL_SIZE] = {};
    reader r{text, length};
    uint32_t level = 0;
    bool ok = true;
    if (!format) {
        ok = r.number(LEVEL_LIMIT, level) && (r.end() || (r.take(':') && r.compartments(parsed)));
    } else {
        if (format[0] == 0 || format[0] > FORMAT_ITEMS)
            return fail(c, LMZ_ERR_FORMAT);
        for (uint32_t i = 1; ok && i <= format[0]; ++i) {
            const char item = static_cast<char>(format[i]);
            if (item == 'L')
                ok = r.number(LEVEL_LIMIT, level);
            else if (item == 'C')
                ok = r.compartments(parsed);
            else if (item != ' ')
                ok = r.take(item);
        }
    }
    if (!ok || !r.end())
        return fail(c, LMZ_ERR_TEXT);
    parsed[0] = static_cast<uint8_t>(level);
    std::memcpy(label, parsed, LMZ_LABEL_SIZE);
    return 1;
}

int lmzfmt(lmz_context *c, const uint8_t label[LMZ_LABEL_SIZE], const uint8_t *format, char *buffer, uint32_t size,
           uint32_t *length)
{
    if (!c)
        return 0;
    if (!ready(c))
        return 0;
    writer w{c->work};
    bool ok = true;
    if (!format) {
        ok = w.level(label) && (!any_compartment(label) || (w.put(":", 1) && w.compartments(label)));
    } else {
        if (format[0] == 0 || format[0] > FORMAT_ITEMS)
            return fail(c, LMZ_ERR_FORMAT);
        for (uint32_t i = 1; ok && i <= format[0]; ++i) {
            const char item = static_cast<char>(format[i]);
            ok = item == 'L' ? w.level(label) : item == 'C' ? w.compartments(label) : w.put(&item, 1);
        }
    }
    if (!ok || w.length > size)
        return fail(c, LMZ_ERR_ROOM);
    std::memcpy(buffer, c->work, w.length);
    *length = w.length;
    return 1;
}

int lmzcls(lmz_context *c)
{
    if (!c)
        return 0;
    if (c->work && c->release)
        c->release(c->routine_context, c->work);
    c->work = nullptr;
    c->initialised = 0;
    c->open = 0;
    c->error = 0;
    return 1;
}

} // extern "C"
