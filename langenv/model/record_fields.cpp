// Record value fields and handle values in argument sets: CHAR and NUMBER fields carry their
// declared size, precision and scale in front of the value; a handle value carries a null
// indicator and the host object's number. Hosts exchange record values with Quarro code
// through them; a NUMBER stays in the runtime's internal form.
// Entry points: deprccreate, deprcget, deprcset, deprnsize, deprncreate, deprnget, deprnset,
// depptcreate, depptget, depptset.
//
// Layout from a field's first word w: w[0] the declared size (CHAR) or precision << 16 | scale
// (NUMBER), w[1] zero, then from w[2] on the bytes: a 16-bit indicator (-1 null), the length
// (16 bits for CHAR, 8 for NUMBER) and the value.
#include "model_internal.h"

#include <cstring>

namespace {

enum : int32_t { ITEM_HANDLE = 0, ITEM_NUMBER = 3, ITEM_CHAR = 4 };

uint8_t *value_bytes(dep_argword *w, uint32_t index) { return reinterpret_cast<uint8_t *>(w + index + 2); }

int16_t indicator(const uint8_t *b)
{
    int16_t v;
    std::memcpy(&v, b, 2);
    return v;
}

void set_indicator(uint8_t *b, int16_t v) { std::memcpy(b, &v, 2); }

// Two header words, then one word for the 16-bit indicator and 16-bit length, then the characters
// rounded up to whole four-byte words: size 80 gives 3 + 20 = 23, size 5 gives 3 + 2 = 5. No room
// is counted for a terminator, since none is stored.
uint32_t char_words(uint32_t size) { return 3 + (size + 3) / 4; }

// The longest value, without its length byte, that a field of this precision accepts. Precision 10
// gives 5 + 2 = 7 bytes; precision 0 (none declared) gives 21, the same as precision 38.
uint32_t number_maximum(dep_argword word0)
{
    const uint32_t precision = static_cast<uint32_t>(word0) >> 16;
    return precision == 0 ? 21 : (precision + 1) / 2 + 2;
}

} // namespace

dep_arg_slot *deprccreate(ca_context *c, dep_argset *s, deprc_request *r)
{
    // The default is written back into the request with its mask bit, so that deprcset below
    // stores it in the first word; without the bit the length check would run against whatever the
    // slot held.
    if (!(r->mask & 0x08)) {
        r->mask |= 0x08;
        r->declared_size = 80;
    }
    // Bytes enough for the indicator, the length and the characters in the words reserved.
    const auto words = static_cast<int32_t>(char_words(r->declared_size & 0xFFFF));
    dep_arg_slot *slot = depasreserve(c, s, words);
    if (!slot)
        return nullptr;
    slot->type = ITEM_CHAR;
    slot->mode = 2;
    slot->engine_owned = 1;
    return deprcset(c, depasblock(s), slot->index, r) ? nullptr : slot;
}

// An empty string reads as null here, even though deprcset stores it with indicator 0. Mask 0x02
// asks for the text; 0x04 without it asks for the length alone.
uint32_t deprcget(ca_context *c, dep_argword *w, uint32_t index, deprc_request *r)
{
    const uint8_t *b = value_bytes(w, index);
    uint16_t length;
    std::memcpy(&length, b + 2, 2);
    const bool null = indicator(b) == -1 || length == 0;
    if (r->mask & 0x01)
        r->null_flag = null ? 1 : 0;
    if (r->mask & 0x02) {
        const uint32_t n = null ? 0 : length;
        if ((r->mask & 0x04) && r->text) {
            // On entry the length is the room for characters, not counting the terminator, so the
            // caller's buffer needs one byte more. A longer value is cut silently: 10 characters
            // into a length of 4 give 4 and a terminator.
            const uint32_t k = n < r->length ? n : r->length;
            std::memcpy(r->text, b + 4, k);
            r->text[k] = '\0';
            r->length = k;
        } else if (null) {
            r->text = nullptr;
            r->length = 0;
        } else {
            // Without a caller's buffer the text is a fresh copy, which passes to the caller.
            r->text = dep_strdup(c, reinterpret_cast<const char *>(b + 4), n);
            if (!r->text)
                return caxercode(c);
            r->length = n;
        }
    } else if (r->mask & 0x04) {
        r->length = null ? 0 : length;
    }
    if (r->mask & 0x08)
        r->declared_size = static_cast<uint32_t>(w[index]);
    if (r->mask & 0x10)
        r->words = char_words(static_cast<uint32_t>(w[index]));
    return 0;
}

