// Binding strings and bind tables as the library's own files and tests see them: the parser of
// one binding string and the table builders over a stored bind blob or entry list.
#pragma once

#include "rem.h"
#include "ut_keybind.h"

struct rem_parse_error {
    int32_t flag;        // 1 when a token could not be parsed
    char token[64];      // that token, cut to fit
};

// Parses a binding string into the entry's strokes: 0, 1 (out of memory), 2000 (no key
// tokens) or 2001 (a token could not be parsed, reported in `error`).
int32_t rem_parse_binding(ut_context *ctx, const ut_tkstring *text, ut_binding *entry, rem_parse_error *error);

// A binding table from a bind blob, or none when the blob holds no entries or is damaged.
ut_binding_table *rem_bind_blob_table(ut_context *ctx, const uint8_t *blob, size_t size);

// A binding table from a stored entry list (an empty table when no entry was kept); none when
// the table cannot be made.
ut_binding_table *rem_entry_list_table(ut_context *ctx, rem_node *list);
