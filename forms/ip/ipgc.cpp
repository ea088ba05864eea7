// The language-integration context: one per runtime, made with the engine's global context
// and destroyed after it, with the numbered property calls through which the layer's spare
// words and handles are read and set. A wrong code is a programming error, never input.
#include <cstdlib>
#include <cstring>

#include "ca_check.h"
#include "ip.h"
#include "sif.h"

namespace {

// Creates, reads, changes and frees the context that the rest of the layer passes around as
// `ipgch`. The getters and setters share two lookup helpers that turn a property code into the
// address of a field, so a code added to a helper becomes readable and writable at once. Codes
// answered directly in a getter are read-only, because the setters know only the helpers. The
// context also owns the list of application library names, which is set from one string, searched
// by name and freed with the context.
int spare_slot(int32_t code)
{
    switch (code) {
    case IPGC_PROP_SPARE_1: return 0;
    case IPGC_PROP_SPARE_2: return 1;
    case IPGC_PROP_SPARE_3: return 2;
    case IPGC_PROP_SPARE_4: return 3;
    case IPGC_PROP_SPARE_5: return 4;
    case IPGC_PROP_SPARE_6: return 5;
    default: return -1;
    }
}

// Null means the code names no word; the callers turn that into a failed check.
uint32_t *word_of(ipgch c, int32_t code)
{
    switch (code) {
    case IPGC_PROP_TYPE: return &c->type;
    case IPGC_PROP_SPARE_7: return &c->spare_words[0];
    case IPGC_PROP_REPEAT: return &c->repeat;
    case IPGC_PROP_SMALL_AREA_1:
    case IPGC_PROP_SMALL_AREA_2:
    // The index is the distance from the first code, so the three codes must stay consecutive: the
    // third gives 2.
    case IPGC_PROP_SMALL_AREA_3: return &c->small_area[code - IPGC_PROP_SMALL_AREA_1];
    case IPGC_PROP_SPARE_8: return &c->spare_words[1];
    case IPGC_PROP_SPARE_9: return &c->spare_words[2];
    default: return nullptr;
    }
}

void **pointer_of(ipgch c, int32_t code)
{
    // Spare codes 1 to 6 are pointers and are tried first, so `IPGC_PROP_SPARE_3` gives
    // `&c->spare[2]`; spares 7 to 9 are words and belong to `word_of`.
    if (const int slot = spare_slot(code); slot >= 0) return &c->spare[slot];
    switch (code) {
    case IPGC_PROP_SESSION: return &c->session;
    case IPGC_PROP_FORM: return &c->form;
    case IPGC_PROP_MENU: return &c->menu;
    case IPGC_PROP_MENU_NAMESPACE: return &c->menu_namespace;
    case IPGC_PROP_FORM_NAMESPACE: return &c->form_namespace;
    case IPGC_PROP_COMMON_AREA: return &c->common_area;
    case IPGC_PROP_SESSION_CONTEXT: return &c->session_context;
    case IPGC_PROP_DEBUGGER: return &c->debugger;
    default: return nullptr;
    }
}

[[noreturn]] void unknown_code() { ifz_check_failed("known property code", "ipgc"); }

} // namespace

// On failure `*out` is left untouched, so the caller must look at the result first.
int32_t ipgc_create(void **out, hicgc services)
{
    auto *c = static_cast<ipgch>(sif_alloc(sizeof(ipgc)));
    if (!c) return IPGC_NO_MEMORY;
    c->type = IPGC_TYPE;
    c->reserved = 0;
    // Borrowed: `ipgc_destroy` does not free the services.
    c->services = services;
    *out = c;
    return 0;
}

void ipgc_destroy(void *context)
{
    auto *c = static_cast<ipgch>(context);
    if (!c) return;
    // Runs first, while the context and its lists are still whole.
    ibfrun_free_states(c);
    sif_free(c->library_list);
    if (c->application_libraries) {
        for (char **name = c->application_libraries; *name; ++name) sif_free(*name);
        sif_free(c->application_libraries);
    }
    sif_free(c);
}

