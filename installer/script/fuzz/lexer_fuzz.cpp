// The lexer over any script text: every token is read, with push-backs, marks and rewinds
// mixed in, and every %name% string expanded against a small namespace.
#include "pendrax.h"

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
    if (size > 64 * 1024)
        return 0;
    FuzzScratch scratch;
    std::ofstream(scratch.file("setup.ins"), std::ios::binary).write(reinterpret_cast<const char *>(data), long(size));
    yvmmctx *context = yvmmst();
    yvsytable *atoms = yvstmk(context, 251);
    yvnsspace *variables = yvnsmk(context, nullptr, 349);
    yvnsspace *functions = yvnsmk(context, nullptr, 57);
    yvnsbn(context, functions, yvvrmk(context, functions, "nls"), yvsgmk(context, "nls"));
    yvnsbn(context, variables, yvvrmk(context, variables, "a"), yvnmmk(context, 20000000));
    for (int registering = 0; registering < 2; ++registering) {
        yvlxlexer *lexer = yvlxmk(context, atoms, functions, variables, registering, 1, scratch.path().c_str(),
                                  "", "setup", "ins");
        for (unsigned step = 0; lexer && step < 100000; ++step) {
            void *token = yvlxgt(context, lexer);
            uint32_t kind = yvtkkd(token);
            if (kind == YVTK_END_OF_FILE || kind == YVTK_FILE_ERROR)
                break;
            if (step % 7 == 3)
                yvlxut(context, lexer);
            if (step % 11 == 5)
                yvlxpm(context, lexer);
            if (step % 13 == 8)
                yvlxrm(context, lexer);
            if (step % 17 == 9)
                yvlxrw(context, lexer);
        }
        yvlxds(context, lexer);
    }
    yvnsds(context, functions, destroy_name, destroy);
    yvnsds(context, variables, destroy_name, destroy);
    yvamds(context, atoms);
    yvmmds(context);
    return 0;
}
