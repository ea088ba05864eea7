// Writes a script's text resource file with the whole resource manager (quorvel), so that the
// tests of ulsmere's own build of the manager read a file its reader did not write.
//
//   text_resource_writer FILE KEY=TEXT...
//
// Each KEY is a "."-separated path under the group's node "it"; the nodes on the way are made
// plain nodes, the last one a toolkit string holding TEXT.
#include <cstdio>
#include <cstring>
#include <string>

#include "rem.h"

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: text_resource_writer FILE KEY=TEXT...\n");
        return 2;
    }
    ut_context *ut = utcnc();
    rem_startup defaults{};
    if (!ut || remsu(ut, &defaults) != 0) return 1;
    rem_node *root = remncr(ut);
    rem_node *it = remnct(ut, root, "it");
    bool ok = it != nullptr;
    for (int i = 2; ok && i < argc; ++i) {
        const char *equals = std::strchr(argv[i], '=');
        if (!equals) {
            std::fprintf(stderr, "text_resource_writer: %s has no '='\n", argv[i]);
            ok = false;
            break;
        }
        std::string key(argv[i], static_cast<size_t>(equals - argv[i]));
        for (size_t dot = key.find('.'); ok && dot != std::string::npos; dot = key.find('.', dot + 1))
            if (!remnfd(ut, it, key.substr(0, dot).c_str()))
                ok = remnct(ut, it, key.substr(0, dot).c_str()) != nullptr;
        ok = ok && remnss(ut, it, key.c_str(), equals + 1, -1, 1) != nullptr;
    }
    rem_file_request create{0x11, argv[1], 0, nullptr, nullptr, 1};
    rem_resource_file *file = ok ? remfcr(ut, &create) : nullptr;
    ok = file && remrcr(ut, file, "installertext", "Installer Text") == 0 &&
         remrsc(ut, file, "installertext", "Installer Text", it, nullptr) == 0 && remfco(ut, file) == 0;
    if (file) remfcl(ut, file);
    remndy(ut, root, nullptr);
    remsd(ut);
    utcnd(ut);
    if (!ok) std::fprintf(stderr, "text_resource_writer: %s not written\n", argv[1]);
    return ok ? 0 : 1;
}
