// The routine registration tables of the engine's process record: a host registers its
// interface routines and external procedures by name, and the interpreter finds a unit's
// interface routines (and the loader its external procedures) by the unit's names.
#include "mcode.h"

#include <cstring>
#include <string>

namespace {

// Scans flat arrays of rows for a pair of names, where a row with a null first name counts as
// empty. psiveclookup does every search and, on a miss, returns the complement of the last
// occupied row, which psiscp turns into the place for a new row. The two unit lookups try the
// process record's second table first, then the first table, the one psiscp fills, and only that
// second try may ask the host's callback. pkgcl goes through the external lookup to reach a
// built-in image and loads it into the unit.
bool same_name(const char *a, uint32_t a_length, const char *b, uint32_t b_length)
{
    if (!a || !b || a_length != b_length)
        return false;
    for (uint32_t i = 0; i < a_length; ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // Folds ASCII letters only, so 'a' (97) equals 'A' (65) while bytes above 127 must match
        // exactly.
        if ((x >= 'a' && x <= 'z' ? x - 32 : x) != (y >= 'a' && y <= 'z' ? y - 32 : y))
            return false;
    }
    return true;
}

uint32_t length_of(const char *s) { return s ? static_cast<uint32_t>(std::strlen(s)) : 0; }

psi_process_record *process_of(psi_engine_context *ectx) { return ectx ? ectx->process : nullptr; }

} // namespace

