// The property inspector (ucpi): an outliner in its inspector-list kind turned into a
// two-column sheet of categories and properties, the names on the left aligned so that every
// value starts at the same column, the values edited in place; what the user does reaches one
// owner callback. The inspector owns the row class "UCPI- Row", the superclass
// "UCPI- Superclass" with its five icons, and a table from row keys to rows.
//
// Entry points: ucpic, ucpis, ucpig, ucpigo, ucpimh, ucpiusy, ucpisy, ucpival, ucpigr, ucpisr,
// ucpiss, ucpigs, ucpifs; rows: ucpirc, ucpirct, ucpird, ucpirfn, ucpirgr, ucpirg, ucpirs,
// ucpirge, ucpirgh, ucpirgn, ucpirgs, ucpirgv, ucpirse, ucpirsh, ucpirsn, ucpirsv, ucpirss.
//
// The inspector lives as long as its outliner: the outliner destroys its superclasses with
// itself, and the superclass's destroy callback frees the inspector. Row texts are kept in the
// row data, so that a row never points into its caller's memory.
#include "property_inspector_internal.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Rows are outliner nodes: ucpirc passes a description to vusknc, row_init turns it into a
// row_data with up to three items, and row_handler turns the node's later events into numbered
// notes for the owner. Each row_data is its node's user data and is deleted on VUSK_FREED. Item
// texts point into its strings, so code that changes a string must hand the items to the outliner
// again, as set_row does. ucpic builds in a fixed order, because the row class needs the
// superclass and rows need the row class.
constexpr const char *kSuperclass = "UCPI- Superclass";
constexpr const char *kRowClass = "UCPI- Row";

}  // namespace

using namespace ucpi;

