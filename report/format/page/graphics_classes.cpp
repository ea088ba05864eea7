// The formatter class table and the draw dispatch of its rows. A page drawn while a
// formatting run with a PDF writer is current goes to the PDF writer; else with an HTML
// writer to the HTML writer; else (a previewer showing a finished run, a printer page) the
// graphics system draws it on the context's surface. The PDF writer is asked first, so a
// run that has both writes only the PDF.
//
// Rows 11 and 12 (ymbll, the frame of an embedded object, and ymbly) keep an extra part
// after their parent's object and after the parent's stream part; their convert entries
// carry it across copies and streams.
#include <cstring>
#include <new>

#include "ca_context.h"
#include "field_text.h"
#include "graphics_classes.h"
#include "objects_internal.h"
#include "run_context.h"

using namespace hfk;

using namespace hfk_class_names;

// Of this table only the stream sizes of the last three rows are read in the code below, as their
// `stored_size`; the native object sizes come from `sizeof` instead. A row's stream size includes
// its parent's: vgor's 46 is vgoh's 30 plus the 16 bytes of the rectangle's own part. The order
// must follow the FMT_CLASS_ numbers, since those index it.
const fmt_class_row fmt_class_rows[FMT_CLASS_COUNT] = {
    {vgob, 0, 0, 56, 56, 16},        {vgoh, 0, 1, 72, 116, 30},       {vgog, 0, 2, 68, 108, 25},
    {vgoa, 1, 3, 104, 144, 52},      {vgoi, 0, 4, 96, 136, 53},       {vgol, 1, 5, 108, 140, 47},
    {vgoo, 1, 6, 112, 144, 54},      {vgop, 1, 7, 88, 132, 39},       {vgor, 1, 8, 120, 136, 46},
    {vgot, 1, 9, 120, 240, 61},      {vgos, 1, 10, 84, 132, 40},      {ymbll, 8, 8, 672, 136, 592},
    {ymbly, 9, 9, 652, 240, 594},    {"ymfvt", 1, 1, 200, 116, 89},
};

