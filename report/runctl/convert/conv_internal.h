// Helpers the conversion engine's files share.
#pragma once

#include <string>

#include "conv.h"

// Splits a file name (at most CONV_NAME_MAX - 1 bytes) into directory, base and extension.
bool conv_split_file_name(const char *name, std::string &directory, std::string &base, std::string &extension);
// Whether a file exists; the not-found code the test leaves on the common-area stack is popped.
bool conv_file_exists(run_context *rc, const char *name);
// A copy of a text in upper case by the run's language.
std::string conv_upper(run_context *rc, const char *text);
// The overwrite answer applied to a destination that exists.
int32_t conv_apply_overwrite(run_context *rc, char **destination, int32_t kind, int32_t overwrite,
                             conv_question_fn question);
