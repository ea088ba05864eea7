// Debug printing of graphic objects: each class's attributes, as its get call returns them,
// written as nested blocks of short labelled lines through the trace printf svgprf, for the
// runner's and server's traces of a page.
//
//   vgpob base block      vgpoh graphic attributes     vgpoa/vgpoi/vgpol/vgpoo/vgpop/vgpor/vgpot/vgpos
//   vgpog/vgpogr/vgpomg/vgpobg  a group's members, each by its class's printer
//   vgpofn a font's lines, as a text's runs print them
#include <cstring>

#include "kolvane.h"
#include "objects_internal.h"

using namespace hfk;

namespace {

long L(int32_t v) { return long(v); }

// Gets the attributes of record class `rc`, then prints; the record is always freed through
// the class's free-record slot, whose status joins the get's.
template <typename Record, typename Print>
vg_status with_record(vg_context *ctx, vg_object *o, uint8_t rc, Record &r, Print print) {
    vg_status acc = 0;
    const bool stop = merge(acc, vg_get(ctx, o, &r, rc));
    if (!stop)
        print(r);
    if (ctx->util.classes[rc].cf)
        merge(acc, ctx->util.classes[rc].cf(ctx, &r));
    return acc;
}

void print_rect(FILE *f, const char *label, const vg_rect &r) {
    svgprf(f, "%s- (%ld, %ld, %ld, %ld)\n", label, L(r.x), L(r.y), L(r.width), L(r.height));
}

void print_point(FILE *f, const char *label, const vg_point &p) {
    svgprf(f, "%s- (%ld, %ld)\n", label, L(p.x), L(p.y));
}

// A class block: "{", the header printer's output (or the base block), the class's lines, "}".
template <typename Lines>
vg_status class_block(vg_context *ctx, vg_object *o, FILE *f, bool with_header, Lines lines) {
    if (!o)
        return VG_NULL_OBJECT;
    vg_status acc = 0;
    svgprf(f, "{\n");
    if (merge(acc, with_header ? vgpoh(ctx, o, f) : vgpob(ctx, o, f)))
        return acc;
    if (merge(acc, lines()))
        return acc;
    svgprf(f, "}\n");
    return acc;
}

// Member array, member count and the third attribute.
vgog_record record_for_group() {
    vgog_record r{};
    r.mask = 0x7;
    return r;
}

using printer = vg_status (*)(vg_context *, vg_object *, FILE *);

printer printer_of(uint8_t cls) {
    static const printer printers[] = {vgpob, vgpoh, vgpog, vgpoa, vgpoi, vgpol, vgpoo, vgpop, vgpor, vgpot, vgpos};
    return cls < sizeof printers / sizeof printers[0] ? printers[cls] : nullptr;
}

// The group's third attribute decides whether its first member is a background left out.
vg_status print_range(vg_context *ctx, vg_object *group, FILE *f, bool skip_last) {
    vgog_record r = record_for_group();
    vg_status acc = 0;
    int32_t first = 0, end = 0;
    merge(acc, with_record(ctx, group, VG_CLASS_GROUP, r, [&](const vgog_record &g) {
        first = g.clip ? 1 : 0;
        end = skip_last ? g.count - 1 : g.count;
    }));
    if (vg_is_fatal(acc))
        return acc;
    merge(acc, vgpogr(ctx, group, first, end, f));
    return acc;
}

} // namespace

vg_status vgpofn(vg_context *ctx, void *font, FILE *f) {
    ui_font_request r{};
    r.mask = 0x4FE;
    ut_context *tk = ctx->util.toolkit;
    if (uifng(tk, static_cast<ui_font *>(font), &r) != 0) {
        vg_status s = 0;
        vgetk(tk, &s);
        return s;
    }
    const int32_t n = r.face.text ? (r.face.length < 0 ? int32_t(std::strlen(r.face.text)) : r.face.length) : 0;
    svgprf(f, "  ff- %.*s\n", int(n), r.face.text ? r.face.text : "");
    svgprf(f, "  fc- %d\n", int(r.charset));
    svgprf(f, "  fit- %d\n", int(r.unsupported_when_set));
    svgprf(f, "  fk- %d\n", int(r.unsupported_when_clear));
    svgprf(f, "  fs- %ld\n", L(r.size));
    svgprf(f, "  fs- %d\n", int(r.style));
    svgprf(f, "  fw- %d\n", int(r.weight));
    svgprf(f, "  fw- %d\n", int(r.width));
    uifnf(tk, &r);
    return 0;
}

