// The settings built-ins over any initialization file: the first line of the input names the
// section, the rest is the file; a script lists its sections and reads the section's pairs.
#include "vantrel_builtins.h"

#include "fuzz_scratch.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace {

yvnsspace *builtins(yvmmctx *context)
{
    yvnsspace *table = yvnsmk(context, nullptr, 251);
    vantrel_add_system_builtins(context, table);
    return table;
}

// A section name that the script's string can hold: no quote, no line end, no reference.
std::string section_of(const std::string &line)
{
    std::string name;
    for (char c : line.substr(0, 64))
        if (c != '"' && c != '%' && c != '\r' && c != '\0')
            name += c;
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    std::string input(reinterpret_cast<const char *>(data), size);
    size_t newline = input.find('\n');
    std::string section = section_of(newline == std::string::npos ? input : input.substr(0, newline));
    FuzzScratch scratch;
    std::string ini = scratch.file("f.ini"), script = scratch.file("f.ins");
    std::ofstream(ini, std::ios::binary) << (newline == std::string::npos ? "" : input.substr(newline + 1));
    std::ofstream(script, std::ios::binary)
        << "{ { a = windows_initialization_file_sections(\"" << ini << "\"); } [ 'default: x = 1; ]\n"
        << "  { b = windows_translate_section(\"" << section << "\", \"" << ini << "\"); } [ 'default: y = 1; ] }\n";
    yvinsession session{};
    session.context = yvmmst();
    std::strcpy(session.language, "AMERICAN_AMERICA.US7ASCII");
    // No retry prompt may wait for an answer: a failed read is reported at once.
    if (yvininit(&session, builtins) == 0) {
        yvinsbv(session.context, session.record, yvingp(session.context, session.record), "permit_retry_operations",
                0);
        yvvl result = yvinevp(&session, yvingp(session.context, session.record), script.c_str(), nullptr, 1, 0, 0,
                              nullptr);
        if (yvvltp(result) == YVVL_SIGNAL)
            yvsnds(session.context, result, [](yvmmctx *c, void *v) { yvvlds(c, v); });
        yvinds(session.context, session.record);
    }
    yvmmds(session.context);
    return 0;
}
