// Source lines, backtraces and stack snapshots of a stopped run. A snapshot holds, for each
// frame, its entry, line and depths with its parameters' and locals' values, and for each
// unit its name; its text form (numbers in lower-case hexadecimal and a blank, texts as their
// length with the NUL and then the characters) carries it to a debugger in another process,
// which prints it against the unit's debug information tree.
//
// Entry points: pbb_source_lines, pbb_backtrace, pbb_message_line, pbb_snapshot_text,
// pbb_print_snapshot_text, peibpstack_info, pbvfval, pbvsval, pbvdrp, pbsinib, pbstdr.
#include "debug_internal.h"
#include "internal_errors.h"
#include "disassembler.h"

#include "core.h"
#include "narbolt.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cctype>
#include <memory>

namespace {

// Snapshot node kinds.
enum {
    // The values are written into the text form as they stand, so both processes must agree on
    // them: inserting a kind in the middle renumbers those after it. IV_BOOL is 6, IV_CHR 7,
    // IV_INT 11 (written "b").
    I_STACK = 1, I_UNKNOWN_FRAME, II_FRAME, II_IDXPR, II_LIBRARY, IV_BOOL, IV_CHR, IV_CURSOR, IV_DAT, IV_IDX,
    IV_INT, IV_NUL, IV_NUM, IV_OTHER, IV_RECORD, IV_UNINITED, IV_UNKNOWN
};
// TEXT_LIMIT bounds the snapshot text, BUILDER_SIZE the source listing and the backtrace; neither
// counts the terminating NUL.
enum { TEXT_LIMIT = 32768, BUILDER_SIZE = 1000 };

// One value of any type; the kind decides which of the other members mean something. The default
// kind makes a slot that was never filled print as "unknown".
struct value {
    uint8_t kind = IV_UNKNOWN;
    int32_t number = 0, second = 0;   // IV_BOOL, IV_INT, IV_CURSOR (rows, flags), IV_DAT
    std::string text;                 // IV_CHR, IV_NUM
    std::vector<value> items;         // IV_RECORD fields; IV_IDX pairs key, value in turn
};

// The values carry no names: values goes by position with the entry's HS_OBJS list and avalues
// with its HS_HDIN list, so the reader needs the same debug tree. An entry of 0 means that no
// debug information was found.
struct frame_node {
    uint8_t kind = II_FRAME;
    uint16_t did = 0, depth = 0, ldepth = 0, pdepth = 0;
    uint32_t entry = 0, line = 0;
    std::vector<value> values, avalues;
};

// Ties the unit number used by the frames to a name. The number holds only within one session,
// while name, owner and link let another process find its own copy of the unit.
struct library_node {
    uint16_t did = 0;
    uint32_t entry = 0, flags = 0;
    uint8_t namesp = 1;
    std::string name, owner, link;
    std::vector<value> values;
};

struct snapshot {
    std::vector<frame_node> frames;
    std::vector<library_node> libraries;
};

// ---- The text form.
struct writer {
    std::string out;
    // The blank belongs to the number, and pbstdr refuses a number without it: 26 is written as
    // "1a ".
    void number(uint64_t v)
    {
        char b[24];
        std::snprintf(b, sizeof b, "%llx ", static_cast<unsigned long long>(v));
        out += b;
    }
    // No blank follows the characters, because the length already ends them: "abc" is "4 abc" and
    // an empty text is "1 ".
    void text(const std::string &t)
    {
        number(t.size() + 1);
        out += t;
    }
    void val(const value &v)
    {
        number(v.kind);
        switch (v.kind) {
        // The cast to 32 bits keeps a negative number readable: -1 becomes "ffffffff ". Widened
        // with its sign it would take sixteen digits, which the field reader rejects.
        case IV_BOOL: case IV_INT: case IV_OTHER: number(static_cast<uint32_t>(v.number)); break;
        case IV_CURSOR: case IV_DAT:
            number(static_cast<uint32_t>(v.number));
            number(static_cast<uint32_t>(v.second));
            break;
        // The length is written again after the text, so "abc" as a whole value is "7 4 abc3 ".
        case IV_CHR: text(v.text); number(v.text.size()); break;
        case IV_NUM: text(v.text); break;
        // Two counts go out, the pairs and then the items. A table holding only 7 at key 5 is "a 1
        // 2 b 5 b 7 ".
        case IV_IDX: number(v.items.size() / 2); seq(v.items); break;
        case IV_RECORD: seq(v.items); break;
        default: break;
        }
    }
    void seq(const std::vector<value> &vs)
    {
        number(vs.size());
        for (const value &v : vs)
            val(v);
    }
};

// Reads what writer wrote, moving p towards end. Once ok is false, number and text answer 0 or an
// empty string without reading, so a caller can read several fields and test ok once.
struct reader {
    const char *p, *end;
    psi_engine_context *ectx = nullptr;
    bool ok = true;
    // Numbers are read by the field reader, which raises its internal errors at a text that
    // holds no number there; the caller reads under an error frame.
    uint64_t number()
    {
        if (!ok)
            return 0;
        // A new field reader is set over the remaining text for each number; its position
        // afterwards is the count of characters used.
        pbs_reader r;
        pbsinib(&r, p, static_cast<uint32_t>(end - p));
        uint32_t v = 0;
        pbstdr(ectx, &r, &v, 3);
        p += r.position;
        return v;
    }
    std::string text()
    {
        const uint64_t n = number();
        if (!ok || n == 0)
            return {};
        // The length counts a NUL that is not in the text, hence n - 1. The comparison comes
        // before the string is built, so that a false length cannot reach past the end.
        if (static_cast<uint64_t>(end - p) < n - 1) {
            ok = false;
            return {};
        }
        std::string t(p, n - 1);
        p += n - 1;
        return t;
    }
    bool val(value &v, int depth)
    {
        // The nesting comes from the text, so it is capped to keep the recursion, and with it the
        // machine stack, bounded.
        if (depth > 32)
            return ok = false;
        v.kind = static_cast<uint8_t>(number());
        switch (v.kind) {
        case IV_BOOL: case IV_INT: case IV_OTHER: v.number = static_cast<int32_t>(number()); break;
        case IV_CURSOR: case IV_DAT:
            v.number = static_cast<int32_t>(number());
            v.second = static_cast<int32_t>(number());
            break;
        // The repeated length is read only to get past it, and the same goes for the pair count of
        // IV_IDX below; the text and the list already carry their own sizes.
        case IV_CHR: v.text = text(); number(); break;
        case IV_NUM: v.text = text(); break;
        case IV_IDX: number(); seq(v.items, depth + 1); break;
        case IV_RECORD: seq(v.items, depth + 1); break;
        case IV_NUL: case IV_UNINITED: case IV_UNKNOWN: break;
        // An unknown kind has fields of unknown extent, so nothing after it could be read
        // correctly.
        default: ok = false;
        }
        return ok;
    }
    bool seq(std::vector<value> &vs, int depth)
    {
        const uint64_t n = number();
        // Each value takes at least two characters, a digit and a blank, so a count above the
        // characters left cannot be true. It has to be refused before resize allocates for it.
        if (!ok || n > static_cast<uint64_t>(end - p))
            return ok = false;
        vs.resize(n);
        for (value &v : vs)
            if (!val(v, depth))
                return false;
        return ok;
    }
};

// The order of the fields here is the format itself, and read_fields must follow it step by step.
// A node that is not an II_FRAME consists of its kind alone.
std::string write_snapshot(const snapshot &s)
{
    writer w;
    w.number(I_STACK);
    w.number(s.frames.size());
    for (const frame_node &f : s.frames) {
        w.number(f.kind);
        if (f.kind != II_FRAME)
            continue;
        w.seq(f.values);
        w.seq(f.avalues);
        w.number(f.did);
        w.number(f.entry);
        w.number(f.depth);
        w.number(f.ldepth);
        w.number(f.line);
        w.number(f.pdepth);
    }
    w.number(s.libraries.size());
    for (const library_node &l : s.libraries) {
        w.number(II_LIBRARY);
        w.seq(l.values);
        w.number(l.flags);
        w.number(l.did);
        w.number(l.entry);
        w.text(l.link);
        w.text(l.name);
        w.text(l.owner);
        w.number(l.namesp);
    }
    return w.out;
}

bool read_fields(psi_engine_context *ectx, const char *text, uint32_t length, snapshot &s);

// Turns an error raised by the field reader into false and clears it from the kernel context. On
// false, s may be partly filled and should not be used.
bool read_snapshot(psi_engine_context *ectx, const char *text, uint32_t length, snapshot &s)
{
    bool done = false;
    if (kge_protected(ectx->kctx, [&] { done = read_fields(ectx, text, length, s); }, [&](int) {})) {
        kgeres(ectx->kctx);
        return false;
    }
    return done;
}

bool read_fields(psi_engine_context *ectx, const char *text, uint32_t length, snapshot &s)
{
    reader r{text, text + length, ectx};
    if (r.number() != I_STACK || !r.ok)
        return false;
    const uint64_t frames = r.number();
    // Bounds the allocation below, as a text of that length cannot hold more frames than
    // characters; the library count is treated alike.
    if (!r.ok || frames > length)
        return false;
    s.frames.resize(frames);
    for (frame_node &f : s.frames) {
        f.kind = static_cast<uint8_t>(r.number());
        if (f.kind == I_UNKNOWN_FRAME)
            continue;
        if (f.kind != II_FRAME)
            return false;
        // The results of both calls can be ignored, since a failure stays in r.ok and is tested
        // after the last field of the frame.
        r.seq(f.values, 0);
        r.seq(f.avalues, 0);
        f.did = static_cast<uint16_t>(r.number());
        f.entry = static_cast<uint32_t>(r.number());
        f.depth = static_cast<uint16_t>(r.number());
        f.ldepth = static_cast<uint16_t>(r.number());
        f.line = static_cast<uint32_t>(r.number());
        f.pdepth = static_cast<uint16_t>(r.number());
        if (!r.ok)
            return false;
    }
    const uint64_t libraries = r.number();
    if (!r.ok || libraries > length)
        return false;
    s.libraries.resize(libraries);
    for (library_node &l : s.libraries) {
        if (r.number() != II_LIBRARY)
            return false;
        r.seq(l.values, 0);
        l.flags = static_cast<uint32_t>(r.number());
        l.did = static_cast<uint16_t>(r.number());
        l.entry = static_cast<uint32_t>(r.number());
        l.link = r.text();
        l.name = r.text();
        l.owner = r.text();
        l.namesp = static_cast<uint8_t>(r.number());
        if (!r.ok)
            return false;
    }
    // Characters left over after the last library make the text invalid as well.
    return r.ok && r.p == r.end;
}

// ---- Reading values out of a frame.
value read_value(pei_context *ictx, const pdt_debug_tree &tree, uint32_t type, uint32_t cell, int depth)
{
    // Starts as IV_UNKNOWN and is returned so whenever the cell is out of reach, the nesting is
    // deeper than 8, or the type is not one of those handled below.
    value v;
    const uint8_t kind = tree.kind(type);
    const uint8_t *head = pmc_at(ictx, cell, 4);
    if (!head || depth > 8)
        return v;
    // The first two bytes of a scalar's cell tell whether it is NULL: nonzero means that it is.
    // They are copied out so that the cell needs no alignment.
    int16_t indicator;
    std::memcpy(&indicator, head, 2);
    if (kind == HT_CURSOR) {
        const uint8_t *record = pmc_at(ictx, cell, PMC_CURSOR_RECORD);
        v.kind = IV_CURSOR;
        if (record) {
            uint16_t flags;
            std::memcpy(&flags, record + PMC_CURSOR_FLAGS, 2);
            std::memcpy(&v.number, record + PMC_CURSOR_ROWS, 4);
            v.second = flags;
        }
        return v;
    }
    if (kind == HT_REC) {
        v.kind = IV_RECORD;
        for (uint32_t field : tree.list(type, HS_OBJS)) {
            // A field's place is the offset in its back-information node, added to the record's
            // own cell. Every field adds an item, even an unreadable one, because the printer
            // matches fields by position.
            const uint32_t back = static_cast<uint32_t>(tree.number(field, H_BACKINFO));
            v.items.push_back(read_value(ictx, tree, static_cast<uint32_t>(tree.number(field, H_TYPEINFO)),
                                         cell + static_cast<uint32_t>(tree.number(back, H_OFFSET)), depth + 1));
        }
        return v;
    }
    if (kind == HT_INDEXED) {
        // The count serves only to tell whether there is a table to walk; a negative one leaves
        // the value unknown.
        const int32_t count = pmc_itab_count(ictx, cell);
        if (count < 0)
            return v;
        v.kind = IV_IDX;
        int32_t key = 0;
        // The walk starts with request 0 and goes on with request 3 from the key just found, so
        // gaps between the keys cost nothing. Each step adds the key and then its value, which
        // begins 8 bytes into the element.
        for (bool more = pmc_itab_neighbour(ictx, cell, 0, &key); more; more = pmc_itab_neighbour(ictx, cell, 3, &key)) {
            value k;
            k.kind = IV_INT;
            k.number = key;
            v.items.push_back(k);
            v.items.push_back(read_value(ictx, tree, static_cast<uint32_t>(tree.number(type, H_VALUES)),
                                         pmc_itab_get(ictx, cell, key) + 8, depth + 1));
        }
        return v;
    }
    if (kind == HT_BOOL || kind == HT_INT || kind == HT_NUM || kind == HT_VARB) {
        if (indicator) {
            v.kind = IV_NUL;
            return v;
        }
        char text[1100];
        // Scalars go through the same conversion to text as single variables do, and the text is
        // then turned back where the kind wants a number. One that does not convert stays unknown.
        if (pbv::scalar(ictx, tree, type, cell, nullptr, text, sizeof text) != PBV_OK)
            return v;
        if (kind == HT_BOOL) {
            v.kind = IV_BOOL;
            v.number = std::strcmp(text, "TRUE") == 0;
        } else if (kind == HT_INT) {
            v.kind = IV_INT;
            v.number = std::atoi(text);
        } else if (kind == HT_NUM) {
            v.kind = IV_NUM;
            v.text = text;
        } else {
            v.kind = IV_CHR;
            v.text = text;
        }
    }
    return v;
}

// Gives one value per object, in the order of the list. Objects that are passed over keep their
// place as IV_UNKNOWN; dropping them would shift the later values onto the wrong names.
std::vector<value> object_values(pei_context *ictx, const pdt_debug_tree &tree, const std::vector<uint32_t> &objects,
                                 const pbv::frame &f, bool result_readable)
{
    std::vector<value> out(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        const uint32_t o = objects[i];
        if (!tree.number(o, H_BACKINFO))
            continue;
        // A function's result has its value only once the RETURN has stored it.
        if (tree.text(o, H_SYMREP).empty() && (tree.number(o, H_FLAGS) & 0xff) == PDT_RESULT_FLAGS && !result_readable)
            continue;
        out[i] = read_value(ictx, tree, static_cast<uint32_t>(tree.number(o, H_TYPEINFO)), pbv::object_cell(tree, o, f), 0);
    }
    return out;
}

// Walks the frames from the current one outwards, numbering them so that the outermost is 1, and
// keeps those in the range. With no frames at all it succeeds with an empty snapshot.
int32_t take_snapshot(pei_context *ictx, uint32_t top, uint32_t count, snapshot &s)
{
    const std::vector<pbv::frame> all = pbv::frames(ictx, true);
    const uint32_t n = static_cast<uint32_t>(all.size());
    if (top == 0)
        top = n;
    if (count == 0)
        count = n;
    if (top > n)
        return PBV_NO_FRAME;
    // With top 4 and count 2 the lowest depth is 3, so depths 4 and 3 are taken. The smaller of
    // the two is subtracted so that a count above top stops at depth 1 instead of wrapping.
    const uint32_t lowest = top - std::min(top, count) + 1;
    psi_engine_context *ectx = ictx->ectx;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t depth = n - i;
        if (depth < lowest || depth > top)
            continue;
        const pbv::frame &f = all[i];
        pl_library_unit *unit = f.ictx->unit;
        frame_node node;
        node.depth = static_cast<uint16_t>(depth);
        node.line = pbv::line_of(f);
        pdt_debug_tree tree;
        // A return address can lie just past the entry that made the call, when the call is its
        // last instruction; one byte back is still inside it.
        const uint32_t offset = f.innermost ? f.offset : f.offset - 1;
        const uint32_t entry = pbv::load_tree(ectx, unit, tree) ? pbv::entry_at(tree, offset) : 0;
        // Without an entry the node keeps only its depth and line. It is still added, so the frame
        // is not silently missing from the listing.
        if (entry) {
            const uint16_t did = trel2d(ectx, unit);
            node.did = did;
            node.entry = entry;
            // The host variable frame runs at level -1: it has no lexical depth.
            const uint8_t *level = pmc_at(f.ictx, f.record + PMC_FRAME_LEVEL, 4);
            node.ldepth = level && level[3] != 0xff ? level[0] : 0;
            const uint8_t *at = pmc_at(f.ictx, f.pc, 1);
            // Only the current frame, standing on the return instruction, can have its result
            // stored; a calling frame is still in the middle of a call.
            const bool result_readable = f.innermost && at && *at == PMC_RET && f.ictx->pending_error != 6503;
            node.values = object_values(f.ictx, tree, tree.list(entry, HS_OBJS), f, result_readable);
            node.avalues = object_values(f.ictx, tree, tree.list(entry, HS_HDIN), f, result_readable);
            // Recursion brings the same unit up many times; its name is recorded once and the
            // frames share it through the number.
            bool known = false;
            for (const library_node &l : s.libraries)
                known = known || l.did == did;
            if (!known) {
                library_node l;
                l.did = did;
                l.entry = 1;
                l.name = unit->name ? unit->name : "";
                l.owner = unit->owner ? unit->owner : "";
                l.link = unit->link ? unit->link : "";
                s.libraries.push_back(l);
            }
        }
        s.frames.push_back(node);
    }
    return PBV_OK;
}

