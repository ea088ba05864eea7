// Fuzz target: stored values given to the media items as a query or a module would bring them.
// The first byte picks the item (an image at CROP, an image at ADJUST, a chart, an OLE
// container), the rest is the value: put into a record, shown in the item's row (an image is
// decoded by the image library, a chart's stream read back into a drawing, an OLE value opened
// as a compound file whose object the row's container loads), compared with the previous value,
// read back through the long-value routines and, for an image, written out again through its
// sink; an OLE object is saved back into its storage and the storage taken into the record.
// Whatever the bytes, showing and comparing never fail the run.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "ict.h"
#include "iffix.h"
#include "iffrf_values.h"
#include "ifmi.h"
#include "iftbf.h"
#include "item_types.h"
#include "iw.h"
#include "media_items.h"
#include "mm_widgets.h"

namespace {

struct fixture {
    forms_contexts f;
    forms_scratch scratch;
    ifxc run{};
    iffm *form = nullptr;
    sif_image *image = nullptr;
    bool ready = false;
    fixture()
    {
#ifdef MMMW_SHARE
        setenv("mm20", MMMW_SHARE, 0);
#endif
        if (!f.ready() || icvbaf_start_ui(f.common, 0x36F, 0, nullptr, "Values", nullptr, nullptr, 1) != 0) return;
        pifgc c = f.engine;
        iw_register_item_types(c, 1);
        c->current_run = &run;
        auto media = [](const char *name, uint32_t kind, uint32_t datatype, uint32_t sizing) {
            form_item_desc i;
            i.name = name, i.kind = kind, i.datatype = datatype, i.width = 1, i.canvas = "MAIN";
            i.display_width = 60, i.display_height = 40, i.type_flags = sizing;
            return i;
        };
        form_desc desc;
        desc.windows = {{"ROOT_WINDOW", "Values", IWWN_ROOT | IWWN_HAS_SIZE, 0, 0, 300, 200}};
        desc.canvases = {{"MAIN", IWVC_CONTENT | IWVC_SHOW_AT_LOAD, 300, 200, 1}};
        form_block_desc b;
        b.name = "B";
        b.records_displayed = 1;
        b.items = {media("CROPPED", IFFI_IMAGE, ICT_IMAGE, 0), media("FITTED", IFFI_IMAGE, ICT_IMAGE, 1),
                   media("CHART", IFFI_CHART_ITEM, ICT_GRAPHICS, 0), media("DOC", IFFI_OLE_CONTAINER, ICT_OLE, 0)};
        desc.blocks = {b};
        const std::string path = module_writer().form(desc).write(scratch.path("values.fmx"));
        if (iffix_load_form(c, &form, &image, path.c_str(), &run) != 0) return;
        c->ifgc_cfm = form;
        if (!iftbf_create_record(c, form->blocks, nullptr, 1) || !iftbf_create_record(c, form->blocks, nullptr, 1))
            return;
        form->blocks->runtime->current = form->blocks->runtime->records[0];
        for (iwvch &v : form->screen->canvases) iwwn_create_item_widgets(c, &v);
        ready = true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static fixture *x = new fixture;
    if (!x->ready || size < 1 || size > 200000) return 0;
    pifgc c = x->f.engine;
    ifbk *block = x->form->blocks;
    iffi_item *item = block->items;
    for (int k = data[0] % 4; k > 0; --k) item = item->next;
    const iffix_item_type *type = iffix_item_type_of(c, item);
    ifrc_record *record = block->runtime->records[0], *other = block->runtime->records[1];
    const std::string bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    iffrf_assign_value(c, record, 0, item, bytes.data(), bytes.size(), 4);
    type->invalidate_row(c, record, item, 0);
    iwwn_set_widget(c, item);
    iffr_value &shown = record->values[size_t(item->iffi_fdn)];
    iffr_value &before = other->values.size() > size_t(item->iffi_fdn) ? other->values[size_t(item->iffi_fdn)] : shown;
    if (item->kind_word == IFFI_IMAGE) {
        iwim_compare_long_values(c, item, &shown, &before);
        uint8_t *buffer = nullptr;
        uint32_t length = 0;
        if (iwim_get_long_value(c, item, &buffer, &length, &shown) == 0) delete[] buffer;
        // Select all and commit: the decoded picture, if any, is written through its sink.
        type->do_function(c, record, item, 0, IFMI_SELECT_ALL, nullptr, 0);
        type->commit_edit(c, record, item, 0);
        c->whole_value = 0;
    } else if (item->kind_word == IFFI_OLE_CONTAINER) {
        iwol_compare_long_values(c, item, &shown, &before);
        iwol_object_changed(c, item, 0);
        type->commit_edit(c, record, item, 0);
    } else {
        iwca_compare_long_values(c, item, &shown, &before);
    }
    // The value becomes the other record's, for the next input's comparison.
    if (other->values.size() <= size_t(item->iffi_fdn)) other->values.resize(size_t(item->iffi_fdn) + 1);
    other->values[size_t(item->iffi_fdn)] = shown;
    return 0;
}
