// Query description (query_description.cpp): a query's select list as the server describes
// it, with the table columns each select item comes from.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bridge.h"

struct qexec_item {
    uint8_t type = 0, precision = 0, scale = 0, nullable = 0;
    uint32_t size = 0;
    std::string name;                  // the item's name as the server describes it
    int32_t position = 0;              // 1-based
    std::vector<std::string> sources;  // schema.table.column, one per query block
};

struct qexec_description {
    std::vector<qexec_item> items;
    std::vector<std::string> binds;
};

// Checks, parses and describes a query: 0, or 301 (INTO), 303 (not a SELECT), 307 (UPDATE),
// 315 (select lists of different lengths), 495 (token error), 496 (cannot be analysed),
// 497 (no table or no resolvable item), 300 (the database's error).
uint32_t qexec_scan_query_text(run_context *rc, const char *text, upi_logon_area *logon,
                               std::unique_ptr<qexec_description> *out);
uint32_t qexec_describe_text(run_context *rc, const char *text, upi_logon_area *logon,
                             std::unique_ptr<qexec_description> *out);
void dbx_map_column_type(run_context *rc, int32_t code, int32_t *kind);
void qexec_free_lists(run_context *rc, std::unique_ptr<qexec_description> *description);