// ---- Printing a snapshot.
struct printer {
    pbb_print print;
    void *data;
    // Held by reference, so a printer must not outlive the tree that it was made with.
    const pdt_debug_tree &tree;

    // Prints the declared type from the debug tree, not from the value, so a NULL or unknown value
    // still shows what the variable is.
    void type(uint32_t t)
    {
        switch (tree.kind(t)) {
        case HT_BOOL: print(data, "boolean"); break;
        case HT_CURSOR: print(data, "cursor"); break;
        case HT_DAT: print(data, "date"); break;
        case HT_INDEXED: print(data, "Indexed table:"); break;
        case HT_INT:
            print(data, "integer");
            // The limits are references to other nodes, so each takes two lookups: the node first,
            // then its H_VALUE. They print only when both are there.
            if (tree.number(t, H_MINVAL) && tree.number(t, H_MAXVAL))
                print(data, "(%d,%d)", static_cast<int>(tree.number(static_cast<uint32_t>(tree.number(t, H_MINVAL)), H_VALUE)),
                      static_cast<int>(tree.number(static_cast<uint32_t>(tree.number(t, H_MAXVAL)), H_VALUE)));
            break;
        case HT_NUM:
            print(data, "number");
            if (tree.number(t, H_PREC) && tree.number(t, H_SCALE))
                print(data, "(%d,%d)", static_cast<int>(tree.number(static_cast<uint32_t>(tree.number(t, H_PREC)), H_VALUE)),
                      static_cast<int>(tree.number(static_cast<uint32_t>(tree.number(t, H_SCALE)), H_VALUE)));
            break;
        case HT_OBJECT: print(data, "??? HT_OBJECT?"); break;
        case HT_REC: print(data, "Record: \n"); break;
        case HT_VARB: {
            const uint8_t actual = tree.kind(static_cast<uint32_t>(tree.number(t, H_ACTDTY)));
            print(data, "%s", actual == HT_CHAR ? "char" : actual == HT_MLS ? "mls" : actual == HT_RAW ? "raw"
                              : actual == HT_ROWID ? "rowid" : actual == HT_VARCHAR2 ? "varchar2"
                              : "??? Unknown HT_VARB type");
            const uint32_t bound = static_cast<uint32_t>(tree.number(t, H_MAXLEN));
            // The length is shown only when its node is a plain value node.
            if (tree.kind(bound) == HV_VAL)
                print(data, "(%d)", static_cast<int>(tree.number(bound, H_VALUE)));
            break;
        }
        default: print(data, "??? Unknown type"); break;
        }
        if (tree.number(t, H_NOTNULL))
            print(data, " not null");
        // The record heading has already ended its line, so a blank there would indent the first
        // field.
        if (tree.kind(t) != HT_REC)
            print(data, " ");
    }

