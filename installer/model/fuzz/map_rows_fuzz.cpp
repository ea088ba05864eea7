// The map reader over any map file text: the groups read are bound in the lexer's namespace,
// written back as map rows under their title and destroyed with the namespace.
#include "pendrax_model.h"

#include "fuzz_scratch.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace {
void destroy_name(yvmmctx *context, void *name) { yvsgds(context, name); }
void destroy_value(yvmmctx *context, void *value)
{
    // Groups bound in the namespace need yvgpds, which also releases their components; other
    // values go to yvvlds.
    if (yvvlig(context, value))
        yvgpds(context, value);
    else
        yvvlds(context, value);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    FuzzScratch scratch;
    // The unnamed stream is closed by the end of the statement, so the lexer finds the complete
    // file.
    std::ofstream(scratch.file("prod.map"), std::ios::binary).write(reinterpret_cast<const char *>(data), long(size));
    yvmmctx *context = yvmmst();
    yvsytable *atoms = yvstmk(context, 7);
    yvnsspace *variables = yvnsmk(context, nullptr, 57);
    yvlxlexer *lexer = yvlxmk(context, atoms, nullptr, variables, 0, 0, scratch.path().c_str(), "", "prod", "map");
    void *base = yvsgmk(context, "");
    void *groups = nullptr;
    if (lexer && yvpsgp(context, lexer, base, base, nullptr, &groups, 0)) {
        uint16_t widths[1 + YVCM_COLUMNS];
        // Must come before yvgpwl, which compares against widths that are still uninitialised
        // here.
        yvgpcl(context, widths);
        yvbirf(context, groups);
        while (void *group = yvbiyd(context, groups))
            yvgpwl(context, group, widths, 1);
        yvflstream *out = nullptr;
        if (yvflow(&out, scratch.path().c_str(), "", "out", "map") == 0) {
            yvgpcw(context, out, widths);
            // Rewinds again, because measuring the widths left the list's cursor at its end.
            yvbirf(context, groups);
            while (void *group = yvbiyd(context, groups))
                yvgpwr(context, out, group, widths, 1);
            yvflcl(out);
        }
        // Releases the list alone: the groups are bound in the namespace, and destroying them here
        // as well would free them twice.
        yvbids(context, groups, nullptr);
    }
    yvsgds(context, base);
    // The lexer goes before the namespace and symbol table it was made over, and the context last
    // because each of these calls still needs it.
    if (lexer)
        yvlxds(context, lexer);
    yvnsds(context, variables, destroy_name, destroy_value);
    yvamds(context, atoms);
    yvmmds(context);
    return 0;
}
