// The lowering of a generated unit's frames, items and types into descriptor nodes: each frame
// becomes a lowered frame with its entry descriptor (the argument list a caller from another
// engine reads through the frame's signature record), its slots and their lowered items, its
// instruction slots and its exception-table entries, which part production writes out.
#include "codegen_internal.h"

#include <cstdlib>
#include <cstring>

using namespace pdt;
using emit_t = pdt_emission_state;

namespace {

enum { NOT_A_FRAME = 75301, TYPE_KIND = 75302, NOT_A_CURSOR_DESCRIPTOR = 75303, DEFINE_COUNT = 75304,
       RECORD_POSITION = 75305 };

[[noreturn]] void fail(emit_t *e, int32_t number)
{
    pppjmp(e->ectx, number, 0, 0);
    std::abort();
}

bool compiling_standard(emit_t *e)
{
    const pl_library_unit *unit = e->ectx ? e->ectx->unit : nullptr;
    return unit && unit->name && std::strcmp(unit->name, "STANDARD") == 0;
}

} // namespace

lowered_type_node *pdt_lower_type(emit_t *e, ty type, int32_t first, int32_t second, const table_type *table,
                                  bool cursor_record)
{
    if (cursor_record)
        return pdt_new_node<lowered_type_node>(e, LT_CURSOR_CONTEXT);
    switch (type) {
    case ty::none:
        return pdt_new_node<lowered_type_node>(e, LT_UNTYPED);
    case ty::integer:
    case ty::boolean:
        return pdt_new_node<lowered_type_node>(e, LT_INTEGER);
    case ty::cursor:
        return pdt_new_node<lowered_type_node>(e, LT_CURSOR);
    case ty::date: {
        auto *t = pdt_new_node<lowered_type_node>(e, LT_DATE);
        t->part = pdt_new_node<lowered_type_node>(e, LT_DATE_PART);
        return t;
    }
    case ty::number: {
        auto *t = pdt_new_node<lowered_type_node>(e, LT_NUMBER);
        t->first = first;
        t->second = second;
        return t;
    }
    case ty::character: {
        // The external code of a blank-padded text is CHAR's, else VARCHAR2's.
        auto *t = pdt_new_node<lowered_type_node>(e, LT_CHARACTER);
        t->first = first;
        t->second = second;
        return t;
    }
    case ty::table: {
        if (!table)
            fail(e, TYPE_KIND);
        auto *t = pdt_new_node<lowered_type_node>(e, LT_TABLE);
        if (table->record) {
            // A record element: its fields, its record registered once.
            const record_type *r = table->record;
            auto found = e->record_positions.find(r);
            if (found == e->record_positions.end()) {
                auto *d = pdt_new_node<record_descriptor_node>(e);
                d->fields = pdt_lower_record_fields(e, *r);
                e->record_types.push_back(d);
                found = e->record_positions.emplace(r, static_cast<uint32_t>(e->record_types.size())).first;
            }
            if (found->second == 0 || found->second > e->record_types.size() ||
                e->record_types[found->second - 1]->kind != CN_RECORD_DESCRIPTOR)
                fail(e, RECORD_POSITION);
            t->list = e->record_types[found->second - 1]->fields;
        } else {
            auto *element = pdt_new_node<frame_slot_node>(e);
            element->lowered = pdt_new_node<lowered_item_node>(e);
            const bool text = table->type == ty::character;
            element->lowered->type =
                pdt_lower_type(e, table->type, text ? (table->padded ? 96 : 1) : table->precision,
                               text ? static_cast<int32_t>(table->max_length) : table->scale, nullptr, false);
            t->list = {element};
        }
        return t;
    }
    }
    fail(e, TYPE_KIND);
}

lowered_type_node *pdt_type_node(emit_t *e, const item *it)
{
    const bool text = it->type == ty::character;
    return pdt_lower_type(e, it->type, text ? (it->padded ? 96 : 1) : it->precision,
                          text ? static_cast<int32_t>(it->max_length) : it->scale, it->table,
                          it->where == home::cursor && it->type == ty::none);
}

lowered_item_node *pdt_value_descriptor(emit_t *e, const item *it, int)
{
    auto *l = pdt_new_node<lowered_item_node>(e);
    l->number = it->debug_object;
    l->type = pdt_type_node(e, it);
    return l;
}

lowered_item_node *pdt_lower_item(emit_t *e, const item *it, bool)
{
    return pdt_value_descriptor(e, it, 0);
}

uint32_t pdt_external_type_code(const lowered_type_node *t)
{
    // The database call interface knows a text as VARCHAR2 whether or not it is padded.
    switch (t ? t->kind : 0) {
    case LT_CHARACTER: return 1;
    case LT_NUMBER: return 2;
    case LT_DATE: return 12;
    default: return 3;
    }
}

std::vector<frame_slot_node *> pdt_lower_item_list(emit_t *e, const std::vector<const item *> &items)
{
    std::vector<frame_slot_node *> slots = pdt_frame_slots(e, items);
    for (frame_slot_node *s : slots) {
        if (!s->lowered)
            s->lowered = pdt_lower_item(e, s->it, false);
        s->debug_object = s->it->debug_object;
    }
    return slots;
}

std::vector<frame_slot_node *> pdt_lower_record_fields(emit_t *e, const record_type &type)
{
    std::vector<frame_slot_node *> out;
    for (const record_field &f : type.fields) {
        auto *s = pdt_new_node<frame_slot_node>(e);
        s->lowered = pdt_new_node<lowered_item_node>(e);
        const bool text = f.type == ty::character;
        s->lowered->type = pdt_lower_type(e, f.type, text ? (f.padded ? 96 : 1) : f.precision,
                                          text ? static_cast<int32_t>(f.max_length) : f.scale, f.table, false);
        out.push_back(s);
    }
    return out;
}