namespace {

using draw_fn = vg_status (*)(vg_context *, vg_object *, const vg_rect *, const vg_view_transform *);

// The cast holds only because `graphics` is the first member of fmt_page_context. A context that
// reaches a draw entry of this table must therefore be the one inside a page context; a bare
// vg_context would have `writers` read from beyond its end.
const fmt_writer_slots *writers_of(vg_context *ctx)
{
    return reinterpret_cast<fmt_page_context *>(ctx)->writers;
}

// `pdf` is called without a null test, so each row has to supply one. `html` and `own` may be
// null, in which case the object is passed over with status 0. The writers are looked up again on
// each draw, so setting or clearing `writers` takes effect at the next object.
vg_status dispatch(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *view, draw_fn pdf,
                   draw_fn html, draw_fn own)
{
    const fmt_writer_slots *w = writers_of(ctx);
    if (w && w->pdf)
        return pdf(ctx, o, area, view);
    if (w && w->html)
        return html ? html(ctx, o, area, view) : 0;
    return own ? own(ctx, o, area, view) : 0;
}

// The own drawing is taken from hfkast, the graphics system's table, and not from the page
// context's live table: there the entry is this very dispatcher, and the call would recurse
// without end.
#define FMT_DISPATCH(row_name, pdf, html, row)                                                                  \
    vg_status row_name(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *view)       \
    {                                                                                                           \
        return dispatch(ctx, o, area, view, pdf, html, hfkast[row].dr);                                         \
    }
FMT_DISPATCH(draw_group, pdf_draw_group, html_draw_group, VG_CLASS_GROUP)
FMT_DISPATCH(draw_arc, pdf_draw_arc, html_draw_arc, VG_CLASS_ARC)
FMT_DISPATCH(draw_image, pdf_draw_image, html_draw_image, VG_CLASS_IMAGE)
FMT_DISPATCH(draw_line, pdf_draw_line, html_draw_line, VG_CLASS_LINE)
FMT_DISPATCH(draw_oval, pdf_draw_vgoo, html_draw_vgoo, VG_CLASS_OVAL)
FMT_DISPATCH(draw_polygon, pdf_draw_polygon, html_draw_polygon, VG_CLASS_POLYGON)
FMT_DISPATCH(draw_rectangle, pdf_draw_rect, html_draw_rect, VG_CLASS_RECTANGLE)
FMT_DISPATCH(draw_text, pdf_draw_text, html_draw_text, VG_CLASS_TEXT)
FMT_DISPATCH(draw_symbol, pdf_draw_vgos, html_draw_vgos, VG_CLASS_SYMBOL)
#undef FMT_DISPATCH

vg_status draw_ymbll(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *view)
{
    return dispatch(ctx, o, area, view, pdf_draw_ymbll, html_draw_ymbll, ymbll_draw_tenant);
}

vg_status draw_ymbly(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *view)
{
    return dispatch(ctx, o, area, view, pdf_draw_ymbly, html_draw_ymbly, ymbly_draw_icon);
}

vg_status draw_ymfvt(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *view)
{
    return dispatch(ctx, o, area, view, pdf_draw_ymfvt, html_draw_ymfvt, ymfvt_draw);
}

// The parent row goes into the low byte and the class id into the next one: parent 9 and id 9 give
// 0x0909.
uint32_t parent_and_id(uint8_t parent, uint8_t id)
{
    return parent | (uint32_t(id) << 8);
}

// Builds the live rows by copying a graphics system row and then overwriting the entries that
// differ. An entry not assigned below keeps the behaviour of the row it was copied from, so the
// copy has to come first.
struct table {
    vg_class rows[FMT_CLASS_COUNT];
    table()
    {
        // Indexed by class number, so the order must be that of the rows. The first two, vgob and
        // vgoh, get no draw entry.
        static const draw_fn draws[] = {nullptr,   nullptr,   draw_group,   draw_arc,     draw_image,
                                        draw_line, draw_oval, draw_polygon, draw_rectangle, draw_text,
                                        draw_symbol};
        for (int r = 0; r < VG_CLASS_COUNT; ++r) {
            rows[r] = hfkast[r];
            rows[r].dr = draws[r];
        }
        vg_class &ll = rows[FMT_CLASS_YMBLL];
        ll = hfkast[VG_CLASS_RECTANGLE];
        ll.cn = ymbll_convert;
        ll.de = ymbll_destroy;
        ll.dr = draw_ymbll;
        ll.ro = nullptr;
        ll.name = ymbll;
        // The native size, covering the added part behind the rectangle; `stored_size` is the size
        // of the stream form, which does not depend on the native layout.
        ll.object_size = sizeof(ymbll_object);
        ll.stored_size = fmt_class_rows[FMT_CLASS_YMBLL].stream_size;
        ll.parent_and_id = parent_and_id(8, 8);

        vg_class &ly = rows[FMT_CLASS_YMBLY];
        ly = hfkast[VG_CLASS_TEXT];
        ly.cr = ymbly_create;
        ly.cn = ymbly_convert;
        ly.de = ymbly_destroy;
        ly.dr = draw_ymbly;
        ly.ro = nullptr;
        // These three entries are taken from more basic classes in place of the text's own.
        ly.mp = hfkast[VG_CLASS_HEADER].mp;
        ly.cs = vgohcs;
        ly.ce = hfkast[VG_CLASS_BASE].ce;
        ly.name = ymbly;
        ly.object_size = sizeof(ymbly_object);
        ly.stored_size = fmt_class_rows[FMT_CLASS_YMBLY].stream_size;
        ly.parent_and_id = parent_and_id(9, 9);

        vg_class &ft = rows[FMT_CLASS_YMFVT];
        // Based on the header class, not on a drawable one, so nearly every entry is replaced
        // here.
        ft = hfkast[VG_CLASS_HEADER];
        ft.cr = gob_create_vgoh;
        ft.st = ymfvt_set;
        ft.gt = ymfvt_get;
        ft.cf = ymfvt_free_attributes;
        ft.cn = ymfvt_convert;
        ft.de = ymfvt_destroy;
        ft.dr = draw_ymfvt;
        // ymfvt_not_applicable takes no arguments, so each slot it fills needs a small function
        // with that slot's own signature. Slots of equal signature share one: `pn` takes `pi`, and
        // `ce` takes `ta`, each after the other has been set.
        ft.hl = [](vg_context *, vg_object *, const vg_point *, int32_t, const vg_view_transform *) { return ymfvt_not_applicable(); };
        ft.mv = ymfvt_move;
        ft.sc = [](vg_context *, vg_object *, const vg_point *, const vg_point *, const vg_point *) { return ymfvt_not_applicable(); };
        ft.ro = [](vg_context *, vg_object *, const vg_point *, int32_t) { return ymfvt_not_applicable(); };
        ft.pi = [](vg_context *, vg_object *, const vg_point *, const vg_tolerance *, vg_object **) { return ymfvt_not_applicable(); };
        ft.pn = ft.pi;
        ft.ch = [](vg_context *, vg_object *, const vg_point *, const vg_tolerance *, int32_t, vg_object **) {
            return ymfvt_not_applicable();
        };
        ft.bb = ymfvt_bounds;
        ft.mu = [](vg_context *, vg_object *, uint32_t *, uint32_t) { return ymfvt_not_applicable(); };
        ft.gc = ymfvt_centre;
        ft.rb = [](vg_context *, vg_object *, vg_point **, int32_t *, int16_t *) { return ymfvt_not_applicable(); };
        ft.mp = ymfvt_map_colours;
        ft.ta = [](vg_context *, vg_object *) { return ymfvt_not_applicable(); };
        ft.cs = ymfvt_control_points;
        ft.ce = ft.ta;
        ft.object_size = sizeof(ymfvt_object);
        ft.name = "ymfvt";
        ft.stored_size = fmt_class_rows[FMT_CLASS_YMFVT].stream_size;
        ft.parent_and_id = parent_and_id(1, 1);
    }
};

// Where a class's own stream part begins: after the base header and the parent's part.
uint32_t stream_part(const vg_context *ctx, uint32_t parent_part)
{
    // The header's length depends on the context, so pass the one that holds the stream: the
    // target when storing, the source when loading.
    return header_end(ctx) + parent_part;
}

bool stopped(vg_status status)
{
    return vg_is_fatal(status);
}

}  // namespace

