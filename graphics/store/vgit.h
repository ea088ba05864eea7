// The drawing store of hasquel (vgit): the store location through which every storage call
// reaches a store file or a database schema, and the choice of table layout by the graphics
// version a module was stored with.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ros_store ros_store;
typedef struct rosStrcD rosStrcD;

enum { VGIT_FILE_STORE = 1, VGIT_DATABASE_STORE = 2 };

// Filled by the caller (the report programs, the graphics editor); opening sets the store and
// the module lookup the stored versions.
typedef struct vgit_location {
    int32_t kind; // VGIT_FILE_STORE or VGIT_DATABASE_STORE
    const char *file_name;
    int32_t connect_words[2];
    ros_store *store;
    int32_t stored_creation_version;
    int32_t stored_graphics_version; // selects the version index
    int32_t stored_de_version;
    int32_t reserved;
    const rosStrcD *string_table;
    uint8_t script_flag;
    void *script_output;
} vgit_location;

// The graphics versions that pick the table layouts: 20008, 20006, 20007, 20008.
extern const int32_t vgitvers[4];

// The version index 0 to 3 of the location's stored graphics version: 20006 gives 1, 20007 2,
// 20008 3, every other version 0 (the current layouts).
int32_t vgitidx(const vgit_location *location);

#ifdef __cplusplus
}
#endif
