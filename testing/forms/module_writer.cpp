// The test module writer: pieces in memory, the header through the runtime's header writer.
#include "module_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "sif.h"

// Builds a form module file in memory as a set of byte vectors, the pieces, and serialises them
// behind a header. Everything is append-only: the append methods return the offset where the new
// bytes begin, and put_word later patches words inside space already reserved. Records name each
// other by piece and offset rather than by pointer, so a vector may reallocate at any append.
// form() lays down the form record first, then its dependents, and finishes with code_chains(),
// which relies on the item offsets collected on the way. bytes() and write() leave the pieces
// unchanged and can be called repeatedly. The constructor supplies piece 0, which form() leaves as
// it is.
module_writer::module_writer() { pieces.resize(1); }

// The returned number is the index into pieces and becomes the low byte of references, so it has
// to stay below 256 for reference() to keep it apart from the offset.
uint32_t module_writer::add_piece()
{
    pieces.emplace_back();
    return uint32_t(pieces.size() - 1);
}

// Returns the size before the insertion, which is the offset of the first new byte. An offset must
// fit in 24 bits, because reference() shifts it left by 8. An unknown piece throws
// std::out_of_range. The source bytes must not lie inside the same piece, since the insertion may
// move that vector's storage.
uint32_t module_writer::append(uint32_t piece, const void *bytes, size_t count)
{
    auto &p = pieces.at(piece);
    const uint32_t offset = uint32_t(p.size());
    const auto *b = static_cast<const unsigned char *>(bytes);
    p.insert(p.end(), b, b + count);
    return offset;
}

// Reserves a zeroed record for put_word to fill, so a field that is not written reads as a zero
// word, the value used for a reference to nothing. A count of 0 adds no bytes and returns the
// current end of the piece.
uint32_t module_writer::append_zeros(uint32_t piece, size_t count)
{
    std::vector<unsigned char> zeros(count);
    return append(piece, zeros.data(), count);
}

uint32_t module_writer::append_text(uint32_t piece, const std::string &text)
{
    // The extra byte is the terminating NUL, so an empty text still takes one byte and gets an
    // offset of its own.
    return append(piece, text.c_str(), text.size() + 1);
}

// Overwrites four existing bytes and never grows the piece; at() throws if the word reaches past
// the end, so space has to be appended first.
void module_writer::put_word(uint32_t piece, uint32_t offset, uint32_t value)
{
    auto &p = pieces.at(piece);
    // The least significant byte goes first whatever the host's byte order: 0x00000102 is stored
    // as 02 01 00 00.
    for (int i = 0; i < 4; ++i) p.at(offset + i) = static_cast<unsigned char>(value >> (8 * i));
}

