// The launcher's command line: options found anywhere by name, without regard to case, each
// optionally after "/" or "-", a value after "=" or ":"; what no option takes is passed on to
// the report as its other parameters.
#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

#include "launcher.h"

namespace {

// Turns the command text into launcher_options by scanning it once for each option name.
// FindLauncherOption cuts a hit out of the text it is given, so later scans no longer see it, and
// what is left after the last scan becomes other_parameters. A scan also hands back the text with
// its blanks and switch marks tidied when it finds nothing. ParseLauncherOptions fixes the order
// of the scans and the fallbacks between them.
bool blank(char c)
{
    return c == ' ' || c == '\t';
}

void cut_trailing_blanks(std::string &text)
{
    while (!text.empty() && (blank(text.back()) || text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
}

}  // namespace

bool FindLauncherOption(std::string &text, const char *name, std::optional<std::string> *value)
{
    if (value)
        value->reset();
    // Runs of blanks become one blank (none at the start), and a word's leading "/" or "-" goes.
    std::string walked;
    walked.reserve(text.size());
    bool word_start = true;
    for (char c : text) {
        if (blank(c)) {
            if (!walked.empty() && walked.back() != ' ')
                walked += ' ';
            word_start = true;
            continue;
        }
        // Only a mark that starts a word goes, so the slashes in "desname=/tmp/a" stay.
        if (word_start && (c == '/' || c == '-')) {
            word_start = false;
            continue;
        }
        word_start = false;
        walked += c;
    }
    const size_t length = std::strlen(name);
    for (size_t at = 0; at < walked.size();) {
        const size_t end = walked.find(' ', at);
        const size_t word_end = end == std::string::npos ? walked.size() : end;
        if (word_end - at >= length && strncasecmp(walked.c_str() + at, name, length) == 0) {
            size_t after = at + length;
            // A name without "=" or ":" still counts as found, but leaves the value empty of
            // content (nullopt), which callers have to test before using it.
            if (after >= walked.size() || (walked[after] != '=' && walked[after] != ':')) {
                walked.erase(at, length);
                text = walked;
                return true;
            }
            size_t from = after + 1;
            if (from < walked.size() && (walked[from] == '\'' || walked[from] == '"'))
                ++from;
            size_t stop = from;
            while (stop < walked.size() && !blank(walked[stop]) && walked[stop] != '\'' && walked[stop] != '"')
                ++stop;
            std::string found = walked.substr(from, stop - from);
            cut_trailing_blanks(found);
            if (value)
                *value = found;
            // The closing quote lies outside the erased range; as a blank it keeps the
            // neighbouring words apart, and the next scan folds it away.
            if (stop < walked.size() && (walked[stop] == '\'' || walked[stop] == '"'))
                walked[stop] = ' ';
            walked.erase(at, stop - at);
            text = walked;
            return true;
        }
        at = word_end + 1;
    }
    text = walked;
    return false;
}

namespace {

// The options of the command line, by the names typed for them.
namespace option {
enum name { stayup, showui, setopt, showact, report, module, server, userid, desname, destype, callmode, count };
}
// Indexed by option::name, so both lists must keep the same order.
const char *const kOptionNames[option::count] = {"stayup", "showui", "setopt",  "showact", "report",  "module",
                                                 "server", "userid", "desname", "destype", "callmode"};

bool take(std::string &text, option::name which, std::optional<std::string> *value)
{
    return FindLauncherOption(text, kOptionNames[which], value);
}

}  // namespace

launcher_options ParseLauncherOptions(const std::string &command_line)
{
    launcher_options o;
    std::string text = command_line;
    cut_trailing_blanks(text);
    if (text.find_first_not_of(" \t") == std::string::npos) {
        // nothing asked: the dialog, kept open
        o.show_window = o.stay_up = true;
        return o;
    }
    std::optional<std::string> v;
    // For these four switches only presence counts; a value typed with one is taken out and
    // dropped.
    o.stay_up = take(text, option::stayup, &v);
    o.show_window = take(text, option::showui, &v);
    o.set_options_first = take(text, option::setopt, &v);
    o.show_activity = take(text, option::showact, &v);
    // "module" is looked for only when "report" is absent; with both given, the module word stays
    // in the text and ends up in other_parameters.
    if (take(text, option::report, &v)) {
        o.report_name = v;
    } else if (take(text, option::module, &v)) {
        o.report_name = v;
    }
    if (take(text, option::server, &v))
        o.server_name = v;
    if (take(text, option::userid, &v))
        o.user = v;
    if (take(text, option::desname, &v))
        o.output_name = v;
    // The index in the table is the number the control gets, so "printer" gives 3; an unknown name
    // leaves 0.
    if (take(text, option::destype, &v) && v) {
        static const char *const types[] = {"InReport", "LocalFile", "File", "Printer",
                                            "Mail",     "Screen",    "Preview", "Cache"};
        for (int i = 0; i < 8; ++i)
            if (strcasecmp(v->c_str(), types[i]) == 0)
                o.destination_type = int16_t(i);
    }
    if (take(text, option::callmode, &v)) {
        // A missing or unknown mode means async.
        o.call_mode = 2;
        if (v && strcasecmp(v->c_str(), "Local") == 0)
            o.call_mode = 0;
        else if (v && strcasecmp(v->c_str(), "Sync") == 0)
            o.call_mode = 1;
    }
    if (o.stay_up)
        o.show_window = true;
    cut_trailing_blanks(text);
    size_t first = text.find_first_not_of(' ');
    o.other_parameters = first == std::string::npos ? std::string() : text.substr(first);
    return o;
}
