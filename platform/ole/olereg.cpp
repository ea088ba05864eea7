// olereg FILE...: puts each registration file (REGEDIT4 text) into this machine's registry, as
// a server's installer does, so that the object classes it names are known to every program.
#include <cstdio>

#include "ole_classes.h"

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: olereg FILE...\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const int32_t line = ole_register_file(argv[i]);
        if (line < 0) {
            std::fprintf(stderr, "olereg: %s cannot be read\n", argv[i]);
            status = 1;
        } else if (line > 0) {
            std::fprintf(stderr, "olereg: %s: line %d is not a registration\n", argv[i], int(line));
            status = 1;
        }
    }
    return status;
}
