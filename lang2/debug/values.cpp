// Reading and assigning a stopped run's variables by name, through the debug information
// tree its unit was compiled with: the parser of the texts a debugger user types ("x := 5;",
// "r.f := 'abc';", "t(-5) := NULL;"), the walk from a frame to the named cell, and the
// conversion between a cell and text by the cell's debug type.
//
// Entry points: pbv_parse_assignment, pbvset, pbvgetscalar; for the other debugger files
// pbv::frames, pbv::load_tree, pbv::entry_at, pbv::object_cell, pbv::scalar.
#include "debug_internal.h"

#include "core.h"
#include "narbolt.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Copies through memcpy because the address may not be aligned for a 32-bit load. No bytes are
// swapped, so the machine's own byte order applies.
uint32_t le32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

std::string upper(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The scanner of an assignment text: blanks between tokens, identifiers (letters, digits,
// "_", "$", "#"; or quoted), numbers, strings with doubled quotes, and the punctuation.
struct scanner {
    // p only moves forward up to end, and end is one past the last character, so the text needs no
    // terminator. Each reader skips blanks first. One that fails leaves p at the token, so the
    // caller can try another reader there.
    const char *p, *end;
    void blanks()
    {
        while (p < end && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
    }
    // Matches a plain prefix with no check of what follows, and a multi-character token must be
    // unbroken: ":=" matches, ": =" does not.
    bool take(const char *s)
    {
        blanks();
        const size_t n = std::strlen(s);
        if (static_cast<size_t>(end - p) < n || std::memcmp(p, s, n) != 0)
            return false;
        p += n;
        return true;
    }
    bool identifier(std::string &out)
    {
        blanks();
        if (p < end && *p == '"') {
            const char *q = p + 1;
            while (q < end && *q != '"')
                ++q;
            // Refuses an unclosed quote and an empty name ("") before p moves.
            if (q == end || q == p + 1)
                return false;
            out.assign(p + 1, q);
            p = q + 1;
            return true;
        }
        if (p == end || !std::isalpha(static_cast<unsigned char>(*p)))
            return false;
        const char *q = p;
        while (q < end && (std::isalnum(static_cast<unsigned char>(*q)) || *q == '_' || *q == '$' || *q == '#'))
            ++q;
        // An unquoted name is folded to upper case here, which is why the parser can compare the
        // result with "NULL" directly. A quoted name keeps its case.
        out = upper(std::string(p, q));
        p = q;
        return true;
    }
    // Reads no sign; the parser takes a leading "-" itself. Several points, as in "1.2.3", still
    // pass here and are left to the conversion of the value.
    bool number(std::string &out)
    {
        blanks();
        const char *q = p;
        while (q < end && (std::isdigit(static_cast<unsigned char>(*q)) || *q == '.'))
            ++q;
        if (q < end && (*q == 'e' || *q == 'E')) {
            const char *e = q + 1;
            if (e < end && (*e == '+' || *e == '-'))
                ++e;
            // The exponent belongs to the number only when a digit follows it: "5e3" is taken
            // whole, while from "5e+" only "5" is taken and "e+" stays for the next token.
            if (e < end && std::isdigit(static_cast<unsigned char>(*e))) {
                q = e;
                while (q < end && std::isdigit(static_cast<unsigned char>(*q)))
                    ++q;
            }
        }
        if (q == p || (q == p + 1 && *p == '.'))
            return false;
        out.assign(p, q);
        p = q;
        return true;
    }
    bool string(std::string &out)
    {
        blanks();
        if (p == end || *p != '\'')
            return false;
        out.clear();
        for (const char *q = p + 1; q < end; ++q) {
            if (*q != '\'') {
                out += *q;
                continue;
            }
            // Two quotes in a row stand for one, and the extra step passes the second: 'it''s'
            // gives it's. A single quote ends the string, and p moves only then, so an unclosed
            // string consumes nothing but the blanks before it.
            if (q + 1 < end && q[1] == '\'') {
                out += '\'';
                ++q;
                continue;
            }
            p = q + 1;
            return true;
        }
        return false;
    }
};

// The walk's result: the cell and its debug type; an element made for the assignment.
struct place {
    // A type of 0 means no type node. made_table and made_key carry meaning only while made is
    // true; access uses them to take the element out again.
    uint32_t cell = 0, type = 0;
    uint32_t made_table = 0;
    int32_t made_key = 0;
    bool made = false;
};

// Both sides are folded, so a quoted name also matches without regard to case. The first match in
// list order wins, and 0, which is no node, means not found.
int32_t find(const pdt_debug_tree &tree, const std::vector<uint32_t> &objects, const std::string &name)
{
    for (uint32_t o : objects)
        if (upper(tree.text(o, H_SYMREP)) == upper(name))
            return static_cast<int32_t>(o);
    return 0;
}

// Resolves the first component as an object of the entry, then narrows cell and type together for
// each further component. With create set, a missing table element is made on the way. out is
// filled as the walk goes, so a made element is known to the caller even when a later component
// fails.
int32_t walk(pei_context *ictx, const pdt_debug_tree &tree, uint32_t entry, const pbv::frame &f,
             const pbv_assignment &a, bool create, place &out)
{
    if (a.target.empty() || a.target[0].subscript)
        return PBV_NO_PARSE;
    // The entry's HS_OBJS list is searched before its HS_HDIN list, so a name present in both
    // resolves to the first.
    uint32_t object = static_cast<uint32_t>(find(tree, tree.list(entry, HS_OBJS), a.target[0].name));
    if (!object)
        object = static_cast<uint32_t>(find(tree, tree.list(entry, HS_HDIN), a.target[0].name));
    if (!object)
        return PBV_NOT_FOUND;
    out.cell = pbv::object_cell(tree, object, f);
    out.type = static_cast<uint32_t>(tree.number(object, H_TYPEINFO));
    for (size_t i = 1; i < a.target.size(); ++i) {
        const pbv_assignment::component &c = a.target[i];
        const uint8_t kind = tree.kind(out.type);
        if (kind == HT_REC && !c.subscript) {
            const uint32_t field = static_cast<uint32_t>(find(tree, tree.list(out.type, HS_OBJS), c.name));
            if (!field)
                return PBV_NOT_FOUND;
            // A field's offset sits on its back node and is relative to the record, so it is added
            // to the cell reached so far. With a record at 100 and a field offset of 8, the walk
            // goes on from 108.
            const uint32_t back = static_cast<uint32_t>(tree.number(field, H_BACKINFO));
            out.cell += static_cast<uint32_t>(tree.number(back, H_OFFSET));
            out.type = static_cast<uint32_t>(tree.number(field, H_TYPEINFO));
        } else if (kind == HT_INDEXED && c.subscript) {
            uint32_t block = pmc_itab_get(ictx, out.cell, c.key);
            if (!block && create) {
                block = pmc_itab_put(ictx, out.cell, c.key);
                if (block) {
                    // The table's own cell must be saved here, because out.cell moves on to the
                    // element just below.
                    out.made = true;
                    out.made_table = out.cell;
                    out.made_key = c.key;
                }
            }
            if (!block)
                return PBV_NOT_FOUND;
            // The element's value cell begins 8 bytes into the block that the table lookup
            // returns.
            out.cell = block + 8;
            out.type = static_cast<uint32_t>(tree.number(out.type, H_VALUES));
        } else if (kind == HT_INDEXED || kind == HT_REC) {
            // The component has the wrong form for the type: a subscript on a record, or a field
            // name on a table. A type that has no components at all gets PBV_NOT_RECORD instead.
            return PBV_NOT_FOUND;
        } else {
            return PBV_NOT_RECORD;
        }
    }
    return PBV_OK;
}

// The frame a frame number names (0 the current one, else counted from the outermost).
int32_t chosen(pei_context *ictx, uint32_t number, pbv::frame &f)
{
    const std::vector<pbv::frame> all = pbv::frames(ictx, false);
    const uint32_t n = static_cast<uint32_t>(all.size());
    if (n == 0 || number > n)
        return PBV_NO_FRAME;
    // The list runs from innermost to outermost, so numbers count back from its end. With five
    // frames, 1 is index 4, the outermost, and 5 is index 0, the same frame as 0.
    f = all[number == 0 ? 0 : n - number];
    return PBV_OK;
}

// The shared path of reading and assigning: pick the frame, load the unit's debug tree, find the
// entry that covers the frame's offset, walk to the cell and convert it. buffer and capacity serve
// only a read. kind receives the kind of the type the walk reached, even when the walk failed.
int32_t access(pei_context *ictx, uint32_t frame_number, const pbv_assignment &a, bool assign, char *buffer,
               uint32_t capacity, uint8_t *kind = nullptr)
{
    psi_engine_context *ectx = ictx->ectx;
    // During a call at depth 1 or 2 only a nonzero frame number within the local stack is handled
    // here. Frame 0 and numbers beyond the local frames go to the host.
    if ((ictx->debug_call_depth == 1 || ictx->debug_call_depth == 2) &&
        !(frame_number && pbv::frames(ictx, false).size() >= frame_number)) {
        // Frames of a remote call are the host's.
        uintptr_t request[18] = {assign ? 12u : 13u, 0};
        request[7] = frame_number;
        psi_host_callback host = ectx->process && ectx->process->callbacks
                                     ? ectx->process->callbacks[PBB_COMMAND_SLOT] : nullptr;
        return host ? static_cast<int32_t>(host(ectx, ectx->host_handle, request)) : PBV_NO_FRAME;
    }
    pbv::frame f{};
    if (const int32_t r = chosen(ictx, frame_number, f))
        return r;
    pdt_debug_tree tree;
    if (!pbv::load_tree(ectx, ictx->unit, tree))
        return PBV_NO_DEBUG;
    const uint32_t entry = pbv::entry_at(tree, f.offset);
    if (!entry)
        return PBV_NO_DEBUG;
    place p;
    // assign doubles as the create flag, so a read of a missing element answers PBV_NOT_FOUND and
    // never adds one to the table.
    int32_t status = walk(ictx, tree, entry, f, a, assign, p);
    if (kind)
        *kind = tree.kind(p.type);
    if (status == PBV_OK)
        status = pbv::scalar(ictx, tree, p.type, p.cell, assign ? &a : nullptr, buffer, capacity);
    // An element made only for this assignment goes again when the assignment failed.
    if (status != PBV_OK && p.made)
        pmc_itab_delete(ictx, p.made_table, p.made_key);
    return status;
}

// Runs body in a kernel error frame, so an error raised while the stopped run's memory is read or
// written becomes PBV_UNREADABLE instead of reaching the debugger's caller. The error is then
// cleared with kgeres. Without an error, body's own status is returned.
template <class Body>
int32_t guarded(pei_context *ictx, Body body)
{
    int32_t status = PBV_UNREADABLE;
    if (kge_protected(ictx->ectx->kctx, [&] { status = body(); }, [&](int) {})) {
        kgeres(ictx->ectx->kctx);
        return PBV_UNREADABLE;
    }
    return status;
}

} // namespace

namespace pbv {

// Lists the frames from the innermost outwards by following the chain of frame records in the
// run's memory. With following set, the frames of the contexts that come after ictx in the
// process's debugged list are appended to the same vector.
std::vector<frame> frames(pei_context *ictx, bool following)
{
    std::vector<frame> out;
    auto add = [&](pei_context *c) {
        if (!c->memory.bytes)
            return;
        // A running context keeps its current registers and page behind the live pointers; the
        // stored copies serve only when those are null.
        const uint32_t *regs = c->live_registers ? c->live_registers : c->registers;
        uint32_t page = c->live_page ? *c->live_page : c->page;
        uint32_t fp = regs[PMC_FP], ap = regs[PMC_AP], pc = regs[PMC_PC];
        bool innermost = true;
        // The limit of 100000 counts all frames gathered so far and ends the loop if damaged
        // memory links the records in a circle.
        for (uint32_t record = regs[PMC_ST]; record && out.size() < 100000;) {
            frame f{c, fp, ap, pc, page, record, 0, innermost};
            // Turns the PC into a unit offset by the page's 24-byte table entry: its first word is
            // taken off and the word at byte 8 added. With PC 5040 and words 5000 and 200 the
            // offset is 240. A page outside the table leaves the offset 0.
            if (page < c->memory.page_count) {
                const uint8_t *e = c->memory.bytes + c->memory.page_table + 24 * page;
                f.offset = pc - le32(e) + le32(e + 8);
            }
            out.push_back(f);
            innermost = false;
            const uint8_t *prev = pmc_at(c, record + PMC_FRAME_PREVIOUS, 4);
            record = prev ? le32(prev) : 0;
            if (!record)
                break;
            // A record holds its caller's registers, eight words followed by the page number, so
            // they describe the next frame and are read only after this one has been listed. If
            // they cannot be reached the walk stops and keeps the frames found.
            const uint8_t *saved = pmc_at(c, record + PMC_FRAME_SAVED_REGISTERS, 8 * 4 + 4);
            if (!saved)
                break;
            fp = le32(saved + 4 * PMC_FP);
            ap = le32(saved + 4 * PMC_AP);
            pc = le32(saved + 4 * PMC_PC);
            page = le32(saved + 8 * 4);
        }
    };
    add(ictx);
    if (following && ictx->ectx->process) {
        struct cell {
            pei_context *ictx;
            cell *next;
        };
        bool after = false;
        // Only contexts behind ictx in the list are added. after is updated once the test is done,
        // so ictx itself, already listed above, does not appear twice.
        for (auto *c = static_cast<cell *>(ictx->ectx->process->debugged_contexts); c; c = c->next) {
            if (after)
                add(c->ictx);
            after = after || c->ictx == ictx;
        }
    }
    return out;
}

// False for a null unit, a unit without a debug part, or a part that cannot be read as a tree;
// access answers PBV_NO_DEBUG for each of these.
bool load_tree(psi_engine_context *ectx, pl_library_unit *unit, pdt_debug_tree &tree)
{
    const pl_part_ref *part = unit ? pmc_part(ectx, unit, PMC_PART_DEBUG) : nullptr;
    return part && pdt_debug_tree_read(static_cast<const uint8_t *>(part->data), part->size, tree);
}

uint32_t entry_at(const pdt_debug_tree &tree, uint32_t offset)
{
    for (uint32_t entry : tree.list(1, HS_ENTRIES)) {
        const uint32_t back = static_cast<uint32_t>(tree.number(entry, H_BACKINFO));
        const int64_t start = tree.number(back, H_OFFSET), size = tree.number(back, H_SIZE);
        // The range is half open: an entry with start 100 and size 20 covers 100 to 119. Entries
        // of size zero or less are passed over, and 0 means that no entry covers the offset.
        if (size > 0 && offset >= start && offset < start + size)
            return entry;
    }
    return 0;
}

// Only the PC is set in the register array; the other registers are zero. Stepping back one byte
// puts a return address inside the call instruction, even when the next instruction starts a new
// line.
uint32_t line_of(const frame &f)
{
    uint32_t regs[PMC_REGISTERS] = {};
    regs[PMC_PC] = f.pc;
    // A caller's PC is its return address: its line is the call's.
    if (!f.innermost)
        --regs[PMC_PC];
    return pfrfln(f.ictx, regs, f.page);
}

uint32_t object_cell(const pdt_debug_tree &tree, uint32_t object, const frame &f)
{
    const uint32_t back = static_cast<uint32_t>(tree.number(object, H_BACKINFO));
    const uint32_t offset = static_cast<uint32_t>(tree.number(back, H_OFFSET));
    // The flag chooses the base register: AP for objects in parameter storage, FP for the others.
    // The sum wraps at 32 bits, so a negative offset reaches below the base.
    return (tree.number(object, H_FLAGS) & PDT_PARAMETER_STORAGE ? f.ap : f.fp) + offset;
}

// Reads the cell into buffer when a is null, otherwise assigns a to it. A cell starts with a
// 2-byte null indicator and a 2-byte length, and the value follows at byte 4. An assignment
// finishes its checks and conversions before the first write, so a refused value leaves the cell
// unchanged.
int32_t scalar(pei_context *ictx, const pdt_debug_tree &tree, uint32_t type, uint32_t cell,
               const pbv_assignment *a, char *buffer, uint32_t capacity)
{
    const uint8_t kind = tree.kind(type);
    auto put = [&](const std::string &text) -> int32_t {
        // The terminator needs its own byte: "TRUE" fits a capacity of 5 but not 4. Nothing is
        // written when the text does not fit.
        if (text.size() + 1 > capacity)
            return PBV_TOO_LONG;
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return PBV_OK;
    };
    uint8_t *head = pmc_at(ictx, cell, 4);
    if (!head)
        return PBV_UNSUPPORTED;
    int16_t indicator;
    std::memcpy(&indicator, head, 2);
    uint16_t length;
    std::memcpy(&length, head + 2, 2);
    // NULL is handled ahead of the kinds because it touches only the indicator; the length and the
    // value bytes stay as they were. Cursors, tables, records and unknown types have no such NULL
    // and are refused.
    if (a && a->kind == pbv_assignment::null) {
        if (kind == HT_CURSOR || kind == HT_INDEXED || kind == HT_REC || !kind)
            return PBV_UNSUPPORTED;
        if (tree.number(type, H_NOTNULL))
            return PBV_NOT_NULL;
        const int16_t null = -1;
        std::memcpy(head, &null, 2);
        return PBV_OK;
    }
    // The conditional yields a temporary string in both cases, and binding it to a const reference
    // keeps it alive until the function returns.
    const std::string &v = a ? a->value : std::string();
    switch (kind) {
    case HT_BOOL:
    case HT_INT: {
        uint8_t *value = pmc_at(ictx, cell + 4, 4);
        if (!value)
            return PBV_UNSUPPORTED;
        if (!a) {
            if (indicator)
                return PBV_IS_NULL;
            const int32_t n = static_cast<int32_t>(le32(value));
            return put(kind == HT_BOOL ? (n ? "TRUE" : "FALSE") : std::to_string(n));
        }
        int32_t n = 0;
        if (kind == HT_BOOL) {
            const std::string u = upper(v);
            if (a->kind == pbv_assignment::name && u.compare(0, 4, "TRUE") == 0 && u.size() == 4)
                n = 1;
            else if (a->kind == pbv_assignment::name && u.compare(0, 5, "FALSE") == 0 && u.size() == 5)
                n = 0;
            else
                return PBV_BAD_VALUE;
        } else {
            // The conversion must use up the whole text; a number with anything left over is
            // refused rather than cut short.
            size_t used = 0;
            if (a->kind != pbv_assignment::number || core_text_to_int(v.data(), v.size(), &n, &used) != 0 ||
                used != v.size())
                return PBV_BAD_VALUE;
        }
        // Clears the indicator and the length together, so a cell that was NULL becomes readable
        // again.
        std::memset(head, 0, 4);
        std::memcpy(value, &n, 4);
        return PBV_OK;
    }
    case HT_NUM: {
        uint8_t *value = pmc_at(ictx, cell + 4, CORE_NUMBER_SIZE);
        if (!value)
            return PBV_UNSUPPORTED;
        if (!a) {
            if (indicator)
                return PBV_IS_NULL;
            const uint8_t *bytes = value;
            uint32_t n = length;
            // A length of 0 in the head means that the count stands in the value's first byte and
            // the number's bytes come after it. Otherwise the head gives the count and the bytes
            // start at once.
            if (n == 0) {
                n = value[0];
                ++bytes;
            }
            if (n == 0 || n >= CORE_NUMBER_SIZE)
                return PBV_BAD_VALUE;
            char text[100];
            const int l = core_number_to_text(bytes, n, text);
            // The text is right-aligned in the 100-byte buffer: with l = 3 it occupies positions
            // 97 to 99. A leading '#' is treated as a number that could not be shown.
            if (l <= 0 || text[100 - l] == '#')
                return PBV_BAD_VALUE;
            return put(std::string(text + 100 - l, static_cast<size_t>(l)));
        }
        uint8_t bytes[CORE_NUMBER_SIZE];
        size_t n = 0, used = 0;
        if (a->kind != pbv_assignment::number ||
            core_text_to_number(v.data(), v.size(), bytes, &n, &used) != 0)
            return PBV_BAD_VALUE;
        // Blanks after the converted part are accepted; any other remainder makes the value bad.
        for (size_t i = used; i < v.size(); ++i)
            if (v[i] != ' ')
                return PBV_BAD_VALUE;
        const int16_t zero = 0;
        const uint16_t l = static_cast<uint16_t>(n);
        std::memcpy(head, &zero, 2);
        std::memcpy(head + 2, &l, 2);
        std::memcpy(value, bytes, n);
        return PBV_OK;
    }
    case HT_VARB: {
        const uint32_t actual = static_cast<uint32_t>(tree.number(type, H_ACTDTY));
        const uint8_t act = tree.kind(actual);
        const bool hex = act == HT_RAW || act == HT_MLS || act == HT_ROWID;
        const uint32_t bound = static_cast<uint32_t>(tree.number(type, H_MAXLEN));
        // Only an HV_VAL bound supplies a declared maximum. With no bound, or an HI_OBJ one, the
        // limit is the length the cell holds now. Any other bound is refused.
        uint32_t maximum = length;
        if (tree.kind(bound) == HV_VAL)
            maximum = static_cast<uint32_t>(tree.number(bound, H_VALUE));
        else if (bound && tree.kind(bound) != HI_OBJ)
            return PBV_BAD_VALUE;
        if (!a) {
            // A zero length counts as NULL as well, so a variable assigned '' reads back as
            // PBV_IS_NULL.
            if (indicator || length == 0)
                return PBV_IS_NULL;
            const uint8_t *bytes = pmc_at(ictx, cell + 4, length);
            if (!bytes)
                return PBV_UNSUPPORTED;
            if (!hex)
                return put(std::string(reinterpret_cast<const char *>(bytes), length));
            if (static_cast<uint64_t>(length) * 3 + 1 >= capacity)
                return PBV_TOO_LONG;
            std::string text;
            char part[4];
            for (uint32_t i = 0; i < length; ++i) {
                std::snprintf(part, sizeof part, "%x", bytes[i]);
                text += part;
            }
            return put(text);
        }
        std::string bytes;
        if (hex) {
            // Two digits make one byte, so a maximum of 4 allows at most 8 digits. An empty text
            // is refused here, though character types accept it.
            if (v.empty() || v.size() > 2 * static_cast<size_t>(maximum))
                return PBV_BAD_VALUE;
            auto digit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) ? std::stoi(std::string(1, c), nullptr, 16) : -1; };
            size_t i = 0;
            // For "abc" the first digit gives byte 0x0a and the remaining pair gives 0xbc. Taking
            // one digit first also leaves an even count, so v[i + 1] below stays in range.
            if (v.size() % 2) {
                // An odd count: the first digit alone makes the first byte.
                const int d = digit(v[0]);
                if (d < 0)
                    return PBV_BAD_VALUE;
                bytes += static_cast<char>(d);
                i = 1;
            }
            for (; i < v.size(); i += 2) {
                const int h = digit(v[i]), l = digit(v[i + 1]);
                if (h < 0 || l < 0)
                    return PBV_BAD_VALUE;
                bytes += static_cast<char>(h * 16 + l);
            }
        } else {
            bytes = v;
        }
        if (bytes.size() > maximum)
            return PBV_BAD_VALUE;
        // A CHAR keeps its length: it is blank-padded as the machine pads it.
        if (act == HT_CHAR)
            bytes.resize(maximum, ' ');
        uint8_t *to = pmc_at(ictx, cell + 4, static_cast<uint32_t>(bytes.size()));
        // An empty value has no bytes to store, so a null address is accepted for it and the copy
        // below is skipped.
        if (!to && !bytes.empty())
            return PBV_UNSUPPORTED;
        const int16_t zero = 0;
        const uint16_t l = static_cast<uint16_t>(bytes.size());
        std::memcpy(head, &zero, 2);
        std::memcpy(head + 2, &l, 2);
        if (!bytes.empty())
            std::memcpy(to, bytes.data(), bytes.size());
        return PBV_OK;
    }
    case HT_CURSOR: {
        if (a)
            return PBV_BAD_VALUE;
        const uint8_t *record = pmc_at(ictx, cell, PMC_CURSOR_RECORD);
        if (!record)
            return PBV_IS_NULL;
        uint16_t flags;
        std::memcpy(&flags, record + PMC_CURSOR_FLAGS, 2);
        char text[64];
        std::snprintf(text, sizeof text, "flags:%d, rowcount:%d", flags,
                      static_cast<int>(le32(record + PMC_CURSOR_ROWS)));
        const int32_t r = put(text);
        // The text is in buffer although the status is PBV_UNSUPPORTED. Only a text that does not
        // fit changes the status, to PBV_TOO_LONG.
        return r == PBV_OK ? PBV_UNSUPPORTED : r;
    }
    default:
        return PBV_UNSUPPORTED;
    }
}

} // namespace pbv

