// List items (row 9 of the item-type method table): the operator chooses the value from a list
// of elements, each a label shown and a value stored, in a pop list, a text list or a combo
// box per displayed row. The element lookup, the blank element of pop lists, the item's
// methods, and the row widgets kept in step with the records (their elements, selection and
// row blank) with the operator's choice taken back into the record.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "iffrf_values.h"
#include "icvbaf.h"
#include "ifksql.h"
#include "ifkzqn.h"
#include "ifz.h"
#include "ifzsys.h"
#include "item_events.h"
#include "item_types.h"
#include "ifzmac.h"
#include "icrg.h"
#include "iq.h"
#include "iw.h"
#include "kolvane.h"
#include "kolvane_controls.h"

// Declared ahead of the unnamed namespace because iwls_destroy_widgets calls it long before its
// definition, and because it must keep external linkage rather than become a second, file-local
// function.
int32_t iwlssf_commit_edit(pifgc c, ifrc_record *record, iffih item, int32_t position);

namespace {

// The style of a list is a mix of these bits. After iwls_load a combo box carries POP_LIST as well
// as COMBO_BOX, so code meant for plain pop lists has to test POP_LIST together with !combo(d).
enum : uint8_t { POP_LIST = 0x1, TEXT_LIST = 0x2, OTHER_VALUES = 0x4, COMBO_BOX = 0x8 };
// Element set flags.
enum : uint8_t { SET_BLANK = 0x2, SET_OTHER_DELETED = 0x10, SET_DIRECTION = 0x20, SET_REFILL = 0x80 };
// Row flags (iwls_rwf).
enum : uint16_t {
    // ROW_CHOSEN marks a choice not yet in the record, and ROW_READ says that the row's selected
    // index already holds it, so the control need not be asked. ROW_REDISPLAY says the control
    // lags behind the record, which makes iwlssf_commit_edit refuse to read it. ROW_BLANK is a
    // blank of this row alone, unlike SET_BLANK, which is a real last element shared by the rows.
    ROW_ATTRIBUTES = 0x1, ROW_REDISPLAY = 0x2, ROW_CHOSEN = 0x4, ROW_READ = 0x8, ROW_STATUS = 0x10,
    ROW_LOGICAL = 0x20, ROW_ENABLED = 0x40, ROW_QUERYABLE = 0x80, ROW_SELECTED = 0x100, ROW_BLANK = 0x200,
    ROW_SENSITIVE = 0x400,
};

// The value is a definition, turned into text by iwit_evaluate each time it is needed. It has to
// be released by hand with ifdff_free_default, so elements are dropped through iwls_free_elements
// or the loop in iwls_free.
struct iwls_element {
    std::string label;
    ifdff_default value{};
};
// Event state of a row: a follow-up posted after the pop list closed.
enum : uint16_t { SLOT_FOLLOW_UP = 0x1000 };

// The address of a row is given to its control as user data, and iwlseh_list_event casts it back.
// The rows vector must therefore not be resized while a view exists; iwls_load sizes it once.
struct iwlsrw {
    uint16_t flags = 0, applied = ROW_ENABLED;
    uint8_t status = 0;
    // An index into the elements, or -1 for no element. It can also equal the number of elements,
    // which stands for the row's own blank, so it needs a bounds check before it is used to reach
    // an element.
    int32_t selected = -1;
    ui_view *view = nullptr;
    uint16_t state = 0;
    iw_slot slot;
};
struct iwls_data {
    // The element holding the item's initial value was deleted at run time (adding its value
    // again brings it back).
    bool default_missing = false;
    uint8_t style = POP_LIST;
    // The SET_ flags describe the list as it should be. SET_BLANK promises that the last element
    // is the blank one, and SET_REFILL asks the next iwlssw_set_widget to send the elements to the
    // controls again.
    uint8_t wanted = 0, applied = 0;
    // Index of the element that stands for values not in the list, or -1. Adding or deleting an
    // element in front of it has to move it along.
    int32_t other = -1;
    std::vector<iwls_element> elements;
    std::vector<iwlsrw> rows;
    ifdff_default initial{};
};

// The result is null once iwls_free has run, which is why the methods test it before use.
iwls_data *data_of(const iffi_item *item) { return static_cast<iwls_data *>(item->type_data); }
ut_context *toolkit(pifgc c) { return c->common->application; }
iwlsrw *row_of(iffi_item *item, int32_t position) { return iwit_row_at<iwls_data>(item, position); }
// True for combo boxes too, since they are created and driven through the pop list calls. It
// decides between ui_poplist_attrs and ui_tlist_attrs wherever a control is touched.
bool pop_style(const iwls_data *d) { return d->style & (POP_LIST | COMBO_BOX); }
bool combo(const iwls_data *d) { return d->style & COMBO_BOX; }
bool maps_others(const iwls_data *d)
{
    // The index test matters on its own: filling or clearing the list sets the index to -1 without
    // setting SET_OTHER_DELETED. A true result means d->other can be used as an element index.
    return (d->style & OTHER_VALUES) && !(d->wanted & SET_OTHER_DELETED) && d->other >= 0;
}
bool required(const iffi_item *item) { return item->iffi_flg & IFFI_REQUIRED; }

// Does nothing when the blank is already there, so callers need not check. The blank has to be
// appended last, because remove_blank and real_count find it by position alone.
void iwls_add_blank_element(iwls_data *d)
{
    if (d->wanted & SET_BLANK) return;
    d->elements.push_back({" ", {}});
    d->wanted |= SET_BLANK | SET_REFILL;
}
void remove_blank(iwls_data *d)
{
    // SET_BLANK is the only sign that the last element is a blank; without this test pop_back
    // would drop a real element.
    if (!(d->wanted & SET_BLANK)) return;
    d->elements.pop_back();
    d->wanted = uint8_t((d->wanted & ~SET_BLANK) | SET_REFILL);
}

// Returns 7 when memory runs out, otherwise the first failing parse status or 0. The data is
// attached to the item even after a failed parse, so that iwls_free can release the definitions
// made up to then.
int32_t iwls_load(pifgc c, iffih item)
{
    auto *d = new (std::nothrow) iwls_data;
    if (!d) return 7;
    const iffi_type_definition *t = item->type_definition;
    int32_t status = 0;
    if (t) {
        // Only the low four bits are the style. Flags of 0x4 name no kind of list and become 0x5,
        // a pop list that takes other values.
        d->style = uint8_t(t->flags & 0xF);
        if (!(d->style & (POP_LIST | TEXT_LIST | COMBO_BOX))) d->style |= POP_LIST;
        // A combo box takes typed text itself, so it needs no element for other values. Flags of
        // 0xC become 0xD with the pop list bit and then 0x9 once OTHER_VALUES is taken out.
        if (combo(d)) d->style = uint8_t((d->style | POP_LIST) & ~OTHER_VALUES);
        d->other = t->other_index;
        d->elements.resize(size_t(t->element_count));
        // The loop stops at the first value that fails to parse. The elements after it keep their
        // empty definitions, and the initial value is then not parsed either.
        for (int32_t k = 0; k < t->element_count && !status; ++k) {
            d->elements[size_t(k)].label = t->elements[k].label ? t->elements[k].label : "";
            status = iwit_parse_value(c, item, t->elements[k].value, &d->elements[size_t(k)].value);
        }
        if (!status) status = iwit_parse_value(c, item, t->initial, &d->initial);
    }
    // An item without a canvas gets no rows, and iwls_create_widgets answers 1 for it.
    if (item->canvas) d->rows.resize(size_t(iwit_row_count(c, item)));
    // A pop list that may stay empty offers a blank element after its last one.
    if ((d->style & POP_LIST) && !combo(d) && !required(item)) iwls_add_blank_element(d);
    d->applied = d->wanted;
    item->type_data = d;
    return status;
}

int32_t iwls_destroy_widgets(pifgc c, iffih item)
{
    iwls_data *d = data_of(item);
    if (!d) return 0;
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        // The commit has to come before the view is destroyed, because a choice not yet read is
        // still held only by the control.
        iwlssf_commit_edit(c, iwit_row_record(c, item, row), item, row);
        iwit_destroy_view(c, d->rows[size_t(row)].view);
    }
    return 0;
}

// The widgets go first, since committing a pending choice evaluates the elements. Clearing
// type_data at the end makes a second call return at once.
int32_t iwls_free(pifgc c, iffih item)
{
    iwls_data *d = data_of(item);
    if (!d) return 0;
    iwls_destroy_widgets(c, item);
    for (iwls_element &e : d->elements) ifdff_free_default(&e.value);
    ifdff_free_default(&d->initial);
    delete d;
    item->type_data = nullptr;
    return 0;
}

int32_t iwls_validate(pifgc c, iffih item, ifrc_record *record, int32_t mode)
{
    iwls_data *d = data_of(item);
    const std::string value = iwit_value_text(record, item);
    // Only an empty value in a required item is refused, with message 232 and status 2000. Where
    // unlisted values map to an element, an empty one is let through as well, and the rest is left
    // to iwit_fire_validation.
    if (!d || !value.empty() || maps_others(d) || !required(item)) return iwit_fire_validation(c, item, mode);
    ifzmsg_issue(c, 232, item->name);
    return 2000;
}

