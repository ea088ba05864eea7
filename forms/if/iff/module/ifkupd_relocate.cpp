// Reads a form module's blocks, items, relations and canvases into the form: every chain is
// walked with the records it has already seen, so a chain that loops back anywhere but to
// its start, a record outside its piece or a name that no block carries makes the file a
// wrong one before the engine touches any of it.
#include "ifkupd_relocate.h"

#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <vector>

#include "ict.h"
#include "iffix.h"
#include "ifkupd_records.h"
#include "ifkzqn.h"
#include "ifrlf.h"
#include "ifz.h"
#include "iw.h"
#include "iwed.h"
#include "sif.h"

// Owns the memory that the relocate functions hang on the form, and lives in form->definitions
// until ifkupd_free_definitions. Blocks, items, types, relations and alerts are held one by one
// through unique_ptr, so pointers to them stay good while the vectors grow. Canvases, windows and
// lists are held by value, and the form gets a pointer to their storage after the walk that fills
// them.
struct ifkupd_definitions {
    std::vector<std::unique_ptr<ifbk>> blocks;
    std::vector<std::unique_ptr<ifbk_runtime>> runtimes;
    // Tells ifkupd_free_definitions who frees the runtimes: false while the vector above still
    // holds them, true once the blocks have loaded and the block layer has them.
    bool runtimes_handed_over = false;
    std::vector<std::unique_ptr<iffi_item>> items;
    std::vector<std::unique_ptr<iffi_type_definition>> types;
    std::vector<std::unique_ptr<iffi_type_element[]>> elements;
    std::vector<std::unique_ptr<ifrl>> relations;
    std::vector<std::unique_ptr<ifrl *[]>> detail_arrays;
    std::vector<std::unique_ptr<ifbk_scroll_bar_definition>> scroll_bars;
    std::vector<const char *> canvas_names;
    std::vector<iffm_canvas> canvases;
    std::vector<iffm_window> windows;
    std::vector<iflvh> lists;
    std::vector<std::unique_ptr<iwed_alert>> alerts;
    // Navigation and detail block names, resolved once every block is there.
    struct pending_name {
        // Address of the navigation field to fill in. It lies inside a heap-held block, so it
        // stays right while more blocks are added.
        ifbk **cell;
        const char *name;
    };
    std::vector<pending_name> names;
};

