// Raising exceptions: the handler search, the unwinding loop that leaves blocks (running
// their cleanup code) and frames, the unhandled-exception report with one backtrace line per
// frame left, and the mappings between exception numbers and SQL codes (coxeno, coxeni).
//
// A handler is registered under its block's machine address; the block record keeps the
// level that decides between a handler for the number and an OTHERS handler, and, once a
// handler caught something, the exception, its raise line and the slot of the raising unit.
#include "interpreter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

int32_t coxeno(void *, int32_t exception)
{
    if (static_cast<uint32_t>(exception) >= static_cast<uint32_t>(QRO_USER_EXCEPTION_BASE))
        return 1;
    if (exception == QRO_NO_DATA_FOUND)
        return 100;
    return -exception;
}

int32_t coxeni(int32_t code)
{
    if (code == 100)
        return QRO_NO_DATA_FOUND;
    if (code == -QRO_NO_DATA_FOUND || code >= 0 || code < -QRO_USER_EXCEPTION_BASE)
        return -1;
    return -code;
}

const char *machine::unit_name(int32_t slot)
{
    if (slot <= 0 || slot >= s->units->count)
        return nullptr;
    library_unit *u = s->units->slots[slot];
    return u && u->name ? u->name->name : nullptr;
}

// The innermost open block: the current one, else the saved block of the nearest calling
// frame that has one. Code can write frame records, so a chain of callers that goes round
// (or runs longer than any real one) ends in an internal check.
qaddr machine::innermost_block()
{
    if (k)
        return k;
    uint32_t frames = 0;
    for (qaddr frame = b; frame; frame = static_cast<qaddr>(ld32(frame + FRAME_CALLER))) {
        if (++frames > 1u << 20)
            pppjmp(s, QRT_CHECK_BAD_HANDLE);
        if (auto block = static_cast<qaddr>(ld32(frame + FRAME_BLOCK)))
            return block;
    }
    return 0;
}

int32_t machine::current_exception()
{
    qaddr block = innermost_block();
    return block ? ld32(block + BLOCK_EXCEPTION) : 0;
}

qrt_next machine::raise_now(int32_t number)
{
    handler_slot *found = nullptr;
    if (number != QRO_EXCEPTION_ABORT) {
        handler_slot *own = peh_find(s, er->handlers, number, nullptr);
        handler_slot *others = peh_find(s, er->handlers, QRO_EXCEPTION_OTHERS, nullptr);
        found = own ? own : others;
        if (own && others) {
            auto own_block = static_cast<qaddr>(reinterpret_cast<uintptr_t>(own->frame));
            auto others_block = static_cast<qaddr>(reinterpret_cast<uintptr_t>(others->frame));
            if (ld32(others_block + BLOCK_LEVEL) > ld32(own_block + BLOCK_LEVEL))
                found = others;
        }
    }
    library_unit *running = unit();
    if (found) {
        auto block = static_cast<qaddr>(reinterpret_cast<uintptr_t>(found->frame));
        qaddr handler = found->handler;
        void *owner = found->frame;
        // The catching block gives up its handlers: an exception raised inside the handler
        // must reach the blocks outside it, not come back to this one.
        handler_table *table = er->handlers;
        for (int32_t j = 0; j < table->capacity; ++j) {
            handler_slot &slot = table->slots[j];
            if (slot.frame == owner && slot.key != HANDLER_EMPTY && slot.key != HANDLER_DELETED)
                peh_remove(s, table, slot.key, owner);
        }
        st32(block + BLOCK_EXCEPTION, number);
        st32(block + BLOCK_RAISE_LINE, line);
        st32(block + BLOCK_RAISE_UNIT, running ? running->slot : 0);
        e = 0;
        t = block;
        n = -1;
        x = handler;
        return unwind();
    }
    report_record *r = er->report;
    r->level = 1;
    r->raise_unit = running && running->name ? running->name->name : nullptr;
    r->raise_line = line;
    r->exception = number;
    r->name = nullptr;
    er->pending = number;
    e = 0;
    if (!r->suppress)
        report_line();
    s->failure = 3;
    s->status = number;
    t = 0;
    n = -1;
    x = 0;
    return unwind();
}