namespace {

// Unsigned arithmetic lets the product wrap and keeps the index within the table for negative keys
// too.
uint32_t bucket_of(int32_t key) { return (uint32_t(key) * 1979u) % kBuckets; }

// Key 0 means no key and is not stored. The first entry of a bucket sits in the table itself and
// later ones are allocated right behind it. Duplicate keys are accepted: after A, B and C with one
// key, a search finds A, and once A is removed it finds C, the newest in the chain. If the
// allocation fails, the row exists but cannot be found by its key.
void key_insert(ucpi_inspector *p, int32_t key, vusk_node *row)
{
    if (key == 0)
        return;
    key_entry &b = p->buckets[bucket_of(key)];
    if (!b.row) {
        b.key = key;
        b.row = row;
        return;
    }
    auto *e = new (std::nothrow) key_entry{key, row, b.next};
    if (e)
        b.next = e;
}

// Removes the entry of this key that holds this row.
void key_remove(ucpi_inspector *p, int32_t key, vusk_node *row)
{
    if (key == 0)
        return;
    key_entry &b = p->buckets[bucket_of(key)];
    // The row is compared as well as the key, because several rows may share a key. An emptied
    // head stays in place with the chain still behind it, ready for the next insertion.
    if (b.key == key && b.row == row) {
        b.key = 0;
        b.row = nullptr;
        return;
    }
    // Walking the addresses of the links lets the first chained entry be unlinked like the others.
    for (key_entry **at = &b.next; *at; at = &(*at)->next)
        if ((*at)->key == key && (*at)->row == row) {
            key_entry *gone = *at;
            *at = gone->next;
            delete gone;
            return;
        }
}

vusk_node *key_find(const ucpi_inspector *p, int32_t key)
{
    if (key == 0)
        return nullptr;
    for (const key_entry *e = &p->buckets[bucket_of(key)]; e; e = e->next)
        if (e->key == key && e->row)
            return e->row;
    return nullptr;
}

// Only chained entries are separate allocations; the heads are part of the inspector.
void free_keys(ucpi_inspector *p)
{
    for (key_entry &b : p->buckets)
        while (key_entry *e = b.next) {
            b.next = e->next;
            delete e;
        }
}

row_data *data_of(ut_context *context, ucpi_inspector *p, vusk_node *row)
{
    // Reads back the pointer that row_init stored as the node's user data. A null row gives null
    // without touching p.
    return row ? reinterpret_cast<row_data *>(vuskngd(context, p->view, row)) : nullptr;
}

int32_t view_width_of(ut_context *context, ui_view *view)
{
    ui_view_attrs size{};
    size.mask = UIVA_SIZE;
    uivwg(context, view, &size);
    return size.width;
}

// The name column: 65 % of the view, no wider than the limit the owner's names set (a limit
// never set leaves the share alone).
void name_column(ut_context *context, ucpi_inspector *p, int32_t width = -1)
{
    // The resize handler passes the width it has just set; other callers leave it negative and the
    // view is asked.
    const int32_t w = width >= 0 ? width : view_width_of(context, p->view);
    // Adding 50 rounds to the nearest unit: a view 30 wide gives 2000 / 100 = 20, where plain
    // division would give 19.
    const int32_t share = (w * 65 + 50) / 100;
    p->name_width = int16_t(p->name_limit > 0 ? std::min(p->name_limit, share) : share);
    p->view_width = int16_t(w);
}

int32_t notify(ut_context *context, ucpi_inspector *p, int32_t reason, void *data, intptr_t second = 0,
               intptr_t third = 0)
{
    // The result starts at 1, so that is the answer if there is no owner or the owner leaves it
    // alone.
    ucpi_note note{reason, p, data, second, third, 1};
    if (p->owner)
        p->owner(context, &note, p->owner_data);
    return note.result;
}

// A notification about one row, the row as a one-entry array.
int32_t notify_row(ut_context *context, ucpi_inspector *p, int32_t reason, vusk_node *row, intptr_t second = 0,
                   intptr_t third = 0)
{
    // The array is on the stack, so the owner must not keep it after the callback returns.
    vusk_node *array[2] = {row, nullptr};
    return notify(context, p, reason, array, second, third);
}

int32_t notify_selection(ut_context *context, ucpi_inspector *p, int32_t reason, intptr_t second = 0)
{
    int32_t count = 0;
    vusk_node **rows = vuskgsa(context, p->view, &count, 0, 1, 0);
    const int32_t result = notify(context, p, reason, rows, second);
    // The selection array is freed as soon as the owner returns; an owner that needs the rows
    // later must copy them.
    vuskfre(context, nullptr, rows);
    return result;
}

bool hidden(ut_context *context, ucpi_inspector *p, vusk_node *row)
{
    vusk_node_attrs a{};
    a.mask = 0x8;
    // A failed query counts as not hidden.
    return vusknga(context, p->view, row, &a) == 0 && (a.state & 0x2);
}

// A kind without a bit, such as 0, adds no flag to the value item.
uint32_t editor_bit(uint8_t editor)
{
    switch (editor) {
    case 1: return 0x4;
    case 2: return 0x200;
    case 3: return 0x400;
    case 4: return 0x800;
    case 5: return 0x1000;
    default: return 0;
    }
}

ui_string text_string(const std::string &s, bool none)
{
    // No text (a null pointer) is kept distinct from an empty string. The result borrows the
    // buffer of s, so s must outlive it and must not change while it is in use; length -1 marks a
    // terminated string.
    return none ? ui_string{nullptr, 0, 0} : ui_string{const_cast<char *>(s.c_str()), -1, 0};
}

void set_text(vusk_item &item, const std::string &s, bool none)
{
    item.text = text_string(s, none);
    item.value = none ? 0 : int32_t(s.size());
}

// Copies the caller's choices into the row. A null text becomes an empty string, and a negative
// length means the text ends at its terminator.
void take_values(row_data *d, const ui_string *values, int32_t count)
{
    d->values.clear();
    for (int32_t i = 0; values && i < count; ++i)
        d->values.emplace_back(values[i].text ? (values[i].length < 0 ? std::string(values[i].text)
                                                                       : std::string(values[i].text, size_t(values[i].length)))
                                              : std::string());
    // The pointers are taken only once values is complete: growing the vector moves its strings,
    // and pointers to short ones would be left dangling.
    d->value_strings.clear();
    for (const std::string &v : d->values)
        d->value_strings.push_back(ui_string{const_cast<char *>(v.c_str()), int32_t(v.size()), 0});
}

// ---- The row class ------------------------------------------------------------------------

int row_init(ut_context *context, ui_view *, vusk_class *, vusk_node *node, void *argument, intptr_t user,
             vusk_node_attrs *attrs)
{
    auto *p = reinterpret_cast<ucpi_inspector *>(user);
    const auto *d = static_cast<const ucpi_row_desc *>(argument);
    // The kind decides the layout of the items, so a description without it is refused before
    // anything is allocated.
    if (!d || !(d->mask & 0x1))
        return 1;
    auto *r = new (std::nothrow) row_data{};
    if (!r)
        return 1;
    r->kind = d->kind;
    r->key = (d->mask & 0x8) ? d->key : 0;
    r->editor = (d->mask & 0x40) ? d->editor : 0;
    r->flags = (d->mask & 0x80) ? d->flags : 0;
    // Registered here and taken out again when row_handler gets VUSK_FREED, so the table does not
    // outlast the node.
    key_insert(p, r->key, node);
    attrs->mask |= 0x1 | 0x8 | 0x10;
    // The node now owns r; row_handler deletes it.
    attrs->user_data = reinterpret_cast<intptr_t>(r);
    // Kind 0 is the root that ucpirct makes: it has no items, so name, value and editor are
    // ignored.
    if (r->kind == 0) {
        attrs->state = 0x3;
        attrs->item_count = 0;
        return 0;
    }
    attrs->mask |= 0x40;
    // Flag 0x4 (expanded) wins over 0x2 (hidden): flags 0x6 give state 0x1 alone.
    attrs->state = (r->flags & 0x4) ? 0x1 : (r->flags & 0x2) ? 0x2 : 0;
    const bool named = (d->mask & 0x4) && d->name;
    if (named)
        r->name = d->name;
    vusk_item *items = attrs->items;
    // A category has two items and a property three, with the name at index 1 in both. set_row,
    // ucpirg and align address items by these positions, so the order must stay.
    if (r->kind == 1) {
        attrs->font_index = 1;
        attrs->item_count = 2;
        items[0] = vusk_item{};
        items[0].kind = 3;
        items[0].flags = 0x1;
        items[1] = vusk_item{};
        items[1].kind = 1;
        items[1].flags = 0x181;
        set_text(items[1], r->name, !named);
        return 0;
    }
    attrs->font_index = 0;
    attrs->item_count = 3;
    items[0] = vusk_item{};
    items[0].kind = 2;
    items[0].flags = 0x1;
    items[0].value = (d->mask & 0x20) ? d->icon : 0;
    items[1] = vusk_item{};
    items[1].kind = 1;
    items[1].flags = 0x181;
    set_text(items[1], r->name, !named);
    items[2] = vusk_item{};
    items[2].kind = 1;
    items[2].flags = 0x81 | editor_bit(r->editor);
    // Remembers whether there is a value at all, since an empty string is a value and is shown
    // differently from none.
    bool valued = (d->mask & 0x10) && d->value;
    if (valued)
        r->value = d->value;
    if (r->editor == 1 || r->editor == 4)
        items[2].editor_value = (d->mask & 0x100) ? d->editor_value : 0;
    if (r->editor == 2 || r->editor == 3) {
        if (d->mask & 0x200)
            take_values(r, d->values, d->value_count);
        attrs->mask |= 0x80 | 0x100;
        attrs->values = r->value_strings.empty() ? nullptr : r->value_strings.data();
        attrs->value_count = int32_t(r->value_strings.size());
        attrs->value_index = (d->mask & 0x400) ? d->value_index : 0;
        // A valid index beats an explicit value: choices "red" and "green" with index 1 and value
        // "blue" show "green".
        if ((d->mask & 0x200) && (d->mask & 0x400) && d->value_index >= 0 &&
            size_t(d->value_index) < r->values.size()) {
            r->value = r->values[size_t(d->value_index)];
            valued = true;
        }
        // Index -1 with editor 3 stands for a text that is not among the choices, so the explicit
        // value becomes the editor's text.
        if (r->editor == 3 && (d->mask & 0x400) && d->value_index == -1 && valued) {
            attrs->mask |= 0x200;
            attrs->editor_text = ui_string{const_cast<char *>(r->value.c_str()), int32_t(r->value.size()), 0};
        }
    }
    // Done last, because r->value may have been replaced above and the item points into its
    // buffer.
    set_text(items[2], r->value, !valued);
    (void)context;
    return 0;
}

// The value column lines up for every level: the name item ends where the name column does.
void align(ucpi_inspector *p, vusk_event *e)
{
    // The event carries the row's bounds, its item count, its items and its level. Level 0 and
    // rows with fewer than two items have no name to align.
    auto *bounds = reinterpret_cast<vusk_rect *>(e->param[0]);
    auto *items = reinterpret_cast<vusk_item *>(e->param[2]);
    const int32_t count = int32_t(e->param[1]), level = int32_t(e->param[8]);
    if (!bounds || !items || count < 2 || level == 0)
        return;
    vusk_item &name = items[1];
    // Item positions are relative to the row, and each level starts one indent further right. With
    // a name column of 130 and an indent of 16, the name ends at 130 on level 1 and at 114 on
    // level 2, which is the same place in the view.
    const int32_t target = p->name_width + (1 - level) * p->indent;
    int32_t d = target - (name.rel_x + name.width);
    // A name that starts beyond the target shrinks to width 0 instead of going negative.
    if (target < name.rel_x)
        d = -name.width;
    if (d == 0)
        return;
    // The value item and the row's bounds shift by the same amount, so the value keeps its own
    // width.
    name.width += d;
    if (count > 2)
        items[2].rel_x += d;
    bounds->width += d;
}

int row_handler(ut_context *context, ui_view *view, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *p = reinterpret_cast<ucpi_inspector *>(user);
    vusk_node *row = e->node;
    row_data *r = data_of(context, p, row);
    switch (e->code) {
    case VUSK_MAY_SELECT:
        // The owner decides; without an owner the answer is 1.
        e->answer = notify_row(context, p, 4, row);
        break;
    case VUSK_ACTIVATED:
        // Editors 4 and 5 leave the work to the owner as note 2, editors 2 and 3 go to vuskepa,
        // and other rows do nothing when activated.
        if (r && (r->editor == 4 || r->editor == 5))
            e->answer = notify_row(context, p, 2, row);
        else if (r && (r->editor == 2 || r->editor == 3))
            vuskepa(context, view, 1);
        break;
    case VUSK_PLACED:
        // The root has no columns and is left out of the alignment.
        if (row != vuskgr(context, view))
            align(p, e);
        e->flags |= 0x1;
        break;
    case VUSK_FREED:
        // The order matters: the key goes first, while r can still supply it, so that ucpirfn no
        // longer returns the dying row; then the owner is told, while the row data still exists;
        // the data is deleted last.
        if (r)
            key_remove(p, r->key, row);
        e->answer = notify_row(context, p, 3, row);
        delete r;
        break;
    case 0x8013:
        // Flag 0x8 on the row refuses outright, without asking the owner.
        if (r && (r->flags & 0x8)) {
            e->flags |= 0x1;
            e->answer = 0;
        } else {
            e->answer = notify_row(context, p, 5, row);
        }
        break;
    case 0x8014:
        // The two event parameters are passed on in swapped order: the owner's second value is
        // param[1] and its third is param[0].
        e->answer = notify_row(context, p, 6, row, e->param[1], e->param[0]);
        e->flags |= 0x1;
        break;
    case 0x8019:
        e->answer = notify_row(context, p, 7, row);
        break;
    case 0x802D: case 0x802E: case 0x803B: case 0x803D:
        e->flags |= 0x1 | 0x4;
        break;
    case 0x8047:
        e->flags |= 0x1 | 0x4;
        // Reaches the owner as the same note 2 that activating a row with editor 4 or 5 sends.
        e->answer = notify_row(context, p, 2, row);
        break;
    case 0x8048:
        e->flags |= 0x4;
        break;
    case VUSK_SENSITIVITY:
        // This concerns the whole selection, not e->node, so the owner gets all the selected rows.
        e->answer = notify_selection(context, p, 1, e->param[3]);
        e->flags |= 0x4;
        break;
    default:
        break;
    }
    return 0;
}

void give_handler_back(ut_context *context, ui_view *view, ucpi_inspector *p, ui_event_callback saved, void *data);

// The inspector goes with its outliner: the views it stood in front of get their handlers back
// first, so that nothing calls into the freed record.
int superclass_destroyed(ut_context *context, ui_view *, vusk_superclass *, intptr_t user)
{
    auto *p = reinterpret_cast<ucpi_inspector *>(user);
    give_handler_back(context, p->view, p, p->view_handler, p->view_handler_data);
    if (p->parent)
        give_handler_back(context, p->parent, p, p->parent_handler, p->parent_handler_data);
    // The chained key entries can be reached only through the inspector, so they go before it.
    free_keys(p);
    delete p;
    // Zero lets vusksdt go on to unlink and free the superclass. A refusal here would leave it in
    // the list with user data pointing at the deleted inspector.
    return 0;
}

// The toolkit events of the outliner view and of its parent; others go on to the handler the
// view had before.
int view_events(ut_context *context, ui_event *event, void *user)
{
    auto *p = static_cast<ucpi_inspector *>(user);
    auto *from = reinterpret_cast<ui_view *>(event->word[1]);
    // One callback serves both views, and the event's view tells which of the two saved handlers
    // must get the event afterwards.
    const bool parent = from == p->parent && from != p->view;
    switch (uint32_t(event->word[0])) {
    case UIEV_FOCUS_PATH_IN:
        notify_selection(context, p, 1);
        break;
    case UIEV_HELP:
        event->word[3] = 1;
        notify_selection(context, p, 8);
        break;
    case UIEV_RESIZE:
        // Only the parent's resize is acted on: the outliner keeps its position and is stretched
        // to the parent's right and bottom edges. A parent 300 wide with the outliner at x 20
        // gives a width of 280.
        if (parent) {
            ui_view_attrs place{}, outer{};
            place.mask = UIVA_POSITION | UIVA_SIZE;
            outer.mask = UIVA_SIZE;
            uivwg(context, p->view, &place);
            uivwg(context, p->parent, &outer);
            // Narrowing the mask to the size keeps the position from being written back.
            place.mask = UIVA_SIZE;
            place.width = int16_t(outer.width - place.x);
            place.height = int16_t(outer.height - place.y);
            uivws(context, p->view, &place);
            name_column(context, p, place.width);
        }
        break;
    default:
        break;
    }
    // The previous handler hears each event, including those acted on above, and its answer is the
    // one returned.
    ui_event_callback next = parent ? p->parent_handler : p->view_handler;
    return next ? next(context, event, parent ? p->parent_handler_data : p->view_handler_data) : 0;
}

// Saves the view's callback with its data, then puts view_events in front. The view now holds p,
// so give_handler_back has to run before p is freed.
void take_handler(ut_context *context, ui_view *view, ucpi_inspector *p, ui_event_callback *saved, void **data)
{
    ui_view_attrs h{};
    h.mask = UIVA_CALLBACK;
    uivwg(context, view, &h);
    *saved = h.callback;
    *data = h.user_data;
    h.callback = view_events;
    h.user_data = p;
    uivws(context, view, &h);
}

void give_handler_back(ut_context *context, ui_view *view, ucpi_inspector *p, ui_event_callback saved, void *data)
{
    ui_view_attrs h{};
    h.mask = UIVA_CALLBACK;
    // Restores only if this very inspector is still in front. If other code has replaced the
    // callback since, its handler is left alone, and the test on p tells apart two inspectors that
    // share a parent.
    if (uivwg(context, view, &h) != 0 || h.callback != view_events || h.user_data != p)
        return;
    h.callback = saved;
    h.user_data = data;
    uivws(context, view, &h);
}

// Applies a row description's fields to a row (ucpirs).
int set_row(ut_context *context, ucpi_inspector *p, vusk_node *row, const ucpi_row_desc *d)
{
    row_data *r = data_of(context, p, row);
    if (!r || !d)
        return 1;
    const uint16_t m = d->mask;
    // Compared before the new kind is stored; afterwards the difference would be lost.
    const bool editor_changed = (m & 0x40) && d->editor != r->editor;
    if (m & 0x40)
        r->editor = d->editor;
    // Editor, flags and key take effect at once, so they stay changed even if a later step returns
    // 1.
    if (m & 0x80) {
        r->flags = d->flags;
        vuskne(context, p->view, row, (r->flags & 0x4) ? 3 : 4);
        vusknsn(context, p->view, row, 0x2, (r->flags & 0x2) != 0);
    }
    if (m & 0x8) {
        // the key table follows the key, so that no entry outlives its row
        key_remove(p, r->key, row);
        r->key = d->key;
        key_insert(p, r->key, row);
    }
    // The remaining fields live in the node's items or choice list. Kind and level are not applied
    // to an existing row.
    if (!(m & (0x4 | 0x10 | 0x20 | 0x100 | 0x200 | 0x400 | 0x40)))
        return 0;
    vusk_node_attrs a{};
    a.mask = 0x10 | 0x80 | 0x100;
    if (vusknga(context, p->view, row, &a) != 0)
        return 1;
    // Changes are made to a copy and reach the outliner in the single vusknsa call below.
    vusk_item items[VUSK_ITEMS];
    std::copy(a.items, a.items + std::min<int32_t>(a.item_count, VUSK_ITEMS), items);
    // Only properties have a value item at index 2, so a value or editor value for another row is
    // refused here, before items[2] is touched.
    const bool property = r->kind == 2 && a.item_count >= 3;
    if ((m & (0x10 | 0x100)) && !property)
        return 1;
    bool text_changed = false;
    if ((m & 0x4) && a.item_count >= 2) {
        r->name = d->name ? d->name : "";
        // A null name leaves the stored string empty and the item without text.
        set_text(items[1], r->name, !d->name);
        text_changed = true;
    }
    if ((m & 0x20) && a.item_count >= 1)
        items[0].value = d->icon;
    if (m & 0x10) {
        r->value = d->value ? d->value : "";
        set_text(items[2], r->value, !d->value);
        text_changed = true;
    }
    if (m & 0x100)
        items[2].editor_value = d->editor_value;
    vusk_node_attrs change{};
    change.mask = 0x10;
    change.item_count = a.item_count;
    change.items = items;
    if (m & 0x200) {
        // Rebuilding the list invalidates the pointers given out before, so the new array goes to
        // the outliner in the same change.
        take_values(r, d->values, d->value_count);
        change.mask |= 0x80;
        change.values = r->value_strings.empty() ? nullptr : r->value_strings.data();
        change.value_count = int32_t(r->value_strings.size());
    }
    if (m & 0x400) {
        change.mask |= 0x100;
        change.value_index = d->value_index;
        // The same rule as in row_init: -1 with editor 3 takes the explicit value as the editor's
        // text.
        if (d->value_index == -1 && r->editor == 3 && (m & 0x10) && d->value) {
            change.mask |= 0x200;
            change.editor_text = ui_string{const_cast<char *>(r->value.c_str()), int32_t(r->value.size()), 0};
        }
    }
    if ((m & 0x40) && property) {
        // All the editor bits are cleared first, so that the former kind does not remain beside
        // the new one.
        items[2].flags &= ~(0x4u | 0x200u | 0x400u | 0x800u | 0x1000u);
        if (r->editor >= 1 && r->editor <= 4)
            items[2].flags |= editor_bit(r->editor);
    }
    // Without an explicit value, the text follows the choices. If only the list is new, the row's
    // present index is looked up in it.
    if ((m & (0x200 | 0x400)) && !(m & 0x10) && property) {
        const int32_t index = (m & 0x400) ? d->value_index : a.value_index;
        // Index -1 with a non-empty list keeps the text as it is. Otherwise an index within the
        // list shows that choice, so 1 in "low", "high" shows "high", and an index outside it
        // leaves the item without text.
        if (index != -1 || r->values.empty()) {
            if (index >= 0 && size_t(index) < r->values.size()) {
                r->value = r->values[size_t(index)];
                set_text(items[2], r->value, false);
            } else {
                set_text(items[2], r->value, true);
            }
            text_changed = true;
        }
    }
    if (vusknsa(context, p->view, row, &change) != 0)
        return 1;
    // Needed only when a text has changed; a new icon or editor alone skips it.
    if (text_changed && vuskirf(context, p->view, row) != 0)
        return 1;
    vusk_outliner *o = vusk::record_of(context, p->view);
    // The open edit is touched only if it concerns this row; changing the editor of another row
    // leaves the user's edit alone.
    if (editor_changed && o && o->editing && vuskgs(context, p->view, nullptr) == row)
        vuskeed(context, p->view, row, 2);
    return 0;
}

}  // namespace

