// Conversion between character sets, through iconv. iconv stops at the first byte that is
// no character of the source and at the first character the destination lacks; the
// runtime carries on instead, writing one "?" of the destination set for each such byte
// or character, so a conversion never loses the rest of a text to one bad character.
#include <algorithm>
#include "internal.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace langsupport {

iconv_t converter(ls_env *env, const CharsetInfo &to, const CharsetInfo &from)
{
    const auto key = std::make_pair(to.id, from.id);
    auto found = env->converters.find(key);
    if (found != env->converters.end())
        return static_cast<iconv_t>(found->second.get());
    iconv_t cd = iconv_open(to.iconv_name, from.iconv_name);
    if (cd == iconv_t(-1))
        return nullptr;
    IconvPtr owned(cd);
    try {
        env->converters.emplace(key, std::move(owned));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    return cd;
}

// The destination's "?" (one byte in every set the runtime has).
static bool replacement(const CharsetInfo &set, unsigned char *out)
{
    uint32_t code = unicode_to_code(set, '?');
    if (code == kNoCode || code > 0xFF)
        return false;
    *out = static_cast<unsigned char>(code);
    return true;
}

} // namespace langsupport

using namespace langsupport;

extern "C" size_t ls_convert(char *dest, const ls_handle *dest_handle, size_t size, const char *source,
                             const ls_handle *source_handle, size_t length, ls_env *env)
{
    env = valid_env(env);
    const CharsetInfo *to = env ? handle_set(dest_handle) : nullptr;
    const CharsetInfo *from = env ? handle_set(source_handle) : nullptr;
    if (!to || !from || !dest || !source)
        return 0;
    iconv_t cd = converter(env, *to, *from);
    unsigned char question;
    if (!cd || !replacement(*to, &question))
        return 0;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char *in = const_cast<char *>(source), *out = dest;
    size_t inleft = length, outleft = size;
    while (inleft > 0) {
        if (iconv(cd, &in, &inleft, &out, &outleft) != size_t(-1))
            break;
        if (errno == E2BIG)
            return 0;
        if (errno != EILSEQ && errno != EINVAL)
            return 0;
        // A whole character the destination lacks, or a single byte that starts none.
        const auto *at = reinterpret_cast<const unsigned char *>(in);
        const size_t skip = char_length(*from, at, inleft);
        if (outleft == 0)
            return 0;
        *out++ = static_cast<char>(question);
        --outleft;
        in += skip;
        inleft -= skip;
    }
    if (iconv(cd, nullptr, nullptr, &out, &outleft) == size_t(-1))
        return 0;
    return size - outleft;
}

extern "C" int ls_conversion_ratio(const ls_handle *dest_handle, const ls_handle *source_handle, ls_env *env)
{
    env = valid_env(env);
    const CharsetInfo *to = env ? handle_set(dest_handle) : nullptr;
    const CharsetInfo *from = env ? handle_set(source_handle) : nullptr;
    if (!to || !from || !converter(env, *to, *from))
        return 0;
    // The most bytes a character takes in the destination for each byte it takes in the
    // source: a single-byte or half-width Shift JIS character becomes at most three UTF-8 or
    // EUC-JP bytes (the supplementary kanji), two Shift JIS bytes; a two-byte character at
    // most three UTF-8 bytes or, from Shift JIS, two EUC-JP bytes (its 0x8E katakana).
    if (is_single_byte(*to) || to->kind == from->kind)
        return 1;
    if (is_single_byte(*from))
        return to->kind == SetKind::ShiftJis ? 2 : 3;
    if (to->kind == SetKind::Utf8)
        return from->kind == SetKind::ShiftJis ? 3 : 2;
    return to->kind == SetKind::EucJp ? 2 : 1;
}

extern "C" int ls_convert_in_place(char *text, size_t length, const ls_handle *dest_handle,
                                   const ls_handle *source_handle, ls_env *env)
{
    env = valid_env(env);
    const CharsetInfo *to = env ? handle_set(dest_handle) : nullptr;
    const CharsetInfo *from = env ? handle_set(source_handle) : nullptr;
    if (!to || !from || (!text && length))
        return 0;
    const SingleByteSet *to_data = single_byte_set(*to);
    const SingleByteSet *from_data = single_byte_set(*from);
    unsigned char question;
    if (!to_data || !from_data || !replacement(*to, &question))
        return 0;
    unsigned char map[256];
    for (int b = 0; b < 256; ++b) {
        uint32_t value = from_data->unicode[b];
        const uint32_t byte = value == kNoCode ? kNoCode : to_data->byte_of_value(value);
        map[b] = byte == kNoCode ? question : static_cast<uint8_t>(byte);
    }
    for (size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>(map[static_cast<unsigned char>(text[i])]);
    return 1;
}

// The bytes of whole characters of `text` that fit in `room`.
static size_t whole_chars(const CharsetInfo &set, const char *text, size_t length, size_t room)
{
    // Every character of a single-byte set is one byte, and so is an ASCII one in UTF-8:
    // message texts are copied without asking for each character's length.
    if (set.kind == SetKind::Ascii || set.kind == SetKind::Ebcdic)
        return std::min(length, room);
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    size_t position = 0;
    while (position < length) {
        size_t n = set.kind == SetKind::Utf8 && bytes[position] < 0x80
                       ? 1
                       : char_length(set, bytes + position, length - position);
        if (position + n > room)
            break;
        position += n;
    }
    return position;
}

extern "C" size_t ls_copy_terminated(char *dest, size_t size, const char *source, size_t length,
                                     const ls_handle *handle, ls_env *env)
{
    const CharsetInfo *set = valid_env(env) ? handle_set(handle) : nullptr;
    if (!set || !dest || size == 0 || (!source && length))
        return 0;
    const size_t n = whole_chars(*set, source, source ? strnlen(source, length) : 0, size - 1);
    std::memmove(dest, source, n);
    dest[n] = '\0';
    return n;
}

extern "C" size_t ls_copy_text(char *dest, size_t size, const ls_handle *dest_handle, const char *source,
                               const ls_handle *source_handle, ls_env *env)
{
    const int ratio = ls_conversion_ratio(dest_handle, source_handle, env);
    if (!dest || size == 0 || !source || ratio == 0)
        return 0;
    const size_t length = std::strlen(source);
    if (length == 0) {
        dest[0] = '\0';
        return 0;
    }
    const size_t room = length * static_cast<size_t>(ratio);
    std::unique_ptr<char[]> converted(new (std::nothrow) char[room]);
    if (!converted)
        return 0;
    const size_t n = ls_convert(converted.get(), dest_handle, room, source, source_handle, length, env);
    if (n == 0)
        return 0;
    return ls_copy_terminated(dest, size, converted.get(), n, dest_handle, env);
}

extern "C" size_t ls_append_text(char *dest, size_t size, const ls_handle *dest_handle, const char *source,
                                 const ls_handle *source_handle, ls_env *env)
{
    if (!dest)
        return 0;
    const size_t existing = strnlen(dest, size);
    if (existing == size)
        return 0;
    return ls_copy_text(dest + existing, size - existing, dest_handle, source, source_handle, env);
}