uint32_t ipgc_get_word(ipgch c, int32_t code)
{
    if (!c) ifz_check_failed("hipgc != (ipgch)0", "ipgc");
    uint32_t *word = word_of(c, code);
    if (!word) unknown_code();
    return *word;
}

uintptr_t ipgc_get_handle(ipgch c, int32_t code)
{
    if (!c) ifz_check_failed("hipgc != (ipgch)0", "ipgc");
    if (code == IPGC_PROP_RESERVED) return c->reserved;
    if (code == IPGC_PROP_SERVICES) return reinterpret_cast<uintptr_t>(c->services);
    unknown_code();
}

void *ipgc_get_pointer(ipgch c, int32_t code)
{
    if (!c) ifz_check_failed("hipgc != (ipgch)0", "ipgc");
    if (code == IPGC_PROP_LARGE_AREA) return c->large_area;
    // Gives the address of the same words that `ipgc_set_word` changes one at a time.
    if (code == IPGC_PROP_SMALL_AREA) return c->small_area;
    if (code == IPGC_PROP_LIBRARY_LIST) return c->library_list;
    void **slot = pointer_of(c, code);
    if (!slot) unknown_code();
    return *slot;
}

void ipgc_set_word(ipgch c, int32_t code, uint32_t value)
{
    if (!c) ifz_check_failed("hipgc != (ipgch)0", "ipgc");
    uint32_t *word = word_of(c, code);
    if (!word) unknown_code();
    *word = value;
}

void ipgc_set_pointer(ipgch c, int32_t code, void *value)
{
    if (!c) ifz_check_failed("hipgc != (ipgch)0", "ipgc");
    void **slot = pointer_of(c, code);
    if (!slot) unknown_code();
    *slot = value;
}

// Splits the list at semicolons and skips empty parts, so "A;;B" gives two names. A null or empty
// list succeeds and leaves the present names in place.
int32_t iprl_set_application_libraries(ipgch c, const char *list)
{
    if (!list || !*list) return 0;
    // Room for ten names and the null entry that ends the walks in `ipgc_destroy` and
    // `iprl_is_shared_library`; names after the tenth are ignored without an error.
    auto **names = static_cast<char **>(sif_alloc(11 * sizeof(char *)));
    if (!names) return IPGC_NO_MEMORY;
    size_t count = 0;
    for (const char *p = list; *p && count < 10;) {
        const char *end = std::strchr(p, ';');
        const size_t n = end ? size_t(end - p) : std::strlen(p);
        if (n) {
            auto *name = static_cast<char *>(sif_alloc(n + 1));
            if (!name) {
                for (size_t i = 0; i < count; ++i) sif_free(names[i]);
                sif_free(names);
                return IPGC_NO_MEMORY;
            }
            std::memcpy(name, p, n);
            names[count++] = name;
        }
        // Without a further semicolon this lands on the terminating zero, which ends the loop.
        p = end ? end + 1 : p + n;
    }
    // Stored only once complete, so running out of memory leaves the context as it was.
    c->application_libraries = names;
    return 0;
}

int32_t iprl_is_shared_library(ipgch c, const char *name)
{
    if (!c || !c->application_libraries || !name) return 0;
    const size_t n = std::strlen(name);
    // Without services there is no language handle, and names must then match byte for byte,
    // including case.
    const ls_handle *language = c->services ? &c->services->language : nullptr;
    for (char **p = c->application_libraries; *p; ++p) {
        const size_t m = std::strlen(*p);
        if (language ? ls_compare_texts(*p, m, name, n, language, c->services->language_area) == 0
                     : (m == n && std::memcmp(*p, name, n) == 0))
            return 1;
    }
    return 0;
}

// Both runtime libraries export these two entries; nothing in the system calls them.
extern "C" int32_t iiflnk() { return 0; }
extern "C" void iifini() {}
