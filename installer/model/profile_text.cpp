// The initialization-file reader of the product list and overlays files. Lines are read once;
// a value is looked up as a profile read does it: the first section and the first key of the
// name, case ignored, blanks around keys and values cut, at most 1023 characters kept.
#include "profile_text.h"

#include "distribution_files.h"

namespace pendrax_model {

namespace {

constexpr size_t kValueLimit = 1023;

std::string cut_blanks(const std::string &text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string line_key(const std::string &line)
{
    size_t equals = line.find('=');
    return equals == std::string::npos ? "" : cut_blanks(line.substr(0, equals));
}

ProfileText::ProfileText(const std::string &text)
{
    ProfileSection *current = nullptr;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string bare = cut_blanks(line);
        if (bare.empty() || bare[0] == ';' || bare[0] == '#')
            continue;
        if (bare[0] == '[') {
            size_t close = bare.find(']');
            sections_.push_back({bare.substr(1, close == std::string::npos ? std::string::npos : close - 1), {}});
            current = &sections_.back();
            continue;
        }
        if (current && !line_key(bare).empty())
            current->lines.push_back(bare);
    }
}

const ProfileSection *ProfileText::find(const std::string &section) const
{
    for (const ProfileSection &candidate : sections_)
        if (same_name(candidate.name, section))
            return &candidate;
    return nullptr;
}

std::string ProfileText::value(const std::string &section, const std::string &key) const
{
    const ProfileSection *found = find(section);
    if (!found)
        return "";
    for (const std::string &line : found->lines)
        if (same_name(line_key(line), key)) {
            std::string value = cut_blanks(line.substr(line.find('=') + 1));
            return value.size() > kValueLimit ? value.substr(0, kValueLimit) : value;
        }
    return "";
}

std::vector<std::string> ProfileText::other_lines(const std::string &section, const std::vector<std::string> &known) const
{
    std::vector<std::string> others;
    const ProfileSection *found = find(section);
    if (!found)
        return others;
    for (const std::string &line : found->lines) {
        std::string key = line_key(line);
        bool is_known = false;
        for (const std::string &name : known)
            is_known = is_known || same_name(key, name);
        if (!is_known)
            others.push_back(line);
    }
    return others;
}

std::vector<std::string> list_items(const std::string &value)
{
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= value.size()) {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos)
            comma = value.size();
        if (comma > start)
            items.push_back(value.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

std::string joined(const std::vector<std::string> &items)
{
    std::string text;
    for (size_t i = 0; i < items.size(); ++i)
        text += (i ? "," : "") + items[i];
    return text;
}

}  // namespace pendrax_model
