// The regular-expression character table: the sixteen special characters, the escape-letter
// classes, the collating sequence that ranges step through and the comparison used when
// matching (exact or case-insensitive).
#include "ca_regex.h"

#include <cstring>

// Builds and edits the table that decides how characters are classified, ordered and compared.
// carxcreate fills it from a caller's record or from defaults and then adds the built-in classes;
// carxget and carxset copy chosen fields out and in under a bit mask. The successor and the
// comparison are function pointers, each with an argument, so replacing the comparison changes
// ranges, literals and classes alike. The carxe functions keep the class list, which is searched
// from the front. This array is the default order: 94 codes and a closing 0.
const unsigned char carxtbl[95] = {
    0x20, 0x21, 0x22, 0x23, 0x24, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x27, 0x2D, 0x2E, 0x2F,
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
    0x3A, 0x3B, 0x2C, 0x3C, 0x3E, 0x3D, 0x3F, 0x40,
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R',
    'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z',
    0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r',
    's', 't', 'u', 'v', 'w', 'x', 'y', 'z',
    0x7C, 0x7E, 0x0A, 0x09, 0};

namespace {

// A slot's index is also its bit number in a record's mask, so carxget and carxset depend on this
// order.
const uint32_t default_special[CARX_NSPECIAL] = {0x28, 0x29, 0x5B, 0x5D, 0x2A, 0x2B, 0x7E, 0x5E,
                                                 0x24, 0x7C, 0x2E, 0x5C, 0x2D, 0,    0x7B, 0x7D};

uint32_t add_builtin_classes(ca_context *context, ca_char_table *table)
{
    const uint32_t builtin[7] = {0x20, 0x0A, 0x09, 0x20, 0x09, 0x0A, 0};
    // The classes point into this copy instead of holding their own, so it has to live as long as
    // the table.
    std::memcpy(table->builtin, builtin, sizeof builtin);
    table->classes = carxecreate(context, 16);
    if (!table->classes)
        return 1;
    // The last call takes four codes from index 3: space, tab, newline and 0. The 0 is a member of
    // class w and not a terminator.
    if (carxeadd(context, table, 'b', &table->builtin[0], 1) ||
        carxeadd(context, table, 'n', &table->builtin[1], 1) ||
        carxeadd(context, table, 't', &table->builtin[2], 1) ||
        carxeadd(context, table, 'w', &table->builtin[3], 4))
        return 1;
    return 0;
}

}  // namespace

ca_char_table *carxcreate(ca_context *context, carx_record *record)
{
    auto *table = static_cast<ca_char_table *>(context->allocate(context, sizeof(ca_char_table)));
    if (!table)
        return nullptr;
    if (record) {
        // Selects every field; the mask is written into the caller's own record.
        record->mask = 0xFFFFFFFFu;
        carxset(context, table, record);
    } else {
        auto *order = static_cast<unsigned char *>(context->allocate(context, 256));
        if (!order) {
            context->free(context, table);
            return nullptr;
        }
        // Builds the inverse of carxtbl, from code to index, so that carxsucc finds its place
        // without a search. The closing 0 is left out.
        for (int i = 0; i < 94; i++)
            order[carxtbl[i]] = static_cast<unsigned char>(i);
        std::memcpy(table->special, default_special, sizeof default_special);
        // These are the first and last codes of the order, not the smallest and largest values;
        // carfrange ends its walk at highest.
        table->lowest = 0x20;
        table->highest = 0x09;
        table->successor = carxsucc;
        table->successor_argument = reinterpret_cast<uintptr_t>(order);
        table->owns_order = 1;
        table->match = carxscmatch;
        table->match_argument = 0;
    }
    // The table holds its parts by now, so carxdestroy can release them all, even if the class
    // list was never made.
    if (add_builtin_classes(context, table)) {
        carxdestroy(context, table);
        return nullptr;
    }
    return table;
}