uint32_t deprcset(ca_context *c, dep_argword *w, uint32_t index, deprc_request *r)
{
    uint8_t *b = value_bytes(w, index);
    w[index + 1] = 0;
    // The declared size goes in first because the length check below reads it back from the slot.
    // Keeping it to 16 bits also means that a length which passes the check fits its 16-bit field.
    if (r->mask & 0x08)
        w[index] = r->declared_size & 0xFFFF;
    if (r->mask & 0x01)
        set_indicator(b, r->null_flag ? -1 : 0);
    if (!(r->mask & 0x02))
        return 0;
    // Asking for the text but giving a null pointer stores null; the length is cleared as well so
    // that no old one remains beside the indicator.
    if (!r->text) {
        set_indicator(b, -1);
        std::memset(b + 2, 0, 2);
        return 0;
    }
    const uint32_t n = (r->mask & 0x04) ? r->length : static_cast<uint32_t>(std::strlen(r->text));
    if (n > static_cast<uint32_t>(w[index])) {
        // Mask 0x20 chooses how an overlong text is reported: raised as 6502 on the request's
        // call, or pushed as an error of the stack. Either way the stored length and characters
        // stay as they were.
        if (r->mask & 0x20) {
            depcrraise(r->call, 6502);
            return caxercode(c);
        }
        caxer0push(c, DEPRC_ERR_TOO_LONG);
        return DEPRC_ERR_TOO_LONG;
    }
    // A text that is given wins over the null flag handled above: a request with both ends up not
    // null.
    set_indicator(b, 0);
    const auto length = static_cast<uint16_t>(n);
    std::memcpy(b + 2, &length, 2);
    std::memcpy(b + 4, r->text, n);
    return 0;
}

// Must leave room for number_maximum. Precision 10 gives 6 bytes and 3 + 2 = 5 words; the three
// after the header hold 12 bytes, against 2 for the indicator, 1 for the length and 7 for the
// value. Precision 38 fits exactly: 24 bytes in 6 words. Change the two functions together.
uint32_t deprnsize(uint32_t precision)
{
    if (precision == 0)
        return 9;
    const uint32_t bytes = (precision + 1) / 2 + 1;
    return 3 + (bytes + 3) / 4;
}

dep_arg_slot *deprncreate(ca_context *c, dep_argset *s, deprn_request *r)
{
    // Both defaults set their mask bits so that deprnset writes both halves of the first word.
    // Precision 0 reserves the full nine words.
    if (!(r->mask & 0x40)) {
        r->mask |= 0x40;
        r->precision = 0;
    }
    if (!(r->mask & 0x80)) {
        r->mask |= 0x80;
        r->scale = 0;
    }
    dep_arg_slot *slot = depasreserve(c, s, static_cast<int32_t>(deprnsize(r->precision & 0xFFFF)));
    if (!slot)
        return nullptr;
    slot->type = ITEM_NUMBER;
    slot->mode = 2;
    slot->engine_owned = 1;
    return deprnset(c, depasblock(s), slot->index, r) ? nullptr : slot;
}

