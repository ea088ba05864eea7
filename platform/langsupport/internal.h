// Inside the language-support stand-in: the table of character sets, the language table,
// the environment record, and the per-set character data every module works from.
#pragma once

#include "langsupport.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <iconv.h>
#include <locale.h>

namespace langsupport {

constexpr uint32_t kHandleMagic = 0x4C534831; // "LSH1"
constexpr uint32_t kEnvMagic = 0x4C534531;    // "LSE1"
constexpr uint32_t kScanMagic = 0x4C535331;   // "LSS1"

// EucJp and ShiftJis are the double-byte Japanese sets (EUC-JP also has three-byte
// characters); Utf8 and those two are the multibyte sets.
enum class SetKind { Ascii, Ebcdic, Utf8, EucJp, ShiftJis };

struct CharsetInfo {
    const char *name; // as it is written in a language setting
    int id;
    const char *iconv_name;
    SetKind kind;
};

// Every set the runtime has; ids are the runtime's numbers. The tables stand in the program's
// constant data: each character a program decodes, classes or cases looks its set up here.
constexpr size_t kCharsetCount = 43;
std::span<const CharsetInfo> charsets();
const CharsetInfo *charset_by_id(int id);
const CharsetInfo *charset_by_name(std::string_view name);

struct Language {
    const char *name;
    const char *abbreviation;
    uint16_t default_territory;
};
struct Territory {
    const char *name;
};
std::span<const Language> languages();
std::span<const Territory> territories();

constexpr uint32_t kNoCode = 0xFFFFFFFF; // a byte or code that is no character

// What one single-byte set holds: the Unicode character of each byte (kNoCode where the
// byte is undefined) and the byte of each character the set has. A set whose bytes below
// `same` are the characters of their values (ASCII, ISO 8859-1) and has no others keeps
// no map of them.
struct SingleByteSet {
    std::array<uint32_t, 256> unicode{};
    std::unordered_map<uint32_t, uint8_t> byte_of;
    uint32_t same = 0;

    // The byte of a character, or kNoCode where the set lacks it.
    uint32_t byte_of_value(uint32_t value) const
    {
        if (same != 0)
            return value < same ? value : kNoCode;
        const auto found = byte_of.find(value);
        return found == byte_of.end() ? kNoCode : found->second;
    }
};

struct IconvCloser {
    void operator()(void *cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvPtr = std::unique_ptr<void, IconvCloser>;

} // namespace langsupport

// The environment: its own handle, a handle per set, and the iconv descriptors it has built
// so far (each built on first use, kept until the end). The character data of single-byte
// sets never changes: the process builds each set's once and every environment reads it.
struct ls_env {
    uint32_t magic = langsupport::kEnvMagic;
    ls_handle default_handle{};
    std::vector<ls_handle> set_handles; // one per entry of the charset table
    std::map<std::pair<int, int>, langsupport::IconvPtr> converters;
    locale_t ctype = nullptr; // Unicode character classes and case
};

namespace langsupport {

// The environment when it is set up, else null.
ls_env *valid_env(ls_env *env);

// The set of a handle filled by the runtime, else null.
const CharsetInfo *handle_set(const ls_handle *handle);

// Every character of the set is one byte.
inline bool is_single_byte(const CharsetInfo &set) { return set.kind == SetKind::Ascii || set.kind == SetKind::Ebcdic; }

// The single-byte data of a set, or null for a multibyte set or when iconv cannot build it.
const SingleByteSet *single_byte_set(const CharsetInfo &set);

// A byte as the common area's tables hold it, for an environment set up: false when the byte
// alone is no character of the set, else the class and both cases of the character it is
// (what ls_char_class, ls_to_upper and ls_to_lower answer for the code ls_decode_char gives).
bool byte_character(ls_env *env, const CharsetInfo &set, unsigned char byte, uint32_t *cls, uint32_t *upper,
                    uint32_t *lower);

// An iconv descriptor from one set to another (owned by the environment), or null.
iconv_t converter(ls_env *env, const CharsetInfo &to, const CharsetInfo &from);

// The length of the valid UTF-8 character at `text` (at most `length` bytes) with its
// scalar value, or 0 when the bytes start no valid character.
size_t utf8_decode(const unsigned char *text, size_t length, uint32_t *value);
// Writes the UTF-8 bytes of a scalar value into out[0..3]; 0 for a value that has none.
size_t utf8_encode(uint32_t value, unsigned char *out);

// Bytes of the character that starts at `text` in a set (1 for a byte that starts no
// valid character), 0 when length is 0.
size_t char_length(const CharsetInfo &set, const unsigned char *text, size_t length);
// Bytes of the character the lead and trail bytes at `text` make in a multibyte set, 0 when
// they make none (or the text ends inside it); in a single-byte set 1. A double-byte
// character's bytes need not be assigned: code_to_unicode says whether they are.
size_t char_shape_length(const CharsetInfo &set, const unsigned char *text, size_t length);

// The Unicode scalar of a code of the set, or kNoCode.
uint32_t code_to_unicode(const CharsetInfo &set, uint32_t code);
// The code of a Unicode scalar in the set, or kNoCode when the set lacks it.
uint32_t unicode_to_code(const CharsetInfo &set, uint32_t value);

} // namespace langsupport