qrt_next machine::unwind()
{
    bool skip_target_test = false;
    for (;;) {
        if (!skip_target_test && ((k && k == t) || n == 0)) {
            sp = k;
            if (k)
                qrm_release(er, er->values, static_cast<qaddr>(ld32(k + BLOCK_MARK)), true);
            ip = x;
            t = x = 0;
            n = 0;
            reload_from_frame();
            // A poll point where the original goes straight on: a block exit or a handler
            // that leads back to itself must still reach the host's interrupt entry.
            return qrt_next::poll;
        }
        skip_target_test = false;
        if (!k) {
            caller_from_frame();
            sp = i;
            i = b ? static_cast<qaddr>(ld32(b + FRAME_ARGS)) : 0;
            qrm_release(er, er->frames, 0);
            if (!ip || !b)
                return qrt_next::host;
            reload_from_frame();
            if (n == -1 && !t) {
                report_record *r = er->report;
                r->level += 1;
                library_unit *u = unit();
                r->call_unit = u && u->name ? u->name->name : nullptr;
                r->call_line = line;
                r->exception = current_exception();
                r->name = nullptr;
                r->raise_line = k ? ld32(k + BLOCK_RAISE_LINE) : 0;
                r->raise_unit = k ? unit_name(ld32(k + BLOCK_RAISE_UNIT)) : nullptr;
                if (!r->suppress)
                    report_line();
            }
            if (k)
                skip_target_test = true;
            continue;
        }
        if (auto cleanup = static_cast<qaddr>(ld32(k + BLOCK_CLEANUP))) {
            st32(k + BLOCK_CLEANUP, 0);
            ip = cleanup;
            return qrt_next::poll;
        }
        // Reached straight from a frame that was left: a target block without cleanup code
        // is where the handler runs, not a block to pop (popping it would lose the handler
        // and let the run end as if nothing had been raised).
        if (k == t)
            continue;
        qrm_release(er, er->values, static_cast<qaddr>(ld32(k + BLOCK_MARK)));
        sp = k;
        k = static_cast<qaddr>(ld32(k + BLOCK_ENCLOSING));
        if (n != -1)
            --n;
        sp += BLOCK_SIZE;
    }
}

// The text of one report line, built piece by piece into a 600-byte buffer: a piece goes
// in only while the text is shorter than 300 characters and the piece is short enough.
namespace {

struct report_text {
    char buffer[600] = {};
    size_t length = 0;

    bool room() const { return length < 300; }
    void put(const char *text)
    {
        size_t add = std::strlen(text);
        if (length + add >= sizeof buffer)
            add = sizeof buffer - 1 - length;
        std::memcpy(buffer + length, text, add);
        length += add;
        buffer[length] = '\0';
    }
    void fixed(const char *piece)
    {
        if (room() && std::strlen(piece) < 299)
            put(piece);
    }
    void number(const char *format, long value)
    {
        if (!room() || std::strlen(format) >= 293)
            return;
        char piece[320];
        std::snprintf(piece, sizeof piece, format, value);
        put(piece);
    }
    void text(const char *format, const char *value)
    {
        if (!room() || std::strlen(format) + std::strlen(value) - 2 >= 299)
            return;
        std::string piece;
        for (const char *f = format; *f; ++f) {
            if (f[0] == '%' && f[1] == 's') {
                piece += value;
                ++f;
            } else {
                piece += *f;
            }
        }
        put(piece.c_str());
    }
};

bool present(const char *text) { return text && *text; }

}  // namespace

void machine::report_line()
{
    const report_record *r = er->report;
    report_text out;
    if (r->level < 1) {
        out.fixed("Unhandled exception. Cannot provide backtrace of stack.");
        ops->message(s, s->host, 0, 0, 0, 0, out.buffer);
        return;
    }
    if (r->level > 1 && r->call_line) {
        out.number("called from statement starting at line %ld", r->call_line);
        if (present(r->call_unit)) {
            out.fixed(" of");
            out.text(" %s", r->call_unit);
        }
    }
    if (r->exception != 0 || r->name) {
        out.fixed(r->level == 1 ? "Unhandled exception " : "\nwhile handling exception ");
        if (r->name)
            out.text(" %s", r->name);
        int32_t number = r->exception;
        if (number < 0) {
            out.number(" %ld: non-QUENDAL exception ", coxeno(nullptr, number));
        } else if (static_cast<uint32_t>(number) > static_cast<uint32_t>(QRO_USER_EXCEPTION_BASE) ||
                   number == QRO_EXCEPTION_ABORT) {
            out.fixed(" <user-defined exception>\n");
        } else if (number != 0 && number == er->application_error) {
            out.number(" ZQN-%05ld: ", number);
            // Cut to what one piece of the line may hold.
            std::string message(er->application_message, std::min<size_t>(er->application_length, 250));
            out.text("%s\n", message.c_str());
        } else if (number >= 1 && number <= 9999) {
            uint32_t connection = er->database ? er->database[0] : 0;
            auto *status = connection && ops->status ? static_cast<uint8_t *>(ops->status(s, s->host, connection))
                                                     : nullptr;
            if (status && ops->error_text) {
                auto code = static_cast<int16_t>(number);
                std::memcpy(status + 4, &code, 2);
                char message[150] = {};
                ops->error_text(s, s->host, connection, message, sizeof message);
                message[sizeof message - 1] = '\0';
                out.text("%s", message);
                if (out.length == 0 || out.buffer[out.length - 1] != '\n')
                    out.fixed("\n");
            } else {
                out.number(" %ld: QUENDAL error ", number);
            }
        }
        if (r->raise_line || present(r->raise_unit)) {
            out.fixed("which was raised in");
            if (r->raise_line)
                out.number(" a statement starting at line %ld", r->raise_line);
            if (present(r->raise_unit)) {
                if (r->raise_line)
                    out.fixed(" of");
                out.text(" %s", r->raise_unit);
            }
        }
    }
    ops->message(s, s->host, 0, 0, r->call_line, 0, out.buffer);
}