// For a required pop list the element list itself changes with the mode, so SET_REFILL gets set on
// the way. An optional pop list has its blank in both modes and needs no change of elements.
void iwls_set_query_mode(pifgc c, iffih item)
{
    iwls_data *d = data_of(item);
    if (!d) return;
    if ((d->style & POP_LIST) && !combo(d) && required(item)) {
        // A required pop list offers the blank only while criteria are entered.
        if (iwit_query_mode(c, item)) iwls_add_blank_element(d);
        else remove_blank(d);
    } else if (!d->rows.empty()) {
        d->rows[0].flags &= uint16_t(~ROW_SELECTED);
    }
    // Each row is marked so that the next iwlssw_set_widget looks its selection up again from the
    // record.
    for (iwlsrw &r : d->rows) r.flags |= ROW_REDISPLAY;
    iwwn_mark_item_refresh(c, item);
}

// The initial value may be written as a label or as a value. With labels Yes and No for the values
// Y and N, an initial "yes" matches the first label when case is ignored and stores Y, while "N"
// matches no label and is stored as it is. A "Q" is stored only by a combo box or a list that maps
// other values; elsewhere the record is left alone and 0 is returned.
int32_t iwls_apply_default(pifgc c, iffih item, ifrc_record *record)
{
    iwls_data *d = data_of(item);
    if (!d) return 0;
    std::string value;
    if (const int32_t status = iwit_evaluate(c, item, d->initial, &value)) return status;
    if (value.empty()) return 0;
    // A label stands for its element's value: exactly first, then ignoring case.
    int32_t found = -1;
    for (size_t k = 0; k < d->elements.size() && found < 0; ++k)
        if (d->elements[k].label == value) found = int32_t(k);
    // The lengths are compared first because strncasecmp looks at no more than the given count of
    // characters. Without that test an initial "Yes" would also match a label "Yesterday" on its
    // first 3 characters.
    for (size_t k = 0; k < d->elements.size() && found < 0; ++k)
        if (d->elements[k].label.size() == value.size() &&
            strncasecmp(d->elements[k].label.c_str(), value.c_str(), value.size()) == 0)
            found = int32_t(k);
    if (found >= 0) {
        if (const int32_t status = iwit_evaluate(c, item, d->elements[size_t(found)].value, &value)) return status;
    } else {
        int32_t index = 0;
        if (iwls_find_element(c, item, value, &index) != 0 && !combo(d) && !maps_others(d)) return 0;
    }
    iwit_store(c, record, item, value);
    return 0;
}

void iwls_copy_value(pifgc c, iffih item, ifrc_record *record, int32_t) { iwit_copy_source_value(c, record, item, 0); }

void iwls_redisplay(pifgc c, iffih item)
{
    // The controls are not touched here. The marks take effect when iwlssw_set_widget next runs
    // for the item.
    if (iwls_data *d = data_of(item))
        for (iwlsrw &r : d->rows) r.flags |= ROW_REDISPLAY;
    iffix_mark_item_pending(c, item);
}

// The value a row's selection stands for: 0 with the value and whether it is typed text (a
// combo box's own text), 1 without a view.
int32_t iwlssf_read_selection(pifgc c, iffi_item *item, iwlsrw &r, std::string *value, bool *typed)
{
    iwls_data *d = data_of(item);
    ut_context *tk = toolkit(c);
    value->clear();
    *typed = false;
    if (!r.view || !tk) return 1;
    // With ROW_READ set, as iwls_choose leaves it, r.selected is taken as it stands. Otherwise the
    // control is asked once and the answer is kept in the row.
    if (!(r.flags & ROW_READ)) {
        int32_t index = -1;
        if (pop_style(d)) {
            ui_poplist_attrs a{};
            a.mask = UIPLA_VALUEINDEX;
            uiplg(tk, r.view, &a);
            index = a.valueindex;
            uiplf(tk, &a);
        } else {
            ui_tlist_attrs a{};
            a.mask = UITLA_SELECTIONS;
            uitlg(tk, r.view, &a);
            // An empty selection gives -1, the same as a pop list without a chosen entry, so the
            // code below needs one test for both kinds of control.
            index = a.selectioncnt > 0 && a.selections ? a.selections[0] : -1;
            uitlf(tk, &a);
        }
        r.selected = index;
        r.flags = uint16_t(index >= 0 ? (r.flags | ROW_SELECTED) : (r.flags & ~ROW_SELECTED));
        r.flags |= ROW_READ;
    }
    // The row's own blank has an index equal to the number of elements. It fails this test and
    // leaves the value empty, so choosing that blank takes the value out of the record.
    if (r.selected >= 0 && size_t(r.selected) < d->elements.size())
        return iwit_evaluate(c, item, d->elements[size_t(r.selected)].value, value);
    // In a combo box -1 does not mean that nothing is chosen; it means the text in the entry part
    // matches no entry and must be fetched.
    if (combo(d) && r.selected == -1) {
        ui_poplist_attrs a{};
        a.mask = UIPLA_USERITEM;
        uiplg(tk, r.view, &a);
        if (a.useritem.text) {
            // A negative length marks text ended by a null byte, which is then measured. The text
            // is cut at 257 bytes, so 300 typed bytes give a value of 257.
            const size_t n = a.useritem.length < 0 ? std::strlen(a.useritem.text) : size_t(a.useritem.length);
            value->assign(a.useritem.text, n > 257 ? 257 : n);
        }
        uiplf(tk, &a);
        *typed = true;
    }
    return 0;
}

} // namespace

int32_t iwlssf_commit_edit(pifgc c, ifrc_record *record, iffih item, int32_t position)
{
    iwls_data *d = data_of(item);
    iwlsrw *r = row_of(item, position);
    // ROW_REDISPLAY blocks the commit because the control then still shows an older selection, and
    // reading it would put that over the record's newer value. The other tests return 0 too, so a
    // call for a row with nothing chosen costs nothing.
    if (!r || !record || (r->flags & ROW_REDISPLAY) || !(r->flags & ROW_CHOSEN)) return 0;
    std::string value;
    bool typed = false;
    const int32_t read = iwlssf_read_selection(c, item, *r, &value, &typed);
    // The marks are dropped before the value is assigned, so another commit for the same row finds
    // nothing chosen, and the next choice is read from the control afresh.
    r->flags &= uint16_t(~(ROW_CHOSEN | ROW_READ));
    if (read > 1) return read;
    // Typed text is assigned with code 5 and an element's value with code 1, which is the sole use
    // of the typed flag.
    const int32_t status = iffrf_assign_value(c, record, 0, item, value.data(), value.size(), typed ? 5 : 1);
    // A pop list or text list is shown again from the stored value, which may select another
    // element than the one clicked, for instance when two elements share a value. A combo box is
    // left with the text it holds.
    if (!combo(d)) r->flags |= ROW_REDISPLAY;
    ifkupd_mark_changed(c, iffix_item_block(c, item), record, item);
    return status;
}

namespace {

int32_t iwls_has_pending_edit(pifgc, ifrc_record *, iffih item, int32_t position)
{
    const iwlsrw *r = row_of(item, position);
    return r && (r->flags & ROW_CHOSEN) ? 1 : 0;
}

// The entries point into the given strings, so the vector must stay unchanged for as long as the
// array is in use. The caller releases the array with delete[]; a null result means memory ran
// out.
ui_string *label_array(const std::vector<std::string> &labels)
{
    auto *a = new (std::nothrow) ui_string[labels.size() + 1];
    if (!a) return nullptr;
    // The length of -1 marks each label as ended by a null byte.
    for (size_t k = 0; k < labels.size(); ++k) a[k] = ui_string{const_cast<char *>(labels[k].c_str()), -1, 0};
    return a;
}

// Whether a row carries a blank of its own: a required pop list outside enter-query mode
// whose record has no value.
bool row_blank(pifgc c, iffi_item *item, const iwls_data *d, const ifrc_record *record)
{
    // A list whose last element is already the blank gets no second one for the row. Text lists
    // and combo boxes can stand with nothing selected and need none.
    if (!(d->style & POP_LIST) || combo(d) || (d->wanted & SET_BLANK)) return false;
    // A row that shows no record gets a blank whether or not the item is required, so that it does
    // not appear to hold the first element.
    if (!record) return true;
    return required(item) && !iwit_query_mode(c, item) && iwit_value_text(record, item).empty();
}

} // namespace

std::vector<std::string> iwls_row_labels(pifgc, iffi_item *item, int32_t row)
{
    std::vector<std::string> out;
    iwls_data *d = data_of(item);
    if (!d) return out;
    for (const iwls_element &e : d->elements) out.push_back(e.label);
    const iwlsrw *r = row_of(item, row);
    // The blank follows the last element, at the index iwlssw_set_widget gives it: with three
    // elements it is entry 3, the value iwls_row_selection then returns.
    if (r && (r->flags & ROW_BLANK)) out.push_back(" ");
    return out;
}

int32_t iwls_row_selection(pifgc, iffi_item *item, int32_t row)
{
    const iwlsrw *r = row_of(item, row);
    // This is the index last noted for the row, not a fresh reading of the control. The result of
    // -1 covers a missing row as well as no selection.
    return r ? r->selected : -1;
}

