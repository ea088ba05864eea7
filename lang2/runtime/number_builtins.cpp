// The numeric, conversion, date and label functions of STANDARD. Numbers stay in the core
// library's byte form from argument cell to result cell; a domain error is recorded for the
// interpreter to raise after the call (and the result still stored where the language says
// so), while the inverse trigonometric functions stop the call with an internal error.
#include "builtin_support.h"
#include "internal_errors.h"

#include "core.h"
#include "kernel_services.h"

#include <cstring>

namespace {

using namespace builtin;

// A borrowed view of a number in the core's byte form; p points into memory the struct does not
// own. A default-made one is null.
struct number {
    const uint8_t *p = nullptr;
    uint32_t n = 0;
    bool null = true;
};

// Null when peginu returns non-zero, gives no pointer or gives length 0, so a number that is not
// null has at least one byte.
number arg_number(pei_context *ictx, uint32_t *slots, uint32_t i)
{
    number v;
    v.null = peginu(ictx, slots[i], &v.p, &v.n) != 0 || !v.p || v.n == 0;
    return v;
}

// The result cell is the last slot and count includes it: with count 3 the arguments are slots 0
// and 1 and the result is slot 2.
void store_number(pei_context *ictx, uint32_t *slots, uint16_t count, const uint8_t *v, size_t n, bool null = false)
{
    pisonu(ictx, slot_address(ictx, slots, count - 1u), v, static_cast<uint32_t>(n), null ? -1 : 0);
}

// Recording does not leave the built-in, so a caller with no result to store must return by
// itself.
void record(pei_context *ictx, uint32_t error) { peirai(ictx->ectx, ictx, error); }

// pespow, peslog and pesc2n still store such a result but record an error with it. Each pattern's
// length is tested first, so v[1] is not read from a one-byte number.
bool infinite(const uint8_t *v, size_t n)
{
    return (n == 2 && v[0] == 0xff && v[1] == 101) || (n == 1 && v[0] == 0x00);
}

const uint8_t zero[1] = {0x80};
const uint8_t one[2] = {0xc1, 0x02};

// One number in, one number out through a core operation.
template <class Op>
void unary(pei_context *ictx, uint16_t count, uint32_t *slots, Op op)
{
    if (!enough(ictx, count, 2))
        return;
    const number v = arg_number(ictx, slots, 0);
    if (v.null)
        return store_number(ictx, slots, count, nullptr, 0, true);
    uint8_t out[CORE_NUMBER_SIZE];
    size_t n = 0;
    // op must fill out and n when it returns CORE_OK. Otherwise the error is recorded and the
    // result cell is not written.
    if (op(v, out, &n) != CORE_OK) {
        record(ictx, VALUE_ERROR);
        return;
    }
    store_number(ictx, slots, count, out, n);
}

// ROUND and TRUNC: the places default to 0 when the call has none.
void places_op(pei_context *ictx, uint16_t count, uint32_t *slots, bool round)
{
    if (!enough(ictx, count, 2))
        return;
    const number v = arg_number(ictx, slots, 0);
    int32_t places = 0;
    // The count test has to come first: with count 2, slot 1 is the result cell and must not be
    // read as the places. With count 3, a false from arg_int makes the result null.
    const bool has_places = count < 3 || arg_int(ictx, slots, 1, places);
    if (v.null || !has_places)
        return store_number(ictx, slots, count, nullptr, 0, true);
    uint8_t out[CORE_NUMBER_SIZE];
    size_t n = 0;
    (round ? core_number_round_places : core_number_truncate_places)(v.p, v.n, places, out, &n);
    store_number(ictx, slots, count, out, n);
}

// code picks the function inside core_number_function, 0 to 6 from pescos to pesexp; null handling
// and error recording are unary's.
void transcendental(pei_context *ictx, uint16_t count, uint32_t *slots, int code)
{
    unary(ictx, count, slots,
          [code](const number &v, uint8_t *out, size_t *n) { return core_number_function(code, v.p, v.n, out, n); });
}

// wrong_count and domain are the calling built-in's own internal error numbers. pppjmp does not
// come back, so store_number is not reached after a failure.
void inverse(pei_context *ictx, uint16_t count, uint32_t *slots, int code, int32_t wrong_count, int32_t domain)
{
    if (count != 2)
        pppjmp(ictx->ectx, wrong_count, 0, 0);
    const number v = arg_number(ictx, slots, 0);
    if (v.null)
        return store_number(ictx, slots, count, nullptr, 0, true);
    uint8_t out[CORE_NUMBER_SIZE];
    size_t n = 0;
    if (core_number_inverse_trig(code, v.p, v.n, out, &n) == -1)
        pppjmp(ictx->ectx, domain, 0, 0);
    store_number(ictx, slots, count, out, n);
}

// The language handle a conversion's parameter text gives, or the session's; false (6502
// recorded) when the text cannot be applied. Calls without the argument use the session's.
bool parameters(pei_context *ictx, uint16_t count, uint32_t *slots, int parameter_class, ls_handle &copy,
                bool &null)
{
    null = false;
    // The parameter text is slot 2, present from count 4 on: value, format, parameters, result.
    // With count 3, slot 2 is the result cell.
    if (count < 4)
        return true;
    const text p = arg_text(ictx, slots, 2);
    // A null text is no failure: the return is true with null set, so pesc2d, pesd2c and pesn2c
    // test the return first and then null.
    if (p.null) {
        null = true;
        return true;
    }
    const ls_handle *use;
    if (!nls_handle(ictx, slots, 2, copy, use, parameter_class)) {
        record(ictx, VALUE_ERROR);
        return false;
    }
    return true;
}

void store_date(pei_context *ictx, uint32_t *slots, uint16_t count, const uint8_t external[7])
{
    uint8_t internal[8];
    core_date_to_internal(external, internal);
    pisoda(ictx, slot_address(ictx, slots, count - 1u), internal, 0);
}

void store_null_date(pei_context *ictx, uint32_t *slots, uint16_t count)
{
    const uint8_t none[8] = {};
    pisoda(ictx, slot_address(ictx, slots, count - 1u), none, -1);
}

// A date cell's internal bytes as the database's seven; false for a null or no date.
bool arg_date(pei_context *ictx, uint32_t *slots, uint32_t i, uint8_t external[7])
{
    uint8_t d[8];
    if (pegida(ictx, slots[i], d) != 0)
        return false;
    // The cell starts with a two-byte year in machine order, then five single bytes; d[7] is not
    // used. A date that fails the validity test looks the same as a null one to callers.
    int16_t year;
    std::memcpy(&year, d, 2);
    numdate::evd_make(external, year, d[2], d[3], d[4], d[5], d[6]);
    return numdate::evd_is_valid(external);
}

// A format text of up to 255 bytes compiled for dates; false (6502 recorded) when it is no
// date format.
bool date_mask(pei_context *ictx, const text &f, uint8_t compiled[CORE_DATE_MASK_SIZE])
{
    if (f.n > 255 || core_date_mask_compile(f.c(), f.n, compiled) != 0) {
        record(ictx, VALUE_ERROR);
        return false;
    }
    return true;
}

// operation is szlcmp's number for the comparison, 1 to 6 from peszgt to peszne. A null on either
// side gives null, not 0.
void label_compare(pei_context *ictx, uint16_t count, uint32_t *slots, int operation)
{
    if (!enough(ictx, count, 3))
        return;
    const text a = arg_text(ictx, slots, 0), b = arg_text(ictx, slots, 1);
    if (a.null || b.null)
        return store_int(ictx, slots, count, 0, true);
    uint32_t status = 0;
    uint8_t result = 0;
    // A failed comparison is recorded, yet an integer is still stored; result starts at 0 for that
    // case.
    if (!szlcmp(&status, a.p, b.p, operation, &result))
        record(ictx, VALUE_ERROR);
    store_int(ictx, slots, count, result ? 1 : 0);
}

// Folds szlglb or szllub over the arguments from left to right, each bound becoming an operand of
// the next call. A null argument ends the fold with a null result.
void label_bound(pei_context *ictx, uint16_t count, uint32_t *slots, bool lower)
{
    if (!enough(ictx, count, 2))
        return;
    constexpr uint32_t LABEL = 20;
    uint8_t *buffers[2] = {static_cast<uint8_t *>(pertma(ictx, LABEL)), static_cast<uint8_t *>(pertma(ictx, LABEL))};
    std::memset(buffers[0], 0, LABEL);
    std::memset(buffers[1], 0, LABEL);
    // Returns after the allocation go through done, which gives both buffers back; a new return
    // has to do the same.
    auto done = [&] {
        pertmd(ictx, buffers[0]);
        pertmd(ictx, buffers[1]);
    };
    text first = arg_text(ictx, slots, 0);
    if (first.null) {
        store_null(ictx, slots, count);
        return done();
    }
    const uint8_t *bound = first.p;
    int next = 0;
    // i stops before the last slot, the result: with count 4 the loop takes slots 1 and 2. With
    // count 2 it does not run and bound stays on the first argument.
    for (uint32_t i = 1; i + 1 < count; ++i) {
        const text t = arg_text(ictx, slots, i);
        if (t.null) {
            store_null(ictx, slots, count);
            return done();
        }
        // The buffers take turns so that the bound being read is not the one being overwritten:
        // slot 1 goes into buffers[0], then slot 2 reads buffers[0] and writes buffers[1].
        uint8_t *into = buffers[next];
        std::memset(into, 0, LABEL);
        uint32_t status = 0;
        const int ok = lower ? szlglb(&status, bound, t.p, into) : szllub(&status, bound, t.p, into);
        if (!ok) {
            record(ictx, lower ? 12448 : 12449);
            return done();
        }
        bound = into;
        next ^= 1;
    }
    uint8_t result[LABEL] = {};
    // An uncombined first argument may be shorter than a label, so at most first.n bytes are read:
    // 5 given bytes are followed by 15 zero bytes. The stored length is 20 either way.
    std::memcpy(result, bound, first.p == bound && first.n < LABEL ? first.n : LABEL);
    store_text(ictx, slots, count, result, LABEL);
    done();
}

} // namespace

