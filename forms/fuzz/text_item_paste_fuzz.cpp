// Fuzz target: texts pasted into and assigned to text items over masks, lengths and case
// rules. The first byte picks the item (a CHAR of 8 upper-case, a NUMBER under '999,990.00',
// a DATE under 'DD-MM-YYYY', a fixed-length CHAR of 4), the second what happens to the text:
// pasted from the clipboard and committed, assigned by form code, given as a run-time format
// mask, or typed in enter-query mode; then the item is validated and shown again. Whatever
// the text, a character item's stored value never exceeds the item's length.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "ict.h"
#include "iffix.h"
#include "ifmi.h"
#include "iftbf.h"
#include "ifz.h"
#include "item_types.h"
#include "iw.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "text_items.h"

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
        if (!f.ready() || icvbaf_start_ui(f.common, 0x36F, 0, nullptr, "Paste", nullptr, nullptr, 1) != 0) return;
        pifgc c = f.engine;
        iw_register_item_types(c, 1);
        c->current_run = &run;
        auto text_item = [](const char *name, uint32_t datatype, uint32_t width, const char *mask, uint32_t flags,
                            uint32_t case_restriction) {
            form_item_desc i;
            i.name = name, i.kind = IFFI_TEXT_ITEM, i.datatype = datatype, i.width = width, i.mask = mask;
            i.canvas = "MAIN", i.display_width = 100, i.display_height = 20;
            i.type_flags = flags, i.case_restriction = case_restriction;
            return i;
        };
        form_desc desc;
        desc.windows = {{"ROOT_WINDOW", "Paste", IWWN_ROOT | IWWN_HAS_SIZE, 0, 0, 400, 200}};
        desc.canvases = {{"MAIN", IWVC_CONTENT | IWVC_SHOW_AT_LOAD, 400, 200, 1}};
        form_block_desc b;
        b.name = "B";
        b.records_displayed = 2;
        b.items = {text_item("CODE", ICT_CHAR, 8, "", 0, 1), text_item("AMOUNT", ICT_NUMBER, 10, "999,990.00", 0, 0),
                   text_item("WHEN", ICT_DATE4, 10, "DD-MM-YYYY", 0, 0),
                   text_item("PIN", ICT_CHAR, 4, "", IWEI_FIXED_LENGTH | IWEI_SECURE, 0)};
        desc.blocks = {b};
        const std::string path = module_writer().form(desc).write(scratch.path("paste.fmx"));
        if (iffix_load_form(c, &form, &image, path.c_str(), &run) != 0) return;
        c->ifgc_cfm = form;
        if (!iftbf_create_record(c, form->blocks, nullptr, 1)) return;
        form->blocks->runtime->current = form->blocks->runtime->records[0];
        for (iwvch &v : form->screen->canvases) iwwn_create_item_widgets(c, &v);
        ready = true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static fixture *x = new fixture;
    if (!x->ready || size < 2 || size > 600) return 0;
    pifgc c = x->f.engine;
    ifbk *block = x->form->blocks;
    iffi_item *item = block->items;
    for (int k = data[0] % 4; k > 0; --k) item = item->next;
    const std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
    ut_context *tk = x->f.common->application;
    ifrc_record *record = block->runtime->records[0];
    switch (data[1] % 4) {
    case 0:
        uiclop(tk, nullptr);
        uiclcr(tk);
        uitxclw(tk, text.c_str(), 0, int32_t(text.size()));
        uiclcl(tk);
        iwit_do_function(c, item, IFMI_PASTE, nullptr, 0);
        iwei_commit_edit(c, record, item, 0);
        break;
    case 1: ifzprs_set_item_text(c, nullptr, 0, text.data(), text.size(), 0, item, 0); break;
    case 2: iffix_item_type_of(c, item)->set_property(c, item, 313, 0, text.data(), text.size(), 0, 0); break;
    case 3:
        ifzenq_set_query_mode(c, block, 1);
        iwei_type_text(c, item, 0, text);
        iwei_commit_edit(c, &block->runtime->query_record, item, 0);
        ifzenq_set_query_mode(c, block, 0);
        break;
    }
    if (data[1] & 0x4)
        iwit_do_function(c, item, IFMI_SELECT_ALL, nullptr, 0), iwit_do_function(c, item, IFMI_COPY_TEXT, nullptr, 0);
    iffix_item_type_of(c, item)->check_value(c, item, record, 2);
    iwwn_set_widget(c, item);
    if (item->datatype == ICT_CHAR && iwit_value_text(record, item).size() > item->width) std::abort();
    // The next input starts from an empty item and the stored mask.
    ifmc_put_item_value(c, record, item, item->datatype, "", 0, 0);
    iffix_item_type_of(c, item)->set_property(c, item, 313, 0, nullptr, 0, 0, 0);
    return 0;
}