vg_status vgpob(vg_context *ctx, vg_object *o, FILE *f) {
    if (!o)
        return VG_NULL_OBJECT;
    vgob_record r{};
    r.mask = 0x7FFF;
    return with_record(ctx, o, VG_CLASS_BASE, r, [&](const vgob_record &b) {
        svgprf(f, "{\n");
        svgprf(f, "** P o **\n");
        if (b.name.text)
            svgprf(f, "on- %.*s\n", int(b.name.length < 0 ? std::strlen(b.name.text) : size_t(b.name.length)),
                   b.name.text);
        else
            svgprf(f, "on- NULL\n");
        svgprf(f, "cm- %lu\n", static_cast<unsigned long>(uint32_t(b.user_number)));
        print_rect(f, "ibb", b.geometric);
        print_rect(f, "obb", b.drawn);
        svgprf(f, "cID- %d\n", int(b.cls));
        static const char *const flags[] = {"df", "sf", "rf", "ibbdf", "obbdf"};
        for (int i = 0; i < 5; ++i)
            svgprf(f, "%s- %d\n", flags[i], b.flag[i] ? 1 : 0);
        svgprf(f, "pID- %d\n", int(b.tag));
        svgprf(f, "aid- %d\n", int(b.portable));
        svgprf(f, "}\n");
    });
}

vg_status vgpoh(vg_context *ctx, vg_object *o, FILE *f) {
    return class_block(ctx, o, f, false, [&] {
        vgoh_record r{};
        r.mask = 0xFFF;
        return with_record(ctx, o, VG_CLASS_HEADER, r, [&](const vgoh_record &h) {
            svgprf(f, "bw- %ld\n", L(h.line_width));
            svgprf(f, "aor- %d\n", int(h.angle));
            const struct { const char *label; uint8_t value; } bytes[] = {
                {"fec", h.edge_colour}, {"bec", h.edge_background}, {"ep", h.edge_pattern},
                {"ffc", h.fill_colour}, {"bfc", h.fill_background}, {"fp", h.fill_pattern},
                {"dt", h.dash},         {"ct", h.cap},              {"js", h.join},
                {"tm", h.transfer}};
            for (const auto &b : bytes)
                svgprf(f, "%s- %d\n", b.label, int(b.value));
        });
    });
}

vg_status vgpoa(vg_context *ctx, vg_object *o, FILE *f) {
    return class_block(ctx, o, f, true, [&] {
        vgoa_record r{};
        r.mask = 0x7;
        return with_record(ctx, o, VG_CLASS_ARC, r, [&](const vgoa_record &a) {
            svgprf(f, "ar- (%ld, %ld, %ld, %ld, %ld, %ld)\n", L(a.rect.x), L(a.rect.y), L(a.rect.width),
                   L(a.rect.height), L(a.start), L(a.end));
            svgprf(f, "acm- %d\n", int(a.closed));
            svgprf(f, "afm- %d\n", int(a.fill_shape));
        });
    });
}

vg_status vgpoi(vg_context *ctx, vg_object *o, FILE *f) {
    return class_block(ctx, o, f, false, [&] {
        vgoi_record r{};
        r.mask = 0xF;
        return with_record(ctx, o, VG_CLASS_IMAGE, r, [&](const vgoi_record &i) {
            print_rect(f, "cr", i.window);
            print_point(f, "p", i.origin);
            svgprf(f, "ii- %d\n", int(i.index));
            svgprf(f, "iw- %ld\n", L(i.width));
            svgprf(f, "ih- %ld\n", L(i.height));
        });
    });
}

vg_status vgpol(vg_context *ctx, vg_object *o, FILE *f) {
    return class_block(ctx, o, f, true, [&] {
        vgol_record r{};
        r.mask = 0x7;
        return with_record(ctx, o, VG_CLASS_LINE, r, [&](const vgol_record &l) {
            print_point(f, "sp", l.p1);
            print_point(f, "ep", l.p2);
            svgprf(f, "as- %d\n", int(l.arrowheads));
        });
    });
}

vg_status vgpoo(vg_context *ctx, vg_object *o, FILE *f) {
    return class_block(ctx, o, f, true, [&] {
        vgoo_record r{};
        r.mask = 0x3;
        return with_record(ctx, o, VG_CLASS_OVAL, r, [&](const vgoo_record &v) {
            print_rect(f, "br", v.box);
            svgprf(f, "cr- (%ld,%ld)\n", L(v.rx), L(v.ry));
        });
    });
}

vg_status vgpop(vg_context *ctx, vg_object *o, FILE *f) {
    return class_block(ctx, o, f, true, [&] {
        vgop_record r{};
        r.mask = 0x7;
        return with_record(ctx, o, VG_CLASS_POLYGON, r, [&](const vgop_record &p) {
            for (uint32_t i = 0; p.points && i < p.count; ++i)
                svgprf(f, "p %ld - (%ld, %ld)\n", long(i), L(p.points[i].x), L(p.points[i].y));
            svgprf(f, "pc- %ld\n", long(p.count));
            svgprf(f, "cf- %d\n", int(p.closed));
        });
    });
}

vg_status vgpor(vg_context *ctx, vg_object *o, FILE *f) {
    return class_block(ctx, o, f, true, [&] {
        vgor_record r{};
        r.mask = 0x1;
        return with_record(ctx, o, VG_CLASS_RECTANGLE, r, [&](const vgor_record &q) { print_rect(f, "r", q.box); });
    });
}

vg_status vgpos(vg_context *ctx, vg_object *o, FILE *f) {
    return class_block(ctx, o, f, true, [&] {
        vgos_record r{};
        r.mask = 0x7;
        return with_record(ctx, o, VG_CLASS_SYMBOL, r, [&](const vgos_record &s) {
            print_point(f, "c", s.anchor);
            svgprf(f, "i- %d\n", int(s.index));
            svgprf(f, "t- %d\n", int(s.size_code));
        });
    });
}

