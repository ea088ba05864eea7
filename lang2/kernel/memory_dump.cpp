// The hexadecimal memory dump of heap reports and list checks: 32-bit words, eight to a
// line, unreadable pages as asterisks, runs of equal lines folded into a repeat count.
#include "kernel_internal.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// A dump shows whatever lies at an address (redzones, freed or never written memory) once
// the page is known to be readable.
uint32_t read_word(uintptr_t address)
{
    uint32_t word;
    kg::read_unchecked(&word, reinterpret_cast<const void *>(address), sizeof word);
    return word;
}

constexpr int kWordsPerLine = (80 / 9) / 4 * 4;
constexpr uintptr_t kLineBytes = kWordsPerLine * 4;

int hex_digits(uintptr_t v)
{
    int n = 1;
    while (v >>= 4)
        ++n;
    return n;
}

} // namespace

namespace kg {

__attribute__((no_sanitize_address)) void read_unchecked(void *destination, const void *source, size_t length)
{
    auto *to = static_cast<unsigned char *>(destination);
    const auto *from = static_cast<const volatile unsigned char *>(source);
    VALGRIND_DISABLE_ERROR_REPORTING;
    for (size_t i = 0; i < length; ++i)
        to[i] = from[i];
    VALGRIND_ENABLE_ERROR_REPORTING;
    VALGRIND_MAKE_MEM_DEFINED(destination, length);
}

} // namespace kg

extern "C" void kghmemdmp(kg_context *ctx, kg_print_fn print, const void *start, size_t length)
{
    if (length == 0 || !print)
        return;
    const uintptr_t s = reinterpret_cast<uintptr_t>(start);
    const uintptr_t first_word = s & ~uintptr_t{3};
    const uintptr_t end = (s + length + 3) & ~uintptr_t{3};
    uintptr_t page = ctx->page_size ? ctx->page_size : static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    int width = hex_digits(end);
    if (width > 8)
        width = 8;
    bool unreadable = false;
    uintptr_t next_test = first_word;
    char previous[kWordsPerLine * 9 + 1] = "";
    bool have_previous = false;
    int repeats = 0;
    for (uintptr_t line = s & ~(kLineBytes - 1); line < end; line += kLineBytes) {
        char words[kWordsPerLine * 9 + 1];
        char *w = words;
        for (int i = 0; i < kWordsPerLine; ++i) {
            const uintptr_t a = line + 4 * static_cast<uintptr_t>(i);
            if (a < first_word || a >= end) {
                std::memcpy(w, "         ", 9);
            } else {
                if (a >= next_test) {
                    const uintptr_t page_end = (a | (page - 1)) + 1;
                    const uintptr_t stop = page_end < end ? page_end : end;
                    unreadable = kg_memory_unreadable(reinterpret_cast<const void *>(a), stop - a) != 0;
                    next_test = page_end;
                }
                if (unreadable) {
                    std::memcpy(w, " ********", 9);
                } else {
                    const uint32_t word = read_word(a);
                    std::snprintf(w, 10, " %08lX", static_cast<unsigned long>(word));
                }
            }
            w += 9;
        }
        *w = 0;
        if (have_previous && std::strcmp(words, previous) == 0) {
            ++repeats;
            continue;
        }
        if (repeats) {
            print(ctx, "        Repeat %d times\n", repeats);
            repeats = 0;
        }
        const uintptr_t mask = width >= 8 ? 0xFFFFFFFFu : ((uintptr_t{1} << (4 * width)) - 1);
        print(ctx, "%0*lX%s\n", width, static_cast<unsigned long>(line & mask), words);
        std::memcpy(previous, words, sizeof words);
        have_previous = true;
    }
    if (repeats)
        print(ctx, "%.*s Repeat %d times\n", 0, "", repeats);
}