// The table is built on the first call and shared by all contexts afterwards, so the rows must be
// treated as read-only. The pointer stays good until the program ends, and the run is not used, so
// null will do for it.
void disp_get_method_table(run_context *, const vg_class **rows, uint8_t *count)
{
    static const table t;
    *rows = t.rows;
    *count = FMT_CLASS_COUNT;
}

vg_status gctx_user_data_convert(vg_context *source, uint32_t value, vg_context *target, uint32_t *result,
                                 int32_t operation)
{
    switch (operation) {
    // The result is the handle of the new block, not the value itself. A value of 0 gets a block
    // as well.
    case 1:
    case 4: {
        uint8_t *block = nullptr;
        uint32_t handle = 0;
        const vg_status s = stored_block(target, 4, &block, &handle);
        // A missing block with status 0 must still be reported as a failure, or the caller would
        // take an unset handle for a stored one.
        if (vg_is_fatal(s) || !block)
            return s ? s : vg_status(VG_POOL_NO_MEMORY);
        put32(block, value);
        *result = handle;
        return 0;
    }
    // Here `value` is a block handle of the source. With no handle or no readable block the object
    // simply comes back attached to nothing, and the status is still 0.
    case 2:
    case 5: {
        const uint8_t *block = value ? read_block(source, value, 4) : nullptr;
        *result = block ? get32(block) : 0;
        return 0;
    }
    // The number is carried over as it is. Lookups use the list of the page they are given, so the
    // copy finds the same record only through a page whose list holds it at that place.
    case 3:
        *result = value;
        return 0;
    // Other operations leave `*result` untouched.
    default:
        return 0;
    }
}

// `writers` and `attached` are not set here, so the page must come value-initialised; with null
// writers the objects go to the graphics system's own drawing.
void fmt_page_graphics_init(fmt_page_context *page, ut_context *toolkit, run_context *rc)
{
    vg_context &ctx = page->graphics;
    vg_context_over_toolkit(&ctx, toolkit);
    disp_get_method_table(rc, &ctx.util.classes, &ctx.class_count);
    ctx.dpi_x = ctx.dpi_y = 72;
    // An object's attached record goes with it into copies and stored pages.
    ctx.convert_hook = gctx_user_data_convert;
    // Names the graphics library reads (a drawing file's module) are scanned in the run's
    // language.
    if (rc && rc->ca && rc->ca->langp) {
        // A pointer into the run's language data is kept, not a copy, so the run must outlive the
        // page context's use of it.
        ctx.util.language = &rc->ca->langp->handle;
        ctx.util.language_env = rc->ca->global.env;
    }
    page->rc = rc;
}

