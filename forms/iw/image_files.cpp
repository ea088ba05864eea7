// Image files read into and written from image items: a file found along the product's search
// path is read through the image library (in the named format, or the one the library finds)
// and stored as the current record's picture, in the same format where the library can write
// it, else as TIFF; the record's picture is written into a file in the named format (TIFF when
// none is named), JFIF always compressed.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <new>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "iffix.h"
#include "ifkzqn.h"
#include "ifz.h"
#include "item_types.h"
#include "iw.h"
#include "kolvane.h"
#include "media_items.h"
#include "mm_image.h"
#include "mm_image_viewer.h"
#include "mm_segment.h"
#include "sif.h"

namespace {

constexpr int32_t kJpegCompression = 7;

ut_context *toolkit(pifgc c) { return c->common ? c->common->application : nullptr; }

// A format text of four characters names the library's format code; any other is none.
bool format_code(const char *format, char code[5])
{
    std::memset(code, 0, 5);
    if (!format || std::strlen(format) != 4) return false;
    for (int k = 0; k < 4; ++k) code[k] = char(std::toupper(static_cast<unsigned char>(format[k])));
    return true;
}

// The checks reading and writing share: 0, or 1 after the message.
int32_t check_request(pifgc c, iffi_item *item, const char *name, const char *format)
{
    if (!item) return 1;
    if (!name || !*name) return ifzmsg_issue(c, 272), 1;
    if (!format || !*format) return ifzmsg_issue(c, 273), 1;
    if (item->kind_word != IFFI_IMAGE) return ifzmsg_issue(c, 293, item->name), 1;
    return 0;
}

ifrc_record *current_record(pifgc c, iffi_item *item)
{
    ifbk *block = iffix_item_block(c, item);
    return block && block->runtime ? static_cast<ifrc_record *>(const_cast<void *>(static_cast<const void *>(block->runtime->current)))
                                   : nullptr;
}

// Copies a picture through a sink; the sink finishes its file as it goes.
bool copy_picture(ut_context *tk, ui_image_sink *sink, ui_image_source *source)
{
    ui_image_copy_options o{};
    o.mask = UI_CPO_MODE;
    o.mode = 4;
    const bool ok = uiimcp(tk, sink, source, &o, nullptr, nullptr) == 0;
    uiimkd(tk, sink);
    return ok;
}

}  // namespace

int32_t iw_message_with_text(pifgc c, int32_t message, const char *text, size_t length)
{
    std::string copy;
    try {
        copy.assign(text ? text : "", text ? length : 0);
    } catch (const std::bad_alloc &) {
        return 7;
    }
    return ifzmsg_issue(c, message, copy.c_str());
}

int32_t iwimeh_store_image(pifgc c, iffi_item *item, ui_image_source *source, const char *code, std::string *bytes)
{
    ut_context *tk = toolkit(c);
    mmmm_segment *segment = nullptr;
    ui_image_sink *sink = nullptr;
    bool ok = tk && iwimeh_convert_image(c, item, code, &segment, &sink) == 0 && copy_picture(tk, sink, source);
    if (ok) {
        bytes->resize(mmmmgs(tk, segment));
        bytes->resize(mmmmsg(tk, segment, bytes->data(), 0, uint32_t(bytes->size())));
        ok = !bytes->empty();
    }
    if (segment) mmmmsf(tk, segment);
    return ok ? 0 : 1;
}

int32_t iwimeh_pick_depth(pifgc c, ui_image_source *source, const char *code, mmoi_write_request *request)
{
    ut_context *tk = toolkit(c);
    if (!tk || !request) return 1;
    if (request->mask & MMOI_WQ_KIND) return 0;
    mmoi_format_descriptor d{};
    if (mmoiffg(tk, code, &d) != 0) return 1;
    const uint32_t kinds = d.pixel_kinds;
    mmoifff(tk, &d);
    ui_image_source_desc s{};
    s.mask = UI_IMS_KIND;
    int32_t depth = 0;
    if (source && uiimsg(tk, source, &s) == 0) {
        switch (s.kind) {
        case 3: depth = 2; break;
        case 1: depth = 4; break;
        case 4: depth = 128; break;
        case 2: depth = 512; break;
        default: break;
        }
    }
    // Without a depth of the picture's own the format writes its own.
    if (!depth) return 0;
    // The nearest depth the format writes, in the order that keeps most of the picture.
    static const struct {
        int32_t depth, order[4];
    } fallbacks[] = {{2, {2, 4, 128, 512}}, {4, {4, 128, 512, 2}}, {128, {128, 512, 4, 2}}, {512, {512, 128, 4, 2}},
                     {1024, {1024, 128, 4, 2}}};
    for (const auto &f : fallbacks) {
        if (f.depth != depth) continue;
        for (int32_t candidate : f.order)
            if (kinds & uint32_t(candidate)) {
                request->mask |= MMOI_WQ_KIND;
                request->kind = candidate;
                return 0;
            }
        return 1;
    }
    return 0;
}

