// What a graphics display run and the graphics batch service share: the display's data
// parameters, which the service reads through the run's data callbacks, the state through
// which the service hands its drawing back, and the service's in-process entry.
#pragma once

#include <stdint.h>

// One column of a display's data parameter: its name and the description the data
// callbacks give (the length word, the data-type byte and the two further bytes).
struct svc_data_column {
    const char *name;
    uint32_t length;
    uint8_t type;
    uint8_t first, second;
};
// A data parameter of the current graphics display: the rows of one group. `next` moves to
// the group's next record (1, or 0 after the last, negative on failure); `value` gives a
// column's current value (0, or nonzero when it has none).
struct svc_data_parameter {
    const char *name;
    const svc_data_column *columns;
    uint16_t column_count;
    int32_t (*next)(void *user);
    int32_t (*value)(void *user, uint16_t column, const void **bytes, uint32_t *length, int32_t *is_null);
    void *user;
};
struct vg_context;
struct vg_object;
// What a graphics display run gives the graphics batch service and gets back from it: the
// formatter's graphics context the drawing is made in, the display's data parameters, and
// the drawing, the warning flag and its text.
struct svc_display_state {
    vg_context *graphics = nullptr;
    const svc_data_parameter *parameters = nullptr;
    uint16_t parameter_count = 0;
    vg_object *drawing = nullptr;
    int32_t warning = 0;
    char text[1024] = {};
};
struct nnip_provider;
// The in-process entry of the graphics batch service, "zb20batchinit": called with the
// argument vector and the run's callback table; 0 when it ran.
typedef int32_t (*svc_batch_entry)(int32_t argc, char **argv, const nnip_provider *callbacks,
                                   svc_display_state *state);