uint32_t carxdestroy(ca_context *context, ca_char_table *table)
{
    if (!table)
        return 0;
    // owns_order is set where carxcreate builds the order itself; an argument that came with a
    // caller's record at creation is left alone.
    if (table->owns_order)
        context->free(context, reinterpret_cast<void *>(table->successor_argument));
    carxedestroy(context, table->classes);
    context->free(context, table);
    return 0;
}

// Bits 0 to 15 pick the special characters, 16 to 19 one field each, and 20 both the comparison
// and its argument. Words whose bit is clear are left as they were. A null table is returned as an
// error but not pushed, unlike in carxset.
uint32_t carxget(ca_context *, ca_char_table *table, carx_record *record)
{
    if (!table)
        return CARX_ERR_NOTABLE;
    uint32_t m = record->mask;
    for (int i = 0; i < CARX_NSPECIAL; i++)
        if (m & (1u << i))
            record->word[i] = table->special[i];
    if (m & (1u << 16))
        record->word[16] = table->lowest;
    if (m & (1u << 17))
        record->word[17] = table->highest;
    if (m & (1u << 18))
        record->word[18] = reinterpret_cast<uintptr_t>(table->successor);
    if (m & (1u << 19))
        record->word[19] = table->successor_argument;
    if (m & (1u << 20)) {
        record->word[20] = reinterpret_cast<uintptr_t>(table->match);
        record->word[21] = table->match_argument;
    }
    return 0;
}

uint32_t carxset(ca_context *context, ca_char_table *table, const carx_record *record)
{
    if (!table) {
        caxer0push(context, CARX_ERR_NOTABLE);
        return caxercode(context);
    }
    uint32_t m = record->mask;
    for (int i = 0; i < CARX_NSPECIAL; i++)
        if (m & (1u << i))
            table->special[i] = static_cast<uint32_t>(record->word[i]);
    if (m & (1u << 16))
        table->lowest = static_cast<uint32_t>(record->word[16]);
    if (m & (1u << 17))
        table->highest = static_cast<uint32_t>(record->word[17]);
    if (m & (1u << 18))
        table->successor = reinterpret_cast<carx_succ_fn>(record->word[18]);
    if (m & (1u << 19))
        table->successor_argument = record->word[19];
    if (m & (1u << 20)) {
        // Matching calls this pointer without testing it, so null is refused. Fields handled above
        // have been stored by then and stay changed.
        if (!record->word[20]) {
            caxer0push(context, CARX_ERR_NOMATCH);
            return caxercode(context);
        }
        table->match = reinterpret_cast<carx_match_fn>(record->word[20]);
        table->match_argument = record->word[21];
    }
    return 0;
}

int carxispecial(ca_context *context, ca_char_table *table, uint32_t code)
{
    if (!table) {
        caxer0push(context, CARX_ERR_NOTABLE);
        return 0;
    }
    // A slot holding 0, as in the defaults, makes code 0 count as special.
    for (uint32_t s : table->special)
        if (s == code)
            return 1;
    return 0;
}

uint32_t carxgsucc(ca_context *context, ca_char_table *table, uint32_t code)
{
    if (!table) {
        caxer0push(context, CARX_ERR_NOTABLE);
        return 0;
    }
    // A table built from a caller's record without a successor has no ranges to step.
    if (!table->successor)
        return 0;
    return table->successor(context, table->successor_argument, code);
}

// Looks up the code's index and returns the entry after it: a gives b, and the last code gives the
// closing 0. The mask keeps the lookup inside the 256-byte order.
uint32_t carxsucc(ca_context *, uintptr_t order_table, uint32_t code)
{
    const auto *order = reinterpret_cast<const unsigned char *>(order_table);
    return carxtbl[order[code & 0xFF] + 1];
}

int carxscmatch(ca_context *, uintptr_t, uint32_t a, uint32_t b)
{
    return a == b;
}

