// Built with the program: compiles the built-in packages' sources with the engine the program
// runs and writes each unit's tree as a unit image in C++ data, which the program carries so
// that it needs no database to compile a unit against them.
//   orvesk_images OUT.cpp (NAME KIND SOURCE-NAME IMAGE-NAME FILE|-)...
#include "orvesk.h"

#include <fstream>
#include <sstream>

// Turns groups of five arguments into one generated C++ source. A group that names a file is
// compiled in the engine, and its written form becomes a byte array with a table row pointing at
// it; the rows together form the table that swr_builtins returns. The engine is started without
// built-ins and compiles the dictionary table before the first group. All text is gathered in
// memory and OUT.cpp is opened only after the last group has succeeded, so a failed compile leaves
// an earlier output as it was.
int main(int argc, char **argv)
{
    // Two entries come before the groups, so argc 7 is one package and 12 is two, while 8 is
    // refused because 6 % 5 is 1.
    if (argc < 2 || (argc - 2) % 5 != 0) {
        std::fprintf(stderr, "usage: orvesk_images OUT.cpp (NAME KIND SOURCE-NAME IMAGE-NAME FILE|-)...\n");
        return 2;
    }
    swr_program &p = swr_the_program();
    if (const int code = swr_start(p, nullptr, 0))
        return code;
    psi_engine_context *ectx = &p.ectx;
    if (!swr_compile_dictionary(p)) {
        std::fprintf(stderr, "orvesk_images: the dictionary table does not compile\n%s\n", swr_kernel_text(p).c_str());
        return 1;
    }
    std::ostringstream data, rows;
    for (int a = 2; a < argc; a += 5) {
        const char *name = argv[a], *source_name = argv[a + 2], *image = argv[a + 3], *file = argv[a + 4];
        const int kind = std::atoi(argv[a + 1]);
        // A dash means there is no source to compile: the row gets nullptr where the others point
        // at an image.
        if (std::string(file) == "-") {
            rows << "    {\"" << name << "\", " << kind << ", \"" << source_name << "\", nullptr},\n";
            continue;
        }
        std::ifstream in(file);
        std::stringstream all;
        all << in.rdbuf();
        const std::string text = all.str();
        // A file that does not open leaves the text empty too, so a missing file and an empty one
        // both stop here.
        if (text.empty()) {
            std::fprintf(stderr, "orvesk_images: cannot read %s\n", file);
            return 1;
        }
        pl_library_unit *unit = nullptr;
        // The result code is not needed: if the allocation fails, unit stays null and the test
        // below reports it.
        kge_protected(&p.kctx, [&] {
            unit = pkalu(ectx, nullptr);
            unit->name = const_cast<char *>(name);
            unit->owner = const_cast<char *>("SYS");
        }, [](int) {});
        if (!unit || pci_analyse(ectx, unit, text.data(), static_cast<uint32_t>(text.size())) != 0) {
            std::fprintf(stderr, "orvesk_images: %s does not compile\n%s\n", file, swr_kernel_text(p).c_str());
            return 1;
        }
        std::string bytes;
        if (kge_protected(&p.kctx, [&] {
                bam_buffer out{};
                bamini(ectx, LIS_SESSION_HEAP, &out);
                pkwbf(ectx, &out, unit, 1u << PK_SET_DIANA);
                bytes.assign(reinterpret_cast<const char *>(out.start), out.cursor - out.start);
                // Given back, so that the session ends with its heap empty and dumps nothing.
                kghfrf(&p.kctx, ectx->session_heap, out.start, "BAMIMA: bamini");
            }, [](int) {}) != 0) {
            std::fprintf(stderr, "orvesk_images: %s: %s\n", file, swr_kernel_text(p).c_str());
            return 1;
        }
        data << "const unsigned char " << image << "_bytes[] = {";
        // The inner cast keeps a byte such as 0xFF at 255 instead of -1, and the outer one makes
        // the stream print a number, not a character.
        for (size_t i = 0; i < bytes.size(); ++i)
            data << (i % 24 == 0 ? "\n    " : "") << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ",";
        data << "\n};\nconst pk_builtin_image " << image << "{" << image << "_bytes, " << bytes.size() << "};\n";
        rows << "    {\"" << name << "\", " << kind << ", \"" << source_name << "\", &" << image << "},\n";
    }
    std::ofstream out(argv[1]);
    out << "// Made by orvesk_images from the built-in packages' sources; not edited by hand.\n"
           "#include \"orvesk.h\"\n\nnamespace {\n"
        << data.str() << "const swr_builtin rows[] = {\n" << rows.str()
        << "};\n} // namespace\n\nconst swr_builtin *swr_builtins(size_t *count)\n{\n"
           "    *count = sizeof rows / sizeof rows[0];\n    return rows;\n}\n";
    swr_close_down(p);
    return out ? 0 : 1;
}
