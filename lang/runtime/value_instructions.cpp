// The DATE, NUMBER and conversion instructions, SQLCODE and SQLERRM, and the list operation
// (LEAST, GREATEST, IN, BETWEEN). Dates travel in line (indicator word, then the seven
// bytes in memory order); numbers and texts by reference to their storage; results that are
// numbers or texts go into the slot that lies on the stack below the operands.
#include "interpreter.h"

#include "core.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A date as it leaves the stack: the flag and seven bytes copied out, so the value stays usable
// after its stack words are reused for a result.
struct date_value {
    bool null;
    uint8_t bytes[7];
};

// Takes the twelve bytes a date fills on the stack: four for the indicator word, seven for the
// date and one of padding. push_date writes the same layout, so the two must change together.
date_value pop_date(machine &mc)
{
    date_value d{};
    // Only the low 16 bits of the indicator word count. 0x0000FFFF is null just as 0xFFFFFFFF is,
    // while 0x00010000 is not null.
    d.null = static_cast<int16_t>(mc.peek(0)) != 0;
    std::memcpy(d.bytes, mc.read(mc.sp + 4, 7), 7);
    mc.sp += 12;
    return d;
}

// Makes room for twelve bytes and fills them all. The eight bytes after the indicator are cleared
// first, so the padding byte and the body of a null date hold zeros rather than remains of earlier
// operands.
void push_date(machine &mc, const date_value &d)
{
    mc.sp -= 12;
    mc.st32(mc.sp, d.null ? -1 : 0);
    uint8_t *out = mc.at(mc.sp + 4, 8);
    std::memset(out, 0, 8);
    if (!d.null)
        std::memcpy(out, d.bytes, 7);
}

date_value null_date() { return {true, {}}; }

// A number by reference: its indicator and a copy of its value (length byte first).
struct number_value {
    bool null;
    uint8_t bytes[numdate::EVN_VALUE_SIZE];
};

// Works on a copy, so callers may change the bytes without touching the operand's storage. A null
// number still has its length and bytes read, so ref must point at readable storage in that case
// too.
number_value read_number(machine &mc, qaddr ref)
{
    number_value v{};
    v.null = mc.ld16(ref) != 0;
    uint8_t length = *mc.read(ref + 2, 1);
    // The length byte comes from storage and sizes the copy, so it is held to 21. A stored 30
    // copies 22 bytes, length byte included, and line up with the 21 then written to bytes[0].
    // EVN_VALUE_SIZE has to be at least 22 for this.
    if (length > 21)
        length = 21;
    std::memcpy(v.bytes, mc.read(ref + 2, 1u + length), 1u + length);
    v.bytes[0] = length;
    return v;
}

// A character value by reference; empty counts as NULL. text is a counted text (16-bit
// length then the characters) as the value services take it.
struct text_value {
    // Both pointers lead into the machine's storage, not to a copy, so a text_value is good only
    // while that storage stays as it is.
    bool null;
    uint16_t length;
    const uint8_t *counted;
    const char *chars;
};

// TO_CHAR's mask compiled: the session's last one again when the text is the same; null for
// a text that is no mask.
struct kept_number_mask {
    std::string text;
    core_number_mask compiled;
};

// Returns a pointer into the object that the session state owns, so it holds only until a
// different mask takes its place. A mask that fails to compile leaves the kept one untouched,
// because the state is assigned after the compile has succeeded.
const core_number_mask *kept_mask(qrt_session_state *state, const text_value &mask)
{
    std::string_view text(mask.chars, mask.length);
    if (auto *kept = static_cast<kept_number_mask *>(state->last_number_mask.get()); kept && kept->text == text)
        return &kept->compiled;
    auto fresh = std::make_shared<kept_number_mask>();
    if (core_number_mask_compile(mask.chars, mask.length, &fresh->compiled) != 0)
        return nullptr;
    fresh->text.assign(text);
    state->last_number_mask = fresh;
    return &fresh->compiled;
}

