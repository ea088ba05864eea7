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
// A handed copy of the text into *text: 0, or 1008 with message 2641 when there is no memory.
int32_t hand_out(const std::string &value, char **text, char **message);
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
// Replaces the file's contents with the bytes, whole or not at all; false on any failure.
bool write_whole(const std::string &path, const std::string &text);

// The save of a profile file read at `time`: nothing to do for an unchanged one, 1007 with message
// 2689 when another program changed or removed it since (unless forced), else the text written
// whole and its new time kept; 1007 with io_message when it cannot be read or written. 0 once
// the file holds the text (*wrote set) or nothing had to be written.
int32_t save_profile(const std::string &path, bool changed, bool force, FileTime *time, const std::string &text,
                     uint32_t io_message, bool *wrote, char **message);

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

namespace pendrax_model {

// The four parts of a path in the back end's form, for the lexer and the stream open.
struct PathParts {
    std::string drive, directory, name, extension;
};
PathParts split_path(const std::string &path);

// A file of table rows read through the script lexer (product and registration files): the
// lexer with its own namespace (57 buckets) and symbol table (7), which own the names read and,
// for registration files, the registrations bound under them.
struct TableFile {
    yvmmctx *context;
    yvsytable *atoms = nullptr;
    yvnsspace *names = nullptr;
    yvlxlexer *lexer = nullptr;
    std::string path;
    PathParts parts;
    FileTime time;
    uint16_t changed = 0;
    bool unread_rows = false;  // reading stopped at a row the reader refused

    TableFile(yvmmctx *owner, const std::string &local);
    ~TableFile();
    TableFile(const TableFile &) = delete;
    TableFile &operator=(const TableFile &) = delete;
    // Opens the lexer; a file that is not there is made empty first, one that is there but
    // cannot be read is left alone and the open fails.
    bool open();
    // Reads rows with `read` until it answers none and hands each to `keep`; notes whether
    // the reading stopped before the end.
    template <class Read, class Keep>
    void read_rows(Read read, Keep keep)
    {
        for (;;) {
            yvlxpm(context, lexer);
            void *row = read();
            if (!row) {
                yvlxrw(context, lexer);
                unread_rows = !yvtieo(context, yvlxgt(context, lexer));
                return;
            }
            yvlxrm(context, lexer);
            keep(row);
        }
    }
    // Writes the file through a stream of the back end: 0 or the first failing status.
    template <class Write>
    int32_t rewrite(Write write)
    {
        yvflstream *stream = nullptr;
        int32_t status = yvflow(&stream, parts.drive.c_str(), parts.directory.c_str(), parts.name.c_str(),
                                parts.extension.c_str());
        if (!status)
            status = write(stream);
        if (stream) {
            int32_t closed = yvflcl(stream);
            if (!status)
                status = closed;
        }
        return status;
    }
};

// The text of a name variable, "" for none.
std::string variable_text(yvmmctx *context, void *variable);

}  // namespace pendrax_model