int32_t iwimeh_write_image_file(pifgc c, ui_image_source *source, const char *name, const char *code)
{
    ut_context *tk = toolkit(c);
    if (!tk) return 1;
    std::string target(name);
    mmoi_write_request w{};
    w.mask = MMOI_RQ_VALID | MMOI_RQ_CODE;
    w.storage.kind = MMRP_FILE;
    w.storage.u.path = mm_toolkit_string{target.data(), int32_t(target.size()), 0};
    std::memcpy(w.code, code, 4);
    // The compression is handed to the writer where the format takes it; the writer picks its
    // own otherwise.
    if (const int32_t compression = iwimeh_compression(c, code);
        compression && mmoikck(tk, code, 0xFFFFFFFFu, uint16_t(compression))) {
        w.mask |= MMOI_WQ_CODEC;
        w.codec = uint16_t(compression);
    }
    if (iwimeh_pick_depth(c, source, code, &w) != 0) return 1;
    ui_image_sink *sink = mmoikc(tk, &w);
    return sink && copy_picture(tk, sink, source) ? 0 : 1;
}

int32_t iwimeh_image_property(pifgc c, iffi_item *item, int32_t kind, int32_t factor)
{
    char number[16];
    if (kind < IWIM_ZOOM_PERCENT || kind > IWIM_ZOOM_IN_FACTOR) {
        std::snprintf(number, sizeof number, "%d", int(kind));
        return ifzmsg_issue(c, 200, number), 1;
    }
    if (!item || item->kind_word != IFFI_IMAGE) return ifzmsg_issue(c, 293, item ? item->name : ""), 1;
    ifrc_record *record = current_record(c, item);
    const int32_t row = record ? iwit_record_row(c, item, record) : -1;
    ui_view *viewer = row >= 0 ? iwim_row_viewer(c, item, row) : nullptr;
    ut_context *tk = toolkit(c);
    if (!viewer || !tk) return 0;
    if ((kind == IWIM_ZOOM_PERCENT || kind == IWIM_ZOOM_OUT_FACTOR || kind == IWIM_ZOOM_IN_FACTOR) && factor <= 0) {
        std::snprintf(number, sizeof number, "%d", int(factor));
        return ifzmsg_issue(c, 200, number), 1;
    }
    mmiv_attributes a{};
    a.mask = MMIV_ZOOM | MMIV_PICTURE_SIZE | MMIV_SELECTION;
    ui_view_attrs v{};
    v.mask = UIVA_SIZE;
    if (mmivg(tk, viewer, &a) != 0 || uivwg(tk, viewer, &v) != 0) return ifzmsg_issue(c, 270, item->name), 1;
    const auto ratio = [](int32_t view, int32_t size) { return size > 0 ? view * 100 / size : 100; };
    int32_t zoom = a.zoom;
    switch (kind) {
    case IWIM_ZOOM_PERCENT: zoom = factor; break;
    case IWIM_ADJUST_TO_FIT:
        zoom = a.picture_width > 0 && a.picture_height > 0
                   ? std::min(ratio(v.width, a.picture_width), ratio(v.height, a.picture_height))
                   : 100;
        break;
    case IWIM_SELECTION_RECTANGLE:
        if (a.selection.width <= 0 || a.selection.height <= 0) return ifzmsg_issue(c, 336, item->name), 1;
        zoom = std::min(ratio(v.width, a.selection.width), ratio(v.height, a.selection.height)) * a.zoom / 100;
        break;
    case IWIM_ZOOM_OUT_FACTOR: zoom = a.zoom / factor; break;
    default: zoom = a.zoom * factor; break;
    }
    mmiv_attributes z{};
    z.mask = MMIV_ZOOM;
    z.zoom = zoom;
    if (mmivs(tk, viewer, &z) != 0) return ifzmsg_issue(c, 270, item->name), 1;
    return 0;
}

int32_t iwimeh_compression(pifgc, const char *code)
{
    // JPEG files are compressed whether or not the item asks for it.
    return code && std::strncmp(code, "JFIF", 4) == 0 ? kJpegCompression : 0;
}

