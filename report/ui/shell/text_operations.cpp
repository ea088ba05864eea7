// The text operations the runner's windows take from the language-support runtime: two
// comparisons, copy, append, upper case, character count and the language's character set.
// Texts are the run's character set, UTF-8 or a single-byte set whose letters above 127 are
// left as they are; copies are always NUL-terminated and never run past their destination.
#include <cctype>
#include <cstring>

#include "ca_context.h"
#include "esv.h"
#include "langsupport.h"
#include "ymbsh.h"

namespace {

int sign(int value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

}  // namespace

int32_t shell_text_compare(run_context *, const char *a, const char *b)
{
    return sign(std::strcmp(a ? a : "", b ? b : ""));
}

// The language's own ordering: letters without case first, then the exact bytes, so texts
// that differ only in case still order the same way every time.
int32_t shell_text_collate(run_context *rc, const char *a, const char *b)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(a ? a : "");
    const unsigned char *q = reinterpret_cast<const unsigned char *>(b ? b : "");
    for (; *p && *q; ++p, ++q) {
        const int x = *p < 128 ? std::toupper(*p) : *p;
        const int y = *q < 128 ? std::toupper(*q) : *q;
        if (x != y)
            return sign(x - y);
    }
    if (*p || *q)
        return *p ? 1 : -1;
    return shell_text_compare(rc, a, b);
}

int32_t shell_text_name_compare(run_context *rc, const char *a, const char *b)
{
    return shell_text_compare(rc, a, b);
}

void shell_text_copy(run_context *, char *destination, size_t size, const char *source)
{
    if (!destination || size == 0)
        return;
    const size_t n = source ? strnlen(source, size - 1) : 0;
    std::memcpy(destination, source ? source : "", n);
    destination[n] = '\0';
}

void shell_text_append(run_context *rc, char *destination, size_t size, const char *text)
{
    if (!destination || size == 0)
        return;
    const size_t used = strnlen(destination, size - 1);
    shell_text_copy(rc, destination + used, size - used, text);
}

void shell_text_upper(run_context *rc, char *destination, size_t size, const char *source)
{
    shell_text_copy(rc, destination, size, source);
    for (char *p = destination; p && *p; ++p)
        if (static_cast<unsigned char>(*p) < 128)
            *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
}

int32_t shell_text_characters(run_context *, const char *text, size_t length)
{
    int32_t count = 0;
    for (size_t i = 0; text && i < length && text[i]; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++count;
    return count;
}

// The character set of the run's language record (the one run control made from the language
// setting); 31, the single-byte Western set, when the record names none.
int32_t shell_text_charset(run_context *rc)
{
    const esv_lang *lang = rc && rc->ca ? rc->ca->langp : nullptr;
    const int id = lang ? ls_charset_id(&lang->handle) : 0;
    return id > 0 ? id : 31;
}
