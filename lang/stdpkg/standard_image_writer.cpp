// Build step of coldrave: compiles the STANDARD package's specification and body with the
// compiler and writes each unit twice, as its unit file and as its C image, which the build
// then compiles into the data library. Both go through all three phases, so each unit written
// carries its code, its constants and its entry points besides its tree and symbol table.
//
// Usage: standard_image_writer SOURCE C_IMAGE UNIT_FILE BODY_SOURCE BODY_C_IMAGE BODY_UNIT_FILE
#include "coldrave.h"
#include "image_writing.h"

#include <cstdio>
#include <string>

namespace {

int fail(const char *what, const char *detail)
{
    std::fprintf(stderr, "standard_image_writer: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 7)
        return fail("usage: standard_image_writer SOURCE C_IMAGE UNIT_FILE BODY_SOURCE BODY_C_IMAGE BODY_UNIT_FILE",
                    nullptr);
    bool ok = false;
    std::string text = read_whole_file(argv[1], &ok);
    if (!ok)
        return fail("cannot read", argv[1]);
    std::string body_text = read_whole_file(argv[4], &ok);
    if (!ok)
        return fail("cannot read", argv[4]);

    image_writer_session writer;
    library_unit *standard = writer.compile_standard(text);
    if (!standard || !writer.write_unit(standard, argv[2], COLDRAVE_SPECIFICATION, argv[3]))
        return fail("STANDARD was not written", nullptr);
    library_unit *body = writer.compile_standard_body(body_text, standard);
    if (!body)
        return fail("STANDARD's body was not written", nullptr);
    if (!writer.write_unit(body, argv[5], COLDRAVE_BODY, argv[6]))
        return fail("STANDARD's body was not written", nullptr);
    return 0;
}