namespace {

uint32_t word(const unsigned char *record, uint32_t offset) { return iffix_word(record + offset); }

// Makes the definitions at the first need and shares them between the relocate functions of one
// form. Null means no memory, which callers report as SIF_NO_MEMORY.
ifkupd_definitions *definitions_of(iffm *form)
{
    if (!form->definitions) form->definitions = new (std::nothrow) ifkupd_definitions;
    return form->definitions;
}

// Walks a chain of records of one size from a reference: each record once, in order; false
// when one does not resolve or the chain comes back anywhere but its first record.
template <typename Visit>
bool walk_chain(const sif_image *image, uint32_t first, uint32_t size, uint32_t next_offset, Visit visit)
{
    std::set<uint32_t> seen;
    // A reference that names nothing ends the walk with success, so an empty chain passes without
    // a visit.
    for (uint32_t at = first; !iffix_names_nothing(image, at);) {
        if (!seen.insert(at).second) return false;
        const unsigned char *record = iffix_resolve(image, at, size);
        if (!record || !visit(record)) return false;
        // A chain A, B, A ends here as a proper ring. With A, B, B the second B is not the first
        // record, so the walk goes on and the seen set refuses it; without the set it would never
        // end.
        const uint32_t next = word(record, next_offset);
        if (next == first) break;
        at = next;
    }
    return true;
}

// A text of a record: none for a reference that names nothing; false when it does not end
// inside its piece.
bool text(const sif_image *image, const unsigned char *record, uint32_t offset, const char **out)
{
    return iffix_resolve_text(image, word(record, offset), out);
}

// Compares names exactly, case included, and gives the first match. The loop stops at a null next
// or at the ring's start, so it works on an open chain and on a closed one.
ifbk *block_named(iffm *form, const char *name)
{
    for (ifbk *b = form->blocks; b; b = b->next == form->blocks ? nullptr : b->next)
        if (std::strcmp(b->name, name) == 0) return b;
    return nullptr;
}

// An item's type record (IFKUPD_TYPE_RECORD bytes): kind, initial value, label, flags,
// mnemonic, other-values element, element count and array (IFKUPD_ELEMENT_RECORD bytes each:
// name, label, value, x, y, width, height), range bounds, case restriction and query length.
int32_t read_type_record(const sif_image *image, ifkupd_definitions *d, uint32_t at, iffi_item *item)
{
    const unsigned char *record = iffix_resolve(image, at, IFKUPD_TYPE_RECORD);
    if (!record) return SIF_WRONG_FILE;
    // The definition stays local until everything in it is read: a wrong record frees it on return
    // and leaves the item without a type.
    auto t = std::unique_ptr<iffi_type_definition>(new (std::nothrow) iffi_type_definition);
    if (!t) return SIF_NO_MEMORY;
    const uint32_t kind = word(record, 0x00);
    // Rows 7 and 8 of the method table are empty; no item is given them.
    if (kind > 12 || kind == 7 || kind == 8) return SIF_WRONG_FILE;
    t->kind = int32_t(kind);
    if (!text(image, record, 0x04, &t->initial) || !text(image, record, 0x08, &t->label) ||
        !text(image, record, 0x20, &t->range_low) || !text(image, record, 0x24, &t->range_high))
        return SIF_WRONG_FILE;
    t->flags = word(record, 0x0C);
    t->mnemonic = int32_t(word(record, 0x10) & 0xFF);
    const uint32_t count = word(record, 0x18);
    // The word 0xFFFFFFFF reads as -1, the one value accepted that is no index. With a count of 3,
    // the values -1 to 2 pass and 3 makes the file wrong.
    t->other_index = int32_t(word(record, 0x14));
    if (t->other_index < -1 || t->other_index >= int32_t(count)) return SIF_WRONG_FILE;
    t->case_restriction = int32_t(word(record, 0x28));
    t->query_length = int32_t(word(record, 0x2C) & 0xFFFF);
    // The limit comes before the multiplication below, so the byte length of the array stays small
    // instead of wrapping round for a huge count.
    if (count > 4096) return SIF_WRONG_FILE;
    if (count) {
        const unsigned char *array = iffix_resolve(image, word(record, 0x1C), count * IFKUPD_ELEMENT_RECORD);
        if (!array) return SIF_WRONG_FILE;
        auto elements = std::unique_ptr<iffi_type_element[]>(new (std::nothrow) iffi_type_element[count]);
        if (!elements) return SIF_NO_MEMORY;
        for (uint32_t k = 0; k < count; ++k) {
            const unsigned char *e = array + k * IFKUPD_ELEMENT_RECORD;
            iffi_type_element &out = elements[k];
            if (!text(image, e, 0x00, &out.name) || !text(image, e, 0x04, &out.label) ||
                !text(image, e, 0x08, &out.value))
                return SIF_WRONG_FILE;
            // Just the low 16 bits of these words count: 0x00010005 gives 5.
            out.x = int32_t(word(e, 0x0C) & 0xFFFF), out.y = int32_t(word(e, 0x10) & 0xFFFF);
            out.width = int32_t(word(e, 0x14) & 0xFFFF), out.height = int32_t(word(e, 0x18) & 0xFFFF);
        }
        // Moving the unique_ptr into the definitions leaves the array where it is, so the plain
        // pointer taken first remains good.
        t->elements = elements.get();
        d->elements.push_back(std::move(elements));
    }
    t->element_count = int32_t(count);
    item->kind_word = t->kind;
    item->type_definition = t.get();
    d->types.push_back(std::move(t));
    return 0;
}

}  // namespace