// The storage holds a 16-bit indicator at ref, the 16-bit length at ref + 2 and the characters
// from ref + 4. For a text of 3 characters, five bytes are read at ref + 2: counted starts at the
// length and chars two bytes further on.
text_value read_text(machine &mc, qaddr ref)
{
    text_value v{};
    auto length = static_cast<uint16_t>(mc.ld16(ref + 2));
    v.null = mc.ld16(ref) != 0 || length == 0;
    v.length = length;
    v.counted = mc.read(ref + 2, 2u + length);
    v.chars = reinterpret_cast<const char *>(v.counted + 2);
    return v;
}

// A NUL-terminated copy of a text for the services that take one.
struct c_text {
    char buffer[256];
    explicit c_text(const text_value &v)
    {
        // One byte is kept for the terminator, so a text of 300 characters is cut to its first 255
        // without an error.
        size_t n = v.length < sizeof buffer - 1 ? v.length : sizeof buffer - 1;
        // TO_DATE without a format has no text here at all.
        if (n)
            std::memcpy(buffer, v.chars, n);
        buffer[n] = '\0';
    }
};

// value may be a null pointer when null is true, since zero is handed over in its place. Callers
// with no result to give rely on this.
void store_number(machine &mc, qaddr slot, const uint8_t *value, bool null)
{
    static const uint8_t zero[2] = {1, 0x80};
    mc.raise_status(evnsto(mc.er, null ? zero : value, slot, null, 1));
}

void store_null_text(machine &mc, qaddr slot) { mc.raise_status(evcstu(mc.er, -1, 0, nullptr, slot)); }

// Turns the sign of a comparison into one bit: 4 for less, 2 for equal, 1 for greater. The
// comparison instructions use 8 for a null operand, which is none of these three.
int32_t condition_of(int order) { return order < 0 ? 4 : order == 0 ? 2 : 1; }

// Year and month come from one reading of the clock, so they belong together even when the month
// changes during the call.
void current_month(int *year, int *month)
{
    core_date_record now{};
    core_current_date(&now);
    *year = now.year;
    *month = now.month;
}

// Moves a date by a number of days (negated when subtracting).
date_value add_days(machine &mc, const date_value &d, const number_value &days, bool subtract)
{
    if (d.null || days.null)
        return null_date();
    // Subtraction has no path of its own: the day count becomes an interval, which is negated and
    // then added. Errors from splitting the number and from the addition are raised separately.
    numdate::evd_interval interval;
    mc.raise_status(numdate::evdspt(days.bytes, &interval));
    if (subtract)
        interval = numdate::evdngi(interval);
    date_value r{false, {}};
    mc.raise_status(numdate::evdadd(r.bytes, d.bytes, interval));
    return r;
}

// The month count goes through evn_truncated, because evdadm takes an integer and not a NUMBER. A
// null on either side gives a null date before any conversion is tried.
date_value add_months(machine &mc, const date_value &d, const number_value &months)
{
    if (d.null || months.null)
        return null_date();
    date_value r{false, {}};
    mc.raise_status(numdate::evdadm(r.bytes, d.bytes, evn_truncated(mc.er, months.bytes)));
    return r;
}

}  // namespace