// Works out three things for each row that has a view: its entries, its selection and whether it
// takes input. Each is sent only when its mask bit was set, so an unchanged row causes no toolkit
// call. Nothing happens while the first row has no view.
void iwlssw_set_widget(pifgc c, iffih item)
{
    iwls_data *d = data_of(item);
    ut_context *tk = toolkit(c);
    if (!d || d->rows.empty() || !d->rows[0].view || !tk) return;
    const bool all = iwit_refresh_all(c, item);
    const bool refill = d->wanted & SET_REFILL;
    const bool query = iwit_query_mode(c, item);
    const int32_t n = int32_t(d->elements.size());
    std::vector<std::string> labels;
    for (const iwls_element &e : d->elements) labels.push_back(e.label);
    // One array serves all rows. The blank sits behind the last real label, and the item count
    // decides whether a row sees it: with 3 elements a count of 4 includes the blank and a count
    // of 3 hides it.
    labels.push_back(" ");
    ui_string *items = label_array(labels);
    if (!items) return;
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        iwlsrw &r = d->rows[size_t(row)];
        if (!r.view) continue;
        ifrc_record *record = iwit_row_record(c, item, row);
        const bool value_refresh = all || refill || (r.flags & ROW_REDISPLAY);
        ui_poplist_attrs p{};
        ui_tlist_attrs t{};
        ui_view_attrs v{};
        // The row's own blank, added or removed with the record's value.
        const bool blank = row_blank(c, item, d, record);
        if (pop_style(d)) {
            // A row's blank comes and goes with its record's value, so its entries are sent again
            // when that changes even if the element list did not.
            if (refill || blank != bool(r.flags & ROW_BLANK)) {
                p.mask |= UIPLA_ITEMS;
                p.itemcnt = n + (blank ? 1 : 0);
                p.items = items;
            }
        } else if (refill) {
            t.mask |= UITLA_ITEMS;
            t.itemcnt = n;
            t.items = items;
        }
        // Brought up to date before the selection is worked out, because the lookups below read
        // ROW_BLANK to find the index of the blank.
        r.flags = uint16_t(blank ? (r.flags | ROW_BLANK) : (r.flags & ~ROW_BLANK));
        // Sending new entries also calls for the selection to be set again, even for a row that
        // was not marked for redisplay.
        if (value_refresh || (p.mask & UIPLA_ITEMS)) {
            int32_t index = -1;
            bool found = false;
            if (record) {
                const std::string value = iwit_value_text(record, item);
                // The order of these tests decides what is shown. A listed value wins; an unlisted
                // one falls to the element for other values; an empty one goes to the row's blank
                // at n or the list's blank at n - 1. With elements A, B and a blank, n is 3 and an
                // empty value selects entry 2. The record itself is not changed.
                found = iwls_find_element(c, item, value, &index) == 0;
                if (!found && !value.empty() && maps_others(d)) index = d->other, found = true;
                if (!found && value.empty() && (r.flags & ROW_BLANK)) index = n, found = true;
                if (!found && value.empty() && (d->wanted & SET_BLANK)) index = n - 1, found = true;
            } else if (pop_style(d)) {
                // Without a record a plain pop list has one blank or the other, since row_blank
                // answers true unless SET_BLANK is set. The index is therefore n or n - 1 and
                // lands on a blank.
                index = combo(d) ? -1 : (r.flags & ROW_BLANK) ? n : n - 1;
                found = index >= 0;
            }
            // Stored before the call that sends it, because a text list's attributes point at this
            // member rather than at a copy.
            r.selected = index;
            r.flags = uint16_t(found ? (r.flags | ROW_SELECTED) : (r.flags & ~ROW_SELECTED));
            if (pop_style(d)) {
                p.mask |= UIPLA_VALUEINDEX;
                p.valueindex = index;
            } else {
                t.mask |= UITLA_SELECTIONS;
                t.selectioncnt = found ? 1 : 0;
                t.selections = &r.selected;
            }
        }
        // In enter-query mode only the first row takes input. Outside it a row takes input when
        // the item is enabled and the row has a record to receive the value.
        const bool queryable = row == 0 && (item->iffi_flg & IFFI_ENABLED);
        const bool sensitive = query ? queryable : ((item->iffi_flg & IFFI_ENABLED) && record);
        if (sensitive != bool(r.flags & ROW_SENSITIVE) || all) {
            v.mask |= UIVA_ENABLED;
            v.enabled = sensitive ? 1 : 0;
            r.flags = uint16_t(sensitive ? (r.flags | ROW_SENSITIVE) : (r.flags & ~ROW_SENSITIVE));
        }
        if (pop_style(d) && p.mask) uipls(tk, r.view, &p);
        if (!pop_style(d) && t.mask) uitls(tk, r.view, &t);
        if (v.mask) uivws(tk, r.view, &v);
        // With ROW_REDISPLAY gone the control and the record agree again, and iwlssf_commit_edit
        // will once more read the row. ROW_CHOSEN is not touched here.
        r.flags &= uint16_t(~(ROW_ATTRIBUTES | ROW_REDISPLAY | ROW_STATUS));
        r.applied = r.flags;
    }
    delete[] items;
    d->applied = d->wanted;
    // Cleared after the loop, once the rows have had the new entries. SET_BLANK and
    // SET_OTHER_DELETED stay, because they describe the list and are not requests.
    d->wanted &= uint8_t(~(SET_REFILL | SET_DIRECTION));
    item->iffi_flg = (item->iffi_flg & IFFI_DISPLAYED) ? (item->iffi_flg | IFFI_REFRESHED) : (item->iffi_flg & ~IFFI_REFRESHED);
}

// Makes a control for each row that has none yet, then fills them through iwlssw_set_widget.
// Returns 7 when memory runs out and 1 when something it needs is absent or a control cannot be
// made.
int32_t iwls_create_widgets(pifgc c, iffih item)
{
    iwls_data *d = data_of(item);
    ut_context *tk = toolkit(c);
    ui_view *parent = iwit_parent_view(c, item);
    if (!d || d->rows.empty() || !tk || !parent) return 1;
    std::vector<std::string> labels;
    for (const iwls_element &e : d->elements) labels.push_back(e.label);
    ui_string *items = label_array(labels);
    if (!items) return 7;
    d->wanted &= uint8_t(~SET_REFILL);
    int32_t status = 0;
    // The loop ends at the first control that fails. Views made before it stay in their rows,
    // where iwls_destroy_widgets finds them, and a later call passes over them.
    for (int32_t row = 0; row < int32_t(d->rows.size()) && !status; ++row) {
        iwlsrw &r = d->rows[size_t(row)];
        if (r.view) continue;
        ui_view_attrs v{};
        v.mask = UIVA_CALLBACK | UIVA_TAB_STOP | UIVA_ENABLED | UIVA_MODE;
        v.mode = 2;
        // The slot is filled before the control is created, so an event arriving during creation
        // finds its engine and item. Its view can be entered only afterwards.
        r.slot = iw_slot{c, item, nullptr, row};
        v.callback = iwlseh_list_event;
        // Pointer, enter and leave, and key events reach the item's procedure.
        v.mask |= UIVA_EVENT_MASK;
        v.event_mask = 0xF;
        // The callback gets the row itself, not the slot inside it, and iwlseh_list_event relies
        // on that type.
        v.user_data = &r;
        v.enabled = (item->iffi_flg & IFFI_ENABLED) ? 1 : 0;
        iwit_place_row(c, item, row, &v);
        // ROW_REDISPLAY makes the iwlssw_set_widget call at the end look up each row's selection,
        // which the creation calls do not set from the record.
        r.flags = ROW_SENSITIVE | ROW_REDISPLAY;
        r.applied = ROW_ENABLED | ROW_SENSITIVE;
        r.status = 0;
        if (pop_style(d)) {
            ui_poplist_attrs a{};
            a.mask = UIPLA_ITEMS | UIPLA_STYLE;
            a.itemcnt = int32_t(labels.size());
            a.items = items;
            a.style = combo(d) ? 1 : 0;
            // Only a combo box gets an entry part that can be typed into, and only there is the
            // editable bit put into the mask.
            if (combo(d)) a.mask |= UIPLA_EDITABLE, a.editable = 1;
            r.view = uiplc(tk, parent, &v, &a);
        } else {
            ui_tlist_attrs a{};
            a.mask = UITLA_SELECTSTYLE | UITLA_ITEMS | UITLA_SELECTIONS;
            a.selectstyle = 1;
            a.itemcnt = int32_t(labels.size());
            a.items = items;
            r.view = uitlc(tk, parent, &v, &a);
        }
        r.slot.view = r.view;
        if (!r.view) status = 1;
        else if (item->iffi_flg & IFFI_DISPLAYED) {
            uivwmp(tk, r.view);
            item->iffi_flg |= IFFI_REFRESHED;
        }
    }
    delete[] items;
    if (status) return status;
    // This comes before iwlssw_set_widget because it may add the blank element for enter-query
    // mode, and that blank has to be among the entries sent.
    if (iwit_query_mode(c, item)) iwls_set_query_mode(c, item);
    iwwn_mark_item_refresh(c, item);
    iwlssw_set_widget(c, item);
    return 0;
}