// Builds a block's ring of items from the chain at first and numbers their value slots. The
// block's runtime, with its table, has to be attached beforehand, as it decides on the row-id item
// and gets the slot count. On failure block->items is not set; items already read stay with the
// definitions.
int32_t ifkupd_relocate_item_records(pifgc, iffm *form, ifbk *block, const sif_image *image, uint32_t first)
{
    ifkupd_definitions *d = definitions_of(form);
    if (!d) return SIF_NO_MEMORY;
    iffi_item *head = nullptr, *last = nullptr;
    int32_t slot = 0, status = 0;
    // The visitor returns false for any refusal. It sets status first when it has a code of its
    // own to report, so after the walk a set status wins and a bare false becomes SIF_WRONG_FILE.
    const bool whole = walk_chain(image, first, IFKUPD_ITEM_RECORD, 0, [&](const unsigned char *record) {
        auto item = std::unique_ptr<iffi_item>(new (std::nothrow) iffi_item{nullptr, 0, nullptr});
        if (!item) return status = SIF_NO_MEMORY, false;
        if (!text(image, record, 0x04, &item->name) || !item->name) return false;
        const uint32_t datatype = word(record, 0x08);
        if (datatype > 20) return false;
        item->datatype = int32_t(datatype);
        item->iffi_flg = word(record, 0x0C);
        item->width = word(record, 0x10);
        if (item->width == 0 || item->width > 65534) return false;
        if (!text(image, record, 0x14, &item->column) || !text(image, record, 0x18, &item->canvas) ||
            !text(image, record, 0x1C, &item->mask) || !text(image, record, 0x20, &item->hint))
            return false;
        // The item's place and size on its canvas, 32-bit signed each in form units.
        item->x_position = int32_t(word(record, 0x24));
        item->y_position = int32_t(word(record, 0x28));
        item->display_width = int32_t(word(record, 0x30));
        item->display_height = int32_t(word(record, 0x34));
        if (!iffix_names_nothing(image, word(record, 0x2C))) {
            if ((status = read_type_record(image, d, word(record, 0x2C), item.get()))) return false;
        }
        // Slots run 0, 1, 2 in chain order and index a record's values. They must stay without
        // gaps, because the final count sizes the query record.
        item->iffi_fdn = slot++;
        item->iffi_own = block;
        // Keeps the pointer that iffix_resolve gave, so the stored record must outlive the item.
        item->stored = record;
        iffi_item *raw = item.get();
        d->items.push_back(std::move(item));
        (last ? last->next : head) = raw;
        last = raw;
        return true;
    });
    if (status) return status;
    if (!whole) return SIF_WRONG_FILE;
    // A block over a table finds its rows by their row id in the unique-key mode: a module that
    // stores no row-id item gets one at the head of the ring, where every pass visits it last.
    bool has_rowid = false;
    // This walk needs the chain still open, ending in null. The ring is closed further down.
    for (iffi_item *i = head; i; i = i->next) has_rowid = has_rowid || (i->iffi_flg & IFFI_ROWID);
    if (!has_rowid && block->runtime && block->runtime->table) {
        auto rowid = std::unique_ptr<iffi_item>(new (std::nothrow) iffi_item{"ROWID", 0, head});
        if (!rowid) return SIF_NO_MEMORY;
        rowid->column = "ROWID";
        rowid->datatype = ICT_CHAR;
        rowid->iffi_flg = IFFI_ROWID;
        rowid->width = 18;
        // The row id takes the next slot although it heads the ring: with stored items A and B in
        // slots 0 and 1, it gets slot 2 and the ring runs ROWID, A, B.
        rowid->iffi_fdn = slot++;
        rowid->iffi_own = block;
        head = rowid.get();
        // In a block without stored items the row id is also the last one, and its next will point
        // to itself.
        if (!last) last = head;
        d->items.push_back(std::move(rowid));
    }
    if (last) last->next = head;
    block->items = head;
    if (block->runtime) {
        // The count includes a row-id item added above. The query record needs a place for the
        // highest slot, or an access by slot would run past the end.
        block->runtime->item_count = slot;
        block->runtime->query_record.values.resize(size_t(slot));
    }
    return 0;
}

