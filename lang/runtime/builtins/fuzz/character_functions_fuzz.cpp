// Fuzz target: the character functions over texts from outside. The input's first byte
// picks single-byte or UTF-8 semantics and two small integers; the rest splits at 0x01
// bytes into a text, a second text (search text, pattern, set, pad), a third (escape,
// to-set) and a parameter text, which every function then takes in turn.
#include "character_functions.h"
#include "fuzz_environments.h"

#include "langsupport.h"

#include <string>
#include <vector>

using namespace qro_builtins;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    static Environments environments;
    ls_env *env = data[0] & 1 ? environments.utf8 : environments.ascii;
    text_context c = context_of(ls_env_default_handle(env), env);
    int32_t p = static_cast<int8_t>(data[0]) / 4;
    int32_t n = (data[0] >> 1) & 0x1F;
    std::vector<std::string> parts(4);
    size_t k = 0;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 1 && k + 1 < parts.size())
            ++k;
        else
            parts[k].push_back(static_cast<char>(data[i]));
    }
    const std::string &t = parts[0], &s = parts[1], &third = parts[2], &parameters = parts[3];
    int32_t status = 0;
    blt_ascii(c, t);
    blt_chr(c, static_cast<int32_t>(p * 65537 + n));
    blt_upper(c, t);
    blt_lower(c, t);
    blt_initcap(c, t);
    blt_length(c, t);
    blt_instr(c, t, s, p, n - 8, false);
    blt_instr(c, t, s, p, n, true);
    blt_substr(c, t, p, n);
    blt_substrb(c, t, p, n, n, &status);
    blt_pad(c, t, n * 3, s, true);
    blt_pad(c, t, n * 3, s, false);
    blt_trim(c, t, s, true);
    blt_trim(c, t, s, false);
    blt_translate(c, t, s, third);
    blt_like(c, t, s, std::nullopt, false, &status);
    blt_like(c, t, s, third, true, &status);
    blt_soundex(t);
    blt_single_byte(c, t);
    blt_multi_byte(c, t);
    blt_convert(c, t, s, third, &status);
    ls_handle copy = *ls_env_default_handle(env);
    for (int kind : {1, 8, 22})
        apply_parameters(&copy, env, kind, parameters);
    return 0;
}
