// Language libraries of a report module: the libraries a report names are found along the
// search path and attached through the language environment; the module keeps one entry per
// attached library and detaches them again when it is closed.
#pragma once

#include <stdint.h>

#include "definition.h"
#include "dep.h"

// The language environment's library calls, as the host provides them. attach makes an
// attachment of the library found at `found` (a file, or a database module when in_database
// is set) and gives its handle, its program-unit names and its modification date (7-byte
// date); it answers 0, QROLIB_NOT_FOUND or another failure. holds answers whether the
// session still keeps an attachment; detach destroys one (0 done).
enum : uint32_t { QROLIB_NOT_FOUND = 0x191EB412u, QROLIB_NOT_HELD = 0x191E0582u };
struct qrolib_environment {
    uint32_t (*attach)(run_context *rc, const char *found, int32_t in_database, uintptr_t *handle,
                       ca_list *unit_names, uint8_t date[7]);
    int32_t (*holds)(run_context *rc, uintptr_t handle);
    uint32_t (*detach)(run_context *rc, uintptr_t handle);
    // Marks the program units that refer to a column's bind number for compiling again
    // (null: the run has no language session); 0 or the environment's code.
    uint32_t (*invalidate_bind)(run_context *rc, uint32_t bind_number);
    // A program unit's live unit: built from the object's stored code when the object is
    // attached (its handle kept in the object's `live`), encoded back into the object before
    // it is detached, destroyed when it is detached or freed. 0 or the environment's code.
    uint32_t (*unit_from_object)(run_context *rc, defhandle *module, defhandle *unit);
    uint32_t (*unit_to_object)(run_context *rc, defhandle *unit);
    void (*unit_destroy)(run_context *rc, uintptr_t live);
    // The run's language session, in which library modules are opened (null: none).
    dep_session *(*session)(run_context *rc);
    // A save's step before the rows are written: the live unit's source into its object's
    // text (the object marked changed when its text changes). 0 or the environment's code.
    uint32_t (*unit_source_to_object)(run_context *rc, defhandle *unit);
    // Compiles the current module's units before a run-only report is saved (its stored code
    // is all it keeps); 0 or the environment's code, the pending error.
    uint32_t (*compile_units)(run_context *rc);
    // The loader's step once a unit is built: the unit's wrapper made again for its owner's
    // current name, and the object named after the unit. 0 or the environment's code.
    uint32_t (*unit_source_in_object)(run_context *rc, defhandle *unit, defhandle *module);
};

// One attached library (run memory): its listed name ("DB:" and the name for a library in
// the database), its location code, the environment's handle and its program-unit lines.
enum : uint32_t { QROLIB_FILE = 0x1008B181u, QROLIB_DATABASE = 0x1008B182u };
struct qrolib_entry {
    char *name;
    uint32_t location;
    uintptr_t handle;
    ca_list *lines;  // run-memory texts, in order
};

// Attaches each library the module names (its TOOL_LIBRARY texts, kept). A library
// that cannot be found or attached does not stop the others; the last such message is the
// pending error and the result. A library newer than the module gives message 759 once and
// marks the module's program units stale. 0 when every library was attached.
uint32_t qrolib_attach_list(run_context *rc, defhandle *module);
// Finds and attaches one library: 0, or the message number (756 not found, 753 refused).
// Without a module the library is opened in the run's language context for its own sake
// (a conversion exports it) and is listed with no module; `opened` gets its handle.
uint32_t qrolib_open_file(run_context *rc, defhandle *module, const char *name, bool *newer,
                          uintptr_t *opened = nullptr);
// The environment's report of an attached (event 4) or detached (event 8) library: the
// module's entry list follows it. unit_names are the library's program units.
void qroenv_on_library_event(run_context *rc, defhandle *module, int32_t event, uintptr_t handle, const char *name,
                             uint32_t location, ca_list *unit_names);
// Detaches every library the session still holds for the module; with flags bit 0x01 an
// entry the session no longer holds is passed over, else it is QROLIB_NOT_HELD. 0 or a code.
uint32_t defmod_detach_libraries(run_context *rc, defhandle *module, int32_t flags);
// Frees the module's entries and their list.
void defmod_destroy_library_list(run_context *rc, defhandle *module);
// The language environment's side of the calls above, for a host that keeps the run's
// language session: attaches the library found at `found` (a file, or a database library
// when in_database is set) into namespace `ns` of `session`, and gives the attachment's handle,
// a display line for each of its program units (run-memory texts) and its modification date;
// 0, QROLIB_NOT_FOUND (missing, or attached there already) or another code of the environment.
uint32_t qrolib_language_attach(run_context *rc, dep_session *session, dep_namespace *ns, const char *found,
                                int32_t in_database, uintptr_t *handle, ca_list *unit_names, uint8_t date[7]);
// Whether the session still holds the attachment; its detach (0 done).
int32_t qrolib_language_holds(run_context *rc, dep_session *session, uintptr_t handle);
uint32_t qrolib_language_detach(run_context *rc, uintptr_t handle);
// The language environment's library object (an open library) of a library module: in the
// database (store kind 1) under `name`, or in the file the descriptor names; opened with
// `mode` (its access) under `library_name` (null: the name part of the module's name). Null
// with the pending message: 756 not found, 758 open already, 755 otherwise.
dep_open_library *qrolib_create_library_object(run_context *rc, defhandle *descriptor, const char *name,
                                               int32_t store_kind, uint32_t mode, const char *library_name);
// A library module opened through the language environment: the module record that the
// environment's open event made for it, or null (101 when the file is missing, 755 when the
// library cannot be opened).
defhandle *qrolib_open_module_library(run_context *rc, const char *name, defhandle *descriptor, int32_t store_kind);
// The session observer of library objects: event 0x10000 an open library was opened (it gets
// a library module record, the run's current module), 0x20000 closed (its module is freed),
// 4096 and 0x800000 renamed or saved (the module takes the library's name). `client` is the
// run context. Always 0.
enum : uint32_t { QROLIB_MODULE_PROPERTY = 0x7440F780u };
uint32_t qroenv_on_object_event(ca_context *context, uintptr_t key, uint32_t event, uintptr_t library,
                                uintptr_t client);
// Closes a module: marks it closing, rolls back its database transaction when it is stored
// in the database, detaches its libraries (passing over those the session let go of) and
// frees it. A run already stopping on an error, or one that an error left on the common
// area's stack stops now (pending and shown), keeps its database and session as they are.
void defmod_close(run_context *rc, defhandle *module);
// Appends to `destination` a new text handle copying each text handle of `source`.
void defid_copy_name_list(run_context *rc, ca_list *source, ca_list *destination);
