// The module conversion engine: reports and libraries moved between the database, binary
// definition files, text files and run-only files, with unit and page-size conversion and
// left-to-right mirroring of the layout. The converter's main loop and the runtime's
// convert dialog expand their names into pairs and convert pair by pair.
//
// Entry points by file:
//   source_lists.cpp       conv_expand_source_list, conv_free_module_lists, conv_module_file_name,
//                          conv_kind_of_file_name, conv_check_destination, conv_ask_destination_name
//   report_conversion.cpp  conv_convert_report, conv_units_context, conv_keeps_compiled_code
//   mirroring.cpp          conv_mirror_layout
//   library_conversion.cpp conv_convert_library, conv_copy_text_file, conv_library_command
//   addon_hooks.cpp        addon_hook_ready, addon_hook_shutdown, addon_menu_command,
//                          addon_export_callback, addon_import_callback, addon_file_kind,
//                          addon_file_name_for_kind, addon_convert
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ca_list.h"
#include "run_context.h"

struct ca_error_entry;

// Conversion results.
enum { CONV_CONVERTED = 20132, CONV_NOT_CONVERTED = 20133, CONV_CANCELLED = 10307 };
// Conversion kinds of a source or destination.
enum {
    CONV_REPORT_DB = 1, CONV_REPORT_FILE = 2, CONV_REPORT_TEXT = 3, CONV_REPORT_RUNONLY = 4,
    CONV_LIBRARY_DB = 5, CONV_LIBRARY_FILE = 6, CONV_LIBRARY_TEXT = 7, CONV_FORCE_FILE = 8,
};
// Overwrite answers of a request (any other value behaves as CONV_KEEP).
enum { CONV_OVERWRITE = 1, CONV_KEEP = 2, CONV_ASK = 3, CONV_ASK_NAME = 4 };
enum { CONV_NAME_MAX = 512 };

// The caller's question for an existing destination: CONV_CONVERTED, CONV_NOT_CONVERTED or
// CONV_CANCELLED.
typedef int32_t (*conv_question_fn)(run_context *rc, const char *destination);

// Expands the source names (run-memory texts) into a source list and a destination list of
// the same length (run-memory texts); 1, or 0 with both null and the message reported.
int32_t conv_expand_source_list(run_context *rc, int32_t source_kind, ca_list *sources, int32_t destination_kind,
                                ca_list *destinations, ca_list **out_sources, ca_list **out_destinations);
void conv_free_module_lists(run_context *rc, ca_list *sources, ca_list *destinations);
// The name in the form a kind needs (run memory), or null.
char *conv_module_file_name(run_context *rc, const char *name, int32_t destination, int32_t kind, int32_t source);
// 2 for "rdf", 3 for "rex", 4 for "rep", -1 otherwise.
int32_t conv_kind_of_file_name(run_context *rc, const char *name);
// Applies the overwrite answer to an existing destination; *destination (run memory) is
// replaced when the user chooses a new name.
int32_t conv_check_destination(run_context *rc, char **destination, int32_t kind, int32_t overwrite,
                               conv_question_fn question);
// Asks for a new destination name through the run's dialogs; nonzero when one was chosen.
int32_t conv_ask_destination_name(run_context *rc, const char *directory, const char *name, char *out_directory,
                                  char out_name[CONV_NAME_MAX], int32_t kind);

// The language context in which reports converted to a destination that keeps compiled code
// have their units made live and compiled: made for the run when it has none (`made` fails
// when it cannot be), and ended again with this record. A batch holds one around its
// conversions, so that they share it; a conversion outside one holds its own.
struct conv_units_context {
    run_context *rc;
    bool made_bridge = false, made_context = false, failed = false;
    conv_units_context(run_context *rc, bool needed);
    ~conv_units_context();
    conv_units_context(const conv_units_context &) = delete;
    conv_units_context &operator=(const conv_units_context &) = delete;
};
bool conv_keeps_compiled_code(int32_t destination_kind);

// Converts one report; sizes are units x 10000 (0 or less: not given), unit 0 keeps the
// report's own. *destination may be replaced by a chosen name.
int32_t conv_convert_report(run_context *rc, int32_t source_kind, const char *source, int32_t destination_kind,
                            char **destination, int32_t unit, int32_t page_width, int32_t page_height,
                            int32_t form_width, int32_t form_height, int32_t overwrite, conv_question_fn question);
// Mirrors the current report's layout and parameter form left to right.
void conv_mirror_layout(run_context *rc);

// Converts one library through the language environment's interpreter commands.
int32_t conv_convert_library(run_context *rc, int32_t source_kind, const char *source, int32_t destination_kind,
                             char **destination, int32_t overwrite, conv_question_fn question);
// Copies a text file in blocks; null, or the common-area error entry that stopped it.
ca_error_entry *conv_copy_text_file(run_context *rc, const char *source, const char *destination);

// ---- Add-on hooks and text forms (addon_hooks.cpp) ------------------------------------
// The add-on's file callback: the file name (a buffer of CONV_NAME_MAX bytes) is replaced by
// the converted file's name and the result word set to 0, or the result word set to 1.
typedef void (*addon_file_callback)(void *, run_context *rc, char *file_name, void *, void *, void *,
                                    int32_t *result);
// Starts the add-on when it has no handle yet; nonzero when it has one.
int32_t addon_hook_ready(run_context *rc);
int32_t addon_hook_shutdown(run_context *rc);
// Menu commands 120 (export), 121 (import), 122: 0, or 121 when the add-on cannot start.
int32_t addon_menu_command(run_context *rc, int32_t command);
void addon_export_callback(void *, run_context *rc, char *file_name, void *, void *, void *, int32_t *result);
// A result word of 2 on entry means there is nothing to do.
void addon_import_callback(void *, run_context *rc, char *file_name, void *, void *, void *, int32_t *result);
// File kinds by extension: rdf 2, rex 3, rep 4, doz 6, pld 7, prt 8, sql 9, ogd 10, cgm 11,
// odf 12, rdv 13, rpv 15, plv 16, else 0. 0, or 122 when the name cannot be split.
int32_t addon_file_kind(run_context *rc, const char *file_name, int32_t *kind);
// The name with the extension of a kind (rdf, rex, doz, pld, rdv, rpv, plv; other kinds keep
// the name's own): 0, or 122.
int32_t addon_file_name_for_kind(run_context *rc, const char *file_name, int32_t kind, char *out, size_t size);
// Converts between a binary form and the add-on's text form: 0, or 123.
int32_t addon_convert(run_context *rc, int32_t from, const char *file_name, int32_t to, const char *target);
