// Build step of coldrave: compiles the STANDARD package's source with the compiler and writes
// the unit twice, as its unit file and as its C image, which the build then compiles into the
// data library. STANDARD goes through all three phases, so the unit written carries its code
// (the elaboration that numbers its exceptions), its constants and its entry points besides
// its tree and symbol table.
//
// Usage: standard_image_writer SOURCE C_IMAGE UNIT_FILE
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

int fail(const char *what, const char *detail)
{
    std::fprintf(stderr, "standard_image_writer: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
        return fail("usage: standard_image_writer SOURCE C_IMAGE UNIT_FILE", nullptr);
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
        return fail("cannot read", argv[1]);
    std::stringstream source;
    source << in.rdbuf();
    std::string text = source.str();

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
    host.ops.option = [](runtime_session *, void *) -> const char * { return ""; };
    host.ops.message = [](runtime_session *, void *, int32_t number, int32_t kind, int32_t line, int32_t,
                          const char *message) -> int32_t {
        std::fprintf(stderr, "standard.qro:%d: %d (%d) %s\n", line, number, kind, message);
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
            // The code stream and constant pool are byte parts, as the engine takes every part
            // of a C image to be; the unit file says so too, so both load as the same unit.
            standard->code.flags = static_cast<uint8_t>((standard->code.flags & ~PART_SIZE_MASK) | 1);
            standard->constants.flags = static_cast<uint8_t>((standard->constants.flags & ~PART_SIZE_MASK) | 1);
            scmado(s, standard->slot, standard->slot);
            return 0;
        });
        FILE *c_image = dllfopen(argv[2], "w");
        int32_t written = plipcf(s, nullptr, standard, c_image, COLDRAVE_STANDARD_TABLE, 5 | PLIPCF_TREE);
        if (c_image)
            std::fclose(c_image);
        uint8_t *image = nullptr;
        uint32_t length = 0;
        if (written == 0 && pliget(s, standard, 2, &image, &length) == 0) {
            pss_file_buffer out{image, length, length};
            FILE *unit_file = dllfopen(argv[3], "wb");
            if (unit_file && psswrf(s, unit_file, &out) == 0)
                status = 0;
        }
        pmpfre(s, image, 0, 0);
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
