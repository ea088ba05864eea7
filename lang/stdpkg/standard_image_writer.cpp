// Build step of coldrave: compiles the STANDARD package's specification and body with the
// compiler and writes each unit twice, as its unit file and as its C image, which the build
// then compiles into the data library. Both go through all three phases, so each unit written
// carries its code, its constants and its entry points besides its tree and symbol table.
//
// Usage: standard_image_writer SOURCE C_IMAGE UNIT_FILE BODY_SOURCE BODY_C_IMAGE BODY_UNIT_FILE
#include "coldrave.h"
#include "langsupport.h"
#include "lurvick.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Host {
    pci_host_record record{};
    system_operations_table ops{};
};

int32_t read_text(runtime_session *s, void *)
{
    auto *record = static_cast<pci_host_record *>(const_cast<void *>(s->host_record));
    const char *&p = record->source_position;
    if (!p || !*p)
        return -1;
    return static_cast<uint8_t>(*p++);
}

// The body's statements ask the database through DUAL, whose one column the build knows
// without a database.
int32_t describe_dual(runtime_session *, const char *schema, const char *table, pci_column *columns, int32_t capacity)
{
    if ((schema && *schema && std::strcmp(schema, "SYS") != 0) || std::strcmp(table, "DUAL") != 0)
        return -1;
    if (capacity < 1)
        return 0;
    columns[0] = pci_column{"DUMMY", 1, 1, 0, 0};
    return 1;
}

std::string read_file(const char *path, bool *ok)
{
    std::ifstream in(path, std::ios::binary);
    *ok = static_cast<bool>(in);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes a compiled unit as its C image under the table name and as its unit file.
bool write_unit(runtime_session *s, library_unit *u, const char *c_path, const char *table, const char *unit_path)
{
    qro_guarded(s, 0, [&] {
        // The code stream and constant pool are byte parts, as the engine takes every part of
        // a C image to be; the unit file says so too, so both load as the same unit.
        u->code.flags = static_cast<uint8_t>((u->code.flags & ~PART_SIZE_MASK) | 1);
        u->constants.flags = static_cast<uint8_t>((u->constants.flags & ~PART_SIZE_MASK) | 1);
        return 0;
    });
    FILE *c_image = dllfopen(c_path, "w");
    int32_t written = plipcf(s, nullptr, u, c_image, table, 5 | PLIPCF_TREE);
    if (c_image)
        std::fclose(c_image);
    uint8_t *image = nullptr;
    uint32_t length = 0;
    bool ok = false;
    if (written == 0 && pliget(s, u, 2, &image, &length) == 0) {
        pss_file_buffer out{image, length, length};
        FILE *unit_file = dllfopen(unit_path, "wb");
        ok = unit_file && psswrf(s, unit_file, &out) == 0;
    }
    pmpfre(s, image, 0, 0);
    return ok;
}

const char *options = "";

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
    std::string text = read_file(argv[1], &ok);
    if (!ok)
        return fail("cannot read", argv[1]);
    std::string body_text = read_file(argv[4], &ok);
    if (!ok)
        return fail("cannot read", argv[4]);

    Host host;
    host.ops.allocate = [](runtime_session *, void *, uint32_t length, int32_t, int32_t) -> void * {
        return std::calloc(1, length ? length : 1);
    };
    host.ops.free = [](runtime_session *, void *, void *p, uint32_t, int32_t, int32_t) -> int32_t {
        std::free(p);
        return 0;
    };
    host.ops.reallocate = [](runtime_session *, void *, void *p, uint32_t, uint32_t length, int32_t,
                             int32_t) -> void * { return std::realloc(p, length); };
    host.ops.option = [](runtime_session *, void *) -> const char * { return options; };
    host.ops.source_reader = read_text;
    host.ops.message = [](runtime_session *, void *, int32_t number, int32_t kind, int32_t line, int32_t,
                          const char *message) -> int32_t {
        std::fprintf(stderr, "STANDARD:%d: %d (%d) %s\n", line, number, kind, message);
        return 0;
    };
    session_globals globals{};
    unit_table units{};
    runtime_session session{};
    runtime_session *s = &session;
    session.globals = &globals;
    session.units = &units;
    session.host = &host;
    session.interface_version = 10036;
    globals.ops = &host.ops;
    globals.alloc_tag = 2;
    host.record.source_position = text.c_str();
    host.record.describe_table = describe_dual;
    session.host_record = &host.record;
    std::vector<unsigned char> env_storage(ls_env_size());
    auto *env = reinterpret_cast<ls_env *>(env_storage.data());
    if (ls_env_init(env, "AMERICAN_AMERICA.US7ASCII") == 0) {
        session.language_env = env;
        session.language = ls_env_default_handle(env);
    }

    int status = 1;
    library_unit *standard = nullptr;
    qro_guarded(s, 0, [&] {
        qrosci(s);
        qropci(s);
        return 0;
    });
    uint32_t root = 0;
    if (plssyn(s, &root, 0, read_text) >= 0 && root) {
        standard = qro_unit(s, static_cast<int32_t>(root >> 16));
        standard->root = root;
    }
    if (standard) {
        // Named STANDARD in slot 1, the unit is the session's STANDARD: the semantic phase
        // analyses it as such, and the code phase lays out its exceptions and entry points.
        bool compiled = qro_guarded(s, false, [&] {
            standard->name = static_cast<name_record *>(hepgro(s, &standard->heap, sizeof(name_record)));
            *standard->name = {scmfst[13], scmfst[11], scmfst[12], 0, 2, 0};
            return pcisem(s, standard) == 0 && pcicog(s, standard) == 0;
        });
        if (!compiled || standard->slot != 1)
            standard = nullptr;
    }
    if (standard) {
        qro_guarded(s, 0, [&] {
            standard->kind = UNIT_SPEC;
            standard->state = UNIT_LOADED;
            scmado(s, standard->slot, standard->slot);
            return 0;
        });
        if (write_unit(s, standard, argv[2], COLDRAVE_SPECIFICATION, argv[3]))
            status = 0;
    }
    if (status == 0) {
        // The body is compiled as the standard package's ("S"): its specification is the
        // STANDARD in slot 1; its subprogram bodies stand in its declarations ("["), and its
        // QRO_INTEGER arguments earn no notices ("}").
        status = 1;
        options = "S[}";
        host.record.source_position = body_text.c_str();
        library_unit *body = pcicmp(s, nullptr, 0);
        options = "";
        if (body) {
            qro_guarded(s, 0, [&] {
                body->name = static_cast<name_record *>(hepgro(s, &body->heap, sizeof(name_record)));
                *body->name = {scmfst[13], scmfst[11], scmfst[12], 0, 3, 0};
                body->kind = UNIT_BODY;
                body->state = UNIT_LOADED;
                body->spec_slot = standard->slot;
                return 0;
            });
            if (write_unit(s, body, argv[5], COLDRAVE_BODY, argv[6]))
                status = 0;
        }
    }
    qro_guarded(s, 0, [&] {
        pcm_free_instances(s);
        qro_free_units(s);
        return 0;
    });
    pcm_close_messages(s);
    if (session.language_env)
        ls_env_end(session.language_env);
    return status == 0 ? 0 : fail("STANDARD was not written", nullptr);
}
