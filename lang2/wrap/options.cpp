// The wrapper's command line: keyword=value arguments, each keyword a unique case-insensitive
// prefix of a row of the table below (whose order decides what is ambiguous), and the input
// and output file names derived from what was given.
#include "orvesk.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

enum class kind { text, number, yesno, list_body, list_spec, debug, userid, iname, oname, aoe, keep, maxliteral };

struct keyword {
    const char *name;
    kind how;
};

// The order matters: a prefix that a later row also starts with is ambiguous.
const keyword keywords[] = {
    {"aoe", kind::aoe},           {"body", kind::list_body},    {"code_gen", kind::yesno},
    {"capture", kind::text},      {"cmdlog", kind::text},       {"cmdinp", kind::text},
    {"cname", kind::text},        {"crecfm", kind::text},       {"creclen", kind::number},
    {"debug", kind::debug},       {"dname", kind::text},        {"drecfm", kind::text},
    {"dreclen", kind::number},    {"executions", kind::number}, {"errors", kind::yesno},
    {"iname", kind::iname},       {"irecfm", kind::text},       {"ireclen", kind::number},
    {"keep_comments", kind::keep}, {"lname", kind::text},       {"lrecfm", kind::text},
    {"lreclen", kind::number},    {"maxliteral", kind::maxliteral}, {"oname", kind::oname},
    {"orecfm", kind::text},       {"oreclen", kind::number},    {"pagelen", kind::number},
    {"program", kind::text},      {"prune", kind::text},        {"run", kind::text},
    {"spec", kind::list_spec},    {"stx", kind::text},          {"userid", kind::userid},
    {"window", kind::number},     {"with", kind::list_body},    {"xref", kind::yesno},
};
static_assert(sizeof keywords / sizeof keywords[0] == 36);

bool number_value(const char *v, long *out)
{
    while (*v && std::isspace(static_cast<unsigned char>(*v)))
        ++v;
    long n = 0;
    for (; *v; ++v) {
        if (!std::isdigit(static_cast<unsigned char>(*v)))
            return false;
        if (n < 100000000)
            n = n * 10 + (*v - '0');
    }
    *out = n;
    return true;
}

// A case-insensitive prefix of "no" (tried first, so the empty value is no) or of "yes".
bool yesno_value(const char *v, bool *out)
{
    const size_t n = std::strlen(v);
    if (n <= 2 && strncasecmp(v, "no", n) == 0) {
        *out = false;
        return true;
    }
    if (n <= 3 && strncasecmp(v, "yes", n) == 0) {
        *out = true;
        return true;
    }
    return false;
}

int32_t report(swr_program &p, int32_t number)
{
    psumsg(&p.ectx, 0, number, 1, 0, 0, "Invalid command line arguments");
    return number;
}

// The user name and password of a userid value: the whole value is the user name when it
// holds "@" (the connect text names its own password) or no "/". The password part of the
// argument is blanked where it stands, so that the process list does not show it.
void connect(swr_program &p, char *value)
{
    std::string user = value, password;
    const char *slash = std::strchr(value, '/');
    const bool split = slash && !std::strchr(value, '@');
    if (split) {
        user.assign(value, static_cast<size_t>(slash - value));
        password = slash + 1;
    }
    if (slash) {
        // Blank from the "/" up to the "@" that may follow (or to the end).
        char *end = std::strchr(const_cast<char *>(slash), '@');
        for (char *c = const_cast<char *>(slash) + 1; c < (end ? end : slash + std::strlen(slash)); ++c)
            *c = ' ';
    }
    const size_t name_length = slash ? static_cast<size_t>(slash - value) : std::strlen(value);
    if (name_length <= 30) {
        for (size_t i = 0; i < name_length; ++i)
            p.session.user_name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(value[i])));
        p.session.user_name_length = static_cast<uint8_t>(name_length);
    }
    if (p.logged_on) {
        upilof(&p.lda);
        p.logged_on = false;
    }
    const int code = upilon(&p.lda, user.c_str(), -1, split ? password.c_str() : nullptr, split ? -1 : 0, 0);
    // The password is not kept past the logon.
    volatile char *wipe = password.data();
    for (size_t i = 0; i < password.size(); ++i)
        wipe[i] = 0;
    if (code != 0) {
        std::printf("WARNING: connect failed with code %d\n", code);
        return;
    }
    p.logged_on = true;
    p.logon_handle = psu_register_logon(&p.ectx, &p.lda);
}

