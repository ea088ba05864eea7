// The file-name services that travel with the call interface: split a file name, compose
// one from its parts, and expand %NAME% environment references in a path. Names from the
// callers may use "\" or "/"; composed names use "/".
#include <cstdlib>
#include <cstring>
#include <string>

#include "db.h"

namespace {

bool separator(char c) { return c == '/' || c == '\\'; }

// Offset of the dot that starts the extension of the last path element, or npos.
size_t extension_dot(std::string_view name) {
    // Start ends up just past the last separator, so a dot in a directory name does not count:
    // "a.b/c" gives start 4 and dot 1, hence no extension.
    size_t start = 0;
    for (size_t i = 0; i < name.size(); ++i)
        if (separator(name[i])) start = i + 1;
    size_t dot = name.rfind('.');
    // A dot that opens the element belongs to the base, so ".profile" has no extension.
    if (dot == std::string_view::npos || dot < start || dot == start) return std::string_view::npos;
    return dot;
}

}  // namespace

extern "C" {

// Splits at the last separator and the extension dot: "C:\tmp\a.txt" gives "C:/tmp/", "a" and
// "txt". A null name counts as empty, and a null output is skipped. No sizes are passed, so each
// buffer must have room for its part and the closing zero byte.
int upifns(const char *name, char *directory, char *base, char *extension) {
    std::string_view n = name != nullptr ? name : "";
    size_t start = 0;
    for (size_t i = 0; i < n.size(); ++i)
        if (separator(n[i])) start = i + 1;
    size_t dot = extension_dot(n);
    std::string dir(n.substr(0, start));
    for (char &c : dir)
        if (c == '\\') c = '/';
    std::string b(n.substr(start, (dot == std::string_view::npos ? n.size() : dot) - start));
    std::string e(dot == std::string_view::npos ? std::string_view() : n.substr(dot + 1));
    if (directory != nullptr) std::memcpy(directory, dir.c_str(), dir.size() + 1);
    if (base != nullptr) std::memcpy(base, b.c_str(), b.size() + 1);
    if (extension != nullptr) std::memcpy(extension, e.c_str(), e.size() + 1);
    return 0;
}

// Returns the length of the composed name, or -1 with an empty output when it does not fit.
int upifnc(void *, int option, const char *base, const char *extension, const char *directory, char *output, int size) {
    std::string_view b = base != nullptr ? base : "";
    std::string_view e = extension != nullptr ? extension : "";
    std::string_view d = directory != nullptr ? directory : "";
    std::string r(d);
    for (char &c : r)
        if (c == '\\') c = '/';
    if (!r.empty() && r.back() != '/') r += '/';
    r += b;
    bool has_extension = extension_dot(b) != std::string_view::npos;
    // An extension already in the base wins unless bit 0 of option is set: "a.txt" with "log"
    // stays "a.txt" for 0 and becomes "a.log" for 1.
    if (!e.empty() && (!has_extension || (option & 1) != 0)) {
        // The base is the tail of r here, so cutting its last 4 characters removes ".txt".
        if (has_extension) r.resize(r.size() - (b.size() - extension_dot(b)));
        if (e.front() != '.') r += '.';
        r += e;
    }
    if (output == nullptr || size <= 0 || r.size() + 1 > static_cast<size_t>(size)) {
        if (output != nullptr && size > 0) output[0] = '\0';
        return -1;
    }
    std::memcpy(output, r.c_str(), r.size() + 1);
    return static_cast<int>(r.size());
}

// Returns 0 or -1; the length goes to out_length, which is 0 on failure. A negative length means
// the text ends at its zero byte.
int upifnx(void *, const char *text, int length, char *output, int size, int *out_length) {
    std::string_view t = text == nullptr ? "" : std::string_view(text, length < 0 ? std::strlen(text) : static_cast<size_t>(length));
    std::string r;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '%') {
            r += t[i];
            continue;
        }
        size_t end = t.find('%', i + 1);
        // A "%" without a partner is kept, along with the rest of the text.
        if (end == std::string_view::npos) {
            r.append(t.substr(i));
            break;
        }
        std::string name(t.substr(i + 1, end - i - 1));
        // "%%" gives one "%", and an unset variable adds nothing. Inserted values are not expanded
        // again.
        if (name.empty()) r += '%';
        else if (const char *v = std::getenv(name.c_str())) r += v;
        i = end;
    }
    if (out_length != nullptr) *out_length = 0;
    if (output == nullptr || size <= 0 || r.size() + 1 > static_cast<size_t>(size)) {
        if (output != nullptr && size > 0) output[0] = '\0';
        return -1;
    }
    std::memcpy(output, r.c_str(), r.size() + 1);
    if (out_length != nullptr) *out_length = static_cast<int>(r.size());
    return 0;
}

}
