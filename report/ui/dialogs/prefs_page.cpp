// The preferences page of the tools preferences window: the run's preference fields shown
// through value bindings, the "all" check box kept apart from the three kinds it stands for,
// the four default gaps checked, and the fields written back (and stored at the run's end).
// The fields themselves live here too, read from the user's preference store when a run
// first asks for them.
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "ca_list.h"
#include "ca_prefs.h"
#include "dialog_items.h"
#include "dlg_internal.h"
#include "ymbdlg.h"
#include "ymbsh.h"
#include "k25_messages.h"

using namespace dlg;

// Keeps one preference record per run and carries its values from the store to the page's controls
// and back. prefs_load fills the record; prefs_page_create_bindings turns it into bindings, after
// which prefs_page_attach_rules can swap in the check box callback. prefs_page_validate checks the
// gaps, and prefs_page_apply writes the bindings back and sets PREFS_CHANGED, on which
// prefs_release opens the store if no handle exists yet. The page holds its own copies of two mask
// lists in this struct until they are applied.
struct prefs_mask_copies {
    ca_list *lists[2];
};

namespace {

// The preference store's product section the runner keeps its settings under.
const char kProduct[] = "TARVEX";

// Guards the map, not the records: prefs_of_run returns a pointer whose fields are then used
// without the lock. registry() does not lock, so its callers have to.
std::mutex registry_lock;
std::map<run_context *, run_preferences *> &registry()
{
    static std::map<run_context *, run_preferences *> runs;
    return runs;
}

// The check-box items in binding order with their flag (0: not a check box).
struct page_item {
    const char *name;
    uint32_t flag;
};
// Other code relies on these positions: 3 to 5 are the pop-up lists, 6 to 8 the three kinds, 9 is
// "all", and 10 to 13 belong to margins[0] to margins[3]. Moving or adding an entry means changing
// those indexes and the fixed 14 as well.
const page_item kItems[14] = {
    {"disable_quarro", 0x1}, {"suppress_define", 0x8}, {"suppress_list", 0x2000}, {"unit_of_meas", 0},
    {"col_pal_mode", 0},     {"object_access", 0},     {"reports", 0x20},        {"queries", 0x40},
    {"quarro", 0x100},       {"all", 0x200},           {"default_hgap", 0},      {"default_vgap", 0},
    {"default_hinterfield", 0}, {"default_vinterfield", 0},
};
const int32_t kUnitTexts[3] = {21051, 21053, 21054};
// Parallel to kUnitTexts: the third text, 21054, stands for unit 4. prefs_load and unit_index
// below spell out the same pairing by hand.
const uint16_t kUnits[3] = {2, 1, 4};
const int32_t kPaletteTexts[3] = {21060, 21061, 21062};
const int32_t kAccessTexts[3] = {22191, 22192, 22189};

// Yes/no keys 11000 to 11014 and their flags (0: a key of another kind).
const uint32_t kKeyFlags[15] = {0x1, 0x2, 0x4, 0x8, 0, 0x20, 0x40, 0x100, 0x200, 0, 0x1000, 0x2000, 0x4000, 0x8000, 0x10000};

// Duplicates the strings as well as the list, so the caller owns the result and releases it with
// free_list. A null source gives an empty list; a string that cannot be duplicated is left out.
ca_list *copy_list(run_context *rc, ca_list *from)
{
    ca_list *to = calpcreate(rc->ca, 0, nullptr);
    for (int32_t i = 0; to && from && i < calpnitems(rc->ca, from); ++i)
        if (char *copy = rmem_strdup(rc, reinterpret_cast<const char *>(calpitem(rc->ca, from, i))))
            calpinsert(rc->ca, to, -2, reinterpret_cast<uintptr_t>(copy));
    return to;
}

// Fits lists whose strings come from rmem, such as those of copy_list. The caller's pointer is
// cleared, so a second call returns at once.
void free_list(run_context *rc, ca_list **list)
{
    if (!*list)
        return;
    for (int32_t i = 0; i < calpnitems(rc->ca, *list); ++i)
        rmem_free(rc, reinterpret_cast<void *>(calpitem(rc->ca, *list, i)));
    calpdestroy(rc->ca, *list);
    *list = nullptr;
}

// The first value of a key, or empty.
std::string stored_text(cap_handle *file, run_context *rc, int32_t key)
{
    ca_list *out = nullptr;
    capget(file, msg_text(rc, key), 0, nullptr, &out);
    std::string text = out && out->count > 0 ? reinterpret_cast<const char *>(out->items[0]) : "";
    if (out)
        calpdestroy(rc->ca, out);
    return text;
}

ca_list *stored_list(cap_handle *file, run_context *rc, int32_t key)
{
    ca_list *out = nullptr;
    capget(file, msg_text(rc, key), 0x8, nullptr, &out);
    // Copied so that the strings come from rmem_strdup, which free_list expects.
    ca_list *copy = copy_list(rc, out);
    if (out)
        calpdestroy(rc->ca, out);
    return copy;
}

bool is(run_context *rc, const std::string &text, int32_t message)
{
    return text == msg_text(rc, message);
}

// Non-zero means accepted. Validation and apply share this check and so keep to the same range.
int32_t gap_in_range(run_context *rc, const char *text, int32_t *value)
{
    return fe_parse_measure_in_range(rc, text ? text : "", value, 4, 0, 99990000);
}

ui_view *page_item_view(dlg_panel *panel, int32_t index)
{
    return named_item(panel->rc, panel->content, kItems[index].name);
}

int32_t format_masks_pressed(ut_context *, ui_event *, void *)
{
    return 0;
}

}  // namespace

