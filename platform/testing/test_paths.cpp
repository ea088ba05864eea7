/*
 * Joins a relative path to the folder of the running executable, tidies it, and keeps each
 * distinct result for good, so equal paths share one pointer.
 */
#include "test_paths.h"

#include <unistd.h>

#include <climits>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::string program_folder()
{
    char buffer[PATH_MAX];
    // readlink writes no terminating null, so the length it returns bounds the string.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return ".";
    const std::string program(buffer, size_t(n));
    const size_t slash = program.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : program.substr(0, slash);
}

// Works on the text alone, so symbolic links are not followed: /a/b/../c/ becomes /a/c, and a ..
// at the root is dropped.
std::string plain(const std::string &path)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string out;
    for (const std::string &part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

}  // namespace

const char *quendal_test_path(const char *from_program)
{
    // Tests keep the pointers, and some ask from several threads.
    static std::mutex lock;
    // A deque's push_back leaves its elements in place, so pointers already given out stay valid;
    // a growing vector would move the text of short strings.
    static std::deque<std::string> made;
    const std::string relative = from_program ? from_program : "";
    std::string path = !relative.empty() && relative[0] == '/' ? plain(relative) : plain(program_folder() + "/" + relative);
    if (!relative.empty() && relative.back() == '/' && path != "/")
        path += '/';
    std::lock_guard<std::mutex> hold(lock);
    for (const std::string &known : made)
        if (known == path)
            return known.c_str();
    made.push_back(path);
    return made.back().c_str();
}
