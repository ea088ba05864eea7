// Lengths in the editor's dialogs: the factors of the unit a radio button names (inch,
// centimetre, point or the pane's custom unit), a length or a ratio shown in a text field as a
// whole number or a real, and a number read back from a field. Numbers go to and from text
// through the core library's number routines, so that a field shows what the rest of the
// system prints.
//
//   vgibgu   unit factors of a unit button (horizontal, vertical, mean: numerator, denominator)
//   vgibsv   shows numerator / denominator
//   vgibsd   shows a length in drawing units in a unit
//   vgibso   shows a number in the core library's form
//   vgibgv   reads a field as a single-precision number, checked
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core.h"
#include "hfk_objects.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "rem_ui.h"
#include "vgi_dialogs.h"
#include "vgi_document.h"

namespace {

// The number's text the core library reads back as the same single-precision value, in the
// fewest significant digits.
void shortest_text(float value, char out[32]) {
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(out, 32, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(out, nullptr) == value)
            return;
    }
}

vg_status show_real(graphics_context *ctx, ui_view *field, float value) {
    char text[32];
    shortest_text(value, text);
    uint8_t number[CORE_NUMBER_SIZE];
    size_t length = 0, consumed = 0;
    if (core_text_to_number(text, std::strlen(text), number, &length, &consumed) != CORE_OK)
        return VGI_NOT_A_NUMBER;
    return vgibso(ctx, field, number, length);
}

vg_status show_whole(graphics_context *ctx, ui_view *field, int64_t value) {
    uint8_t number[CORE_NUMBER_SIZE];
    size_t length = 0;
    if (value >= INT32_MIN && value <= INT32_MAX) {
        core_number_from_int32(static_cast<int32_t>(value), number, &length);
    } else {
        char text[32];
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
        size_t consumed = 0;
        if (core_text_to_number(text, std::strlen(text), number, &length, &consumed) != CORE_OK)
            return VGI_NOT_A_NUMBER;
    }
    return vgibso(ctx, field, number, length);
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

} // namespace

extern "C" vg_status vgibgu(graphics_context *ctx, void *view_object, ui_view *unit_button, int32_t factors[6]) {
    for (int i = 0; i < 6; ++i)
        factors[i] = 1;
    ut_context *tk = ctx->toolkit;
    auto *view = static_cast<ui_view *>(view_object);
    ui_window *window = view ? uivwgw(tk, view) : nullptr;
    vgi_document *doc = window ? vgidgew(tk, window) : nullptr;
    if (!doc)
        return VGI_NO_DOCUMENT;
    const int32_t h = ctx->units_per_inch_x, v = ctx->units_per_inch_y;
    char name[40] = "";
    if (unit_button)
        remuvgn(tk, unit_button, name);
    switch (name[0] ? name[1] : '\0') {
    case 'c': {
        const auto *lv =
            doc->current_pane ? static_cast<const vgi_layout_view *>(uivrgi(doc->current_pane)) : nullptr;
        if (!lv)
            return VGI_UNKNOWN_UNIT;
        factors[0] = lv->custom_h_numerator * h;
        factors[1] = lv->custom_h_denominator;
        factors[2] = lv->custom_v_numerator * v;
        factors[3] = lv->custom_v_denominator;
        break;
    }
    case 'i':
        factors[0] = h, factors[1] = 1, factors[2] = v, factors[3] = 1;
        break;
    case 'm':
        factors[0] = h * 100, factors[1] = 254, factors[2] = v * 100, factors[3] = 254;
        break;
    case 'p':
        factors[0] = h, factors[1] = 72, factors[2] = v, factors[3] = 72;
        break;
    default:
        return VGI_UNKNOWN_UNIT;
    }
    factors[4] = (factors[0] + factors[2]) / 2;
    factors[5] = (factors[1] + factors[3]) / 2;
    return 0;
}

extern "C" vg_status vgibsv(graphics_context *ctx, ui_view *field, int32_t numerator, int32_t denominator) {
    if (denominator == 0)
        return VG_DIVIDE_BY_ZERO;
    if (numerator % denominator == 0)
        return show_whole(ctx, field, numerator / denominator);
    return show_real(ctx, field, static_cast<float>(numerator) / static_cast<float>(denominator));
}