extern "C" {

void pesabs(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    unary(ictx, count, slots, [](const number &v, uint8_t *out, size_t *n) { return core_number_abs(v.p, v.n, out, n); });
}

void pescei(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    unary(ictx, count, slots,
          [](const number &v, uint8_t *out, size_t *n) { return core_number_integer_round(v.p, v.n, 1, out, n); });
}

void pesflo(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    unary(ictx, count, slots,
          [](const number &v, uint8_t *out, size_t *n) { return core_number_integer_round(v.p, v.n, 0, out, n); });
}

void pestru(pei_context *ictx, uint16_t count, uint32_t *slots) { places_op(ictx, count, slots, false); }
void pesrnd(pei_context *ictx, uint16_t count, uint32_t *slots) { places_op(ictx, count, slots, true); }

void pesmod(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 3))
        return;
    const number m = arg_number(ictx, slots, 0), n = arg_number(ictx, slots, 1);
    if (m.null || n.null)
        return store_number(ictx, slots, count, nullptr, 0, true);
    uint8_t out[CORE_NUMBER_SIZE];
    size_t k = 0;
    core_number_modulus(m.p, m.n, n.p, n.n, out, &k);
    store_number(ictx, slots, count, out, k);
}

void pespow(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 3))
        return;
    const number m = arg_number(ictx, slots, 0), n = arg_number(ictx, slots, 1);
    if (m.null || n.null)
        return store_number(ictx, slots, count, nullptr, 0, true);
    uint8_t out[CORE_NUMBER_SIZE];
    size_t k = 0;
    int32_t e = 0;
    // A whole exponent that fits four bytes takes the integer route, the only one open to a
    // negative base: -2 to the power 3 is computed here, while -2 to the power 0.5 falls to the
    // next branch and is an error.
    if (core_number_class(n.p, n.n) == 1 && core_number_to_int(n.p, n.n, &e, 4, 1) == 0) {
        core_number_power_integer(m.p, m.n, e, out, &k);
    } else if (core_number_sign(m.p, m.n) < 0) {
        // Nothing is computed: the cell gets null, and the recorded error is raised before
        // anything reads it.
        record(ictx, VALUE_ERROR);
        return store_number(ictx, slots, count, nullptr, 0, true);
    } else if (core_number_power(m.p, m.n, n.p, n.n, out, &k) != CORE_OK) {
        record(ictx, VALUE_ERROR);
        return store_number(ictx, slots, count, nullptr, 0, true);
    }
    // An infinite result is recorded but still stored; the two failures above have no computed
    // value and store null.
    if (infinite(out, k))
        record(ictx, VALUE_ERROR);
    store_number(ictx, slots, count, out, k);
}