namespace {

ui_view *iwls_row_widget(pifgc, ifrc_record *, iffih item, int32_t position)
{
    const iwlsrw *r = row_of(item, position);
    return r ? r->view : nullptr;
}

int32_t iwlstf_take_focus(pifgc c, ifrc_record *, iffih item, int32_t position)
{
    const iwlsrw *r = row_of(item, position);
    // Answers 1 when there is no control to give the focus to, for example for a row whose widget
    // was never created.
    if (!r || !r->view || !toolkit(c)) return 1;
    return iweigv_take_focus(c, r->view);
}

// Two codes are answered here, the window handle and the item type. Listed codes go on to
// iffix_get_item_property, and any other gives empty text, length 0 and status 9005. A property
// that a list is to support must be added to the table.
int32_t iwls_get_property(pifgc c, iffih item, int32_t code, char *text, size_t *length, char *label,
                          size_t *label_size)
{
    if (code == IFFI_PROP_WINDOW_HANDLE) {
        ifbk *block = iffix_item_block(c, item);
        // The handle asked for is that of the row showing the block's current record. Without
        // runtime data for the block there is no such row, and a null view is passed on.
        const iwlsrw *r = block && block->runtime ? row_of(item, iwit_record_row(c, item, block->runtime->current))
                                                  : nullptr;
        return iwit_window_handle_property(c, r ? r->view : nullptr, text, length, label, label_size);
    }
    if (code != IFFI_PROP_ITEM_TYPE) {
        static const int32_t generic[] = {IFFI_PROP_ITEM_NAME, IFFI_PROP_RING_POSITION, IFFI_PROP_X_POS,
                                          IFFI_PROP_Y_POS, IFFI_PROP_WIDTH, IFFI_PROP_HEIGHT, IFFI_PROP_ENTERABLE,
                                          IFFI_PROP_DISPLAYED, IFFI_PROP_AUTO_HINT, IFFI_PROP_HINT_TEXT,
                                          IFFI_PROP_BASE_TABLE, IFFI_PROP_PRIMARY_KEY, IFFI_PROP_UPDATEABLE,
                                          IFFI_PROP_QUERYABLE, IFFI_PROP_REQUIRED, IFFI_PROP_ENABLED,
                                          IFFI_PROP_VISUAL_ATTRIBUTE, IFFI_PROP_BLOCK_NAME, IFFI_PROP_ITEM_CANVAS,
                                          IFFI_PROP_DATATYPE, IFFI_PROP_MAX_LENGTH, IFFI_PROP_AUTO_NAVIGATE,
                                          IFFI_PROP_BORDER_BEVEL, IFFI_PROP_NAVIGABLE, IFFI_PROP_NEXTFIELD,
                                          IFFI_PROP_PREVIOUSFIELD, IFFI_PROP_NOT_WRITTEN_1, IFFI_PROP_QUERY_ONLY,
                                          IFFI_PROP_UPDATE_ALLOWED, IFFI_PROP_UPDATE_PERMISSION,
                                          IFFI_PROP_INSERT_ALLOWED, IFFI_PROP_ITEM_IS_VALID, IFFI_PROP_UPDATE_COLUMN,
                                          IFFI_PROP_NEXT_NAVIGATION_ITEM, IFFI_PROP_PREVIOUS_NAVIGATION_ITEM,
                                          IFFI_PROP_RECORDS_DISPLAYED, IFFI_PROP_NEXTITEM, IFFI_PROP_PREVIOUSITEM,
                                          IFFI_PROP_PAGE, IFFI_PROP_DISPLAY_WIDTH, IFFI_PROP_DATABASE_VALUE,
                                          IFFI_PROP_DIRECTION, IFFI_PROP_ALTERABLE_PLUS, IFFI_PROP_ENTERABLE_PLUS,
                                          IFFI_PROP_ITEM_DEFAULT_VALUE, IFFI_PROP_CURRENT_RECORD_ATTRIBUTE};
        for (int32_t g : generic)
            if (g == code) return iffix_get_item_property(c, item, code, text, length, label, label_size);
        // The terminator is written only when the buffer has room for at least one byte.
        if (text && length && *length) text[0] = '\0';
        if (length) *length = 0;
        return 9005;
    }
    return iwit_property_text(c, "LIST", 4026, text, length, label, label_size);
}

int32_t iwls_set_property(pifgc c, iffih item, int32_t code, int32_t flag, const char *text, size_t length,
                          int32_t first, int32_t second)
{
    iwls_data *d = data_of(item);
    if (code == IFFI_PROP_DIRECTION) {
        item->direction = first;
        // The direction is kept in the item even when it has no list data; the flag only notes
        // that the change is still to be shown.
        if (d) d->wanted |= SET_DIRECTION;
        return iwwn_mark_item_refresh(c, item);
    }
    static const int32_t generic[] = {IFFI_PROP_X_POS, IFFI_PROP_Y_POS, IFFI_PROP_WIDTH, IFFI_PROP_HEIGHT,
                                      IFFI_PROP_DISPLAYED, IFFI_PROP_AUTO_HINT, IFFI_PROP_PRIMARY_KEY,
                                      IFFI_PROP_UPDATEABLE, IFFI_PROP_QUERYABLE, IFFI_PROP_REQUIRED, IFFI_PROP_ENABLED,
                                      IFFI_PROP_VISUAL_ATTRIBUTE, IFFI_PROP_AUTO_NAVIGATE, IFFI_PROP_NAVIGABLE,
                                      IFFI_PROP_POSITION, IFFI_PROP_ITEM_SIZE, IFFI_PROP_NOT_WRITTEN_1,
                                      IFFI_PROP_QUERY_ONLY, IFFI_PROP_UPDATE_ALLOWED, IFFI_PROP_UPDATE_PERMISSION,
                                      IFFI_PROP_INSERT_ALLOWED, IFFI_PROP_ITEM_IS_VALID, IFFI_PROP_UPDATE_COLUMN,
                                      IFFI_PROP_NEXT_NAVIGATION_ITEM, IFFI_PROP_PREVIOUS_NAVIGATION_ITEM,
                                      IFFI_PROP_ALTERABLE_PLUS, IFFI_PROP_ENTERABLE_PLUS, IFFI_PROP_DISPLAYED_PLUS,
                                      IFFI_PROP_CASE_INSENSITIVE_QUERY, IFFI_PROP_LOCK_RECORD_ON_CHANGE,
                                      IFFI_PROP_CURRENT_RECORD_ATTRIBUTE};
    // Only codes in the table reach iffix_set_item_property. A code that is not listed gives 9005
    // and changes nothing.
    for (int32_t g : generic) {
        if (g != code) continue;
        const int32_t status = iffix_set_item_property(c, item, code, flag, text, length, first, second);
        // Asked after the general setter has accepted the change, because required(item) must see
        // the new setting. An optional pop list gets the blank in both modes, and a required one
        // keeps it only in enter-query mode.
        if (status == 0 && code == IFFI_PROP_REQUIRED && d && (d->style & POP_LIST) && !combo(d)) {
            if (!required(item) || iwit_query_mode(c, item)) iwls_add_blank_element(d);
            else remove_blank(d);
            return iwwn_mark_item_refresh(c, item);
        }
        return status;
    }
    return 9005;
}

int32_t iwls_do_function(pifgc c, ifrc_record *record, iffih item, int32_t position, int32_t code,
                         const char *const *arguments, int32_t count)
{
    iwls_data *d = data_of(item);
    if (!d) return 1;
    ifbk *block = iffix_item_block(c, item);
    switch (code) {
    case IFMI_CLEAR_ITEM:
        if (!record) return 1;
        // A record already locked needs no ifkupd_begin_change. For any other, a failure here
        // leaves the value in place and returns 1.
        if (!(record->flags & IFRC_LOCKED) && ifkupd_begin_change(c, block, record, item, 1, 1, 1)) return 1;
        iffrf_clear_value(c, record, 0, item, 0);
        iwls_redisplay(c, item);
        ifkupd_mark_changed(c, block, record, item);
        return 0;
    case 26: return 0;
    case IFMI_VALIDATE: {
        if (!record || !iffix_item_changeable(c, record, item)) {
            ifzmsg_issue(c, 1);
            return 2;
        }
        if (ifkupd_begin_change(c, block, record, item, 1, 1, 1)) return 2;
        // The element index arrives as text in the third argument. With fewer than three
        // arguments, or a null one, the index is -1 and iwls_choose selects nothing.
        const int32_t index = count >= 3 && arguments[2] ? std::atoi(arguments[2]) : -1;
        return iwls_choose(c, item, position, index);
    }
    // Replaces an unlisted value by the value of the element that stands for others. With A, B and
    // an other element of value X, a record holding Q gets X, while one holding A is left alone.
    // maps_others has already made sure that d->other is an element index.
    case IFMI_CONVERT_OTHER_VALUE: {
        if (!maps_others(d) || !record) return 0;
        int32_t index = 0;
        if (iwls_find_element(c, item, iwit_value_text(record, item), &index) == 0) return 0;
        std::string value;
        if (const int32_t status = iwit_evaluate(c, item, d->elements[size_t(d->other)].value, &value)) return status;
        return ifzprs_set_item_text(c, nullptr, 0, value.data(), value.size(), 0, item, 0);
    }
    default: return 1;
    }
}

int32_t check_text_method(pifgc c, iffih item, const char *text, size_t length, int32_t flag)
{
    return iwls_check_value(c, item, text, length, flag);
}
int32_t skip_none(pifgc, iffih) { return 0; }

// Text lists need capability 1024, pop lists and combo boxes 2048.
int32_t iwls_not_navigable(pifgc c, iffih item)
{
    const iwls_data *d = data_of(item);
    // Returns 0 when the capability is there and 1 when it is not. An item without list data is
    // tested as a text list.
    return ifkr_property_supported(c->common, d && pop_style(d) ? 2048 : 1024, 0) ? 0 : 1;
}

// The row's selection is looked up again (-1: the row that shows the record).
int32_t iwls_invalidate_row(pifgc c, ifrc_record *record, iffih item, int32_t position)
{
    iwlsrw *r = row_of(item, iwit_method_row(c, item, record, position));
    if (r) r->flags |= ROW_REDISPLAY;
    iffix_mark_item_pending(c, item);
    return 0;
}

int32_t iwls_update_row(pifgc c, ifrc_record *record, iffih item, int32_t position, int32_t force)
{
    iwlsrw *r = row_of(item, iwit_method_row(c, item, record, position));
    if (r) iwit_update_row_state(c, record, item, *r, ROW_ENABLED, ROW_STATUS, ROW_ATTRIBUTES, force);
    return 0;
}

// After a called form: the next set_widget works the sensitivity out and applies it again.
void iwls_enable_widgets(pifgc c, iffih item)
{
    if (iwls_data *d = data_of(item))
        iwit_enable_rows(c, item, d->rows, uint16_t(ROW_ENABLED | ROW_SENSITIVE), iwls_update_row, 1);
}

void iwls_disable_widgets(pifgc c, iffih item)
{
    if (iwls_data *d = data_of(item)) iwit_disable_rows(c, item, d->rows);
}

// Every element's label and value definition must name something in the module.
int32_t iwls_relocate(pifgc c, iffih item)
{
    const iffi_type_definition *t = item->type_definition;
    if (!t) return 0;
    // The check stops at the first value that fails and returns its status, so later elements are
    // not looked at in that case.
    for (int32_t k = 0; k < t->element_count; ++k)
        if (const int32_t status = iwit_relocate_value(c, item, t->elements[k].value)) return status;
    return 0;
}

int32_t iwls_value_length(pifgc, iffih item, size_t *length)
{
    *length = iwit_value_length(item);
    return 0;
}

int32_t iwls_describe_column(pifgc c, iffih item, iffix_column *column) { return iwit_describe_column(c, item, column); }

// Answers 1 and leaves both output arguments as they were, so a caller must not read them
// afterwards.
int32_t iwls_property_list(pifgc, iffih, const int32_t **, int32_t *) { return 1; }

// The table is built once, when the program's static data is set up. The braces zero every entry
// first, so a method not assigned here is null.
const iffix_item_type kList = [] {
    iffix_item_type t{};
    t.get_property = iwls_get_property;
    t.set_property = iwls_set_property;
    t.check_value = iwls_validate;
    t.redisplay = iwls_redisplay;
    t.apply_default = iwls_apply_default;
    t.copy_source_value = iwls_copy_value;
    t.create_widgets = iwls_create_widgets;
    t.destroy_widgets = iwls_destroy_widgets;
    t.set_widget = iwlssw_set_widget;
    t.row_widget = iwls_row_widget;
    t.take_focus = iwlstf_take_focus;
    t.leave_focus = iwit_leave_focus;
    t.load = iwls_load;
    t.not_navigable = iwls_not_navigable;
    t.invalidate_row = iwls_invalidate_row;
    t.free = iwls_free;
    t.set_query_mode = iwls_set_query_mode;
    t.check_text = check_text_method;
    t.skip_in_query = skip_none;
    t.query_condition = iwls_query_condition;
    t.do_function = iwls_do_function;
    t.commit_edit = iwlssf_commit_edit;
    t.has_pending_edit = iwls_has_pending_edit;
    t.update_row = iwls_update_row;
    t.relocate = iwls_relocate;
    t.value_length = iwls_value_length;
    t.property_list = iwls_property_list;
    t.enable_widgets = iwls_enable_widgets;
    t.disable_widgets = iwls_disable_widgets;
    t.describe_column = iwls_describe_column;
    return t;
}();

} // namespace

