// Definition objects: the 23 kinds with their fixed records, creation with per-kind
// defaults, lookup by item id and by name, locking with their text parts, change marks,
// and the lists through which a module reaches its objects (all objects by item id, one
// list per kind, the column index and the five name lists).
//
// Invariants:
//  1. Item ids only grow, so appending to the list of all objects keeps it ordered by id.
//  2. The five name lists stay ordered by entry text (language-aware; a missing text last).
//  3. Every routine tests the run's pending bit after each step and returns its empty
//     result at once when it is set; list failures become the pending error (kind 1).
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core.h"
#include "definition.h"
#include "definition_store.h"
#include "graphics_context.h"
#include "libraries.h"
#include "esv.h"

namespace {

bool pending(run_context *rc)
{
    return (rc->pending_flags & ERR_PENDING_SET) != 0;
}

// Only casts the locked address and does not check the record's kind, so the caller must know
// which record the handle holds.
template <typename T>
T *lock(run_context *rc, defhandle *h)
{
    return static_cast<T *>(defmem_lock(rc, h));
}

// Turns a list failure into the run's pending error. If the list call left no code in the common
// area, an out-of-memory code is pushed first, so that there is something to hand on.
void list_failed(run_context *rc)
{
    if (caxercode(rc->ca) == 0)
        caxer0push(rc->ca, CAL_ERR_NOMEM);
    err_pending_from_common_area(rc);
}

// A null result comes with the pending error set. Callers can therefore store several new lists in
// a row and test the pending bit once at the end.
ca_list *new_list(run_context *rc)
{
    ca_list *list = calpcreate(rc->ca, 0, nullptr);
    if (!list)
        list_failed(rc);
    return list;
}

// A null list counts as success, because some kinds have no list in the module and defobj_create
// appends without asking. The position -2 stands for the end of the list.
bool append(run_context *rc, ca_list *list, defhandle *h)
{
    if (!list)
        return true;
    if (calpinsert(rc->ca, list, -2, reinterpret_cast<uintptr_t>(h)) != 0) {
        list_failed(rc);
        return false;
    }
    return true;
}

defhandle *item(run_context *rc, ca_list *list, int32_t i)
{
    return reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i));
}

// An object that cannot be locked counts as id 0, which sorts before the ids a module gives out.
uint32_t item_id_of(run_context *rc, defhandle *h)
{
    auto *o = lock<defobj_header>(rc, h);
    uint32_t id = o ? o->item_id : 0;
    defmem_unlock(rc, h);
    return id;
}

// Both arguments are object handles and the user value is the run context. The ids are compared,
// not subtracted: they are unsigned, and 5 - 100 would wrap to a large positive number.
int compare_ids(ca_context *, uintptr_t a, uintptr_t b, uintptr_t user)
{
    auto *rc = reinterpret_cast<run_context *>(user);
    uint32_t x = item_id_of(rc, reinterpret_cast<defhandle *>(a));
    uint32_t y = item_id_of(rc, reinterpret_cast<defhandle *>(b));
    return x < y ? -1 : x > y ? 1 : 0;
}

// Here the key is an item id itself, not a handle, so an id can be looked up without an object to
// compare with. The list searched must be in id order.
int compare_key_id(ca_context *, uintptr_t key, uintptr_t b, uintptr_t user)
{
    auto *rc = reinterpret_cast<run_context *>(user);
    uint32_t y = item_id_of(rc, reinterpret_cast<defhandle *>(b));
    auto x = static_cast<uint32_t>(key);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Upper-case copy with the run's language record.
std::string upper(run_context *rc, const std::string &s)
{
    // The result has the byte length of the input, so comparing lengths after the conversion is
    // the same as comparing them before.
    std::string out(s.size(), '\0');
    esv_bytes_upper(out.data(), s.data(), s.size(), rc->ca->langp, &rc->ca->global);
    return out;
}

// A few field addresses of one record, held in place: every object freed, locked or
// unlocked whole asks for its parts, so they are never a heap block of their own.
template <typename T, size_t N>
struct Few {
    // Nothing checks the bound, so N must cover the largest set. For all_parts that is one name,
    // two format codes, four own parts and the stored columns: 1 + 2 + 4 + 1 = 8. A kind given a
    // fifth own part needs both sizes raised.
    T at[N];
    size_t n = 0;
    Few() = default;
    Few(std::initializer_list<T> items)
    {
        for (T t : items) push_back(t);
    }
    void push_back(T t) { at[n++] = t; }
    const T *begin() const { return at; }
    const T *end() const { return at + n; }
};

// The text handle fields each kind owns beyond the header, in table order.
Few<defhandle **, 4> own_parts(void *record)
{
    // The header is the first part of each record, so the kind can be read before the record's
    // type is known. The addresses returned point into the record and are good only while it stays
    // locked.
    auto *h = static_cast<defobj_header *>(record);
    switch (h->kind) {
    case DEFK_DISPLAY_TAG: {
        auto *t = static_cast<defobj_display_tag *>(record);
        return {&t->cm_text, &t->cm_fill, &t->cm_bord};
    }
    case DEFK_PROGRAM_UNIT: {
        auto *u = static_cast<defobj_text *>(record);
        return {&u->text, &u->image};
    }
    // These kinds share the record type of a program unit, but only the text counts as their part.
    case DEFK_COMMENT:
    case DEFK_TEXT_SEGMENT:
    case DEFK_COLUMN_MAP: return {&static_cast<defobj_text *>(record)->text};
    case DEFK_ELEMENT: {
        auto *e = static_cast<defobj_element *>(record);
        return {&e->alias, &e->expr, &e->desc_expr};
    }
    case DEFK_QUERY: {
        auto *q = static_cast<defobj_query *>(record);
        return {&q->ext_query, &q->net_logon, &q->temp_table, &q->query_text};
    }
    case DEFK_GROUP: return {&static_cast<defobj_group *>(record)->points};
    case DEFK_COLUMN: {
        auto *c = static_cast<defobj_column *>(record);
        return {&c->prod_order, &c->null_value, &c->input_mask, &c->dflt_lbl};
    }
    case DEFK_LINK: return {&static_cast<defobj_link *>(record)->points};
    case DEFK_BOILERPLATE: {
        auto *b = static_cast<defobj_boilerplate *>(record);
        return {&b->points, &b->linkedfile, &b->drawing, &b->embedded};
    }
    case DEFK_GRAPHICS: {
        auto *g = static_cast<defobj_graphics *>(record);
        return {&g->zb_dname, &g->zb_qname};
    }
    case DEFK_FIELD: {
        auto *f = static_cast<defobj_field *>(record);
        return {&f->mask, &f->null_value};
    }
    case DEFK_ANCHOR: return {&static_cast<defobj_anchor *>(record)->points};
    case DEFK_LAYOUT: {
        auto *l = static_cast<defobj_layout *>(record);
        return {&l->title, &l->hint, &l->status, &l->panel_origins};
    }
    case DEFK_PARAM_FORM: {
        auto *p = static_cast<defobj_param_form *>(record);
        return {&p->dflt_title, &p->dflt_hint, &p->dflt_status};
    }
    case DEFK_MODULE: return {&static_cast<defobj_module *>(record)->store_descriptor};
    case DEFK_BUTTON: {
        auto *b = static_cast<defobj_button *>(record);
        return {&b->srcfile, &b->lookstr};
    }
    default: return {};
    }
}

// The one place that says which handles belong to an object: freeing, locking and unlocking all go
// through it. A new handle field has to be listed here or in own_parts to take part in them.
// Comments, triggers and display tags are objects in their own right and are left out.
Few<defhandle **, 8> all_parts(void *record)
{
    auto *h = static_cast<defobj_header *>(record);
    Few<defhandle **, 8> parts;
    if (defkind_has_name(h->kind))
        parts.push_back(&h->name);
    if (defkind_has_format_code(h->kind)) {
        parts.push_back(&h->pre_code);
        parts.push_back(&h->post_code);
    }
    // The kind's own fields follow the shared ones, and kinds without any add nothing.
    for (defhandle **p : own_parts(record))
        parts.push_back(p);
    parts.push_back(&h->stored_columns);
    return parts;
}

// Gives the addresses of the list fields, not the lists, so that defobj_create can fill the fields
// and free_object can destroy what they hold. The value lists of columns and elements are missing
// here because their items have to be freed too.
Few<ca_list **, 10> own_lists(void *record)
{
    auto *h = static_cast<defobj_header *>(record);
    Few<ca_list **, 10> lists;
    switch (h->kind) {
    case DEFK_QUERY: {
        auto *q = static_cast<defobj_query *>(record);
        lists = {&q->elements, &q->groups};
        break;
    }
    case DEFK_GROUP: {
        auto *g = static_cast<defobj_group *>(record);
        lists = {&g->columns, &g->members};
        break;
    }
    case DEFK_BOILERPLATE: lists = {&static_cast<defobj_boilerplate *>(record)->segments}; break;
    case DEFK_GRAPHICS: lists = {&static_cast<defobj_graphics *>(record)->maps}; break;
    // The three owner records keep their lists in an array, so each slot is taken. The capacity of
    // ten has to cover the longest of these arrays.
    case DEFK_LAYOUT:
        for (ca_list *&l : static_cast<defobj_layout *>(record)->lists)
            lists.push_back(&l);
        break;
    case DEFK_DATA_MODEL:
        for (ca_list *&l : static_cast<defobj_data_model *>(record)->lists)
            lists.push_back(&l);
        break;
    case DEFK_PARAM_FORM:
        for (ca_list *&l : static_cast<defobj_param_form *>(record)->lists)
            lists.push_back(&l);
        break;
    default: break;
    }
    return lists;
}

// Returns whether the key was found and, if not, where it belongs. With ids 100, 103 and 107 and
// the key 105, the position settles at 2, whichever neighbour the search stopped at. The
// comparison gets the key first and the list item second.
int search_list(run_context *rc, ca_list *list, uintptr_t key, ca_compare_fn compare, uintptr_t user,
                int32_t *position)
{
    int32_t pos = 0;
    int found = calpsearch(rc->ca, list, key, compare, user, 0, &pos);
    if (!found) {
        // Settle on the insertion point: the first item that sorts after the key.
        const int32_t n = calpnitems(rc->ca, list);
        while (pos > 0 && compare(rc->ca, key, calpitem(rc->ca, list, pos - 1), user) < 0)
            --pos;
        while (pos < n && compare(rc->ca, key, calpitem(rc->ca, list, pos), user) > 0)
            ++pos;
    }
    if (position)
        *position = pos;
    return found;
}

// Takes out the item with this handle value without using the sort order, so it also works after
// the name behind the handle has changed.
void remove_handle(run_context *rc, ca_list *list, defhandle *h)
{
    if (list)
        calpfdelete(rc->ca, list, reinterpret_cast<uintptr_t>(h));
}

} // namespace

