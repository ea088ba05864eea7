// Fuzz target: file names from outside text through the name tests, the name builders and
// path resolution, read as UTF-8 (so that malformed multibyte names are exercised).
#include "ca_element.h"
#include "sosd/sca_file.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string input(reinterpret_cast<const char *>(data), size < 1024 ? size : 1024);
    size_t split = input.find('\n');
    std::string name = input.substr(0, split).c_str();
    std::string other = split == std::string::npos ? "" : input.substr(split + 1).c_str();
    ca_context *c = caxcreate(nullptr);
    esv_lang_set(c->langp, ESV_CHARSET_UTF8, 79, 0, &c->global);
    scabdspecified(c, name.c_str());
    scabtspecified(c, name.c_str());
    scabstspecified(c, name.c_str(), other.c_str());
    char out[300];
    uint32_t length = sizeof out;
    scabatype(c, name.c_str(), other.c_str(), out, &length);
    length = sizeof out;
    scabadir(c, name.c_str(), other.c_str(), out, &length);
    ca_list *dirs = calpcreate(c, 0, nullptr);
    cael_attributes a{};
    a.mask = CAEL_ATTR_KIND | CAEL_ATTR_TEXT;
    a.kind = CAELD_DIRECTORY;
    a.text = other.data();
    calpinsert(c, dirs, -2, reinterpret_cast<uintptr_t>(caelcreate(c, &a)));
    ca_list *exts = calpcreate(c, 0, nullptr);
    calpinsert(c, exts, -2, reinterpret_cast<uintptr_t>("rdf"));
    for (uint32_t room : {0u, 1u, 16u, 300u}) {
        length = room;
        caepnresolve(c, dirs, name.c_str(), out, &length, exts);
        // A failed directory join leaves the length as it was; it never grows past the room.
        if (length > room)
            __builtin_trap();
    }
    caelldestroy(c, dirs);
    calpdestroy(c, exts);
    caxdestroy(c);
    return 0;
}
