// The built-in test frame: a runtime session, one prepared execution record, and the
// argument cells of one call in the record's machine memory.
#include "builtin_fixture.h"

#include <cstring>

// Builds single built-in calls and runs them without the interpreter. The session loads a unit
// that only enters and returns to the host, which is enough to prepare an execution record, and
// takes machine memory from that record. A Call appends argument and result cells to a block of
// this memory, run() hands the block to a table handler as its stack pointer, and the readers
// decode the result cells. Calls of one session share the record, and with it the pending error
// word.
BuiltinSession::BuiltinSession()
{
    Assembler a;
    a.enter().op(QOP_TO_HOST);
    library_unit *u = rs.unit("BUILTINS", a.finish());
    er = peiacs(s);
    peiics(s, er, u, 0);
}

BuiltinSession::~BuiltinSession() { peidcs(s, er); }

qaddr BuiltinSession::take(uint32_t n)
{
    return qro_guarded(s, qaddr{0}, [&] { return qrm_take(er, er->values, n); });
}

// The storage is a 2-byte indicator (0, or -1 for NULL), a 2-byte length and the characters: "SS"
// takes 6 bytes. An empty string gets indicator 0 and length 0, so it differs from an absent one.
qaddr BuiltinSession::chars(const std::optional<std::string> &t)
{
    uint32_t length = t ? static_cast<uint32_t>(t->size()) : 0;
    qaddr a = take(4 + length);
    qro_guarded(s, 0, [&] {
        uint8_t *p = qrm_at(er, a, 4 + length);
        int16_t indicator = t ? 0 : -1;
        auto n = static_cast<uint16_t>(length);
        std::memcpy(p, &indicator, 2);
        std::memcpy(p + 2, &n, 2);
        if (length)
            std::memcpy(p + 4, t->data(), length);
        return 0;
    });
    return a;
}

std::optional<std::string> BuiltinSession::text_of_slot(qaddr slot)
{
    return qro_guarded(s, std::optional<std::string>(), [&]() -> std::optional<std::string> {
        auto t = qro_builtins::chars_at(er, qrm_slot_storage(er, slot));
        if (!t)
            return std::nullopt;
        return std::string(*t);
    });
}

std::vector<uint8_t> number_value(const char *decimal)
{
    std::vector<uint8_t> v(numdate::EVN_VALUE_SIZE);
    numdate::evnchn(decimal, v.data(), v.size());
    v.resize(static_cast<size_t>(v[0]) + 1);
    return v;
}

std::string number_text(const uint8_t *value)
{
    char field[64];
    numdate::evnnuc(value, field, sizeof field);
    // The field is filled to its full width without a terminator, so the string takes an explicit
    // size; the number stands at the right, behind blanks.
    std::string s(field, sizeof field);
    return s.substr(s.find_first_not_of(' '));
}

// One block holds 96 cells, and put() does not check the bound, so arguments and result slots
// together must stay within it.
Call::Call(BuiltinSession &b) : b_(b), base_(b.take(4 * 96)) {}

void Call::put(int32_t v)
{
    qro_guarded(b_.s, 0, [&] {
        qrm_put32(b_.er, cell(used_), v);
        return 0;
    });
    ++used_;
}

// An absent text is passed as address 0, with no storage behind it.
Call &Call::text(std::optional<std::string> t)
{
    put(t ? static_cast<int32_t>(b_.chars(t)) : 0);
    return *this;
}

Call &Call::word(int32_t w)
{
    put(w);
    return *this;
}

Call &Call::integer(std::optional<int32_t> v)
{
    put(v ? 0 : -1);
    put(v ? *v : 0);
    return *this;
}

// Unlike a text, a NULL number still has storage and a nonzero address; only its indicator says
// NULL.
Call &Call::number(const char *decimal)
{
    qaddr a = b_.take(2 + numdate::EVN_VALUE_SIZE);
    qro_guarded(b_.s, 0, [&] {
        uint8_t *p = qrm_at(b_.er, a, 2 + numdate::EVN_VALUE_SIZE);
        int16_t indicator = decimal ? 0 : -1;
        std::memcpy(p, &indicator, 2);
        if (decimal) {
            std::vector<uint8_t> v = number_value(decimal);
            std::memcpy(p + 2, v.data(), v.size());
        }
        return 0;
    });
    put(static_cast<int32_t>(a));
    return *this;
}

Call &Call::date(std::optional<std::vector<uint8_t>> d)
{
    put(d ? 0 : -1);
    // The 7 date bytes fill two words, and the eighth byte stays 0.
    int32_t words[2] = {0, 0};
    if (d)
        std::memcpy(words, d->data(), 7);
    put(words[0]);
    put(words[1]);
    return *this;
}

Call &Call::text_result(int32_t capacity)
{
    put(capacity);
    put(0);
    if (capacity > 0) {
        // The own area: indicator -1, length 0, room for the declared characters.
        put(static_cast<int32_t>(0x0000FFFF));
        for (int32_t n = 0; n < (capacity + 3) / 4; ++n)
            put(0);
    }
    return *this;
}

Call &Call::number_result()
{
    put(-1);
    put(0);
    return *this;
}

int32_t Call::run(int32_t n)
{
    // An error left by an earlier call on the shared record would otherwise be returned as this
    // call's.
    b_.er->pending = 0;
    qro_builtin_handler h = n >= 1 && n <= QRO_BUILTIN_COUNT ? qro_builtin_table[n] : nullptr;
    if (!h)
        return -1;
    qro_guarded(b_.s, 0, [&] {
        h(b_.er, base_);
        return 0;
    });
    return b_.er->pending;
}

std::optional<std::string> Call::text_at(int i) { return b_.text_of_slot(cell(i)); }

int32_t Call::word_at(int i)
{
    return qro_guarded(b_.s, 0, [&] { return qrm_get32(b_.er, cell(i)); });
}

std::optional<int32_t> Call::integer_at(int i)
{
    // The indicator is only the low 16 bits of its cell, so the upper half must not decide.
    if (word_at(i) & 0xFFFF)
        return std::nullopt;
    return word_at(i + 1);
}

std::optional<std::string> Call::number_at(int i)
{
    return qro_guarded(b_.s, std::optional<std::string>(), [&]() -> std::optional<std::string> {
        const uint8_t *v = qro_builtins::number_at(b_.er, qrm_slot_storage(b_.er, cell(i)));
        if (!v)
            return std::nullopt;
        return number_text(v);
    });
}

std::optional<std::vector<uint8_t>> Call::date_at(int i)
{
    if (word_at(i) & 0xFFFF)
        return std::nullopt;
    int32_t words[2] = {word_at(i + 1), word_at(i + 2)};
    std::vector<uint8_t> d(7);
    std::memcpy(d.data(), words, 7);
    return d;
}
