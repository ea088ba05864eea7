// Profile texts of the window-system stand-in (the printer profile, the registry): sections
// of "key=value" lines under "[section]" headers, read from the file that an environment
// variable names or from a built-in text. Not for callers outside platform/win.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace win_internal {

inline std::string trim(const std::string &text)
{
    size_t first = 0, last = text.size();
    while (first < last && std::isspace(uint8_t(text[first])))
        ++first;
    while (last > first && std::isspace(uint8_t(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

inline bool same_name(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i])))
            return false;
    return true;
}

// The file named by the environment variable (empty when it cannot be read), or the
// built-in text when the variable is not set.
inline std::string profile_text(const char *variable, const char *built_in)
{
    const char *path = std::getenv(variable);
    if (!path || !*path)
        return built_in;
    std::ifstream file(path, std::ios::binary);
    std::ostringstream read;
    read << file.rdbuf();
    return file ? read.str() : std::string();
}

// The keys and values of one section (names compared without case), in text order.
inline std::vector<std::pair<std::string, std::string>> profile_section(const std::string &text,
                                                                        const char *section)
{
    std::vector<std::pair<std::string, std::string>> entries;
    std::istringstream lines(text);
    std::string line;
    bool inside = false;
    while (std::getline(lines, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';')
            continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            inside = same_name(trim(line.substr(1, line.size() - 2)), section);
            continue;
        }
        size_t equals = line.find('=');
        if (inside && equals != std::string::npos)
            entries.push_back({trim(line.substr(0, equals)), trim(line.substr(equals + 1))});
    }
    return entries;
}

}  // namespace win_internal