int32_t iwimeh_read_image(pifgc c, iffi_item *item, const char *name, const char *format)
{
    if (check_request(c, item, name, format)) return 1;
    char given[513] = {};
    std::strncpy(given, name, 512);
    char path[1024] = {};
    if (sif_search_file(c->common, path, sizeof path, nullptr, given, SIF_CUSTOM, 0, nullptr, 0, 0, 0) != 0 || !*path)
        return ifzmsg_issue(c, 335, given), 1;
    ifrc_record *record = current_record(c, item);
    if (!record) return 0;
    ut_context *tk = toolkit(c);
    if (!tk) return 1;
    // The file's bytes are read whole, so that the picture is decoded from memory as the
    // record's own bytes are.
    std::string file;
    {
        std::ifstream in(path, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    mmmm_segment *input = file.empty() ? nullptr : mmmmsa(tk, uint32_t(file.size()), nullptr);
    if (!input) return ifzmsg_issue(c, 267, given), 1;
    mmmmss(tk, input, file.data(), 0, uint32_t(file.size()));
    mmoi_read_request q{};
    q.mask = MMOI_RQ_VALID;
    q.storage.kind = MMRP_SEGMENT;
    q.storage.u.segment = input;
    char code[5];
    if (format_code(format, code)) {
        q.mask |= MMOI_RQ_CODE;
        std::memcpy(q.code, code, 5);
    } else if (mmoisid(tk, &q, code) != 0) {
        mmmmsf(tk, input);
        return ifzmsg_issue(c, 267, given), 1;
    }
    ui_image_source *source = mmoisc(tk, &q);
    if (!source) {
        mmmmsf(tk, input);
        return ifzmsg_issue(c, 267, given), 1;
    }
    // The stored picture: the file's format where the library writes it, else TIFF.
    std::string bytes;
    const bool ok = iwimeh_store_image(c, item, source, code, &bytes) == 0;
    uiimsd(tk, source);
    mmmmsf(tk, input);
    if (!ok) return iw_message_with_text(c, 267, given, std::strlen(given)), 1;
    if (!iffix_item_changeable(c, record, item)) return ifzmsg_issue(c, 1), 1;
    ifbk *block = iffix_item_block(c, item);
    if ((record->flags & IFRC_FROM_DATABASE) && !(record->flags & IFRC_LOCKED) &&
        ifkupd_begin_change(c, block, record, item, 1, 1, 1))
        return 1;
    const iwim_piece pieces[] = {{bytes.data(), uint32_t(bytes.size())}, {nullptr, 0}};
    if (const int32_t status = iwim_put_long_value(c, item, record, 0, pieces)) return status;
    ifkupd_mark_changed(c, block, record, item);
    if (const iffix_item_type *type = iffix_item_type_of(c, item); type && type->invalidate_row)
        type->invalidate_row(c, record, item, -1);
    return 0;
}

int32_t iwimeh_write_image(pifgc c, iffi_item *item, const char *name, const char *format)
{
    if (check_request(c, item, name, format)) return 1;
    ifrc_record *record = current_record(c, item);
    if (!record) return 0;
    ut_context *tk = toolkit(c);
    if (!tk) return 1;
    // The operator's pending edit goes into the record first.
    if (const iffix_item_type *type = iffix_item_type_of(c, item); type && type->commit_edit)
        type->commit_edit(c, record, item, -1);
    const iffr_value *value = item->iffi_fdn >= 0 && size_t(item->iffi_fdn) < record->values.size()
                                  ? &record->values[size_t(item->iffi_fdn)]
                                  : nullptr;
    // An item without a picture writes nothing, and says nothing.
    if (!iwim_value_holds_image(value)) return 0;
    mmmm_segment *stored = mmmmsa(tk, uint32_t(value->text.size()), nullptr);
    if (!stored) return ifzmsg_issue(c, 268, name), 1;
    mmmmss(tk, stored, value->text.data(), 0, uint32_t(value->text.size()));
    mmoi_read_request q{};
    q.mask = MMOI_RQ_VALID;
    q.storage.kind = MMRP_SEGMENT;
    q.storage.u.segment = stored;
    ui_image_source *source = mmoisc(tk, &q);
    if (!source) {
        mmmmsf(tk, stored);
        return ifzmsg_issue(c, 268, name), 1;
    }
    char code[5];
    if (!format_code(format, code)) std::memcpy(code, "TIFF", 5);
    const bool ok = iwimeh_write_image_file(c, source, name, code) == 0;
    uiimsd(tk, source);
    mmmmsf(tk, stored);
    if (!ok) return ifzmsg_issue(c, 268, name), 1;
    return 0;
}
