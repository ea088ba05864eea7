// Fuzz target: event sequences into the event procedure of every item type. Each eight bytes
// are one event: the item (text item, auto-skip text item, push button, display item, check
// box, radio group, text list, pop list, image, custom control, chart, user area, OLE
// container), the row, the event code (focus, keys, characters,
// mouse, capture end, the controls' own events, the replay codes, the deferred follow-up), a
// position, a value word and the flags (replay on, the toolkit's loop kept, enter-query mode,
// recording); what follows the last whole event is the replayed value text. The queued work
// is dropped after each input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "ict.h"
#include "iffix.h"
#include "iftbf.h"
#include "ifz.h"
#include "ifzmac.h"
#include "item_events.h"
#include "item_types.h"
#include "iw.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "media_items.h"

namespace {

// Sends generated events through the widgets of one form that is built once and kept between
// inputs. The fixture writes a module with a single two-record block, loads it, attaches its
// triggers and creates first the records, then the widgets. Each input picks item, row and code
// from its bytes, asks the item's type for the row's widget and passes the event to uiedvw. Mode
// flags are set before an event and cleared after it; frames, pending events and record values are
// cleared at the end, as the next input uses the same form.
const uint32_t kCodes[] = {
    UIEV_FOCUS_PATH_IN, UIEV_FOCUS_PATH_OUT, UIEV_FOCUS_IN, UIEV_FOCUS_OUT, UIEV_KEY, 4117,
    UIEV_BUTTON_DOWN, UIEV_BUTTON_UP, UIEV_MOTION, UIEV_CAPTURE_END, UIEV_BUTTON_PRESSED,
    UIEV_CHECKBOX_CHANGED, UIEV_RADIO_CHECKED, UIEV_FIELD_CHANGED, UIEV_TEDIT_CHANGED, UIEV_TLIST_SELECTION,
    UIEV_TLIST_ACTIVATED, UIEV_POPLIST_VALUE, UIEV_POPLIST_USER_ITEM, UIEV_POPLIST_ACTIVATED, IW_REPLAY_VALUE,
    IW_REPLAY_ACTIVATE, IW_REPLAY_SECOND, IW_REPLAY_AUTOSKIP, IW_ICON_BUTTON_PRESSED, IW_FOLLOW_UP,
    IWIM_IMAGE_CHANGED, IWVB_PROPERTY_CHANGED, IWVB_NAMED_EVENT, IWOL_TENANT_CHANGED, IWOL_TENANT_SAVED,
    IWOL_MAY_CHANGE, IWOL_DEFERRED,
};
// Every name must also be in the fixture's block, because the item looked up is used without a
// null test. The order matters to saved inputs: item byte 15 gives 15 % 13 = 2, PRESS, and a name
// inserted earlier would change that.
const char *const kItems[] = {"NAME", "CODE", "PRESS", "SHOW", "FLAG", "ANSWER", "KIND", "STATUS",
                              "IMG", "CTL", "CHART", "AREA", "OBJ"};
constexpr size_t kItemCount = sizeof kItems / sizeof kItems[0];

// The constructor returns early at the first step that fails, and `ready` becomes true only as its
// last act, so a half-built form is never given events.
struct fixture {
    forms_contexts f;
    forms_scratch scratch;
    ifxc run{};
    iffm *form = nullptr;
    sif_image *image = nullptr;
    bool ready = false;
    fixture()
    {
        if (!f.ready() || icvbaf_start_ui(f.common, 0x36F, 0, nullptr, "Events", nullptr, nullptr, 1) != 0) return;
        pifgc c = f.engine;
        iw_register_item_types(c, 1);
        c->current_run = &run;
        using element = form_item_desc::element;
        const auto item = [](const char *name, uint32_t kind, uint32_t x, uint32_t y) {
            form_item_desc i;
            i.name = name, i.kind = kind, i.datatype = ICT_CHAR, i.width = 5, i.canvas = "MAIN";
            i.x = x, i.y = y, i.display_width = 100, i.display_height = 20;
            return i;
        };
        form_item_desc code = item("CODE", IFFI_TEXT_ITEM, 120, 0);
        code.width = 3, code.type_flags = 0x2;
        form_item_desc press = item("PRESS", IFFI_BUTTON, 240, 0);
        press.label = "Press";
        form_item_desc flag = item("FLAG", IFFI_CHECKBOX, 360, 0);
        flag.width = 1, flag.elements = {element{"", "", "Y"}, element{"", "", "N"}};
        form_item_desc answer = item("ANSWER", IFFI_RADIO_GROUP, 0, 60);
        answer.elements = {element{"YES", "Yes", "YES", 0, 0, 60, 20}, element{"NO", "No", "NO", 70, 0, 60, 20}};
        form_item_desc kind = item("KIND", IFFI_LIST, 240, 60);
        kind.type_flags = 0x2, kind.display_height = 60;
        kind.elements = {element{"", "Yes", "Y"}, element{"", "No", "N"}};
        form_item_desc status = item("STATUS", IFFI_LIST, 360, 60);
        status.type_flags = 0x1, status.elements = {element{"", "Open", "O"}, element{"", "Closed", "C"}};
        form_desc desc;
        desc.windows = {{"ROOT_WINDOW", "Events", IWWN_ROOT | IWWN_HAS_SIZE, 0, 0, 640, 400}};
        desc.canvases = {{"MAIN", IWVC_CONTENT | IWVC_SHOW_AT_LOAD, 640, 400, 1}};
        desc.trigger_lists = {{"", "", {{80, 0, "none"}, {90, 0, "none"}, {91, 0, "none"}, {95, 0, "none"},
                                        {98, 0, "none"}, {104, 0, "none"}, {106, 0, "none"}, {118, 0, "none"}}}};
        form_block_desc b;
        b.name = "B";
        b.records_displayed = 2;
        form_item_desc picture = item("IMG", IFFI_IMAGE, 0, 120);
        picture.datatype = ICT_IMAGE, picture.width = 1;
        form_item_desc control = item("CTL", IFFI_CUSTOM_CONTROL, 120, 120);
        control.elements = {element{"Caption", "", "Name"}, element{"Text", "", ""}};
        control.label = "Text";
        form_item_desc chart = item("CHART", IFFI_CHART_ITEM, 240, 120);
        chart.datatype = ICT_GRAPHICS, chart.width = 1;
        form_item_desc object = item("OBJ", IFFI_OLE_CONTAINER, 480, 120);
        object.datatype = ICT_OLE, object.width = 1;
        b.items = {item("NAME", IFFI_TEXT_ITEM, 0, 0), code, press, item("SHOW", IFFI_DISPLAY_ITEM, 480, 0),
                   flag, answer, kind, status, picture, control, chart, item("AREA", IFFI_USER_AREA, 360, 120), object};
        desc.blocks = {b};
        const std::string path = module_writer().form(desc).write(scratch.path("events.fmx"));
        if (iffix_load_form(c, &form, &image, path.c_str(), &run) != 0) return;
        c->ifgc_cfm = form;
        ifzmac_attach_trigger_lists(c, form);
        run.form = form;
        ifbk *block = form->blocks;
        // Two records match the two displayed rows and the row byte's range of 0 to 1; the entry
        // and the line below index records[0] without a test of their own.
        for (int k = 0; k < 2; ++k)
            if (!iftbf_create_record(c, block, nullptr, 1)) return;
        block->runtime->current = block->runtime->records[0];
        for (iwvch &v : form->screen->canvases) iwwn_create_item_widgets(c, &v);
        run.block = block;
        ready = true;
    }
    iffi_item *item(const char *name)
    {
        ifbk *block = form->blocks;
        // The items form a ring, so the walk ends when the next item is the first one again, not
        // at a null link.
        for (iffi_item *i = block->items; i; i = i->next == block->items ? nullptr : i->next)
            if (std::string(i->name) == name) return i;
        return nullptr;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Never deleted: the engine keeps pointers to the fixture's `run` and `form` from one input to
    // the next.
    static fixture *x = new fixture;
    // 800 bytes limit an input to 100 events.
    if (!x->ready || size > 800) return 0;
    pifgc c = x->f.engine;
    ut_context *tk = x->f.common->application;
    ifbk *block = x->form->blocks;
    if (ifzmac_init_frames(c) != 0) return 0;
    // Events of an earlier input may have moved the run to another item or record, so both are put
    // back to the start.
    x->run.item = x->item("NAME");
    x->run.record = block->runtime->records[0];
    const size_t events = size / 8;
    // With 19 bytes there are two events and the text is the 3 bytes from offset 16. It is
    // declared outside the loop because replay events carry a pointer to its characters.
    const std::string text(reinterpret_cast<const char *>(data + events * 8), size - events * 8);
    for (size_t k = 0; k < events; ++k) {
        const uint8_t *e = data + k * 8;
        iffi_item *item = x->item(kItems[e[0] % kItemCount]);
        const int32_t row = e[1] % 2;
        const uint32_t code = kCodes[e[2] % (sizeof kCodes / sizeof kCodes[0])];
        const uint8_t flags = e[7];
        // A range test, so it relies on the replay codes lying between these two values.
        const bool replay = code >= IW_REPLAY_VALUE && code <= IW_REPLAY_AUTOSKIP;
        // Replay codes come only while a recording is replayed.
        if (replay || (flags & 1)) c->ifgc_flg |= IFGC_PLAYING;
        if (flags & 2) c->common->icgc_flg |= IW_KEEP_LOOP;
        // Query mode is held both in the block and in the run; the two are set together here and
        // reset together after the event.
        if (flags & 4) block->runtime->query_mode = 1, x->run.query_state = 1;
        const iffix_item_type *type = iffix_item_type_of(c, item);
        // A type without a row_widget entry, or a row without a widget, gives null: the event is
        // skipped, but the flags below are still cleared.
        ui_view *view = type && type->row_widget ? type->row_widget(c, iwit_row_record(c, item, row), item, row) : nullptr;
        if (view) {
            ui_event ev{};
            ev.word[0] = code;
            ev.word[1] = reinterpret_cast<uintptr_t>(view);
            // A replay code gets the text's address here. Other codes get a signed 16-bit number,
            // low byte first: e[3] = 0x10 and e[4] = 0xFF make 0xFF10, which is -240 and is
            // sign-extended to the word.
            ev.word[2] = replay ? reinterpret_cast<uintptr_t>(text.c_str()) : uintptr_t(int16_t(e[3] | e[4] << 8));
            // A single byte widened, so this value stays within 0 to 255 and is never negative.
            ev.word[3] = uintptr_t(int16_t(e[5]));
            // Two separate two-bit fields of one byte: e[6] = 0x0E gives 2 here and 3 in the next
            // word.
            ev.word[4] = e[6] & 3;
            ev.word[5] = (e[6] >> 2) & 3;
            uiedvw(tk, view, &ev);
        }
        c->ifgc_flg &= ~IFGC_PLAYING;
        c->common->icgc_flg &= ~IW_KEEP_LOOP;
        block->runtime->query_mode = 0, x->run.query_state = 0;
    }
    // The queued work is not run here: it is dropped with the frames and pending events.
    ifzmac_pop_all_frames(c);
    // The head is moved on before the event is freed, since the link to the next one is inside it.
    while (ifztma_event *p = x->run.pending_events) {
        x->run.pending_events = p->next;
        ifzmsg_free(c, p);
    }
    // The records stay, as the widgets and the run go on using them; only their values are
    // emptied, so that text from one input does not show up in the next.
    for (ifrc_record *r : block->runtime->records)
        for (iffr_value &v : r->values) v = iffr_value{};
    return 0;
}
