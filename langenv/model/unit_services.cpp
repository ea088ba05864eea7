// Small services around program units: finding them by name and kind in the session's current
// namespace and in dependency order, a unit's full source and the compiler's character reader
// over it, its messages placed on the text piece they belong to, checking a line against a
// unit's code, its entry points by name, handing it to another owner library, and finding
// source and library files along the session's search path.
// Entry points: deppuzero, deppumtch, deppufind, deppusort, deppugsource, depputextsize,
// deppunextchar, deppumessage, deppucmsg, deppuprintmsgs, deppuverifyline, deppuentryfind,
// deppuchown, deppuisattached, deppanresolve, deppalibrary.
#include "model_internal.h"

#include "ca_element.h"
#include "quarro_engine.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Finds and orders program units, joins and reads their source text, and records and prints their
// messages. A unit's text may lie in three pieces, head, main and tail, and the joined source, the
// character reader and the placing of messages all take them in that order. A compiler message
// goes from deppucmsg, which turns its position into one inside a piece, to deppumessage, which
// stores it on the unit and notifies. The library search runs through deppanresolve, with
// deppalibrary choosing the extensions. Functions that return a status give 0 for success.
dep_progunit *deppuzero(ca_context *, dep_progunit *unit) { return unit ? dep_base(unit) : nullptr; }

ca_list *deppumtch(dep_session *session, const char *name, uint32_t kinds)
{
    return depns03pumtch(session, dep_cx(session)->current, name, kinds);
}

dep_progunit *deppufind(dep_session *session, const char *name, uint32_t kinds)
{
    return depns05pufind(session, dep_cx(session)->current, name, kinds);
}

// Returns a new list that the caller destroys, or null when it can't be built; the input list
// isn't changed, and a null input gives an empty list. Units that don't depend on each other keep
// their input order, and a unit listed twice appears once. With the input A, B, where A depends on
// B, the result is B, A.
ca_list *deppusort(ca_context *c, ca_list *units)
{
    const int32_t count = units ? calpnitems(c, units) : 0;
    ca_list *sorted = calpcreate(c, count, nullptr);
    if (!sorted)
        return nullptr;
    // Compares addresses, not names, and scans the whole list, so the cost of a sort grows quickly
    // with the number of units.
    auto in = [&](ca_list *list, dep_progunit *u) {
        for (int32_t i = 0; i < calpnitems(c, list); ++i)
            if (reinterpret_cast<dep_progunit *>(calpitem(c, list, i)) == u)
                return true;
        return false;
    };
    // A unit goes in after the units of the input it depends on; one already being placed (a
    // cycle) is not waited for.
    std::vector<dep_progunit *> placing;
    bool ok = true;
    std::function<void(dep_progunit *)> place = [&](dep_progunit *u) {
        // The last test is what ends a cycle. If A and B depend on each other and A comes first,
        // placing A starts B, B finds A already being placed and goes in at once, and A follows:
        // B, A.
        if (!ok || in(sorted, u) || std::find(placing.begin(), placing.end(), u) != placing.end())
            return;
        placing.push_back(u);
        deppu_request r{};
        r.mask1 = 0x400000;
        // A unit whose dependencies can't be read is treated as having none, so it is still
        // placed.
        ca_list *uses = deppuget(c, u, &r) == 0 ? r.depends_on : nullptr;
        for (int32_t i = 0; uses && i < calpnitems(c, uses); ++i) {
            auto *used = reinterpret_cast<dep_progunit *>(calpitem(c, uses, i));
            // Dependencies outside the input are passed over, neither added nor followed, so an
            // order that holds only through such a unit isn't seen.
            if (in(units, used))
                place(used);
        }
        placing.pop_back();
        if (ok && !in(sorted, u) && calpinsert(c, sorted, -2, reinterpret_cast<uintptr_t>(u)))
            ok = false;
    };
    for (int32_t i = 0; i < count && ok; ++i)
        place(reinterpret_cast<dep_progunit *>(calpitem(c, units, i)));
    if (!ok) {
        calpdestroy(c, sorted);
        return nullptr;
    }
    return sorted;
}

