// The evaluator over any script text, with a small table of built-ins that raise the loop and
// return signals, back-end status signals and a restart of a mark block.
#include "pendrax.h"

#include "fuzz_scratch.h"

#include <cctype>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

void destroy(yvmmctx *context, void *value) { yvvlds(context, value); }
void destroy_name(yvmmctx *context, void *name) { yvsgds(context, name); }

int g_restarts = 0;

yvvl raise_named(yvmmctx *context, yvpsparser *parser, yvnsspace *, yvflstream *, int32_t, yvfnfunction *function,
                 int32_t, yvvl *)
{
    std::string name = yvsgrd(context, yvfngn(context, function));
    if (name == "gb2" && ++g_restarts > 3)
        return nullptr;
    const char *atom = name == "return" ? "{RETURN}" : name == "continue" ? "{CONTINUE}"
                       : name == "break" ? "{BREAK}" : "{GB2}";
    return yvinsg(context, parser, yvammk(context, yvpsgi(context, parser)->atoms, atom));
}

yvvl status(yvmmctx *context, yvpsparser *parser, yvnsspace *space, yvflstream *stream, int32_t line, yvfnfunction *,
            int32_t, yvvl *arguments)
{
    return yvinmi(context, parser, space, stream, line, int32_t(*yvnmrd(context, yvvlgd(context, arguments[0]))),
                  2000, "");
}

yvvl nothing(yvmmctx *, yvpsparser *, yvnsspace *, yvflstream *, int32_t, yvfnfunction *, int32_t, yvvl *)
{
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 16 * 1024)
        return 0;
    // A while loop may rightly run for ever, so texts holding the keyword are left to the
    // lexer's target and the tests; mark restarts are bounded by the gb2 built-in.
    std::string text(reinterpret_cast<const char *>(data), size), folded = text;
    for (char &c : folded)
        c = char(tolower((unsigned char)c));
    if (folded.find("while") != std::string::npos)
        return 0;
    FuzzScratch scratch;
    std::ofstream(scratch.file("setup.ins"), std::ios::binary) << text;
    g_restarts = 0;
    yvmmctx *context = yvmmst();
    yvinrecord record{};
    record.atoms = yvsymk(context, 251);
    record.functions = yvnsmk(context, nullptr, 57);
    yvnsspace *space = yvnsmk(context, nullptr, 349);
    std::vector<yvfnfunction *> functions;
    auto add = [&](const char *name, yvfn_entry entry, std::vector<yvvl> parameters) {
        yvfnfunction *function = yvfnmk(context, name, entry, parameters.data(), uint32_t(parameters.size()));
        functions.push_back(function);
        yvnsbn(context, record.functions, yvvrmk(context, record.functions, name), function);
    };
    for (const char *name : {"return", "continue", "break", "gb2"})
        add(name, raise_named, {});
    add("fail", status, {yvvlmn(context, nullptr)});
    add("h", nothing, {yvvlms(context, nullptr), yvvlmo(context), yvvlms(context, nullptr)});
    yvpsparser *parser = yvpsmk(context, &record, space, 1);
    yvvl result = yvinrs(context, space, parser, scratch.path().c_str(), "", "setup", "ins");
    yvsnds(context, yvvltp(result) == YVVL_SIGNAL ? result : nullptr, destroy);
    yvpsfr(context, parser);
    for (yvfnfunction *function : functions)
        yvfnds(context, function);
    yvnsds(context, space, destroy_name, destroy);
    yvnsds(context, record.functions, destroy_name, nullptr);
    yvamds(context, record.atoms);
    yvmmds(context);
    return 0;
}
