// Library units as the program model sees them: walking a unit's m-code for the lengths of
// its instructions and the source lines that its line instructions carry.
//
// Entry points: deplulookup, deplubuiltin, depluinstrlen, deplupcline, depluexecutable.
#include "model_internal.h"

namespace {

constexpr uint8_t line_instruction = 195;

bool refused(uint32_t op)
{
    static constexpr uint8_t singles[] = {48, 54, 73, 128, 223, 239, 248};
    struct range {
        uint8_t first, last;
    };
    static constexpr range ranges[] = {{36, 40},   {63, 69},   {78, 79},   {92, 94},   {113, 119},
                                       {130, 133}, {146, 147}, {166, 169}, {174, 179}, {200, 202},
                                       {209, 219}, {231, 232}};
    for (uint8_t s : singles)
        if (op == s)
            return true;
    for (const range &r : ranges)
        if (op >= r.first && op <= r.last)
            return true;
    return false;
}

uint32_t operand_bytes(uint32_t op)
{
    if (op == 136 || op == 140 || op == 144 || op == 162 || (op >= 224 && op <= 230) || (op >= 241 && op <= 247))
        return 1;
    if (op == 134 || op == 137 || op == 141 || op == 145 || op == 193 || op == 195 || (op >= 233 && op <= 238) ||
        op >= 249)
        return 2;
    if (op == 135 || op == 194)
        return 3;
    if (op == 91)
        return 4;
    if (op == 138 || op == 139)
        return 10;
    return 0;
}

uint32_t sized(uint32_t field)
{
    return field == 1 ? 1 : field == 2 ? 2 : field == 3 ? 4 : 0;
}

uint32_t bad_code(ca_context *c)
{
    caxer0push(c, DEPLU_ERR_OPCODE);
    return DEPLU_ERR_OPCODE;
}

} // namespace

uint32_t depluinstrlen(ca_context *c, const dep_code *code, uint32_t offset, uint32_t *length)
{
    // Every byte the walk reads must lie inside the code: m-code comes from unit images.
    auto byte = [&](uint32_t at, uint32_t *out) {
        if (at >= code->length)
            return false;
        *out = code->bytes[at];
        return true;
    };
    uint32_t op = 0;
    if (!byte(offset, &op))
        return bad_code(c);
    uint32_t n = 1;
    if (op <= 62) {
        uint32_t mode = 0;
        if (!byte(offset + 1, &mode))
            return bad_code(c);
        n = 2;
        if (mode == 0x69 || mode == 0x6A) {
            n = 3;
        } else if (mode <= 0x3F || mode == 0x62) {
        } else {
            if (mode == 0x40) {
                if (!byte(offset + 2, &mode))
                    return bad_code(c);
                n = 3;
            }
            n += sized((mode >> 3) & 3);
            uint32_t low = mode & 7;
            if (low == 3 || low == 4 || low == 7)
                n += 1;
            uint32_t high = (mode >> 5) & 7;
            n += high == 5 ? 1 : high == 6 ? 2 : high == 7 ? 4 : 0;
        }
    }
    if (refused(op))
        return bad_code(c);
    if (op == 164 || op == 165 || op == 190) {
        uint32_t hi = 0, lo = 0;
        if (!byte(offset + n, &hi) || !byte(offset + n + 1, &lo))
            return bad_code(c);
        uint32_t count = (hi << 8) | lo;
        n += (op == 190 ? 10 * count : count) + 2;
    } else {
        n += operand_bytes(op);
    }
    *length = n;
    return 0;
}

namespace {

// Walks the code up to `limit`, handing each line instruction's line to `seen`.
template <typename F>
uint32_t walk(ca_context *c, const dep_code *code, uint32_t limit, F seen)
{
    for (uint32_t at = 0; at < limit;) {
        uint32_t n = 0;
        if (uint32_t status = depluinstrlen(c, code, at, &n))
            return status;
        if (code->bytes[at] == line_instruction && at + 2 < code->length)
            seen((uint32_t{code->bytes[at + 1]} << 8) | code->bytes[at + 2]);
        at += n;
    }
    return 0;
}

} // namespace

uint32_t deplupcline(ca_context *c, const dep_code *code, uint32_t position, uint32_t *line)
{
    if (!code || !code->bytes) {
        caxer0push(c, DEPLU_ERR_NO_CODE);
        return DEPLU_ERR_NO_CODE;
    }
    if (position == 0 || position >= code->length) {
        caxer0push(c, DEPLU_ERR_POSITION);
        return DEPLU_ERR_POSITION;
    }
    uint32_t last = 0;
    uint32_t status = walk(c, code, position, [&](uint32_t l) { last = l; });
    if (!status)
        *line = last;
    return status;
}

uint32_t depluexecutable(ca_context *c, const dep_code *code, uint32_t line, int32_t *executable)
{
    if (!code || !code->bytes) {
        caxer0push(c, DEPLU_ERR_NO_CODE);
        return DEPLU_ERR_NO_CODE;
    }
    bool found = false;
    uint32_t status = walk(c, code, code->length, [&](uint32_t l) { found = found || (line != 0 && l == line); });
    if (!status)
        *executable = found;
    return status;
}

library_unit *deplulookup(ca_context *, dep_session *session, int32_t number)
{
    const unit_table *t = session->units;
    if (number <= 0 || number >= t->count)
        return nullptr;
    library_unit *u = t->slots[number];
    return u && u->state != UNIT_FREE ? u : nullptr;
}

uint32_t deplubuiltin(ca_context *, dep_session *session, int32_t index, const char **name, uint32_t *kind)
{
    int32_t count = 0, capacity = 0;
    const depbu_entry *table = depbutable(session, &count, &capacity);
    if (index < 0 || index >= count) {
        *name = nullptr;
        *kind = DEP_KIND_UNKNOWN;
        return 0;
    }
    *name = table[index].name;
    *kind = table[index].kind == 2 ? DEP_KIND_ANY_SPEC : table[index].kind == 3 ? DEP_KIND_ANY_BODY : DEP_KIND_UNKNOWN;
    return 0;
}
