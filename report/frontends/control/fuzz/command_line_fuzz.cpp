// Fuzz target: random property texts (quotes, blanks, "=", line ends) set on a control; when
// the control gives a command line, the runner's parser must split it into exactly the
// keywords and values the properties hold, every time. The one exception is the runner's
// own: a value that is only "?" or "-?" asks for its keyword list, however it is quoted
// (the runner quotes every value it is given, so that `report=?` lists the keywords).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../tests/split_words.h"
#include "ivelmont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::string input(reinterpret_cast<const char *>(data), size);
    // Up to four texts, split at NUL bytes: report, user, output name, currency.
    std::string texts[4];
    size_t part = 0;
    for (char c : input) {
        if (c == '\0') {
            if (++part == 4)
                break;
            continue;
        }
        texts[part] += c;
    }
    CRunnerCtrl control;
    control.SetString(kReportName, texts[0].c_str());
    control.SetString(kDatabaseUser, texts[1].c_str());
    control.SetString(kOutputName, texts[2].c_str());
    control.SetString(kCurrencyString, texts[3].c_str());
    const std::string line = control.GetCommandLine();
    if (line.empty())
        return 0;
    std::map<std::string, std::vector<std::string>> words;
    uint32_t refusal = 0;
    if (!runner_split(line, &words, &refusal)) {
        std::vector<std::string> items;
        control.BuildRunItems(items, nullptr);
        bool asks_for_help = false;
        for (const std::string &item : items) {
            std::string value = item.substr(item.find('=') + 1);
            if (value.size() >= 2 && (value[0] == '\'' || value[0] == '"') && value.back() == value[0])
                value = value.substr(1, value.size() - 2);
            asks_for_help = asks_for_help || value == "?" || value == "-?";
        }
        if (refusal != CACL_ERR_HELP || !asks_for_help)
            std::abort();
        return 0;
    }
    auto one = [&](const char *keyword, const std::string &value) {
        const auto at = words.find(keyword);
        if (value.empty() ? at != words.end() : (at == words.end() || at->second != std::vector<std::string>{value}))
            std::abort();
    };
    one("report", control.GetString(kReportName));
    one("desname", control.GetString(kOutputName));
    one("currency", control.GetString(kCurrencyString));
    for (const auto &[keyword, values] : words)
        if (keyword != "report" && keyword != "userid" && keyword != "paramform" && keyword != "desname" &&
            keyword != "currency")
            std::abort();
    if (words["userid"].size() != 1 || words["paramform"] != std::vector<std::string>{"NO"})
        std::abort();
    return 0;
}
