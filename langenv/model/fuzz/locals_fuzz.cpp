// Fuzz target of the debugger's views: the bytes are a unit's code image with its syntax tree,
// as report and library files carry it. The tree is walked to each of its first lines, every
// variable found is printed from the frame of a real stopped run (its offsets are the image's
// to claim), and every node is given to the declaration formatter. Reads stay inside the tree
// and the run's memory whatever the image says.
#include "../tests/model_fixture.h"
#include "den.h"
#include "quarro_engine.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace {

// The session's line hook stops the run at the line of the procedure's body.
dep_execution *pausing = nullptr;
void stop_at_body(ca_context *c, dep_session *, dep_progunit *, int32_t line)
{
    if (line == 4 && pausing)
        depxcsuspend(c, pausing, 7);
}

// A session with a run stopped inside a procedure that has a variable of each kind.
struct Stopped {
    ModelSession model{nullptr, true};
    dep_execution *run = nullptr;
    void *frame = nullptr;
    Stopped()
    {
        ca_context *c = model.context;
        depcx_request hook{};
        hook.mask0 = 1u << 22;
        hook.line_hook = stop_at_body;
        depcxset(model.session, &hook);
        const char *source = "PROCEDURE main IS\n"
                             " n QRO_INTEGER := 1; x NUMBER := 2.5; t CHAR(10) := 'ten'; d DATE;\n"
                             "BEGIN\n n := 2;\nEND;\n";
        deppu_request r{};
        r.mask1 = 0x1;
        r.main_text = const_cast<char *>(source);
        dep_progunit *u = deppucreate(c, model.session, &r);
        if (!u || deppucompile(c, u))
            return;
        run = depxccreate(c, model.session, nullptr);
        pausing = run;
        if (!run || depxcinit(c, run, u) || depxcrun(c, run) != 1)
            return;
        depxc_request top{};
        top.mask = 0x40 | 0x80;
        if (depxcget(c, run, &top) == 0)
            frame = top.frame;
        caxerclear(c);
    }
};

struct Printing {
    dep_execution *run;
    void *frame;
};

uint32_t show(ca_context *c, dep_session *, deplv_variable *v, void *data)
{
    auto *p = static_cast<Printing *>(data);
    if (char *name = deplvbuildname(c, v))
        c->free(c, name);
    if (p->frame)
        deplvprint(c, p->run, v, p->frame, 1, nullptr);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Stopped stopped;
    ca_context *c = stopped.model.context;
    dep_session *s = stopped.model.session;
    library_unit *unit = depludcode(c, s, data, static_cast<uint32_t>(size), nullptr, 0x30000000u);
    if (unit && unit->root) {
        Printing p{stopped.run, stopped.frame};
        for (uint32_t line = 1; line <= 24; ++line)
            for (int32_t direction : {0, 1})
                deplvtraverse(c, s, unit->root, line, direction, show, &p);
        // The formatter over the unit's nodes (bounded, so that a run stays short).
        char text[64];
        const uint32_t first = unit->root & 0xFFFF0000u;
        for (uint32_t n = first; n < first + 400; ++n) {
            denxxsprintf(c, s, text, sizeof text, densdformat, n);
            denxxsprintf(c, s, text, sizeof text, densbformat, n);
        }
        caxerclear(c);
    }
    if (unit)
        deplufree(c, s, unit);
    caxerclear(c);
    return 0;
}
