// Build step of coldrave: compiles the STANDARD package's specification and body with the
// compiler and writes each unit twice, as its unit file and as its C image, which the build
// then compiles into the data library. Both go through all three phases, so each unit written
// carries its code, its constants and its entry points besides its tree and symbol table.
// Beside them it writes, as C data, what analysing STANDARD's finished tree leaves, which a
// process whose sessions load STANDARD from the image takes instead of analysing STANDARD.
//
// Usage: standard_image_writer SOURCE C_IMAGE UNIT_FILE BODY_SOURCE BODY_C_IMAGE BODY_UNIT_FILE
//        RECORDS_C
#include "coldrave.h"
#include "image_writing.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

int fail(const char *what, const char *detail)
{
    std::fprintf(stderr, "standard_image_writer: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
    return 1;
}

// The bytes as the C array `name` with its size, both exported from the data library.
bool write_records(const char *path, const std::vector<uint8_t> &bytes)
{
    FILE *out = std::fopen(path, "w");
    if (!out)
        return false;
    std::fprintf(out, "/* What analysing STANDARD's tree leaves, made by the compiler with its image. */\n"
                      "#include <stddef.h>\n\n"
                      "__attribute__((visibility(\"default\"))) const unsigned char %s[] = {",
                 COLDRAVE_RECORDS);
    for (size_t i = 0; i < bytes.size(); ++i)
        std::fprintf(out, "%s%u,", i % 20 ? "" : "\n", bytes[i]);
    std::fprintf(out, "\n};\n__attribute__((visibility(\"default\"))) const size_t %s_size = %zu;\n",
                 COLDRAVE_RECORDS, bytes.size());
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 8)
        return fail("usage: standard_image_writer SOURCE C_IMAGE UNIT_FILE BODY_SOURCE BODY_C_IMAGE BODY_UNIT_FILE "
                    "RECORDS_C",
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
    // Made before the body's compile, which may write on STANDARD's tree where the body answers
    // its declarations: the image holds the tree as it is now.
    std::vector<uint8_t> records;
    if (pci_standard_records(writer.session(), &records) != 0 || !write_records(argv[7], records))
        return fail("STANDARD's analysis was not written", nullptr);
    library_unit *body = writer.compile_standard_body(body_text, standard);
    if (!body)
        return fail("STANDARD's body was not written", nullptr);
    if (!writer.write_unit(body, argv[5], COLDRAVE_BODY, argv[6]))
        return fail("STANDARD's body was not written", nullptr);
    return 0;
}