void pessgn(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 2))
        return;
    const number v = arg_number(ictx, slots, 0);
    store_int(ictx, slots, count, v.null ? 0 : core_number_sign(v.p, v.n), v.null);
}

void pessqt(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    unary(ictx, count, slots, [](const number &v, uint8_t *out, size_t *n) { return core_number_sqrt(v.p, v.n, out, n); });
}

void pescos(pei_context *ictx, uint16_t count, uint32_t *slots) { transcendental(ictx, count, slots, 0); }
void pessin(pei_context *ictx, uint16_t count, uint32_t *slots) { transcendental(ictx, count, slots, 1); }
void pestan(pei_context *ictx, uint16_t count, uint32_t *slots) { transcendental(ictx, count, slots, 2); }
void pescsh(pei_context *ictx, uint16_t count, uint32_t *slots) { transcendental(ictx, count, slots, 3); }
void pessnh(pei_context *ictx, uint16_t count, uint32_t *slots) { transcendental(ictx, count, slots, 4); }
void pestnh(pei_context *ictx, uint16_t count, uint32_t *slots) { transcendental(ictx, count, slots, 5); }
void pesexp(pei_context *ictx, uint16_t count, uint32_t *slots) { transcendental(ictx, count, slots, 6); }

void pesln(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    unary(ictx, count, slots, [](const number &v, uint8_t *out, size_t *n) { return core_number_ln(v.p, v.n, out, n); });
}