extern "C" {

int32_t psiveclookup(psi_engine_context *ectx, const void *table, uint32_t count, uint32_t kind, const char *first,
                     uint32_t first_length, const char *second, uint32_t second_length, uint8_t kind_byte,
                     int fallback)
{
    // Stands for "no occupied row seen"; its complement is still negative, so a miss on an empty
    // table cannot pass for an index.
    uint32_t last_used = 0x7ffffffe;
    if (kind != 1 && kind != 2)
        return ~static_cast<int32_t>(count);
    for (uint32_t i = 0; table && i < count; ++i) {
        const char *f, *s;
        uint8_t k;
        if (kind == 1) {
            const psi_interface_routine &e = static_cast<const psi_interface_routine *>(table)[i];
            f = e.first_name;
            s = e.second_name;
            // Interface rows carry no kind, so the caller's own byte is used and the comparison
            // below always holds for them.
            k = kind_byte;
        } else {
            const psi_external_procedure &e = static_cast<const psi_external_procedure *>(table)[i];
            f = e.first_name;
            s = e.second_name;
            k = static_cast<uint8_t>(e.kind);
        }
        if (!f)
            continue;
        // A null second name and an empty one are equal here, on either side.
        if (first && same_name(f, length_of(f), first, first_length) &&
            same_name(s ? s : "", length_of(s), second ? second : "", second ? second_length : 0) && k == kind_byte)
            return static_cast<int32_t>(i);
        last_used = i;
    }
    psi_process_record *p = process_of(ectx);
    // Reached even when the table is null or empty, so a host can resolve names it never
    // registered.
    if (fallback && p && p->callbacks && p->callbacks[51]) {
        // The names come with lengths, so terminated copies are made; they last only until this
        // block ends.
        std::string a(first ? first : "", first ? first_length : 0), b(second ? second : "", second ? second_length : 0);
        const intptr_t r = p->callbacks[51](ectx, ectx->host_handle, a.c_str(), b.c_str(), kind,
                                            static_cast<uint32_t>(kind_byte));
        // -1 is the callback's "not found"; another value is returned as it stands, without a
        // check against count.
        if (r != -1)
            return static_cast<int32_t>(r);
    }
    return ~static_cast<int32_t>(last_used);
}

int32_t psiscp(psi_engine_context *ectx, uint32_t kind, uint32_t word, const char *first, const char *second,
               void *routine)
{
    psi_process_record *p = process_of(ectx);
    if (!p)
        return -1;
    if (kind != 1 && kind != 2)
        return -5;
    void *table = kind == 1 ? static_cast<void *>(p->interfaces1) : static_cast<void *>(p->externals1);
    const uint32_t count = kind == 1 ? p->interface_count1 : p->external_count1;
    if (!table)
        return -2;
    // Fallback is 0, so only a row already in the table counts as a duplicate. For externals just
    // the low byte of word is compared: 0x101 clashes with 1 under the same names.
    const int32_t found = psiveclookup(ectx, table, count, kind, first, length_of(first), second, length_of(second),
                                       kind == 1 ? 0 : static_cast<uint8_t>(word), 0);
    if (found >= 0)
        return -3;
    const uint32_t last = static_cast<uint32_t>(~found);
    // With rows 0 to 2 occupied the lookup gives ~2 = -3, so last is 2 and the new row is 3. Empty
    // rows before the last occupied one are not reused.
    const uint32_t index = last == 0x7ffffffe ? 0 : last + 1;
    if (index >= count)
        return -4;
    if (kind == 1) {
        // The row keeps the name pointers, not copies, so the strings must outlive the
        // registration.
        p->interfaces1[index] = {routine, first, second};
    } else {
        psi_external_procedure &e = p->externals1[index];
        std::memset(&e, 0, sizeof e);
        e.first_name = first;
        e.second_name = second;
        e.kind = word;
        e.routine = routine;
    }
    return static_cast<int32_t>(index);
}

int32_t psiicdlookup(psi_engine_context *ectx, pl_library_unit *unit, psi_interface_lookup *result)
{
    psi_process_record *p = process_of(ectx);
    result->index = -1;
    result->source = 0;
    if (!p || !unit || !unit->name)
        return -1;
    const char *second = unit->owner ? unit->owner : "";
    int32_t found = psiveclookup(ectx, p->interfaces2, p->interface_count2, 1, unit->name, length_of(unit->name),
                                 second, length_of(second), 0, 0);
    if (found >= 0) {
        result->index = found;
        return found;
    }
    found = psiveclookup(ectx, p->interfaces1, p->interface_count1, 1, unit->name, length_of(unit->name), second,
                         length_of(second), 0, 1);
    if (found >= 0) {
        result->index = found;
        result->source = 1;
    }
    // A miss returns the lookup's complement, not necessarily -1, so test the sign; result->index
    // does stay -1.
    return found;
}

psi_external_procedure *psifxplookup(psi_engine_context *ectx, pl_library_unit *unit, uint8_t kind_byte)
{
    psi_process_record *p = process_of(ectx);
    if (!p || !unit || !unit->name)
        return nullptr;
    const char *second = unit->owner ? unit->owner : "";
    int32_t found = psiveclookup(ectx, p->externals2, p->external_count2, 2, unit->name, length_of(unit->name),
                                 second, length_of(second), kind_byte, 0);
    if (found >= 0)
        return &p->externals2[found];
    found = psiveclookup(ectx, p->externals1, p->external_count1, 2, unit->name, length_of(unit->name), second,
                         length_of(second), kind_byte, 1);
    // The bound matters because found may be the callback's number rather than a scanned row.
    return found >= 0 && static_cast<uint32_t>(found) < p->external_count1 ? &p->externals1[found] : nullptr;
}

int32_t pkgcl(psi_engine_context *ectx, pl_library_unit *unit, uint8_t kind, uint8_t lock_flags)
{
    (void)lock_flags;
    const psi_external_procedure *row = psifxplookup(ectx, unit, kind);
    // For these rows the routine pointer is read as an image record, not called.
    const auto *image = row ? static_cast<const pk_builtin_image *>(row->routine) : nullptr;
    if (!image || !image->bytes)
        return 0;
    // The image is the program's own constant data; the reader still keeps to its length.
    pk_image_reader reader{image->bytes, image->bytes + image->length};
    pkrbf(ectx, &reader, pk_image_block, unit, 1u << PK_SET_DIANA, 0);
    return 1;
}

} // extern "C"