// Runs one instruction. Each case takes its operands off first, which leaves sp at the result slot
// for numbers and texts, or at the place where a date or integer is pushed. Cases that can go
// through raise_status return check; the two comparisons, which only set c, and QOP_NUM_CHECK
// return dispatch.
qrt_next machine::value_instruction(uint8_t op)
{
    // Bound before the switch, so date_language has to be set even when the instruction deals with
    // numbers or texts only.
    const numdate::evd_language &lang = *er->date_language;
    switch (op) {
    case QOP_DATE_ADD:
    case QOP_DATE_SUB: {
        // The date lies on top with the number's reference below it. The _R forms have them the
        // other way round, so the order of these two pops is what tells the cases apart.
        date_value d = pop_date(*this);
        number_value days = read_number(*this, static_cast<qaddr>(pop()));
        push_date(*this, add_days(*this, d, days, op == QOP_DATE_SUB));
        return qrt_next::check;
    }
    case QOP_DATE_ADD_R:
    case QOP_DATE_SUB_R: {
        number_value days = read_number(*this, static_cast<qaddr>(pop()));
        date_value d = pop_date(*this);
        push_date(*this, add_days(*this, d, days, op == QOP_DATE_SUB_R));
        return qrt_next::check;
    }
    case QOP_DATE_DIFF:
    case QOP_MONTHS_BETWEEN: {
        // The initialisers run from left to right, so d1 is the upper date and d2 the one below.
        // Once both are gone, sp has moved 24 bytes and points at the slot for the number.
        date_value d1 = pop_date(*this), d2 = pop_date(*this);
        if (d1.null || d2.null) {
            store_number(*this, sp, nullptr, true);
        } else if (op == QOP_DATE_DIFF) {
            uint8_t days[numdate::EVN_VALUE_SIZE];
            numdate::evddif(days, d1.bytes, d2.bytes);
            store_number(*this, sp, days, false);
        } else {
            int32_t error = 0;
            evdmbn(er, sp, d1.bytes, d2.bytes, &error);
            raise_status(error);
        }
        return qrt_next::check;
    }
    case QOP_LAST_DAY:
    case QOP_DATE_ROUND:
    case QOP_DATE_TRUNC: {
        // The result takes over the operand's null flag, and a null date skips the calculation.
        // The units for rounding and truncating are fixed here; the _UNIT instructions read theirs
        // from the stack.
        date_value d = pop_date(*this), r{d.null, {}};
        if (!d.null) {
            if (op == QOP_LAST_DAY)
                numdate::evdlsd(r.bytes, d.bytes);
            else if (op == QOP_DATE_ROUND)
                raise_status(numdate::evdrnd(r.bytes, d.bytes, numdate::EVD_J, lang));
            else
                raise_status(numdate::evdtru(r.bytes, d.bytes, numdate::EVD_DD, lang));
        }
        push_date(*this, r);
        return qrt_next::check;
    }
    case QOP_DATE_CMP: {
        date_value d1 = pop_date(*this), d2 = pop_date(*this);
        // Comparing plain bytes gives the order in time only if the seven bytes run from the most
        // to the least significant part of the date.
        c = d1.null || d2.null ? 8 : condition_of(std::memcmp(d1.bytes, d2.bytes, 7));
        return qrt_next::dispatch;
    }
    case QOP_ADD_MONTHS: {
        date_value d = pop_date(*this);
        number_value months = read_number(*this, static_cast<qaddr>(pop()));
        push_date(*this, add_months(*this, d, months));
        return qrt_next::check;
    }
    case QOP_ADD_MONTHS_R: {
        number_value months = read_number(*this, static_cast<qaddr>(pop()));
        date_value d = pop_date(*this);
        push_date(*this, add_months(*this, d, months));
        return qrt_next::check;
    }
    case QOP_NEXT_DAY:
    case QOP_DATE_TRUNC_UNIT:
    case QOP_DATE_ROUND_UNIT: {
        date_value d = pop_date(*this);
        text_value word = read_text(*this, static_cast<qaddr>(pop()));
        // An empty word counts as null in read_text, so it gives a null date here and never
        // reaches the calculation.
        date_value r{d.null || word.null, {}};
        if (!r.null) {
            if (op == QOP_NEXT_DAY)
                raise_status(numdate::evdnxd(r.bytes, d.bytes, word.chars, word.length, lang));
            else if (op == QOP_DATE_TRUNC_UNIT)
                raise_status(numdate::evdtrf(r.bytes, d.bytes, word.chars, word.length, lang));
            else
                raise_status(numdate::evdrnf(r.bytes, d.bytes, word.chars, word.length, lang));
        }
        push_date(*this, r);
        return qrt_next::check;
    }
    case QOP_NEW_TIME: {
        date_value d = pop_date(*this);
        text_value from = read_text(*this, static_cast<qaddr>(pop()));
        text_value to = read_text(*this, static_cast<qaddr>(pop()));
        int from_zone = 0, to_zone = 0;
        // Both zone names are looked up before the date's null flag is tested, so a failed lookup
        // is reported even when the date is null.
        raise_status(numdate::evdzon(from.chars, from.length, &from_zone));
        raise_status(numdate::evdzon(to.chars, to.length, &to_zone));
        date_value r{d.null, {}};
        if (!d.null)
            raise_status(numdate::evdntm(r.bytes, d.bytes, from_zone, to_zone));
        push_date(*this, r);
        return qrt_next::check;
    }
    case QOP_DATE_TO_CHAR_FMT:
    case QOP_DATE_TO_CHAR: {
        date_value d = pop_date(*this);
        text_value mask{};
        if (op == QOP_DATE_TO_CHAR_FMT)
            mask = read_text(*this, static_cast<qaddr>(pop()));
        if (d.null || (op == QOP_DATE_TO_CHAR_FMT && mask.null)) {
            store_null_text(*this, sp);
        } else {
            int32_t error = 0;
            // Without a format the service gets a null pointer in place of the mask. With one it
            // gets the counted form, which starts at the length and needs no terminator.
            evdtxt(er, d.bytes, sp, op == QOP_DATE_TO_CHAR_FMT ? mask.counted : nullptr, &error);
            raise_status(error);
        }
        return qrt_next::check;
    }
    case QOP_TO_DATE_FMT:
    case QOP_TEXT_TO_DATE: {
        text_value text = read_text(*this, static_cast<qaddr>(pop()));
        text_value mask{};
        if (op == QOP_TO_DATE_FMT)
            mask = read_text(*this, static_cast<qaddr>(pop()));
        date_value r{text.null || (op == QOP_TO_DATE_FMT && mask.null), {}};
        if (!r.null) {
            int year = 0, month = 0;
            current_month(&year, &month);
            // evdfrc takes the format as a NUL-terminated string, while the machine's texts carry
            // a length, hence the copy. The source text is passed with its length and needs none.
            c_text m(mask);
            raise_status(numdate::evdfrc(r.bytes, text.chars, text.length,
                                         op == QOP_TO_DATE_FMT ? m.buffer : nullptr, lang, year, month));
        }
        push_date(*this, r);
        return qrt_next::check;
    }
    case QOP_NUM_CHECK: {
        auto constraint = peek(0);
        number_value v = read_number(*this, static_cast<qaddr>(peek(1)));
        if (v.null)
            return qrt_next::dispatch;
        sp += 8;
        bool cut = false, edge = false;
        int32_t keep = evn_constraint_fit(er, constraint, v.bytes, &cut, &edge);
        // The number is not rounded to fit: if the constraint would keep a different length than
        // the number's own significant length, the instruction raises a value error.
        if (keep != numdate::evn_significant_length(v.bytes))
            raise(QRO_VALUE_ERROR);
        return qrt_next::dispatch;
    }
    case QOP_NUM_ADD:
    case QOP_NUM_SUB:
    case QOP_NUM_MUL:
    case QOP_NUM_DIV: {
        number_value a = read_number(*this, static_cast<qaddr>(pop()));
        number_value bv = read_number(*this, static_cast<qaddr>(pop()));
        // Starts as a valid zero, so store_number is never given unset bytes when an operand is
        // null and no arithmetic runs. Of the four operations only division reports a status.
        uint8_t result[numdate::EVN_VALUE_SIZE] = {1, 0x80};
        if (!a.null && !bv.null) {
            if (op == QOP_NUM_ADD)
                numdate::evnadd(a.bytes, bv.bytes, result);
            else if (op == QOP_NUM_SUB)
                numdate::evnsub(a.bytes, bv.bytes, result);
            else if (op == QOP_NUM_MUL)
                numdate::evnmul(a.bytes, bv.bytes, result);
            else
                raise_status(numdate::evndiv(a.bytes, bv.bytes, result));
        }
        store_number(*this, sp, result, a.null || bv.null);
        return qrt_next::check;
    }
    case QOP_NUM_CMP: {
        number_value a = read_number(*this, static_cast<qaddr>(pop()));
        number_value bv = read_number(*this, static_cast<qaddr>(pop()));
        c = a.null || bv.null ? 8 : condition_of(numdate::evncmp(a.bytes, bv.bytes));
        return qrt_next::dispatch;
    }
    case QOP_NUM_TO_INT: {
        number_value v = read_number(*this, static_cast<qaddr>(pop()));
        int32_t value = 0, status = 0;
        if (!v.null)
            value = evnnb4(er, v.bytes, &status);
        raise_status(status);
        // The value goes first and the indicator second, so the indicator ends up on top, where
        // QOP_INT_TO_NUM and QOP_INT_TO_TEXT pop it first. A null number leaves value 0 under
        // indicator -1.
        push(value);
        push(v.null ? -1 : 0);
        return qrt_next::check;
    }
    case QOP_INT_TO_NUM: {
        int32_t indicator = pop(), value = pop();
        uint8_t number[numdate::EVN_VALUE_SIZE];
        numdate::evn_from_int64(value, number);
        store_number(*this, sp, number, static_cast<int16_t>(indicator) != 0);
        return qrt_next::check;
    }
    case QOP_NUM_NEG: {
        number_value v = read_number(*this, static_cast<qaddr>(pop()));
        if (!v.null)
            evnneg(er, v.bytes);
        store_number(*this, sp, v.bytes, v.null);
        return qrt_next::check;
    }
    case QOP_TEXT_TO_NUM: {
        text_value text = read_text(*this, static_cast<qaddr>(pop()));
        if (text.null) {
            store_number(*this, sp, nullptr, true);
        } else {
            int32_t status = 0;
            evn_text_to_number(er, sp, text.counted, &status);
            raise_status(status);
        }
        return qrt_next::check;
    }
    case QOP_TEXT_TO_INT: {
        text_value text = read_text(*this, static_cast<qaddr>(pop()));
        int32_t value = 0, status = 0;
        if (!text.null)
            value = evc_to_integer(er, text.counted, &status);
        raise_status(status);
        push(value);
        push(text.null ? -1 : 0);
        return qrt_next::check;
    }
    case QOP_NUM_TO_CHAR: {
        number_value v = read_number(*this, static_cast<qaddr>(pop()));
        // The mask's reference is taken off before the null test, because sp must already be at
        // the result slot when the null text is stored.
        text_value mask = read_text(*this, static_cast<qaddr>(pop()));
        if (v.null) {
            store_null_text(*this, sp);
            return qrt_next::check;
        }
        char out[128];
        int length = 0;
        if (mask.null) {
            char field[100];
            length = core_number_to_text(v.bytes + 1, v.bytes[0], field);
            // core_number_to_text leaves its characters at the right end of the 100-byte field.
            // With length 3 they are at field + 97, and they are moved to the start of out.
            std::memcpy(out, field + 100 - length, static_cast<size_t>(length));
        } else {
            const core_number_mask *compiled = kept_mask(qrt_state(s), mask);
            // The code after this uses compiled without another test, so it depends on raise not
            // coming back.
            if (!compiled)
                raise(QRO_VALUE_ERROR);
            length = core_number_mask_to_text(compiled, v.bytes + 1, v.bytes[0], out, sizeof out);
            if (length <= 0)
                raise(QRO_VALUE_ERROR);
        }
        raise_status(evcstu(er, 0, static_cast<uint16_t>(length), reinterpret_cast<uint8_t *>(out), sp));
        return qrt_next::check;
    }
    case QOP_INT_TO_TEXT: {
        int32_t indicator = pop(), value = pop();
        int32_t status = 0;
        if (static_cast<int16_t>(indicator) != 0)
            status = evcstu(er, -1, 0, nullptr, sp);
        else
            evc_from_integer(er, sp, value, &status);
        raise_status(status);
        return qrt_next::check;
    }
    case QOP_SQLCODE: {
        uint8_t number[numdate::EVN_VALUE_SIZE];
        // There is no operand to pop: sp already points at the slot, and the result is never null.
        numdate::evn_from_int64(coxeno(nullptr, current_exception()), number);
        store_number(*this, sp, number, false);
        return qrt_next::check;
    }
    case QOP_SQLERRM: {
        number_value v = read_number(*this, static_cast<qaddr>(pop()));
        if (v.null) {
            store_null_text(*this, sp);
            return qrt_next::check;
        }
        int32_t status = 0;
        int32_t code = evnnb4(er, v.bytes, &status);
        raise_status(status);
        // The operand has SQLCODE's sign, while evc_error_text is given the opposite one: -6502
        // becomes 6502. The value 100 is the exception to this and stands for no data found.
        int32_t exception = code == 100 ? QRO_NO_DATA_FOUND : -code;
        evc_error_text(er, sp, exception, &status);
        raise_status(status);
        return qrt_next::check;
    }
    default:
        break;
    }
    raise(QRO_PROGRAM_ERROR);
}