// The record argument is the form record's offset in piece 1, and it must already be reserved,
// because the first element of each chain is linked from a word inside it. Item binds are resolved
// through item_records, so the blocks have to be built before this runs.
void module_writer::code_chains(const form_desc &desc, uint32_t record)
{
    // The bind table: blocks of at most 585 seven-word rows {target, kind, datatype, maximum,
    // access, number, value record}, each block {cumulative count, rows, highest, next}.
    uint32_t previous_block = 0, cumulative = 0;
    // Carried across the blocks, so a block's highest covers its own rows and those of the blocks
    // before it. It starts at 0, so negative numbers do not lower it.
    int32_t highest = 0;
    for (size_t first = 0; first < desc.binds.size(); first += 585) {
        // The last block takes the remainder: 600 binds give blocks of 585 and 15 rows, with
        // cumulative counts of 585 and 600.
        const size_t count = std::min<size_t>(585, desc.binds.size() - first);
        // The rows of a block are reserved in one piece, 28 bytes each, so row k can be found by
        // arithmetic. Texts appended while they are filled go to piece 2 and do not break up the
        // run.
        const uint32_t rows = append_zeros(1, 28 * count);
        for (size_t k = 0; k < count; ++k) {
            const form_bind_desc &b = desc.binds[first + k];
            const uint32_t at = rows + 28 * uint32_t(k);
            uint32_t target = 0;
            if (b.kind == 0) {
                const auto found = item_records.find(b.target);
                // An item name that no block defined gives a zero target instead of an error.
                target = found == item_records.end() ? 0 : reference(1, found->second);
            } else if (b.kind == 2) {
                // The target text must begin with a decimal number; std::stoul throws
                // std::invalid_argument if it does not.
                target = uint32_t(std::stoul(b.target));
            } else {
                // Unlike the optional texts in form(), an empty target here still gets a
                // reference, to an empty string.
                target = reference(2, append_text(2, b.target));
            }
            put_word(1, at, target);
            put_word(1, at + 4, uint32_t(b.kind));
            put_word(1, at + 8, b.datatype);
            put_word(1, at + 12, b.maximum);
            put_word(1, at + 16, b.access);
            put_word(1, at + 20, uint32_t(b.number));
            highest = std::max(highest, b.number);
        }
        cumulative += uint32_t(count);
        const uint32_t block = append_zeros(1, 16);
        put_word(1, block, cumulative);
        put_word(1, block + 4, reference(1, rows));
        put_word(1, block + 8, uint32_t(highest));
        // Offset 0 can stand for "no previous block" because the block's rows always precede it in
        // piece 1. The first block is linked from the form record, later ones from word 3 of their
        // predecessor; the last block's next word stays zero and ends the chain.
        put_word(1, previous_block ? previous_block + 12 : record + 0x54, reference(1, block));
        previous_block = block;
    }
    // Attached libraries: a chain of four-word records {first unit, file name, library name, next}.
    uint32_t previous_library = 0;
    for (const auto &[file, library] : desc.libraries) {
        const uint32_t at = append_zeros(1, 16);
        put_word(1, at + 4, reference(2, append_text(2, file)));
        put_word(1, at + 8, reference(2, append_text(2, library)));
        // Each library is linked from word 3 of the one before it, which keeps the chain in the
        // order of the description.
        put_word(1, previous_library ? previous_library + 12 : record + 0x94, reference(1, at));
        previous_library = at;
    }
    // Program units: a chain of four-word records {next, name, spare, information}, the
    // information {spare, encoded image, unit}.
    uint32_t previous_unit = 0;
    for (const form_unit_desc &u : desc.units) {
        // Only the image's offset is recorded, in the information record; its byte count is not
        // stored beside it.
        const uint32_t image = append(2, u.code.data(), u.code.size());
        const uint32_t info = append_zeros(1, 12);
        put_word(1, info + 4, reference(2, image));
        const uint32_t at = append_zeros(1, 16);
        put_word(1, at + 4, reference(2, append_text(2, u.name)));
        put_word(1, at + 12, reference(1, info));
        // The next link is word 0 of a unit record, so the predecessor's own offset is the address
        // to patch, with no addition as for binds and libraries.
        put_word(1, previous_unit ? previous_unit : record + 0x34, reference(1, at));
        previous_unit = at;
    }
}

