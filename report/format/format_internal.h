// Helpers shared by the formatter's files: the common-area allocator of the run and the
// texts of the currency elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "format.h"

// The run's common-area allocator; null on failure (the caller returns FMT_ERR_ALLOC).
void *fmt_alloc(run_context *rc, size_t size);
void *fmt_realloc(run_context *rc, void *block, size_t size);
void fmt_free(run_context *rc, void *block);
// A copy of a text in the run's memory (null for none); a failed allocation sets `failed`.
char *fmt_strdup(run_context *rc, const char *text, bool *failed);

// The text a currency element (110, 111, 112) shows: the formatter state's copy, else the
// language item ("$" for 112).
void fmt_currency_text(run_context *rc, uint8_t element, char *text, size_t size);

// Makes a text the pending page escape (0 before-page, 1 after-page) of the next page created.
uint32_t fmt_keep_page_escape(run_context *rc, int32_t which, const char *text, uint8_t type);

// What a format trigger's SET_ATTR gave the object being formatted, kept with its formatting
// state until the object starts afresh: its look with its printer codes, its link texts, its
// format mask, and an instance holding the report-level escapes it set, handed over when the
// object is placed.
struct fmt_trigger_attributes {
    fmt_look look{};
    std::string format_mask;
    // Link tag, bookmark, action and hyperlink (empty: not set); each placement takes those
    // its part of the object carries.
    std::string links[4];
    fmt_instance *escapes = nullptr;
};
// The attributes of the object whose format trigger is running (made on first use); null
// outside a format trigger or when they cannot be made.
fmt_trigger_attributes *fmt_current_attributes(run_context *rc);
void fmt_free_attributes(run_context *rc, fmt_trigger_attributes *attributes);
// The objects of the current formatting run by name (empty outside a run).
fmt_name_table fmt_run_names(run_context *rc);
// A name's index in a table of names (a null entry ends it), compared without case at its
// whole length; -1 when it is not there.
int32_t fmt_lookup_name(const char *const *names, uint32_t count, const std::string &name);
