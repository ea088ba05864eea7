// Helpers shared by the formatter's files: the common-area allocator of the run and the
// texts of the currency elements.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format.h"

// The run's common-area allocator; null on failure (the caller returns FMT_ERR_ALLOC).
void *fmt_alloc(run_context *rc, size_t size);
void *fmt_realloc(run_context *rc, void *block, size_t size);
void fmt_free(run_context *rc, void *block);

// The text a currency element (110, 111, 112) shows: the formatter state's copy, else the
// language item ("$" for 112).
void fmt_currency_text(run_context *rc, uint8_t element, char *text, size_t size);

// Makes a text the pending page escape (0 before-page, 1 after-page) of the next page created.
uint32_t fmt_keep_page_escape(run_context *rc, int32_t which, const char *text, uint8_t type);
