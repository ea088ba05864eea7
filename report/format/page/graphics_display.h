// The graphics display run of a report: the argument vector handed to the graphics batch
// service for a display object (its document, the run's connection, the query and column
// bindings) and the run of that service.
#pragma once

#include <stdint.h>

#include "hfk_objects.h"

struct run_context;

// A query of the display fed from a report query.
struct gdisp_query_binding {
    const char *query;
    const char *value;
};

// A display parameter bound to a column: its current value as text (of `length` bytes) and
// data type (1 and 8 are sent quoted), null when the column's value is null.
struct gdisp_column_binding {
    const char *parameter;
    int32_t type;
    const char *value;  // null: the column has no value
    uint32_t length;
    int32_t is_null;
};

struct gdisp_display {
    const char *document;
    int32_t document_flag;  // the document is named by the second keyword
    const gdisp_query_binding *queries;
    int32_t query_count;
    const gdisp_column_binding *columns;
    int32_t column_count;
};

// Option bits of the graphics batch service.
enum { GDISP_OPTION_SERVICE_NAME = 1, GDISP_OPTION_CONNECT = 2, GDISP_OPTION_BATCH = 4 };
enum { GDISP_SCREEN_DESTINATION = 22051, GDISP_LONGEST_VALUE = 65035, GDISP_SERVICE = 1 };

// Builds the argument vector; the caller frees it with gdisp_free_arguments.
uint32_t gdisp_build_arguments(run_context *rc, const gdisp_display *display, uint32_t options,
                               int32_t destination, const char *connect, int32_t *count, char ***vector);
void gdisp_free_arguments(run_context *rc, int32_t count, char **vector);
// Runs the display through the graphics batch service; the drawing comes back in `drawing`.
uint32_t gdisp_run(run_context *rc, const gdisp_display *display, uint32_t options, int32_t destination,
                   const char *connect, vg_object **drawing);

// Runs a service of the tools-integration layer with an argument vector (run control's).
uint32_t svc_run_service(run_context *rc, int32_t service, int32_t count, char **vector, void *state);
