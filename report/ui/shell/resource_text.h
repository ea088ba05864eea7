// The text form of the runner's user-interface resource file, from which the build makes the
// file: resources of a name and a type, each a list of node lines written with the resource
// manager's own path words.
//
//   # a comment
//   resource ymbf_dflt Fonts
//     face string "Liberation Sans"
//     size u4 1000
//   end
//
// A line is PATH KIND [VALUE]; KIND is list, plain, string (a quoted text, \" and \\ escaped),
// text (the same as a toolkit string in the default character set, as menu labels are read),
// s4, u2, u4, uw or bool (a decimal number). "views.@tail plain" appends an element to the list
// "views" and "views.@last.name" reaches it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "rem.h"

namespace shell {

// Reads the text and writes each resource into the file; 0, or the number of the first line
// that could not be read or written, with its reason in `error`.
int32_t resource_text_build(ut_context *ctx, rem_resource_file *file, const char *text, size_t length,
                            std::string *error);

}  // namespace shell