uint32_t pdt_signature_code(const lowered_type_node *t)
{
    if (!t)
        return 3;
    switch (t->kind) {
    case LT_CHARACTER:
        return static_cast<uint32_t>(t->first);
    case LT_NUMBER:
        return 2;
    case LT_TABLE:
        return 251;
    case LT_DATE:
        return 12;
    case LT_CURSOR:
        return 102;
    default:
        return 3;
    }
}

void pdt_lower_subprogram(emit_t *e, frame &f)
{
    if (f.number >= e->frames.size())
        fail(e, NOT_A_FRAME);
    auto *l = pdt_new_node<lowered_frame_node>(e);
    e->lowered = l;
    l->number = static_cast<uint16_t>(f.number);
    l->frame = f.number;
    l->debug_entry = f.debug_entry;
    // The entry descriptor: the arguments a caller hands over (a function's result last), the
    // parameter count (the result among them, so a function without parameters still answers
    // one value to a caller over a link), and the entry's name, which STANDARD's built-in
    // entries go without.
    std::vector<const item *> arguments(f.parameters.begin(), f.parameters.end());
    if (f.result)
        arguments.push_back(f.result);
    l->entry = pdt_entry_block_constant(e, arguments, static_cast<uint16_t>(arguments.size()));
    auto *block = static_cast<parameter_block_node *>(l->entry->entry);
    for (frame_slot_node *s : block->first)
        if (!s->lowered)
            s->lowered = pdt_lower_item(e, s->it, false);
    if (!compiling_standard(e)) {
        auto *name = pdt_new_node<entry_name_node>(e);
        name->name = f.name;
        block->further = name;
    }
    l->slots = pdt_lower_item_list(e, std::vector<const item *>(f.items.begin(), f.items.end()));
    if (f.depth > 0 && static_cast<uint16_t>(f.depth) > e->greatest_depth)
        e->greatest_depth = static_cast<uint16_t>(f.depth);
    if (!f.first_block.empty()) {
        auto place = f.statements.begin();
        if (place != f.statements.end() && place->kind == statement::block_start)
            ++place;
        f.statements.insert(place, f.first_block.begin(), f.first_block.end());
        f.first_block.clear();
    }
    for (uint32_t s = 0; s < f.statements.size(); ++s)
        pdt_emit_stmt(e, f.number, s);
    // One entry per choice of each handler, innermost first.
    for (const handler &h : f.handlers) {
        auto *x = pdt_new_node<handler_entry_node>(e);
        x->unit = h.unit;
        x->error = h.error;
        x->exception = h.exception;
        x->number = h.number;
        x->handler = h.code;
        x->first = h.first;
        x->after = h.end;
        l->handlers.push_back(x);
    }
    e->lowered_frames.push_back(l);
}

namespace {

// The places of an external cursor's state: its context (a descriptor of this unit's, or no
// text when the query lies in another unit's body), its record and its pointer.
bool cursor_context(const item *it)
{
    return it->where == home::constant && it->literal == 0;
}
bool cursor_record(const item *it)
{
    return it->where == home::external && it->type == ty::none && it->size == PMC_CURSOR_RECORD;
}
bool cursor_pointer(const item *it)
{
    return it->where == home::external && it->type == ty::none && !cursor_record(it);
}

// The column count of a context's cursor descriptor, which must have been written as one.
uint32_t cursor_defines(emit_t *e, const item *context)
{
    pdt_generation_state *g = e->gen;
    if (context->cursor > g->cursors.size() || context->offset < 0 ||
        g->cursors[context->cursor - 1].offset != context->offset)
        fail(e, NOT_A_CURSOR_DESCRIPTOR);
    return g->cursors[context->cursor - 1].defines;
}

} // namespace

void pdt_lower_frame_items(emit_t *e, const std::vector<item *> &items)
{
    pdt_generation_state *g = e->gen;
    for (size_t i = 0; i < items.size(); ++i) {
        const item *it = items[i];
        if (cursor_context(it))
            continue;   // lowered before its pointer and record, below
        if (cursor_pointer(it) && i + 2 < items.size() && cursor_context(items[i + 2])) {
            const item *context = items[i + 2];
            const explicit_cursor *x = nullptr;
            for (const auto &known : g->spec_cursors)
                if (known.second->text == context)
                    x = known.second;
            if (!x)
                fail(e, NOT_A_CURSOR_DESCRIPTOR);
            std::vector<frame_slot_node *> row;
            std::vector<const item *> cells(x->defines.begin(), x->defines.end());
            // A locking cursor's row identifier is the row's last column.
            if (x->row_identifier)
                cells.push_back(x->row_identifier);
            for (const item *define : cells) {
                auto *s = pdt_new_node<frame_slot_node>(e);
                s->it = define;
                s->lowered = pdt_lower_item(e, define, true);
                row.push_back(s);
            }
            // A query rebuilt here is a cursor descriptor of this unit's; once it defines more
            // than one column (a unit that only opens or closes the cursor defines none), it
            // defines one per row cell, which its fetches store from.
            const uint32_t defines = context->cursor ? cursor_defines(e, context) : 0;
            if (defines > 1) {
                if (defines != row.size())
                    fail(e, DEFINE_COUNT);
                e->cursor_define_links.push_back(std::move(row));
            }
        }
        if (cursor_pointer(it) || cursor_record(it) || it->type == ty::table || it->type == ty::cursor)
            e->external_items.push_back(pdt_lower_item(e, it, true));
    }
}