    bool quoted(uint32_t t)
    {
        if (tree.kind(t) != HT_VARB)
            return false;
        const uint8_t actual = tree.kind(static_cast<uint32_t>(tree.number(t, H_ACTDTY)));
        return actual == HT_CHAR || actual == HT_VARCHAR2;
    }

    // The recursion follows the value as well as the type, so it ends where the values end: a part
    // that is missing from a snapshot text is of kind IV_UNKNOWN and goes no deeper.
    void val(const value &v, uint32_t t, int indent)
    {
        type(t);
        switch (v.kind) {
        case IV_BOOL: print(data, "%s", v.number ? "True" : "False"); break;
        case IV_CHR: print(data, quoted(t) ? "\"%s\"" : "%s", v.text.c_str()); break;
        case IV_CURSOR: print(data, "flags 0x%x, rows %d", static_cast<unsigned>(v.second), v.number); break;
        case IV_INT: print(data, "%d", v.number); break;
        case IV_NUL: print(data, "NULL"); break;
        case IV_NUM: print(data, "%s", v.text.c_str()); break;
        case IV_OTHER: print(data, "other"); break;
        case IV_UNINITED: print(data, "not yet initialized"); break;
        case IV_UNKNOWN: print(data, "unknown"); break;
        case IV_IDX: {
            print(data, "%s\n", v.items.empty() ? "<no elements>" : "");
            const uint32_t element = static_cast<uint32_t>(tree.number(t, H_VALUES));
            // The bound i + 1 guards the pair, because a list read from a text may have an odd
            // number of items.
            for (size_t i = 0; i + 1 < v.items.size(); i += 2) {
                // The empty string with a width gives the indentation: at indent 0 it is four
                // blanks, and the format adds one more.
                print(data, "%*.s %s(%d) = ", (indent + 2) * 2, "", "(element)", v.items[i].number);
                val(v.items[i + 1], element, indent + 2);
                // A record element has ended its own lines already, field by field.
                if (tree.kind(element) != HT_REC)
                    print(data, "\n");
            }
            break;
        }
        case IV_RECORD: objects(tree.list(t, HS_OBJS), v.items, indent + 1); break;
        default: print(data, "Not yet handled."); break;
        }
    }