extern "C" {

// Accepts one whole assignment and builds its target and value. On PBV_OK the caller owns *out and
// frees it with pbv_assignment_free; on every other result *out is null. "t(-5) := NULL;" gives
// the components T and subscript -5, and the kind null.
int32_t pbv_parse_assignment(const char *text, uint32_t length, pbv_assignment **out)
{
    *out = nullptr;
    if (!text)
        return PBV_NO_PARSE;
    auto a = std::make_unique<pbv_assignment>();
    scanner s{text, text + length};
    pbv_assignment::component first;
    if (!s.identifier(first.name))
        return PBV_NO_PARSE;
    a->target.push_back(first);
    for (;;) {
        if (s.take(".")) {
            pbv_assignment::component c;
            if (!s.identifier(c.name))
                return PBV_NO_PARSE;
            a->target.push_back(c);
        } else if (s.take("(")) {
            pbv_assignment::component c;
            c.subscript = true;
            const bool negative = s.take("-");
            std::string digits;
            // number also accepts points and exponents, so the digits are checked again: t(1.5)
            // and t(1e2) do not parse.
            if (!s.number(digits) || digits.find_first_not_of("0123456789") != std::string::npos)
                return PBV_NO_PARSE;
            size_t used = 0;
            const std::string signed_text = (negative ? "-" : "") + digits;
            // The sign is joined on before the conversion, so the lowest negative key is not
            // refused for having no positive counterpart.
            if (core_text_to_int(signed_text.data(), signed_text.size(), &c.key, &used) != 0)
                return PBV_NO_PARSE;
            if (!s.take(")"))
                return PBV_NO_PARSE;
            a->target.push_back(c);
        } else {
            break;
        }
    }
    if (!s.take(":="))
        return PBV_NO_PARSE;
    std::string v;
    // The order of the attempts decides the kind. The sign comes first because number does not
    // read one, and after it only a number may follow, so "-x" is refused.
    if (s.take("-")) {
        if (!s.number(v))
            return PBV_NO_PARSE;
        a->kind = pbv_assignment::number;
        a->value = "-" + v;
    } else if (s.number(v)) {
        a->kind = pbv_assignment::number;
        a->value = v;
    } else if (s.string(v)) {
        a->kind = pbv_assignment::string;
        a->value = v;
    } else if (s.identifier(v)) {
        a->kind = v == "NULL" ? pbv_assignment::null : pbv_assignment::name;
        a->value = v;
    } else {
        return PBV_NO_PARSE;
    }
    if (!s.take(";"))
        return PBV_NO_PARSE;
    s.blanks();
    // Nothing but blanks may follow the ";", so a second statement in the same text is refused.
    if (s.p != s.end)
        return PBV_NO_PARSE;
    *out = a.release();
    return PBV_OK;
}

void pbv_assignment_free(pbv_assignment *a) { delete a; }

int32_t pbvset(pei_context *ictx, uint32_t frame, const char *text, uint32_t length)
{
    pbv_assignment *parsed = nullptr;
    if (pbv_parse_assignment(text, length, &parsed) != PBV_OK)
        return PBV_NO_PARSE;
    std::unique_ptr<pbv_assignment> a(parsed);
    return guarded(ictx, [&] { return access(ictx, frame, *a, true, nullptr, 0); });
}

int32_t pbvgetscalar(pei_context *ictx, const char *name, uint32_t length, char *buffer, uint32_t capacity,
                     uint32_t frame, const char *format, uint32_t format_length)
{
    // Keeps the composed text within its buffer: 35 characters of name, the 5 of " :=6;" and a
    // terminator need 41 of the 64 bytes.
    if (length > 35)
        return PBV_TOO_LONG;
    char text[64];
    // The parser reads only whole assignments, so the name is given a dummy value to obtain its
    // target. The 6 is never stored, because access is called with assign false.
    std::snprintf(text, sizeof text, "%.*s :=6;", static_cast<int>(length), name);
    pbv_assignment *parsed = nullptr;
    if (pbv_parse_assignment(text, static_cast<uint32_t>(std::strlen(text)), &parsed) != PBV_OK)
        return PBV_NO_PARSE;
    std::unique_ptr<pbv_assignment> a(parsed);
    return guarded(ictx, [&]() -> int32_t {
        uint8_t kind = 0;
        const int32_t r = access(ictx, frame, *a, false, buffer, capacity, &kind);
        if (r != PBV_OK || !format || !format_length || kind != HT_NUM)
            return r;
        // A number read under a format: the format model applied to the value read.
        uint8_t bytes[CORE_NUMBER_SIZE];
        size_t n = 0, used = 0;
        // The number is converted back from the text that access put in buffer, so the unformatted
        // text must fit capacity too, even when the formatted one is shorter.
        if (core_text_to_number(buffer, std::strlen(buffer), bytes, &n, &used) != 0)
            return PBV_BAD_VALUE;
        core_number_mask mask;
        if (core_number_mask_compile(format, format_length, &mask) != 0)
            return PBV_BAD_VALUE;
        char out[128];
        const int l = core_number_mask_to_text(&mask, bytes, n, out, sizeof out);
        if (l <= 0 || out[0] == '#')
            return PBV_BAD_VALUE;
        const std::string t(out, static_cast<size_t>(l));
        const size_t from = t.find_first_not_of(' ');
        // Leading blanks from the format are dropped, but a result made only of blanks is kept as
        // it is.
        const std::string shown = from == std::string::npos ? t : t.substr(from);
        if (shown.size() + 1 > capacity)
            return PBV_TOO_LONG;
        std::memcpy(buffer, shown.c_str(), shown.size() + 1);
        return PBV_OK;
    });
}

} // extern "C"
