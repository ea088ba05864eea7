// Fuzz target: SQL text from outside input scanned in the default single-byte character
// set and in UTF-8, in both modes from every start state, with and without a callback that
// drops comments, and read back through the getters; every token must lie inside the text,
// after the one before it.
#include "ca_sqltok.h"

#include <string>

namespace {

uint8_t drop_comments(uintptr_t, const char *, uint32_t, uint32_t code, uint32_t *)
{
    return code == 393 || code == 395 ? 3 : 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str();
    ca_context *c = caxcreate(nullptr);
    for (int utf8 = 0; utf8 <= 1; utf8++) {
        if (utf8 && !esv_lang_set(c->langp, ESV_CHARSET_UTF8, 79, 0, &c->global))
            __builtin_trap();
        for (uint32_t start = 0; start <= 5; start++) {
            for (uint32_t mode = 0; mode <= 1; mode++) {
                ca_token_stream *s =
                    cakpcreate(c, text.c_str(), mode, mode, start & 1 ? drop_comments : nullptr, 0, start);
                if (!s)
                    continue;
                int32_t n = cakosgnumtokens(c, s);
                char value[64];
                uint32_t end = 0;
                for (int32_t i = 0; i < n; i++) {
                    uint32_t length = cakonglength(c, s, i);
                    uint32_t offset = cakongoffset(c, s, i);
                    if (offset < end || offset + length > text.size())
                        __builtin_trap();
                    end = offset + length;
                    const char *contents = cakongcontents(c, s, i);
                    cakongvalue(c, contents, length, cakongtype(c, s, i), value, sizeof value - 1, 1);
                    cakonwlen(c, s, i);
                    cakonwhite(c, s, i, value, sizeof value);
                }
                if (n > 0) {
                    cakorlen(c, s, 0, n - 1, static_cast<int>(start));
                    cakorassemble(c, s, 0, n - 1, 3, value, sizeof value);
                }
                cakpdestroy(c, s);
            }
        }
    }
    caxdestroy(c);
    return 0;
}
