// Helpers of the language-support tests: an environment that ends itself, and conversion
// into a buffer of the right size.
#pragma once

#include "iconv_program.h"
#include "langsupport.h"

#include <cstdlib>
#include <string>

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

// ls_convert into a buffer of `ratio` bytes per source byte.
inline std::string convert(Env &e, int to, int from, const std::string &text)
{
    int ratio = ls_conversion_ratio(e.set(to), e.set(from), e.env);
    std::string out(text.size() * static_cast<size_t>(ratio) + 1, '\0');
    size_t n = ls_convert(out.data(), e.set(to), out.size(), text.data(), e.set(from), text.size(), e.env);
    out.resize(n);
    return out;
}
