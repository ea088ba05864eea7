// Versions, release statuses and the command-line text services of the forms runtime
// (versions.cpp): packed version numbers formatted and parsed, about lines, command lines split
// into words, and the bind references of a statement text.
//
// Entry points: icv_engine_version, icv_engine_status, icv_value_2, icv_product_identity,
// icv_product_code, icv_format_version, icv_parse_version,
// icv_status_text, ic_append_text, ic_about_line, iczmcv_split_words, iczmcv_free_words,
// icv_scan_bind_references, ic_is_true_value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ic.h"

uint32_t icv_engine_version();
int32_t icv_engine_status();
// A start-up constant of the main runtime: 2.
int32_t icv_value_2();
// Module file versions: the menu-module version written and the oldest read (and their twin),
// the paged-library version written and the newest and oldest that opening accepts.
int32_t ifkr_menu_file_version();
int32_t ifkr_menu_file_min_version();
int32_t ifkr_menu_file_version_2();
int32_t ifkr_library_file_version();
int32_t ifkr_library_file_max_version();
int32_t ifkr_library_file_min_version();
// The product's name (the text of the message, at most size - 1 bytes), version 4.5.9.7.0
// and status 0; the product code "MERROW" with its release 4.5.0.0.0.
void icv_product_identity(hicgc context, uint32_t name_message, char *buffer, size_t size, int32_t parts[5],
                          int32_t *status);
const char *icv_product_code(int32_t parts[5], int32_t *status);
// Five parts "%d.%d.%d.%d.%d" in long form; in short form three parts when the fourth and
// fifth are 0, four when only the fifth is. Packed values up to 999,999 are decimal
// (major * 10000 + minor * 100 + patch), larger ones bit fields.
void icv_format_version(uint32_t packed, char *buffer, size_t size, int32_t long_form);
// The dotted text read back, missing parts 0: bit fields in bit form, else decimal.
int32_t icv_parse_version(const char *text, uint32_t *packed, int32_t bit_form);
// The release status's text (messages 53, 52, 51, 50, 54 for 0 to 4; empty otherwise).
void icv_status_text(hicgc context, int32_t status, char *buffer, size_t size);
// Appends at most the room left, keeping the text terminated; the length grows by what went in.
void ic_append_text(char *buffer, size_t size, size_t *length, const char *text);
void ic_about_line(hicgc context, char *buffer, size_t size, size_t *length, const char *name, const int32_t parts[5],
                   int32_t status);
// Words separated by blanks and tabs: 0 with the count and an array of copies (none for no
// word), 1 when memory runs out.
int32_t iczmcv_split_words(const char *text, int32_t *count, char ***words);
void iczmcv_free_words(char **words, int32_t count);
// Calls back for each ":" or "&" reference outside quoted literals and comments; the count of
// references, 1 for an invalid name, 117 for an open literal, or the callback's own status.
using icv_reference_callback = int32_t (*)(void *data, const char *name, size_t length);
int32_t icv_scan_bind_references(const char *statement, int32_t *count, icv_reference_callback callback, void *data);
// Whether the text is one of the yes words (messages 900, 902, 904), compared ignoring case.
int32_t ic_is_true_value(hicgc context, const char *text);

// ---- command-line parameter lists (ic_services.cpp)
struct ifk_keyword_row;
struct icrg_parser_request;
struct nnpm_list;
// The keyword rows as the integration layer's options, the words parsed into the parameter
// list (and the second list when wanted): 0; 1 with the message number of the parser's
// complaint in *error; 7 out of memory. A list with no place given is destroyed.
int32_t ic_build_parameter_lists(hicgc context, int32_t count, char **vector, const ifk_keyword_row *table,
                                 int32_t rows, uint32_t list_name, uint32_t second_name, int32_t want_second,
                                 nnpm_list **first, nnpm_list **second, int32_t *error);
// 2 for an incomplete request, else the lists' status; *needs_dialog whether the command-line
// dialog must be shown (allowed by the request, asked for or no module given, no help asked).
int32_t ic_parse_command_line(hicgc context, icrg_parser_request *request, int32_t *needs_dialog);
// Parses, and on a display shows the command-line dialog when it is needed.
int32_t ic_parse_command_line_dialog(hicgc context, icrg_parser_request *request);
// Shows the command-line dialog and parses its words again: 0, 1 when they do not parse, 34
// when it was cancelled, 2 when it could not be shown.
int32_t ic_command_line_dialog(hicgc context, icrg_parser_request *request);
// A parameter list "error" with the help keyword set to yes and the reason keyword set to the
// message's text: 0, or 1 on any failure.
int32_t ic_error_parameter_list(hicgc context, uint32_t message, nnpm_list **out);

// ---- the about text (versions.cpp)
// The runtime's about text: its own line (name from the message), the call interface's banner,
// the server's banner while connected, the toolkit's, graphics', image library's and tools
// integration's lines, the common area's version and the core library's banner. 0, or 1 when the
// buffer is too small for any of it.
int32_t icvbaf_about_text(hicgc context, void *module, char *buffer, size_t size, uint32_t name_message,
                          int32_t with_banner, int32_t with_database, int32_t with_toolkit);
// The component lines of the about text, appended.
void icvba_about_lines(hicgc context, char *buffer, size_t size, size_t *length, int32_t with_toolkit);