// The table has static storage and is shared by all list items; the caller must neither change nor
// release it.
const iffix_item_type *iwls_methods() { return &kList; }

// Returns 0 with the index of the first matching element, or 1 with the index at -1. The exact
// pass covers the whole list before case is ignored: with the values a and A, looking for A gives
// 1, not 0.
int32_t iwls_find_element(pifgc c, iffi_item *item, const std::string &value, int32_t *index)
{
    iwls_data *d = data_of(item);
    *index = -1;
    if (!d) return 1;
    std::vector<std::string> values(d->elements.size());
    // All values are worked out before any comparison, so one that cannot be evaluated makes the
    // lookup fail even when an earlier element would have matched.
    for (size_t k = 0; k < d->elements.size(); ++k)
        if (iwit_evaluate(c, item, d->elements[k].value, &values[k]) != 0) return 1;
    // Exact bytes first; then, for character items, ignoring case.
    for (size_t k = 0; k < values.size(); ++k)
        if (values[k] == value) return *index = int32_t(k), 0;
    if (item->datatype == 0 || item->datatype == 1)
        for (size_t k = 0; k < values.size(); ++k)
            if (iwit_same_value(c, item, values[k], value)) return *index = int32_t(k), 0;
    // An empty combo box counts as found although no element belongs to it. Callers that go on to
    // use the index must therefore allow for -1 with a status of 0.
    if (combo(d) && value.empty()) return *index = -1, 0;
    return 1;
}

int32_t iwls_check_value(pifgc c, iffi_item *item, const char *text, size_t length, int32_t empty_allowed)
{
    iwls_data *d = data_of(item);
    if (!d) return 0;
    // Where unlisted values are taken, the text is not looked up at all and the answer depends on
    // empty_allowed alone.
    if (((d->style & OTHER_VALUES) || combo(d)) && !(d->wanted & SET_OTHER_DELETED)) return empty_allowed ? 0 : 1;
    int32_t index = 0;
    // A null text is looked up as an empty string, whatever length was passed with it.
    if (iwls_find_element(c, item, std::string(text ? text : "", text ? length : 0), &index) == 0) return 0;
    // An optional text list can have nothing selected, so empty text is accepted even though no
    // element has that value. The second test keeps pop lists and combo boxes out, since an
    // optional pop list has a blank element for this.
    if ((d->style & TEXT_LIST) && !(d->style & POP_LIST) && !required(item)) {
        if (empty_allowed) return length == 0 ? 0 : 1;
        return !text || !length ? 0 : 1;
    }
    return 1;
}

// Builds the condition for a query on the element that stands for other values: the column must
// differ from the value of each other element. Returns 9009 when a condition was written, 9007
// when the item has none of its own to add, or the status of a failed evaluation.
int32_t iwls_query_condition(pifgc c, iffi_item *item, ifbk *block, const iffr_value *query, int32_t *bind)
{
    iwls_data *d = data_of(item);
    if (!d || !maps_others(d) || combo(d)) return 9007;
    // The first row's selection, or, with no widget yet, the element the criterion stands for.
    int32_t selected = -1;
    const iwlsrw *r = row_of(item, 0);
    if (r && r->view) {
        // A row with a control answers with the index last noted; the control is not read again
        // here.
        selected = r->selected;
    } else {
        const std::string value = query && query->present ? query->text : std::string();
        if (value.empty()) return 9007;
        if (iwls_find_element(c, item, value, &selected) != 0) selected = d->other;
    }
    if (selected != d->other) return 9007;
    int32_t written = 0;
    for (size_t k = 0; k < d->elements.size(); ++k) {
        if (int32_t(k) == d->other) continue;
        std::string value;
        if (const int32_t status = iwit_evaluate(c, item, d->elements[k].value, &value)) return status;
        // An element without a value is passed over, because in SQL a comparison with null by <>
        // is true for no row and would empty the result.
        if (value.empty()) continue;
        ifksql_append(c, iffi_column_name(item));
        ifksql_append(c, " <> ");
        ifsm_bind_value(c, block, item, value, bind);
        // Each piece closes the parenthesis the statement already has open and opens the next one.
        // With the values A, B and X, where X stands for others, two comparisons are written and
        // the text ends with an open parenthesis for whatever the caller appends.
        ifksql_append(c, ") and (");
        ++written;
    }
    // With no other value to exclude, the element stands for anything the column may hold except
    // null.
    if (!written) {
        ifksql_append(c, iffi_column_name(item));
        ifksql_append(c, " IS NOT NULL ");
        ifksql_append(c, ") and (");
    }
    return 9009;
}

// Makes a choice for the operator from code. The row is marked as chosen and already read, the
// control is set to match, and iwlssf_commit_edit then takes the value into the record.
int32_t iwls_choose(pifgc c, iffi_item *item, int32_t row, int32_t index)
{
    iwls_data *d = data_of(item);
    iwlsrw *r = row_of(item, row);
    if (!d || !r) return 1;
    // ROW_READ makes the commit use the index stored below instead of asking the control for its
    // selection.
    r->flags |= ROW_CHOSEN | ROW_READ;
    r->selected = index;
    if (r->view && toolkit(c)) {
        if (pop_style(d)) {
            ui_poplist_attrs a{};
            a.mask = UIPLA_VALUEINDEX;
            a.valueindex = index;
            uipls(toolkit(c), r->view, &a);
        } else {
            ui_tlist_attrs a{};
            a.mask = UITLA_SELECTIONS;
            a.selectioncnt = index >= 0 ? 1 : 0;
            // The attributes point at the row's own member, which therefore has to hold the new
            // index before this call.
            a.selections = &r->selected;
            uitls(toolkit(c), r->view, &a);
        }
    }
    // Without a widget the row's choice is the element itself.
    if (!r->view) {
        ifrc_record *record = iwit_row_record(c, item, row);
        if (!record) return 1;
        // This path assigns the value itself, as iwlssf_read_selection can do nothing without a
        // view. The marks have to be dropped here so that the row does not look as if a choice
        // were still pending.
        r->flags &= uint16_t(~(ROW_CHOSEN | ROW_READ));
        std::string value;
        // An index outside the list leaves the value empty, so -1 clears the item.
        if (index >= 0 && size_t(index) < d->elements.size())
            if (const int32_t status = iwit_evaluate(c, item, d->elements[size_t(index)].value, &value)) return status;
        const int32_t status = iffrf_assign_value(c, record, 0, item, value.data(), value.size(), 1);
        ifkupd_mark_changed(c, iffix_item_block(c, item), record, item);
        return status;
    }
    return iwlssf_commit_edit(c, iwit_row_record(c, item, row), item, row);
}

