// The compile pipeline for units the compiler writes itself as Quarro text: syntax phase,
// semantic phase and, for a declaration-only block, code generation, run inside the compile
// that asked for the unit. For the length of the call the compile reads the generated text
// instead of the host's source, sees the option text "PU" and has standards flagging off;
// all three are put back on every way out, so the outer compile resumes as it was.
//
// Entry points: plst2d; the code step plst2d_code_generator.
#include "lurvick.h"
#include "units/units.h"

// The code step is the code-generation driver: the unit is generated like any compiled unit
// and, when that succeeds, marked loaded.
plst2d_code_step plst2d_code_generator = plscod;

namespace {

pci_host_record *host_of(runtime_session *s)
{
    return static_cast<pci_host_record *>(const_cast<void *>(s->host_record));
}

// The character source of a generated compile: the next byte of the text, -1 at its NUL,
// where the position stays.
int32_t read_generated(runtime_session *s, void *)
{
    const char *&p = host_of(s)->source_position;
    if (!p || !*p)
        return -1;
    return static_cast<uint8_t>(*p++);
}

const char *generated_options(runtime_session *, void *) { return "PU"; }

// What plst2d changes, restored when it leaves, however it leaves.
struct Switched {
    runtime_session *s;
    pci_host_record *host;
    int32_t flagging;
    const char *position;
    const system_operations_table *ops;
    system_operations_table own;

    Switched(runtime_session *s_, const char *text)
        : s(s_), host(host_of(s_)), flagging(host->flagging), position(host->source_position),
          ops(s_->globals->ops), own(*s_->globals->ops)
    {
        own.option = generated_options;
        host->flagging = 0;
        host->source_position = text;
        s->globals->ops = &own;
    }
    ~Switched()
    {
        host->flagging = flagging;
        host->source_position = position;
        s->globals->ops = ops;
    }
    Switched(const Switched &) = delete;
    Switched &operator=(const Switched &) = delete;
};

// A unit whose analysis failed is of no use to anyone: it leaves the unit table.
void drop_unit(runtime_session *s, uint32_t root)
{
    qro_guarded(s, 0, [&] {
        library_unit *u = qro_unit(s, static_cast<int32_t>(root >> 16));
        if (u) {
            if (u->parent)
                plp_detach(s, u->parent, u);
            plp_free_subtree(s, u);
        }
        return 0;
    });
}

}  // namespace

int32_t plst2d(runtime_session *s, const char *text, const char *name)
{
    if (!host_of(s) || !text)
        return -1;
    Switched switched(s, text);
    uint32_t root = 0;
    int32_t body_class = plssyn(s, &root, 0, read_generated);
    // An internal error of the syntax phase is a failure like a syntax error, never a slot.
    if (body_class == PCI_SYNTAX_INTERNAL)
        return -PCI_SYNTAX_INTERNAL;
    if (body_class < 0)
        return body_class;
    int32_t slot = 0;
    if (plssem(s, root, name, 0, &slot) == PCI_SEMANTIC_FAILED || slot <= 0) {
        drop_unit(s, root);
        return PCI_SEMANTIC_FAILED;
    }
    if (body_class == PCI_CLASS_DECLARATION_BLOCK) {
        library_unit *u = qro_unit(s, slot);
        u->state = PCI_STATE_ANALYSED;
        if (plst2d_code_generator)
            plst2d_code_generator(s, root);
    }
    return slot;
}
