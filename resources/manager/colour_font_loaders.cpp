// Readers of the colour and font nodes: a colour node becomes a colour of a palette, a font
// node one of the surface's standard fonts or the font its description finds. A key that is
// missing leaves its mask bit clear, so the toolkit matches without it.
#include <cstring>

#include "rem_internal.h"
#include "rem_values.h"

// Clears the result first, then fills it key by key. A null result or a node that is not found
// gives REM_BAD_COLOUR before anything is written. After that the answer is 0 however many keys
// are missing, so a caller learns what was read only from the mask. A node with red and green but
// no blue leaves those two fields filled and bit 0x2 clear.
int32_t remucla(ut_context *ctx, ui_colour *colour, rem_node *start, const char *path)
{
    rem_node *n = remnfd(ctx, start, path);
    if (!n || !colour) return remep(ctx, REM_BAD_COLOUR);
    *colour = ui_colour{};
    uint16_t type;
    if (remnguw(ctx, n, "type", &type) == 0) {
        colour->kind = type;
        colour->mask |= 0x1;
    }
    // The components count only all three together.
    if (remngu2(ctx, n, "red", &colour->red) == 0 && remngu2(ctx, n, "green", &colour->green) == 0 &&
        remngu2(ctx, n, "blue", &colour->blue) == 0)
        colour->mask |= 0x2;
    // The stored tolerance lands in the field called extra, and the synthesized flag below in tag.
    if (remngu2(ctx, n, "tolerance", &colour->extra) == 0) colour->mask |= 0x4;
    int32_t synthesized;
    if (remngbo(ctx, n, "synthesized", &synthesized) == 0) {
        colour->tag = synthesized;
        colour->mask |= 0x10;
    }
    return 0;
}

// Reads into a local colour and hands that to uicoad, which fills the caller's index. A refusal
// leaves REM_TOOLKIT_REFUSED on the error stack while the return value is REM_BAD_COLOUR.
int32_t remucld(ut_context *ctx, ui_palette *palette, int32_t *colour, rem_node *start, const char *path)
{
    if (!remnfd(ctx, start, path)) return remep(ctx, REM_BAD_COLOUR);
    ui_colour c;
    if (int32_t r = remucla(ctx, &c, start, path)) return r;
    if (uicoad(ctx, palette, &c, colour) != 0) {
        remep(ctx, REM_TOOLKIT_REFUSED);
        return REM_BAD_COLOUR;
    }
    return 0;
}

// Releases the face text that remunla read. Bit 0x2 says whether the request owns one; it is
// cleared here, so a second call does nothing.
void remunzFreeFont(ut_context *ctx, ui_font_request *font)
{
    if (!font || !(font->mask & 0x2)) return;
    remcfr(ctx, font->face.text);
    font->face = ui_string{nullptr, 0, 0};
    font->mask &= ~0x2u;
}

// On success the caller owns the face text and gives it back with remunzFreeFont.
int32_t remunla(ut_context *ctx, ui_font_request *font, rem_node *start, const char *path)
{
    rem_node *n = remnfd(ctx, start, path);
    if (!n || !font) return remep(ctx, REM_BAD_FONT);
    *font = ui_font_request{};
    int32_t len;
    char *face = nullptr;
    if (remngch(ctx, n, "face", &len, &face) == 0 && face) {
        // The length is counted again from the text; the one remngch reported is not used.
        font->face = ui_string{face, static_cast<int32_t>(std::strlen(face)), 1};
        font->mask |= 0x2;
    }
    uint32_t size;
    if (remngu4(ctx, n, "size", &size) == 0) {
        font->size = static_cast<int32_t>(size);
        font->mask |= 0x4;
    }
    struct Word {
        const char *key;
        uint32_t bit;
        int32_t *field;
    } words[] = {{"style", 0x8, &font->style}, {"weight", 0x10, &font->weight}, {"width", 0x20, &font->width},
                 {"cs", 0x400, &font->charset}};
    // The keys are read as 16-bit words and widened into 32-bit fields, so the values range from 0
    // to 65535.
    for (const Word &w : words) {
        uint16_t v;
        if (remnguw(ctx, n, w.key, &v) == 0) {
            *w.field = v;
            font->mask |= w.bit;
        }
    }
    Word flags[] = {{"imagetext", 0x40, &font->unsupported_when_set},
                    {"kerning", 0x80, &font->unsupported_when_clear},
                    {"matchnearest", 0x100, &font->substitute},
                    {"cansynthesize", 0x200, &font->synthesize}};
    for (const Word &w : flags)
        if (remngbo(ctx, n, w.key, w.field) == 0) font->mask |= w.bit;
    return 0;
}

int32_t remunld(ut_context *ctx, ui_font **font, rem_node *start, const char *path)
{
    rem_node *n = remnfd(ctx, start, path);
    if (!n || !font) return remep(ctx, REM_BAD_FONT);
    *font = nullptr;
    if (remnfd(ctx, n, "special")) {
        // Starts at 0 so that an unreadable value, like any outside 1 to 3, falls through to the
        // description below.
        uint16_t special = 0;
        remnguw(ctx, n, "special", &special);
        ui_font *standard = special == 1   ? uisfgs(ctx, nullptr, 0)
                            : special == 2 ? uisfga(ctx, nullptr, 0)
                            : special == 3 ? uisfgd(ctx)
                                           : nullptr;
        if (special >= 1 && special <= 3) {
            *font = standard;
            return 0;
        }
    }
    ui_font_request request;
    if (int32_t r = remunla(ctx, &request, n, nullptr)) return r;
    // No key was found, so there is nothing to match on. No face text can be held at this point,
    // since that would have set bit 0x2.
    if (request.mask == 0) return remep(ctx, REM_BAD_FONT);
    rem_record *rec = rem_get(ctx);
    int32_t aliased = 0;
    *font = rec && rec->font_matching ? uifnmlk(ctx, &request, &aliased) : uifnlk(ctx, &request);
    // Released before the result is tested, so that both outcomes give the text back.
    remunzFreeFont(ctx, &request);
    if (!*font) {
        remep(ctx, REM_TOOLKIT_REFUSED);
        return REM_BAD_FONT;
    }
    return 0;
}
