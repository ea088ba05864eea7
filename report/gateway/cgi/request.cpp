// The web request's decoding, the dropping of repeated parameters and the command built from
// the key map file's template. A request can fill only the values a template names: no
// parameter of it may name a runner keyword, so no URL reaches the user id, the server, a
// file name or the report a key map entry fixes.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <strings.h>

#include "sarkwell.h"

namespace {

int hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A parameter's name: the text before its first "=" when that lies within 128 characters,
// without the blanks around it, as the runner's parser reads it (so " d" and "d" are one name).
std::string name_of(const char *parameter)
{
    const char *equals = std::strchr(parameter, '=');
    if (!equals || equals - parameter >= 128 || equals == parameter)
        return std::string();
    const std::string name(parameter, static_cast<size_t>(std::min<ptrdiff_t>(equals - parameter, 127)));
    const size_t first = name.find_first_not_of(" \t"), last = name.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
}

// The runner's keywords, and the gateway's own request keyword.
const char *const kReserved[] = {
    "report", "userid", "paramform", "cmdfile", "term", "arraysize", "destype", "desname", "desformat",
    "copies", "currency", "thousands", "decimal", "readonly", "logfile", "buffers", "language", "batch",
    "pagesize", "profile", "rundebug", "onsuccess", "onfailure", "keyin", "keyout", "errfile", "longchunk",
    "orientation", "background", "mode", "printjob", "hfkname", "tracefile", "tracemode", "traceopts",
    "autocommit", "nonblocksql", "server", "jobname", "schedule", "tolerance", "roles", "module",
    "quendal_webscreen", "quendal_webformat", "quendal_webrequest", "report_parameter_key"};

// Whether a request parameter may go into the command: a name=value pair of a user
// parameter. Surrounding blanks are not part of a keyword for the runner's parser.
bool request_may_set(const char *parameter)
{
    const std::string name = name_of(parameter);
    if (name.empty())
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$' && c != '#')
            return false;
    for (const char *word : kReserved)
        if (strcasecmp(name.c_str(), word) == 0)
            return false;
    return true;
}

} // namespace

const char *cgi_fixed_text(int32_t code)
{
    switch (code) {
    case CGI_TOO_MANY: return kCgiTooManyText;
    case CGI_BAD_ESCAPE: return kCgiBadEscapeText;
    case CGI_BAD_MAP: return "Tarvex command file does not setup properly.";
    case CGI_NO_KEY: return "Key is unrecognized.";
    case CGI_BAD_VALUE: return kCgiBadValueText;
    default: return nullptr;
    }
}

// The bytes the decoding stops at.
struct special_bytes {
    bool stop[256] = {};
    special_bytes()
    {
        stop[static_cast<unsigned char>('%')] = stop[static_cast<unsigned char>('&')] =
            stop[static_cast<unsigned char>('+')] = stop[0] = true;
    }
};
const special_bytes kSpecial;

int32_t cgi_url_decode(char *request, cgi_parameters *out)
{
    out->count = 0;
    for (const char *at = request; *at; ++at)
        if (static_cast<unsigned char>(*at) < 0x20 || *at == 0x7f)
            return CGI_BAD_VALUE;
    const bool ampersand = std::strchr(request, '&') != nullptr;
    char *write = request;
    out->items[out->count++] = write;
    char *read = request;
    for (;;) {
        // A run of plain bytes moves as a whole.
        char *plain = read;
        while (!kSpecial.stop[static_cast<unsigned char>(*plain)])
            ++plain;
        if (plain != read) {
            if (write != read)
                std::memmove(write, read, static_cast<size_t>(plain - read));
            write += plain - read;
            read = plain;
        }
        const char c = *read;
        if (c == '\0')
            break;
        if (c == '%') {
            const int high = read[1] ? hex(read[1]) : -1;
            const int low = high >= 0 && read[2] ? hex(read[2]) : -1;
            if (low < 0)
                return CGI_BAD_ESCAPE;
            const unsigned char byte = static_cast<unsigned char>(high * 16 + low);
            // A NUL would cut the value short unseen, and no control character is a value a
            // report parameter takes.
            if (byte < 0x20 || byte == 0x7f)
                return CGI_BAD_VALUE;
            *write++ = static_cast<char>(byte);
            read += 3;
        } else if (c == '&' || !ampersand) {
            if (out->count >= kCgiMaxParameters)
                return CGI_TOO_MANY;
            *write++ = '\0';
            out->items[out->count++] = write;
            ++read;
        } else {
            *write++ = ' ';
            ++read;
        }
    }
    *write = '\0';
    std::fill(out->used, out->used + out->count, false);
    return 0;
}