// Creates the record at the first request, with unit 1 and empty lists, and returns the same
// pointer until prefs_release deletes it.
run_preferences *prefs_of_run(run_context *rc)
{
    std::lock_guard<std::mutex> hold(registry_lock);
    run_preferences *&p = registry()[rc];
    if (!p) {
        p = new run_preferences{};
        p->unit = 1;
        p->number_masks = calpcreate(rc->ca, 0, nullptr);
        p->date_masks = calpcreate(rc->ca, 0, nullptr);
        p->third_list = calpcreate(rc->ca, 0, nullptr);
    }
    return p;
}

// Looks up without creating: a run with no record reads as 0.
uint32_t prefs_flags(run_context *rc)
{
    std::lock_guard<std::mutex> hold(registry_lock);
    const auto found = registry().find(rc);
    return found != registry().end() && found->second ? found->second->flags : 0;
}

int32_t prefs_load(run_context *rc)
{
    run_preferences *p = prefs_of_run(rc);
    if (!p->file && (capopen(rc->ca, kProduct, &p->file) & CAP_NOMEM)) {
        p->file = nullptr;
        return 0;
    }
    if (!p->file)
        return 0;
    // These bits outlast a reload. For 0x2 and 0x4 a stored text can therefore set the bit but not
    // clear it.
    const uint32_t keep = p->flags & (PREFS_CHANGED | 0x2 | 0x4);
    uint32_t flags = keep;
    for (int32_t i = 0; i < 15; ++i) {
        if (!kKeyFlags[i])
            continue;
        const std::string text = stored_text(p->file, rc, 11000 + i);
        // The text of message 20132 sets the flag, a missing key keeps its present state, and
        // other text leaves it out. Key 11008, for example, has i = 8 and governs 0x200.
        if (is(rc, text, 20132))
            flags |= kKeyFlags[i];
        else if (text.empty())
            flags |= p->flags & kKeyFlags[i];
    }
    if (is(rc, stored_text(p->file, rc, 11004), 22195))
        flags |= 0x10;
    const std::string access = stored_text(p->file, rc, 11009);
    // A missing key counts as 0x800, message 22192 as 0x400, and other text as neither, which the
    // page shows as its first choice.
    flags |= access.empty() ? 0x800u : is(rc, access, 22192) ? 0x400u : 0u;
    const std::string palette = stored_text(p->file, rc, 11023);
    flags |= is(rc, palette, 21060) ? 0x20000u : is(rc, palette, 21061) ? 0x40000u : 0x80000u;
    p->flags = flags;
    const std::string unit = stored_text(p->file, rc, 11018);
    p->unit = is(rc, unit, 21051) ? 2 : is(rc, unit, 21054) ? 4 : 1;
    for (int32_t i = 0; i < 4; ++i) {
        const std::string gap = stored_text(p->file, rc, 11019 + i);
        int32_t value = 0;
        // The temporary copy gives writable characters, which the const gap does not, and lives
        // until the condition ends. A missing or unreadable gap leaves the margin as it was.
        if (!gap.empty() && util_parse_number_text(rc, std::string(gap).data(), &value, 4) == 0)
            p->margins[i] = value;
    }
    free_list(rc, &p->number_masks);
    free_list(rc, &p->date_masks);
    free_list(rc, &p->third_list);
    p->number_masks = stored_list(p->file, rc, 11015);
    p->date_masks = stored_list(p->file, rc, 11016);
    p->third_list = stored_list(p->file, rc, 11024);
    return 1;
}

