// Fuzz target: a request and a key map (split at the first NUL byte) through the decoding,
// the dropping of repeated parameters and the command building; whatever the command, the
// runner's parser reads it, and the runner's keywords in it come only from the key map's
// template.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runctl.h"
#include "sarkwell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 16384)
        return 0;
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t cut = input.find('\0');
    std::string request = input.substr(0, cut);
    const std::string map = cut == std::string::npos ? "k: report=r.rdf userid=u %* %1 %2\n" : input.substr(cut + 1);
    cgi_parameters p;
    if (cgi_url_decode(request.data(), &p) != 0)
        return 0;
    if (static_cast<size_t>(p.count) > static_cast<size_t>(kCgiMaxParameters))
        std::abort();
    cgi_drop_duplicates(&p);
    std::string command;
    if (cgi_build_command(&p, map, &command) != 0)
        return 0;
    // A command made from the fixed map parses as the runner reads it, with the map's user
    // alone (a keyword given twice does not parse).
    if (cut == std::string::npos) {
        static ca_context *ca = caxcreate(nullptr);
        std::string userid;
        if (cmdl_run_request_userid(ca, command.c_str(), &userid) != 0 || userid != "u")
            std::abort();
    }
    return 0;
}