// Works in stages because names can point forward: first the blocks with their items, then the
// relations, then the detail arrays and the navigation names. Runtimes change owner at the very
// end, so a failure before that leaves them with the definitions. The form may then hold a part of
// its blocks, which ifkupd_free_definitions clears.
int32_t ifkupd_relocate_block_records(pifgc c, iffm *form, const sif_image *image, uint32_t first)
{
    if (iffix_names_nothing(image, first)) return 0;
    ifkupd_definitions *d = definitions_of(form);
    if (!d) return SIF_NO_MEMORY;
    ifbk *last = nullptr;
    std::vector<std::pair<ifbk *, uint32_t>> relation_chains;
    int32_t status = 0;
    const bool whole = walk_chain(image, first, IFKUPD_BLOCK_RECORD, 0, [&](const unsigned char *record) {
        auto block = std::unique_ptr<ifbk>(new (std::nothrow) ifbk{nullptr, 0, 0, nullptr, nullptr});
        auto rt = std::unique_ptr<ifbk_runtime>(new (std::nothrow) ifbk_runtime);
        if (!block || !rt) return status = SIF_NO_MEMORY, false;
        const char *table = nullptr, *next_name = nullptr, *previous_name = nullptr;
        if (!text(image, record, 0x04, &block->name) || !block->name || !text(image, record, 0x10, &table) ||
            !text(image, record, 0x24, &rt->default_where) || !text(image, record, 0x28, &rt->order_by) ||
            !text(image, record, 0x30, &next_name) || !text(image, record, 0x34, &previous_name))
            return false;
        block->marks = word(record, 0x08);
        block->window.count = int32_t(word(record, 0x14));
        block->records_buffered = int32_t(word(record, 0x18));
        const uint32_t style = word(record, 0x1C), key_mode = word(record, 0x20);
        // Key modes 0, 1, 2 and 8 pass, others make the file wrong. The two counts may be 0 but
        // not above 10000; a word with its top bit set reads as negative and fails as well.
        if (block->window.count < 0 || block->window.count > 10000 || block->records_buffered < 0 ||
            block->records_buffered > 10000 || style > IFBK_CHANGE_BLOCK || (key_mode > 2 && key_mode != 8))
            return false;
        block->navigation_style = int32_t(style);
        if (word(record, 0x38) & IFKUPD_BLOCK_SCROLL_BAR) {
            const unsigned char *bar = iffix_resolve(image, word(record, 0x3C), IFKUPD_SCROLL_BAR_RECORD);
            auto definition = std::unique_ptr<ifbk_scroll_bar_definition>(new (std::nothrow) ifbk_scroll_bar_definition);
            if (!definition) return status = SIF_NO_MEMORY, false;
            if (!bar) return false;
            const int32_t window = int32_t(word(bar, 0x00)), x = int32_t(word(bar, 0x04)), y = int32_t(word(bar, 0x08)),
                          width = int32_t(word(bar, 0x0C)), height = int32_t(word(bar, 0x10));
            // The four values are narrowed to 16 bits below, so anything above 32767 is refused
            // here: 40000 would otherwise turn into -25536.
            for (int32_t v : {x, y, width, height})
                if (v < 0 || v > 0x7FFF) return false;
            if (window < 0) return false;
            *definition = {window, int16_t(x), int16_t(y), int16_t(width), int16_t(height),
                           word(bar, 0x14) ? 1 : 0, 0};
            block->scroll_bar_definition = definition.get();
            d->scroll_bars.push_back(std::move(definition));
        }
        // Modules name the non-updateable primary-key mode 2 or by its mode word.
        rt->key_mode = key_mode == 2 ? IFBK_NON_UPDATEABLE_PRIMARY_KEY : int32_t(key_mode);
        rt->column_security = (word(record, 0x38) & IFKUPD_BLOCK_COLUMN_SECURITY) ? 1 : 0;
        rt->table = table;
        // A block without a table name becomes a control block; ifkupd_relocate_item_records reads
        // the same table field and adds no row id to it.
        if (!table) rt->idy = IFBK_CONTROL;
        rt->made_here = 1;
        block->runtime = rt.get();
        // A neighbour may come later in the chain, so its name is kept and looked up when the ring
        // of blocks is complete.
        if (next_name) d->names.push_back({&block->next_navigation, next_name});
        if (previous_name) d->names.push_back({&block->previous_navigation, previous_name});
        ifbk *raw = block.get();
        // Ownership moves before the items are read, so a failure in there leaves raw and its
        // runtime alive with the definitions.
        d->blocks.push_back(std::move(block));
        d->runtimes.push_back(std::move(rt));
        if ((status = ifkupd_relocate_item_records(c, form, raw, image, word(record, 0x0C)))) return false;
        // The relations wait as well: their detail blocks may not have been read yet.
        relation_chains.push_back({raw, word(record, 0x2C)});
        (last ? last->next : form->blocks) = raw;
        last = raw;
        return true;
    });
    if (status) return status;
    if (!whole) return SIF_WRONG_FILE;
    // The ring is closed here, and from now on walks over the blocks have to stop at form->blocks
    // rather than wait for null.
    if (last) last->next = form->blocks;

    // Relations: each master's chain, and for each detail the array of its masters' relations.
    std::vector<std::pair<ifbk *, ifrl *>> details;
    for (const auto &entry : relation_chains) {
        // A plain variable: the lambda below captures it, which a structured binding may not be.
        ifbk *const master = entry.first;
        const auto chain = entry.second;
        // link points at the field that the next relation goes into, first the master's head and
        // then the last relation's next, so the relations keep the order of the file.
        ifrl **link = &master->relations;
        const bool ok = walk_chain(image, chain, IFKUPD_RELATION_RECORD, 0, [&](const unsigned char *record) {
            auto relation = std::unique_ptr<ifrl>(new (std::nothrow) ifrl);
            if (!relation) return status = SIF_NO_MEMORY, false;
            const char *detail = nullptr;
            if (!text(image, record, 0x04, &relation->name) || !relation->name || !text(image, record, 0x08, &detail) ||
                !detail)
                return false;
            const uint32_t mode = word(record, 0x0C), flags = word(record, 0x10);
            if (mode > IFRL_NON_ISOLATED || flags > 0x7) return false;
            relation->deletion_mode = int32_t(mode);
            relation->flags = uint8_t(flags);
            relation->master = master;
            relation->detail = block_named(form, detail);
            if (!relation->detail || relation->detail == master) return false;
            details.push_back({relation->detail, relation.get()});
            *link = relation.get();
            link = &relation->next;
            d->relations.push_back(std::move(relation));
            return true;
        });
        if (status) return status;
        if (!ok) return SIF_WRONG_FILE;
    }
    for (ifbk *b = form->blocks; b; b = b->next == form->blocks ? nullptr : b->next) {
        size_t count = 0;
        for (auto &[detail, relation] : details) count += detail == b;
        if (!count) continue;
        // One place more than the relations, for the closing null: a detail with two relations
        // gets three entries. The array borrows the relations, which the definitions own.
        auto array = std::unique_ptr<ifrl *[]>(new (std::nothrow) ifrl *[count + 1]);
        if (!array) return SIF_NO_MEMORY;
        size_t n = 0;
        for (auto &[detail, relation] : details)
            if (detail == b) array[n++] = relation;
        array[n] = nullptr;
        b->detail_relations = array.get();
        d->detail_arrays.push_back(std::move(array));
    }
    for (const auto &pending : d->names)
        if (!(*pending.cell = block_named(form, pending.name))) return SIF_WRONG_FILE;
    d->names.clear();
    // The runtime records are the block layer's from here on; its release frees them.
    for (auto &rt : d->runtimes) rt.release();
    d->runtimes.clear();
    d->runtimes_handed_over = true;
    return 0;
}