// ---- the list item's events

namespace {

// The control shows the row's choice again (its last read selection, or the record's).
void iwls_show_selection(pifgc c, iffi_item *item, iwlsrw &r)
{
    // Dropping ROW_CHOSEN gives up the operator's choice, and ROW_REDISPLAY makes
    // iwlssw_set_widget take the selection from the record again. Both are needed for the old
    // choice to come back.
    r.flags |= ROW_REDISPLAY;
    r.flags &= uint16_t(~(ROW_CHOSEN | ROW_READ));
    iffix_mark_item_pending(c, item);
    iwlssw_set_widget(c, item);
}

// Changes the control only. The row's selected index and its flags stay as they were, so callers
// that want the record changed must go on to do that themselves.
void select_in_control(pifgc c, const iwls_data *d, iwlsrw &r, int32_t index)
{
    ut_context *tk = toolkit(c);
    if (!r.view || !tk) return;
    if (pop_style(d)) {
        ui_poplist_attrs a{};
        a.mask = UIPLA_VALUEINDEX;
        a.valueindex = index;
        uipls(tk, r.view, &a);
    } else {
        ui_tlist_attrs a{};
        a.mask = UITLA_SELECTIONS;
        a.selectioncnt = index >= 0 ? 1 : 0;
        // Points at the parameter, which lives until this function returns and so outlasts the
        // call below.
        a.selections = &index;
        uitls(tk, r.view, &a);
    }
}

}  // namespace

// Carries out a choice or an activation. If the mouse navigates to the item and it is not current,
// the change is queued for after the move; otherwise it is applied at once. Returns 1 when it was
// taken on and 0 when it was undone or the row has no data.
int32_t iwls_list_changed(pifgc c, iw_slot *slot, int32_t index, int32_t activated)
{
    iffi_item *item = slot->item;
    iwls_data *d = data_of(item);
    iwlsrw *r = row_of(item, slot->row);
    ifrc_record *record = iwit_row_record(c, item, slot->row);
    if (!d || !r) return 0;
    const int32_t kind = activated ? 95 : 98;
    // A refused choice is taken back in the control, and the focus returns to the current item if
    // the click had moved it elsewhere.
    const auto undo = [&] {
        iwls_show_selection(c, item, *r);
        if (!iw_is_current(c, item, record)) iw_focus_current_item(c);
        return 0;
    };
    if (!record) return undo();
    const ifzmac_trigger_entry *trigger = iw_item_trigger(c, item, kind);
    if (iw_item_mouse_navigates(item) && !iw_is_current(c, item, record)) {
        // The trigger's frame is obtained before the move is tried, so it has to be marked
        // abandoned below when the action cannot be queued or the navigation reports a failure.
        ifmc *frame = trigger ? iw_fire_item_trigger(c, item, trigger, IFMC_INTERACTIVE, 0) : nullptr;
        if (trigger && !frame) ifzmsg_issue(c, 61);
        std::string typed;
        // Typed text has to be copied out now, because iwls_show_selection below sets the control
        // back to the record's value and the text would be lost.
        if (combo(d) && index == -1 && r->view && toolkit(c)) {
            ui_poplist_attrs a{};
            a.mask = UIPLA_USERITEM;
            uiplg(toolkit(c), r->view, &a);
            if (a.useritem.text)
                typed.assign(a.useritem.text, a.useritem.length < 0 ? std::strlen(a.useritem.text) : size_t(a.useritem.length));
            uiplf(toolkit(c), &a);
        }
        // The control shows its old choice until the engine has moved and applied the change.
        iwls_show_selection(c, item, *r);
        if (iw_queue_item_action(c, item, iw_slot_record_number(c, *slot), index, combo(d) && index == -1,
                                 typed.c_str()) != 0) {
            if (frame) frame->flags |= IFMC_ABANDON;
        } else if (iw_mouse_navigate(c, item, iw_slot_record_number(c, *slot), slot, 0) && frame) {
            frame->flags |= IFMC_ABANDON;
        }
        iw_leave_loop(c);
        return 1;
    }
    // An activation changes no value, so it needs neither a changeable item nor the start of a
    // change.
    if (!activated) {
        if (!iffix_item_changeable(c, record, item)) {
            ifzmsg_issue(c, 1);
            return undo();
        }
        if (iw_begin_change(c, item, record)) return undo();
    }
    if (trigger && !iw_fire_item_trigger(c, item, trigger, IFMC_INTERACTIVE, 0)) ifzmsg_issue(c, 61);
    // For a combo box -1 stands for typed text and goes to the branch below; for the other styles
    // it means that no element is chosen any more.
    if (!activated && index == -1 && !combo(d)) {
        // A deselected element leaves the item without a value.
        iffrf_clear_value(c, record, 0, item, 0);
        ifkupd_mark_changed(c, iffix_item_block(c, item), record, item);
        r->selected = -1;
        r->flags = uint16_t((r->flags | ROW_REDISPLAY) & ~(ROW_CHOSEN | ROW_READ));
        iffix_mark_item_pending(c, item);
    } else if (!activated) {
        r->selected = index;
        // ROW_READ is taken off so that the commit asks the control, which for a combo box is also
        // the way the typed text is reached.
        r->flags = uint16_t((r->flags | ROW_CHOSEN) & ~ROW_READ);
        iwlssf_commit_edit(c, record, item, slot->row);
    }
    iw_leave_loop(c);
    return 1;
}