// Splits a name into directory (up to the last backslash or slash), base and extension.
void split_name(const std::string &given, std::string *dir, std::string *base, std::string *ext, bool *has_ext)
{
    size_t start = 0;
    while (start < given.size() && given[start] == ' ')
        ++start;
    const std::string name = given.substr(start);
    const size_t slash = name.find_last_of("\\/");
    const size_t base_at = slash == std::string::npos ? 0 : slash + 1;
    *dir = name.substr(0, base_at);
    const size_t dot = name.find('.', base_at);
    *has_ext = dot != std::string::npos;
    *base = name.substr(base_at, (*has_ext ? dot : name.size()) - base_at);
    *ext = *has_ext ? name.substr(dot + 1) : std::string();
}

} // namespace

std::string swr_input_file_name(const std::string &name)
{
    std::string dir, base, ext;
    bool has_ext = false;
    split_name(name, &dir, &base, &ext, &has_ext);
    return dir + base + "." + (has_ext ? ext : std::string("sql"));
}

std::string swr_output_file_name(const std::string &input, const std::string *oname)
{
    std::string dir, base, ext;
    bool has_ext = false;
    if (oname) {
        split_name(*oname, &dir, &base, &ext, &has_ext);
        return dir + base + "." + (has_ext ? ext : std::string("plb"));
    }
    split_name(input, &dir, &base, &ext, &has_ext);
    return base + ".plb";
}

int32_t swr_parse_arguments(swr_program &p, int argc, char **argv)
{
    for (int a = 1; a < argc; ++a) {
        char *arg = argv[a];
        char *equals = std::strchr(arg, '=');
        std::string word = equals ? std::string(arg, static_cast<size_t>(equals - arg)) : std::string(arg);
        for (char &c : word)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        int found = -1;
        for (int i = 0; i < 36; ++i) {
            if (word.size() > std::strlen(keywords[i].name) || strncasecmp(keywords[i].name, word.c_str(), word.size()) != 0)
                continue;
            if (found >= 0)
                return report(p, 29);
            found = i;
        }
        if (found < 0)
            return report(p, 32);
        if (!equals)
            return report(p, 33);
        char *value = equals + 1;
        long number = 0;
        bool flag = false;
        switch (keywords[found].how) {
        case kind::text: break;
        case kind::number:
            if (!number_value(value, &number))
                return report(p, 31);
            break;
        case kind::maxliteral:
            if (!number_value(value, &number))
                return report(p, 31);
            number &= ~3L;
            break;
        case kind::yesno:
            if (!yesno_value(value, &flag))
                return report(p, 31);
            break;
        case kind::aoe:
            if (!yesno_value(value, &p.aoe))
                return report(p, 31);
            break;
        case kind::keep:
            if (!yesno_value(value, &p.keep_comments))
                return report(p, 31);
            break;
        case kind::list_body: p.unit_files.push_back({value, true}); break;
        case kind::list_spec: p.unit_files.push_back({value, false}); break;
        case kind::debug: p.debug_value = value; break;
        case kind::userid: connect(p, value); break;
        case kind::iname:
            p.iname = value;
            p.have_iname = true;
            break;
        case kind::oname:
            p.oname = value;
            p.have_oname = true;
            break;
        }
    }
    if (!p.have_iname && p.unit_files.empty())
        return report(p, 36);
    if (!p.have_iname)
        p.iname = p.unit_files.front().first;
    p.input_name = swr_input_file_name(p.iname);
    p.output_name = swr_output_file_name(p.iname, p.have_oname ? &p.oname : nullptr);
    for (char &c : p.debug_value)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return 0;
}
