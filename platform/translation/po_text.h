// Reading and writing gettext PO text: messages with context, id, translation, flags and
// extracted comments, C escapes in quoted strings, strings continued over lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mrv {

struct PoMessage {
    bool has_context = false;
    std::string context;
    std::string id;
    std::string translation;
    std::vector<std::string> extracted;   // "#." lines
    std::vector<std::string> other_comments;  // "# ", "#:" lines, kept as they stand
    bool fuzzy = false;
};

// Parses PO text. False, with the line and what is wrong in error, when it is not PO text;
// plural forms are refused (this data never has them).
bool parse_po(std::string_view text, std::vector<PoMessage> &out, std::string &error);

// The PO text of a message, ending with a blank line.
std::string write_po_message(const PoMessage &m);

// A text as a quoted PO string (escapes for backslash, quote and control characters); texts
// with line feeds become one quoted line per line, behind an empty first one.
std::string po_quote(std::string_view text);

}  // namespace mrv