// canvas_names and canvases are filled together, so the same index names the same canvas in both.
// After a wrong record the form's canvas fields are left as they were.
int32_t iwvcf_relocate_views(pifgc, iffm *form, const sif_image *image, uint32_t first)
{
    if (iffix_names_nothing(image, first)) return 0;
    ifkupd_definitions *d = definitions_of(form);
    if (!d) return SIF_NO_MEMORY;
    const bool whole = walk_chain(image, first, IFKUPD_CANVAS_RECORD, 0, [&](const unsigned char *record) {
        const char *name = nullptr;
        if (!text(image, record, 0x04, &name) || !name) return false;
        const int32_t width = int32_t(word(record, 0x0C)), height = int32_t(word(record, 0x10)),
                      window = int32_t(word(record, 0x14));
        if (width < 0 || height < 0 || window < 0) return false;
        const int32_t x = int32_t(word(record, 0x18)), y = int32_t(word(record, 0x1C)),
                      view_width = int32_t(word(record, 0x20)), view_height = int32_t(word(record, 0x24));
        if (x < 0 || y < 0 || view_width < 0 || view_height < 0) return false;
        d->canvas_names.push_back(name);
        d->canvases.push_back({name, word(record, 0x08), width, height, window, 0, 1, 1, nullptr, x, y, view_width,
                               view_height});
        return true;
    });
    if (!whole) return SIF_WRONG_FILE;
    // Taken after the walk, since growth of the vectors during it can move their storage.
    form->canvases = d->canvases.data();
    form->canvas_names = d->canvas_names.data();
    form->canvas_count = int32_t(d->canvas_names.size());
    return 0;
}