void prefs_release(run_context *rc)
{
    run_preferences *p = nullptr;
    {
        std::lock_guard<std::mutex> hold(registry_lock);
        auto found = registry().find(rc);
        if (found == registry().end())
            return;
        p = found->second;
        registry().erase(found);
    }
    // Preferences changed in a run that never loaded them have no handle yet, so one is opened
    // before pref_close.
    if (!p->file && (p->flags & PREFS_CHANGED) && (capopen(rc->ca, kProduct, &p->file) & CAP_NOMEM))
        p->file = nullptr;
    // Taken before pref_close, so the list freed is the one held now, whatever the field contains
    // afterwards.
    ca_list *third = p->third_list;
    pref_close(rc, p);
    free_list(rc, &third);
    free_list(rc, &p->number_masks);
    free_list(rc, &p->date_masks);
    delete p;
}

int32_t prefs_page_create_bindings(run_context *rc, dlg_panel *panel)
{
    run_preferences *p = prefs_of_run(rc);
    auto *masks = static_cast<prefs_mask_copies *>(rmem_alloc(rc, sizeof(prefs_mask_copies)));
    auto **bindings = static_cast<dlg_binding **>(rmem_alloc(rc, sizeof(dlg_binding *) * 14));
    if (!masks || !bindings) {
        rmem_free(rc, masks);
        rmem_free(rc, bindings);
        err_report_message(rc, K25_OUT_OF_MEMORY_200, nullptr);
        return 0;
    }
    masks->lists[0] = copy_list(rc, p->number_masks);
    masks->lists[1] = copy_list(rc, p->date_masks);
    // Zeroed and given to the panel before the first binding is made, so that after a later return
    // of 0 prefs_page_free finds both blocks, with null in the slots not yet filled.
    std::memset(bindings, 0, sizeof(dlg_binding *) * 14);
    panel->masks = masks;
    panel->bindings = bindings;
    panel->binding_count = 14;

    auto texts = [&](const int32_t numbers[3], std::string out[3], const char *ptrs[3]) {
        for (int32_t i = 0; i < 3; ++i) {
            // The pointers lead into these strings, so the string arrays have to stay unchanged
            // while the value records are created.
            out[i] = msg_text(rc, numbers[i]);
            ptrs[i] = out[i].c_str();
        }
    };
    std::string unit_texts[3], palette_texts[3], access_texts[3];
    const char *unit_ptrs[3], *palette_ptrs[3], *access_ptrs[3];
    texts(kUnitTexts, unit_texts, unit_ptrs);
    texts(kPaletteTexts, palette_texts, palette_ptrs);
    texts(kAccessTexts, access_texts, access_ptrs);
    // Turns stored values into list positions, the reverse of prefs_page_apply: unit 4 becomes
    // position 2, and a unit other than 1 or 4 becomes 0.
    const int32_t unit_index = p->unit == 1 ? 1 : p->unit == 4 ? 2 : 0;
    const int32_t palette_index = (p->flags & 0x20000) ? 0 : (p->flags & 0x40000) ? 1 : 2;
    const int32_t access_index = (p->flags & 0x800) ? 2 : (p->flags & 0x400) ? 1 : 0;
    for (int32_t i = 0; i < 14; ++i) {
        ui_view *view = page_item_view(panel, i);
        if (!view) {
            err_set_pending(rc, 7, 1);
            show_pending(rc);
            return 0;
        }
        dlg_binding *b = nullptr;
        if (kItems[i].flag) {
            int32_t set = (p->flags & kItems[i].flag) ? 1 : 0;
            b = dlg_item_binding_create(rc, view, DLG_ITEM_CHECKBOX, &set, 5);
        } else if (i >= 3 && i <= 5) {
            const char *const *list = i == 3 ? unit_ptrs : i == 4 ? palette_ptrs : access_ptrs;
            const int32_t index = i == 3 ? unit_index : i == 4 ? palette_index : access_index;
            dlg_value_record *record = dlg_value_record_create(rc, list, 3, index);
            b = record ? dlg_item_binding_create(rc, view, DLG_ITEM_POPLIST, record, 7) : nullptr;
            if (!b && record) {
                // No binding took over the record, so a local one is wrapped around it for
                // dlg_free_item_value to release.
                dlg_binding temporary{view, DLG_ITEM_POPLIST, reinterpret_cast<intptr_t>(record), 7};
                dlg_free_item_value(rc, &temporary);
            }
        } else {
            char text[32];
            // Only items 10 to 13 get here, as the others have a flag or lie in 3 to 5; item 12
            // thus shows margins[2].
            util_format_fixed_decimal(text, static_cast<uint32_t>(p->margins[i - 10]), 4);
            char *copy = rmem_strdup(rc, text);
            b = copy ? dlg_item_binding_create(rc, view, DLG_ITEM_FIELD, copy, 4) : nullptr;
            if (!b)
                rmem_free(rc, copy);
        }
        if (!b)
            return 0;
        bindings[i] = b;
    }
    if (ui_view *button = named_item(rc, panel->content, "format_masks"))
        item_view_set_callback(rc, button, format_masks_pressed, nullptr);
    return 1;
}