// Makes sure pieces 1 and 2 exist, then appends the whole form to them. Bytes already there are
// kept, so a second call adds another form after the first, while item_records then describes only
// the latest one. Lists are written by appending their records, remembering the offsets and
// linking them afterwards.
module_writer &module_writer::form(const form_desc &desc)
{
    while (pieces.size() < 3) add_piece();
    item_records.clear();
    // Being reserved before the other records, it guarantees that none of them sits at offset 0 of
    // piece 1. The code below depends on this where a zero offset means "none yet", as with
    // previous and array.
    const uint32_t record = append_zeros(1, 0xB0);
    const uint32_t instance = append_zeros(1, 0x40);
    put_word(1, record + 0x00, reference(1, instance));
    put_word(1, record + 0x04, reference(2, append_text(2, desc.name)));
    put_word(1, record + 0x5C, desc.validation_unit);
    put_word(1, record + 0x64, desc.menu_type);
    const std::string *menu_names[] = {&desc.menu_module, &desc.menu_start, &desc.menu_group};
    // The three names go to words 0x14, 0x1C and 0x24, eight bytes apart. An empty name leaves its
    // word zero.
    for (uint32_t i = 0; i < 3; ++i)
        if (!menu_names[i]->empty()) put_word(1, record + 0x14 + 8 * i, reference(2, append_text(2, *menu_names[i])));
    put_word(1, instance + 0x08, 2);
    if (!desc.user_triggers.empty()) {
        uint32_t first = 0;
        for (size_t i = 0; i < desc.user_triggers.size(); ++i) {
            char slot[31] = {};
            // Names are fixed 31-byte slots, not packed strings: snprintf cuts a longer name to 30
            // characters plus the NUL, and the unused tail stays zero.
            std::snprintf(slot, sizeof slot, "%s", desc.user_triggers[i].c_str());
            const uint32_t at = append(2, slot, sizeof slot);
            // One reference serves the whole array, which works because nothing else is appended
            // to piece 2 within this loop. The third name, for example, lies at first + 62.
            if (i == 0) first = at;
        }
        put_word(1, record + 0x74, reference(2, first));
        put_word(1, record + 0x78, uint32_t(desc.user_triggers.size()));
    }
    if (!desc.charset.empty()) put_word(1, record + 0x9C, reference(2, append_text(2, desc.charset)));
    // Trigger lists: a ring of seven-word holders in piece 1, trigger records of seven words.
    std::vector<uint32_t> holders;
    for (const form_trigger_list_desc &list : desc.trigger_lists) {
        std::vector<uint32_t> triggers;
        for (const form_trigger_desc &t : list.triggers) {
            const uint32_t at = append_zeros(1, 28);
            put_word(1, at, reference(2, append_text(2, "trigger")));
            put_word(1, at + 4, reference(2, append_text(2, t.body)));
            put_word(1, at + 12, uint32_t(t.kind));
            put_word(1, at + 16, t.flags);
            // Compiled code: a code record {last exception, encoded image, unit} from word 6.
            if (!t.code.empty()) {
                // The image goes to piece 2 while the code record that names it goes to piece 1. A
                // trigger without code keeps word 6 at zero.
                const uint32_t image = append(2, t.code.data(), t.code.size());
                const uint32_t code = append_zeros(1, 12);
                put_word(1, code + 4, reference(2, image));
                put_word(1, at + 24, reference(1, code));
            }
            // Old-style steps: a chain of seven-word records (next, flags, statement, failure
            // message, label, success label, failure label) from word 2 of the trigger.
            uint32_t previous = 0;
            for (const form_step_desc &step : t.steps) {
                const uint32_t s = append_zeros(1, 28);
                // An empty text becomes a zero word rather than a reference to an empty string, so
                // an absent label can be told from a present one.
                const auto text = [&](const std::string &v) { return v.empty() ? 0u : reference(2, append_text(2, v)); };
                put_word(1, s + 4, step.flags);
                put_word(1, s + 8, text(step.statement));
                put_word(1, s + 12, text(step.failure_message));
                put_word(1, s + 16, text(step.label));
                put_word(1, s + 20, text(step.success_label));
                put_word(1, s + 24, text(step.failure_label));
                // The first step hangs from word 2 of the trigger, later ones from word 0 of the
                // step before. The last step's word 0 stays zero and ends the chain.
                put_word(1, previous ? previous : at + 8, reference(1, s));
                previous = s;
            }
            triggers.push_back(at);
        }
        // Trigger records are interleaved with their code and step records, so they are not evenly
        // spaced. This array of references, built once all of them exist, makes them reachable by
        // index. For a list without triggers it takes no bytes; the holder still gets a reference,
        // with a count of 0.
        const uint32_t array = append_zeros(1, 4 * triggers.size());
        for (size_t i = 0; i < triggers.size(); ++i) put_word(1, array + 4 * uint32_t(i), reference(1, triggers[i]));
        const uint32_t holder = append_zeros(1, 28);
        // Both names stay zero for a list of the form itself, and the item name stays zero for a
        // block's list.
        if (!list.block.empty()) put_word(1, holder + 4, reference(2, append_text(2, list.block)));
        if (!list.item.empty()) put_word(1, holder + 8, reference(2, append_text(2, list.item)));
        put_word(1, holder + 16, reference(1, array));
        put_word(1, holder + 20, uint32_t(triggers.size()));
        holders.push_back(holder);
    }
    // The modulo closes the ring: three holders link 0 to 1, 1 to 2 and 2 back to 0, and a single
    // holder points to itself. A reader must stop on meeting the first holder again, since no link
    // is zero.
    for (size_t i = 0; i < holders.size(); ++i)
        put_word(1, holders[i], reference(1, holders[(i + 1) % holders.size()]));
    if (!holders.empty()) put_word(1, record + 0xA4, reference(1, holders[0]));
    // Blocks in a ring of 16-word records, each with its ring of 12-word item records and its
    // chain of 5-word relation records; canvases in a chain of 10-word records, windows in a chain
    // of 8-word records.
    const auto text_or_nothing = [&](const std::string &t) { return t.empty() ? 0u : reference(2, append_text(2, t)); };
    std::vector<uint32_t> blocks;
    for (const form_block_desc &b : desc.blocks) {
        std::vector<uint32_t> items;
        for (const form_item_desc &i : b.items) {
            // Reserves 0x38 bytes, fourteen words, the last of which holds the display height.
            // Word 0 is left for the ring link, written once all items of the block have offsets.
            const uint32_t at = append_zeros(1, 0x38);
            // Recorded for code_chains(), which turns "BLOCK.ITEM" bind targets into references.
            // If two items share the same full name, the later one replaces the earlier in the
            // map, though both records stay in the ring.
            item_records[b.name + "." + i.name] = at;
            put_word(1, at + 0x04, text_or_nothing(i.name));
            put_word(1, at + 0x08, i.datatype);
            put_word(1, at + 0x0C, i.flags);
            put_word(1, at + 0x10, i.width);
            put_word(1, at + 0x14, text_or_nothing(i.column));
            put_word(1, at + 0x18, text_or_nothing(i.canvas));
            put_word(1, at + 0x1C, text_or_nothing(i.mask));
            put_word(1, at + 0x20, text_or_nothing(i.hint));
            put_word(1, at + 0x24, i.x);
            put_word(1, at + 0x28, i.y);
            put_word(1, at + 0x30, i.display_width);
            put_word(1, at + 0x34, i.display_height);
            // An item with default type settings gets no type record, and its word at 0x2C stays
            // zero.
            if (i.has_type_part()) {
                uint32_t array = 0;
                if (!i.elements.empty()) {
                    // The elements lie back to back, 0x1C bytes apart, so the type record needs
                    // just the array's start and the count. Their texts go to piece 2 and do not
                    // disturb the spacing.
                    array = append_zeros(1, 0x1C * i.elements.size());
                    for (size_t k = 0; k < i.elements.size(); ++k) {
                        const form_item_desc::element &e = i.elements[k];
                        const uint32_t e_at = array + uint32_t(k) * 0x1C;
                        put_word(1, e_at + 0x00, text_or_nothing(e.name));
                        put_word(1, e_at + 0x04, text_or_nothing(e.label));
                        put_word(1, e_at + 0x08, text_or_nothing(e.value));
                        put_word(1, e_at + 0x0C, e.x);
                        put_word(1, e_at + 0x10, e.y);
                        put_word(1, e_at + 0x14, e.width);
                        put_word(1, e_at + 0x18, e.height);
                    }
                }
                const uint32_t type = append_zeros(1, 0x30);
                put_word(1, type + 0x00, i.kind);
                put_word(1, type + 0x04, text_or_nothing(i.initial));
                put_word(1, type + 0x08, text_or_nothing(i.label));
                put_word(1, type + 0x0C, i.type_flags);
                put_word(1, type + 0x10, i.mnemonic);
                // The signed value keeps its bit pattern, so -1 is stored as 0xFFFFFFFF and cannot
                // be confused with element 0.
                put_word(1, type + 0x14, uint32_t(i.other_index));
                put_word(1, type + 0x18, uint32_t(i.elements.size()));
                put_word(1, type + 0x1C, array ? reference(1, array) : 0);
                put_word(1, type + 0x20, text_or_nothing(i.range_low));
                put_word(1, type + 0x24, text_or_nothing(i.range_high));
                put_word(1, type + 0x28, i.case_restriction);
                put_word(1, type + 0x2C, i.query_length);
                put_word(1, at + 0x2C, reference(1, type));
            }
            items.push_back(at);
        }
        // Items form a ring through word 0, so a lone item refers to itself. With no items the
        // loop does not run and the modulo by zero is not reached.
        for (size_t k = 0; k < items.size(); ++k) put_word(1, items[k], reference(1, items[(k + 1) % items.size()]));
        // The block's record does not exist yet, so the reference to its first relation is held
        // here until the record is appended. It stays 0 when there are no relations.
        uint32_t first_relation = 0, *link = &first_relation;
        std::vector<uint32_t> relations;
        for (const form_relation_desc &r : b.relations) {
            const uint32_t at = append_zeros(1, 0x14);
            put_word(1, at + 0x04, text_or_nothing(r.name));
            put_word(1, at + 0x08, text_or_nothing(r.detail));
            put_word(1, at + 0x0C, r.deletion_mode);
            put_word(1, at + 0x10, r.flags);
            relations.push_back(at);
        }
        // Relations form an open chain, unlike items: the last one keeps a zero next word. Writing
        // the test as k + 1 < size() avoids the unsigned wrap that size() - 1 would give on an
        // empty list.
        for (size_t k = 0; k + 1 < relations.size(); ++k) put_word(1, relations[k], reference(1, relations[k + 1]));
        if (!relations.empty()) *link = reference(1, relations[0]);
        const uint32_t at = append_zeros(1, 0x40);
        put_word(1, at + 0x04, text_or_nothing(b.name));
        put_word(1, at + 0x08, b.marks);
        if (!items.empty()) put_word(1, at + 0x0C, reference(1, items[0]));
        put_word(1, at + 0x10, text_or_nothing(b.table));
        put_word(1, at + 0x14, b.records_displayed);
        put_word(1, at + 0x18, b.records_buffered);
        put_word(1, at + 0x1C, b.navigation_style);
        put_word(1, at + 0x20, b.key_mode);
        put_word(1, at + 0x24, text_or_nothing(b.default_where));
        put_word(1, at + 0x28, text_or_nothing(b.order_by));
        put_word(1, at + 0x2C, first_relation);
        put_word(1, at + 0x30, text_or_nothing(b.next_navigation));
        put_word(1, at + 0x34, text_or_nothing(b.previous_navigation));
        // Bit 0x08 is taken from the presence of a scroll bar, not from the description. Flags of
        // 0x18 are stored as 0x10 without a bar and as 0x18 with one, so the bit and the reference
        // at 0x3C agree.
        put_word(1, at + 0x38, b.flags & ~0x08u);
        if (b.scroll_bar_window) {
            const uint32_t bar = append_zeros(1, 0x18);
            // The order of this array is the layout of the bar record: window, x, y, width,
            // height, orientation, one word each.
            const uint32_t words[] = {b.scroll_bar_window, b.scroll_bar_x,      b.scroll_bar_y,
                                      b.scroll_bar_width,  b.scroll_bar_height, b.scroll_bar_horizontal};
            for (uint32_t k = 0; k < 6; ++k) put_word(1, bar + 4 * k, words[k]);
            put_word(1, at + 0x38, (b.flags & ~0x08u) | 0x08);
            put_word(1, at + 0x3C, reference(1, bar));
        }
        blocks.push_back(at);
    }
    // Blocks are joined in a ring in the order of the description, and the form record names the
    // first of them. An empty list leaves the form's word at zero.
    for (size_t k = 0; k < blocks.size(); ++k) put_word(1, blocks[k], reference(1, blocks[(k + 1) % blocks.size()]));
    if (!blocks.empty()) put_word(1, record + 0x38, reference(1, blocks[0]));
    std::vector<uint32_t> canvases;
    for (const form_canvas_desc &v : desc.canvases) {
        const uint32_t at = append_zeros(1, 0x28);
        put_word(1, at + 0x04, text_or_nothing(v.name));
        put_word(1, at + 0x08, v.flags);
        put_word(1, at + 0x0C, v.width);
        put_word(1, at + 0x10, v.height);
        // The window is stored as the plain number from the description, not as a reference to a
        // window record, so it is not checked against desc.windows.
        put_word(1, at + 0x14, v.window);
        put_word(1, at + 0x18, v.x);
        put_word(1, at + 0x1C, v.y);
        put_word(1, at + 0x20, v.view_width);
        put_word(1, at + 0x24, v.view_height);
        canvases.push_back(at);
    }
    std::vector<uint32_t> windows;
    for (const form_window_desc &w : desc.windows) {
        const uint32_t at = append_zeros(1, 0x20);
        put_word(1, at + 0x04, text_or_nothing(w.name));
        put_word(1, at + 0x08, text_or_nothing(w.title));
        put_word(1, at + 0x0C, w.flags);
        put_word(1, at + 0x10, w.x);
        put_word(1, at + 0x14, w.y);
        put_word(1, at + 0x18, w.width);
        put_word(1, at + 0x1C, w.height);
        windows.push_back(at);
    }
    // Windows and canvases are open chains through word 0; the last record's link keeps the zero
    // it was reserved with.
    for (size_t k = 0; k + 1 < windows.size(); ++k) put_word(1, windows[k], reference(1, windows[k + 1]));
    if (!windows.empty()) put_word(1, record + 0x3C, reference(1, windows[0]));
    for (size_t k = 0; k + 1 < canvases.size(); ++k) put_word(1, canvases[k], reference(1, canvases[k + 1]));
    if (!canvases.empty()) put_word(1, record + 0x40, reference(1, canvases[0]));
    // Alerts in a chain of 9-word records at form word 0x44.
    std::vector<uint32_t> alerts;
    for (const form_alert_desc &a : desc.alerts) {
        const uint32_t at = append_zeros(1, 0x24);
        put_word(1, at + 0x04, text_or_nothing(a.name));
        put_word(1, at + 0x08, a.identifier);
        put_word(1, at + 0x0C, text_or_nothing(a.title));
        put_word(1, at + 0x10, text_or_nothing(a.button1));
        put_word(1, at + 0x14, text_or_nothing(a.button2));
        put_word(1, at + 0x18, text_or_nothing(a.button3));
        put_word(1, at + 0x1C, a.flags);
        put_word(1, at + 0x20, text_or_nothing(a.message));
        alerts.push_back(at);
    }
    // Same open chain as for windows, so the alerts keep the order of the description.
    for (size_t k = 0; k + 1 < alerts.size(); ++k) put_word(1, alerts[k], reference(1, alerts[k + 1]));
    if (!alerts.empty()) put_word(1, record + 0x44, reference(1, alerts[0]));
    // The colour table at form word 0x68 (a count, then 6-word colour records) and the font
    // table at form word 0x70 (a count, then 12-word font records).
    if (!desc.colours.empty()) {
        // The table is one contiguous run: the count word, then 24 bytes per colour. Colour k
        // begins at 4 + 24 * k, so the second begins at byte 28. Keeping the order matters because
        // visual attributes name colours by number.
        const uint32_t at = append_zeros(1, 4 + 24 * desc.colours.size());
        put_word(1, at, uint32_t(desc.colours.size()));
        for (size_t k = 0; k < desc.colours.size(); ++k) {
            const form_colour_desc &colour = desc.colours[k];
            put_word(1, at + 4 + 24 * uint32_t(k), 0x2);
            // Two 16-bit components share a word, red in the low half and green in the high half:
            // red 0x1234 with green 0xABCD gives 0xABCD1234. Green is widened before the shift so
            // that it is not done in signed int. Blue has the low half of the next word.
            put_word(1, at + 4 + 24 * uint32_t(k) + 8, uint32_t(colour.red) | uint32_t(colour.green) << 16);
            put_word(1, at + 4 + 24 * uint32_t(k) + 12, colour.blue);
        }
        put_word(1, record + 0x68, reference(1, at));
    }
    if (!desc.fonts.empty()) {
        std::vector<uint32_t> faces;
        // Holds one face reference for each font, in the same order, with 0 for an empty face; the
        // fill loop below matches them by index.
        for (const form_font_desc &f : desc.fonts) faces.push_back(text_or_nothing(f.face));
        const uint32_t at = append_zeros(1, 4 + 48 * desc.fonts.size());
        put_word(1, at, uint32_t(desc.fonts.size()));
        for (size_t k = 0; k < desc.fonts.size(); ++k) {
            // Skips the count word, then 48 bytes per font, so the second record begins at byte 52
            // of the table.
            const uint32_t r = at + 4 + 48 * uint32_t(k);
            put_word(1, r, 0x2 | 0x4 | 0x10);
            put_word(1, r + 8, faces[k]);
            put_word(1, r + 12, uint32_t(desc.fonts[k].size));
            put_word(1, r + 20, uint32_t(desc.fonts[k].weight));
        }
        put_word(1, record + 0x70, reference(1, at));
    }
    // The visual attributes at form word 0x7C: a count, then 18-word definitions (a word the
    // runtime's cache takes, the name, the logical attribute's name, foreground, background,
    // pattern, the font's face, size, style, weight and spacing, the flags).
    if (!desc.visual_attributes.empty()) {
        std::vector<std::array<uint32_t, 3>> texts;
        for (const form_visual_attribute_desc &v : desc.visual_attributes)
            texts.push_back({text_or_nothing(v.name), text_or_nothing(v.logical), text_or_nothing(v.font)});
        const uint32_t at = append_zeros(1, 4 + 72 * desc.visual_attributes.size());
        put_word(1, at, uint32_t(desc.visual_attributes.size()));
        for (size_t k = 0; k < desc.visual_attributes.size(); ++k) {
            const form_visual_attribute_desc &v = desc.visual_attributes[k];
            const uint32_t r = at + 4 + 72 * uint32_t(k);
            // These eleven values fill words 1 to 11 of a definition in this order, so moving an
            // entry changes the stored layout. Negative sizes, styles, weights and spacings keep
            // their two's complement bits.
            const uint32_t words[] = {texts[k][0],       texts[k][1],        v.foreground,        v.background,
                                      v.pattern,         texts[k][2],        uint32_t(v.size),    uint32_t(v.style),
                                      uint32_t(v.weight), uint32_t(v.spacing), v.flags};
            // The extra 4 steps over word 0, which stays zero, as do words 12 to 17 of the 18
            // reserved.
            for (size_t w = 0; w < std::size(words); ++w) put_word(1, r + 4 + 4 * uint32_t(w), words[w]);
        }
        put_word(1, record + 0x7C, reference(1, at));
    }
    // Editors in a chain of 15-word records at form word 0x48.
    std::vector<uint32_t> editors;
    for (const form_editor_desc &e : desc.editors) {
        const uint32_t at = append_zeros(1, 0x3C);
        put_word(1, at + 0x08, text_or_nothing(e.name));
        put_word(1, at + 0x0C, text_or_nothing(e.title));
        editors.push_back(at);
    }
    // Editors are linked through word 1, not word 0 as most other chains here are; word 0 stays
    // zero.
    for (size_t k = 0; k + 1 < editors.size(); ++k) put_word(1, editors[k] + 4, reference(1, editors[k + 1]));
    if (!editors.empty()) put_word(1, record + 0x48, reference(1, editors[0]));
    // Lists of values in a chain of 12-word records, each with its chain of 5-word mappings.
    std::vector<uint32_t> lovs;
    for (const form_lov_desc &l : desc.lovs) {
        std::vector<uint32_t> maps;
        for (const form_lov_desc::mapping &m : l.mappings) {
            const uint32_t at = append_zeros(1, 0x14);
            put_word(1, at + 0x04, text_or_nothing(m.column));
            put_word(1, at + 0x08, m.width);
            put_word(1, at + 0x0C, text_or_nothing(m.title));
            put_word(1, at + 0x10, text_or_nothing(m.target));
            maps.push_back(at);
        }
        for (size_t k = 0; k + 1 < maps.size(); ++k) put_word(1, maps[k], reference(1, maps[k + 1]));
        // The mappings are appended and linked before their list's record, which then needs just
        // the reference to the first one. A list without mappings keeps a zero word at 0x2C.
        const uint32_t at = append_zeros(1, 0x30);
        put_word(1, at + 0x04, text_or_nothing(l.name));
        put_word(1, at + 0x08, text_or_nothing(l.title));
        put_word(1, at + 0x0C, l.flags);
        put_word(1, at + 0x10, text_or_nothing(l.group));
        put_word(1, at + 0x14, text_or_nothing(l.query));
        put_word(1, at + 0x18, l.x);
        put_word(1, at + 0x1C, l.y);
        put_word(1, at + 0x20, l.width);
        put_word(1, at + 0x24, l.height);
        put_word(1, at + 0x28, text_or_nothing(l.item));
        if (!maps.empty()) put_word(1, at + 0x2C, reference(1, maps[0]));
        lovs.push_back(at);
    }
    for (size_t k = 0; k + 1 < lovs.size(); ++k) put_word(1, lovs[k], reference(1, lovs[k + 1]));
    if (!lovs.empty()) put_word(1, record + 0x4C, reference(1, lovs[0]));
    // Parameters: name, name length, datatype, maximum, default value, next, set cell.
    uint32_t link_piece = 1, link_offset = record + 0x50;
    for (const form_parameter_desc &p : desc.parameters) {
        // The name is stored without a terminating NUL, unlike the other texts, so a reader must
        // use the length kept in word 1.
        const uint32_t name = append(2, p.name.data(), p.name.size());
        // Each parameter owns a separate zeroed word, which its record names from word 6.
        const uint32_t set = append_zeros(1, 4);
        const uint32_t at = append_zeros(1, 28);
        put_word(1, at, reference(2, name));
        put_word(1, at + 4, uint32_t(p.name.size()));
        put_word(1, at + 8, p.datatype);
        put_word(1, at + 12, p.maximum);
        put_word(1, at + 24, reference(1, set));
        put_word(link_piece, link_offset, reference(1, at));
        // The link position moves to the next field of the record just written, so the following
        // parameter is patched in there. The word before it, the default value at 16, is left
        // zero.
        link_offset = at + 20;
    }
    // Must come after the block loop: with item_records still empty, the item binds would all get
    // a zero target.
    code_chains(desc, record);
    return *this;
}

