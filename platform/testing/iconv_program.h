// Runs the iconv program, the reference that conversions are checked against (here and in
// the character-set layer's tests).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

struct IconvResult {
    bool ok;
    std::string bytes;
};

// Runs `iconv [options] -f from -t to` over `input`.
inline IconvResult run_iconv(const std::string &from, const std::string &to, const std::string &input,
                             const std::string &options = "")
{
    char in_name[] = "/tmp/ls-iconv-in.XXXXXX", out_name[] = "/tmp/ls-iconv-out.XXXXXX";
    int in_fd = mkstemp(in_name), out_fd = mkstemp(out_name);
    if (in_fd < 0 || out_fd < 0)
        std::abort();
    if (write(in_fd, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        std::abort();
    close(in_fd);
    close(out_fd);
    std::string command = "iconv " + options + " -f '" + from + "' -t '" + to + "' " + in_name + " > " + out_name
                          + " 2>/dev/null";
    int rc = std::system(command.c_str());
    std::ifstream out(out_name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    unlink(in_name);
    unlink(out_name);
    if (rc == -1 || !WIFEXITED(rc) || WEXITSTATUS(rc) == 127) {
        std::fprintf(stderr, "the iconv program could not be run\n");
        std::abort();
    }
    return {WEXITSTATUS(rc) == 0, bytes};
}
