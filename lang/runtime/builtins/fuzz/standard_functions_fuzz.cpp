// Fuzz target: the STANDARD functions whose arguments come from report data, on texts from
// outside. The input splits at 0x01 bytes into a value, a mask or unit or day or zone text,
// and a parameter or character-set text; each function takes them in turn, on a fixed date
// and number, in a single-byte and a UTF-8 session.
#include "character_functions.h"
#include "fuzz_environments.h"

#include "core.h"
#include "langsupport.h"
#include "numdate.h"

#include <string>
#include <vector>

using namespace qro_builtins;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A character value holds at most 32767 bytes here.
    if (size < 1 || size > 32768)
        return 0;
    static Environments environments;
    std::vector<std::string> parts(3);
    size_t k = 0;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 1 && k + 1 < parts.size())
            ++k;
        else
            parts[k].push_back(static_cast<char>(data[i]));
    }
    const std::string &value = parts[0], &word = parts[1], &parameters = parts[2];
    int32_t p = static_cast<int8_t>(data[0]) / 4, status = 0;

    for (ls_env *env : {environments.ascii, environments.utf8}) {
        text_context c = context_of(ls_env_default_handle(env), env);
        blt_soundex(value);
        blt_translate(c, value, word, parameters);
        blt_sort_key(c, value);
        blt_upper(c, value);
        blt_lower(c, value);
        blt_initcap(c, value);
        blt_lengthb(value);
        blt_instr(c, value, word, p, 1, true);
        blt_substrb(c, value, p, p * 3, 0, &status);
        blt_single_byte(c, value);
        blt_multi_byte(c, value);
        blt_convert(c, value, word, parameters, &status);
        blt_convert(c, value, parameters, std::nullopt, &status);
        ls_handle copy = *ls_env_default_handle(env);
        for (int kind : {1, 8, 22})
            apply_parameters(&copy, env, kind, parameters);
    }
    blt_rawtohex(value);
    blt_hextoraw(value, &status);
    blt_hextoraw(word, &status);
    blt_dump(value, data[0] % 20, p, static_cast<int32_t>(word.size()) - 3, &status);

    // Date units, day names and zones, and the text of a date under a mask.
    const numdate::evd_language &en = numdate::evd_english();
    uint8_t date[numdate::EVD_DATE_SIZE], r[numdate::EVD_DATE_SIZE];
    numdate::evd_make(date, 1997, 7, 16, 12, 30, 45);
    numdate::evdtrf(r, date, word.data(), word.size(), en);
    numdate::evdrnf(r, date, word.data(), word.size(), en);
    numdate::evdnxd(r, date, word.data(), word.size(), en);
    int from = 0, to = 0;
    if (numdate::evdzon(word.data(), word.size(), &from) == 0 &&
        numdate::evdzon(parameters.data(), parameters.size(), &to) == 0)
        numdate::evdntm(r, date, from, to);
    numdate::evdfrc(r, value.data(), value.size(), word.c_str(), en, 1997, 3);

    // A number under a mask, both ways.
    core_number_mask mask;
    if (core_number_mask_compile(word.data(), word.size(), &mask) == 0) {
        uint8_t number[numdate::EVN_VALUE_SIZE];
        size_t consumed = 0;
        if (numdate::evn_from_text("-1234.5678", 10, number, &consumed) == 0) {
            char out[255];
            core_number_mask_to_text(&mask, number + 1, number[0], out, sizeof out);
        }
        uint8_t read[numdate::EVN_VALUE_SIZE];
        size_t read_length = 0;
        core_number_mask_from_text(&mask, value.data(), value.size(), read, &read_length);
    }
    return 0;
}