    void objects(const std::vector<uint32_t> &list, const std::vector<value> &values, int indent)
    {
        for (size_t i = 0; i < list.size(); ++i) {
            const uint32_t o = list[i];
            std::string name = tree.text(o, H_SYMREP);
            if (name.empty()) {
                // A nameless object that is not a function's result ends the list; the result
                // itself gets a name of its own here.
                if ((tree.number(o, H_FLAGS) & 0xff) != PDT_RESULT_FLAGS)
                    return;
                name = "ReturnValue";
            }
            print(data, "%*.s %s: ", indent * 2, "", name.c_str());
            const uint32_t t = static_cast<uint32_t>(tree.number(o, H_TYPEINFO));
            // The list comes from this process's tree and the values perhaps from another's text,
            // so there may be fewer values than names; the rest print as unknown.
            const value v = i < values.size() ? values[i] : value{};
            val(v, t, indent);
            if (v.kind != IV_RECORD)
                print(data, "\n");
        }
    }
};

// Searches the session's units by name, owner and link, with a null owner or link equal to an
// empty one. A unit without a name never matches, and a null result means that this session does
// not hold the unit.
pl_library_unit *unit_named(psi_engine_context *ectx, const library_node &l)
{
    psi_session_record *s = ectx->session;
    for (uint32_t i = 0; s && i < s->unit_count; ++i) {
        pl_library_unit *u = s->units[i];
        if (u && u->name && l.name == u->name && l.owner == (u->owner ? u->owner : "") &&
            l.link == (u->link ? u->link : ""))
            return u;
    }
    return nullptr;
}

