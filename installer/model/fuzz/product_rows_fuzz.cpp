// The product-row reader over any product file text: rows are read until the end or the first
// malformed row, each product written back as a table row and destroyed.
#include "pendrax_model.h"

#include "fuzz_scratch.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace {
void destroy(yvmmctx *context, void *value) { yvvlds(context, value); }
void destroy_name(yvmmctx *context, void *name) { yvsgds(context, name); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The limit is inclusive: 65536 bytes still run, and 65537 return before any scratch folder or
    // context is made.
    if (size > 64 * 1024)
        return 0;
    FuzzScratch scratch;
    std::ofstream(scratch.file("nt.prd"), std::ios::binary).write(reinterpret_cast<const char *>(data), long(size));
    yvmmctx *context = yvmmst();
    yvsytable *atoms = yvstmk(context, 7);
    yvnsspace *variables = yvnsmk(context, nullptr, 57);
    // The string TRUE bound here belongs to the namespace from now on and goes when yvnsds calls
    // the two destroy functions.
    yvnsbn(context, variables, yvvrmk(context, variables, "V"), yvsgmk(context, "TRUE"));
    // The same text is read twice, with the lexer's expanding argument 0 and then 1. Both passes
    // share the atoms and variables, so a binding left by the first is still there for the second.
    for (int expanding = 0; expanding < 2; ++expanding) {
        yvlxlexer *lexer =
            yvlxmk(context, atoms, nullptr, variables, 0, expanding, scratch.path().c_str(), "", "nt", "prd");
        yvflstream *out = nullptr;
        // A failed open only turns writing off: rows are still read, measured and destroyed.
        if (yvflow(&out, scratch.path().c_str(), "", "out", "prd") != 0)
            out = nullptr;
        // The cap ends a pass after 10000 products even if the reader keeps returning them.
        for (unsigned rows = 0; lexer && rows < 10000; ++rows) {
            void *product = yvpspd(context, lexer);
            if (!product)
                break;
            // The array starts uninitialised for each row, so yvpdwl must run before yvpdwr takes
            // the widths.
            uint16_t widths[YVPD_COLUMNS];
            yvpdwl(context, product, widths, 1, 0);
            if (out) {
                yvpdwr(context, out, product, widths, 1, 0);
                yvflpn(out);
            }
            yvpdds(context, product);
        }
        if (out)
            yvflcl(out);
        yvlxds(context, lexer);
    }
    // The context goes last because both calls before it still take it.
    yvnsds(context, variables, destroy_name, destroy);
    yvamds(context, atoms);
    yvmmds(context);
    return 0;
}
