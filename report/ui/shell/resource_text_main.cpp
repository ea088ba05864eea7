// ymbres_build TEXT FILE: makes the runner's user-interface resource file FILE from its text
// form TEXT (resource_text.h). Any fault names its line and leaves no file behind.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "ut_context.h"
#include "rem.h"
#include "resource_text.h"

// Reads TEXT whole, builds FILE from it and commits, returning 0 when done, 1 on a failure and 2
// on wrong arguments. The resource manager must be running before the file is created and is shut
// down only after the file is closed.
int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ymbres_build TEXT FILE\n");
        return 2;
    }
    // Binary mode hands over the bytes unchanged; the reader drops carriage returns itself.
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "ymbres_build: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    const std::string body = text.str();
    ut_context *ctx = utcnc();
    rem_startup start{};
    if (!ctx || remsu(ctx, &start) != 0) {
        std::fprintf(stderr, "ymbres_build: the resource manager cannot start\n");
        return 1;
    }
    // The build starts without the old file, so an earlier FILE is gone even if the build fails. A
    // missing file is no error.
    std::remove(argv[2]);
    rem_file_request request{0x11, argv[2], 0, nullptr, nullptr, 0};
    rem_resource_file *file = remfcr(ctx, &request);
    int status = 0;
    if (!file) {
        std::fprintf(stderr, "ymbres_build: cannot create %s\n", argv[2]);
        status = 1;
    } else {
        std::string error;
        if (const int32_t line = shell::resource_text_build(ctx, file, body.data(), body.size(), &error)) {
            std::fprintf(stderr, "%s:%d: %s\n", argv[1], line, error.c_str());
            status = 1;
        } else if (remfco(ctx, file) != 0) {
            std::fprintf(stderr, "ymbres_build: cannot commit %s\n", argv[2]);
            status = 1;
        }
        // The file is closed on success and failure alike, and before a failed one is removed.
        remfcl(ctx, file);
        if (status)
            std::remove(argv[2]);
    }
    remsd(ctx);
    utcnd(ctx);
    return status;
}