// Chains the alerts of this call in file order and hands the first to the form. Messages are set
// in a second pass, after iwvc_alloc_alert_data has been called on the finished chain.
int32_t iwvc_relocate_alerts(pifgc c, iffm *form, const sif_image *image, uint32_t first)
{
    if (iffix_names_nothing(image, first)) return 0;
    ifkupd_definitions *d = definitions_of(form);
    if (!d) return SIF_NO_MEMORY;
    int32_t status = 0;
    iwed_alert *last = nullptr;
    // Marks where this call's alerts begin, both to find the head of the chain and to drop the new
    // ones on failure.
    const size_t before = d->alerts.size();
    std::vector<std::pair<iwed_alert *, const char *>> messages;
    const bool whole = walk_chain(image, first, IFKUPD_ALERT_RECORD, 0, [&](const unsigned char *record) {
        auto a = std::unique_ptr<iwed_alert>(new (std::nothrow) iwed_alert{});
        if (!a) return status = SIF_NO_MEMORY, false;
        const char *message = nullptr;
        if (!text(image, record, 0x04, &a->name) || !a->name || !text(image, record, 0x0C, &a->title.text) ||
            !text(image, record, 0x20, &message))
            return false;
        for (int k = 0; k < 3; ++k)
            if (!text(image, record, 0x10 + 4 * uint32_t(k), &a->labels[k].text)) return false;
        // The name was required above, so it is measured without a test; title and labels may be
        // missing and then get length 0.
        a->name_length = uint32_t(std::strlen(a->name));
        a->title.length = a->title.text ? uint32_t(std::strlen(a->title.text)) : 0;
        for (iwed_text &label : a->labels) label.length = label.text ? uint32_t(std::strlen(label.text)) : 0;
        a->identifier = int32_t(word(record, 0x08));
        a->flags = word(record, 0x1C);
        a->form = form;
        if (last) last->next = a.get();
        last = a.get();
        messages.emplace_back(a.get(), message);
        d->alerts.push_back(std::move(a));
        return true;
    });
    if (!whole) {
        d->alerts.resize(before);
        return status ? status : SIF_WRONG_FILE;
    }
    iwed_alert *chain = d->alerts.size() > before ? d->alerts[before].get() : nullptr;
    iwvc_alloc_alert_data(chain);
    for (auto &[alert, message] : messages)
        if (message) iwvc_set_alert_message(c->common, alert, message, std::strlen(message));
    form->alerts = chain;
    return 0;
}

int32_t ifkupd_relocate_window_records(pifgc, iffm *form, const sif_image *image, uint32_t first)
{
    if (iffix_names_nothing(image, first)) return 0;
    ifkupd_definitions *d = definitions_of(form);
    if (!d) return SIF_NO_MEMORY;
    const bool whole = walk_chain(image, first, IFKUPD_WINDOW_RECORD, 0, [&](const unsigned char *record) {
        iffm_window w{};
        if (!text(image, record, 0x04, &w.name) || !w.name || !text(image, record, 0x08, &w.title)) return false;
        w.flags = word(record, 0x0C);
        w.x = int32_t(word(record, 0x10));
        w.y = int32_t(word(record, 0x14));
        w.width = int32_t(word(record, 0x18));
        w.height = int32_t(word(record, 0x1C));
        if (w.x < 0 || w.y < 0 || w.width < 0 || w.height < 0 || w.width > 32767 || w.height > 32767) return false;
        d->windows.push_back(w);
        // Counted after the insertion: the 255th window passes and a 256th ends the walk, which
        // makes the file wrong.
        return d->windows.size() <= 255;
    });
    if (!whole) return SIF_WRONG_FILE;
    form->window_definitions = d->windows.data();
    form->window_count = int32_t(d->windows.size());
    return 0;
}