// Event procedure of the row controls. Focus, key and mouse events are dealt with in the switch
// and return. Choices, typed text, activations and their replayed forms leave it with a code and
// an index, and share the steps that follow.
int iwlseh_list_event(ut_context *, ui_event *event, void *data)
{
    auto *r = static_cast<iwlsrw *>(data);
    if (!r || !r->slot.engine || !r->slot.item) return 0;
    pifgc c = r->slot.engine;
    iw_slot &slot = r->slot;
    iffi_item *item = slot.item;
    iwls_data *d = data_of(item);
    uint32_t code = uint32_t(event->word[0]);
    // A view destroyed with its form: the item and its triggers may already be gone.
    if (code == UIEV_DESTROY || !d) return 0;
    const auto interest = [&] { return iw_mouse_interest(c, item); };
    int32_t index = -1;
    switch (code) {
    case UIEV_FOCUS_PATH_IN:
    case IW_REPLAY_ACTIVATE: {
        const bool replay = code == IW_REPLAY_ACTIVATE;
        if (replay) iw_assert_replay(c, "forms/iw/iwlseh");
        if (!replay && !iw_operator_focus(c, slot)) return 1;
        if (replay) iw_engine_caused_focus(c, slot.view);
        iw_keep_focus(c, true);
        // A replayed click on a pop list has to do the navigation that the follow-up event does
        // for the operator, so the pending mark is dropped and the move made directly.
        if (replay && pop_style(d) && !(c->common->icgc_flg & IW_KEEP_LOOP)) {
            r->state &= uint16_t(~SLOT_FOLLOW_UP);
            iw_mouse_navigate(c, item, iw_slot_record_number(c, slot), &slot, 1);
            iw_record_click(c, slot, nullptr);
        }
        ifzsys_hint_invalidate(c, nullptr);
        ifzsys_show_item_hint(c, item);
        return 1;
    }
    case UIEV_FOCUS_PATH_OUT:
        iw_keep_focus(c, false);
        r->state &= uint16_t(~SLOT_FOLLOW_UP);
        return 1;
    case UIEV_KEY: iw_key_event(c, event, item, 0); return 0;
    case UIEV_FOCUS_IN:
    case UIEV_FOCUS_OUT:
    case UIEV_MOTION: iw_item_mouse(c, slot, event); return 0;
    case UIEV_BUTTON_DOWN:
    case UIEV_BUTTON_UP:
        if (interest() & IW_MOUSE_BUTTONS) iw_item_mouse(c, slot, event);
        return 0;
    case UIEV_POPLIST_ACTIVATED:
        iw_keep_focus(c, false);
        // The mark is set when the pop list opens or closes and tested when the posted event comes
        // back. Loss of focus, the end of capture or a real choice clears it in between, and the
        // posted event then does nothing.
        r->state |= SLOT_FOLLOW_UP;
        iw_post_follow_up(c, slot);
        return 0;
    case UIEV_CAPTURE_END:
        c->ifgc_flg &= ~IW_MOUSE_HELD;
        r->state &= uint16_t(~SLOT_FOLLOW_UP);
        return 0;
    case IW_REPLAY_VALUE:
    case IW_REPLAY_SECOND: {
        // The recorded value text (word 2) names the element by its value.
        iw_assert_replay(c, "forms/iw/iwlseh");
        const char *text = reinterpret_cast<const char *>(event->word[2]);
        const int32_t found = iwls_find_element(c, item, text ? text : "", &index);
        if (code == IW_REPLAY_SECOND) {
            // A replayed activation applies only to text lists, and only when the recorded value
            // still names an element.
            if (found != 0 || pop_style(d)) return 1;
            code = UIEV_TLIST_ACTIVATED;
            break;
        }
        // A value that is not in the list can only have been typed into a combo box, so the text
        // is put back into its entry part and handled as typed. Other styles ignore the event.
        if (found != 0) {
            if (!combo(d) || !r->view || !toolkit(c)) return 1;
            ui_poplist_attrs a{};
            a.mask = UIPLA_USERITEM;
            a.useritem = ui_string{const_cast<char *>(text ? text : ""), -1, 0};
            uipls(toolkit(c), r->view, &a);
            index = -1;
            code = UIEV_POPLIST_USER_ITEM;
            break;
        }
        // The control is set first because the text list path below reads the selection back from
        // it instead of using this index.
        select_in_control(c, d, *r, index);
        code = pop_style(d) ? UIEV_POPLIST_VALUE : UIEV_TLIST_SELECTION;
        break;
    }
    // The cast goes through a signed type, so an index of -1 arrives as -1.
    case UIEV_POPLIST_VALUE: index = int32_t(intptr_t(event->word[2])); break;
    case UIEV_TLIST_ACTIVATED: index = int32_t(intptr_t(event->word[2])); break;
    case UIEV_TLIST_SELECTION:
    case UIEV_POPLIST_USER_ITEM: break;
    case IW_FOLLOW_UP:
        if (r->state & SLOT_FOLLOW_UP) {
            r->state &= uint16_t(~SLOT_FOLLOW_UP);
            iw_follow_up(c, slot);
            iw_record_click(c, slot, nullptr);
        }
        return 1;
    default: return 0;
    }
    // A choice, a typed text or an activation of the list.
    iw_keep_focus(c, false);
    r->state &= uint16_t(~SLOT_FOLLOW_UP);
    // A pop list that reports no entry has nothing to change; in a combo box the same index stands
    // for typed text.
    if (code == UIEV_POPLIST_VALUE && index == -1 && !combo(d)) return 1;
    ifrc_record *record = iwit_row_record(c, item, slot.row);
    itcn_clear_message(c->common);
    const bool activated = code == UIEV_TLIST_ACTIVATED;
    if (code == UIEV_TLIST_SELECTION && r->view && toolkit(c)) {
        ui_tlist_attrs a{};
        a.mask = UITLA_SELECTIONS;
        uitlg(toolkit(c), r->view, &a);
        index = a.selectioncnt > 0 && a.selections ? a.selections[0] : -1;
        uitlf(toolkit(c), &a);
        // The chosen element chosen again in an item that needs no value is deselected.
        if (index >= 0 && record && !required(item)) {
            // With the record holding the value of element 1, choosing element 1 again turns the
            // index into -1. The control is deselected, and iwls_list_changed then clears the
            // item.
            int32_t shown = -1;
            if (iwls_find_element(c, item, iwit_value_text(record, item), &shown) == 0 && shown == index) {
                select_in_control(c, d, *r, -1);
                index = -1;
            }
        }
    } else if (code == UIEV_POPLIST_USER_ITEM) {
        index = -1;
    }
    if ((c->ifgc_flg & IFGC_RECORDING) && c->ifgc_cfm) {
        std::string value;
        // The row's own blank and an index of -1 are outside the elements and are recorded as an
        // empty value.
        if (index >= 0 && size_t(index) < d->elements.size()) iwit_evaluate(c, item, d->elements[size_t(index)].value, &value);
        if (activated)
            iqfint_record_event2(c, c->ifgc_cfm, iffix_item_block(c, item), item, iw_slot_record_number(c, slot),
                                 value.c_str());
        else
            iw_record_click(c, slot, value.c_str());
    }
    if (!iwls_list_changed(c, &slot, index, activated ? 1 : 0) && c->common->platform_kind == ICPL_BLOCK && record)
        iwlssf_commit_edit(c, record, item, slot.row);
    return 1;
}

// ---- the list elements behind the list-element built-ins

namespace {

bool keeps_blank(const iwls_data *d, const iffi_item *item) { return pop_style(d) && !combo(d) && !required(item); }
// Counts the elements without the blank. As the blank is last, every index below this count is a
// real element.
size_t real_count(const iwls_data *d) { return d->elements.size() - ((d->wanted & SET_BLANK) ? 1 : 0); }

// The list's look and every row's choice are made again from the elements.
void elements_changed(pifgc c, iffi_item *item, iwls_data *d)
{
    // Only marks are set here, so several changes to the elements can be made before
    // iwlssw_set_widget sends the result once.
    d->wanted |= SET_REFILL;
    for (iwlsrw &r : d->rows) r.flags |= ROW_REDISPLAY;
    iffix_mark_item_pending(c, item);
}

std::string initial_text(pifgc c, iffi_item *item, const iwls_data *d)
{
    std::string v;
    iwit_evaluate(c, item, d->initial, &v);
    return v;
}

// The value is given as text and parsed into a definition that the element then owns. Callers keep
// the element even after a failure, so that one call of iwls_free_elements releases everything
// made so far.
int32_t iwls_set_element(pifgc c, iffi_item *item, const std::string &label, const std::string &value, iwls_element *out)
{
    out->label = label;
    return iwit_parse_value(c, item, value.c_str(), &out->value);
}

void iwls_free_element(iwls_element &e)
{
    ifdff_free_default(&e.value);
    e.label.clear();
}

void iwls_free_elements(std::vector<iwls_element> &elements)
{
    for (iwls_element &e : elements) iwls_free_element(e);
    elements.clear();
}

// Whether a value is the value of the element that holds the item's initial value (the list's
// default element): that element's index, the end of the list while the element is missing,
// or -1 for another value.
int32_t iwls_default_position(pifgc c, iffi_item *item, const iwls_data *d, const std::string &value)
{
    const std::string initial = initial_text(c, item, d);
    // An empty value is never the default, so the blank element gives -1 here.
    if (initial.empty() || value.empty() || !iwit_same_value(c, item, value, initial)) return -1;
    for (size_t k = 0; k < real_count(d); ++k) {
        std::string v;
        if (iwit_evaluate(c, item, d->elements[k].value, &v) == 0 && iwit_same_value(c, item, v, initial))
            return int32_t(k);
    }
    // The list holds no such element. With A, B and a blank, an initial value of C gives 2, which
    // is also where a new element would go at the end.
    return int32_t(real_count(d));
}

// Whether an element (-1: the default element) must stay: one past the list is always in use;
// a combo box keeps no element for its records, nor does enter-query mode or a block holding
// only a new record; otherwise, with the value check, the element holding the item's initial
// value is in use, since records may show it.
bool iwls_element_in_use(pifgc c, iffi_item *item, const iwls_data *d, int32_t index, bool check_value)
{
    if (index == -1) {
        if (d->default_missing) return false;
        // Looking up the initial value itself gives its element, the count of real elements when
        // it is missing, or -1 when the item has no initial value. The last two cases have nothing
        // to keep.
        index = iwls_default_position(c, item, d, initial_text(c, item, d));
        if (index < 0 || size_t(index) >= real_count(d)) return false;
    }
    if (index < 0 || size_t(index) >= d->elements.size()) return true;
    if (combo(d) || iwit_query_mode(c, item)) return false;
    ifbk *block = iffix_item_block(c, item);
    const char *status = block ? ifzsys_record_status(c, block) : "";
    if (!status || std::strcmp(status, "NEW") == 0 || !*status) return false;
    if (!check_value) return false;
    std::string value;
    if (iwit_evaluate(c, item, d->elements[size_t(index)].value, &value) != 0) return false;
    // If two elements share the initial value, the position is that of the first. The second is
    // not in use and may be deleted.
    return iwls_default_position(c, item, d, value) == index;
}

// The list made again with one element inserted at the index (clamped to the list, before a
// blank element that ends it) or the element at the index left out; each kept element is made
// anew from its label and its value as text. A failure leaves the old list as it was: 0, or 1.
int32_t iwls_rebuild_elements(pifgc c, iffi_item *item, iwls_data *d, int32_t index, const std::string &label,
                              const std::string &value, bool remove)
{
    // The blank may be removed but nothing may be inserted behind it. With A, B and a blank, an
    // insert at 9 is clamped to 2, while a removal may name index 2.
    const size_t count = remove ? d->elements.size() : real_count(d);
    if (remove && (index < 0 || size_t(index) >= count)) return 1;
    const size_t at = index < 0 ? 0 : size_t(index) > count ? count : size_t(index);
    std::vector<iwls_element> made;
    made.reserve(d->elements.size() + 1);
    bool ok = true;
    // The loop runs one step past the last element, since an insert at the end of a list without a
    // blank happens only at that step.
    for (size_t k = 0; k <= d->elements.size() && ok; ++k) {
        if (!remove && k == at) {
            iwls_element e;
            ok = iwls_set_element(c, item, label, value, &e) == 0;
            // Added even when the parse failed, so that the clean-up below reaches it.
            made.push_back(std::move(e));
        }
        if (k == d->elements.size() || (remove && k == at)) continue;
        std::string text;
        const iwls_element &old = d->elements[k];
        iwls_element e;
        ok = iwit_evaluate(c, item, old.value, &text) == 0 && iwls_set_element(c, item, old.label, text, &e) == 0;
        made.push_back(std::move(e));
    }
    if (!ok) {
        iwls_free_elements(made);
        return 1;
    }
    // The old elements are released only now, when each new one has been made. Until this point
    // their values are still needed as the source of the copies.
    iwls_free_elements(d->elements);
    d->elements = std::move(made);
    return 0;
}

// The group's first two columns must be character columns.
int32_t check_group_columns(pifgc c, icrg_group *g)
{
    // Columns are counted from 1. The code tells the caller what is wrong: 388 for no group or
    // fewer than two columns, 389 for the first column's type and 390 for the second's.
    if (!g || g->icrg_col < 2) return ifzmsg_issue(c, 388), 388;
    if (icrg_column_at(c->common, g, 1)->datatype != ICRG_CHAR) return ifzmsg_issue(c, 389), 389;
    if (icrg_column_at(c->common, g, 2)->datatype != ICRG_CHAR) return ifzmsg_issue(c, 390), 390;
    return 0;
}

}  // namespace

