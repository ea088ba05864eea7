// Toolkit strings as the composite controls keep them: every text is the string's own copy
// from the application allocator, ends with a zero byte and has its true length recorded,
// never -1. Also the version query of the composite controls.
//
// Entry points: ucstrdup, ucstrcopy, ucstrappend, ucstrclear, ucstrfree, ucqv.
#include <cstring>

#include "quorvel_controls.h"

namespace {

// A length of -1 stands for a zero-terminated text; a null text is empty whatever its length.
int32_t measured(const ui_string *s)
{
    if (!s || !s->text)
        return 0;
    return s->length == -1 ? int32_t(std::strlen(s->text)) : (s->length < 0 ? 0 : s->length);
}

}  // namespace

extern "C" {

void ucqv(ut_context *, uint16_t *a, uint16_t *b, uint16_t *c, uint16_t *d, uint16_t *e, uint16_t *f)
{
    const uint16_t version[6] = {2, 3, 6, 0, 0, 0};
    uint16_t *out[6] = {a, b, c, d, e, f};
    for (int i = 0; i < 6; ++i)
        if (out[i])
            *out[i] = version[i];
}

ui_string *ucstrdup(ut_context *ctx, const ui_string *source)
{
    auto *record = static_cast<ui_string *>(uiapcal(ctx, sizeof(ui_string)));
    if (!record)
        return nullptr;
    *record = ui_string{nullptr, 0, source ? source->charset : 0};
    if (ucstrcopy(ctx, record, source) != 0) {
        uiapcfr(ctx, record);
        return nullptr;
    }
    return record;
}

int32_t ucstrcopy(ut_context *ctx, ui_string *destination, const ui_string *source)
{
    const int32_t n = measured(source);
    auto *text = static_cast<char *>(uiapcal(ctx, size_t(n) + 1));
    destination->text = text;
    if (!text)
        return 13;
    if (n)
        std::memcpy(text, source->text, size_t(n));
    text[n] = 0;
    destination->length = n;
    destination->charset = source ? source->charset : 0;
    return 0;
}

int32_t ucstrappend(ut_context *ctx, ui_string *destination, const ui_string *source)
{
    if (!destination->text)
        return ucstrcopy(ctx, destination, source);
    const int32_t d = measured(destination), n = measured(source);
    auto *text = static_cast<char *>(uiapcrl(ctx, destination->text, size_t(d) + size_t(n) + 1));
    if (!text)
        return 13;
    if (n)
        std::memcpy(text + d, source->text, size_t(n));
    text[d + n] = 0;
    destination->text = text;
    destination->length = d + n;
    return 0;
}

void ucstrclear(ut_context *ctx, ui_string *string)
{
    if (string->text)
        uiapcfr(ctx, string->text);
    string->text = nullptr;
    string->length = 0;
}

void ucstrfree(ut_context *ctx, ui_string *string)
{
    if (!string)
        return;
    if (string->text)
        uiapcfr(ctx, string->text);
    uiapcfr(ctx, string);
}

}  // extern "C"