namespace {

// "all" checked clears the three kinds it stands for; a kind checked clears "all".
int check_box_event(ut_context *tk, ui_event *event, void *data)
{
    auto *state = static_cast<dlg_state *>(data);
    auto *panel = static_cast<dlg_panel *>(state->data);
    if (event->word[0] == UIEV_CHECKBOX_CHANGED && panel && panel->bindings) {
        run_context *rc = state->rc;
        auto *source = reinterpret_cast<ui_view *>(event->word[1]);
        auto uncheck = [&](int32_t index) {
            dlg_binding *b = panel->bindings[index];
            b->value = 0;
            dlg_set_item_value(rc, b);
        };
        // Only a box that is now checked affects others. Checking item 7 clears 9 and leaves 6 and
        // 8 alone; checking 9 clears 6, 7 and 8.
        if (item_checkbox_get(rc, source)) {
            if (source == panel->bindings[9]->view)
                for (int32_t i : {6, 7, 8})
                    uncheck(i);
            else if (source == panel->bindings[6]->view || source == panel->bindings[7]->view ||
                     source == panel->bindings[8]->view)
                uncheck(9);
        }
    }
    // Passed on in each case, because this callback sits where the dialog's own one was.
    return dlg_item_callback(tk, event, data);
}

}  // namespace