// The count includes the blank element when the list has one, so the blank can also be reached by
// index through the label and value functions.
int32_t iwls_list_element_count(pifgc, iffi_item *item, int32_t *out)
{
    const iwls_data *d = data_of(item);
    *out = d ? int32_t(d->elements.size()) : 0;
    return 0;
}

int32_t iwls_list_element_label(pifgc c, iffi_item *item, int32_t index, std::string *out)
{
    const iwls_data *d = data_of(item);
    if (!d || index < 0 || size_t(index) >= d->elements.size()) return ifzmsg_issue(c, 386), 386;
    *out = d->elements[size_t(index)].label;
    return 0;
}

int32_t iwls_list_element_value(pifgc c, iffi_item *item, int32_t index, std::string *out)
{
    const iwls_data *d = data_of(item);
    if (!d || index < 0 || size_t(index) >= d->elements.size()) return ifzmsg_issue(c, 386), 386;
    // An index outside the list gives 386, while an element whose value cannot be worked out gives
    // 387.
    if (iwit_evaluate(c, item, d->elements[size_t(index)].value, out) != 0) return ifzmsg_issue(c, 387), 387;
    return 0;
}

int32_t iwls_add_list_element(pifgc c, iffi_item *item, int32_t index, const std::string &label, const std::string &value)
{
    iwls_data *d = data_of(item);
    // A negative index is refused here, although iwls_rebuild_elements would take it as 0. An
    // index past the end is accepted and means the end.
    if (index < 0) return ifzmsg_issue(c, 386), 386;
    if (!d) return ifzmsg_issue(c, 384, item->name), 384;
    // A blank element that ends the list stays at its end.
    const size_t at = size_t(index) > real_count(d) ? real_count(d) : size_t(index);
    const bool default_value = iwls_default_position(c, item, d, value) >= 0;
    if (iwls_rebuild_elements(c, item, d, index, label, value, false) != 0) return ifzmsg_issue(c, 384, item->name), 384;
    // An insert at or before the other element pushes it back by one: with the other element at 2,
    // inserting at 1 or 2 moves it to 3. The clamped position has to be used, as that is where the
    // element really went.
    if (d->other >= int32_t(at)) ++d->other;
    if (default_value) d->default_missing = false;
    elements_changed(c, item, d);
    return 0;
}

// Refuses with 385 when the index is outside the list, the element is in use or the list cannot be
// rebuilt. In each case the old list stays as it was.
int32_t iwls_delete_list_element(pifgc c, iffi_item *item, int32_t index)
{
    iwls_data *d = data_of(item);
    if (!d || index < 0 || size_t(index) >= d->elements.size()) return ifzmsg_issue(c, 385, item->name), 385;
    // The element records may be showing stays.
    if (iwls_element_in_use(c, item, d, index, true)) return ifzmsg_issue(c, 385, item->name), 385;
    std::string value;
    iwit_evaluate(c, item, d->elements[size_t(index)].value, &value);
    // Worked out before the rebuild, since the element and its place in the list are gone
    // afterwards.
    const bool was_default = iwls_default_position(c, item, d, value) == index;
    if (iwls_rebuild_elements(c, item, d, index, std::string(), std::string(), true) != 0)
        return ifzmsg_issue(c, 385, item->name), 385;
    if (was_default) d->default_missing = true;
    // The list is already one shorter here, so an index equal to its size was the last one, the
    // blank. With A, B and a blank, deleting 2 leaves a size of 2. If SET_BLANK stayed set,
    // remove_blank would later drop B.
    if ((d->wanted & SET_BLANK) && size_t(index) == d->elements.size()) d->wanted &= uint8_t(~SET_BLANK);
    // Once the other element is gone, iwls_check_value looks unlisted values up again instead of
    // accepting them. Deleting an element in front of it only moves its index down by one.
    if (d->other == index) d->other = -1, d->wanted |= SET_OTHER_DELETED;
    else if (d->other > index) --d->other;
    elements_changed(c, item, d);
    return 0;
}

bool iwls_default_missing(const iffi_item *item)
{
    const iwls_data *d = data_of(item);
    return d && d->default_missing;
}

// Builds the new list aside from the group's rows, label in column 1 and value in column 2, and
// replaces the old one only when every row was read and the initial value was found. On failure
// the item keeps its list and 391 is returned.
int32_t iwls_populate_list(pifgc c, iffi_item *item, icrg_group *g)
{
    iwls_data *d = data_of(item);
    if (!d) return ifzmsg_issue(c, 391), 391;
    if (const int32_t bad = check_group_columns(c, g)) return bad;
    const int32_t rows = icrg_row_count(c->common, g);
    const uint16_t label_width = icrg_column_at(c->common, g, 1)->width, value_width = icrg_column_at(c->common, g, 2)->width;
    std::vector<iwls_element> made;
    std::vector<std::string> values;
    bool ok = true;
    for (int32_t row = 1; row <= rows && ok; ++row) {
        // Each buffer has one byte more than the column's width, for the terminator, so even a
        // column of width 0 gets a usable buffer.
        std::vector<char> label(size_t(label_width) + 1), value(size_t(value_width) + 1);
        ok = icrg_get_cell(c->common, g, 1, row, label.data(), label.size()) == 0 &&
             icrg_get_cell(c->common, g, 2, row, value.data(), value.size()) == 0;
        if (!ok) break;
        iwls_element e;
        ok = iwls_set_element(c, item, label.data(), value.data(), &e) == 0;
        made.push_back(std::move(e));
        values.push_back(value.data());
    }
    // The item's initial value must be among the rows, unless the list takes typed values.
    const std::string initial = initial_text(c, item, d);
    // An empty group is accepted without the check and leaves the item with no elements but a
    // blank, where it keeps one.
    bool found = initial.empty() || combo(d) || rows == 0;
    for (const std::string &v : values) found = found || iwit_same_value(c, item, v, initial);
    if (!ok || !found) {
        iwls_free_elements(made);
        return ifzmsg_issue(c, 391), 391;
    }
    iwls_free_elements(d->elements);
    d->elements = std::move(made);
    // The old blank went with the old elements. The flag must be cleared before
    // iwls_add_blank_element, which does nothing while it is set.
    d->wanted &= uint8_t(~SET_BLANK);
    d->other = -1;
    if (keeps_blank(d, item)) iwls_add_blank_element(d);
    // The mark is cleared only if the initial value was really looked for among the rows; in the
    // other cases it keeps its former state.
    d->default_missing = !initial.empty() && rows > 0 && !combo(d) ? false : d->default_missing;
    elements_changed(c, item, d);
    return 0;
}

// The group's old rows are deleted first, then one row is added per element, the blank included.
// If adding fails, 392 is returned and the rows added so far remain in the group.
int32_t iwls_retrieve_list(pifgc c, iffi_item *item, icrg_group *g)
{
    iwls_data *d = data_of(item);
    if (const int32_t bad = check_group_columns(c, g)) return bad;
    icrg_delete_rows(c->common, g);
    for (size_t k = 0; d && k < d->elements.size(); ++k) {
        std::string value;
        iwit_evaluate(c, item, d->elements[k].value, &value);
        const char *texts[2] = {d->elements[k].label.c_str(), value.c_str()};
        if (icrg_add_row_values(c->common, g, 0, 2, texts) != 0) return ifzmsg_issue(c, 392), 392;
    }
    return 0;
}

int32_t iwls_clear_list(pifgc c, iffi_item *item)
{
    iwls_data *d = data_of(item);
    if (!d) return ifzmsg_issue(c, 385, item->name), 385;
    // The element holding the item's initial value stays, and the blank one is added.
    const std::string initial = initial_text(c, item, d);
    std::vector<iwls_element> kept;
    for (iwls_element &e : d->elements) {
        std::string value;
        // Only the first element with the initial value is kept, as the list is no longer empty
        // after it. It is made anew because all the old definitions are released below.
        if (kept.empty() && !initial.empty() && iwit_evaluate(c, item, e.value, &value) == 0 &&
            iwit_same_value(c, item, value, initial)) {
            iwls_element copy;
            if (iwls_set_element(c, item, e.label, value, &copy) == 0) kept.push_back(std::move(copy));
        }
    }
    iwls_free_elements(d->elements);
    d->elements = std::move(kept);
    d->wanted &= uint8_t(~SET_BLANK);
    d->other = -1;
    // Added whatever the style of the list and whether or not the item is required, so a cleared
    // list still has an element to show.
    iwls_add_blank_element(d);
    // A size of 1 means that only the blank is there, so the element with the initial value is
    // missing. iwls_add_list_element takes the mark back when that value is added again.
    if (d->elements.size() == 1 && !initial.empty()) d->default_missing = true;
    elements_changed(c, item, d);
    return 0;
}