// Unlike CHAR, only the indicator makes a NUMBER null. The value comes out with its length byte in
// front unless mask 0x20 asks for the bare bytes.
uint32_t deprnget(ca_context *c, dep_argword *w, uint32_t index, deprn_request *r)
{
    const uint8_t *b = value_bytes(w, index);
    const bool null = indicator(b) == -1;
    const uint32_t length = b[2];
    if (r->mask & 0x01)
        r->null_flag = null ? 1 : 0;
    if (r->mask & 0x02) {
        if (null) {
            // A caller's own buffer stays in the request untouched; otherwise the pointer is
            // cleared, so that an old one is not taken for a value.
            if (!((r->mask & 0x04) && r->bytes))
                r->bytes = nullptr;
            r->length = 0;
        } else {
            const bool raw = (r->mask & 0x20) != 0;
            const uint32_t size = raw ? length : length + 1;
            const uint8_t *from = raw ? b + 3 : b + 2;
            if ((r->mask & 0x04) && r->bytes) {
                // A number is never cut, as part of one would be a different number. The room must
                // include the length byte when it is copied: a 3-byte value needs 4. The length
                // returned is 3 in both forms.
                if (r->length < size) {
                    caxer0push(c, DEPRN_ERR_BUFFER);
                    return DEPRN_ERR_BUFFER;
                }
            } else if (!(r->bytes = static_cast<uint8_t *>(dep_alloc(c, size)))) {
                return caxercode(c);
            }
            std::memcpy(r->bytes, from, size);
            r->length = length;
        }
    } else if (r->mask & 0x04) {
        r->length = null ? 0 : length;
    }
    if (r->mask & 0x40)
        r->precision = static_cast<uint32_t>(w[index]) >> 16;
    if (r->mask & 0x10)
        r->words = deprnsize(static_cast<uint32_t>(w[index]) >> 16);
    if (r->mask & 0x08)
        r->maximum = number_maximum(w[index]);
    if (r->mask & 0x80)
        r->scale = static_cast<uint32_t>(w[index]) & 0xFFFF;
    return 0;
}

uint32_t deprnset(ca_context *c, dep_argword *w, uint32_t index, deprn_request *r)
{
    uint8_t *b = value_bytes(w, index);
    w[index + 1] = 0;
    auto word0 = static_cast<uint32_t>(w[index]);
    // Each half is replaced on its own, so a request may change the scale and keep the precision.
    // Precision 10 with scale 2 makes 0x000A0002.
    if (r->mask & 0x40)
        word0 = (word0 & 0xFFFF) | (r->precision << 16);
    if (r->mask & 0x80)
        word0 = (word0 & 0xFFFF0000u) | (r->scale & 0xFFFF);
    w[index] = word0;
    if (r->mask & 0x01)
        set_indicator(b, r->null_flag ? -1 : 0);
    if (!(r->mask & 0x02))
        return 0;
    if (!r->bytes) {
        set_indicator(b, -1);
        b[2] = 0;
        return 0;
    }
    // Without an explicit length (0x04) or the raw form (0x20) the first byte is the length, the
    // same form deprnget gives by default, so its result can be passed straight back.
    const bool prefixed = !(r->mask & (0x04 | 0x20));
    const uint32_t length = prefixed ? r->bytes[0] : r->length;
    // Checked against the first word as just updated. On failure the old length and value remain,
    // but a new precision, scale or null flag has already been stored.
    if (length > number_maximum(word0)) {
        caxer0push(c, DEPRN_ERR_TOO_LONG);
        return DEPRN_ERR_TOO_LONG;
    }
    set_indicator(b, 0);
    b[2] = static_cast<uint8_t>(length);
    std::memcpy(b + 3, prefixed ? r->bytes + 1 : r->bytes, length);
    return 0;
}

dep_arg_slot *depptcreate(ca_context *c, dep_argset *s, int32_t form, deppt_request *r)
{
    dep_arg_slot *slot = depasreserve(c, s, 2);
    if (!slot)
        return nullptr;
    slot->type = ITEM_HANDLE;
    slot->mode = form;
    slot->engine_owned = 0;
    // The result can be ignored because depptset has no failing path.
    depptset(c, depasblock(s), slot->index, form, r);
    return slot;
}

uint32_t depptget(ca_context *, dep_argword *w, uint32_t index, int32_t, deppt_request *r)
{
    // Either a nonzero indicator or a zero handle means null. The request's value is then left as
    // it was, so callers must look at the null flag before using it.
    const bool null = (w[index] & 0xFFFF) != 0 || w[index + 1] == 0;
    if (r->mask & 0x01)
        r->null_flag = null ? 1 : 0;
    if ((r->mask & 0x02) && !null)
        r->value = static_cast<uint32_t>(w[index + 1]);
    if (r->mask & 0x04)
        r->words = 2;
    return 0;
}

uint32_t depptset(ca_context *, dep_argword *w, uint32_t index, int32_t, deppt_request *r)
{
    if (r->mask & 0x01)
        w[index] = r->null_flag ? 0xFFFF : 0;
    // Handled after the null flag, so a given value clears the indicator. Storing 0 still reads
    // back as null.
    if (r->mask & 0x02) {
        w[index] = 0;
        w[index + 1] = r->value;
    }
    return 0;
}
