// The forms runtime's user interface brought up and taken down in one call each
// (user_interface.cpp): toolkit application and window system, resource manager and terminal
// definitions, image library, fonts and the character cell, the main window and the runtime
// graphics context; and the small services beside them.
//
// Entry points: icvbaf_start_ui, icvbaf_shutdown_ui, icvbaf_character_cell,
// icvbaf_create_graphics_context, icvbaf_init_graphics_context, icvbaf_free_graphics_context,
// icvbaf_new_graphics_session, icvbaf_free_list_record, icvbaf_list_counts,
// icvbaf_set_context_value, icvbaf_pattern_name, ifkr_property_supported.
#pragma once

#include <cstdint>

#include "ic.h"

// What a start recorded in the context (icgc::ui_started), so that shut-down and a failed
// start release exactly that.
enum : uint32_t {
    ICVBAF_TOOLKIT = 0x1, ICVBAF_WINDOW_SYSTEM = 0x2, ICVBAF_RESOURCES = 0x4, ICVBAF_TERMINAL = 0x8,
    ICVBAF_IMAGES = 0x10, ICVBAF_MAIN_WINDOW = 0x20, ICVBAF_SHUTTING_DOWN = 0x40, ICVBAF_OWN_TOOLKIT = 0x80,
};
// Options of icvbaf_start_ui: what it starts beside the application and the window system.
enum : int32_t {
    ICVBAF_START_ARGUMENTS = 0x1,      // the application takes the caller's argument vector
    ICVBAF_START_EVENTS = 0x8,         // the window system's events reach the runtime
    ICVBAF_START_RESOURCES = 0x20,     // the resource file, terminal definitions and key bindings
    ICVBAF_START_GRAPHICS = 0x40,      // the graphics context chart items draw through
    ICVBAF_START_IMAGES = 0x100,       // the image library
    ICVBAF_START_MAIN_WINDOW = 0x200,  // the main window
};
// Display flags of the context.
enum : int32_t { ICVBAF_COLOUR_DISPLAY = 0x4, ICVBAF_MEDIA_WIDGETS = 0x200000 };

// The runtime graphics context: the host record the graphics system draws chart items
// through, its four sub-records (one of them a list of entries) and the session record.
struct icvbaf_list_entry {
    void *object;
    void *tables;
};
struct icvbaf_graphics_session {
    void *database_session;  // the runtime's session handle when connected
};
struct icvbaf_graphics {
    hicgc owner;
    void *(*allocate)(void *data, size_t size);
    void *(*reallocate)(void *data, void *block, size_t size);
    void (*release)(void *data, void *block);
    void *routine_data;
    void *(*handle_in)(void *data, void *handle);
    void *(*handle_out)(void *data, void *handle);
    const char *const *pattern_names;
    int32_t pattern_count;
    const char *const *symbol_names;
    int32_t symbol_count;
    int32_t field_a, field_b;  // both 8192
    int32_t screen_width, screen_height;
    int32_t height_ratio;      // 163840 / screen height
    int32_t factor;            // 3
    int32_t triple_height;     // 3 x screen height
    ls_handle language;
    int32_t colour_mode;       // 0 monochrome ... 4 full colour
    void *default_font;
    void *font_list;
    void *colour_record;
    // The four sub-records.
    struct { icvbaf_list_entry *entries; int32_t count; } *list;
    struct { void *context_value; } *values;
    void *drawing;
    void *text;
    icvbaf_graphics_session *session;
};

// Starts the interface: 0, or 14 with context->last_failure naming the start-error message.
int32_t icvbaf_start_ui(hicgc context, int32_t options, int32_t count, char **vector, const char *title,
                        const char *terminal_file, const char *terminal_name, int32_t mode);
void icvbaf_shutdown_ui(hicgc context);

// The character cell of a font's metrics on a platform kind (3: 32-bit Windows), truncated to
// whole units.
void icvbaf_character_cell(int32_t platform_kind, int32_t multibyte, int32_t average, int32_t maximum,
                           int32_t line_height, int16_t *width, int16_t *height);

int32_t icvbaf_create_graphics_context(hicgc context, icvbaf_graphics **out);
void icvbaf_init_graphics_context(hicgc context, icvbaf_graphics *graphics);
void icvbaf_free_graphics_context(hicgc context, icvbaf_graphics *graphics, int32_t with_session);
int32_t icvbaf_new_graphics_session(hicgc context, icvbaf_graphics *graphics);
void icvbaf_free_list_record(hicgc context, icvbaf_graphics *graphics);
icvbaf_list_entry *icvbaf_list_counts(icvbaf_graphics *graphics, int32_t *count);
void icvbaf_set_context_value(hicgc context, icvbaf_graphics *graphics);

// The fill pattern of a visual attribute's index: 255 is entry 0 ("transparent"), an index
// beyond the table its last entry.
const char *icvbaf_pattern_name(int32_t index);

int32_t ifkr_property_supported(hicgc context, uint32_t property_mask, int32_t unsupported);