// Call it after prefs_page_create_bindings has returned 1, since bindings 6 to 9 are dereferenced
// here.
void prefs_page_attach_rules(run_context *rc, dlg_state *state)
{
    auto *panel = static_cast<dlg_panel *>(state->data);
    // The rule takes the place of the dialog's tracking of these boxes, which lets go of its
    // records first: the dialog's end frees only the records it finds in front.
    for (int32_t i : {6, 7, 8, 9}) {
        dlg_untrack_item(toolkit(rc), panel->bindings[i]->view);
        item_view_set_callback(rc, panel->bindings[i]->view, check_box_event, state);
    }
}

// Reads the gaps from the controls themselves, as the bindings are refreshed only in
// prefs_page_apply. It stops at the first refused field and returns 0.
int32_t prefs_page_validate(run_context *rc, dlg_panel *panel)
{
    for (int32_t i = 10; i < 14; ++i) {
        ui_view *field = panel->bindings[i]->view;
        char *text = item_field_get_text(rc, field);
        int32_t value = 0;
        const int32_t ok = gap_in_range(rc, text, &value);
        fe_free_string(rc, &text);
        if (!ok) {
            refuse_at(rc, panel->content, field);
            return 0;
        }
    }
    return 1;
}

void prefs_page_apply(run_context *rc, dlg_panel *panel)
{
    run_preferences *p = prefs_of_run(rc);
    // The page's lists are copied, not handed over, so prefs_page_free still has its own to
    // release.
    ca_list **targets[2] = {&p->number_masks, &p->date_masks};
    for (int32_t l = 0; l < 2; ++l) {
        free_list(rc, targets[l]);
        *targets[l] = copy_list(rc, panel->masks ? panel->masks->lists[l] : nullptr);
    }
    // Brings the controls' state into the bindings, which the code below relies on. On failure the
    // flags, unit and margins keep their former values.
    if (dlg_read_bindings(rc, panel->bindings, panel->binding_count) != 0) {
        show_pending(rc);
        return;
    }
    for (int32_t i = 0; i < 14; ++i)
        if (kItems[i].flag) {
            if (panel->bindings[i]->value == 1)
                p->flags |= kItems[i].flag;
            else
                p->flags &= ~kItems[i].flag;
        }
    auto index_of = [&](int32_t i) {
        // A pop-up list's value is the address of its record, so this has to be read before
        // dlg_free_bindings below.
        return reinterpret_cast<dlg_value_record *>(panel->bindings[i]->value)->selected;
    };
    const int32_t unit = index_of(3);
    p->unit = unit >= 0 && unit < 3 ? kUnits[unit] : 2;
    // Cleared first, so a former choice does not stay beside the new one: moving from position 0
    // to 1 replaces 0x20000 with 0x40000.
    p->flags &= ~(0x20000u | 0x40000u | 0x80000u);
    const int32_t palette = index_of(4);
    p->flags |= palette == 0 ? 0x20000u : palette == 1 ? 0x40000u : 0x80000u;
    p->flags &= ~(0x400u | 0x800u);
    const int32_t access = index_of(5);
    p->flags |= access == 1 ? 0x400u : access == 2 ? 0x800u : 0u;
    for (int32_t i = 10; i < 14; ++i) {
        int32_t value = 0;
        if (gap_in_range(rc, reinterpret_cast<const char *>(panel->bindings[i]->value), &value))
            p->margins[i - 10] = value;
    }
    dlg_free_bindings(rc, panel->bindings, panel->binding_count);
    p->flags |= PREFS_CHANGED;
}

// Releases what the bindings hold, then the bindings, then their array. Clearing the pointers
// makes a second call find nothing to do.
void prefs_page_free(run_context *rc, dlg_panel *panel)
{
    if (panel->bindings) {
        dlg_free_bindings(rc, panel->bindings, panel->binding_count);
        for (int32_t i = 0; i < panel->binding_count; ++i)
            rmem_free(rc, panel->bindings[i]);
        rmem_free(rc, panel->bindings);
        panel->bindings = nullptr;
    }
    if (panel->masks) {
        free_list(rc, &panel->masks->lists[0]);
        free_list(rc, &panel->masks->lists[1]);
        rmem_free(rc, panel->masks);
        panel->masks = nullptr;
    }
}
