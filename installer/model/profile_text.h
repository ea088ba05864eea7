// Initialization files as the product list and overlays files are: bracketed sections of
// KEY=value lines, read by name with case ignored, the first section and key of a name winning,
// and the lines the interface does not know kept so that a save writes them back.
#pragma once

#include <string>
#include <vector>

namespace pendrax_model {

struct ProfileSection {
    std::string name;
    std::vector<std::string> lines;  // every key line of the section, as it stands
};

class ProfileText {
public:
    explicit ProfileText(const std::string &text);
    // The value, at most 1023 characters, "" when the section or key is missing.
    std::string value(const std::string &section, const std::string &key) const;
    // The key lines of the first section of that name whose key is not in `known`.
    std::vector<std::string> other_lines(const std::string &section, const std::vector<std::string> &known) const;
    const std::vector<ProfileSection> &sections() const { return sections_; }

private:
    const ProfileSection *find(const std::string &section) const;
    std::vector<ProfileSection> sections_;
};

// The items of a comma-separated list: split at every ",", empty items dropped, none trimmed.
std::vector<std::string> list_items(const std::string &value);
// The items joined by ",".
std::string joined(const std::vector<std::string> &items);
// The key of a KEY=value line, blanks around it cut; "" when the line has none.
std::string line_key(const std::string &line);

}  // namespace pendrax_model
