// The build-time compile host that the image writers share: a runtime session of its own with
// STANDARD compiled into slot 1 from its source, a compile of further units from their text,
// and the writing of a compiled unit as its C image (plipcf) and, when asked, its unit file.
#pragma once

#include "langsupport.h"
#include "lurvick.h"

#include <string>
#include <vector>

class image_writer_session {
public:
    image_writer_session();
    ~image_writer_session();
    image_writer_session(const image_writer_session &) = delete;
    image_writer_session &operator=(const image_writer_session &) = delete;

    runtime_session *session() { return &session_; }
    // STANDARD from its text, named STANDARD in slot 1 with all three phases run; null on failure.
    library_unit *compile_standard(const std::string &text);
    // STANDARD's body from its text, compiled as the standard package's body and named so.
    library_unit *compile_standard_body(const std::string &text, library_unit *standard);
    // A further unit from its text with the options the compile sees ("S[}" for STANDARD's body,
    // "[" for a package of the library); null on failure.
    library_unit *compile(const std::string &text, const char *options);
    // The tables the semantic pass describes and the units whose source it reads.
    void set_describe(int32_t (*describe)(runtime_session *, const char *, const char *, pci_column *, int32_t));
    void set_unit_source(const char *(*source)(runtime_session *, const char *));
    // Writes the unit as its C image under the exported table name, and as its unit file when a
    // path is given; false when either cannot be written.
    bool write_unit(library_unit *u, const char *c_path, const char *table, const char *unit_path);

private:
    struct host;
    host *host_;
    session_globals globals_{};
    unit_table units_{};
    runtime_session session_{};
    std::vector<unsigned char> env_storage_;
};

// The whole text of a file; ok says whether it could be read.
std::string read_whole_file(const char *path, bool *ok);
// The columns of SYS.DUAL, the one table STANDARD's body reads.
int32_t describe_dual(runtime_session *, const char *schema, const char *table, pci_column *columns,
                      int32_t capacity);