// The caller frees the result only when owned comes back as 1. Without head and tail the unit's
// own main text is returned, and freeing it would leave the unit with a dangling pointer. When the
// joined copy can't be allocated the result is null and owned stays 0.
char *deppugsource(ca_context *c, dep_progunit *unit, int32_t *owned)
{
    const deppu_request &f = unit->fields;
    *owned = 0;
    if (!f.head_text && !f.tail_text)
        return f.main_text;
    std::string text;
    for (auto [piece, length] : {std::pair{f.head_text, f.head_length}, std::pair{f.main_text, f.main_length},
                                 std::pair{f.tail_text, f.tail_length}})
        if (piece)
            text.append(piece, length);
    char *joined = dep_strdup(c, text.c_str(), static_cast<int64_t>(text.size()));
    *owned = joined ? 1 : 0;
    return joined;
}

// Gives the 0-based place at which text following this one would start: lines counts the newlines
// and columns the characters after the last one. For "ab\ncd" that is 1 and 2. A null text gives 0
// and 0.
uint32_t depputextsize(ca_context *, const char *text, int32_t *lines, int32_t *columns)
{
    *lines = 0;
    *columns = 0;
    // A character of the session's sets is one byte, or a UTF-8 lead byte and the bytes that
    // follow it (0x80 to 0xBF), which count no column of their own.
    for (const char *p = text; p && *p; ++p)
        if (*p == '\n') {
            ++*lines;
            *columns = 0;
        } else if ((static_cast<uint8_t>(*p) & 0xC0) != 0x80) {
            ++*columns;
        }
    return 0;
}

// Returns the next byte as 0 to 255, or -1 at the end, so a UTF-8 character takes several calls.
// The place is kept in the unit itself, in reader_piece and reader_position; once the tail is used
// up reader_piece is 0 and further calls go on returning -1.
int32_t deppunextchar(void *, dep_progunit *unit)
{
    if (!unit)
        return -1;
    const deppu_request &f = unit->fields;
    while (unit->reader_piece) {
        const char *text = unit->reader_piece == DEPPU_PIECE_PREFIX   ? f.head_text
                           : unit->reader_piece == DEPPU_PIECE_SOURCE ? f.main_text
                                                                       : f.tail_text;
        const uint32_t length = unit->reader_piece == DEPPU_PIECE_PREFIX   ? f.head_length
                                : unit->reader_piece == DEPPU_PIECE_SOURCE ? f.main_length
                                                                            : f.tail_length;
        // A piece ends at its length or at a zero byte, whichever comes first. The cast to
        // unsigned keeps a 0xFF byte from being taken for the -1 of the end where char is signed.
        if (text && unit->reader_position < length && text[unit->reader_position])
            return static_cast<uint8_t>(text[unit->reader_position++]);
        // The position has to go back to 0 with each change of piece, or the next piece would be
        // read from the middle. The loop then passes over absent and empty pieces without
        // returning.
        unit->reader_position = 0;
        unit->reader_piece = unit->reader_piece == DEPPU_PIECE_PREFIX   ? uint32_t{DEPPU_PIECE_SOURCE}
                             : unit->reader_piece == DEPPU_PIECE_SOURCE ? uint32_t{DEPPU_PIECE_SUFFIX}
                                                                         : 0u;
    }
    return -1;
}

// The unit must not be null. Its message list is made with the first message.
uint32_t deppumessage(ca_context *c, dep_progunit *unit, depmg_request *request)
{
    if (!unit->messages && !(unit->messages = calpcreate(c, 0, nullptr)))
        return caxercode(c);
    dep_message *m = depmgcreate(c, request);
    if (!m)
        return caxercode(c);
    // Until the insertion succeeds the message belongs to this function, which must destroy it;
    // afterwards the unit's list refers to it.
    if (calpinsert(c, unit->messages, -2, reinterpret_cast<uintptr_t>(m))) {
        depmgdestroy(c, m);
        return caxercode(c);
    }
    // The status returned is the notification's, so a failure here doesn't mean that the message
    // was left out.
    return deppunotify(c, unit, 32, 16384);
}

