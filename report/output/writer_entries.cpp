// The draw entries of the formatter's output object classes for the writers: each finds the
// run's PDF or HTML writer in the page context it is drawing in and hands the object, with the
// link texts of the report object it was drawn for, to the writer's draw method of its class.
#include "graphics_classes.h"
#include "html_draw.h"
#include "pdf_draw.h"

namespace {

pdf_writer *pdf_of(vg_context *ctx)
{
    const fmt_writer_slots *w = reinterpret_cast<fmt_page_context *>(ctx)->writers;
    return w ? static_cast<pdf_writer *>(w->pdf) : nullptr;
}

html_writer *html_of(vg_context *ctx)
{
    const fmt_writer_slots *w = reinterpret_cast<fmt_page_context *>(ctx)->writers;
    return w ? static_cast<html_writer *>(w->html) : nullptr;
}

// A draw entry reached without its writer draws nothing.
constexpr vg_status kNoWriter = 0;

// The link texts of the report object an object was drawn for, or none.
const fmt_object_links *links_of(vg_context *ctx, const vg_object *o)
{
    return fmt_attached_links(reinterpret_cast<fmt_page_context *>(ctx), o);
}

// A shown object's link texts go to the PDF writer before the object is drawn: its link tag
// and bookmark at its top-left corner, its hyperlink over its bounds.
vg_status register_links(pdf_writer *w, vg_context *ctx, const vg_object *o)
{
    const fmt_object_links *l = links_of(ctx, o);
    if (!l || (o->flags & VG_FLAG_HIDDEN))
        return 0;
    const pdf_object_links links{l->link_tag.c_str(), l->bookmark.c_str(), l->action.c_str(), l->hyperlink.c_str()};
    const pdf_box bounds{o->geometric.x, o->geometric.y, o->geometric.width, o->geometric.height};
    return pdf_register_object_links(w, &links, &bounds);
}

}  // namespace

#define PDF_ENTRY(name, call)                                                                              \
    vg_status name(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *view)       \
    {                                                                                                      \
        pdf_writer *w = pdf_of(ctx);                                                                       \
        if (!w)                                                                                            \
            return kNoWriter;                                                                              \
        if (vg_status s = register_links(w, ctx, o))                                                       \
            return s;                                                                                      \
        return call;                                                                                       \
    }
PDF_ENTRY(pdf_draw_group, pdf_draw_group(w, ctx, o, area, view))
PDF_ENTRY(pdf_draw_arc, pdf_draw_arc(w, ctx, o, area, view))
PDF_ENTRY(pdf_draw_image, pdf_draw_image(w, ctx, o, area, view, nullptr))
PDF_ENTRY(pdf_draw_line, pdf_draw_line(w, ctx, o, area, view))
PDF_ENTRY(pdf_draw_vgoo, pdf_draw_vgoo(w, ctx, o, area, view))
PDF_ENTRY(pdf_draw_polygon, pdf_draw_polygon(w, ctx, o, area, view))
PDF_ENTRY(pdf_draw_rect, pdf_draw_rect(w, ctx, o, area, view))
PDF_ENTRY(pdf_draw_text, pdf_draw_text(w, ctx, o, area, view))
PDF_ENTRY(pdf_draw_ymbll, pdf_draw_rect(w, ctx, o, area, view))
PDF_ENTRY(pdf_draw_ymbly, pdf_draw_button(w, ctx, o, area, view))
PDF_ENTRY(pdf_draw_ymfvt, pdf_draw_field_text(w, ctx, o, area, view))
PDF_ENTRY(pdf_draw_vgos, pdf_draw_symbol(w, ctx, o, area, view))
#undef PDF_ENTRY

#define HTML_ENTRY(name, call)                                                                             \
    vg_status name(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *view)       \
    {                                                                                                      \
        html_writer *w = html_of(ctx);                                                                     \
        (void)area;                                                                                        \
        (void)view;                                                                                        \
        return w ? call : kNoWriter;                                                                       \
    }
HTML_ENTRY(html_draw_group, html_draw_group(w, ctx, o, area, view, links_of(ctx, o)))
HTML_ENTRY(html_draw_arc, html_draw_shape(w, ctx, o, links_of(ctx, o)))
HTML_ENTRY(html_draw_image, html_draw_image(w, ctx, o, area, nullptr, links_of(ctx, o)))
HTML_ENTRY(html_draw_line, html_draw_line(w, ctx, o, links_of(ctx, o)))
HTML_ENTRY(html_draw_vgoo, html_draw_shape(w, ctx, o, links_of(ctx, o)))
HTML_ENTRY(html_draw_polygon, html_draw_shape(w, ctx, o, links_of(ctx, o)))
HTML_ENTRY(html_draw_rect, html_draw_shape(w, ctx, o, links_of(ctx, o)))
HTML_ENTRY(html_draw_text, html_draw_text(w, ctx, o, links_of(ctx, o)))
HTML_ENTRY(html_draw_ymbly, html_draw_button(w, ctx, o, links_of(ctx, o)))
HTML_ENTRY(html_draw_ymfvt, html_draw_field_text(w, ctx, o, view, links_of(ctx, o)))
HTML_ENTRY(html_draw_vgos, html_draw_symbol(w, ctx, o, links_of(ctx, o)))
#undef HTML_ENTRY

// An embedded object's frame leaves nothing in an HTML page.
vg_status html_draw_ymbll(vg_context *, vg_object *, const vg_rect *, const vg_view_transform *)
{
    return 0;
}
