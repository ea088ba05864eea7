// The wrapper's command line: arguments (one a line of the input) are taken or refused with
// a message number, and the file names derived, whatever they hold. A userid argument would
// log on, so the harness leaves those out.
#include "orvesk.h"

#include <cctype>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> words{"orvesk"};
    std::string word;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n') {
            if (!word.empty() && std::toupper(static_cast<unsigned char>(word[0])) != 'U')
                words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    static swr_program *p = new swr_program;
    *p = swr_program{};
    FILE *quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    swr_parse_arguments(*p, static_cast<int>(argv.size()), argv.data());
    return 0;
}