void peslog(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 3))
        return;
    const number m = arg_number(ictx, slots, 0), n = arg_number(ictx, slots, 1);
    if (m.null || n.null)
        return store_number(ictx, slots, count, nullptr, 0, true);
    // m is the base and must be above 0 and not 1; n is the value and must be above 0. A breach is
    // recorded, but the core is still asked, so a result it can give is stored with the error.
    if (core_number_compare(m.p, m.n, zero, 1) <= 0 || core_number_compare(m.p, m.n, one, 2) == 0 ||
        core_number_compare(n.p, n.n, zero, 1) <= 0)
        record(ictx, VALUE_ERROR);
    uint8_t out[CORE_NUMBER_SIZE];
    size_t k = 0;
    if (core_number_log(m.p, m.n, n.p, n.n, out, &k) != CORE_OK) {
        // A logarithm of a value that has none: the recorded error is raised before the cell
        // is read.
        record(ictx, VALUE_ERROR);
        return store_number(ictx, slots, count, nullptr, 0, true);
    }
    if (infinite(out, k))
        record(ictx, VALUE_ERROR);
    store_number(ictx, slots, count, out, k);
}

// The codes are a separate set from transcendental's: 0 for pesasin, 1 here, 2 for pesatan.
void pesacos(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    inverse(ictx, count, slots, 1, INTERNAL_ACOS_ARGUMENT_COUNT, INTERNAL_ACOS_DOMAIN);
}
void pesasin(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    inverse(ictx, count, slots, 0, INTERNAL_ASIN_ARGUMENT_COUNT, INTERNAL_ASIN_DOMAIN);
}
void pesatan(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    inverse(ictx, count, slots, 2, INTERNAL_ATAN_ARGUMENT_COUNT, INTERNAL_ATAN_DOMAIN);
}

void pesatn2(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (count != 3)
        pppjmp(ictx->ectx, INTERNAL_BUILTIN_ARGUMENT_COUNT, 0, 0);
    const number y = arg_number(ictx, slots, 0), x = arg_number(ictx, slots, 1);
    if (y.null || x.null)
        return store_number(ictx, slots, count, nullptr, 0, true);
    uint8_t out[CORE_NUMBER_SIZE];
    size_t k = 0;
    if (core_number_atan2(y.p, y.n, x.p, x.n, out, &k) == -1)
        pppjmp(ictx->ectx, INTERNAL_BUILTIN_DOMAIN, 0, 0);
    store_number(ictx, slots, count, out, k);
}

