// The reader of message-file text, apart from the file so that tests and the fuzz target
// can feed it bytes directly. Format: msg/README.md.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace langsupport {

// Reads the lines of a message file into number -> text (UTF-8, escapes resolved). Returns
// 0 when every line is well formed, else the number of the first bad line (from 1), with
// `texts` holding what came before it.
size_t read_messages(std::string_view data, std::map<uint32_t, std::string> &texts);

} // namespace langsupport
