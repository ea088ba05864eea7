// The evaluator over any script text, with a small table of built-ins that raise the loop and
// return signals, back-end status signals and a restart of a mark block, its trace written to
// a log; the texts nls and a secret built-in are given never reach that log.
#include "pendrax.h"

#include "fuzz_scratch.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void destroy(yvmmctx *context, void *value) { yvvlds(context, value); }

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

yvvl secret_text(yvmmctx *context, yvpsparser *, yvnsspace *, yvflstream *, int32_t, yvfnfunction *, int32_t, yvvl *)
{
    return yvvlms(context, yvsgmk(context, "Zq7secretZq7"));
}

void add(yvmmctx *context, yvnsspace *table, const char *name, yvfn_entry entry, std::vector<yvvl> parameters,
         bool secret = false)
{
    yvfnfunction *function = yvfnmk(context, entry, name);
    for (auto type = parameters.rbegin(); type != parameters.rend(); ++type)
        yvfnaa(context, function, *type);
    if (secret)
        yvfnhd(context, function);
    yvnsbn(context, table, yvvrmk(context, table, name), function);
}

yvnsspace *builtins(yvmmctx *context)
{
    yvnsspace *table = yvnsmk(context, nullptr, 251);
    for (const char *name : {"return", "continue", "break", "gb2"})
        add(context, table, name, raise_named, {});
    add(context, table, "fail", status, {yvvlmn(context, nullptr)});
    add(context, table, "h", nothing, {yvvlms(context, nullptr), yvvlmo(context), yvvlms(context, nullptr)});
    add(context, table, "nls", secret_text, {yvvlms(context, nullptr), yvvlms(context, nullptr)});
    add(context, table, "password", secret_text, {}, true);
    return table;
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
    yvinsession session{};
    session.context = yvmmst();
    if (yvininit(&session, builtins) != 0)
        std::abort();
    yvinrecord *record = session.record;
    session.logging = 1;
    yvflow(&record->log, "", scratch.path().c_str(), "trace", "log");
    yvvl result = yvinevp(&session, yvingp(session.context, record), scratch.file("setup.ins").c_str(), nullptr, 1,
                          0, 0, nullptr);
    yvsnds(session.context, yvvltp(result) == YVVL_SIGNAL ? result : nullptr, destroy);
    yvflfl(record->log);
    std::ifstream log(scratch.file("trace.log"), std::ios::binary);
    std::string written((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    if (written.find("Zq7secretZq7") != std::string::npos && text.find("Zq7secretZq7") == std::string::npos)
        std::abort();
    yvinds(session.context, record);
    yvmmds(session.context);
    return 0;
}