// ---- LEAST, GREATEST, IN, NOT IN, BETWEEN, NOT BETWEEN

namespace {

// One operand in a form that suits all four types. integer, bytes or text with length is filled
// according to the type, and order_of reads only the members that belong to it. text leads into
// the machine's storage.
struct list_item {
    bool null;
    int32_t integer;
    uint8_t bytes[numdate::EVN_VALUE_SIZE];
    const uint8_t *text;
    uint16_t length;
    qaddr ref;
};

// Only the sign of the result means anything. Texts are compared byte by byte over the shorter
// length, and if that part is equal the shorter text comes first: AB is before ABC, but B is after
// AZ. No blanks are added for the comparison.
int order_of(uint8_t type, const list_item &a, const list_item &b)
{
    switch (type) {
    case QLIST_INTEGER:
        return a.integer < b.integer ? -1 : a.integer > b.integer;
    case QLIST_DATE:
        return std::memcmp(a.bytes, b.bytes, 7);
    case QLIST_NUMBER:
        return numdate::evncmp(a.bytes, b.bytes);
    default: {
        size_t common = a.length < b.length ? a.length : b.length;
        int r = common ? std::memcmp(a.text, b.text, common) : 0;
        return r ? r : (a.length < b.length ? -1 : a.length > b.length);
    }
    }
}

}  // namespace

