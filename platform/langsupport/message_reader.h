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
// program names is looked up here.
struct message_texts {
    std::vector<uint32_t> numbers;
    std::vector<std::string> texts;
};

// Reads the lines of a message file into its texts by number (UTF-8, escapes resolved), in
// place of what `texts` held. Returns 0 when every line is well formed and no number is given
// twice, else the number of the first bad line (from 1), with `texts` holding what came
// before it.
size_t read_messages(std::string_view data, message_texts &texts);

} // namespace langsupport