// Only the low byte counts. Kinds not listed, including unknown ones, are taken to have a name, so
// a new kind without a name must be added here.
int defkind_has_name(uint32_t kind)
{
    switch (kind & 0xFF) {
    case 1: case 2: case 4: case 10: case 12: case 16: case 21: case 22: return 0;
    default: return 1;
    }
}

// The kinds for which all_parts adds the two format code handles and defobj_create sets a display
// tag, a position and a size.
int defkind_has_format_code(uint32_t kind)
{
    switch (kind & 0xFF) {
    case 9: case 11: case 13: case 14: case 15: case 23: return 1;
    default: return 0;
    }
}

// The kinds with format code are included through the default branch, so a kind added there is
// covered here as well.
int defkind_is_model_or_layout(uint32_t kind)
{
    switch (kind & 0xFF) {
    case 5: case 6: case 7: case 8: case 16: case 21: return 1;
    default: return defkind_has_format_code(kind);
    }
}

// Unlike the tests above, this one takes the whole value and does not mask it. The result 0 marks
// an unknown kind, and defobj_create refuses to make an object of it.
size_t defkind_record_size(uint32_t kind)
{
    switch (kind) {
    case DEFK_DISPLAY_TAG: return sizeof(defobj_display_tag);
    case DEFK_COMMENT: case DEFK_PROGRAM_UNIT: case DEFK_TEXT_SEGMENT: case DEFK_COLUMN_MAP:
        return sizeof(defobj_text);
    case DEFK_ELEMENT: return sizeof(defobj_element);
    case DEFK_QUERY: return sizeof(defobj_query);
    case DEFK_GROUP: return sizeof(defobj_group);
    case DEFK_COLUMN: return sizeof(defobj_column);
    case DEFK_LINK: return sizeof(defobj_link);
    case DEFK_BOILERPLATE: return sizeof(defobj_boilerplate);
    case DEFK_GRAPHICS: return sizeof(defobj_graphics);
    case DEFK_FRAME: return sizeof(defobj_frame);
    case DEFK_MATRIX: return sizeof(defobj_matrix);
    case DEFK_FIELD: return sizeof(defobj_field);
    case DEFK_ANCHOR: return sizeof(defobj_anchor);
    case DEFK_LAYOUT: return sizeof(defobj_layout);
    case DEFK_DATA_MODEL: return sizeof(defobj_data_model);
    case DEFK_PARAM_FORM: return sizeof(defobj_param_form);
    case DEFK_MODULE: return sizeof(defobj_module);
    case DEFK_LAYOUT_GROUP: return sizeof(defobj_header);
    case DEFK_BUTTON: return sizeof(defobj_button);
    default: return 0;
    }
}

// The order behind all name lists. A missing text sorts after any present one, and two missing
// texts are equal. An empty string counts as present, so callers must pass null for "no name" and
// not "".
int defobj_compare_texts(run_context *rc, const char *a, const char *b)
{
    if (!a || !b)
        return a ? -1 : b ? 1 : 0;
    return ls_compare_texts(a, std::strlen(a), b, std::strlen(b), &rc->ca->langp->handle, rc->ca->global.env);
}

// Returns a copy, so the caller needs no lock to use it. The same function is installed in the run
// context when a module record is made.
std::string defmod_name_text(run_context *rc, defhandle *module)
{
    auto *m = lock<defobj_module>(rc, module);
    bool present = false;
    std::string name = m ? defmem_text(rc, m->h.name, &present) : "";
    defmem_unlock(rc, module);
    return name;
}

// Makes the bare module with its lists and, for a report, its three main parts. List failures are
// not tested one by one; they set the pending bit, and the test at the end turns any of them into
// a null result.
defhandle *defmod_new_record(run_context *rc, const char *name, int32_t module_type)
{
    defhandle *module = defmem_alloc(rc, sizeof(defobj_module));
    if (!module)
        return nullptr;
    // Lets other code get a module's name through the run context.
    rc->module_name = defmod_name_text;
    auto *m = lock<defobj_module>(rc, module);
    m->h.kind = DEFK_MODULE;
    m->h.state = DEFS_CREATED;
    // Ids below 100 stay free for the system parameters.
    m->next_itemid = 100;
    m->module_type = module_type;
    m->h.name = defmem_strdup(rc, name ? name : "");
    m->all_objects = new_list(rc);
    m->column_index = new_list(rc);
    m->units = new_list(rc);
    m->grantees = new_list(rc);
    m->library_names = new_list(rc);
    // Kinds left out here keep an empty slot. Layout, data model and parameter form hang from
    // fields of the module instead. Code that walks the slots has to expect null.
    for (int k = 1; k < DEFK_COUNT; ++k)
        if (k != 22 && (k < DEFK_LAYOUT || k > DEFK_MODULE))
            m->kind_lists[k] = new_list(rc);
    // The module's OLE objects get their holder (none while OLE is off, or when it cannot be
    // made: its objects then do not load).
    if (rc->ole_calls)
        rc->ole_calls->open_object_storage(rc, m);
    // The lock is given up first, because creating the parts locks the module again and changes
    // it.
    defmem_unlock(rc, module);
    // Only a report has a data model, a layout and a parameter form of its own; a query or
    // library module gets one from the store only when a row of it was stored.
    if (module_type == 1 || module_type == 5)
        for (int32_t kind : {DEFK_DATA_MODEL, DEFK_LAYOUT, DEFK_PARAM_FORM})
            defmod_new_part(rc, module, kind);
    return pending(rc) ? nullptr : module;
}

// The new handle belongs to the caller, who normally stores it in a field that all_parts lists.
defhandle *defmod_make_text_handle(run_context *rc, int32_t message)
{
    return defmem_strdup(rc, msg_text(rc, message));
}

// Creates the object and hangs it from the module. A kind that is neither data model nor layout
// lands in the parameter form field, so only these three kinds may be passed.
defhandle *defmod_new_part(run_context *rc, defhandle *module, int32_t kind)
{
    defhandle *part = nullptr;
    defobj_create(rc, module, kind, &part);
    // The part handle is the sign of success here, not the id that defobj_create returns.
    auto *m = part ? lock<defobj_module>(rc, module) : nullptr;
    if (!m)
        return nullptr;
    (kind == DEFK_DATA_MODEL ? m->data_model : kind == DEFK_LAYOUT ? m->layout : m->param_form) = part;
    if (kind == DEFK_LAYOUT) {
        auto *l = lock<defobj_layout>(rc, part);
        // A layout starts with one panel in each direction. Its origin takes two 32-bit numbers,
        // across and down, hence the 8 bytes.
        l->units = 1;
        l->x_panels = 1;
        l->y_panels = 1;
        l->maxbody_acr = 1;
        l->maxbody_dwn = 1;
        l->panel_origins = defmem_alloc(rc, 8);
        defmem_unlock(rc, part);
    }
    defmem_unlock(rc, module);
    return part;
}

