// mmmwres_build TEXT FILE: makes the media widget library's resource file FILE from the
// message list TEXT (a name and its text on each line; "#" starts a comment line). A bad line
// names itself and leaves no file behind. Each resource is a tree whose string node "text"
// holds the message.
#include <cstdio>
#include <fstream>
#include <string>

#include "rem.h"
#include "ut_context.h"

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mmmwres_build TEXT FILE\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "mmmwres_build: cannot read %s\n", argv[1]);
        return 1;
    }
    ut_context *ctx = utcnc();
    rem_startup start{};
    if (!ctx || remsu(ctx, &start) != 0) {
        std::fprintf(stderr, "mmmwres_build: the resource manager cannot start\n");
        return 1;
    }
    std::remove(argv[2]);
    rem_file_request request{0x11, argv[2], 0, nullptr, nullptr, 0};
    rem_resource_file *file = remfcr(ctx, &request);
    int status = file ? 0 : 1;
    std::string line;
    for (int number = 1; status == 0 && std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t blank = line.find(' ');
        const std::string name = line.substr(0, blank);
        const std::string text = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        if (name.empty() || name.size() > 58) {
            std::fprintf(stderr, "%s:%d: a message name of 1 to 58 characters\n", argv[1], number);
            status = 1;
            break;
        }
        const std::string key = "mmMSG:" + name;
        rem_node *root = remncr(ctx);
        if (!root || !remnct(ctx, root, "c") || !remnss(ctx, root, "c.text", text.c_str(), int32_t(text.size()), 0) ||
            remrcr(ctx, file, key.c_str(), "msg_string") != 0 ||
            remrsc(ctx, file, key.c_str(), "msg_string", root, "c") != 0) {
            std::fprintf(stderr, "%s:%d: cannot store %s\n", argv[1], number, key.c_str());
            status = 1;
        }
        if (root)
            remndy(ctx, root, nullptr);
    }
    if (file) {
        if (status == 0 && remfco(ctx, file) != 0)
            status = 1;
        remfcl(ctx, file);
    }
    if (status)
        std::remove(argv[2]);
    remsd(ctx);
    utcnd(ctx);
    return status;
}