void print_snapshot(psi_engine_context *ectx, snapshot &s, pbb_print print, void *data)
{
    for (const frame_node &f : s.frames) {
        const library_node *lib = nullptr;
        for (const library_node &l : s.libraries)
            if (l.did == f.did)
                lib = &l;
        pdt_debug_tree tree;
        pl_library_unit *unit = lib ? unit_named(ectx, *lib) : nullptr;
        // The entry number may come from a text, so the node is checked to be an entry before its
        // lists are used. Past this test lib is not null, since a unit is found only through it.
        if (f.kind != II_FRAME || !f.entry || !unit || !pbv::load_tree(ectx, unit, tree) || tree.kind(f.entry) != HI_ENTRY) {
            print(data, "No information known about this frame.\n");
            continue;
        }
        // An entry with a nonzero index gets its unit's name in front; entry index 0 prints under
        // its own name alone.
        if (tree.number(f.entry, H_INDEX))
            print(data, "%s.", lib->name.c_str());
        print(data, "%s  [Depth %d.  Lexical depth %d.]\n", tree.text(f.entry, H_SYMREP).c_str(), f.depth, f.ldepth);
        printer p{print, data, tree};
        // Parameters first, then locals, each against the list that its values were taken from.
        p.objects(tree.list(f.entry, HS_HDIN), f.avalues, 0);
        p.objects(tree.list(f.entry, HS_OBJS), f.values, 0);
    }
}

