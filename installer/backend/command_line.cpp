// A command text split into an argument vector as the installer's platform splits one: blanks
// separate arguments, double quotes group them, and backslashes escape only a quote. Programs
// are then started from the vector, never through a shell.
#include "hollvard_internal.h"

std::vector<std::string> hollvard_split_command(const std::string &text)
{
    std::vector<std::string> args;
    size_t i = 0, n = text.size();
    auto blank = [&](size_t at) { return text[at] == ' ' || text[at] == '\t'; };
    while (i < n && blank(i))
        ++i;
    if (i == n)
        return args;
    // The program name: quoted up to the next quote, else up to a blank; no escapes in it.
    std::string program;
    if (text[i] == '"') {
        size_t end = text.find('"', i + 1);
        program = text.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
        i = end == std::string::npos ? n : end + 1;
    } else {
        while (i < n && !blank(i))
            program += text[i++];
    }
    args.push_back(program);
    for (;;) {
        while (i < n && blank(i))
            ++i;
        if (i == n)
            return args;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || !blank(i))) {
            if (text[i] == '\\') {
                size_t slashes = 0;
                while (i < n && text[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && text[i] == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(slashes, '\\');
                }
            } else if (text[i] == '"') {
                // "" inside quotes is one quote.
                if (quoted && i + 1 < n && text[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += text[i++];
            }
        }
        args.push_back(arg);
    }
}