// Takes a 1-based line and column counted over the joined text and stores them relative to the
// piece they fall in. A null unit is accepted and ignored.
uint32_t deppucmsg(ca_context *c, dep_progunit *unit, int32_t number, int32_t second, int32_t line, int32_t column,
                   const char *text)
{
    if (!unit)
        return 0;
    const int32_t count = unit->messages ? calpnitems(c, unit->messages) : 0;
    // A message numbered 0 is dropped, with status 0, when the last one stored has 0x7FFF as its
    // second number.
    if (number == 0 && count > 0) {
        depmg_request last{};
        last.mask = 0x2;
        depmgget(c, reinterpret_cast<dep_message *>(calpitem(c, unit->messages, count - 1)), &last);
        if (last.second == 0x7FFF)
            return 0;
    }
    const deppu_request &f = unit->fields;
    uint32_t piece = DEPPU_PIECE_SOURCE;
    // With main text alone the position needs no conversion and is stored as given, a 0 included.
    if (f.head_text || f.tail_text) {
        // 0-based, a 0 standing for the first line or column.
        int32_t l = line > 0 ? line - 1 : 0, k = column > 0 ? column - 1 : 0;
        int32_t l1 = 0, c1 = 0, l2 = 0, c2 = 0;
        depputextsize(c, f.head_text, &l1, &c1);
        depputextsize(c, f.main_text, &l2, &c2);
        const int32_t end_line = l1 + l2, end_column = l2 ? c2 : c1 + c2;
        if (l < l1 || (l == l1 && k < c1)) {
            piece = DEPPU_PIECE_PREFIX;
        } else if (l < end_line || (l == end_line && k < end_column)) {
            // Only the first line of the main text shares a line with the head; later lines start
            // at column 0 already.
            if (l == l1)
                k -= c1;
            l -= l1;
        } else {
            piece = DEPPU_PIECE_SUFFIX;
            if (l == end_line)
                k -= end_column;
            l -= end_line;
        }
        line = l + 1;
        column = k + 1;
    }
    depmg_request r{};
    r.mask = 0x1 | 0x2 | 0x4 | 0x8 | 0x10;
    r.number = number;
    r.second = second;
    r.line = line;
    r.column = column;
    r.text = const_cast<char *>(text);
    // The piece goes with the message, since line and column no longer tell which text they count
    // from.
    r.host_word = piece;
    r.mask |= 0x40;
    return deppumessage(c, unit, &r);
}

uint32_t deppuprintmsgs(ca_context *c, dep_progunit *unit)
{
    for (int32_t i = 0; unit->messages && i < calpnitems(c, unit->messages); ++i)
        if (uint32_t status = depmgprint(c, unit->session, reinterpret_cast<dep_message *>(calpitem(c, unit->messages, i))))
            return status;
    return 0;
}

// Returns 0 only for a line that depluexecutable reports as executable; a unit without code and a
// line without code give different errors.
uint32_t deppuverifyline(ca_context *c, dep_progunit *unit, uint32_t line)
{
    const library_unit *compiled = unit ? unit->fields.compiled : nullptr;
    if (!compiled || !compiled->code.data) {
        caxer0push(c, DEPPU_ERR_NO_CODE);
        return DEPPU_ERR_NO_CODE;
    }
    const dep_code code = {compiled->code.data, static_cast<uint32_t>(compiled->code.length)};
    int32_t executable = 0;
    if (uint32_t status = depluexecutable(c, &code, line, &executable))
        return status;
    if (!executable) {
        caxer0push(c, DEPPU_ERR_NOT_EXECUTABLE);
        return DEPPU_ERR_NOT_EXECUTABLE;
    }
    return 0;
}