// A string builder over a fixed buffer: what does not fit is dropped, the text stays
// terminated.
struct builder {
    char *buffer;
    uint32_t capacity, length = 0;
    // Has the shape of the print callbacks, with the builder as their data, so a listing can be
    // written straight into memory.
    static void append(void *self, const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        auto *b = static_cast<builder *>(self);
        if (b->length + 1 >= b->capacity)
            return;
        va_list ap;
        va_start(ap, format);
        const int n = std::vsnprintf(b->buffer + b->length, b->capacity - b->length, format, ap);
        va_end(ap);
        // vsnprintf answers the length it wanted, not what it wrote. With capacity 10 and length
        // 7, a piece of 5 leaves length at 9, not 12, and later pieces are dropped.
        if (n > 0)
            b->length = std::min(b->capacity - 1, b->length + static_cast<uint32_t>(n));
    }
};

} // namespace

// Gives the header's opaque type a body, so callers hold only a pointer and the snapshot can
// change its layout freely.
struct pbv_snapshot {
    snapshot s;
};

extern "C" {

// Keeps the pointer without copying, so the buffer must live as long as the reader is used. It
// need not be terminated, because reading stops at size.
void pbsinib(pbs_reader *r, const char *buffer, uint32_t size)
{
    r->buffer = buffer;
    r->size = size;
    r->position = 0;
}

int32_t pbstdr(psi_engine_context *ectx, pbs_reader *r, void *out, uint32_t type)
{
    // Types outside 2 to 10 read nothing and leave out untouched: type 11 answers 9 and type 1
    // answers -1. A result of 0 therefore means that a field was read.
    if (type < 2 || type > 10)
        return static_cast<int32_t>(type) - 2;
    if (type == 9)
        pppjmp(ectx, INTERNAL_DEBUG_VALUE_TYPE, 0, 0);
    if (r->position >= r->size)
        pppjmp(ectx, INTERNAL_DEBUG_VALUE_END, 0, 0);
    uint64_t v = 0;
    uint32_t digits = 0;
    // Up to nine digits are taken, so that "100000000" is seen as too large instead of being
    // split. A tenth digit is found where the blank should be and raises the same error.
    while (r->position < r->size && std::isxdigit(static_cast<unsigned char>(r->buffer[r->position])) && digits < 9) {
        const char c = r->buffer[r->position++];
        // Setting bit 32 makes a capital letter small, so both cases are read: "1A" is 1 * 16 + 10
        // = 26.
        v = v * 16 + static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 32) - 'a' + 10);
        ++digits;
    }
    if (!digits || v > 0xffffffffu)
        pppjmp(ectx, INTERNAL_DEBUG_VALUE_TEXT, 0, 0);
    // Past the blank that ends the number.
    if (r->position < r->size && r->buffer[r->position] == ' ')
        ++r->position;
    else
        pppjmp(ectx, INTERNAL_DEBUG_VALUE_TEXT, 0, 0);
    switch (type) {
    case 2: {
        // A text: its length with the NUL, then the characters.
        char **text = static_cast<char **>(out);
        *text = nullptr;
        // A length of 0 stands for no text and leaves the pointer null, while 1 is an empty text
        // with its own NUL.
        if (v == 0)
            return 0;
        if (v - 1 > r->size - r->position)
            pppjmp(ectx, INTERNAL_DEBUG_VALUE_TEXT, 0, 0);
        *text = static_cast<char *>(kghalf(ectx->kctx, ectx->call_heap, static_cast<uint32_t>(v), 0, nullptr, "IDM Text"));
        // The allocation holds v bytes: v - 1 characters from the buffer and the NUL that the
        // buffer leaves out. Position moves over the characters only, as no blank follows them.
        std::memcpy(*text, r->buffer + r->position, v - 1);
        (*text)[v - 1] = 0;
        r->position += static_cast<uint32_t>(v - 1);
        return 0;
    }
    case 4: case 7: {
        // A number too large for the field becomes 0 and is not cut to its low bits: 10000 in
        // hexadecimal gives 0. The copy through memcpy asks no alignment of out.
        const uint16_t h = v > 65535 ? 0 : static_cast<uint16_t>(v);
        std::memcpy(out, &h, 2);
        return 0;
    }
    case 5: {
        const uint8_t b = v > 255 ? 0 : static_cast<uint8_t>(v);
        std::memcpy(out, &b, 1);
        return 0;
    }
    default: {
        const uint32_t w = static_cast<uint32_t>(v);
        std::memcpy(out, &w, 4);
        return 0;
    }
    }
}