uint32_t fmt_attach_record(fmt_page_context *page, uint16_t kind)
{
    try {
        // Should the list fail to grow it is left as it was, so handles given out earlier stay
        // good.
        page->attached.push_back({kind, {}, nullptr, {}});
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return uint32_t(page->attached.size());
}

uint32_t fmt_attach_links(fmt_page_context *page, const char *const links[4])
{
    // `links` itself must not be null, only its entries may be; a null entry becomes an empty
    // text. The strings are made inside the try block, so running out of memory while copying them
    // also ends in handle 0.
    auto text = [links](int32_t k) { return std::string(links[k] ? links[k] : ""); };
    try {
        page->attached.push_back({FMT_ATTACHED_LINKS, {text(0), text(1), text(2), text(3)}, nullptr, {}});
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return uint32_t(page->attached.size());
}

// The texts and the values are copied, but `button` is kept as a pointer and must live as long as
// the record. The values are copied by length, so zero bytes inside them survive; when `values` is
// null, `length` is ignored.
uint32_t fmt_attach_button(fmt_page_context *page, const fmt_lobj *button, const uint8_t *values, uint32_t length,
                           const char *const *links)
{
    auto text = [links](int32_t k) { return std::string(links && links[k] ? links[k] : ""); };
    try {
        page->attached.push_back({FMT_ATTACHED_BUTTON, {text(0), text(1), text(2), text(3)}, button,
                                  values ? std::string(reinterpret_cast<const char *>(values), length) : std::string()});
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return uint32_t(page->attached.size());
}

const fmt_attached_record *fmt_attached_button(const fmt_page_context *page, const vg_object *o)
{
    // A kind other than 0 proves that the handle lies within the list, so the index needs no test
    // of its own.
    return fmt_attached_kind(page, o) == FMT_ATTACHED_BUTTON ? &page->attached[o->application_handle - 1] : nullptr;
}

uint16_t fmt_attached_kind(const fmt_page_context *page, const vg_object *o)
{
    const uint32_t handle = o->application_handle;
    // The handle may have been read from a stored page, hence the upper bound. With three records,
    // handle 3 finds entry 2, while 0 and 4 both give kind 0.
    return handle && handle <= page->attached.size() ? page->attached[handle - 1].kind : 0;
}

const fmt_object_links *fmt_attached_links(const fmt_page_context *page, const vg_object *o)
{
    const uint16_t kind = fmt_attached_kind(page, o);
    return kind == FMT_ATTACHED_LINKS || kind == FMT_ATTACHED_BUTTON ? &page->attached[o->application_handle - 1].links
                                                                     : nullptr;
}

// The rectangle's stream part is 16 bytes; ymbll's follows: tenant (4 bytes), kind (1 byte),
// 24 bytes of the block, the 512-byte text, the flag.
vg_status ymbll_convert(vg_context *src, vg_object *o, vg_context *dst, void **result, int32_t kind)
{
    // The rectangle's conversion makes the result and fills its part; only then is there something
    // to add to. A status that is not fatal is kept and returned at the end.
    vg_status status = hfkast[VG_CLASS_RECTANGLE].cn(src, o, dst, result, kind);
    if (stopped(status) || !*result)
        return status;
    if (kind == 1 || kind == 4) {
        auto *from = reinterpret_cast<const ymbll_object *>(o);
        // Offsets within the part: tenant 0, kind 4, block 5, text 29 (5 + 24), flag 541 (29 +
        // 512), 542 bytes in all. The loading branch must use the same ones.
        uint8_t *p = static_cast<uint8_t *>(*result) + stream_part(dst, 16);
        put32(p, from->tenant);
        // One byte is stored, so a kind has to lie in 0 to 255 to come back unchanged.
        p[4] = uint8_t(from->kind);
        std::memcpy(p + 5, from->block, 24);
        std::memcpy(p + 29, from->text, 512);
        p[541] = from->flag;
    } else if (kind == 2 || kind == 5) {
        // When loading, `o` is not an object but the stored bytes, hence the cast to bytes.
        const uint8_t *p = reinterpret_cast<const uint8_t *>(o) + stream_part(src, 16);
        auto *to = static_cast<ymbll_object *>(*result);
        to->tenant = get32(p);
        to->kind = p[4];
        std::memcpy(to->block, p + 5, 24);
        std::memcpy(to->text, p + 29, 512);
        to->flag = p[541];
    } else if (kind == 3) {
        auto *from = reinterpret_cast<const ymbll_object *>(o);
        auto *to = static_cast<ymbll_object *>(*result);
        to->kind = from->kind;
        to->tenant = from->tenant;
        // A copy in memory takes all 28 bytes of the block, while the stream carries the first 24.
        std::memcpy(to->block, from->block, sizeof to->block);
        std::memcpy(to->text, from->text, sizeof to->text);
        to->flag = from->flag;
    }
    return status;
}

vg_status ymbll_destroy(vg_context *ctx, vg_object *o)
{
    // The added part lies within the object and owns nothing, so the rectangle's destroy is
    // enough.
    return hfkast[VG_CLASS_RECTANGLE].de(ctx, o);
}

// The report runner makes no embedded-object tenants, so the frame's rectangle is all there
// is to draw.
vg_status ymbll_draw_tenant(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *view)
{
    if (o->flags & VG_FLAG_HIDDEN)
        return VG_HIDDEN;
    return hfkast[VG_CLASS_RECTANGLE].dr(ctx, o, area, view);
}

vg_status ymbly_create(vg_context *ctx, vg_object **out, void *record)
{
    vg_status status = hfkast[VG_CLASS_TEXT].cr(ctx, out, record);
    // The text class knows nothing of the part behind its object, so it is cleared here once the
    // object exists. The row's `object_size` must cover ymbly_object for these writes to stay
    // inside it.
    if (!stopped(status) && *out) {
        auto *y = reinterpret_cast<ymbly_object *>(*out);
        std::memset(y->block, 0, sizeof y->block);
        y->flag = 0;
    }
    return status;
}

vg_status ymbly_convert(vg_context *src, vg_object *o, vg_context *dst, void **result, int32_t kind)
{
    vg_status status = hfkast[VG_CLASS_TEXT].cn(src, o, dst, result, kind);
    if (stopped(status) || !*result)
        return status;
    // 30 is the stream size of the vgoh row, which the text's size includes. With the 61 bytes of
    // the vgot row the text's own part is 31 bytes, and ymbly's 529 bytes (block 528, flag 1)
    // follow it.
    const uint32_t text_part = hfkast[VG_CLASS_TEXT].stored_size - 30;
    if (kind == 1 || kind == 4) {
        auto *from = reinterpret_cast<const ymbly_object *>(o);
        uint8_t *p = static_cast<uint8_t *>(*result) + stream_part(dst, text_part);
        std::memcpy(p, from->block, 528);
        p[528] = from->flag;
    } else if (kind == 2 || kind == 5) {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(o) + stream_part(src, text_part);
        auto *to = static_cast<ymbly_object *>(*result);
        std::memcpy(to->block, p, 528);
        to->flag = p[528];
    } else if (kind == 3) {
        auto *from = reinterpret_cast<const ymbly_object *>(o);
        auto *to = static_cast<ymbly_object *>(*result);
        std::memcpy(to->block, from->block, sizeof to->block);
        to->flag = from->flag;
    }
    return status;
}

vg_status ymbly_destroy(vg_context *ctx, vg_object *o)
{
    return hfkast[VG_CLASS_TEXT].de(ctx, o);
}

// Its drawing belongs to contexts of more classes than the report runner builds.
vg_status ymbly_draw_icon(vg_context *, vg_object *o, const vg_rect *, const vg_view_transform *)
{
    // Nothing is drawn in either case; only the status tells a hidden object from a visible one.
    return (o->flags & VG_FLAG_HIDDEN) ? vg_status(VG_HIDDEN) : vg_status(0);
}