// Reads operation, type and count from the code, gathers the operands into one vector, frees their
// stack space and then writes the result at sp. Results are not pushed: the room for them has to
// lie below the operands for every type.
qrt_next machine::list_operation()
{
    uint8_t operation = code8(), type = code8();
    uint32_t count = code16();
    // These tests guard what follows: type indexes a table of four entries, items[0] is read
    // without a test, and BETWEEN reads items[1] and items[2]. They also fix the order of the
    // operation constants, since groups are told apart by <= and >=.
    if (operation > QLIST_NOT_BETWEEN || type > QLIST_TEXT || count == 0 ||
        (operation >= QLIST_BETWEEN && count < 3))
        pppjmp(s, 52111);
    // Stack words per operand, indexed by type: an integer has indicator and value, a date has
    // indicator and eight bytes, numbers and texts are a single reference. Four dates thus take 4
    // * 12 = 48 bytes.
    static const uint32_t words[] = {2, 3, 1, 1};
    uint32_t size = 4 * words[type];
    std::vector<list_item> items(count);
    for (uint32_t j = 0; j < count; ++j) {
        // Operand 0 lies on top of the stack, at the lowest address. For IN and BETWEEN it is the
        // value being tested.
        qaddr at_ = sp + size * j;
        list_item &it = items[j];
        switch (type) {
        case QLIST_INTEGER:
            it.null = static_cast<int16_t>(ld32(at_)) != 0;
            it.integer = ld32(at_ + 4);
            break;
        case QLIST_DATE:
            it.null = static_cast<int16_t>(ld32(at_)) != 0;
            std::memcpy(it.bytes, qrm_read(er, at_ + 4, 7), 7);
            break;
        case QLIST_NUMBER: {
            it.ref = static_cast<qaddr>(ld32(at_));
            number_value v = read_number(*this, it.ref);
            it.null = v.null;
            std::memcpy(it.bytes, v.bytes, sizeof it.bytes);
            break;
        }
        default: {
            it.ref = static_cast<qaddr>(ld32(at_));
            text_value v = read_text(*this, it.ref);
            it.null = v.null;
            it.text = v.counted + 2;
            it.length = v.length;
            break;
        }
        }
    }
    // The operands' words are given up before the result is written. With three integers sp moves
    // up by 24 bytes, and the indicator and value go to the new sp and sp + 4.
    sp += size * count;
    bool any_null = false;
    for (const list_item &it : items)
        any_null = any_null || it.null;
    // For LEAST and GREATEST a single null operand makes the result null, whichever operand was
    // picked.
    if (operation <= QLIST_GREATEST) {
        size_t pick = 0;
        for (size_t j = 1; j < count; ++j) {
            int order = order_of(type, items[j], items[pick]);
            // Both comparisons are strict, so among equal operands the first one is kept.
            if (operation == QLIST_LEAST ? order < 0 : order > 0)
                pick = j;
        }
        const list_item &r = items[pick];
        switch (type) {
        case QLIST_INTEGER:
            st32(sp, any_null ? -1 : 0);
            st32(sp + 4, any_null ? 0 : r.integer);
            return qrt_next::dispatch;
        case QLIST_DATE:
            st32(sp, any_null ? -1 : 0);
            std::memcpy(at(sp + 4, 7), r.bytes, 7);
            return qrt_next::dispatch;
        case QLIST_NUMBER:
            store_number(*this, sp, r.bytes, any_null);
            return qrt_next::check;
        default:
            raise_status(any_null ? evcstu(er, -1, 0, nullptr, sp) : evcstu(er, 0, r.length, r.text, sp));
            return qrt_next::check;
        }
    }
    int32_t indicator = 0, value = 0;
    const list_item &tested = items[0];
    // Both bounds are included and are not put in order: 5 between 5 and 9 gives 1, while 5
    // between 9 and 1 gives 0. Operands after the third are not looked at.
    if (operation >= QLIST_BETWEEN) {
        if (tested.null || items[1].null || items[2].null) {
            indicator = -1;
        } else {
            value = order_of(type, tested, items[1]) >= 0 && order_of(type, tested, items[2]) <= 0;
            if (operation == QLIST_NOT_BETWEEN)
                value = !value;
        }
    } else if (tested.null) {
        indicator = -1;
    } else {
        for (size_t j = 1; j < count && !value; ++j)
            value = order_of(type, tested, items[j]) == 0;
        if (operation == QLIST_NOT_IN)
            value = !value;
    }
    // The truth value is laid out like an integer, indicator first and then 0 or 1. When the
    // indicator is -1 the value stays 0, as the negation is skipped too.
    st32(sp, indicator);
    st32(sp + 4, value);
    return qrt_next::dispatch;
}
