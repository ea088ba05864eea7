// The reader of the resource file's text form (resource_text.h). Every line is checked before
// any node is made from it, so a bad file stops at its line and never writes half a node.
#include "resource_text.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace shell {

namespace {

// Words of a line: bare words end at blanks, a quoted text ends at its closing quote.
bool split(const std::string &line, std::vector<std::string> &words, bool &quoted_last)
{
    words.clear();
    quoted_last = false;
    size_t i = 0;
    while (i < line.size()) {
        // The cast is needed because isspace is undefined for negative char values, which bytes
        // above 127 can be.
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                // Only a quote or a backslash can be escaped; before other characters the
                // backslash stays in the word as it is.
                if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
                    word += line[i++];
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    word += c;
                }
            }
            if (!closed)
                return false;
            // Describes the last word only. An empty quoted text still counts as a word, so an
            // empty string value is possible.
            quoted_last = true;
        } else {
            // A quote inside a bare word is an ordinary character: ab"c is one word. A word that
            // follows a closing quote directly is a word of its own.
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
                word += line[i++];
            quoted_last = false;
        }
        words.push_back(word);
    }
    return true;
}

bool number(const std::string &text, long long lo, long long hi, long long &out)
{
    // Twenty characters hold the longest 64-bit value, 19 digits and a sign.
    if (text.empty() || text.size() > 20)
        return false;
    char *end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an old value would make a good number
    // fail.
    errno = 0;
    out = std::strtoll(text.c_str(), &end, 10);
    // The end test refuses trailing characters: 12x stops at the x.
    return errno == 0 && *end == '\0' && out >= lo && out <= hi;
}

// One node line onto the resource's tree; null with the reason set when it cannot be made.
bool node_line(ut_context *ctx, rem_node *root, const std::vector<std::string> &w, bool quoted, std::string *error)
{
    // The caller has made sure there are at least two words.
    const std::string &path = w[0];
    const std::string &kind = w[1];
    if (path.size() > 200) {
        *error = "path too long";
        return false;
    }
    // These kinds are handled before the check for three words, since they carry no value.
    if (kind == "list" || kind == "plain") {
        if (w.size() != 2) {
            *error = "a list or plain node takes no value";
            return false;
        }
        rem_node *n = kind == "list" ? remncl(ctx, root, path.c_str()) : remnct(ctx, root, path.c_str());
        if (!n)
            *error = "the path names no node that can be made";
        return n != nullptr;
    }
    if (w.size() != 3) {
        *error = "the kind takes one value";
        return false;
    }
    const std::string &value = w[2];
    long long v = 0;
    rem_node *n = nullptr;
    if (kind == "string") {
        // With exactly three words the last one is the value, so the flag tells whether the value
        // was quoted.
        if (!quoted) {
            *error = "a string value is quoted";
            return false;
        }
        n = remnsc(ctx, root, path.c_str(), value.c_str());
    } else if (kind == "text") {
        if (!quoted) {
            *error = "a text value is quoted";
            return false;
        }
        n = remnss(ctx, root, path.c_str(), value.c_str(), static_cast<int32_t>(value.size()), remygdc());
    } else if (kind == "s4" && number(value, INT32_MIN, INT32_MAX, v)) {
        // The range check is part of the condition, so the cast loses nothing. A value out of
        // range, such as 70000 for u2, matches no branch and ends in the last one, as an unknown
        // kind does.
        n = remnss4(ctx, root, path.c_str(), static_cast<int32_t>(v));
    } else if (kind == "u2" && number(value, 0, UINT16_MAX, v)) {
        n = remnsu2(ctx, root, path.c_str(), static_cast<uint16_t>(v));
    } else if (kind == "u4" && number(value, 0, UINT32_MAX, v)) {
        n = remnsu4(ctx, root, path.c_str(), static_cast<uint32_t>(v));
    } else if (kind == "uw" && number(value, 0, 65535, v)) {
        n = remnsuw(ctx, root, path.c_str(), static_cast<uint32_t>(v));
    } else if (kind == "bool" && number(value, 0, 1, v)) {
        n = remnsbo(ctx, root, path.c_str(), static_cast<int32_t>(v));
    } else {
        *error = "unknown kind or value out of range";
        return false;
    }
    if (!n)
        *error = "the path names no node that can be made";
    return n != nullptr;
}

}  // namespace

// Each resource grows as a tree under root and is written only at its end line. Resources finished
// before a bad line therefore stay in the file, and the caller decides what becomes of it. A
// non-null root means the reader is inside a resource.
int32_t resource_text_build(ut_context *ctx, rem_resource_file *file, const char *text, size_t length,
                            std::string *error)
{
    // Stands in when the caller wants no reason, so the code below can write through error without
    // testing it.
    std::string scratch;
    if (!error)
        error = &scratch;
    rem_node *root = nullptr;
    std::string name, type;
    int32_t line_number = 0;
    size_t at = 0;
    // Keeps a reason that is already there, so the string must be empty on entry. It also destroys
    // the unfinished tree, which makes it the one way out after a fault.
    auto fail = [&](const char *why) {
        if (error->empty())
            *error = why;
        if (root)
            remndy(ctx, root, nullptr);
        return line_number;
    };
    while (at < length) {
        size_t end = at;
        while (end < length && text[end] != '\n')
            ++end;
        std::string line(text + at, end - at);
        // Steps over the newline. On a last line without one this goes one past length, which also
        // ends the loop.
        at = end + 1;
        ++line_number;
        // Names and values are passed on as C strings, which a NUL byte would cut short.
        if (line.find('\0') != std::string::npos)
            return fail("a line holds a NUL byte");
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> w;
        bool quoted = false;
        if (!split(line, w, quoted))
            return fail("unclosed quote");
        // The first word can be an empty quoted text; index 0 is still valid then and reads the
        // terminating NUL.
        if (w.empty() || w[0][0] == '#')
            continue;
        if (w[0] == "resource") {
            if (root)
                return fail("resource inside a resource");
            if (w.size() != 3 || w[1].empty() || w[1].size() > 31 || w[2].empty() || w[2].size() > 31)
                return fail("resource takes a name and a type of up to 31 characters");
            name = w[1];
            type = w[2];
            root = remncr(ctx);
            if (!root || !remnct(ctx, root, "c"))
                return fail("no node");
            continue;
        }
        if (w[0] == "end") {
            if (!root || w.size() != 1)
                return fail("end without resource");
            // The resource must be created before its content can be written, and either failure
            // stops the build at the end line.
            if (remrcr(ctx, file, name.c_str(), type.c_str()) != 0 ||
                remrsc(ctx, file, name.c_str(), type.c_str(), root, "c") != 0)
                return fail("the resource cannot be written (a second one of that name and type?)");
            remndy(ctx, root, nullptr);
            // Marks the reader as outside a resource again and keeps fail from destroying the same
            // tree twice.
            root = nullptr;
            continue;
        }
        if (!root)
            return fail("node line outside a resource");
        if (w.size() < 2)
            return fail("a node line is PATH KIND [VALUE]");
        // The paths of node lines start at "c", not at the root, so they hold no trace of that
        // label.
        rem_node *content = remnfd(ctx, root, "c");
        // The empty reason keeps the one node_line has already stored.
        if (!node_line(ctx, content, w, quoted, error))
            return fail("");
    }
    // The number returned is that of the last line read, as no single line is at fault.
    if (root)
        return fail("resource without end");
    return 0;
}

}  // namespace shell
