// Build step of elverash: compiles STANDARD and the built-in packages of the language
// environment and writes each unit as a C image under its export name (sdeb, two letters for
// the package, s or b), one file per image in the output folder, which the build then compiles
// into elverash. A package is compiled as a session compiles a unit of its library: its
// specification, named after the package and kept in the library, then its body; the
// specifications of every package are the units the semantic pass reads by name.
//
// Usage: package_image_writer SOURCE_FOLDER OUTPUT_FOLDER
#include "db.h"
#include "image_writing.h"
#include "table_columns.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

struct image {
    const char *export_name;
    const char *unit;
    const char *source;  // the file under the source folder, without ".qro"
    bool body;
};

// In the order of the specifications they need: a body follows its specification.
const image kImages[] = {
    {"sdebtss", "TOOL_SQL", "tool_sql", false},   {"sdebdds", "DDE", "dde", false},
    {"sdebdes", "ZQN_DE", "zqn_de", false},       {"sdebdeb", "ZQN_DE", "zqn_de_body", true},
    {"sdebens", "TOOL_ENV", "tool_env", false},   {"sdebffs", "ZQN_FFI", "zqn_ffi", false},
    {"sdebffb", "ZQN_FFI", "zqn_ffi_body", true}, {"sdebios", "TEXT_IO", "text_io", false},
    {"sdebiob", "TEXT_IO", "text_io_body", true}, {"sdeblis", "LIST", "list", false},
    {"sdebols", "OLE2", "ole2", false},           {"sdebops", "ZQN_PROF", "zqn_prof", false},
    {"sdebopb", "ZQN_PROF", "zqn_prof_body", true}, {"sdebsts", "STPROC", "stproc", false},
    {"sdebstb", "STPROC", "stproc_body", true},   {"sdebtes", "TOOL_ERR", "tool_err", false},
    {"sdebteb", "TOOL_ERR", "tool_err_body", true}, {"sdebtns", "ZQN_NLS", "zqn_nls", false},
    {"sdebtrs", "TOOL_RES", "tool_res", false},   {"sdebtrb", "TOOL_RES", "tool_res_body", true},
    {"sdebdbs", "DEBUG", "debug", false},
};

// The packages' specifications by name, for the semantic pass, and the connection whose
// dictionary views it describes.
std::map<std::string, std::string> specifications;
upi_logon_area dictionary{};

int32_t describe(runtime_session *s, const char *schema, const char *table, pci_column *columns, int32_t capacity)
{
    int32_t n = describe_dual(s, schema, table, columns, capacity);
    return n >= 0 ? n : describe_table_columns(&dictionary, schema, table, columns, capacity);
}

const char *specification_of(runtime_session *, const char *name)
{
    auto it = specifications.find(name);
    return it == specifications.end() ? nullptr : it->second.c_str();
}

int fail(const char *what, const char *detail)
{
    std::fprintf(stderr, "package_image_writer: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return fail("usage: package_image_writer SOURCE_FOLDER OUTPUT_FOLDER", nullptr);
    const std::string in = std::string(argv[1]) + "/", out = std::string(argv[2]) + "/";
    auto source = [&](const char *stem, bool *ok) { return read_whole_file((in + stem + ".qro").c_str(), ok); };
    bool ok = false;
    std::string standard_text = source("standard", &ok);
    if (!ok)
        return fail("cannot read", "standard.qro");
    std::string standard_body_text = source("standard_body", &ok);
    if (!ok)
        return fail("cannot read", "standard_body.qro");
    for (const image &i : kImages)
        if (!i.body && !(specifications[i.unit] = source(i.source, &ok), ok))
            return fail("cannot read", i.source);

    // The dictionary views are the stand-in's own, the same on every database it speaks; a
    // database made for the build describes them.
    const std::string database = out + "dictionary.db";
    std::remove(database.c_str());
    const std::string connect = "SYSTEM/x@sqlite:" + database;
    if (upilon(&dictionary, connect.c_str(), -1, "", 0, 0) != 0)
        return fail("cannot make", database.c_str());
    struct logoff {
        const std::string &path;
        ~logoff()
        {
            upilof(&dictionary);
            std::remove(path.c_str());
        }
    } end{database};

    image_writer_session writer;
    runtime_session *s = writer.session();
    writer.set_describe(describe);
    auto write = [&](library_unit *u, const char *export_name) {
        const std::string path = out + export_name + ".c";
        return u && writer.write_unit(u, path.c_str(), export_name, nullptr);
    };
    library_unit *standard = writer.compile_standard(standard_text);
    if (!write(standard, "sdebsds"))
        return fail("not written", "sdebsds");
    if (!write(writer.compile_standard_body(standard_body_text, standard), "sdebsdb"))
        return fail("not written", "sdebsdb");

    writer.set_unit_source(specification_of);
    for (const image &i : kImages) {
        const std::string text = i.body ? source(i.source, &ok) : specifications[i.unit];
        if (i.body && !ok)
            return fail("cannot read", i.source);
        library_unit *u = writer.compile(text, "[");
        if (!u)
            return fail("does not compile", i.source);
        // Named and kept in the library as a session keeps the packages it compiles.
        qro_guarded(s, 0, [&] {
            const auto length = static_cast<uint32_t>(std::strlen(i.unit) + 1);
            auto *name = static_cast<char *>(hepgro(s, &u->heap, length));
            std::memcpy(name, i.unit, length);
            u->name = static_cast<name_record *>(hepgro(s, &u->heap, sizeof(name_record)));
            *u->name = name_record{name, nullptr, nullptr, 0, static_cast<uint8_t>(i.body ? 3 : 1), 0};
            if (!u->parent)
                plpaia(s, plproo(s), u);
            return 0;
        });
        if (!write(u, i.export_name))
            return fail("not written", i.export_name);
    }
    return 0;
}
