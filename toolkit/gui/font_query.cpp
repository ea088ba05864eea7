// The query of the fonts a device offers for a partial font request (uifnq), filtered by the
// request's face, size, style and weight, with the styles that synthesis can add.
#include <cstring>

#include "gui_internal.h"
#include "core.h"

namespace {

struct query {
    ut_context *context;
    const ui_font_request *request;
    uint32_t result_mask;
    int32_t maximum;
    int32_t *truncated;
    int32_t synthesize;
    ui_font_list *list;
    int32_t capacity;
    int status;
};

bool same(const ui_font_request &a, const ui_font_request &b, uint32_t mask)
{
    if ((mask & 0x2) && core_text_compare_nocase(a.face.text ? a.face.text : "", b.face.text ? b.face.text : "") != 0)
        return false;
    if ((mask & 0x4) && a.size != b.size) return false;
    if ((mask & 0x8) && a.style != b.style) return false;
    if ((mask & 0x10) && a.weight != b.weight) return false;
    if ((mask & 0x20) && a.width != b.width) return false;
    if ((mask & 0x400) && a.charset != b.charset) return false;
    return true;
}

int add(query &q, ui_font_request result)
{
    for (int32_t i = 0; i < q.list->count; ++i)
        if (same(*q.list->fonts[i], result, q.result_mask))
            return 1;
    if (q.list->count >= q.maximum) {
        if (q.truncated)
            *q.truncated = 1;
        return 0;
    }
    if (q.list->count == q.capacity) {
        int32_t capacity = q.capacity + 16;
        auto **grown = static_cast<ui_font_request **>(uiapcal(q.context, sizeof(void *) * size_t(capacity)));
        if (!grown) {
            q.status = 13;
            return 0;
        }
        if (q.list->count)
            std::memcpy(grown, q.list->fonts, sizeof(void *) * size_t(q.list->count));
        uiapcfr(q.context, q.list->fonts);
        q.list->fonts = grown;
        q.capacity = capacity;
    }
    auto *copy = static_cast<ui_font_request *>(uiapcal(q.context, sizeof(ui_font_request)));
    if (!copy) {
        q.status = 13;
        return 0;
    }
    *copy = result;
    copy->face = ui_string{nullptr, 0, 0};
    if ((q.result_mask & 0x2) && result.face.text &&
        uizutStringExportText(q.context, &copy->face, result.face.text) != 0) {
        uiapcfr(q.context, copy);
        q.status = 13;
        return 0;
    }
    q.list->fonts[q.list->count++] = copy;
    return 1;
}

// The enumeration callback: 1 to go on, 0 to stop.
int uifnzEnumQuery(const win_font_desc *font, void *user)
{
    query &q = *static_cast<query *>(user);
    const ui_font_request &r = *q.request;
    int32_t style = font->italic ? 1 : 0;
    int32_t synthesizable = q.synthesize ? 69 : 0;
    int32_t weight = font->weight % 100 == 0 ? font->weight / 100 : (font->weight + 50) / 100;
    if ((r.mask & 0x80) && r.unsupported_when_clear == 0)
        return 1;
    if ((r.mask & 0x8) && ((style & ~r.style) || ((style | synthesizable) & r.style) != r.style))
        return 1;
    if ((r.mask & 0x10) && q.synthesize == 0 && weight != r.weight)
        return 1;
    ui_font_request result{};
    result.mask = q.result_mask;
    result.synthesize = 1;
    result.charset = 31;
    result.face = ui_string{const_cast<char *>(font->face), int32_t(std::strlen(font->face)), 0};
    result.unsupported_when_set = r.unsupported_when_set;
    result.unsupported_when_clear = 1;
    result.substitute = 1;
    result.size = font->scalable ? -1 : r.size;
    result.surface = r.surface;
    result.width = r.width;
    if (!(q.result_mask & 0x8)) {
        result.weight = weight;
        if (!add(q, result))
            return 0;
        if ((q.result_mask & 0x10) && weight == 4 && q.synthesize == 1) {
            result.weight = 7;
            if (!add(q, result))
                return 0;
        }
        return 1;
    }
    result.weight = weight;
    int32_t wanted = (r.mask & 0x8) ? r.style : 0;
    for (int32_t s = 0; s <= 69; ++s) {
        if ((s & ~69) || (s & wanted) != wanted || (style & ~s) || ((style | synthesizable) & s) != s)
            continue;
        result.style = s;
        if (!add(q, result))
            return 0;
    }
    return 1;
}

}  // namespace

extern "C" {

void uifnlfr(ut_context *context, ui_font_list *list)
{
    if (!list)
        return;
    for (int32_t i = 0; i < list->count; ++i) {
        uizutStringFreeClient(context, &list->fonts[i]->face);
        uiapcfr(context, list->fonts[i]);
    }
    uiapcfr(context, list->fonts);
    list->fonts = nullptr;
    list->count = 0;
}

int uifnq(ut_context *context, const ui_font_request *request, uint32_t result_mask, int32_t maximum,
          ui_font_list *out, int32_t *truncated)
{
    if (truncated)
        *truncated = 0;
    ui_font_list local{0, nullptr};
    ui_font_list *list = out ? out : &local;
    *list = ui_font_list{0, nullptr};
    if (result_mask == 0 || !request)
        return 0;
    query q{context, request, result_mask, maximum, truncated,
            (request->mask & 0x200) ? request->synthesize : 1, list, 0, 0};
    const char *face = (request->mask & 0x2) ? uizutStringText(context, &request->face) : nullptr;
    win_font_list(face, uifnzEnumQuery, &q);
    if (!out)
        uifnlfr(context, &local);
    return q.status;
}

}  // extern "C"