namespace {

// Sizes of a new report's pages by layout unit, in the unit with four decimals: body, page
// and parameter form, each wide and high.
struct page_sizes {
    int32_t body_wid, body_hgt, page_wid, page_hgt, form_wid, form_hgt;
};
// With four decimals, 210000 means 21 cm and 5200000 means 520 points. The character sizes are
// plain counts of columns and rows: 80 by 66 for the page. An unknown unit gets the last set of
// sizes.
page_sizes new_page_sizes(int32_t units)
{
    switch (units) {
    case DEFUNIT_CM: return {210000, 257000, 210000, 297000, 100000, 100000};
    case DEFUNIT_POINT: return {5200000, 5720000, 5200000, 6720000, 3000000, 3000000};
    case DEFUNIT_CHAR: return {80, 62, 80, 66, 80, 24};
    default: return {85000, 100000, 85000, 110000, 40000, 40000};
    }
}

// Character layouts take the cell counts as they are; the other units become internal units.
int32_t internal(int32_t units, int32_t value)
{
    // The 4 is the number of decimals in the value. Sent through the conversion, 80 cells would be
    // read as 0.0080 of a unit.
    return units == DEFUNIT_CHAR ? value : defunit_to_internal(units, uint32_t(value), 4);
}

// Stops at the first value that cannot be stored; those before it stay set.
bool set_ints(run_context *rc, defobj_header *o, std::initializer_list<std::pair<const char *, uint32_t>> columns)
{
    for (const auto &[column, value] : columns)
        if (!defobj_stored_int_set(rc, o, column, value))
            return false;
    return true;
}

// The layout, parameter form and data model settings of a new report.
bool set_up_parts(run_context *rc, defhandle *module, int32_t units)
{
    // Fills in the parts that defmod_new_record has already hung from the module. Once a step
    // fails, the later settings are skipped, but each part locked is still unlocked before the
    // result is returned.
    const page_sizes p = new_page_sizes(units);
    // Takes a number from the layout's own counter, so the next list made in this layout gets a
    // different one.
    const uint32_t roles = defmod_next_list_id(rc, module);
    auto *m = lock<defobj_module>(rc, module);
    bool ok = true;
    if (auto *l = lock<defobj_layout>(rc, m->layout)) {
        l->units = uint8_t(units);
        // The sizes are kept in internal units, except in a character layout, where they remain
        // cells.
        l->body_wid = internal(units, p.body_wid);
        l->body_hgt = internal(units, p.body_hgt);
        l->page_wid = internal(units, p.page_wid);
        l->page_hgt = internal(units, p.page_hgt);
        l->maxheaders = l->maxtrailers = l->maxbody_acr = l->maxbody_dwn = 10;
        // The one panel centres the body on the page.
        if (auto *origin = static_cast<int32_t *>(defmem_lock(rc, l->panel_origins))) {
            // Half of the difference goes to each side. In a character layout the body is 62 rows
            // on a page of 66, so it starts 2 rows down; both are 80 wide, so it starts at column
            // 0. This needs the sizes set above.
            origin[0] = (l->page_wid - l->body_wid) / 2;
            origin[1] = (l->page_hgt - l->body_hgt) / 2;
            defmem_unlock(rc, l->panel_origins);
        }
        // The print sizes repeat the converted page size, while the unit sizes keep the values as
        // given in the layout's unit: 210000 for a width of 21 cm.
        ok = set_ints(rc, &l->h, {{"ORIENT", 5}, {"CHAR_WID", 80}, {"CHAR_HGT", 66}, {"UIFLAGS", 1},
                                  {"SETTINGS", 0x1FA91}, {"PRINT_WID", uint32_t(l->page_wid)},
                                  {"PRINT_HGT", uint32_t(l->page_hgt)}, {"UNITS_WID", uint32_t(p.page_wid)},
                                  {"UNITS_HGT", uint32_t(p.page_hgt)}, {"IDROLESLIST", roles}, {"BIDI_DIR", 0}});
        defmem_unlock(rc, m->layout);
    }
    if (auto *f = lock<defobj_param_form>(rc, m->param_form)) {
        f->units = uint8_t(units);
        f->form_wid = internal(units, p.form_wid);
        f->form_hgt = internal(units, p.form_hgt);
        f->page_tot = 1;
        f->dflt_title = defmod_make_text_handle(rc, 12002);
        f->dflt_hint = defmod_make_text_handle(rc, 12003);
        // Both texts must exist before the stored values are written. An earlier failure skips
        // this step altogether.
        ok = ok && f->dflt_title && f->dflt_hint &&
             set_ints(rc, &f->h, {{"UIFLAGS", 1}, {"CHAR_WID", 80}, {"CHAR_HGT", 24}, {"SETTINGS", 0x1FA91},
                                  {"UNITS_WID", uint32_t(p.form_wid)}, {"UNITS_HGT", uint32_t(p.form_hgt)}});
        defmem_unlock(rc, m->param_form);
    }
    if (auto *dm = lock<defobj_data_model>(rc, m->data_model)) {
        ok = ok && set_ints(rc, &dm->h, {{"UIFLAGS", 1}, {"DFLT_TYPE", 0x8005}});
        defmem_unlock(rc, m->data_model);
    }
    defmem_unlock(rc, module);
    return ok;
}

// The system parameters 99 down to 89 (to 93 for a runtime without a document window), each
// with its initial value and settings, in the data model's report-level list.
bool add_system_parameters(run_context *rc, defhandle *module, int32_t units)
{
    const bool cells = units == DEFUNIT_CHAR;
    // With 93 as the last id, seven parameters are made; with 89, eleven.
    const uint32_t last = rc->program_type == 1 && rc->mode_value == 0 ? 93 : 89;
    auto *m = lock<defobj_module>(rc, module);
    // The fourth list of the data model. The first three are name lists that hold entries; this
    // one holds the parameter objects themselves.
    ca_list *report_level = m ? lock<defobj_data_model>(rc, m->data_model)->lists[3] : nullptr;
    if (m) {
        defmem_unlock(rc, m->data_model);
        defmem_unlock(rc, module);
    }
    // The order matters: each parameter is put at the front of the module's lists, so going down
    // from 99 leaves them in rising id order there. In the report-level list they are appended and
    // stand from 99 downwards.
    for (uint32_t id = 99; report_level && id >= last; --id) {
        defhandle *h = defmod_new_system_parameter(rc, module, id);
        if (!h)
            return false;
        auto *c = lock<defobj_column>(rc, h);
        // Zero means that the parameter has no initial text. Otherwise it is the number of the
        // message that supplies it.
        int32_t initial = 0;
        switch (id) {
        case 99: initial = 22051, c->flags = 0; break;
        case 98: c->width = 1024, c->flags = 0; break;
        case 97:
            initial = 26010, c->width = 1024;
            // Each parameter starts with the flag value 128 from defmod_new_system_parameter. In
            // character mode this one and 96 lose it.
            if (cells) c->flags = 0;
            break;
        case 96:
            c->data_type = 1, c->width = 4;
            if (cells) c->flags = 0;
            break;
        case 95: c->width = 1024; break;
        case 94:
        case 93: c->width = 1; break;
        case 92:
        case 90: initial = 22043; break;
        case 91: initial = 20133; break;
        default: initial = 20132; break;
        }
        // Parameter 96 starts with the literal "1", and the others with their message text or with
        // nothing.
        c->null_value = id == 96 ? defmem_strdup(rc, "1") : initial ? defmod_make_text_handle(rc, initial) : nullptr;
        // A null value is fine only where none was meant. For 96 and for any parameter with a
        // message number it means that the text could not be made.
        bool ok = (c->null_value || (id != 96 && !initial)) && (id != 96 || set_ints(rc, &c->h, {{"PRECISION", 4}}));
        // The entry has no text of its own and gets its name through the object. It enters the
        // column name list when defmod_new sorts the lists.
        c->h.name_entry = ok ? deflist_new_entry(rc, h, nullptr) : nullptr;
        ok = ok && c->h.name_entry && calpinsert(rc->ca, report_level, -2, reinterpret_cast<uintptr_t>(h)) == 0;
        defmem_unlock(rc, h);
        if (!ok)
            return false;
    }
    // A data model without its report-level list counts as a failure, although the loop then had
    // nothing to do.
    return report_level != nullptr;
}

}  // namespace

// Builds a module ready for use. A report gets its settings, system parameters and sorted name
// lists, a query module gets one query, and other types stay bare. If a later step fails, the
// module is freed whole and null is returned.
defhandle *defmod_new(run_context *rc, const char *name, int32_t module_type, int32_t units)
{
    defhandle *module = defmod_new_record(rc, name, module_type);
    if (!module)
        return nullptr;
    // A new module is made by this program, now.
    auto *m = lock<defobj_module>(rc, module);
    m->create_ver = m->mod_ver = DEFDB_PROGRAM_VERSION;
    core_current_date_value(m->create_date);
    // Both dates come from one reading of the clock, so a new module shows the same moment for
    // creation and change.
    std::memcpy(m->mod_date, m->create_date, 7);
    defmem_unlock(rc, module);
    // A query module holds its one query.
    if (module_type == 2 && !defobj_create(rc, module, DEFK_QUERY, nullptr)) {
        defmod_free(rc, module);
        return nullptr;
    }
    if (module_type != 1 && module_type != 5) {
        // Creating objects marks the module as changed, so the mark is taken off last. Otherwise
        // an untouched new module would look edited. Only the flag is cleared; the change bit in
        // the state stays.
        lock<defobj_module>(rc, module)->h.flags &= uint8_t(~DEFF_CHANGED);
        defmem_unlock(rc, module);
        return module;
    }
    if (!set_up_parts(rc, module, units) || !add_system_parameters(rc, module, units) || pending(rc)) {
        // A step can fail without leaving an error. A general one is set then, so that the null
        // result comes with a reason.
        if (!pending(rc))
            err_set_pending(rc, ERR_KIND_COMMON, 271504897);
        defmod_free(rc, module);
        return nullptr;
    }
    // Zero means all five name lists. This has to follow the system parameters, whose entries
    // belong in the column list.
    defobj_sort_child_lists(rc, module, 0);
    lock<defobj_module>(rc, module)->h.flags &= uint8_t(~DEFF_CHANGED);
    defmem_unlock(rc, module);
    return module;
}

