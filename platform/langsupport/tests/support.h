// Helpers of the language-support tests: an environment that ends itself, and a runner of
// the iconv program, the reference every conversion is checked against.
#pragma once

#include "langsupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

struct Env {
    explicit Env(const char *setting = "AMERICAN_AMERICA.WE8ISO8859P1")
        : memory(std::calloc(1, ls_env_size()))
    {
        env = static_cast<ls_env *>(memory);
        status = ls_env_init(env, setting);
    }
    ~Env()
    {
        ls_env_end(env);
        std::free(memory);
    }
    Env(const Env &) = delete;
    Env &operator=(const Env &) = delete;

    const ls_handle *set(int id) const { return ls_handle_of_charset(id, env); }

    void *memory;
    ls_env *env;
    int status;
};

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

// ls_convert into a buffer of `ratio` bytes per source byte.
inline std::string convert(Env &e, int to, int from, const std::string &text)
{
    int ratio = ls_conversion_ratio(e.set(to), e.set(from), e.env);
    std::string out(text.size() * static_cast<size_t>(ratio) + 1, '\0');
    size_t n = ls_convert(out.data(), e.set(to), out.size(), text.data(), e.set(from), text.size(), e.env);
    out.resize(n);
    return out;
}
