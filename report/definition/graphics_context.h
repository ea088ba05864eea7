// The graphics context the report programs hand to the graphics system (hasquel): memory
// through the run, the run's toolkit, and where the graphics data of the run's database lives;
// and the drawing surface record that carries a module's colour palette.
#pragma once

#include <stdint.h>

#include "definition_store.h"
#include "hfk_objects.h"

typedef struct ui_palette ui_palette;
typedef struct ui_colour ui_colour;

// Where the graphics tables are: the user of the run's connection and the run's connected flag.
struct disp_location {
    char user[128];
    int32_t first_number;
    int32_t second_number;
    char second_text[128];
    int32_t third_number;
    int32_t fourth_number;
    int32_t connected;
};

struct disp_surface;

// The graphics context with what the report programs add to it: the palette to use, the
// database location (owned by the context, run memory) and the record's version byte.
struct disp_context {
    vg_context graphics;
    disp_surface *palette;
    disp_location *location;
    uint8_t version;
};

// A module's drawing surface: the toolkit colour list, the loaded palette entries with their
// colour context, the device's colour class and the colour mode. An entry is the toolkit's
// six-word colour record (mask, kind, red and green, blue and extra, index, tag); each keeps
// the name it was stored under, so that a save writes the palette back as it was read. The
// surface keeps the toolkit it was made with, which frees it again.
struct disp_surface {
    ui_palette *colour_list;
    ui_colour *entries;
    int32_t count;
    ui_palette *colour_context;
    vg_string *names;
    int32_t device_class;
    int32_t colour_mode;
    ut_context *toolkit;
};

enum { DISP_CONTEXT_VERSION = 3 };

// Fills the context for the run with the palette given (or none); 1, or 0 when its location
// record cannot be had (the error pending).
int32_t disp_init_context(run_context *rc, disp_context *context, disp_surface *palette);
// 1 and a new context from run memory, or 0 (the error pending).
int32_t disp_create_for_run(run_context *rc, disp_context **out);
// Frees a context made by disp_create_for_run with its location record.
void disp_free_context(run_context *rc, disp_context *context);
// 1 and a new drawing surface, or 0 with the toolkit failure pending (kind 2, code 1).
int32_t disp_create_surface(run_context *rc, disp_context *context, disp_surface **out);
// The colour mode of a surface from the run's flags: 3 with bit 0x20000, else 2 with bit
// 0x80000, else 1.
int32_t disp_colour_mode(run_context *rc);
// Frees a palette (none is fine): its colour list, colour context, entries and names and the
// record itself; 1.
int32_t dmpal_release(run_context *rc, disp_surface *palette);

// A report's colour palette in the graphics system's colour table (VG_COLOR), stored with the
// module (the store's owner and module id, item 0) in the store the load or save works on: a
// database, or a binary definition file. A text definition file carries no palette.
// Loading: 1 and the palette attached to the module (module_palette), or 0 when the store has
// no colour table or the module no palette rows (nothing pending), or a failure (pending).
int32_t dmpal_load(run_context *rc, const defdb_load_context *lc, defhandle *module);
// Saving: 1 when written, or when the module has no palette (the colour table not touched); 0
// with a graphics status above 0xBFFFFFFF pending (kind 8).
int32_t dmpal_save(run_context *rc, const defdb_load_context *lc, defhandle *module);
// Makes the colour table of a store that has none yet (a binary definition file), for a module
// that has a palette; 1 when the table is there or not needed, 0 as for saving.
int32_t dmpal_create_tables(run_context *rc, const defdb_load_context *lc, defhandle *module);
