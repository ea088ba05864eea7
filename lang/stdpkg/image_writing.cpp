// The compile host of the image writers (image_writing.h): the session set-up and STANDARD's
// compile that both the STANDARD writer and the package writer start from, and the writing
// of a unit as C image and unit file.
#include "image_writing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

struct image_writer_session::host {
    pci_host_record record{};
    system_operations_table ops{};
    const char *options = "";
};

namespace {

int32_t read_text(runtime_session *s, void *)
{
    auto *record = static_cast<pci_host_record *>(const_cast<void *>(s->host_record));
    const char *&p = record->source_position;
    if (!p || !*p)
        return -1;
    return static_cast<uint8_t>(*p++);
}

}  // namespace

int32_t describe_dual(runtime_session *, const char *schema, const char *table, pci_column *columns, int32_t capacity)
{
    if ((schema && *schema && std::strcmp(schema, "SYS") != 0) || std::strcmp(table, "DUAL") != 0)
        return -1;
    if (capacity < 1)
        return 0;
    columns[0] = pci_column{"DUMMY", 1, 1, 0, 0};
    return 1;
}

std::string read_whole_file(const char *path, bool *ok)
{
    std::ifstream in(path, std::ios::binary);
    *ok = static_cast<bool>(in);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

image_writer_session::image_writer_session() : host_(new host)
{
    system_operations_table &ops = host_->ops;
    ops.allocate = [](runtime_session *, void *, uint32_t length, int32_t, int32_t) -> void * {
        return std::calloc(1, length ? length : 1);
    };
    ops.free = [](runtime_session *, void *, void *p, uint32_t, int32_t, int32_t) -> int32_t {
        std::free(p);
        return 0;
    };
    ops.reallocate = [](runtime_session *, void *, void *p, uint32_t, uint32_t length, int32_t, int32_t) -> void * {
        return std::realloc(p, length);
    };
    ops.option = [](runtime_session *, void *h) -> const char * { return static_cast<host *>(h)->options; };
    ops.source_reader = read_text;
    ops.message = [](runtime_session *, void *, int32_t number, int32_t kind, int32_t line, int32_t,
                     const char *message) -> int32_t {
        // Notices (kind 1) are the compiler's advice, which the sources take knowingly.
        if (kind != 1)
            std::fprintf(stderr, "line %d: %d (%d) %s\n", line, number, kind, message);
        return 0;
    };
    session_.globals = &globals_;
    session_.units = &units_;
    session_.host = host_;
    session_.interface_version = 10036;
    globals_.ops = &ops;
    globals_.alloc_tag = 2;
    host_->record.describe_table = describe_dual;
    session_.host_record = &host_->record;
    env_storage_.resize(ls_env_size());
    auto *env = reinterpret_cast<ls_env *>(env_storage_.data());
    if (ls_env_init(env, "AMERICAN_AMERICA.US7ASCII") == 0) {
        session_.language_env = env;
        session_.language = ls_env_default_handle(env);
    }
    qro_guarded(&session_, 0, [&] {
        qrosci(&session_);
        qropci(&session_);
        return 0;
    });
}

image_writer_session::~image_writer_session()
{
    runtime_session *s = &session_;
    qro_guarded(s, 0, [&] {
        pcm_free_instances(s);
        qro_free_units(s);
        return 0;
    });
    pcm_close_messages(s);
    if (session_.language_env)
        ls_env_end(session_.language_env);
    delete host_;
}

void image_writer_session::set_describe(int32_t (*describe)(runtime_session *, const char *, const char *,
                                                            pci_column *, int32_t))
{
    host_->record.describe_table = describe;
}

void image_writer_session::set_unit_source(const char *(*source)(runtime_session *, const char *))
{
    host_->record.unit_source = source;
}

library_unit *image_writer_session::compile_standard(const std::string &text)
{
    runtime_session *s = &session_;
    host_->record.source_position = text.c_str();
    library_unit *standard = nullptr;
    uint32_t root = 0;
    if (plssyn(s, &root, 0, read_text) >= 0 && root) {
        standard = qro_unit(s, static_cast<int32_t>(root >> 16));
        standard->root = root;
    }
    if (!standard)
        return nullptr;
    // Named STANDARD in slot 1, the unit is the session's STANDARD: the semantic phase analyses
    // it as such, and the code phase lays out its exceptions and entry points.
    bool compiled = qro_guarded(s, false, [&] {
        standard->name = static_cast<name_record *>(hepgro(s, &standard->heap, sizeof(name_record)));
        *standard->name = {scmfst[13], scmfst[11], scmfst[12], 0, 2, 0};
        return pcisem(s, standard) == 0 && pcicog(s, standard) == 0;
    });
    if (!compiled || standard->slot != 1)
        return nullptr;
    qro_guarded(s, 0, [&] {
        standard->kind = UNIT_SPEC;
        standard->state = UNIT_LOADED;
        scmado(s, standard->slot, standard->slot);
        return 0;
    });
    return standard;
}

library_unit *image_writer_session::compile(const std::string &text, const char *options)
{
    host_->options = options;
    host_->record.source_position = text.c_str();
    library_unit *u = pcicmp(&session_, nullptr, 0);
    host_->options = "";
    return u;
}

library_unit *image_writer_session::compile_standard_body(const std::string &text, library_unit *standard)
{
    // Compiled as the standard package's ("S"): its specification is the STANDARD in slot 1;
    // its subprogram bodies stand in its declarations ("["), and its QRO_INTEGER arguments
    // earn no notices ("}").
    runtime_session *s = &session_;
    library_unit *body = compile(text, "S[}");
    if (!body)
        return nullptr;
    qro_guarded(s, 0, [&] {
        body->name = static_cast<name_record *>(hepgro(s, &body->heap, sizeof(name_record)));
        *body->name = {scmfst[13], scmfst[11], scmfst[12], 0, 3, 0};
        body->kind = UNIT_BODY;
        body->state = UNIT_LOADED;
        body->spec_slot = standard->slot;
        return 0;
    });
    return body;
}

bool image_writer_session::write_unit(library_unit *u, const char *c_path, const char *table, const char *unit_path)
{
    runtime_session *s = &session_;
    qro_guarded(s, 0, [&] {
        // The code stream and constant pool are byte parts, as the engine takes every part of
        // a C image to be; the unit file says so too, so both load as the same unit.
        u->code.flags = static_cast<uint8_t>((u->code.flags & ~PART_SIZE_MASK) | 1);
        u->constants.flags = static_cast<uint8_t>((u->constants.flags & ~PART_SIZE_MASK) | 1);
        return 0;
    });
    FILE *c_image = dllfopen(c_path, "w");
    int32_t written = plipcf(s, nullptr, u, c_image, table, 5 | PLIPCF_TREE);
    if (c_image && std::fclose(c_image) != 0)
        written = 1;
    if (written != 0)
        return false;
    if (!unit_path)
        return true;
    uint8_t *image = nullptr;
    uint32_t length = 0;
    bool ok = false;
    if (pliget(s, u, 2, &image, &length) == 0) {
        pss_file_buffer out{image, length, length};
        FILE *unit_file = dllfopen(unit_path, "wb");
        ok = unit_file && psswrf(s, unit_file, &out) == 0;
    }
    pmpfre(s, image, 0, 0);
    return ok;
}