namespace {
// A program unit's live unit in the run's language session ends with its object.
void end_live_unit(run_context *rc, defobj_header *o)
{
    if (o->kind != DEFK_PROGRAM_UNIT)
        return;
    auto *u = reinterpret_cast<defobj_text *>(o);
    if (u->live && rc->libraries && rc->libraries->unit_destroy)
        rc->libraries->unit_destroy(rc, u->live);
    // Zero marks the unit as not live, which is what attaching and detaching test.
    u->live = 0;
}

// Frees the object with its parts, lists, live unit and name entry. It does not take the object
// out of the module's lists: the caller must have done that already or be about to destroy those
// lists.
void free_object(run_context *rc, defhandle *object)
{
    auto *o = lock<defobj_header>(rc, object);
    if (!o)
        return;
    for (defhandle **p : all_parts(o))
        defmem_free_clear(rc, p);
    // A list of values holds text handles of its own.
    ca_list *values = o->kind == DEFK_COLUMN  ? reinterpret_cast<defobj_column *>(o)->values
                      : o->kind == DEFK_ELEMENT ? reinterpret_cast<defobj_element *>(o)->values
                                                : nullptr;
    // The items go before the list, since after it is destroyed their handles could not be
    // reached.
    for (int32_t i = 0; values && i < calpnitems(rc->ca, values); ++i)
        defmem_free(rc, item(rc, values, i));
    if (values)
        calpdestroy(rc->ca, values);
    // Only the lists go. What they hold are objects that other lists of the module lead to, and
    // freeing them here would free them twice.
    for (ca_list **l : own_lists(o))
        if (*l)
            calpdestroy(rc->ca, *l);
    end_live_unit(rc, o);
    // A comment is an object of its own, owned by the module's comment list.
    o->comment = nullptr;
    // The entry may still hold a text of its own, so that is freed first. The object's name has
    // already gone with the parts.
    if (o->name_entry) {
        auto *e = lock<deflist_entry>(rc, o->name_entry);
        if (e)
            defmem_free_clear(rc, &e->text);
        defmem_free_clear(rc, &o->name_entry);
    }
    defmem_free(rc, object);
}

// The module's store descriptor, its palette and the storage of its embedded objects, which
// go however the module's objects do.
void release_holdings(run_context *rc, defobj_module *m)
{
    // The fields are cleared after release, so nothing can reach the released data through the
    // module record.
    defmod_free_store_descriptor(rc, m->store_descriptor);
    m->store_descriptor = nullptr;
    dmpal_release(rc, m->palette);
    m->palette = nullptr;
    if (m->ole_holder && rc->ole_calls)
        rc->ole_calls->release_object_storage(rc, m);
}
} // namespace

// Frees a module from the inside out: objects, lists, texts, holdings, then the record and its
// arena. Null is accepted. All handles into the module are invalid afterwards.
void defmod_free(run_context *rc, defhandle *module)
{
    if (!module)
        return;
    defmod_destroy_library_list(rc, module);
    auto *m = lock<defobj_module>(rc, module);
    if (!m)
        return;
    // A module closed as the process ends leaves the memory of its objects, their parts and
    // lists to the exit; its program units' live units still end.
    if ((m->h.flags & DEFF_CLOSING) != 0 && run_memory_left_to_exit(rc)) {
        // All kinds are walked, but end_live_unit passes over everything that is not a program
        // unit.
        for (int k = 1; k < DEFK_COUNT; ++k)
            for (int32_t i = 0; m->kind_lists[k] && i < calpnitems(rc->ca, m->kind_lists[k]); ++i)
                if (auto *o = lock<defobj_header>(rc, item(rc, m->kind_lists[k], i)))
                    end_live_unit(rc, o);
        release_holdings(rc, m);
        return;
    }
    for (int k = 1; k < DEFK_COUNT; ++k) {
        ca_list *list = m->kind_lists[k];
        if (!list)
            continue;
        // The count stays the same while the loop runs, because free_object does not touch the
        // list that leads to the object.
        for (int32_t i = 0; i < calpnitems(rc->ca, list); ++i)
            free_object(rc, item(rc, list, i));
        calpdestroy(rc->ca, list);
    }
    // The data model, layout and parameter form hang from the module itself.
    for (defhandle *part : {m->data_model, m->layout, m->param_form})
        if (part)
            free_object(rc, part);
    // These lists refer to objects that have just been freed, so their items must not be read any
    // more. Only the lists themselves are destroyed.
    if (m->all_objects)
        calpdestroy(rc->ca, m->all_objects);
    if (m->column_index)
        calpdestroy(rc->ca, m->column_index);
    if (m->units)
        calpdestroy(rc->ca, m->units);
    // Unlike the lists above, these two own their items, which are text handles.
    for (ca_list *texts : {m->grantees, m->library_names}) {
        for (int32_t i = 0; texts && i < calpnitems(rc->ca, texts); ++i)
            defmem_free(rc, item(rc, texts, i));
        if (texts)
            calpdestroy(rc->ca, texts);
    }
    // The module's own texts are freed here by name, because the module record does not go through
    // free_object. Its store descriptor has a release routine of its own.
    defmem_free_clear(rc, &m->h.name);
    for (defhandle **text : {&m->owner, &m->creator, &m->modifier, &m->copyright, &m->req_role})
        defmem_free_clear(rc, text);
    release_holdings(rc, m);
    // The module record may be the arena's own: the arena goes once nothing reads it.
    defmem_arena *arena = m->arena;
    defmem_free(rc, module);
    // If the run was using this arena, its pointer is cleared before the arena goes, so that it
    // does not point to freed memory.
    if (rc->definition_arena == arena)
        rc->definition_arena = nullptr;
    defmem_arena_destroy(arena);
}

// For an object that is no longer in any list of the module, or was never put into one.
void defobj_free(run_context *rc, defhandle *object)
{
    free_object(rc, object);
}

// Makes a parameter under a given id instead of the next free one, so the module's id counter is
// untouched. Several parameters have to be made in falling order of id, as each goes to the front
// of the lists.
defhandle *defmod_new_system_parameter(run_context *rc, defhandle *module, uint32_t item_id)
{
    auto *m = lock<defobj_module>(rc, module);
    if (!m)
        return nullptr;
    defhandle *object = defmem_alloc(rc, defkind_record_size(DEFK_COLUMN));
    if (!object) {
        defmem_unlock(rc, module);
        return nullptr;
    }
    auto *c = lock<defobj_column>(rc, object);
    c->h.kind = DEFK_COLUMN;
    c->h.state = DEFS_CREATED;
    c->h.item_id = item_id;
    // Parameter 99 is named by message 10200, 89 by 10210: the texts of their run keywords.
    c->h.name = defmod_make_text_handle(rc, 10299 - (int32_t)item_id);
    // Parameter 99 gets display order 0 and 89 gets 10, the order in which they are made.
    c->h.disp_order = (uint16_t)(99 - item_id);
    c->group_id = 1;
    c->source = 2;
    c->width = 80;
    c->flags = 128;
    // The test result is kept in a variable, because the record must not be read after its unlock.
    // An object without a name is freed while no list knows it yet.
    const bool named = c->h.name != nullptr;
    defmem_unlock(rc, object);
    if (!named) {
        defmem_unlock(rc, module);
        defobj_free(rc, object);
        return nullptr;
    }
    // Their ids are below every other object's, so the lists stay in id order.
    const auto front = reinterpret_cast<uintptr_t>(object);
    // The insertions run from left to right and stop at the first one that fails.
    bool ok = calpinsert(rc->ca, m->kind_lists[DEFK_COLUMN], 0, front) == 0 &&
              calpinsert(rc->ca, m->all_objects, 0, front) == 0 && append(rc, m->column_index, object);
    defmem_unlock(rc, module);
    if (!ok)
        list_failed(rc);
    return ok ? object : nullptr;
}