// Has to run after the blocks, because the items that a list and its mappings name are looked up
// in the form right away rather than kept as pending names.
int32_t ifkupd_relocate_lov_records(pifgc c, iffm *form, const sif_image *image, uint32_t first)
{
    if (iffix_names_nothing(image, first)) return 0;
    ifkupd_definitions *d = definitions_of(form);
    if (!d) return SIF_NO_MEMORY;
    // A missing name is no error and leaves the item null; a name for which iffi_find_item returns
    // anything but 0 fails the record.
    const auto item_named = [&](const char *name, iffi_item **out) {
        *out = nullptr;
        if (!name) return true;
        return iffi_find_item(c, form, name, std::strlen(name), out, nullptr, 1) == 0;
    };
    const bool whole = walk_chain(image, first, IFKUPD_LOV_RECORD, 0, [&](const unsigned char *record) {
        iflvh l{};
        const char *item = nullptr;
        if (!text(image, record, 0x04, &l.name) || !l.name || !text(image, record, 0x08, &l.title) ||
            !text(image, record, 0x10, &l.group_name) || !text(image, record, 0x14, &l.query) ||
            !text(image, record, 0x28, &item) || !item_named(item, &l.item))
            return false;
        l.flags = word(record, 0x0C) & 0xFFFF;
        l.x = int32_t(word(record, 0x18));
        l.y = int32_t(word(record, 0x1C));
        l.width = int32_t(word(record, 0x20));
        l.height = int32_t(word(record, 0x24));
        if (l.x < 0 || l.y < 0 || l.width < 0 || l.height < 0 || l.width > 32767 || l.height > 32767) return false;
        // A list needs at least one of the two, a group name or a query.
        if (!l.group_name && !l.query) return false;
        // The inner walk has a seen set of its own, so a looping mapping chain is caught apart
        // from the chain of lists. Up to 255 mappings pass.
        const bool mapped = walk_chain(image, word(record, 0x2C), IFKUPD_LOV_MAPPING_RECORD, 0,
                                       [&](const unsigned char *m) {
                                           iflvh_mapping entry{};
                                           const char *target = nullptr;
                                           if (!text(image, m, 0x04, &entry.column) || !entry.column ||
                                               !text(image, m, 0x0C, &entry.title) || !text(image, m, 0x10, &target) ||
                                               !item_named(target, &entry.target))
                                               return false;
                                           entry.width = int32_t(word(m, 0x08));
                                           if (entry.width < 0 || entry.width > 32767) return false;
                                           l.mappings.push_back(entry);
                                           return l.mappings.size() <= 255;
                                       });
        // An empty mapping chain counts as a successful walk, so missing mappings are refused
        // here.
        if (!mapped || l.mappings.empty()) return false;
        d->lists.push_back(std::move(l));
        return d->lists.size() <= 255;
    });
    if (!whole) return SIF_WRONG_FILE;
    form->lists = d->lists.data();
    form->list_count = int32_t(d->lists.size());
    return 0;
}

// Undoes the work of the relocate functions. Order matters: the runtimes are released through
// form->blocks, so this happens before the blocks die with the definitions. A form without
// definitions returns after iwwn_release_chain, so a second call does not delete them twice.
void ifkupd_free_definitions(pifgc c, iffm *form)
{
    iwwn_release_chain(form);
    if (!form->definitions) return;
    // Runtimes handed to the block layer go through its release (nothing when the form's close
    // already did); those still held, when the blocks failed to load, go with the definitions.
    if (form->definitions->runtimes_handed_over && form->blocks) ifkupd_release_block_records(c, form->blocks);
    delete form->definitions;
    form->definitions = nullptr;
    form->blocks = nullptr;
    form->canvas_names = nullptr;
    form->canvases = nullptr;
    form->canvas_count = 0;
    form->window_definitions = nullptr;
    form->window_count = 0;
}
