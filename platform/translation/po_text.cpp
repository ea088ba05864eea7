// PO text (po_text.h): a line reader that keeps the keyword a quoted string continues, the
// C escapes gettext writes and reads, and the writer of one message.
#include "po_text.h"

#include <cstdio>

namespace mrv {

namespace {

// Turns PO text into messages and back. parse_po goes line by line and remembers the last keyword,
// so that a bare quoted line is appended to that keyword's field; unquote decodes each string on
// the way. In the other direction write_po_message lays out one message, po_quote splits its texts
// at line feeds and escape encodes them. The two directions depend on each other: what escape
// writes, unquote must decode to the same bytes.
bool starts(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// A carriage return is dropped at the end only, so lines ending in CR LF read like those ending in
// a plain line feed.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One quoted string: its unescaped text appended to out; false when it is not one.
bool unquote(std::string_view s, std::string &out) {
    // The length check refuses a lone quote, which would otherwise count as both the opening and
    // the closing one.
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') return false;
    s = s.substr(1, s.size() - 2);
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        // A bare quote in here means the string closed earlier, so "a" "b" on one line is refused.
        if (c == '"') return false;
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash in last place has escaped the closing quote, so the string never ended.
        if (++i >= s.size()) return false;
        switch (char e = s[i]) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'x': {
            // Takes at most two digits: \x42 gives 4 * 16 + 2 = 66, the letter B, and a third
            // digit would be ordinary text. The -1 of hex_value ends the loop.
            int v = 0, n = 0;
            while (n < 2 && i + 1 < s.size() && hex_value(s[i + 1]) >= 0) v = v * 16 + hex_value(s[++i]), ++n;
            if (n == 0) return false;
            out += static_cast<char>(v);
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                // Takes up to three octal digits: \101 goes 1, 8, 65 and gives A. Three digits can
                // reach 511, hence the mask to one byte below.
                int v = e - '0', n = 1;
                while (n < 3 && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7') v = v * 8 + (s[++i] - '0'), ++n;
                out += static_cast<char>(v & 0xFF);
                break;
            }
            return false;
        }
    }
    return true;
}

std::string escape(std::string_view text) {
    std::string out;
    // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative where char is signed and
    // fall under the control character test; they are copied as they are.
    for (unsigned char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[8];
                // Three digits every time, because unquote reads on while octal digits follow:
                // byte 1 before the character 2 becomes \0012 and reads back as both, where \12
                // would read as a line feed.
                std::snprintf(buf, sizeof buf, "\\%03o", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

}  // namespace

std::string po_quote(std::string_view text) {
    // A text whose only line feed is its last character stays on one line, as does an empty one.
    if (text.find('\n') == std::string_view::npos || text.find('\n') == text.size() - 1)
        return "\"" + escape(text) + "\"";
    std::string out = "\"\"";
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // The line feed stays with the line it ends: "a\nb" gives an empty string, then "a\n",
        // then "b", which the reader joins again. A text ending in a line feed gets no empty piece
        // after it.
        end = end == std::string_view::npos ? text.size() : end + 1;
        out += "\n\"" + escape(text.substr(at, end - at)) + "\"";
        at = end;
    }
    return out;
}

std::string write_po_message(const PoMessage &m) {
    std::string out;
    for (const std::string &c : m.other_comments) out += c + "\n";
    for (const std::string &c : m.extracted) out += "#. " + c + "\n";
    // Other flags, such as c-format, are not kept by parse_po and so are not written back.
    if (m.fuzzy) out += "#, fuzzy\n";
    // Tests the flag and not the text, since an empty msgctxt differs from none at all.
    if (m.has_context) out += "msgctxt " + po_quote(m.context) + "\n";
    out += "msgid " + po_quote(m.id) + "\n";
    out += "msgstr " + po_quote(m.translation) + "\n\n";
    return out;
}

// Finished messages are appended to out, which is not cleared first and keeps those already read
// when a later line fails. Text with no messages, even empty text, succeeds.
bool parse_po(std::string_view text, std::vector<PoMessage> &out, std::string &error) {
    // The keyword whose string was read last; none between messages, where a bare string has
    // nothing to continue.
    enum Field { none, context, id, translation } field = none;
    PoMessage m;
    bool any = false;   // the message has a keyword of its own
    int line_number = 0;
    auto fail = [&](const char *what) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "line %d: %s", line_number, what);
        error = buf;
        return false;
    };
    auto finish = [&]() {
        // Comments alone do not make a message: those after the last one are in m with any still
        // false, and are dropped here.
        if (any) out.push_back(std::move(m));
        m = PoMessage{};
        any = false;
        field = none;
    };
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = trim(text.substr(at, end - at));
        at = end + 1;
        ++line_number;
        if (line.empty()) {
            // Ends a message only once its msgstr was read, so a blank line between msgid and
            // msgstr does not split it.
            if (any && field == translation) finish();
            if (end == text.size()) break;
            continue;
        }
        if (line[0] == '#') {
            // A comment after a msgstr belongs to the next message, so the current one is stored
            // before the line is looked at.
            if (any && field == translation) finish();
            // Obsolete messages ("#~") and previous ids ("#|") are not data.
            if (starts(line, "#.")) {
                m.extracted.emplace_back(trim(line.substr(2)));
            } else if (starts(line, "#,")) {
                if (line.find("fuzzy") != std::string_view::npos) m.fuzzy = true;
            } else if (!starts(line, "#~") && !starts(line, "#|")) {
                m.other_comments.emplace_back(line);
            }
            if (end == text.size()) break;
            continue;
        }
        if (line[0] == '"') {
            std::string *target = field == context ? &m.context : field == id ? &m.id : field == translation ? &m.translation : nullptr;
            if (target == nullptr) return fail("a string without keyword");
            if (!unquote(line, *target)) return fail("a malformed string");
            if (end == text.size()) break;
            continue;
        }
        size_t space = line.find_first_of(" \t");
        if (space == std::string_view::npos) return fail("a keyword without string");
        std::string_view keyword = line.substr(0, space);
        std::string_view rest = trim(line.substr(space));
        if (keyword == "msgctxt") {
            // Called only when a message is open, as finish() would also throw away the comments
            // gathered for the one starting here.
            if (any) finish();
            m.has_context = true;
            field = context;
            any = true;
            if (!unquote(rest, m.context)) return fail("a malformed msgctxt");
        } else if (keyword == "msgid") {
            // After msgctxt this msgid belongs to the same message; otherwise it starts a new one.
            if (any && field != context) finish();
            field = id;
            any = true;
            if (!unquote(rest, m.id)) return fail("a malformed msgid");
        } else if (keyword == "msgstr") {
            // Refuses a second msgstr for the same message too, as field is then translation.
            if (field != id) return fail("msgstr without msgid");
            field = translation;
            if (!unquote(rest, m.translation)) return fail("a malformed msgstr");
        } else if (keyword == "msgid_plural" || starts(keyword, "msgstr[")) {
            return fail("plural forms are not translation data");
        } else {
            return fail("an unknown keyword");
        }
        if (end == text.size()) break;
    }
    if (any && field != translation) return fail("a message without msgstr");
    finish();
    return true;
}

}  // namespace mrv