// Makes an object with its defaults and enters it in the module's lists. The result is the item
// id, or 0 on failure. Text segments and column maps get no id from the module's counter, so for
// them success shows only in the handle given back.
uint32_t defobj_create(run_context *rc, defhandle *module, int32_t kind, defhandle **out)
{
    if (out)
        *out = nullptr;
    auto *m = lock<defobj_module>(rc, module);
    if (!m)
        return 0;
    // A module closed to new objects, or a kind that cannot be made this way, gives 0 without
    // setting an error.
    if ((m->h.flags & DEFF_NO_CREATE) || kind == DEFK_DISPLAY_TAG || kind == DEFK_MODULE ||
        defkind_record_size(static_cast<uint32_t>(kind)) == 0) {
        defmem_unlock(rc, module);
        return 0;
    }
    defhandle *object = defmem_alloc(rc, defkind_record_size(static_cast<uint32_t>(kind)));
    if (!object) {
        defmem_unlock(rc, module);
        return 0;
    }
    auto *o = lock<defobj_header>(rc, object);
    o->kind = static_cast<uint8_t>(kind);
    o->state = DEFS_CREATED;
    // The counter only moves forward. An id used once is not given out again, even if a later step
    // fails.
    if (kind != DEFK_TEXT_SEGMENT && kind != DEFK_COLUMN_MAP)
        o->item_id = m->next_itemid++;
    const uint32_t id = o->item_id;
    // An object without an id stays out of the list of all objects, which is searched by id.
    // Layout, data model and parameter form have no kind list, and append accepts that.
    bool ok = append(rc, m->kind_lists[kind], object) && (id == 0 || append(rc, m->all_objects, object));
    switch (kind) {
    case DEFK_QUERY: {
        auto *q = reinterpret_cast<defobj_query *>(o);
        q->elements = new_list(rc);
        q->groups = new_list(rc);
        break;
    }
    case DEFK_GROUP: {
        auto *g = reinterpret_cast<defobj_group *>(o);
        g->columns = new_list(rc);
        g->dflt_dir = 0x8001;
        break;
    }
    case DEFK_COLUMN: {
        auto *c = reinterpret_cast<defobj_column *>(o);
        // Because ids only grow, appending keeps this index in id order.
        ok = ok && append(rc, m->column_index, object);
        c->group_id = 1;
        c->flags |= 0x20;
        break;
    }
    case DEFK_BOILERPLATE: {
        auto *b = reinterpret_cast<defobj_boilerplate *>(o);
        b->min_widows = 1;
        b->min_orphan = 0;
        b->max_lines = -1;
        b->text_wrap = 1;
        b->alignment = 0;
        b->segments = new_list(rc);
        break;
    }
    case DEFK_GRAPHICS: {
        auto *g = reinterpret_cast<defobj_graphics *>(o);
        g->zb_sloc = 1;
        g->maps = new_list(rc);
        break;
    }
    case DEFK_FRAME: {
        auto *f = reinterpret_cast<defobj_frame *>(o);
        f->min_widows = 1;
        f->max_lines = -1;
        break;
    }
    case DEFK_FIELD: {
        auto *f = reinterpret_cast<defobj_field *>(o);
        f->pgn_flags = 7;
        f->pgn_start = 1;
        f->pgn_incr = 1;
        f->pgn_reset = 1;
        f->text_wrap = 1;
        f->min_widows = 1;
        f->max_lines = -1;
        break;
    }
    case DEFK_BUTTON: reinterpret_cast<defobj_button *>(o)->type = 1; break;
    case DEFK_LAYOUT:
    case DEFK_DATA_MODEL:
    case DEFK_PARAM_FORM:
        // Each list field of these owner records gets an empty list, so later code can fill them
        // without creating any.
        for (ca_list **l : own_lists(o))
            *l = new_list(rc);
        break;
    default: break;
    }
    if (defkind_has_format_code(static_cast<uint32_t>(kind))) {
        // The default display tag is made by a function that works on the module itself, so both
        // locks are released around it. The addresses from before are not used again; both records
        // are locked afresh.
        defmem_unlock(rc, object);
        defmem_unlock(rc, module);
        defhandle *tag = defobj_default_display_tag(rc, module, kind);
        m = lock<defobj_module>(rc, module);
        o = lock<defobj_header>(rc, object);
        o->display_tag = tag;
        o->format_flags = 0x10000000;
        o->x = 0;
        o->y = 0;
        o->wd = 1;
        o->ht = 1;
    }
    defmem_unlock(rc, object);
    defmem_unlock(rc, module);
    // Called with both locks released, as it locks the module and, for a module, also the layout.
    defobj_mark_modified(rc, module);
    // This catches failures of the list calls above as well. The caller gets no handle then; an
    // object that already reached a kind list stays there and is freed with the module.
    if (!ok || pending(rc))
        return 0;
    if (out)
        *out = object;
    return id;
}

// A search by id over the list of all objects, which relies on that list being in id order. Id 0
// means "none" and finds nothing. Detached objects are found too, since they stay in the list.
defhandle *defobj_find_by_id(run_context *rc, defhandle *module, uint32_t item_id)
{
    if (item_id == 0)
        return nullptr;
    auto *m = lock<defobj_module>(rc, module);
    if (!m)
        return nullptr;
    int32_t pos = 0;
    defhandle *found = nullptr;
    // The position is used only after a hit; after a miss it names no matching item.
    if (m->all_objects &&
        calpsearch(rc->ca, m->all_objects, item_id, compare_key_id, reinterpret_cast<uintptr_t>(rc), 0, &pos))
        found = item(rc, m->all_objects, pos);
    defmem_unlock(rc, module);
    return found;
}

// The handle still belongs to the object. The caller may lock and read it but must not free it.
defhandle *defobj_get_name_handle(run_context *rc, defhandle *module, uint32_t item_id)
{
    defhandle *object = defobj_find_by_id(rc, module, item_id);
    if (!object)
        return nullptr;
    auto *o = lock<defobj_header>(rc, object);
    defhandle *name = o ? o->name : nullptr;
    defmem_unlock(rc, object);
    return name;
}

defhandle *defobj_find_by_name(run_context *rc, defhandle *module, int32_t kind, const char *name)
{
    auto *m = lock<defobj_module>(rc, module);
    if (!m || !name)
        return nullptr;
    // A kind out of range, such as 0, searches the objects of all kinds.
    ca_list *list = kind >= 1 && kind < DEFK_COUNT ? m->kind_lists[kind] : m->all_objects;
    const std::string wanted = upper(rc, name);
    defhandle *found = nullptr;
    // The lists searched here are not in name order, so each object is tested in turn and the
    // first match wins. Upper case on both sides makes the search ignore case.
    for (int32_t i = 0; list && !found && i < calpnitems(rc->ca, list); ++i) {
        defhandle *h = item(rc, list, i);
        auto *o = lock<defobj_header>(rc, h);
        if (o && o->name && !(o->state & DEFS_DETACHED) && defkind_has_name(o->kind)) {
            bool present = false;
            std::string candidate = upper(rc, defmem_text(rc, o->name, &present));
            // Byte comparison over the longer of the two lengths.
            if (present && candidate.size() == wanted.size() && candidate == wanted)
                found = h;
        }
        defmem_unlock(rc, h);
    }
    defmem_unlock(rc, module);
    return found;
}

// Locks the record and each part it has, so that all of them can be read in place. Each call has
// to be matched by one to defobj_unlock_parts.
void *defobj_lock_parts(run_context *rc, defhandle *object)
{
    auto *o = lock<defobj_header>(rc, object);
    if (!o)
        return nullptr;
    for (defhandle **p : all_parts(o))
        if (*p && !defmem_lock(rc, *p))
            return nullptr;
    return o;
}

// Reads the address of the record that is already locked instead of locking it again, so the locks
// stay in balance. An object that is not locked is left alone. No part may be replaced in between,
// or the unlock would go to a different handle.
void defobj_unlock_parts(run_context *rc, defhandle *object)
{
    if (!object || !object->mapped)
        return;
    auto *o = static_cast<defobj_header *>(object->mapped);
    for (defhandle **p : all_parts(o))
        if (*p)
            defmem_unlock(rc, *p);
    // The record goes last, because the part handles are read from it.
    defmem_unlock(rc, object);
}

// Sets the change mark in the flags and in the state. Only the object passed is marked, so code
// that changes a part also calls this for the module where the module should count as changed.
void defobj_mark_modified(run_context *rc, defhandle *object)
{
    if (!object)
        return;
    auto *o = lock<defobj_header>(rc, object);
    if (!o)
        return;
    o->flags |= DEFF_CHANGED;
    o->state |= DEFS_CHANGED;
    // A change counts for the run record only while a run is going on.
    if (rc->run_record & RUN_RECORD_RUNNING)
        rc->run_record |= RUN_RECORD_CHANGED;
    // A changed module also leaves a mark on its layout, if it has one.
    if (o->kind == DEFK_MODULE) {
        defhandle *layout = reinterpret_cast<defobj_module *>(o)->layout;
        if (layout) {
            auto *l = lock<defobj_header>(rc, layout);
            if (l)
                l->marks |= 0x02;
            defmem_unlock(rc, layout);
        }
    }
    defmem_unlock(rc, object);
}

int32_t defmod_is_changed_since_run(run_context *rc)
{
    return (rc->run_record & RUN_RECORD_RUNNING) && (rc->run_record & RUN_RECORD_CHANGED) ? 1 : 0;
}

// Gives the module's own list, not a copy, so it must not be destroyed by the caller. The result
// is null for a kind out of range or one without a list.
ca_list *defobj_get_linked_slot(run_context *rc, defhandle *module, int32_t kind)
{
    auto *m = lock<defobj_module>(rc, module);
    ca_list *list = m && kind >= 0 && kind < DEFK_COUNT ? m->kind_lists[kind] : nullptr;
    defmem_unlock(rc, module);
    return list;
}

// Reduces the placement flags to a single value. A matrix takes them from its down object and an
// anchor from its head. If that head is a matrix, one more step leads to the matrix's down object.
uint32_t defobj_get_flags_resolved(run_context *rc, defhandle *module, defhandle *object)
{
    auto *o = lock<defobj_header>(rc, object);
    if (!o)
        return 0;
    // The object's own flags remain the answer if the object it points to cannot be found.
    uint32_t flags = o->format_flags;
    uint8_t kind = o->kind;
    uint32_t next = 0;
    if (kind == DEFK_MATRIX)
        next = reinterpret_cast<defobj_matrix *>(o)->down_id;
    else if (kind == DEFK_ANCHOR)
        next = reinterpret_cast<defobj_anchor *>(o)->head_id;
    defmem_unlock(rc, object);
    if (next) {
        defhandle *other = defobj_find_by_id(rc, module, next);
        auto *p = other ? lock<defobj_header>(rc, other) : nullptr;
        if (p) {
            flags = p->format_flags;
            if (kind == DEFK_ANCHOR && p->kind == DEFK_MATRIX) {
                uint32_t down = reinterpret_cast<defobj_matrix *>(p)->down_id;
                // The matrix is unlocked before the variable moves on to its down object, so the
                // unlock at the end always concerns the object held at that time.
                defmem_unlock(rc, other);
                other = defobj_find_by_id(rc, module, down);
                p = other ? lock<defobj_header>(rc, other) : nullptr;
                if (p)
                    flags = p->format_flags;
            }
        }
        if (other)
            defmem_unlock(rc, other);
    }
    // If several placement bits are set, "all" wins over "header" and "header" over "trailer".
    // With none set the result is 0.
    if (flags & DEF_PLACE_ALL)
        return DEF_PLACE_ALL;
    if (flags & DEF_PLACE_HEADER)
        return DEF_PLACE_HEADER;
    return flags & DEF_PLACE_TRAILER;
}