int32_t pbvfval(pei_context *ictx, uint32_t top, uint32_t count, uint32_t, void *, uint32_t, uint32_t, char *,
                uint32_t, pbv_snapshot **out)
{
    *out = nullptr;
    // Made outside the error frame and owned here, so it is freed on every path that does not hand
    // it over, including an error raised halfway through the frames.
    auto made = std::make_unique<pbv_snapshot>();
    int32_t status = PBV_UNREADABLE;
    if (kge_protected(ictx->ectx->kctx, [&] { status = take_snapshot(ictx, top, count, made->s); }, [&](int) {})) {
        kgeres(ictx->ectx->kctx);
        return PBV_UNREADABLE;
    }
    // Ownership passes to the caller only on success; otherwise *out stays null, which pbvdrp
    // accepts.
    if (status == PBV_OK)
        *out = made.release();
    return status;
}

int32_t pbvsval(pei_context *ictx, uint32_t word, void *heap, char *buffer, uint32_t size, pbv_snapshot **out)
{
    return pbvfval(ictx, 0, 0, word, heap, 0, 0, buffer, size, out);
}

void pbvdrp(pei_context *, void *, pbv_snapshot *snapshot) { delete snapshot; }

int32_t pbb_source_lines(pei_context *ictx, uint32_t first, uint32_t last, uint32_t around, int mark, uint32_t limit,
               char *text, uint32_t capacity, uint32_t *first_left, uint32_t *last_line)
{
    psi_engine_context *ectx = ictx->ectx;
    if (!text || capacity == 0)
        return PBB_NULL_ARGUMENT;
    // Terminated at once, so that a return without a frame leaves an empty text.
    text[0] = 0;
    const std::vector<pbv::frame> all = pbv::frames(ictx, false);
    builder b{text, std::min<uint32_t>(capacity, BUILDER_SIZE + 1)};
    if (all.empty() || !ictx->unit)
        return PBV_NO_FRAME;
    const pl_part_ref *descriptor = pmc_part(ectx, ictx->unit, PMC_PART_DESCRIPTOR);
    // The first frame is the current one; its line is passed on, so pfrdlr looks the line up from
    // the offset only when this is 0.
    const uint32_t line = pbv::line_of(all[0]);
    // A limit of 0 means 1000, and larger ones come down to it. The limit does not look at
    // capacity, so a caller needs room for limit + 1 bytes if first_left is to match what the text
    // holds.
    limit = std::min<uint32_t>(limit ? limit : uint32_t{BUILDER_SIZE}, BUILDER_SIZE);
    uint32_t stopped = 0, asked = 0;
    int32_t status = PBB_OK;
    if (kge_protected(ectx->kctx, [&] {
            pfrdlr(ectx, descriptor, all[0].offset, ictx->unit, reinterpret_cast<pfr_output>(&builder::append), &b,
                   first, last, around, mark, line, 1, limit, &stopped, &asked);
        }, [&](int) {})) {
        kgeres(ectx->kctx);
        status = PBV_UNREADABLE;
    }
    if (first_left)
        *first_left = stopped;
    if (last_line)
        *last_line = asked;
    return status;
}

