// The reader of message-file text, apart from the file so that tests and the fuzz target
// can feed it bytes directly. Format: msg/README.md.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace langsupport {

// A file's texts by number, the numbers apart in one ascending array: a lookup searches
// contiguous words instead of walking a tree's nodes, as every keyword, font and message a
// program names is looked up here. The texts stand in one string, each ended by a NUL, at
// the places `spans` gives in the numbers' order; a file's texts are resolved where they stood
// in a copy of its bytes (a file's thousand texts are read at every start, and a string of
// their own each was most of their reading).
struct message_texts {
    struct span {
        size_t start, length;
    };
    std::vector<uint32_t> numbers;
    std::vector<span> spans;
    std::string bytes;
    // Every text is plain ASCII (false for texts added one by one: not known either way).
    bool ascii = false;

    size_t size() const { return numbers.size(); }
    // The text of the i-th number, without its NUL.
    std::string_view text(size_t i) const { return std::string_view(bytes).substr(spans[i].start, spans[i].length); }
    void add(uint32_t number, std::string_view text)
    {
        numbers.push_back(number);
        spans.push_back({bytes.size(), text.size()});
        bytes.append(text);
        bytes.push_back('\0');
    }
};

// Reads the lines of a message file into its texts by number (UTF-8, escapes resolved), in
// place of what `texts` held. Returns 0 when every line is well formed and no number is given
// twice, else the number of the first bad line (from 1), with `texts` holding what came
// before it.
size_t read_messages(std::string_view data, message_texts &texts);

} // namespace langsupport