// Numbers 1 to 3 are the data model's query, group and column names, 4 is the layout's names and 5
// the parameter form's. If the list is missing or the number is out of range, the error is set
// here, so callers can simply return on null.
ca_list *defobj_get_child_list(run_context *rc, defhandle *module, int32_t number)
{
    auto *m = lock<defobj_module>(rc, module);
    if (!m)
        return nullptr;
    defhandle *owner = number <= 3 ? m->data_model : number == 4 ? m->layout : m->param_form;
    defmem_unlock(rc, module);
    ca_list *list = nullptr;
    if (owner && number >= 1 && number <= 5) {
        auto *o = lock<defobj_header>(rc, owner);
        if (number <= 3)
            list = reinterpret_cast<defobj_data_model *>(o)->lists[number - 1];
        else if (number == 4)
            list = reinterpret_cast<defobj_layout *>(o)->lists[DEFLAYOUT_NAMES];
        else
            list = reinterpret_cast<defobj_param_form *>(o)->lists[DEFFORM_NAMES];
        defmem_unlock(rc, owner);
    }
    if (!list) {
        std::string name = defmod_name_text(rc, module);
        err_set_message_arg(rc, 0, name.c_str(), 1);
        err_set_pending(rc, ERR_KIND_REPORT, 1064);
    }
    return list;
}

// An entry is made either with a text of its own, before its object exists, or with an object
// whose name it uses. The text handle then belongs to the entry.
defhandle *deflist_new_entry(run_context *rc, defhandle *object, defhandle *text)
{
    defhandle *entry = defmem_alloc(rc, sizeof(deflist_entry));
    if (!entry)
        return nullptr;
    auto *e = lock<deflist_entry>(rc, entry);
    e->object = object;
    e->text = text;
    defmem_unlock(rc, entry);
    return entry;
}

// A text held by the entry goes before the name of its object. The result is null if there is
// neither. The handle is returned unlocked and stays with its owner.
defhandle *deflist_entry_handle(run_context *rc, defhandle *entry)
{
    auto *e = lock<deflist_entry>(rc, entry);
    if (!e)
        return nullptr;
    defhandle *text = e->text;
    if (!text && e->object) {
        auto *o = lock<defobj_header>(rc, e->object);
        text = o ? o->name : nullptr;
        defmem_unlock(rc, e->object);
    }
    defmem_unlock(rc, entry);
    return text;
}

// The two names are compared where they lie, each locked for the comparison: sorting a
// module's lists compares few names many times, and a copy of each would cost more than
// the comparison.
int deflist_compare_entries(ca_context *, uintptr_t a, uintptr_t b, uintptr_t user)
{
    auto *rc = reinterpret_cast<run_context *>(user);
    defhandle *ha = deflist_entry_handle(rc, reinterpret_cast<defhandle *>(a));
    defhandle *hb = deflist_entry_handle(rc, reinterpret_cast<defhandle *>(b));
    const auto *x = ha ? static_cast<const char *>(defmem_lock(rc, ha)) : nullptr;
    const auto *y = hb ? static_cast<const char *>(defmem_lock(rc, hb)) : nullptr;
    const int order = defobj_compare_texts(rc, x, y);
    if (y)
        defmem_unlock(rc, hb);
    if (x)
        defmem_unlock(rc, ha);
    return order;
}

// Keeps a name list in order. The list must already be sorted, as the place is found by search. An
// entry whose name is already present goes in next to its equal.
void deflist_insert_sorted(run_context *rc, ca_list *list, defhandle *entry)
{
    if (!list || !entry)
        return;
    int32_t pos = 0;
    search_list(rc, list, reinterpret_cast<uintptr_t>(entry), deflist_compare_entries,
                reinterpret_cast<uintptr_t>(rc), &pos);
    if (calpinsert(rc->ca, list, pos, reinterpret_cast<uintptr_t>(entry)) != 0)
        list_failed(rc);
}

// The entry itself is freed too, not only its text. The name of the object is not touched. The
// entry must have left its list before.
void deflist_free_entry_text(run_context *rc, defhandle *entry)
{
    if (!entry)
        return;
    auto *e = lock<deflist_entry>(rc, entry);
    if (e)
        defmem_free_clear(rc, &e->text);
    defmem_free(rc, entry);
}

namespace {

// The entries in the order of their names. Each name is taken once, where the list sort
// would find and lock both names again for every comparison. Names that compare equal are
// left to the list sort, which alone says how such entries are ordered.
void sort_entries_by_name(run_context *rc, ca_list *list)
{
    struct Named {
        uintptr_t entry;
        // Keeps a missing name apart from an empty one, since the two sort differently.
        bool present;
        std::string name;
    };
    const int32_t n = calpnitems(rc->ca, list);
    std::vector<Named> named;
    named.reserve((size_t)std::max(n, 0));
    for (int32_t i = 0; i < n; ++i) {
        const uintptr_t entry = calpitem(rc->ca, list, i);
        defhandle *text = deflist_entry_handle(rc, reinterpret_cast<defhandle *>(entry));
        const auto *p = text ? static_cast<const char *>(defmem_lock(rc, text)) : nullptr;
        named.push_back({entry, p != nullptr, p ? std::string(p) : std::string()});
        if (p)
            defmem_unlock(rc, text);
    }
    auto order = [&](const Named &a, const Named &b) {
        return defobj_compare_texts(rc, a.present ? a.name.c_str() : nullptr, b.present ? b.name.c_str() : nullptr);
    };
    // The names stay where they were taken; the sort moves pointers to them.
    std::vector<const Named *> sorted;
    sorted.reserve(named.size());
    for (const Named &e : named)
        sorted.push_back(&e);
    // This sort does not keep equal items in their order, which is why equal names are looked for
    // afterwards.
    std::sort(sorted.begin(), sorted.end(), [&](const Named *a, const Named *b) { return order(*a, *b) < 0; });
    // After sorting, equal names stand side by side, so comparing neighbours finds any pair. The
    // list has not been changed up to here, so the list sort starts from its original order.
    for (size_t i = 1; i < sorted.size(); ++i)
        if (order(*sorted[i - 1], *sorted[i]) == 0) {
            calpqsort(rc->ca, list, deflist_compare_entries, reinterpret_cast<uintptr_t>(rc));
            return;
        }
    // The same entries are written back in the new order, so the number of items stays as it was.
    for (int32_t i = 0; i < n; ++i)
        if (calpreplace(rc->ca, list, i, sorted[(size_t)i]->entry) != 0)
            list_failed(rc);
}

}  // namespace

namespace {

// Whether the entries in the kept order stand in strictly rising order of their names: then
// it is the order the sort gives them. Names that compare equal leave the order to the sort.
bool in_strict_order(run_context *rc, const std::vector<defhandle *> &filled, const std::vector<int32_t> &order)
{
    // Points into the text of the entry before. That text therefore stays locked until the next
    // name has been compared with it.
    const char *previous = nullptr;
    defhandle *previous_text = nullptr;
    bool rising = true;
    for (size_t i = 0; rising && i < order.size(); ++i) {
        defhandle *text = deflist_entry_handle(rc, filled[(size_t)order[i]]);
        const auto *name = text ? static_cast<const char *>(defmem_lock(rc, text)) : nullptr;
        // A missing name ends the test with false. Since equal names do too, an order that names
        // one entry twice cannot pass. An empty order passes.
        rising = name && (i == 0 || defobj_compare_texts(rc, previous, name) < 0);
        if (previous_text)
            defmem_unlock(rc, previous_text);
        previous = name;
        previous_text = name ? text : nullptr;
    }
    if (previous_text)
        defmem_unlock(rc, previous_text);
    return rising;
}

// One name list filled again from its sources and sorted by name. With `kept`, the order an
// earlier fill of the same entries was sorted into (each entry by its place in the fill) is
// taken when it still holds; `keeping` is told the order this sort gave.
void sort_child_list(run_context *rc, defhandle *module, int32_t number, const std::vector<int32_t> *kept,
                     std::vector<int32_t> *keeping)
{
    ca_list *list = defobj_get_child_list(rc, module, number);
    if (!list)
        return;
    // The list holds references to entries, so clearing it frees none of them.
    calpclear(rc->ca, list);
    std::vector<ca_list *> sources;
    auto *m = lock<defobj_module>(rc, module);
    // Lists 1 to 3 each draw on one kind list of the module. The names of the layout and the
    // parameter form come from several lists, one for each sort of object they hold.
    if (number <= 3) {
        static const int kinds[] = {DEFK_QUERY, DEFK_GROUP, DEFK_COLUMN};
        sources.push_back(m->kind_lists[kinds[number - 1]]);
    } else {
        defhandle *owner = number == 4 ? m->layout : m->param_form;
        auto *o = lock<defobj_header>(rc, owner);
        if (number == 4)
            for (int i = DEFLAYOUT_BOILERPLATE; i <= DEFLAYOUT_BUTTONS; ++i)
                sources.push_back(reinterpret_cast<defobj_layout *>(o)->lists[i]);
        else
            for (int i : {DEFFORM_BOILERPLATE, DEFFORM_FIELDS})
                sources.push_back(reinterpret_cast<defobj_param_form *>(o)->lists[i]);
        defmem_unlock(rc, owner);
    }
    defmem_unlock(rc, module);
    std::vector<defhandle *> filled;
    for (ca_list *source : sources)
        for (int32_t i = 0; source && i < calpnitems(rc->ca, source); ++i) {
            defhandle *h = item(rc, source, i);
            auto *o = lock<defobj_header>(rc, h);
            // Detached objects stay in the source lists, so they have to be left out here. Objects
            // without a name entry have nothing to list.
            if (o && o->name_entry && !(o->state & DEFS_DETACHED))
                filled.push_back(o->name_entry);
            defmem_unlock(rc, h);
        }
    // With fills C, A, B and the kept order 1, 2, 0, the list becomes A, B, C without a sort. The
    // sizes are compared first, because the order is used as indexes into the fill. When this way
    // is taken, the order in `keeping` is left untouched.
    if (kept && kept->size() == filled.size() && in_strict_order(rc, filled, *kept)) {
        for (int32_t at : *kept)
            if (!append(rc, list, filled[(size_t)at]))
                return;
        return;
    }
    for (defhandle *entry : filled)
        if (!append(rc, list, entry))
            return;
    sort_entries_by_name(rc, list);
    if (!keeping || pending(rc))
        return;
    // Pairs each entry with its place in the fill, sorted by handle, so that each place can be
    // found by binary search and not by a scan for every entry.
    std::vector<std::pair<defhandle *, int32_t>> places;
    for (size_t i = 0; i < filled.size(); ++i)
        places.push_back({filled[i], (int32_t)i});
    std::sort(places.begin(), places.end());
    keeping->clear();
    for (int32_t i = 0; i < calpnitems(rc->ca, list); ++i) {
        defhandle *entry = item(rc, list, i);
        // The smallest possible second value makes the search stop at the pair with this handle.
        // There is one for each item, since the list was filled from the same entries.
        auto found = std::lower_bound(places.begin(), places.end(), std::pair<defhandle *, int32_t>{entry, INT32_MIN});
        keeping->push_back(found->second);
    }
}

}  // namespace