extern "C" vg_status vgibsd(graphics_context *ctx, ui_view *field, int32_t value, int32_t numerator,
                            int32_t denominator) {
    if (denominator == 0 || numerator == 0)
        return VG_DIVIDE_BY_ZERO;
    const int64_t n = int64_t(value) * denominator;
    const int64_t q = n / numerator, r = n % numerator;
    if (r == 0)
        return show_whole(ctx, field, q);
    // Within one drawing unit of a whole number the field shows the whole number.
    const int64_t magnitude = r < 0 ? -r : r, span = numerator < 0 ? -int64_t(numerator) : numerator;
    const int64_t up = span - magnitude;
    const int64_t whole = up < magnitude ? q + (n < 0 ? -1 : 1) : q;
    const int64_t distance = up < magnitude ? up : magnitude;
    if (distance < (denominator < 0 ? -int64_t(denominator) : denominator))
        return show_whole(ctx, field, whole);
    return show_real(ctx, field, static_cast<float>(static_cast<double>(n) / numerator));
}

extern "C" vg_status vgibso(graphics_context *ctx, ui_view *field, const uint8_t *number, size_t length) {
    ut_context *tk = ctx->toolkit;
    vg_status status = 0;
    ui_field_attrs limit{};
    limit.mask = 0x10;
    if (!field || uifig(tk, field, &limit) != 0) {
        vgetk(tk, &status);
        return status;
    }
    // A field without a limit takes the number's whole text.
    const size_t size = (limit.maxlen > 0 ? size_t(limit.maxlen) : 100) + 1;
    void *first = nullptr, *second = nullptr;
    if (const vg_status s = ctx->allocate(ctx->user_data, &first, size))
        return s;
    if (const vg_status s = ctx->allocate(ctx->user_data, &second, size)) {
        ctx->release(ctx->user_data, first);
        return s;
    }
    char digits[100];
    const int written = core_number_to_text(number, length, digits);
    auto *converted = static_cast<char *>(first);
    const size_t kept = written > 0 ? (size_t(written) < size - 1 ? size_t(written) : size - 1) : 0;
    // The core library right-aligns its text in its buffer.
    std::memcpy(converted, digits + (written > 0 ? 100 - written : 100), kept);
    converted[kept] = '\0';
    const char *start = converted;
    while (*start && blank(*start))
        ++start;
    auto *shown = static_cast<char *>(second);
    std::strcpy(shown, start);
    ui_field_attrs text{};
    text.mask = 0x20;
    text.value = ui_string{shown, int32_t(std::strlen(shown)), static_cast<int32_t>(ctx->charset & 0xFFFF)};
    if (uifis(tk, field, &text) != 0)
        vgetk(tk, &status);
    ctx->release(ctx->user_data, first);
    ctx->release(ctx->user_data, second);
    return status;
}

extern "C" vg_status vgibgv(graphics_context *ctx, ui_view *field, int warn, int reject_negative, float *out) {
    ut_context *tk = ctx->toolkit;
    vg_status status = 0;
    ui_field_attrs a{};
    a.mask = 0x20;
    if (!field || uifig(tk, field, &a) != 0) {
        vgetk(tk, &status);
        return status;
    }
    const size_t length = a.value.text ? (a.value.length < 0 ? std::strlen(a.value.text) : size_t(a.value.length)) : 0;
    uint8_t number[CORE_NUMBER_SIZE];
    size_t number_length = 0, consumed = 0;
    // The whole text must be the number: "12abc" is no more a length than "abc".
    const bool parsed = length > 0 &&
                        core_text_to_number(a.value.text, length, number, &number_length, &consumed) == CORE_OK &&
                        consumed == length;
    uifif(tk, &a);
    if (parsed) {
        char digits[100];
        const int written = core_number_to_text(number, number_length, digits);
        char text[101];
        std::memcpy(text, digits + 100 - written, size_t(written));
        text[written] = '\0';
        *out = std::strtof(text, nullptr);
        if (reject_negative && *out < 0) {
            vgehfk(&status, vgiash(ctx, 1, 1, 1, "ok", "vgiangtv", nullptr));
            status = VGI_NEGATIVE_NUMBER;
        }
    } else {
        if (warn)
            vgiash(ctx, 1, 1, 1, "ok", "vgianonu", nullptr);
        status = VGI_NOT_A_NUMBER;
    }
    if (status) {
        // The user corrects the entry where it is.
        uifst(tk, field);
        uiezFocusView(tk, field);
    }
    return status;
}
