// Records of collection definition and facility definition files: one table per record type
// lists its fields in order, and both the reader and the writer walk it, so the big-endian,
// packed file form and the aligned in-memory form can never drift apart. Old forms of four
// types (8, 11, 12, 16) are read with the comment "[Old format]" and written in their new
// forms (18, 21, 22, 26).
#include <cstddef>
#include <cstring>

#include "epcbase.h"
#include "os_internal.h"

namespace {

enum Kind { I32, CHARS, DATE, EVENTFLAGS, ITEMFLAGS };

struct Field {
    Kind kind;
    size_t offset;  // in the in-memory record
    size_t width;   // CHARS only
};

struct Layout {
    int32_t file_type;
    int32_t memory_type;
    int32_t file_length;
    size_t memory_size;
    const Field *fields;
    size_t field_count;
    bool old_form;     // no comment in the file: the reader fills "[Old format]"
    size_t comment;    // offset of the comment in memory (old and new forms)
};

#define F_I(T, m) {I32, offsetof(T, m), 0}
#define F_C(T, m) {CHARS, offsetof(T, m), sizeof(((T *)nullptr)->m)}
#define F_D(T, m) {DATE, offsetof(T, m), 0}

const Field version_fields[] = {F_I(epccdf_version, type), F_I(epccdf_version, endian_val),
                                F_I(epccdf_version, file_version), F_C(epccdf_version, vur_version),
                                F_C(epccdf_version, created_by), F_I(epccdf_version, format_mark)};
const Field col_fields[] = {F_I(epccdf_col, type), F_I(epccdf_col, col_status), F_C(epccdf_col, col_name),
                            F_C(epccdf_col, path), F_D(epccdf_col, ns_time), F_I(epccdf_col, ns_fraction),
                            F_D(epccdf_col, e_time), F_I(epccdf_col, e_fraction), F_D(epccdf_col, base_time),
                            F_I(epccdf_col, base_fraction), F_I(epccdf_col, units), F_C(epccdf_col, sched_by),
                            F_I(epccdf_col, job_id), F_I(epccdf_col, resubmit), F_I(epccdf_col, maxcdf_filesize)};
const Field ffacfil_fields[] = {F_I(epccdf_ffacfil, type), F_C(epccdf_ffacfil, fac_file)};
const Field prores_fields[] = {F_I(epccdf_prores, type), F_C(epccdf_prores, proc_res)};
const Field regid_fields[] = {F_I(epccdf_regid, type), F_I(epccdf_regid, kind), F_I(epccdf_regid, vendor),
                              F_I(epccdf_regid, cf_num), F_I(epccdf_regid, cf_val), F_I(epccdf_regid, facnum),
                              F_C(epccdf_regid, regid)};
const Field process_fields[] = {F_I(epccdf_process, type), F_I(epccdf_process, epid),
                                F_I(epccdf_process, seconds), F_I(epccdf_process, millis),
                                F_C(epccdf_process, username), F_C(epccdf_process, computer),
                                F_C(epccdf_process, os_ver), F_C(epccdf_process, nodename)};
const Field fac_regid_fields[] = {F_I(epccdf_fac_regid, type), F_I(epccdf_fac_regid, epid),
                                  F_I(epccdf_fac_regid, seconds), F_I(epccdf_fac_regid, millis),
                                  F_I(epccdf_fac_regid, vendor), F_I(epccdf_fac_regid, fac_num),
                                  F_I(epccdf_fac_regid, cfnum), F_I(epccdf_fac_regid, cf_val),
                                  F_C(epccdf_fac_regid, regid), F_C(epccdf_fac_regid, fac_ver)};
const Field fac_fields[] = {F_I(epcfdf_fac, type), F_I(epcfdf_fac, vendor), F_I(epcfdf_fac, fac_num),
                            F_C(epcfdf_fac, fac_name), F_C(epcfdf_fac, fac_ver), F_C(epcfdf_fac, class_name),
                            F_C(epcfdf_fac, msbProductName), F_C(epcfdf_fac, msbFacilityCode),
                            F_C(epcfdf_fac, comment)};
const Field eventflags_fields[] = {F_I(epcfdf_eventflags, type), F_I(epcfdf_eventflags, fac_num),
                                   F_I(epcfdf_eventflags, n),
                                   {EVENTFLAGS, offsetof(epcfdf_eventflags, eventflag), 0}};
const Field itemflags_fields[] = {F_I(epcfdf_itemflags, type), F_I(epcfdf_itemflags, fac_num),
                                  {ITEMFLAGS, offsetof(epcfdf_itemflags, entry), 0}};
const Field eve_fields[] = {F_I(epcfdf_eve, type), F_I(epcfdf_eve, fac_num), F_I(epcfdf_eve, eve_num),
                            F_C(epcfdf_eve, eve_name), F_C(epcfdf_eve, event_header),
                            F_C(epcfdf_eve, table_name), F_C(epcfdf_eve, comment)};
const Field item_fields[] = {F_I(epcfdf_item, type), F_I(epcfdf_item, fac_num), F_I(epcfdf_item, ite_num),
                             F_I(epcfdf_item, ite_type), F_I(epcfdf_item, ite_usage), F_C(epcfdf_item, ite_name),
                             F_C(epcfdf_item, ite_header), F_I(epcfdf_item, ite_width),
                             F_I(epcfdf_item, ite_size), F_I(epcfdf_item, ite_char), F_C(epcfdf_item, comment)};
const Field eite_fields[] = {F_I(epcfdf_eite, type), F_I(epcfdf_eite, fac_num), F_I(epcfdf_eite, eve_num),
                             F_I(epcfdf_eite, ite_num), F_I(epcfdf_eite, ite_position)};
const Field end_fields[] = {F_I(epccdf_process_end, type), F_I(epccdf_process_end, epid),
                            F_I(epccdf_process_end, seconds), F_I(epccdf_process_end, millis)};

#define COUNT(a) (sizeof(a) / sizeof((a)[0]))
#define L(ft, mt, len, T, f, old) {ft, mt, len, sizeof(T), f, COUNT(f) - ((old) ? 1 : 0), old, 0}
#define LC(ft, mt, len, T, f, old) {ft, mt, len, sizeof(T), f, COUNT(f) - ((old) ? 1 : 0), old, offsetof(T, comment)}

const Layout layouts[] = {
    L(0, 0, 35, epccdf_version, version_fields, false),
    L(1, 1, 576, epccdf_col, col_fields, false),
    L(2, 2, 260, epccdf_ffacfil, ffacfil_fields, false),
    L(3, 3, 12, epccdf_prores, prores_fields, false),
    L(4, 4, 280, epccdf_regid, regid_fields, false),
    L(6, 6, 152, epccdf_process, process_fields, false),
    L(7, 7, 299, epccdf_fac_regid, fac_regid_fields, false),
    LC(8, 8, 323, epcfdf_fac, fac_fields, true),
    L(9, 9, 1040, epcfdf_eventflags, eventflags_fields, false),
    L(10, 10, 2321, epcfdf_itemflags, itemflags_fields, false),
    LC(11, 11, 74, epcfdf_eve, eve_fields, true),
    LC(12, 12, 64, epcfdf_item, item_fields, true),
    L(13, 13, 20, epcfdf_eite, eite_fields, false),
    L(14, 14, 20, epcfdf_eite, eite_fields, false),
    L(15, 15, 20, epcfdf_eite, eite_fields, false),
    LC(16, 16, 74, epcfdf_eve, eve_fields, true),
    L(17, 17, 16, epccdf_process_end, end_fields, false),
    LC(18, 8, 579, epcfdf_fac, fac_fields, false),
    LC(21, 11, 330, epcfdf_eve, eve_fields, false),
    LC(22, 12, 320, epcfdf_item, item_fields, false),
    LC(26, 16, 330, epcfdf_eve, eve_fields, false),
};

const Layout *by_file_type(int32_t type)
{
    for (const Layout &l : layouts)
        if (l.file_type == type)
            return &l;
    return nullptr;
}

// The layout a memory record is written in: the new form of the four old memory types.
const Layout *for_writing(int32_t memory_type)
{
    switch (memory_type) {
    case 8: return by_file_type(18);
    case 11: return by_file_type(21);
    case 12: return by_file_type(22);
    case 16: return by_file_type(26);
    case 5: case 18: case 21: case 22: case 26: return nullptr;
    default: return by_file_type(memory_type);
    }
}

// Decodes the file form (after the type) into memory; false when a field is out of range.
void decode(const Layout &l, const uint8_t *p, uint8_t *m)
{
    int32_t n = 0;
    for (size_t i = 0; i < l.field_count; ++i) {
        const Field &f = l.fields[i];
        uint8_t *at = m + f.offset;
        switch (f.kind) {
        case I32: {
            const int32_t v = epc::get_be32(p);
            std::memcpy(at, &v, 4);
            n = v;
            p += 4;
            break;
        }
        case CHARS:
            std::memcpy(at, p, f.width);
            p += f.width;
            break;
        case DATE: {
            epcdate d;
            d.year = int16_t(uint16_t(p[0]) << 8 | p[1]);
            d.month = p[2];
            d.day = p[3];
            d.hour = p[4];
            d.minute = p[5];
            d.second = p[6];
            std::memcpy(at, &d, sizeof d);
            p += 7;
            break;
        }
        case EVENTFLAGS: {
            // Entries 0 to n are meaningful; the rest stay zero (n comes just before).
            const int32_t last = n < 0 ? -1 : n > 256 ? 256 : n;
            for (int32_t e = 0; e <= last; ++e) {
                const int32_t v = epc::get_be32(p + 4 * e);
                std::memcpy(at + 4 * e, &v, 4);
            }
            p += 257 * 4;
            break;
        }
        case ITEMFLAGS:
            for (int e = 0; e < 257; ++e) {
                epcfdf_itemflag entry;
                std::memset(&entry, 0, sizeof entry);
                entry.resource_mask = epc::get_be32(p);
                entry.cf_mask = epc::get_be32(p + 4);
                entry.fac_items = p[8];
                std::memcpy(at + e * sizeof entry, &entry, sizeof entry);
                p += 9;
            }
            break;
        }
    }
    if (l.old_form)
        std::memcpy(m + l.comment, EPC_OLD_FORMAT, sizeof EPC_OLD_FORMAT);
    const int32_t memory_type = l.memory_type;
    std::memcpy(m, &memory_type, 4);
}

void encode(const Layout &l, const uint8_t *m, uint8_t *p)
{
    int32_t n = 0;
    for (size_t i = 0; i < l.field_count; ++i) {
        const Field &f = l.fields[i];
        const uint8_t *at = m + f.offset;
        switch (f.kind) {
        case I32: {
            int32_t v;
            std::memcpy(&v, at, 4);
            if (i == 0)
                v = l.file_type;
            epc::put_be32(p, v);
            n = v;
            p += 4;
            break;
        }
        case CHARS:
            std::memcpy(p, at, f.width);
            p += f.width;
            break;
        case DATE: {
            epcdate d;
            std::memcpy(&d, at, sizeof d);
            p[0] = uint8_t(uint16_t(d.year) >> 8);
            p[1] = uint8_t(d.year);
            p[2] = d.month;
            p[3] = d.day;
            p[4] = d.hour;
            p[5] = d.minute;
            p[6] = d.second;
            p += 7;
            break;
        }
        case EVENTFLAGS: {
            std::memset(p, 0, 257 * 4);
            const int32_t last = n < 0 ? -1 : n > 256 ? 256 : n;
            for (int32_t e = 0; e <= last; ++e) {
                int32_t v;
                std::memcpy(&v, at + 4 * e, 4);
                epc::put_be32(p + 4 * e, v);
            }
            p += 257 * 4;
            break;
        }
        case ITEMFLAGS:
            for (int e = 0; e < 257; ++e) {
                epcfdf_itemflag entry;
                std::memcpy(&entry, at + e * sizeof entry, sizeof entry);
                epc::put_be32(p, entry.resource_mask);
                epc::put_be32(p + 4, entry.cf_mask);
                p[8] = entry.fac_items;
                p += 9;
            }
            break;
        }
    }
}

} // namespace

