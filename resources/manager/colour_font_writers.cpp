// Writers of the colour and font nodes, and palettes kept as a counted list of colour nodes;
// the readers of single colours and fonts are in colour_font_loaders.cpp.
//
// Entry points: remuczWriteColour, remucsv, remunsa, remunsv; remupsv, remupsa, remupla,
// remupld, remupzNewEntries, remupzFreeEntries.
#include <cstring>
#include <string>

#include "rem_ui_internal.h"

extern "C" {

// Writes only the parts whose mask bit is set, under the key names remucla reads. The first key
// that fails ends the call, and the keys already written stay in the node. No error is pushed
// here.
int32_t remuczWriteColour(ut_context *ctx, const ui_colour *c, rem_node *start, const char *path)
{
    rem_node *n = remnct(ctx, start, path);
    if (!n) return REM_BAD_COLOUR;
    if ((c->mask & 0x1) && !remnsuw(ctx, n, "type", uint32_t(c->kind))) return REM_BAD_COLOUR;
    if ((c->mask & 0x2) && (!remnsu2(ctx, n, "red", c->red) || !remnsu2(ctx, n, "green", c->green) ||
                            !remnsu2(ctx, n, "blue", c->blue)))
        return REM_BAD_COLOUR;
    if ((c->mask & 0x4) && !remnsu2(ctx, n, "tolerance", c->extra)) return REM_BAD_COLOUR;
    if ((c->mask & 0x10) && !remnsbo(ctx, n, "synthesized", c->tag)) return REM_BAD_COLOUR;
    return 0;
}

int32_t remucsv(ut_context *ctx, ui_palette *palette, int32_t colour, rem_node *start, const char *path)
{
    ui_colour c{};
    // Asks for the four parts that remuczWriteColour can store: 0x1 + 0x2 + 0x4 + 0x10 = 0x17.
    c.mask = 0x17;
    if (uicofi(ctx, palette, colour, &c) != 0) {
        remep(ctx, REM_TOOLKIT_REFUSED);
        return REM_BAD_COLOUR;
    }
    int32_t r = remuczWriteColour(ctx, &c, start, path);
    uicof(ctx, &c);
    return r;
}

// Writes the fields named by the request's mask. The face goes first and by hand, because its
// length may be explicit; the rest follow from the table.
int32_t remunsa(ut_context *ctx, const ui_font_request *f, rem_node *start, const char *path)
{
    rem_node *n = remnct(ctx, start, path);
    if (!n) return REM_BAD_FONT;
    const uint32_t m = f->mask;
    if (m & 0x2) {
        // The copy gives remnsc a terminated text of the right length. "Arial" with length -1 is
        // written whole, with length 3 as "Ari", and a null text as an empty one.
        std::string face(f->face.text ? f->face.text : "",
                         f->face.text ? (f->face.length < 0 ? std::strlen(f->face.text) : size_t(f->face.length)) : 0);
        if (!remnsc(ctx, n, "face", face.c_str())) return REM_BAD_FONT;
    }
    using F = ui_font_request;
    // Names and bits have to agree with those in remunla, which reads the same node back without
    // this table.
    static const rem_key keys[] = {
        REM_KEY("size", RK_U32, 0x4, F, size),
        REM_KEY("style", RK_UWORD, 0x8, F, style),
        REM_KEY("weight", RK_UWORD, 0x10, F, weight),
        REM_KEY("width", RK_UWORD, 0x20, F, width),
        REM_KEY("imagetext", RK_BOOL, 0x40, F, unsupported_when_set),
        REM_KEY("kerning", RK_BOOL, 0x80, F, unsupported_when_clear),
        REM_KEY("matchnearest", RK_BOOL, 0x100, F, substitute),
        REM_KEY("cansynthesize", RK_BOOL, 0x200, F, synthesize),
        REM_KEY("cs", RK_UWORD, 0x400, F, charset),
    };
    return rem_keys_write(ctx, n, keys, sizeof keys / sizeof *keys, f, m) ? REM_BAD_FONT : 0;
}

int32_t remunsv(ut_context *ctx, ui_font *font, rem_node *start, const char *path)
{
    ui_font_request f{};
    // 0x4FE covers bits 0x2 to 0x80 and 0x400, so matchnearest (0x100) and cansynthesize (0x200)
    // are not asked of the font.
    f.mask = 0x4FE;
    if (uifng(ctx, font, &f) != 0) {
        // The request is released after a refusal too, as some of its fields may have been filled
        // by then.
        uifnf(ctx, &f);
        remep(ctx, REM_TOOLKIT_REFUSED);
        return REM_BAD_FONT;
    }
    int32_t r = remunsa(ctx, &f, start, path);
    uifnf(ctx, &f);
    return r;
}

// Allocates count cleared colours, each in a block of its own, behind an array of pointers. A
// count of 0 or less succeeds with a null array, which remupzFreeEntries accepts.
int32_t remupzNewEntries(ut_context *ctx, ui_palette_request *p)
{
    p->colours = nullptr;
    if (p->count <= 0) return 0;
    p->colours = static_cast<ui_colour **>(remcal(ctx, sizeof(ui_colour *) * size_t(p->count)));
    if (!p->colours) return remep(ctx, REM_NO_MEMORY);
    for (int32_t i = 0; i < p->count; ++i) {
        p->colours[i] = static_cast<ui_colour *>(remcal(ctx, sizeof(ui_colour)));
        if (!p->colours[i]) {
            // Cuts the count to the entries that exist. If entry 3 cannot be allocated, the free
            // call walks entries 0 to 2 only.
            p->count = i;
            remupzFreeEntries(ctx, p);
            return remep(ctx, REM_NO_MEMORY);
        }
        *p->colours[i] = ui_colour{};
    }
    return 0;
}

void remupzFreeEntries(ut_context *ctx, ui_palette_request *p)
{
    if (!p->colours) return;
    for (int32_t i = 0; i < p->count; ++i) {
        // The contents of an entry go before the block that holds them. The array pointer is
        // nulled at the end, so a repeated call returns at once.
        uicof(ctx, p->colours[i]);
        remcfr(ctx, p->colours[i]);
    }
    remcfr(ctx, p->colours);
    p->colours = nullptr;
    p->count = 0;
}

// Reuses a node already at the path, else creates it. The colours are appended in index order, so
// list position is palette index when remupla reads them back.
int32_t remupsa(ut_context *ctx, const ui_palette_request *p, rem_node *start, const char *path)
{
    rem_node *n = remnfd(ctx, start, path);
    if (!n) n = remnct(ctx, start, path);
    if (!n) return REM_BAD_PALETTE;
    if (!remnsuw(ctx, n, "entrycnt", uint32_t(p->count))) return REM_BAD_PALETTE;
    rem_node *list = remncl(ctx, n, "entries");
    if (!list) return REM_BAD_PALETTE;
    for (int32_t i = 0; i < p->count; ++i)
        if (int32_t r = remuczWriteColour(ctx, p->colours[i], list, "@TAIL")) return r;
    return 0;
}

int32_t remupsv(ut_context *ctx, ui_palette *palette, rem_node *start, const char *path)
{
    ui_palette_request p{};
    p.mask = 0x1;
    p.count = uicpgs(ctx, palette);
    if (remupzNewEntries(ctx, &p)) return REM_BAD_PALETTE;
    for (int32_t i = 0; i < p.count; ++i) {
        // Each entry needs its own request mask before the query, because remupzNewEntries leaves
        // it 0.
        p.colours[i]->mask = 0x17;
        if (uicofx(ctx, palette, i, p.colours[i]) != 0) {
            remupzFreeEntries(ctx, &p);
            remep(ctx, REM_TOOLKIT_REFUSED);
            return REM_BAD_PALETTE;
        }
    }
    int32_t r = remupsa(ctx, &p, start, path);
    remupzFreeEntries(ctx, &p);
    return r;
}

// Fills the request from the node. On success the caller frees the entries; on failure they are
// already freed. The fields are reset first, so an early return leaves nothing to release.
int32_t remupla(ut_context *ctx, ui_palette_request *p, rem_node *start, const char *path)
{
    p->mask = 0x1;
    p->count = 0;
    p->colours = nullptr;
    rem_node *n = remnfd(ctx, start, path);
    uint16_t count;
    if (!n || remnguw(ctx, n, "entrycnt", &count) != 0) return REM_BAD_PALETTE;
    p->count = count;
    if (remupzNewEntries(ctx, p)) return REM_BAD_PALETTE;
    rem_node *list = remnfd(ctx, n, "entries");
    if (!list) {
        remupzFreeEntries(ctx, p);
        return REM_BAD_PALETTE;
    }
    // The stored count decides the size. With entrycnt 3 and two nodes, the third colour stays
    // cleared with mask 0; nodes beyond the count are ignored.
    rem_node *item = remnfd(ctx, list, "@first");
    for (int32_t i = 0; item && i < p->count; ++i, item = remnfd(ctx, item, "@next"))
        if (int32_t r = remucla(ctx, p->colours[i], item, "")) {
            remupzFreeEntries(ctx, p);
            return r;
        }
    return 0;
}

int32_t remupld(ut_context *ctx, ui_palette **palette, rem_node *start, const char *path)
{
    *palette = nullptr;
    ui_palette_request p{};
    if (int32_t r = remupla(ctx, &p, start, path)) return r;
    *palette = uicpc(ctx, &p);
    // The entries are freed whether or not the palette was made.
    remupzFreeEntries(ctx, &p);
    if (!*palette) {
        remep(ctx, REM_TOOLKIT_REFUSED);
        return REM_BAD_PALETTE;
    }
    return 0;
}

}  // extern "C"