void cgi_drop_duplicates(cgi_parameters *parameters)
{
    char **items = parameters->items;
    const size_t count = static_cast<size_t>(parameters->count);
    for (size_t i = count; i-- > 0;) {
        if (!*items[i])
            continue;
        const std::string name = name_of(items[i]);
        if (name.empty())
            continue;
        for (size_t j = 0; j < count; ++j)
            if (j != i && *items[j] && strcasecmp(name_of(items[j]).c_str(), name.c_str()) == 0)
                *items[j] = '\0';
    }
}

bool cgi_quote_param(const char *parameter, std::string *command)
{
    if (!*parameter)
        return true;
    const char *equals = std::strchr(parameter, '=');
    const std::string value = equals ? equals + 1 : parameter;
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7f)
            return false;
    // The runner's parser takes a lone "?" or "-?" as its help request, quoted or not: no
    // command line can carry it as a value.
    if (value == "?" || value == "-?")
        return false;
    if (equals) {
        // The name as the runner's parser reads it: without the blanks around it.
        std::string name(parameter, static_cast<size_t>(equals - parameter));
        const size_t first = name.find_first_not_of(" \t"), last = name.find_last_not_of(" \t");
        if (first != std::string::npos)
            *command += name.substr(first, last - first + 1);
        *command += '=';
    }
    // The runner's own quoting: between apostrophes, each apostrophe doubled. Every splitter
    // on the way to the engine reads it as one value, whatever quotes the value holds, and an
    // empty value stays a value rather than letting the next word be read as it.
    *command += '\'';
    for (char c : value) {
        *command += c;
        if (c == '\'')
            *command += '\'';
    }
    *command += '\'';
    return true;
}