extern "C" {

int32_t epccdf_file_length(int32_t file_type)
{
    const Layout *l = by_file_type(file_type);
    return l ? l->file_length : 0;
}

int32_t epccdfopen(const char *name, sepcffile **out)
{
    *out = sepcffopen(name, "rb+");
    return *out ? 0 : 56;
}

void *epccdfread(sepcffile *file)
{
    uint8_t head[4];
    if (sepcffread(head, 4, 1, file) != 1)
        return EPC_END;
    const Layout *l = by_file_type(epc::get_be32(head));
    if (!l)
        return nullptr;
    uint8_t *bytes = static_cast<uint8_t *>(core_alloc(size_t(l->file_length)));
    uint8_t *record = static_cast<uint8_t *>(core_alloc_zeroed(l->memory_size));
    if (!bytes || !record || sepcffread(bytes + 4, size_t(l->file_length) - 4, 1, file) != 1) {
        core_free(bytes);
        core_free(record);
        return nullptr;
    }
    std::memcpy(bytes, head, 4);
    decode(*l, bytes, record);
    core_free(bytes);
    return record;
}

void *epccdf_decode(const uint8_t *bytes, size_t size, size_t *used)
{
    if (size < 4)
        return nullptr;
    const Layout *l = by_file_type(epc::get_be32(bytes));
    if (!l || size < size_t(l->file_length))
        return nullptr;
    uint8_t *record = static_cast<uint8_t *>(core_alloc_zeroed(l->memory_size));
    if (!record)
        return nullptr;
    decode(*l, bytes, record);
    *used = size_t(l->file_length);
    return record;
}

int32_t epccdf_encode(const void *record, uint8_t *out, size_t size)
{
    int32_t type;
    std::memcpy(&type, record, 4);
    const Layout *l = for_writing(type);
    if (!l || size < size_t(l->file_length))
        return 0;
    std::memset(out, 0, size_t(l->file_length));
    encode(*l, static_cast<const uint8_t *>(record), out);
    return l->file_length;
}

int32_t epccdfwrite(const void *record, sepcffile *file)
{
    int32_t type;
    std::memcpy(&type, record, 4);
    const Layout *l = for_writing(type);
    if (!l)
        return 66;
    uint8_t *bytes = static_cast<uint8_t *>(core_alloc_zeroed(size_t(l->file_length)));
    if (!bytes)
        return 15;
    encode(*l, static_cast<const uint8_t *>(record), bytes);
    const int rc = sepcffwrite(bytes, size_t(l->file_length), 1, file);
    core_free(bytes);
    return rc == 1 ? 0 : 66;
}
}