// Number 0 sorts all five name lists, any other number just that one. No earlier order is used or
// kept.
void defobj_sort_child_lists(run_context *rc, defhandle *module, int32_t number)
{
    if (number != 0) {
        sort_child_list(rc, module, number, nullptr, nullptr);
        return;
    }
    defobj_sort_name_lists(rc, module, nullptr, nullptr);
}

// Both orders may be null. List number n belongs to slot n - 1, and the loop ends at the first
// pending error, leaving the remaining lists as they are.
void defobj_sort_name_lists(run_context *rc, defhandle *module, const defdb_name_orders *kept,
                            defdb_name_orders *keeping)
{
    for (int32_t n = 1; n <= 5 && !pending(rc); ++n)
        sort_child_list(rc, module, n, kept ? &kept->lists[n - 1] : nullptr,
                        keeping ? &keeping->lists[n - 1] : nullptr);
}

// Makes the display order equal to the place in the list. With 0, 1, 3 stored, only the third
// object is changed, to 2, and marked; the others keep their state and need no new save.
void deflist_compact(run_context *rc, ca_list *list)
{
    for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i) {
        defhandle *h = item(rc, list, i);
        auto *o = lock<defobj_header>(rc, h);
        // The index is cut to 16 bits, as in the field, so that both sides are compared in the
        // same width.
        if (o && o->disp_order != static_cast<uint16_t>(i)) {
            o->disp_order = static_cast<uint16_t>(i);
            o->state |= DEFS_CHANGED;
        }
        defmem_unlock(rc, h);
    }
}

// Fills the index again from the module's columns and sorts it by item id, the order on which the
// search in defobj_attach depends. The list returned still belongs to the module.
ca_list *defobj_rebuild_column_index(run_context *rc, defhandle *module)
{
    auto *m = lock<defobj_module>(rc, module);
    if (!m)
        return nullptr;
    calpclear(rc->ca, m->column_index);
    ca_list *columns = m->kind_lists[DEFK_COLUMN];
    for (int32_t i = 0; columns && i < calpnitems(rc->ca, columns); ++i)
        append(rc, m->column_index, item(rc, columns, i));
    calpqsort(rc->ca, m->column_index, compare_ids, reinterpret_cast<uintptr_t>(rc));
    ca_list *index = m->column_index;
    defmem_unlock(rc, module);
    return index;
}

namespace {

// Takes the object's entry out of its name list and, when attaching, inserts it again. Because the
// removal comes first either way, attaching twice leaves one entry, and a name changed in between
// gets its new place.
void name_list_change(run_context *rc, defhandle *module, int32_t number, defhandle *object, bool detach)
{
    auto *o = lock<defobj_header>(rc, object);
    defhandle *entry = o ? o->name_entry : nullptr;
    defmem_unlock(rc, object);
    if (!entry)
        return;
    ca_list *list = defobj_get_child_list(rc, module, number);
    if (!list)
        return;
    remove_handle(rc, list, entry);
    if (!detach)
        deflist_insert_sorted(rc, list, entry);
}

void attach_children(run_context *rc, defhandle *module, ca_list *list, bool detach)
{
    for (int32_t i = 0; list && i < calpnitems(rc->ca, list) && !pending(rc); ++i)
        defobj_attach(rc, module, item(rc, list, i), detach ? 1 : 0);
}

// The unit is optional: a null handle is passed over, and so is any unit once an error is pending.
void attach_unit(run_context *rc, defhandle *module, defhandle *unit, bool detach)
{
    if (unit && !pending(rc))
        defobj_attach(rc, module, unit, detach ? 1 : 0);
}

// The graphics column maps of a column go with it: attached or detached, and taken into or
// out of the map list of the graphics document each names (a map's ITEMID is its document's,
// its GUQ_COLID the column's).
void attach_column_maps(run_context *rc, defhandle *module, uint32_t column_id, bool detach)
{
    auto *m = lock<defobj_module>(rc, module);
    ca_list *maps = m ? m->kind_lists[DEFK_COLUMN_MAP] : nullptr;
    defmem_unlock(rc, module);
    for (int32_t i = 0; maps && i < calpnitems(rc->ca, maps) && !pending(rc); ++i) {
        defhandle *map = item(rc, maps, i);
        auto *o = lock<defobj_header>(rc, map);
        uint32_t column = 0;
        // A map without the stored column id does not belong to any column and is skipped.
        const bool mine = o && defobj_stored_int_get(rc, o, "GUQ_COLID", &column) && column == column_id;
        const uint32_t document_id = o ? o->item_id : 0;
        defmem_unlock(rc, map);
        if (!mine)
            continue;
        defobj_attach(rc, module, map, detach ? 1 : 0);
        defhandle *document = defobj_find_by_id(rc, module, document_id);
        auto *g = document ? lock<defobj_graphics>(rc, document) : nullptr;
        if (g && g->h.kind == DEFK_GRAPHICS) {
            // The list is created only when there is something to add; detaching needs none.
            if (!g->maps && !detach)
                g->maps = calpcreate(rc->ca, 0, nullptr);
            // Removed first in both directions, so a map attached again does not appear twice.
            remove_handle(rc, g->maps, map);
            if (!detach && g->maps && calpinsert(rc->ca, g->maps, -2, reinterpret_cast<uintptr_t>(map)) != 0)
                list_failed(rc);
        }
        if (document)
            defmem_unlock(rc, document);
    }
}

} // namespace

namespace {

// A program unit lives in the language environment while its object is attached: rebuilt
// from the stored code on attach; on detach encoded back into the object first, so that
// nothing written since the last save is lost, and destroyed only when that worked. False
// when the environment failed (its code is the pending error; the object stays as it was).
bool move_live_unit(run_context *rc, defhandle *module, defhandle *object, bool detach)
{
    const qrolib_environment *env = rc->libraries;
    // Without a language environment that offers all three calls, units have no live form, and
    // that counts as success.
    if (!env || !env->unit_from_object || !env->unit_to_object || !env->unit_destroy)
        return true;
    auto *u = lock<defobj_text>(rc, object);
    const uintptr_t live = u->live;
    defmem_unlock(rc, object);
    // Nothing to do if the unit is already as wanted: detaching one that is not live, or attaching
    // one that is.
    if (detach == (live == 0))
        return true;
    if (detach) {
        if (uint32_t code = env->unit_to_object(rc, object)) {
            err_set_pending(rc, ERR_KIND_COMMON, code);
            return false;
        }
        env->unit_destroy(rc, live);
        // Cleared after the unit is destroyed, so a second detach finds nothing to encode or
        // destroy.
        lock<defobj_text>(rc, object)->live = 0;
        defmem_unlock(rc, object);
        return true;
    }
    if (uint32_t code = env->unit_from_object(rc, module, object)) {
        err_set_pending(rc, ERR_KIND_COMMON, code);
        return false;
    }
    return true;
}

} // namespace