// On entry, entry holds the number handed to the search, a negative one counting as 0. It receives
// the number found, or 0 when there is none; a unit without compiled code leaves it untouched.
uint32_t deppuentryfind(ca_context *c, dep_progunit *unit, const char *name, int32_t *entry)
{
    library_unit *compiled = unit ? unit->fields.compiled : nullptr;
    if (!compiled) {
        caxer0push(c, DEPPU_ERR_NO_CODE);
        return DEPPU_ERR_NO_CODE;
    }
    const int32_t found =
        pliuep(dep_cx(unit->session)->handle, compiled, name, static_cast<uint32_t>(*entry < 0 ? 0 : *entry));
    if (found > 0) {
        *entry = found;
        return 0;
    }
    *entry = 0;
    caxer0push(c, DEPPU_ERR_NO_ENTRY);
    return DEPPU_ERR_NO_ENTRY;
}

// Changes the owner only if the unit has none or still belongs to old_owner. A unit held by a
// third owner is left alone, and the caller isn't told.
void deppuchown(ca_context *, dep_progunit *unit, uintptr_t old_owner, uintptr_t new_owner)
{
    if (!unit)
        return;
    deppu_request &f = unit->fields;
    if (f.host_user_data && f.host_user_data != old_owner)
        return;
    f.host_user_data = new_owner;
    f.mask2 |= 0x2000000;
}

uint32_t deppuisattached(ca_context *c, dep_progunit *unit, int32_t *attached)
{
    *attached = 0;
    // The owner word is used as a dep_library pointer here, so whatever deppuchown stores must be
    // 0 or the address of a living library.
    auto *owner = unit ? reinterpret_cast<dep_library *>(unit->fields.host_user_data) : nullptr;
    if (!owner || !owner->location)
        return 0;
    // A library's rows in the database are no library file.
    cael_attributes a{};
    a.mask = CAEL_ATTR_KIND;
    if (caelget(c, owner->location, &a))
        return caxercode(c);
    *attached = a.kind != CAELD_DATABASE ? 1 : 0;
    return 0;
}

// The buffer must hold capacity bytes and is meaningful only when 0 is returned. The length of the
// resolved name isn't passed back.
uint32_t deppanresolve(ca_context *c, dep_session *session, const char *name, char *buffer, uint32_t capacity,
                       ca_list *extensions)
{
    ca_list *path = dep_cx(session)->search_path;
    if (!path) {
        caxer0push(c, DEPPA_ERR_NO_PATH);
        return DEPPA_ERR_NO_PATH;
    }
    uint32_t length = capacity;
    // The common area answers the name itself when nothing matches: only a file that is
    // there counts as found.
    if (caepnresolve(c, path, name, buffer, &length, extensions) || access(buffer, F_OK) != 0) {
        caxer1push(c, DEPPA_ERR_NOT_FOUND, name);
        return DEPPA_ERR_NOT_FOUND;
    }
    return 0;
}

uint32_t deppalibrary(ca_context *c, dep_session *session, const char *name, char *buffer, uint32_t capacity,
                      int32_t prefer)
{
    dep_session_context *cx = dep_cx(session);
    const char *order[3] = {"qrl", "", nullptr};
    // With prefer set in a run-only session three extensions are listed instead of two: qrx before
    // qrl without a compiler entry, qrl before qrx with one.
    if (prefer && (cx->flags & DEPCX_RUN_ONLY)) {
        if (cx->compiler_entry) {
            order[0] = "qrl";
            order[1] = "qrx";
        } else {
            order[0] = "qrx";
            order[1] = "qrl";
        }
        order[2] = "";
    }
    ca_list *extensions = calpcreate(c, 0, nullptr);
    if (!extensions)
        return caxercode(c);
    // The list holds pointers to string literals, which live as long as the program, so destroying
    // the list is all the cleanup needed. The null slot of the two-entry order is skipped.
    for (const char *e : order)
        if (e && calpinsert(c, extensions, -2, reinterpret_cast<uintptr_t>(e))) {
            calpdestroy(c, extensions);
            return caxercode(c);
        }
    const uint32_t status = deppanresolve(c, session, name, buffer, capacity, extensions);
    calpdestroy(c, extensions);
    return status;
}
