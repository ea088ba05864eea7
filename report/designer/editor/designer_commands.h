// The designer program's part of the shell: its editor maker for Data Model, Layout and
// Parameter Form (306 to 308) and its own handling of New Report (150), Close (102), Close
// All (32779), Run (114) and the editors' commit before Save and Save As (103, 104).
#pragma once

#include <stdint.h>

struct run_context;
struct shell_document_record;

// 1 when the editor of the command opened.
int32_t designer_editor_opener(run_context *rc, shell_document_record *document, int32_t command);
// 1 when the command was carried out here, 0 when the shell goes on with it.
int32_t designer_command_handler(run_context *rc, int32_t command, void *argument);
// Command 308: the default form for a report without one, then its display; 0 or an error.
int32_t editor_open_parameter_form(run_context *rc, shell_document_record *document);