void pesbtd(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 3))
        return;
    int32_t a, b;
    // Both reads happen before the test, and a and b are used only if both gave a value: 6 and 3
    // give 2.
    const bool ha = arg_int(ictx, slots, 0, a), hb = arg_int(ictx, slots, 1, b);
    store_int(ictx, slots, count, ha && hb ? a & b : 0, !(ha && hb));
}

// ---- Conversions

void pesc2d(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 3))
        return;
    const text s = arg_text(ictx, slots, 0);
    const uint8_t *fp = nullptr;
    uint32_t fn = 0;
    // pegich keeps a null format apart from an empty one: null gives a null date, while length 0
    // goes on without a mask.
    const bool format_null = pegich(ictx, slots[1], &fp, &fn) != 0;
    ls_handle copy;
    bool params_null;
    if (s.null || format_null)
        return store_null_date(ictx, slots, count);
    if (!parameters(ictx, count, slots, 8, copy, params_null))
        return;
    if (params_null)
        return store_null_date(ictx, slots, count);
    uint8_t compiled[CORE_DATE_MASK_SIZE];
    text f;
    f.p = fp;
    f.n = fn;
    // From here f.null means there is no mask to compile, and the core then gets nullptr.
    f.null = fn == 0;
    if (!f.null && !date_mask(ictx, f, compiled))
        return;
    uint8_t now[7], date[7];
    // The current year and month go to the core with the text. The century and year bytes carry
    // 100 extra each: 120 and 124 give (120 - 100) * 100 + 124 - 100 = 2024.
    core_current_date_value(now);
    const int error = core_text_to_date_at(s.c(), s.n, f.null ? nullptr : compiled, (now[0] - 100) * 100 + now[1] - 100,
                                           now[2], date);
    if (error) {
        record(ictx, static_cast<uint32_t>(error));
        return;
    }
    store_date(ictx, slots, count, date);
}

void pesc2n(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 3))
        return;
    const text s = arg_text(ictx, slots, 0), f = arg_text(ictx, slots, 1);
    if (s.null || f.null)
        return store_number(ictx, slots, count, nullptr, 0, true);
    ls_handle copy;
    bool params_null = false;
    uint32_t params_length = 0;
    // A null parameter text gives null before the format is looked at, so a bad format then
    // records nothing. An empty one keeps parameters from being called.
    if (count >= 4) {
        const uint8_t *pp = nullptr;
        if (pegich(ictx, slots[2], &pp, &params_length) != 0)
            return store_number(ictx, slots, count, nullptr, 0, true);
    }
    core_number_mask mask;
    // A format that does not compile is recorded without ending the call, so that the plain
    // decimal reading below can still give a number to store.
    const bool compiled = f.n <= 255 && core_number_mask_compile(f.c(), f.n, &mask) == 0;
    if (!compiled)
        record(ictx, VALUE_ERROR);
    if (params_length && !parameters(ictx, count, slots, 22, copy, params_null))
        return;
    uint8_t out[CORE_NUMBER_SIZE];
    size_t k = 0, consumed = 0;
    if (compiled) {
        consumed = core_number_mask_from_text(&mask, s.c(), s.n, out, &k);
    }
    if (!compiled || consumed == 0) {
        // The mask could not read the text: the plain decimal reading still gives the part
        // that is a number.
        if (core_text_to_number(s.c(), s.n, out, &k, &consumed) != CORE_OK) {
            record(ictx, VALUE_ERROR);
            return;
        }
    }
    // Unread text is an error, but the number is stored too: when 2 of 5 bytes were read, the cell
    // gets the number those 2 make.
    if (consumed < s.n || infinite(out, k))
        record(ictx, VALUE_ERROR);
    store_number(ictx, slots, count, out, k);
}

void pesd2c(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 3))
        return;
    uint8_t date[7];
    const bool present = arg_date(ictx, slots, 0, date);
    const text f = arg_text(ictx, slots, 1);
    if (!present || f.null)
        return store_null(ictx, slots, count);
    ls_handle copy;
    bool params_null;
    if (!parameters(ictx, count, slots, 8, copy, params_null))
        return;
    if (params_null)
        return store_null(ictx, slots, count);
    uint8_t compiled[CORE_DATE_MASK_SIZE];
    if (!date_mask(ictx, f, compiled))
        return;
    uint8_t internal[8];
    core_date_to_internal(date, internal);
    char out[255];
    const int n = core_internal_date_to_text(internal, compiled, out, sizeof out);
    if (n <= 0) {
        record(ictx, VALUE_ERROR);
        return;
    }
    store_text(ictx, slots, count, out, static_cast<uint32_t>(n));
}