extern "C" {

ucpi_inspector *ucpic(ut_context *context, ui_view *view, const ucpi_attrs *attrs)
{
    // The superclass name doubles as a marker: a view that already has an inspector is refused, as
    // is one without an outliner.
    if (!view || !vusk::record_of(context, view) || vusksfd(context, view, kSuperclass))
        return nullptr;
    auto *p = new (std::nothrow) ucpi_inspector{};
    if (!p)
        return nullptr;
    p->view = view;
    p->parent = uivwgp(context, view);
    // the language environment is built first: without it there is no inspector
    if (vusk::open_language(p->language) != 0) {
        delete p;
        return nullptr;
    }
    static const char *const names[5] = {"<vusk3w32.dll>ucpid", "<vusk3w32.dll>ucpil", "<vusk3w32.dll>ucpii",
                                         "<vusk3w32.dll>ucpio", "<vusk3w32.dll>ucpim"};
    // With both dimensions set to 10, vuskscr leaves these icons alone instead of looking up their
    // size.
    for (int i = 0; i < 5; ++i)
        p->icons[i] = vusk_icon{ui_string{const_cast<char *>(names[i]), -1, 0}, 10, 10};
    // Taken only after the language environment is open, so a failure up to here needs nothing
    // more than the delete.
    take_handler(context, view, p, &p->view_handler, &p->view_handler_data);
    if (p->parent)
        take_handler(context, p->parent, p, &p->parent_handler, &p->parent_handler_data);
    name_column(context, p);

    // The caller's own 0x800 setting is remembered and restored afterwards, so calling this inside
    // a wider deferral does not end that deferral.
    const uint32_t defer = vuskugs(context, view) & 0x800;
    vuskuss(context, view, 0x800, 1);
    vusk_attrs setup{};
    setup.mask = 0x1 | 0x40 | 0x80 | 0x200 | 0x4000 | 0x8000 | 0x10000 | 0x20000 | 0x40000 | 0x400000;
    setup.direction = 6;
    setup.ascend = 1;
    setup.mbase = 3000;
    setup.mlast = 3099;
    setup.casefold = 3;
    vusks(context, view, &setup);
    // Runs after the fixed setup and before the fonts and indent are read back, so the caller's
    // choices are the ones picked up.
    if (attrs)
        ucpis(context, p, attrs);
    vusk_attrs got{};
    got.mask = 0x1000 | 0x100000;
    vuskg(context, view, &got);
    p->indent = got.indent;
    // Fonts given by the caller win. Otherwise the outliner's are used, with its first font
    // standing in for a missing second.
    if (!p->fonts[0]) {
        p->fonts[0] = got.fonts[0];
        p->fonts[1] = got.fonts[1] ? got.fonts[1] : got.fonts[0];
    }
    vuskf(context, &got);
    vuskuss(context, view, 0x800, defer != 0);

    vusk_superclass_attrs s{};
    s.mask = 0x1 | 0x2 | 0x4 | 0x10 | 0x20;
    s.name = kSuperclass;
    // Flag 0x1 makes vuskscr put this superclass at the head of the list, before those already
    // there.
    s.flags = 0x1;
    s.user_data = reinterpret_cast<intptr_t>(p);
    s.destroy = superclass_destroyed;
    s.icons = p->icons;
    s.icon_count = 5;
    // Once this succeeds, the inspector belongs to the superclass and is freed by its destroy
    // callback.
    p->superclass = vuskscr(context, view, &s);
    if (!p->superclass) {
        delete p;
        return nullptr;
    }
    vusk_class_attrs c{};
    c.mask = 0x1 | 0x4 | 0x8 | 0x10 | 0x20;
    c.name = kRowClass;
    c.superclass = p->superclass;
    // This pointer comes back as the user argument of row_init and row_handler, which is how they
    // find the inspector.
    c.user_data = reinterpret_cast<intptr_t>(p);
    c.init = row_init;
    c.handler = row_handler;
    p->row_class = vuskcc(context, view, &c);
    // If the class cannot be made, the inspector is not deleted here, because the superclass
    // already owns it.
    return p->row_class ? p : nullptr;
}

int ucpis(ut_context *context, ucpi_inspector *p, const ucpi_attrs *a)
{
    if (!p || !a)
        return 1;
    // Collects what the outliner itself must be told; owner, owner data and name width stay in the
    // inspector.
    vusk_attrs o{};
    if (a->mask & 0x1) {
        o.mask |= 0x10;
        o.root = a->root;
    }
    if (a->mask & 0x2) {
        // Kept here as well as in the outliner, because ucpirct measures names with the first
        // font.
        p->fonts[0] = a->fonts[0];
        p->fonts[1] = a->fonts[1];
        o.mask |= 0x100000;
        o.fonts[0] = a->fonts[0];
        o.fonts[1] = a->fonts[1];
        o.font_count = 2;
    }
    if (a->mask & 0x4) {
        // the inspector's outliner has no toolbars, pop-up menu or command table
        o.mask |= 0x800000;
        o.search_field = a->search_field;
    }
    if (a->mask & 0x8)
        p->owner = a->owner;
    if (a->mask & 0x10)
        p->owner_data = a->owner_data;
    if (a->mask & 0x20) {
        vusk_attrs indent{};
        indent.mask = 0x1000;
        vuskg(context, p->view, &indent);
        p->indent = indent.indent;
        // The indent is read afresh because it is part of the limit: indent 16 and name width 100
        // give 148. In a view 200 wide the 65 % share of 130 is smaller and wins; at 300 the share
        // is 195 and the limit of 148 applies.
        p->name_limit = 3 * p->indent + a->name_width;
        name_column(context, p);
    }
    // With nothing for the outliner, the deferral and its update are skipped.
    if (!o.mask)
        return 0;
    const uint32_t defer = vuskugs(context, p->view) & 0x800;
    vuskuss(context, p->view, 0x800, 1);
    const int status = vusks(context, p->view, &o);
    vuskuss(context, p->view, 0x800, defer != 0);
    return status;
}

int ucpig(ut_context *context, ucpi_inspector *p, ucpi_attrs *a)
{
    if (!p || !a)
        return 1;
    if (a->mask & 0x1)
        a->root = vuskgr(context, p->view);
    if (a->mask & 0x2) {
        a->fonts[0] = p->fonts[0];
        a->fonts[1] = p->fonts[1];
    }
    if (a->mask & 0x4) {
        vusk_attrs o{};
        o.mask = 0x800000;
        // Only the search field needs the outliner's attributes; if they cannot be read, the call
        // fails, though root and fonts may already be filled in.
        if (vuskg(context, p->view, &o) != 0)
            return 1;
        a->search_field = o.search_field;
        vuskf(context, &o);
    }
    if (a->mask & 0x8)
        a->owner = p->owner;
    if (a->mask & 0x10)
        a->owner_data = p->owner_data;
    if (a->mask & 0x20)
        a->name_width = int16_t(p->name_limit);
    return 0;
}

ui_view *ucpigo(ut_context *, ucpi_inspector *p) { return p ? p->view : nullptr; }

int ucpimh(ut_context *context, ucpi_inspector *p, uint32_t command)
{
    return p ? vuskemh(context, p->view, command, nullptr, 0) : 0;
}

void ucpiusy(ut_context *context, ucpi_inspector *p)
{
    if (!p)
        return;
    // Opens a batch that lasts until ucpisy. Calls do not nest: two of these are ended by one
    // ucpisy.
    vuskuss(context, p->view, 0x1, 1);
    p->flags |= 0x1;
}

void ucpisy(ut_context *context, ucpi_inspector *p)
{
    if (!p)
        return;
    // Clearing the bit ends the batch, which refreshes by itself if no other batching bit is set.
    // If no batch was open, the refresh is asked for directly.
    if (vuskugs(context, p->view) & 0x1)
        vuskuss(context, p->view, 0x1, 0);
    else
        vuskrf(context, p->view, 1);
    p->flags &= ~0x1u;
}

int ucpival(ut_context *context, ucpi_inspector *p) { return p ? vuskval(context, p->view) : 0; }

vusk_node *ucpigr(ut_context *context, ucpi_inspector *p) { return p ? vuskgr(context, p->view) : nullptr; }

int ucpisr(ut_context *context, ucpi_inspector *p, vusk_node *row)
{
    if (!p)
        return 1;
    const uint32_t defer = vuskugs(context, p->view) & 0x800;
    vuskuss(context, p->view, 0x800, 1);
    vusk_node *current = vuskgr(context, p->view);
    // The former root is destroyed, so the caller must not use it afterwards; passing the present
    // root again keeps it.
    if (current && current != row)
        vusknd(context, p->view, current);
    vusk_attrs a{};
    a.mask = 0x10;
    a.root = row;
    const int status = vusks(context, p->view, &a);
    vuskuss(context, p->view, 0x800, defer != 0);
    return status;
}

int ucpiss(ut_context *context, ucpi_inspector *p, vusk_node **rows, int32_t count)
{
    return p ? vuskss(context, p->view, rows, count) : 1;
}

int ucpigs(ut_context *context, ucpi_inspector *p, vusk_node ***rows, int32_t *count)
{
    // The caller gets the array itself and must give it back with ucpifs.
    if (!p || !rows || !count)
        return 1;
    *rows = vuskgsa(context, p->view, count, 0, 1, 0);
    return 0;
}

void ucpifs(ut_context *context, ucpi_inspector *, vusk_node **rows) { vuskfre(context, nullptr, rows); }

// ---- Rows ------------------------------------------------------------------------------------

vusk_node *ucpirc(ut_context *context, ucpi_inspector *p, vusk_node *relative, uint8_t position,
                  const ucpi_row_desc *description)
{
    if (!p || !description)
        return nullptr;
    // The description arrives in row_init as its argument and is only read there; the cast merely
    // suits the parameter's type.
    return vusknc(context, p->view, p->row_class, const_cast<ucpi_row_desc *>(description), relative, position);
}

// Turns a flat list into a tree of two levels under a new root. Kinds 1, 2, 2, 1 give a category,
// two properties inside it and a second category beside the first. The root is only returned, not
// shown; ucpisr or the root attribute of ucpis installs it.
vusk_node *ucpirct(ut_context *context, ucpi_inspector *p, const ucpi_row_desc *descriptions, int32_t count,
                   int measure)
{
    if (!p || count <= 0 || !descriptions)
        return nullptr;
    ucpi_row_desc root{};
    root.mask = 0x1;
    root.kind = 0;
    vusk_node *result = ucpirc(context, p, nullptr, 0, &root);
    if (!result)
        return nullptr;
    // kept holds the latest row of each level, so that going back up finds the sibling to continue
    // after.
    vusk_node *current = result, *kept[3] = {result, nullptr, nullptr};
    int current_level = 0, default_level = 1;
    uint8_t position = 0;
    int32_t widest = 0;
    for (int32_t i = 0; i < count; ++i) {
        const ucpi_row_desc &d = descriptions[i];
        // Entries without a kind, and further roots, are passed over.
        if (!(d.mask & 0x1) || d.kind == 0)
            continue;
        int level;
        // An explicit level wins, and on a property it also becomes the default for those that
        // follow. A category without one goes to level 1 and sends later properties to level 2;
        // before the first category, properties default to level 1.
        if (d.mask & 0x2) {
            level = d.level;
            if (d.kind == 2)
                default_level = level;
        } else if (d.kind == 1) {
            level = 1;
            default_level = 2;
        } else {
            level = default_level;
        }
        // Keeps the level a valid index into kept and leaves level 0 to the root.
        level = std::clamp(level, 1, 2);
        // Position 0 places the row inside current, one level down; position 3 places it after
        // current on the same level.
        if (level > current_level) {
            kept[current_level] = current;
            position = 0;
        } else if (level < current_level) {
            position = 3;
            current = kept[level];
        }
        vusk_node *row = ucpirc(context, p, current, position, &d);
        // A row that cannot be made is left out and the rest are still built.
        if (!row)
            continue;
        kept[level] = row;
        current = row;
        position = 3;
        current_level = level;
        if (measure && (d.mask & 0x4) && d.name)
            widest = std::max(widest, uitxma(context, d.name, int32_t(std::strlen(d.name)), p->fonts[0], 0, 1));
    }
    // Going through ucpis adds the indents to the widest name and recomputes the column. With no
    // named row the width is 0, and the limit is the three indents alone.
    if (measure) {
        ucpi_attrs a{};
        a.mask = 0x20;
        a.name_width = int16_t(widest);
        ucpis(context, p, &a);
    }
    return result;
}

void ucpird(ut_context *context, ucpi_inspector *p, vusk_node *row)
{
    if (p && row)
        vusknd(context, p->view, row);
}

// Key 0 finds nothing, since rows without a key are not in the table.
vusk_node *ucpirfn(ut_context *, ucpi_inspector *p, int32_t key) { return p ? key_find(p, key) : nullptr; }

vusk_node *ucpirgr(ut_context *context, ucpi_inspector *p, vusk_node *row, int relation, int skip_hidden)
{
    if (!p)
        return nullptr;
    return skip_hidden ? vusknhn(context, p->view, row, relation) : vuskngn(context, p->view, row, relation);
}

int ucpirg(ut_context *context, ucpi_inspector *p, vusk_node *row, ucpi_row_desc *d)
{
    row_data *r = p ? data_of(context, p, row) : nullptr;
    if (!r || !d)
        return 1;
    const uint16_t m = d->mask;
    if (m & 0x1) d->kind = r->kind;
    if (m & 0x40) d->editor = r->editor;
    if (m & 0x8) d->key = r->key;
    if (m & 0x80) {
        // Expansion and hiding are asked of the outliner, because ucpirse and ucpirsh change them
        // without updating the stored flags. A row stored with flags 0x8 and expanded later reads
        // as 0xC.
        d->flags = uint8_t(r->flags & ~0x6u);
        if (vuskngs(context, p->view, row) == 1)
            d->flags |= 0x4;
        if (hidden(context, p, row))
            d->flags |= 0x2;
    }
    if (!(m & (0x4 | 0x10 | 0x20 | 0x100 | 0x200 | 0x400)))
        return 0;
    const bool property = r->kind == 2;
    // Asking a row other than a property for its value fails, although the fields above are
    // already filled in.
    if ((m & (0x10 | 0x100)) && !property)
        return 1;
    vusk_node_attrs a{};
    a.mask = 0x10 | 0x80 | 0x100;
    if (vusknga(context, p->view, row, &a) != 0)
        return 1;
    // Name, value and choices are handed out as pointers, not copies; the caller must not free
    // them, nor rely on them once the row changes or goes.
    if (m & 0x4) d->name = a.item_count >= 2 ? a.items[1].text.text : nullptr;
    if (m & 0x20) d->icon = a.item_count >= 1 ? uint8_t(a.items[0].value) : 0;
    if (m & 0x10) d->value = a.item_count >= 3 ? a.items[2].text.text : nullptr;
    if (m & 0x100) d->editor_value = a.item_count >= 3 ? a.items[2].editor_value : 0;
    if (m & 0x200) {
        d->values = a.values;
        d->value_count = a.value_count;
    }
    if (m & 0x400) d->value_index = a.value_index;
    return 0;
}

int ucpirs(ut_context *context, ucpi_inspector *p, vusk_node *row, const ucpi_row_desc *d)
{
    return p ? set_row(context, p, row, d) : 1;
}

int ucpirge(ut_context *context, ucpi_inspector *p, vusk_node *row)
{
    return p && row && vuskngs(context, p->view, row) == 1 ? 1 : 0;
}

int ucpirgh(ut_context *context, ucpi_inspector *p, vusk_node *row)
{
    return p && row && hidden(context, p, row) ? 1 : 0;
}

int32_t ucpirgn(ut_context *context, ucpi_inspector *p, vusk_node *row)
{
    row_data *r = p ? data_of(context, p, row) : nullptr;
    // 0 stands for a row without a key as well as for no row or no inspector.
    return r ? r->key : 0;
}

uint8_t ucpirgs(ut_context *context, ucpi_inspector *p, vusk_node *row)
{
    ucpi_row_desc d{};
    d.mask = 0x20;
    // A failed query also gives 0, so it cannot be told from a row whose icon is 0.
    return ucpirg(context, p, row, &d) == 0 ? d.icon : 0;
}

const char *ucpirgv(ut_context *context, ucpi_inspector *p, vusk_node *row)
{
    ucpi_row_desc d{};
    d.mask = 0x10;
    // Null means that the row has no value text, is not a property or could not be read.
    return ucpirg(context, p, row, &d) == 0 ? d.value : nullptr;
}

int ucpirse(ut_context *context, ucpi_inspector *p, vusk_node *row, int expanded)
{
    // 3 expands and 4 collapses, the same codes that set_row uses for flag 0x4.
    return p ? vuskne(context, p->view, row, expanded ? 3 : 4) : 1;
}

int ucpirsh(ut_context *context, ucpi_inspector *p, vusk_node *row, int hidden)
{
    return p ? vusknsn(context, p->view, row, 0x2, hidden) : 1;
}

int ucpirsn(ut_context *context, ucpi_inspector *p, vusk_node *row, const char *name)
{
    ucpi_row_desc d{};
    // Only the name bit is set, so the other fields of the zeroed description are ignored. The
    // text is copied into the row, and a null name removes it.
    d.mask = 0x4;
    d.name = name;
    return ucpirs(context, p, row, &d);
}

int ucpirsv(ut_context *context, ucpi_inspector *p, vusk_node *row, const char *value)
{
    ucpi_row_desc d{};
    // Returns 1 for a category, which has no value item. On a property with choices, the explicit
    // value is shown without changing the chosen index.
    d.mask = 0x10;
    d.value = value;
    return ucpirs(context, p, row, &d);
}

int ucpirss(ut_context *context, ucpi_inspector *p, vusk_node *row, uint8_t icon)
{
    ucpi_row_desc d{};
    // Categories and properties both have an item 0, so the call is accepted for either kind.
    d.mask = 0x20;
    d.icon = icon;
    return ucpirs(context, p, row, &d);
}

}  // extern "C"
