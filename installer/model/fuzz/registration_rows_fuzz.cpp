// The registration reader over any registration file text: rows are bound and linked, then
// written back as registration rows and destroyed with the namespace that holds them.
#include "pendrax_model.h"

#include "fuzz_scratch.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace {
// The namespace can hold registrations beside other values, and each kind has its own destroy
// call, so yvvlir chooses between them.
void destroy(yvmmctx *context, void *value)
{
    if (yvvlir(context, value))
        yvrdds(context, value);
    else
        yvvlds(context, value);
}
void destroy_name(yvmmctx *context, void *name) { yvsgds(context, name); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    FuzzScratch scratch;
    std::ofstream(scratch.file("nt.rgs"), std::ios::binary).write(reinterpret_cast<const char *>(data), long(size));
    yvmmctx *context = yvmmst();
    yvsytable *atoms = yvstmk(context, 7);
    yvnsspace *variables = yvnsmk(context, nullptr, 57);
    void *mode = yvnmmk(context, 4);
    yvlxlexer *lexer = yvlxmk(context, atoms, nullptr, variables, 0, 1, scratch.path().c_str(), "", "nt", "rgs");
    if (lexer) {
        // The result is not looked at: whatever the namespace holds after the read, complete or
        // not, goes on to the walk below.
        yvpsre(context, lexer, mode);
        yvflstream *out = nullptr;
        if (yvflow(&out, scratch.path().c_str(), "", "out", "rgs") == 0) {
            // The walk is rewound first; yvnsyd then hands out one entry per call until it returns
            // null.
            yvnsrs(context, variables);
            while (void *entry = yvnsyd(context, variables, 1)) {
                // Entries that are not registrations are passed over, since the width and row
                // calls below are the registration ones.
                if (!yvvlir(context, entry))
                    continue;
                uint16_t widths[YVRD_COLUMNS];
                yvrdwl(context, entry, widths, 1);
                // Writing leaves the entry in the namespace, which still owns it; destroying it
                // here would make yvnsds release it a second time.
                yvrdwr(context, out, entry, widths, 1);
                yvflpn(out);
            }
            yvflcl(out);
        }
        yvlxds(context, lexer);
    }
    // The mode number was made apart from the namespace, so it needs its own release, after the
    // reader that was given it.
    yvnmds(context, mode);
    yvnsds(context, variables, destroy_name, destroy);
    yvamds(context, atoms);
    yvmmds(context);
    return 0;
}
