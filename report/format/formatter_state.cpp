// The formatter state's settings that numbers and texts read, the language items of the
// run's language, and the run's common-area allocator as the formatter uses it.
#include <cstdio>
#include <cstring>

#include "ca_alloc_filled.h"
#include "ca_context.h"
#include "format.h"
#include "format_internal.h"

namespace {

// A text longer than the room is cut to size - 1 characters and still terminated; a size of 0
// writes nothing.
void set_text(char *to, size_t size, const char *text) { std::snprintf(to, size, "%s", text); }

} // namespace

// A request for 0 bytes becomes one of 1 byte, so it too yields a block of its own and null can be
// read as failure.
void *fmt_alloc(run_context *rc, size_t size)
{
    // Cleared here whatever the entry is, so the run's entry need not clear it first.
    void *block = caxnmalloc_filled(rc->ca, size ? size : 1);
    if (block)
        std::memset(block, 0, size ? size : 1);
    return block;
}

// Unlike fmt_alloc, this does not clear the bytes a block gains; a caller that reads them must set
// them first.
void *fmt_realloc(run_context *rc, void *block, size_t size)
{
    return rc->ca->reallocate(rc->ca, block, size ? size : 1);
}

void fmt_free(run_context *rc, void *block)
{
    if (block)
        rc->ca->free(rc->ca, block);
}

// *failed is written only on failure, so the caller sets it to false beforehand; that flag is what
// tells a null for no text from a null for no memory.
char *fmt_strdup(run_context *rc, const char *text, bool *failed)
{
    if (!text)
        return nullptr;
    const size_t n = std::strlen(text) + 1;
    char *copy = static_cast<char *>(fmt_alloc(rc, n));
    if (!copy) {
        *failed = true;
        return nullptr;
    }
    std::memcpy(copy, text, n);
    return copy;
}

// Returns 0 for a known item, or 1 with an empty text for another. The run is not read, which lets
// fmt_state_init pass null for it.
int32_t lang_item(run_context *, int32_t item, char *buffer, size_t size)
{
    // The run's language is English in every character set the stand-in offers.
    switch (item) {
    case 53: set_text(buffer, size, "USD"); return 0;
    case 65: set_text(buffer, size, "."); return 0;
    case 66: set_text(buffer, size, ","); return 0;
    case 69: set_text(buffer, size, "$"); return 0;
    default:
        if (size)
            buffer[0] = '\0';
        return 1;
    }
}

void fmt_state_init(fmt_state *state)
{
    // Clearing comes before the texts are set, and it leaves null the pointers that fmt_state_free
    // later hands to fmt_free.
    std::memset(state, 0, sizeof *state);
    set_text(state->currency, sizeof state->currency, "$");
    set_text(state->thousands, sizeof state->thousands, ",");
    set_text(state->decimal, sizeof state->decimal, ".");
    lang_item(nullptr, 69, state->local_currency, sizeof state->local_currency);
    lang_item(nullptr, 53, state->international, sizeof state->international);
    lang_item(nullptr, 66, state->group, sizeof state->group);
    lang_item(nullptr, 65, state->language_decimal, sizeof state->language_decimal);
    state->width_scale[0] = state->width_scale[1] = 1;
    state->vertical_scale[0] = state->vertical_scale[1] = 1;
}

// Frees what the state holds but not the state itself, which the caller frees afterwards. Each
// freed pointer is nulled and its capacity zeroed, so a repeated call does not free a block twice.
void fmt_state_free(run_context *rc, fmt_state *state)
{
    if (state->ole_holder && rc->ole_calls)
        rc->ole_calls->release_run_objects(rc, state);
    fmt_free(rc, state->run_texts);
    fmt_free(rc, state->run_lengths);
    fmt_free(rc, state->run_fonts);
    state->run_texts = nullptr;
    state->run_lengths = nullptr;
    state->run_fonts = nullptr;
    state->run_capacity = 0;
    fmt_free(rc, state->number_text);
    state->number_text = nullptr;
    state->number_capacity = 0;
    for (char *&escape : state->page_escapes) {
        fmt_free(rc, escape);
        escape = nullptr;
    }
    fmt_free(rc, state->after_report_escape);
    state->after_report_escape = nullptr;
    fmt_free(rc, state->supplied_value);
    state->supplied_value = nullptr;
    state->supplied_length = state->supplied_capacity = 0;
    state->supplied_set = 0;
}

// An element other than FMASK_CURRENCY and FMASK_LOCAL gets the international text.
void fmt_currency_text(run_context *rc, uint8_t element, char *text, size_t size)
{
    const fmt_state *state = fmt_current_state(rc);
    if (element == FMASK_CURRENCY) {
        set_text(text, size, state ? state->currency : "$");
    } else if (element == FMASK_LOCAL) {
        if (state)
            set_text(text, size, state->local_currency);
        else
            lang_item(rc, 69, text, size < 11 ? size : 11);
    } else {
        // Without a state the text is held to 4 bytes: with a size of 20, "USD" and its terminator
        // fill them exactly, while a size of 3 leaves "US".
        if (state)
            set_text(text, size, state->international);
        else
            lang_item(rc, 53, text, size < 4 ? size : 4);
    }
}