// Without a language the comparison is exact. A table-driven language folds through a byte table,
// so only the low byte of each code counts; other languages convert the whole code.
int carxicmatch(ca_context *context, uintptr_t, uint32_t a, uint32_t b)
{
    const esv_lang *lang = context->langp;
    if (!lang)
        return a == b;
    if (lang->flags & ESV_LANG_TABLE_DRIVEN) {
        const unsigned char *upper = context->global.blocks[lang->block_index] + lang->upper_ref;
        return upper[a & 0xFF] == upper[b & 0xFF];
    }
    return esv_char_upper(a, lang, &context->global) == esv_char_upper(b, lang, &context->global);
}

ca_class_table *carxecreate(ca_context *context, uint32_t capacity)
{
    auto *classes = static_cast<ca_class_table *>(context->allocate(context, sizeof(ca_class_table)));
    if (!classes)
        return nullptr;
    // carxeadd grows the array by doubling, which would never get away from 0.
    if (capacity < 1)
        capacity = 1;
    classes->entries = static_cast<ca_class_entry *>(context->allocate(context, capacity * sizeof(ca_class_entry)));
    if (!classes->entries) {
        context->free(context, classes);
        return nullptr;
    }
    classes->capacity = capacity;
    return classes;
}

// Accepts null, and returns null so that a caller can clear its pointer in the same statement. The
// code arrays behind the entries are not freed, as the list does not own them.
ca_class_table *carxedestroy(ca_context *context, ca_class_table *classes)
{
    if (classes) {
        context->free(context, classes->entries);
        context->free(context, classes);
    }
    return nullptr;
}

// Keeps the codes pointer without copying, so the array must outlive the entry. A letter already
// present is not replaced: carxefind goes on finding the earlier entry until that one is dropped.
uint32_t carxeadd(ca_context *context, ca_char_table *table, uint32_t letter, const uint32_t *codes,
                  uint32_t count)
{
    ca_class_table *classes = table->classes;
    if (classes->count >= classes->capacity) {
        auto *grown = static_cast<ca_class_entry *>(context->reallocate(
            context, classes->entries, 2 * classes->capacity * sizeof(ca_class_entry)));
        // The list's pointer and capacity change only after the growth has succeeded.
        if (!grown)
            return caxercode(context);
        classes->entries = grown;
        classes->capacity *= 2;
    }
    classes->entries[classes->count++] = {letter, codes, count};
    return 0;
}

// out may be null when only presence matters. The pointer leads into the entries array, so it goes
// stale when carxeadd grows the array or carxedrop shifts it.
int carxefind(ca_context *, ca_char_table *table, uint32_t letter, ca_class_entry **out)
{
    ca_class_table *classes = table->classes;
    for (uint32_t i = 0; i < classes->count; i++)
        if (classes->entries[i].letter == letter) {
            if (out)
                *out = &classes->entries[i];
            return 1;
        }
    return 0;
}

// Removes the first entry for the letter; a letter that is not there also returns 0.
uint32_t carxedrop(ca_context *, ca_char_table *table, uint32_t letter)
{
    ca_class_table *classes = table->classes;
    for (uint32_t i = 0; i < classes->count; i++)
        if (classes->entries[i].letter == letter) {
            // Closes the gap and keeps the order: dropping index 1 of 4 moves the 2 entries behind
            // it.
            std::memmove(&classes->entries[i], &classes->entries[i + 1],
                         (classes->count - i - 1) * sizeof(ca_class_entry));
            classes->count--;
            return 0;
        }
    return 0;
}

// Compares through the table's own function, so a case-insensitive table folds class members too.
// An unknown letter matches nothing and pushes no error.
int carxematch(ca_context *context, ca_char_table *table, uint32_t letter, uint32_t code)
{
    ca_class_entry *entry = nullptr;
    if (!carxefind(context, table, letter, &entry))
        return 0;
    for (uint32_t i = 0; i < entry->count; i++)
        if (table->match(context, table->match_argument, code, entry->codes[i]))
            return 1;
    return 0;
}
