// The password verifier: two texts, upper-cased and widened to 16-bit codes, run twice through
// DES in chaining mode as a message authentication code, the first pass under a fixed key and
// the second under the first pass's result. It is kept so that verifiers made by the
// installer's older releases can be computed again; nothing here stores passwords with it.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "language_internal.h"

#include <openssl/des.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// The work buffer holds at most this many characters of both texts together.
constexpr size_t kMaxCharacters = 60;
constexpr uint32_t kKeyHigh = 0x73190462, kKeyLow = 0x85EBDACF;

void to_block(uint32_t high, uint32_t low, DES_cblock *block)
{
    for (int i = 0; i < 4; ++i) {
        (*block)[i] = uint8_t(high >> (24 - 8 * i));
        (*block)[4 + i] = uint8_t(low >> (24 - 8 * i));
    }
}

// The chaining value after the last block of `data` under the key (0 for no block).
void mac(const unsigned char *data, size_t length, const DES_cblock &key, DES_cblock *out)
{
    DES_key_schedule schedule;
    DES_cblock k;
    std::memcpy(k, key, sizeof k);
    DES_set_key_unchecked(&k, &schedule);   // the parity bits are not looked at
    DES_cblock chain = {0};
    for (size_t at = 0; at < length; at += 8) {
        for (int i = 0; i < 8; ++i)
            chain[i] ^= data[at + size_t(i)];
        DES_cblock next;
        DES_ecb_encrypt(&chain, &next, &schedule, DES_ENCRYPT);
        std::memcpy(chain, next, sizeof chain);
    }
    std::memcpy(*out, chain, sizeof chain);
}

// Each character of a single-byte set: its upper case, as its 16-bit code, high byte first.
// A multibyte text is first converted into the ASCII set.
size_t widen(const char *text, size_t length, unsigned char *out, const ulsm::Charset *set)
{
    char converted[2 * kMaxCharacters];
    if (ulsm::is_multibyte(set)) {
        const ulsm::Charset *ascii = ulsm::charset_by_name("US7ASCII");
        length = ulsm::convert(converted, ascii, sizeof converted, text, set, length, nullptr);
        text = converted;
        set = ascii;
    }
    for (size_t i = 0; i < length; ++i) {
        uint16_t code = ulsm::byte_code(set, ulsm::upper_map(set)[static_cast<unsigned char>(text[i])]);
        out[2 * i] = uint8_t(code >> 8);
        out[2 * i + 1] = uint8_t(code);
    }
    return 2 * length;
}

}  // namespace

extern "C" {

uint32_t lmxepwe(char *output, uint32_t size, const char *second, size_t second_length, const char *first,
                 size_t first_length, const void *charset)
{
    if (!output || size < 16)
        return 0;
    // Longer texts would overrun the work buffer: they are refused.
    if (first_length + second_length > kMaxCharacters || (first_length && !first) || (second_length && !second))
        return 0;
    const ulsm::Charset *set = charset ? static_cast<const ulsm::Charset *>(charset) : ulsm::charset_by_name("US7ASCII");
    if (!set)
        return 0;
    unsigned char work[2 * kMaxCharacters + 8] = {0};
    size_t length = widen(first, first_length, work, set);
    length += widen(second, second_length, work + length, set);
    length = (length + 7) / 8 * 8;
    DES_cblock key, result;
    to_block(kKeyHigh, kKeyLow, &key);
    mac(work, length, key, &result);
    mac(work, length, result, &result);
    char digits[17];
    for (int i = 0; i < 8; ++i)
        std::snprintf(digits + 2 * i, 3, "%02X", result[i]);
    std::memcpy(output, digits, 16);
    return 16;
}

}  // extern "C"