vg_status vgpot(vg_context *ctx, vg_object *o, FILE *f) {
    return class_block(ctx, o, f, true, [&] {
        vgot_record r{};
        r.mask = 0xFFFF;
        vg_status acc = 0;
        merge(acc, vg_get(ctx, o, &r, VG_CLASS_TEXT));
        if (!vg_is_fatal(acc)) {
            print_point(f, "o", r.anchor);
            const struct { const char *label; int32_t value; } words[] = {
                {"cs", r.custom_spacing}, {"w", r.wrap_width}, {"h", r.wrap_height}, {"f", r.wrap},
                {"w", r.rewrap},          {"bbs", r.scale_wrap}, {"fs", r.scale_fonts}, {"i", r.text_hidden},
                {"gs", r.spacing_mode},   {"ha", r.halign},     {"va", r.valign},      {"hj", r.justification},
                {"vj", r.placement},      {"ctc", int32_t(r.line_count)}};
            for (const auto &w : words)
                svgprf(f, "%s- %ld\n", w.label, L(w.value));
            if (ctx->direction && (ctx->direction->flags & 1))
                svgprf(f, "dr- %ld\n", L(r.direction));
            for (uint32_t i = 0; r.lines && i < r.line_count && !vg_is_fatal(acc); ++i) {
                const vgot_attribute_line &line = r.lines[i];
                svgprf(f, "ct %lu :\n", static_cast<unsigned long>(i));
                svgprf(f, " stc- %ld\n", long(line.count));
                for (uint32_t j = 0; j < line.count; ++j) {
                    const vgot_attribute_run &run = line.runs[j];
                    void *copy = nullptr;
                    if (merge(acc, vg_alloc(ctx, &copy, size_t(run.length) + 1)) || !copy)
                        break;
                    std::memcpy(copy, run.text ? run.text : "", run.text ? run.length : 0);
                    static_cast<char *>(copy)[run.text ? run.length : 0] = '\0';
                    svgprf(f, " t %lu - \"%s\"\n", static_cast<unsigned long>(j), static_cast<char *>(copy));
                    vg_free(ctx, copy);
                    svgprf(f, " t %lu's c - %d\n", static_cast<unsigned long>(j), int(run.colour));
                    svgprf(f, " t %lu's f\n", static_cast<unsigned long>(j));
                    if (merge(acc, vgpofn(ctx, run.font, f)))
                        break;
                }
            }
        }
        merge(acc, vgotcf(ctx, &r));
        return acc;
    });
}

vg_status vgpogr(vg_context *ctx, vg_object *group, int32_t a, int32_t b, FILE *f) {
    if (!group)
        return VG_NULL_OBJECT;
    vgog_record r = record_for_group();
    return with_record(ctx, group, VG_CLASS_GROUP, r, [&](const vgog_record &g) {
        svgprf(f, "{\n");
        svgprf(f, "** P a g o **\n");
        svgprf(f, "cr?- %d\n", int(g.clip));
        svgprf(f, "c- %d\n", int(b - a));
        svgprf(f, "{\n");
        for (int32_t i = a < 0 ? 0 : a; i < b && i < g.count && g.members; ++i) {
            vgob_record member{};
            member.mask = 0x80;
            member.cls = 0xFF; // stays so when the member's class has no get of its own
            if (vg_get(ctx, g.members[i], &member, VG_CLASS_BASE) != 0)
                continue;
            // A member's own failure stays in its lines; the group goes on with the next.
            if (printer p = printer_of(member.cls))
                p(ctx, g.members[i], f);
        }
        svgprf(f, "}\n");
        svgprf(f, "}\n");
    });
}

vg_status vgpog(vg_context *ctx, vg_object *group, FILE *f) {
    if (!group)
        return VG_NULL_OBJECT;
    vgog_record r = record_for_group();
    int32_t count = 0;
    vg_status acc = 0;
    if (merge(acc, with_record(ctx, group, VG_CLASS_GROUP, r, [&](const vgog_record &g) { count = g.count; })))
        return acc;
    merge(acc, vgpogr(ctx, group, 0, count, f));
    return acc;
}

vg_status vgpomg(vg_context *ctx, vg_object *group, FILE *f) {
    return group ? print_range(ctx, group, f, true) : VG_NULL_OBJECT;
}

vg_status vgpobg(vg_context *ctx, vg_object *group, FILE *f) {
    if (!group)
        return VG_NULL_OBJECT;
    vgog_record r = record_for_group();
    vg_object *last = nullptr;
    vg_status acc = 0;
    if (merge(acc, with_record(ctx, group, VG_CLASS_GROUP, r, [&](const vgog_record &g) {
            if (g.members && g.count > 0)
                last = g.members[g.count - 1];
        })))
        return acc;
    if (!last || last->cls != VG_CLASS_GROUP)
        return acc ? acc : VG_NOT_A_GROUP;
    merge(acc, print_range(ctx, last, f, false));
    return acc;
}
