// Comparison of whole texts under a language handle: an unsigned byte comparison. Character
// codes pack a character's bytes most significant first, so in the single-byte sets, EUC-JP
// and UTF-8 byte order is code order; in Shift JIS the half-width katakana (one byte, 0xA1 to
// 0xDF) sort between the two ranges of double-byte characters, as their bytes do.
#include "langsupport.h"

#include <cstring>

int ls_compare_texts(const char *a, size_t a_length, const char *b, size_t b_length, const ls_handle *, ls_env *)
{
    size_t n = a_length < b_length ? a_length : b_length;
    int c = n ? std::memcmp(a, b, n) : 0;
    if (c != 0)
        return c < 0 ? -1 : 1;
    return a_length == b_length ? 0 : (a_length < b_length ? -1 : 1);
}