// Attaches an object or, with a nonzero last argument, detaches it, together with all that depends
// on it: children, units, column maps, comment and trigger. Nothing is freed, so a detached object
// can be attached again with the same handles.
void defobj_attach(run_context *rc, defhandle *module, defhandle *object, int32_t detach)
{
    auto *o = lock<defobj_header>(rc, object);
    if (!o)
        return;
    // Done first because it is the step that can refuse. On failure the state bit has not changed
    // yet, and the object stays as it was. The lock is released because the call takes its own.
    if (o->kind == DEFK_PROGRAM_UNIT) {
        defmem_unlock(rc, object);
        if (!move_live_unit(rc, module, object, detach != 0))
            return;
        o = lock<defobj_header>(rc, object);
    }
    // This bit is what hides a detached object from the name lists and from the search by name.
    // The object stays in its kind list and in the list of all objects.
    if (detach)
        o->state |= DEFS_DETACHED;
    else
        o->state = static_cast<uint8_t>(o->state & ~DEFS_DETACHED);
    // All that is needed later is copied out now, because the calls below lock this object again
    // and work through others.
    const uint8_t kind = o->kind;
    const uint32_t flags = o->format_flags;
    defhandle *comment = o->comment;
    defhandle *trigger = o->format_trigger;
    ca_list *children = nullptr;
    if (kind == DEFK_QUERY)
        children = reinterpret_cast<defobj_query *>(o)->elements;
    else if (kind == DEFK_BOILERPLATE)
        children = reinterpret_cast<defobj_boilerplate *>(o)->segments;
    else if (kind == DEFK_GRAPHICS)
        children = reinterpret_cast<defobj_graphics *>(o)->maps;
    defmem_unlock(rc, object);
    attach_children(rc, module, children, detach);
    switch (kind) {
    case DEFK_QUERY:
    case DEFK_LINK: name_list_change(rc, module, 1, object, detach); break;
    case DEFK_GROUP: {
        auto *g = lock<defobj_group>(rc, object);
        // The handles are copied so that the group need not stay locked while its units are
        // attached.
        defhandle *units[3] = {g->units[0], g->units[1], g->units[2]};
        defmem_unlock(rc, object);
        for (defhandle *unit : units)
            attach_unit(rc, module, unit, detach);
        name_list_change(rc, module, 2, object, detach);
        break;
    }
    case DEFK_FRAME: {
        defhandle *unit = lock<defobj_frame>(rc, object)->unit;
        defmem_unlock(rc, object);
        attach_unit(rc, module, unit, detach);
        break;
    }
    case DEFK_BUTTON: {
        defhandle *action = lock<defobj_button>(rc, object)->action;
        defmem_unlock(rc, object);
        attach_unit(rc, module, action, detach);
        break;
    }
    case DEFK_COLUMN: {
        auto *c = lock<defobj_column>(rc, object);
        const uint32_t id = c->h.item_id, bind = c->deref_id;
        defhandle *formula = c->formula;
        defmem_unlock(rc, object);
        attach_column_maps(rc, module, id, detach);
        // Units compiled against the column's bind number must be compiled again; a failed
        // invalidation leaves them marked as they were, which the next compile finds.
        if (bind && rc->libraries && rc->libraries->invalidate_bind)
            rc->libraries->invalidate_bind(rc, bind);
        auto *m = lock<defobj_module>(rc, module);
        ca_list *index = m ? m->column_index : nullptr;
        defmem_unlock(rc, module);
        if (index) {
            // Removed before it is inserted, so the column cannot be in the index twice. It goes
            // back to its place by id and not to the end, since columns with higher ids may be
            // there.
            remove_handle(rc, index, object);
            if (!detach) {
                int32_t pos = 0;
                search_list(rc, index, reinterpret_cast<uintptr_t>(object), compare_ids,
                            reinterpret_cast<uintptr_t>(rc), &pos);
                if (calpinsert(rc->ca, index, pos, reinterpret_cast<uintptr_t>(object)) != 0)
                    list_failed(rc);
            }
        }
        attach_unit(rc, module, formula, detach);
        name_list_change(rc, module, 3, object, detach);
        break;
    }
    default: break;
    }
    // The comment follows its object only for these kinds.
    if (defkind_has_format_code(kind) || defkind_is_model_or_layout(kind)) {
        if (comment)
            defobj_attach(rc, module, comment, detach);
    }
    if (defkind_has_format_code(kind)) {
        if (trigger)
            defobj_attach(rc, module, trigger, detach);
        // Objects of the parameter form are listed in name list 5, all others with format code in
        // the layout's list 4.
        name_list_change(rc, module, (flags & DEF_IN_PARAM_FORM) ? 5 : 4, object, detach);
    }
    // Either direction counts as a change of the module.
    defobj_mark_modified(rc, module);
}

// Goes from the last item to the first. If an item leaves the list while it is handled, the items
// still to come keep their places. A null list is treated as empty, and the loop stops at the
// first pending error.
void defobj_attach_list(run_context *rc, defhandle *module, ca_list *list, int32_t detach)
{
    for (int32_t i = list ? calpnitems(rc->ca, list) - 1 : -1; i >= 0 && !pending(rc); --i)
        defobj_attach(rc, module, item(rc, list, i), detach);
}

// Numbers start at 1, as a counter still at 0 is moved up first. The result 0 means that the
// module or its layout could not be reached.
uint32_t defmod_next_list_id(run_context *rc, defhandle *module)
{
    auto *m = lock<defobj_module>(rc, module);
    auto *l = m ? lock<defobj_layout>(rc, m->layout) : nullptr;
    uint32_t id = 0;
    if (l) {
        if (l->nextlistid == 0)
            l->nextlistid = 1;
        id = l->nextlistid++;
        defmem_unlock(rc, m->layout);
    }
    if (m)
        defmem_unlock(rc, module);
    return id;
}

// ---- Name-sorted lists of one kind ---------------------------------------------------------
// The designer's pick lists show a kind's objects by name; equal names keep the order in which
// they were met, so an object goes before the first entry whose name compares greater.

namespace {

// The object's name, or null for an object without one (such names sort last); `listed` is
// 0 for an object a listing passes over (detached, deleted or temporary) or one the filter
// refuses.
std::string name_for_list(run_context *rc, defhandle *object, defobj_filter_fn filter, void *data, bool *listed,
                          bool *named)
{
    auto *o = lock<defobj_header>(rc, object);
    *listed = o && !(o->state & (0x04 | 0x08 | 0x10));
    std::string name = o ? defmem_text(rc, o->name, named) : std::string();
    defmem_unlock(rc, object);
    // The filter is asked only about objects that passed the state test, and after the object has
    // been unlocked.
    if (*listed && filter && !filter(rc, object, data))
        *listed = false;
    return name;
}

// Inserts the object and returns its index, or -1 if the list call fails. Inserting B into A, B, B
// finds no entry that sorts after it, so it goes to the end at index 3, behind its equals.
int32_t insert_by_name(run_context *rc, ca_list *list, defhandle *object, const std::string &name, bool named)
{
    const int32_t n = calpnitems(rc->ca, list);
    int32_t at = n;
    for (int32_t i = 0; i < n; ++i) {
        auto *entry = reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i));
        auto *o = lock<defobj_header>(rc, entry);
        bool entry_named = false;
        const std::string entry_name = o ? defmem_text(rc, o->name, &entry_named) : std::string();
        defmem_unlock(rc, entry);
        // Strictly less: with "less or equal" a new object would go before those of the same name
        // and turn their order round.
        if (defobj_compare_texts(rc, named ? name.c_str() : nullptr, entry_named ? entry_name.c_str() : nullptr) < 0) {
            at = i;
            break;
        }
    }
    // At the end the list call gets -2, but the caller is still told the real index.
    if (calpinsert(rc->ca, list, at == n ? -2 : at, reinterpret_cast<uintptr_t>(object)) != 0) {
        list_failed(rc);
        return -1;
    }
    return at;
}

} // namespace

// Builds a new list, which the caller owns and has to destroy; the objects in it stay with the
// module. If an insertion fails, the list returned is incomplete and the pending error is set. An
// unknown kind gives null.
ca_list *defmod_collect_kind_objects(run_context *rc, defhandle *module, int32_t kind, defobj_filter_fn filter,
                                     void *data)
{
    if (kind <= 0 || kind >= DEFK_COUNT)
        return nullptr;
    auto *m = lock<defobj_module>(rc, module);
    if (!m)
        return nullptr;
    ca_list *source = m->kind_lists[kind];
    ca_list *out = new_list(rc);
    for (int32_t i = 0; out && source && i < calpnitems(rc->ca, source); ++i) {
        auto *object = reinterpret_cast<defhandle *>(calpitem(rc->ca, source, i));
        bool listed = false, named = false;
        const std::string name = name_for_list(rc, object, filter, data, &listed, &named);
        if (listed && insert_by_name(rc, out, object, name, named) < 0)
            break;
    }
    defmem_unlock(rc, module);
    return out;
}

// Does more than look up a position: it inserts the object into the list and returns where it
// went. The result is -1 if the object is not to be listed or could not be inserted.
int32_t defobj_list_position(run_context *rc, ca_list *list, defhandle *object, defobj_filter_fn filter, void *data)
{
    bool listed = false, named = false;
    const std::string name = name_for_list(rc, object, filter, data, &listed, &named);
    return listed ? insert_by_name(rc, list, object, name, named) : -1;
}

// Removes the object and returns the current index adjusted to the shorter list. With index 1
// removed, a current 3 becomes 2 and still means the same object, while a current 0 stays. An
// object that is not in the list changes nothing.
int32_t deflist_remove_object(run_context *rc, ca_list *list, defhandle *object, int32_t current)
{
    const int32_t at = calpfind(rc->ca, list, reinterpret_cast<uintptr_t>(object));
    if (at < 0)
        return current;
    calpdelete(rc->ca, list, at);
    if (current < at)
        return current;
    return calpnitems(rc->ca, list) == 0 ? -1 : current - 1;
}