void pesn2c(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 3))
        return;
    const number v = arg_number(ictx, slots, 0);
    const text f = arg_text(ictx, slots, 1);
    if (v.null || f.null)
        return store_null(ictx, slots, count);
    core_number_mask mask;
    // A bad format is recorded, but the parameters are still read: if they are null the cell gets
    // null, otherwise n is 0 below and nothing is stored.
    const bool compiled = f.n <= 255 && core_number_mask_compile(f.c(), f.n, &mask) == 0;
    if (!compiled)
        record(ictx, VALUE_ERROR);
    ls_handle copy;
    bool params_null;
    if (!parameters(ictx, count, slots, 22, copy, params_null))
        return;
    if (params_null)
        return store_null(ictx, slots, count);
    char out[256];
    const int n = compiled ? core_number_mask_to_text(&mask, v.p, v.n, out, sizeof out) : 0;
    if (n <= 0) {
        record(ictx, VALUE_ERROR);
        return;
    }
    // Leading blanks are dropped: three blanks and then 42 give from 3 and a stored length of 2.
    // Blanks alone give length 0.
    int from = 0;
    while (from < n && out[from] == ' ')
        ++from;
    store_text(ictx, slots, count, out + from, static_cast<uint32_t>(n - from));
}

void pessdt(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 1))
        return;
    psi_instance_record *instance = ictx->ectx->instance;
    // A fixed date on the instance replaces the clock. It is already in the cell's eight-byte
    // form, so store_date is not needed. Byte 2, the first after the year, tells whether one is
    // set; without an instance it stays 0.
    uint8_t fixed[8] = {};
    if (instance)
        std::memcpy(fixed, instance->fixed_date, 8);
    if (fixed[2] != 0)
        return (void)pisoda(ictx, slot_address(ictx, slots, count - 1u), fixed, 0);
    uint8_t now[7];
    if (core_current_date_value(now) != 0) {
        record(ictx, VALUE_ERROR);
        return;
    }
    store_date(ictx, slots, count, now);
}

void pesnwt(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 4))
        return;
    uint8_t date[7], out[7];
    const bool present = arg_date(ictx, slots, 0, date);
    const text z1 = arg_text(ictx, slots, 1), z2 = arg_text(ictx, slots, 2);
    if (!present || z1.null || z2.null)
        return store_null_date(ictx, slots, count);
    // After a failure the later steps are skipped, so evdntm gets two resolved zones and the
    // number recorded is that of the first failing step.
    int from = 0, to = 0;
    int error = numdate::evdzon(z1.c(), z1.n, &from);
    if (!error)
        error = numdate::evdzon(z2.c(), z2.n, &to);
    if (!error)
        error = numdate::evdntm(out, date, from, to);
    if (error) {
        record(ictx, static_cast<uint32_t>(error));
        return;
    }
    store_date(ictx, slots, count, out);
}

void peszgt(pei_context *ictx, uint16_t count, uint32_t *slots) { label_compare(ictx, count, slots, 1); }
void peszlt(pei_context *ictx, uint16_t count, uint32_t *slots) { label_compare(ictx, count, slots, 2); }
void peszge(pei_context *ictx, uint16_t count, uint32_t *slots) { label_compare(ictx, count, slots, 3); }
void peszle(pei_context *ictx, uint16_t count, uint32_t *slots) { label_compare(ictx, count, slots, 4); }
void peszeq(pei_context *ictx, uint16_t count, uint32_t *slots) { label_compare(ictx, count, slots, 5); }
void peszne(pei_context *ictx, uint16_t count, uint32_t *slots) { label_compare(ictx, count, slots, 6); }
void pesglb(pei_context *ictx, uint16_t count, uint32_t *slots) { label_bound(ictx, count, slots, true); }
void peslub(pei_context *ictx, uint16_t count, uint32_t *slots) { label_bound(ictx, count, slots, false); }

} // extern "C"