// Assembles the file image, with the pieces following the header in order and no padding between
// them, so their boundaries can be found only from the sizes in the header. Returns an empty
// vector if the temporary file cannot be created or read back in full.
std::vector<unsigned char> module_writer::bytes(uint32_t type, uint32_t version) const
{
    sif_header header;
    sif_header_init(&header, type, version);
    // By default piece 0 is not counted, so a form with pieces 0 to 2 stores 2. An override of 0
    // is honoured, since just negative values mean "not set".
    sif_header_set_word(&header, 7, piece_count_word >= 0 ? uint32_t(piece_count_word) : uint32_t(pieces.size() - 1));
    for (size_t i = 0; i < pieces.size() && i < SIF_MAX_PIECES; ++i)
        sif_header_set_piece_size(&header, uint32_t(i), uint32_t(pieces[i].size()));
    // Applied after the real sizes so that the overrides win. They alter the header alone; the
    // piece data written below keeps its true length.
    for (auto [piece, size] : size_overrides) sif_header_set_piece_size(&header, piece, size);
    // The header writer works on a FILE, so the image is collected in a temporary file and read
    // back into memory; the file disappears when closed.
    FILE *memory = std::tmpfile();
    std::vector<unsigned char> out;
    if (!memory) return out;
    sif_header_write(&header, memory);
    for (const auto &p : pieces)
        if (!p.empty()) std::fwrite(p.data(), 1, p.size(), memory);
    // The position after the last write is the total length, so it has to be taken before the
    // rewind.
    out.resize(size_t(std::ftell(memory)));
    std::rewind(memory);
    if (std::fread(out.data(), 1, out.size(), memory) != out.size()) out.clear();
    std::fclose(memory);
    return out;
}

// Returns the path unchanged, which lets a caller pass the result straight on. It is returned
// whether or not the file could be opened, so it says nothing about success.
std::string module_writer::write(const std::string &path, uint32_t type, uint32_t version) const
{
    const auto data = bytes(type, version);
    // Binary mode keeps the C library from translating newline bytes on platforms that distinguish
    // text files.
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    return path;
}
