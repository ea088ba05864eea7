// msbcompile: compiles a message text file into a message file (".MSB").
//   msbcompile [-c CHARSET] INPUT.msg OUTPUT.MSB
// The texts are stored as they stand; CHARSET (default US7ASCII) names their character set.
#include "msb_writer.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char **argv)
{
    std::string charset = "US7ASCII";
    int i = 1;
    if (i + 1 < argc && std::strcmp(argv[i], "-c") == 0) {
        charset = argv[i + 1];
        i += 2;
    }
    if (argc - i != 2) {
        std::fprintf(stderr, "usage: msbcompile [-c CHARSET] INPUT.msg OUTPUT.MSB\n");
        return 2;
    }
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "msbcompile: cannot read %s\n", argv[i]);
        return 1;
    }
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<msb::Message> messages;
    std::vector<unsigned char> bytes;
    std::string error;
    if (!msb::read_texts(source, &messages, &error) || !msb::write_file(messages, charset, &bytes, &error)) {
        std::fprintf(stderr, "msbcompile: %s: %s\n", argv[i], error.c_str());
        return 1;
    }
    std::ofstream out(argv[i + 1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "msbcompile: cannot write %s\n", argv[i + 1]);
        return 1;
    }
    return 0;
}
