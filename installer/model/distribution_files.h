// What the distribution-file operations share: the module's context and message handle, the
// message out-parameter, the file-time check that guards every save, and the copies handed to
// callers. Internal to the model library.
#pragma once

#include "pendrax_model.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace pendrax_model {

// The module's interpreter context, none before yvdxin.
yvmmctx *module_context();

// Puts a new copy of installer message `number` into *message (none when the message file is
// not available); a null `message` is left alone.
void say(char **message, uint32_t number);

// A block of yvsdgm holding a copy of the text; none when memory runs out.
char *handed_copy(const std::string &text);
// An array of handed copies; *array none and true for an empty list.
bool handed_array(const std::vector<std::string> &texts, char ***array);

// The file's last-write time to the nanosecond; false when it cannot be read.
struct FileTime {
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    bool operator==(const FileTime &other) const = default;
};
bool file_time(const std::string &path, FileTime *time);

// Whether a path names something that exists, and whether it is a file we may open for reading.
bool exists(const std::string &path);

// The file's bytes; false when it cannot be read.
bool read_whole(const std::string &path, std::string *text);
// Writes the bytes in place of the file's contents; false on any failure.
bool write_whole(const std::string &path, const std::string &text);

// ASCII-case-blind whole-text equality, the comparison of every name in these files.
bool same_name(const std::string &first, const std::string &second);

// The path with '\' read as '/', as every path the operations are given.
std::string local_path(const char *path);

}  // namespace pendrax_model

#include <new>

namespace pendrax_model {

// Runs an operation with memory exhaustion turned into message 2641 and the given result, so
// that no exception leaves the library.
template <class Result, class Operation>
Result guarded(char **message, Result failure, Operation operation)
{
    try {
        return operation();
    } catch (const std::bad_alloc &) {
        say(message, 2641);
        return failure;
    }
}

}  // namespace pendrax_model