uint32_t pbb_backtrace(pei_context *ictx, char *text, uint32_t capacity)
{
    psi_engine_context *ectx = ictx->ectx;
    if (!text || capacity == 0)
        return 0;
    text[0] = 0;
    builder b{text, std::min<uint32_t>(capacity, BUILDER_SIZE + 1)};
    for (const pbv::frame &f : pbv::frames(ictx, true)) {
        const pl_part_ref *descriptor = pmc_part(ectx, f.ictx->unit, PMC_PART_DESCRIPTOR);
        // A caller's PC is its return address: the call is one byte before it.
        const uint32_t offset = f.innermost && f.ictx == ictx ? f.offset : f.offset - 1;
        // Stays 0 when pfrdisi finds no line entry and also when it raises an error. Either way
        // this frame gets the fallback line and the walk goes on to the next.
        int printed = 0;
        if (kge_protected(ectx->kctx, [&] {
                printed = pfrdisi(ectx, descriptor, offset, f.ictx->unit, reinterpret_cast<pfr_output>(&builder::append),
                                  &b, 0, 0);
            }, [&](int) {}))
            kgeres(ectx->kctx);
        if (!printed)
            builder::append(&b, "<line-number and source not available>\n");
    }
    // The length stored, at most 1000; frames beyond that are missing from the text without a
    // sign.
    return b.length;
}

void pbb_message_line(psi_engine_context *ectx, const char *text, uint32_t length)
{
    kg_context *k = ectx->kctx;
    k->vector->print(k, "%.*s\n", static_cast<int>(length), text);
}

int32_t pbb_snapshot_text(pei_context *ictx, uint32_t top, uint32_t count, char *text, uint32_t capacity,
                          uint32_t *length)
{
    pbv_snapshot *snap = nullptr;
    const int32_t status = pbvfval(ictx, top, count, 0, nullptr, 0, 0, nullptr, 0, &snap);
    if (status != PBV_OK)
        return status;
    const std::string t = write_snapshot(snap->s);
    pbvdrp(ictx, nullptr, snap);
    // The smallest of the text, 32768 and the capacity without its NUL. A text of 500 into a
    // capacity of 200 stores 199 characters and answers PBV_TOO_LONG.
    const size_t n = std::min(std::min(t.size(), size_t{TEXT_LIMIT}), size_t{capacity ? capacity - 1 : 0});
    if (text && capacity) {
        std::memcpy(text, t.data(), n);
        text[n] = 0;
    }
    // This is the length stored, not the length needed, so a caller cannot size a buffer from it.
    // A text that was cut short does not read back.
    if (length)
        *length = static_cast<uint32_t>(n);
    return n < t.size() ? PBV_TOO_LONG : PBV_OK;
}

int32_t pbb_print_snapshot_text(psi_engine_context *ectx, const char *text, uint32_t length, pbb_print print, void *data)
{
    snapshot s;
    if (!text || !read_snapshot(ectx, text, length, s)) {
        print(data, "\n<<<------ Couldnt read ICD parameter  ----->>>\n");
        return PBV_UNREADABLE;
    }
    // Libraries are named even when this session does not hold them. Such a one keeps the sender's
    // number, and the search by name in print_snapshot then fails for it too.
    for (library_node &l : s.libraries) {
        print(data, "(Asking KGL for %s %s.%s", l.namesp == 1 ? "procedure/package" : l.namesp == 2 ? "package body"
                                                : "??unknown type??", l.owner.c_str(), l.name.c_str());
        if (!l.link.empty())
            print(data, "@%s", l.link.c_str());
        print(data, "...)\n");
        // The unit's number in this session: frames that named the sender's number follow.
        if (pl_library_unit *u = unit_named(ectx, l)) {
            const uint16_t did = trel2d(ectx, u);
            for (frame_node &f : s.frames)
                if (f.did == l.did)
                    f.did = did;
            l.did = did;
        }
    }
    print_snapshot(ectx, s, print, data);
    return PBV_OK;
}

int32_t peibpstack_info(pei_context *ictx, pbb_print print, void *data)
{
    snapshot s;
    int32_t status = PBV_UNREADABLE;
    // Takes and prints within one process, so it skips the text form and its size limit; the unit
    // numbers are already this session's own.
    if (kge_protected(ictx->ectx->kctx, [&] { status = take_snapshot(ictx, 0, 0, s); }, [&](int) {})) {
        kgeres(ictx->ectx->kctx);
        return PBV_UNREADABLE;
    }
    if (status == PBV_OK)
        print_snapshot(ictx->ectx, s, print, data);
    return status;
}

} // extern "C"
