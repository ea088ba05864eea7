// The engine side of record groups filled from a query (see ifpfu_groups.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "icrg.h"
#include "ifkzqn.h"
#include "ifz.h"

struct ifrff_reference;

// The query state of a group, attached as its query part.
struct icrg_query_state {
    ifrff_reference *references;
    int32_t reference_count;
    ifkprg_column_buffer *buffers;  // one populate's fetch buffers
    uint32_t flags;                 // 0x01 parsed on the cursor, 0x02 the group was made from this query
    ifkzqn_node cursor;
};

int32_t ifpfu_create_query_group(pifgc c, const char *name, size_t name_length, icrg_group **out, const char *text,
                                 size_t length);
int32_t ifpfu_populate_group(pifgc c, icrg_group *g, int32_t *database_error);
int32_t ifpfu_populate_with_query(pifgc c, icrg_group *g, const char *text, size_t length, int32_t *database_error);
int32_t ifpfu_group_clear(pifgc c, icrg_group *g, int32_t clear);
icrg_group *ifpfu_delete_group(pifgc c, icrg_group *g, int32_t take_from_list);
int32_t ifpfu_delete_groups(pifgc c, icrg_group *first);
int32_t ifpfu_parse_group_query(pifgc c, icrg_query_state *q, const char *text);
int32_t ifpfu_make_column_buffers(pifgc c, icrg_query_state *q, icrg_group *g);
