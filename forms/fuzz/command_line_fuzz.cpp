// Fuzz target: command lines of keyword words and the old switch syntax, one word per line of
// the input, read into the engine's keywords and flags.
#include <cstdint>
#include <string>
#include <vector>

#include "forms/test_host.h"
#include "jorvane.h"

// Splits the input at newlines into words behind a fixed program name and drives two readers over
// the same vector: the old-switch conversion gets it without the program name, the parameter
// reader gets it whole. The contexts are made once and shared by all inputs, so the lists and
// words a successful call returns are freed before the next input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static forms_contexts *f = new forms_contexts;
    if (!f->ready()) return 0;
    std::vector<std::string> words{"ambervik"};
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            words.push_back(word);
            word.clear();
        } else if (data[i] != 0) {
            word += char(data[i]);
        }
    }
    words.push_back(word);
    if (words.size() > 64) return 0;
    std::vector<char *> argv;
    // These pointers lead into the strings of `words`, so nothing may be added to `words` from
    // here on.
    for (auto &w : words) argv.push_back(w.data());
    char **converted = nullptr;
    int32_t count = 0;
    if (ifkprg_convert_old_switches(f->engine, int32_t(argv.size() - 1), argv.data() + 1, &converted, &count) == 0)
        ifz_free_words(count, converted);
    char *module = nullptr, *user = nullptr;
    uint32_t flags = IFGC_START_FLAGS;
    nnpm_list *first = nullptr, *second = nullptr;
    if (ifkprg_read_parameters(f->engine, int32_t(argv.size()), argv.data(), 0, &module, &user, &flags, &first,
                               &second) == 0) {
        nnpmlde(f->common->common_area, first);
        if (second) nnpmlde(f->common->common_area, second);
    }
    return 0;
}
