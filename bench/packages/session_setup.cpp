// A report run's language-session set-up, built twice: over elverash, which loads the built-in
// packages from the images compiled into it, and over a copy of elverash built without the
// images, which compiles the packages' sources into the session as the library did before
// (the benchmark's peer). Each copy is a module of its own that the benchmark loads, so that
// the two libraries of one set of names never meet.
//
// Entry point: session_setup (0 when every step worked).
#include "dep.h"

#include <cstdint>

namespace {

// The images the report programs register, in their order; the source-compiling copy exports
// none, so its host registers tagged blocks in their place, as the report programs did.
const char kTag[] = "image";
#ifdef SETUP_WITH_IMAGES
#define IMAGE(name) static_cast<const void *>(name)
#else
#define IMAGE(name) static_cast<const void *>(kTag)
#endif

struct registration {
    const char *name;
    uint32_t kind;
    const void *image;
};

const registration kRegistrations[] = {
    {"STANDARD", DEP_KIND_PACKAGE_BODY, IMAGE(sdebsdb)}, {"DEBUG", DEP_KIND_PACKAGE_SPEC, IMAGE(sdebdbs)},
    {"LIST", DEP_KIND_PACKAGE_SPEC, IMAGE(sdeblis)},     {"STPROC", DEP_KIND_PACKAGE_SPEC, IMAGE(sdebsts)},
    {"STPROC", DEP_KIND_PACKAGE_BODY, IMAGE(sdebstb)},   {"TOOL_ERR", DEP_KIND_PACKAGE_SPEC, IMAGE(sdebtes)},
    {"TOOL_RES", DEP_KIND_PACKAGE_SPEC, IMAGE(sdebtrs)}, {"TOOL_RES", DEP_KIND_PACKAGE_BODY, IMAGE(sdebtrb)},
    {"TOOL_ENV", DEP_KIND_PACKAGE_SPEC, IMAGE(sdebens)}, {"TEXT_IO", DEP_KIND_PACKAGE_SPEC, IMAGE(sdebios)},
    {"TEXT_IO", DEP_KIND_PACKAGE_BODY, IMAGE(sdebiob)},  {"ZQN_NLS", DEP_KIND_PACKAGE_SPEC, IMAGE(sdebtns)},
    {"ZQN_PROF", DEP_KIND_PACKAGE_SPEC, IMAGE(sdebops)}, {"ZQN_PROF", DEP_KIND_PACKAGE_BODY, IMAGE(sdebopb)},
    {"ZQN_DE", DEP_KIND_PACKAGE_SPEC, IMAGE(sdebdes)},   {"ZQN_DE", DEP_KIND_PACKAGE_BODY, IMAGE(sdebdeb)},
    {"ZQN_FFI", DEP_KIND_PACKAGE_SPEC, IMAGE(sdebffs)},  {"ZQN_FFI", DEP_KIND_PACKAGE_BODY, IMAGE(sdebffb)},
    {"DDE", DEP_KIND_PACKAGE_SPEC, IMAGE(sdebdds)},      {"OLE2", DEP_KIND_PACKAGE_SPEC, IMAGE(sdebols)},
};

int32_t (*const kInterfaceTables[])(dep_session *) = {
    deddbregistericds, dedliregistericds, dedstregistericds, dedteregistericds, dedtrregistericds,
    dedenregistericds, dedtnregistericds, dedioregistericds, dedderegistericds, dedopregistericds,
    dedffregistericds, sdeddregistericds, sdeoleregistericds, dedtsregistericds,
};

// The run's first calls of the packages.
const char kFirstCalls[] = "PROCEDURE first_calls IS\n"
                           "  f TEXT_IO.FILE_TYPE;\n"
                           "  l LIST.LISTOFCHAR;\n"
                           "BEGIN\n"
                           "  f := TEXT_IO.FOPEN('/dev/null', 'w');\n"
                           "  TEXT_IO.PUT_LINE(f, 'first line');\n"
                           "  TEXT_IO.FCLOSE(f);\n"
                           "  l := LIST.MAKE;\n"
                           "  LIST.APPENDITEM(l, 'first item');\n"
                           "  LIST.DESTROY(l);\n"
                           "END;\n";

int run_first_calls(ca_context *c, dep_session *session)
{
    deppu_request u{};
    u.mask1 = 0x1;
    u.main_text = const_cast<char *>(kFirstCalls);
    u.main_length = sizeof kFirstCalls - 1;
    dep_progunit *unit = deppucreate(c, session, &u);
    if (!unit || deppucompile(c, unit))
        return 1;
    dep_execution *e = depxccreate(c, session, nullptr);
    int failed = !e || depxcinit(c, e, unit) != 0 || depxcrun(c, e) != 0;
    if (e) {
        depxc_request got{};
        got.mask = 0x200;
        depxcget(c, e, &got);
        failed = failed || got.exception != 0;
        depxcdestroy(c, e);
    }
    return failed;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int session_setup()
{
    ca_context *c = caxcreate(nullptr);
    if (!c)
        return 1;
    const depbu_descriptor standard{0x2D, "STANDARD", 0, DEP_KIND_PACKAGE_SPEC, IMAGE(sdebsds), 0, 1, 0};
    depcx_request r{};
    r.mask0 = 0x4;
    r.builtins = &standard;
    r.builtin_count = 1;
    dep_session *session = depcccreate(c, &r);
    int failed = !session;
    for (const registration &g : kRegistrations) {
        if (failed)
            break;
        const depbu_descriptor d{0x2D, g.name, 0, g.kind, g.image, 0, 1, 0};
        failed = depburegister(session, &d) != 0;
    }
    for (auto table : kInterfaceTables)
        failed = failed || table(session) != 0;
    failed = failed || run_first_calls(c, session);
    if (session)
        depcxdestroy(session);
    caxdestroy(c);
    return failed;
}
