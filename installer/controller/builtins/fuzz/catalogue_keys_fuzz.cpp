// Catalogue keys: the input is the key a script's nls asks its texts for, in a text file
// beside the script with plain texts, per-language texts and numbered list elements.
#include "vantrel_builtins.h"

#include "fuzz_scratch.h"
#include "rem.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// The text file the resource manager writes: the group the catalogue reads, under "it".
bool write_texts(const std::string &path)
{
    // The return codes here count 0 as success. A null context or a failed start ends the function
    // before anything has been built on it.
    ut_context *ut = utcnc();
    rem_startup defaults{};
    if (!ut || remsu(ut, &defaults) != 0)
        return false;
    rem_node *root = remncr(ut);
    rem_node *it = remnct(ut, root, "it");
    remnss(ut, it, "plain", "a %name% text", -1, 1);
    remnct(ut, it, "menu");
    remnss(ut, it, "menu.default", "Menu", -1, 1);
    remnss(ut, it, "menu.us", "Menu (us)", -1, 1);
    remncl(ut, it, "items");
    for (const char *text : {"first", "second", "%open"})
        remnss(ut, it, "items.@tail", text, -1, 1);
    rem_file_request create{0x11, path.c_str(), 0, nullptr, nullptr, 1};
    rem_resource_file *file = remfcr(ut, &create);
    // Each step runs only if the one before it returned 0, and a null file skips them all. The
    // result is kept in ok because the clean-up below must run either way.
    bool ok = file && remrcr(ut, file, "installertext", "Installer Text") == 0 &&
              remrsc(ut, file, "installertext", "Installer Text", it, nullptr) == 0 && remfco(ut, file) == 0;
    if (file)
        remfcl(ut, file);
    remndy(ut, root, nullptr);
    remsd(ut);
    utcnd(ut);
    return ok;
}

}  // namespace

// Evaluates one script per input in a fresh session. Inputs above 2048 bytes are skipped, and so
// is a run whose text file could not be written.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 2048)
        return 0;
    std::string key(reinterpret_cast<const char *>(data), size);
    // The key is bound through c_str() below, so it is cut at the first NUL here: the bytes a,
    // NUL, b give the key "a". Without a NUL, find returns npos and the whole input stays.
    key = key.substr(0, key.find('\0'));
    FuzzScratch scratch;
    std::string script = scratch.file("f.ins");
    if (!write_texts(scratch.file("f.us")))
        return 0;
    std::ofstream(script, std::ios::binary) << "{ { v = nls(k, \"d\"); } [ 'default: x = 1; ] }\n";
    yvinsession session{};
    session.context = yvmmst();
    std::strcpy(session.language, "AMERICAN_AMERICA.US7ASCII");
    if (yvininit(&session, vantrel_builtin_table) == 0 && yvrcin(&session) == 0) {
        yvmmctx *context = session.context;
        yvnsspace *scope = yvingp(context, session.record);
        yvinssv(context, session.record, yvingg(context, session.record), "nls_abbreviation", "US");
        // Gives the %name% reference in the text "plain" a value to resolve to.
        yvinssv(context, session.record, scope, "name", "named");
        yvinssv(context, session.record, scope, "k", key.c_str());
        yvvl result = yvinevp(&session, scope, script.c_str(), nullptr, 1, 0, 0, nullptr);
        if (yvvltp(result) == YVVL_SIGNAL)
            yvsnds(context, result, [](yvmmctx *c, void *v) { yvvlds(c, v); });
    }
    yvrcds(&session);
    // The session starts zeroed, so a null record means none was made. The record goes before the
    // context it belongs to.
    if (session.record)
        yvinds(session.context, session.record);
    yvmmds(session.context);
    return 0;
}
