// The cursor host's callbacks: an execute parses the statement, binds the machine's values
// by position and executes; a fetch defines the machine's slots when it has not or the machine
// gives them again, and fetches one row.
#include "cursor_host.h"
#include "host_slots.h"

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <string>

namespace mcasm {
namespace {

// Whether the statement's text holds the placeholder (":b3", not the start of ":b31"), its
// letters in either case.
bool has_placeholder(const char *text, uint32_t length, const char *name)
{
    const size_t n = std::strlen(name);
    for (size_t at = 0; at + n <= length; ++at) {
        size_t k = 0;
        while (k < n && std::tolower(static_cast<unsigned char>(text[at + k])) == name[k])
            ++k;
        if (k == n && (at + n == length || !std::isalnum(static_cast<unsigned char>(text[at + n]))))
            return true;
    }
    return false;
}

CursorHost *current;

intptr_t status_record(psi_engine_context *, uint32_t, ...)
{
    return reinterpret_cast<intptr_t>(current->status);
}

intptr_t execute_or_fetch(psi_engine_context *, uint32_t, uint32_t, const pmc_host_cursor *c, pl_library_unit *)
{
    CursorHost &h = *current;
    auto it = h.cursors.find(c->cursor);
    if (it == h.cursors.end()) {
        int cursor = 0;
        if (const int r = upiopn(&h.lda, &cursor, 0))
            return r;
        it = h.cursors.emplace(c->cursor, cursor).first;
        h.defined[c->cursor] = false;
    }
    const int cursor = it->second;
    int r;
    if (!(c->state & 64)) {
        ++h.executes;
        // A statement parsed again takes its defines again: a cursor variable opened anew
        // fetches into the places of its new fetch.
        h.defined[c->cursor] = false;
        r = upiosq(&h.lda, cursor, c->text, static_cast<int>(c->text_length));
        for (uint32_t i = 0; r == 0 && i < c->bind_count; ++i) {
            const pmc_host_column &b = c->binds[i];
            // The generator's placeholders are ":bN", N the bind's position; a value used again
            // keeps its first number, so a position the machine was given nothing for has no
            // placeholder, and the others are bound by their names.
            if (!b.value && !b.indicator)
                continue;
            char name[16];
            std::snprintf(name, sizeof name, ":b%u", i + 1);
            r = has_placeholder(c->text, c->text_length, name)
                    ? upibrv(&h.lda, cursor, name, -1, b.value, static_cast<int>(b.length), b.type, b.indicator)
                    : upibnd(&h.lda, cursor, static_cast<int>(i + 1), b.value, static_cast<int>(b.length), b.type,
                             b.indicator);
        }
        if (r == 0)
            r = upiexe(&h.lda, cursor);
    } else {
        ++h.fetches;
        r = 0;
        // The machine gives the defines again (state bit 4) when their places moved, as a
        // package's cursor's do when a later run of the session fetches it.
        if (!h.defined[c->cursor] || (c->state & 16)) {
            for (uint32_t i = 0; r == 0 && i < c->define_count; ++i) {
                const pmc_host_column &d = c->defines[i];
                if (d.value)
                    r = upidfn(&h.lda, cursor, static_cast<int>(i + 1), d.value, static_cast<int>(d.length), d.type,
                               d.indicator, nullptr, -1, d.returned_length);
            }
            h.defined[c->cursor] = true;
        }
        if (r == 0)
            r = upifch(&h.lda, cursor);
    }
    h.status[0] = static_cast<uint32_t>(h.lda.rows_processed);
    return r;
}

intptr_t close_cursor(psi_engine_context *, uint32_t, uint32_t, uint32_t number)
{
    CursorHost &h = *current;
    auto it = h.cursors.find(number);
    if (it == h.cursors.end())
        return 0;
    ++h.closes;
    const int r = upicls(&h.lda, it->second);
    h.cursors.erase(it);
    h.defined.erase(number);
    return r;
}

// A cursor for a cursor variable: a number of its own, above the machine's kernel cursors,
// which the first execute then opens at the database.
intptr_t open_for_variable(psi_engine_context *, uint32_t, uint32_t, uint32_t *number)
{
    CursorHost &h = *current;
    ++h.variable_opens;
    *number = h.next_variable_cursor++;
    return 0;
}

// The text of the error the machine put in the status record, as the kernel's messages give
// it: for the connection's last error with the database's words (after the "ZQN-NNNNN: " the
// database layer starts them with) as its argument, the database layer's own text when the
// kernel has none; for another error (a divide by zero) the kernel's text alone.
intptr_t message_text(psi_engine_context *ectx, uint32_t, uint32_t, char *buffer, int size)
{
    CursorHost &h = *current;
    ++h.messages;
    if (size <= 0)
        return 1;
    const int32_t asked = static_cast<int32_t>(h.status[1] & 0xffff);
    std::string own;
    if (asked == (h.lda.return_code < 0 ? -h.lda.return_code : h.lda.return_code)) {
        char said[512];
        own.assign(said, static_cast<size_t>(upigem(&h.lda, said, sizeof said)));
    }
    const size_t colon = own.find(": ");
    const std::string words = colon == std::string::npos ? own : own.substr(colon + 2);
    kg_context *k = ectx->kctx;
    const size_t room = static_cast<size_t>(size);
    size_t n = words.empty() ? kgemem0(k, buffer, room, k->default_facility, asked)
                             : kgemem1(k, buffer, room, k->default_facility, asked, 1, static_cast<int>(words.size()),
                                       words.c_str());
    n = std::min(n, room - 1);
    if (std::string(buffer, n).find(" not found;") != std::string::npos) {
        n = std::min(own.size(), room - 1);
        std::memcpy(buffer, own.data(), n);
    }
    buffer[n] = '\0';
    return static_cast<intptr_t>(n) + 1;
}

} // namespace

CursorHost::~CursorHost()
{
    for (const auto &c : cursors)
        upicls(&lda, c.second);
    if (upilgn(&lda))
        upilof(&lda);
    if (current == this)
        current = nullptr;
}

bool CursorHost::logon(const std::string &connect)
{
    const std::string user = "quendal@" + connect;
    return upilon(&lda, user.c_str(), -1, nullptr, 0, 0) == 0;
}

int CursorHost::run(const std::string &sql)
{
    int c = 0;
    int r = upiopn(&lda, &c, 0);
    if (r == 0)
        r = upiosq(&lda, c, sql.c_str(), -1);
    if (r == 0)
        r = upiexe(&lda, c);
    refusal.clear();
    if (r != 0) {
        char text[512] = {};
        upigem(&lda, text, sizeof text);
        refusal = text;
    }
    upicls(&lda, c);
    return r;
}

void CursorHost::install(psi_host_callback *slots)
{
    current = this;
    slots[2] = psi_slot_of<&message_text>();
    slots[20] = status_record;
    slots[28] = psi_slot_of<&open_for_variable>();
    slots[29] = psi_slot_of<&close_cursor>();
    slots[30] = psi_slot_of<&execute_or_fetch>();
}

} // namespace mcasm
