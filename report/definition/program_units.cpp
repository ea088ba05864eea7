// Program units from their encoded records: the record a report keeps for each unit is read
// part by part and handed to the language environment, which makes the live unit.
//
// Entry points: qrounit_create_unit, qrounit_format_name.
//
// Record layout (32-bit numbers in the machine's order): a word not read here, the version
// (below 2), the part mask, the extra mask (only when the version is not 0), a word not read
// here, then the parts in the order of kParts, each only when its bit is in the part mask,
// then (part mask bit 0x80000000 and extra mask bit 2) a breakpoint count and that many
// pairs: the unit's bind references, each a number and a word. Every length is checked against the bytes left: a record cut short is refused,
// never read past its end. The parts are copied into the decoder's own strings, so no
// common-area memory is left behind whatever the outcome.
#include <cstring>
#include <string>

#include "program_units.h"

namespace {

struct Part {
    uint32_t present;    // bit in the record's part mask
    uint32_t requested;  // bits of the caller's request mask
    bool number;         // a 32-bit value instead of a length and bytes
};
// In record order: name, first text, second text, third text, large object, value.
const Part kParts[] = {
    {0x1000, 0x3000, false}, {0x0001, 0x0003, false}, {0x4000, 0xC000, false},
    {0x10000, 0x30000, false}, {0x10, 0x10, false}, {0x100000, 0x100000, true},
};

struct Cursor {
    const uint8_t *p;
    size_t left;
    bool word(uint32_t &out)
    {
        if (left < 4) return false;
        std::memcpy(&out, p, 4);
        p += 4;
        left -= 4;
        return true;
    }
    bool bytes(uint32_t n, const uint8_t *&out)
    {
        if (left < n) return false;
        out = p;
        p += n;
        left -= n;
        return true;
    }
};

}  // namespace

dep_progunit *qrounit_create_unit(ca_context *context, dep_session *session, dep_namespace *ns,
                                  library_unit *library, const uint8_t *record, size_t length, uint32_t request,
                                  uint32_t breakpoint_mask)
{
    dep_progunit *unit = nullptr;
    uint32_t status = 0;
    Cursor c{record, record ? length : 0};
    uint32_t skip = 0, version = 0, parts = 0, extra = 0;
    deppu_request pu{};
    std::string texts[4];
    const uint8_t *lob = nullptr;
    uint32_t lob_length = 0;
    bool breakpoints = false;
    if (!record) {
        status = QROUNIT_NO_RECORD;
    } else if (!c.word(skip) || !c.word(version) || !c.word(parts)) {
        status = QROUNIT_PART_MISSING;
    } else if (version >= 2) {
        status = QROUNIT_VERSION;
    } else if ((version != 0 && !c.word(extra)) || !c.word(skip)) {
        status = QROUNIT_PART_MISSING;
    }
    // 0x40000000 takes every part the record holds.
    if (!status && (request & QROUNIT_ALL_PARTS)) {
        for (const Part &part : kParts)
            if (parts & part.present) request |= part.requested;
    }
    for (const Part &part : kParts) {
        if (status) break;
        if ((request & part.requested) && !(parts & part.present)) status = QROUNIT_PART_MISSING;
    }
    breakpoints = (parts & 0x80000000u) && (extra & 2);
    if (!status && (request & 0x80000000u) && (breakpoint_mask & 2) && !(extra & 2)) status = QROUNIT_PART_MISSING;
    for (size_t i = 0; !status && i < sizeof kParts / sizeof kParts[0]; ++i) {
        const Part &part = kParts[i];
        if (!(parts & part.present)) continue;
        uint32_t n = 0;
        const uint8_t *bytes = nullptr;
        if (!c.word(n) || (!part.number && !c.bytes(n, bytes))) {
            status = QROUNIT_PART_MISSING;
            break;
        }
        if (!(request & part.requested) || part.number) continue;
        if (i < 4) {
            texts[i].assign(reinterpret_cast<const char *>(bytes), n);
        } else {
            lob = bytes;
            lob_length = n;
        }
    }
    if (!status) {
        if (request & 0x3000) pu.mask1 |= 0x100, pu.head_text = texts[0].data(), pu.head_length = (uint32_t)texts[0].size();
        if (request & 0x0003) pu.mask1 |= 0x001, pu.main_text = texts[1].data(), pu.main_length = (uint32_t)texts[1].size();
        if (request & 0xC000) pu.mask1 |= 0x400, pu.tail_text = texts[2].data(), pu.tail_length = (uint32_t)texts[2].size();
        if (lob) {
            // The large object is the unit's compiled code, loaded into the library.
            pu.compiled = depludcode(context, session, lob, lob_length, library, 0);
            if (!pu.compiled) status = QROUNIT_PART_MISSING;
            pu.mask1 |= 0x10;
        }
        pu.mask1 |= request & (0x10000000u | 0x20000000u | 0x200000u);
        if (ns) {
            pu.mask2 |= 0x800000;
            pu.target_namespace = ns;
        }
    }
    if (!status) {
        unit = deppucreate(context, session, &pu);
        if (!unit) status = QROUNIT_PART_MISSING;
    }
    // The listed pairs are the unit's bind references: each becomes one in the unit's list.
    if (!status && breakpoints && (request & (0x80000000u | QROUNIT_ALL_PARTS))) {
        uint32_t count = 0;
        const uint8_t *pairs = nullptr;
        deppu_request refs{};
        refs.mask1 = 0x80000000u;
        refs.mask2 = 0x2;
        if (!c.word(count) || count > c.left / 8 || !c.bytes(count * 8, pairs)) {
            status = QROUNIT_BREAKPOINT;
        } else if (deppuget(context, unit, &refs) != 0 || !refs.bind_refs) {
            status = QROUNIT_BREAKPOINT;
        }
        for (uint32_t k = 0; !status && k < count; ++k) {
            depbr_request pair{0x3, 0, 0};
            std::memcpy(&pair.number, pairs + 8 * k, 4);
            std::memcpy(&pair.word, pairs + 8 * k + 4, 4);
            dep_bindref *ref = depbrcreate(context, &pair);
            if (!ref) {
                status = QROUNIT_PART_MISSING;
            } else if (calpinsert(context, refs.bind_refs, -2, (uintptr_t)ref) != 0) {
                depbrdestroy(context, ref);
                status = QROUNIT_BREAKPOINT;
            }
        }
    }
    if (status && unit) {
        deppudestroy(context, unit);
        unit = nullptr;
    }
    if (status) caxer0push(context, status);
    return unit;
}

std::string qrounit_format_name(ca_context *context, dep_session *session, const char *text, uint32_t kind)
{
    char format[256];
    char *into = format;
    uint32_t length = sizeof format - 1;
    if (depstfind(context, session, 0, QROUNIT_DISPLAY_LINE, &into, &length) != 0) return std::string();
    const char *kind_name = depputname(context, session, kind);
    const char *parts[2] = {text ? text : "", kind_name ? kind_name : ""};
    char line[80];
    // A line cut to its room is still the line.
    if (dexstprintf(context, line, sizeof line, format, parts, 2, nullptr, 0) != 0) caxerpop(context);
    return line;
}