int32_t cgi_build_command(cgi_parameters *parameters, const std::string &key_map, std::string *command)
{
    char **items = parameters->items;
    const size_t count = static_cast<size_t>(parameters->count);
    std::fill(parameters->used, parameters->used + count, false);
    if (count == 0)
        return CGI_NO_KEY;
    std::string key = items[0];
    if (!key.empty() && key.back() == '=')
        key.pop_back();
    // Find the entry.
    const size_t size = key_map.size();
    size_t at = 0;
    std::string templ;
    bool found = false;
    auto blank_line_end = [&](size_t from) {  // index after the line that starts at `from`
        size_t end = key_map.find('\n', from);
        return end == std::string::npos ? size : end + 1;
    };
    auto is_blank_line = [&](size_t from) {
        for (size_t i = from; i < size && key_map[i] != '\n'; ++i)
            if (key_map[i] != ' ' && key_map[i] != '\t' && key_map[i] != '\r')
                return false;
        return true;
    };
    while (!found) {
        while (at < size && std::isspace(static_cast<unsigned char>(key_map[at])))
            ++at;
        if (at >= size)
            return CGI_NO_KEY;
        if (key_map[at] == ';' || key_map[at] == '#') {
            at = blank_line_end(at);
            continue;
        }
        size_t after = at + key.size();
        bool matches = !key.empty() && key_map.compare(at, key.size(), key) == 0;
        if (matches) {
            while (after < size && (key_map[after] == ' ' || key_map[after] == '\t'))
                ++after;
            matches = after < size && key_map[after] == ':';
        }
        // The entry runs over its first line and every non-blank line after it.
        const size_t body = matches ? after + 1 : at;
        size_t line = blank_line_end(at);
        std::string text = matches ? key_map.substr(body, line - body) : std::string();
        while (line < size && !is_blank_line(line)) {
            const size_t next = blank_line_end(line);
            if (matches)
                text += key_map.substr(line, next - line);
            line = next;
        }
        at = blank_line_end(line);
        if (matches) {
            for (char &c : text)
                if (c == '\r' || c == '\n')
                    c = ' ';
            templ = text;
            found = true;
        }
    }
    // Check the template and mark what it names.
    bool star = false;
    for (size_t i = 0; i < templ.size(); ++i) {
        if (templ[i] != '%')
            continue;
        const char next = i + 1 < templ.size() ? templ[i + 1] : '\0';
        if (next == '*') {
            if (star)
                return CGI_BAD_MAP;
            star = true;
        } else if (next >= '0' && next <= '9') {
            if (static_cast<size_t>(next - '0') < count)
                parameters->used[static_cast<size_t>(next - '0')] = true;
        } else if (next != '%') {
            return CGI_BAD_MAP;
        }
        ++i;
    }
    command->clear();
    for (size_t i = 0; i < templ.size(); ++i) {
        if (templ[i] != '%') {
            *command += templ[i];
            continue;
        }
        const char next = templ[++i];
        if (next == '%') {
            *command += '%';
        } else if (next == '*') {
            for (size_t p = 1; p < count; ++p) {
                if (parameters->used[p] || !*items[p] || !request_may_set(items[p]))
                    continue;
                if (!cgi_quote_param(items[p], command))
                    return CGI_BAD_VALUE;
                *command += ' ';
            }
        } else {
            const size_t p = static_cast<size_t>(next - '0');
            if (p < count && *items[p] && request_may_set(items[p]) && !cgi_quote_param(items[p], command))
                return CGI_BAD_VALUE;
            *command += ' ';
        }
    }
    return 0;
}

bool cgi_get_request_key(int argc, char **argv, std::string *request)
{
    const size_t length = std::strlen(report_parameter_key);
    if (argc != 2 || strncasecmp(argv[1], report_parameter_key, length) != 0 || argv[1][length] != '=')
        return false;
    *request = argv[1] + length + 1;
    return true;
}

int32_t cgi_get_variable(const char *name, std::string *value)
{
    // The configuration's variables are the process environment's here.
    const char *found = std::getenv(name);
    if (!found) {
        value->clear();
        return 0;
    }
    *value = found;
    return static_cast<int32_t>(value->size());
}

std::string cgi_key_map_path()
{
    std::string value;
    if (cgi_get_variable("TARVEX30_CGIMAP", &value) > 0 && value.size() <= 510)
        return value;
    if (cgi_get_variable("YM25", &value) > 0)
        return value + "/cgicmd.dat";
    return std::string();
}

int32_t cgi_map_request(char *request, std::string *command)
{
    cgi_parameters parameters;
    if (const int32_t e = cgi_url_decode(request, &parameters))
        return e;
    cgi_drop_duplicates(&parameters);
    // Without a key map every request is refused: passing the parameters through would let
    // any URL choose the report, the user and the files of a run.
    const std::string path = cgi_key_map_path();
    if (path.empty())
        return CGI_BAD_MAP;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return CGI_BAD_MAP;
    std::stringstream whole;
    whole << in.rdbuf();
    if (in.bad())
        return CGI_BAD_MAP;
    const int32_t e = cgi_build_command(&parameters, whole.str(), command);
    // The run learns that its user parameters came from the web; no request can set this.
    if (e == 0)
        *command += " QUENDAL_WEBREQUEST=yes";
    return e;
}
