// The start-up batch file: the effective value of a variable set in it, and setting, removing
// and editing list-valued variables such as the search path. A line the change does not touch
// is written back as it stood; a changed file is written whole beside itself and then moved
// into place, so a failure leaves it as it was.
#include "hollvard.h"
#include "hollvard_internal.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kValueSize = 1024;
constexpr size_t kCommandLineLimit = 128;

const char *batch_path(const char *path)
{
    return path && *path ? path : "C:\\AUTOEXEC.BAT";
}

struct BatchLine {
    bool set = false;
    std::string name;
    char separator = ' ';
    std::string value;
};

std::string trim_front(const std::string &text)
{
    size_t first = text.find_first_not_of("\t\r ");
    return first == std::string::npos ? "" : text.substr(first);
}

std::string trim_back(const std::string &text)
{
    size_t last = text.find_last_not_of("\t\r ");
    return last == std::string::npos ? "" : text.substr(0, last + 1);
}

std::string trim(const std::string &text)
{
    return trim_back(trim_front(text));
}

// The next word of `text` from `at`, blanks and tabs before it skipped.
std::string word(const std::string &text, size_t &at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    size_t start = at;
    while (at < text.size() && text[at] != ' ' && text[at] != '\t' && text[at] != '\n')
        ++at;
    std::string w = text.substr(start, at - start);
    if (at < text.size() && text[at] != '\n')
        ++at;
    return w;
}

BatchLine parse(const std::string &raw)
{
    std::string text = raw;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    BatchLine line;
    size_t at = 0;
    line.name = word(text, at);
    if (yvtxsm(line.name.c_str(), "set", 65535)) {
        line.set = true;
        line.name = word(text, at);
    }
    std::string value = trim_front(text.substr(std::min(at, text.size())));
    if (!value.empty() && value[0] == '=') {
        value = trim_front(value.substr(1));
        line.separator = '=';
    }
    value = trim_back(value);
    size_t equals = line.name.find('=');
    if (equals != std::string::npos) {
        // "SET PATH=C:\DOS" is one word: its value is what follows the '=', with no blank added.
        value = line.name.substr(equals + 1) + (value.empty() ? "" : " " + value);
        line.name.resize(equals);
        line.separator = '=';
    }
    line.value = value;
    return line;
}

std::string written(const BatchLine &line)
{
    return (line.set ? "set " : "") + line.name + line.separator + line.value + "\n";
}

bool sets(const BatchLine &line, const char *variable)
{
    return !line.name.empty() && yvtxsm(line.name.c_str(), variable, 65535);
}

std::vector<std::string> items_of(const std::string &value, char separator)
{
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        size_t stop = value.find(separator, start);
        items.push_back(trim(value.substr(start, stop == std::string::npos ? std::string::npos : stop - start)));
        if (stop == std::string::npos)
            return items;
        start = stop + 1;
    }
}

std::string joined(const std::vector<std::string> &items, char separator)
{
    std::string out;
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? std::string(1, separator) : "") + items[i];
    return out;
}

// The value after the last line that sets the variable, each line's references to the
// variable replaced by the value found so far.
int32_t effective(const Lines &file, const char *variable, std::string &out)
{
    out.clear();
    std::string reference = std::string("%") + variable + "%";
    std::vector<char> buffer(kValueSize);
    for (const std::string &raw : file.lines) {
        BatchLine line = parse(raw);
        if (!sets(line, variable))
            continue;
        if (yvtxro(line.value.c_str(), reference.c_str(), out.c_str(), buffer.data(), kValueSize) != YVSD_OK)
            return YVSD_TOO_SMALL;
        out = buffer.data();
    }
    return YVSD_OK;
}

int32_t load(const char *path, Lines &file, bool &exists)
{
    return hollvard_read_lines(hollvard_local(batch_path(path)), file, exists);
}

int32_t store(const char *path, const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line;
    return hollvard_replace_file(batch_path(path), text);
}

bool holds(const std::string &value, const char *item, char separator)
{
    for (const std::string &it : items_of(value, separator)) {
        if (yvtxsm(it.c_str(), trim(item).c_str(), 65535))
            return true;
    }
    return false;
}

}  // namespace

extern "C" {

int32_t yvsdagv(const char *variable, char *value, const char *path)
{
    value[0] = '\0';
    Lines file;
    bool exists = false;
    if (load(path, file, exists) != YVSD_OK)
        return YVSD_CANNOT_READ;
    std::string found;
    int32_t status = effective(file, variable, found);
    if (status == YVSD_OK)
        yvtxcp(value, found.c_str(), kValueSize - 1);
    return status;
}

int32_t yvsdasv(const char *variable, const char *value, const char *path)
{
    std::string local = hollvard_local(batch_path(path));
    std::FILE *file = std::fopen(local.c_str(), "ab+");
    if (!file)
        return YVSD_CANNOT_WRITE;
    bool needs_line_feed = false;
    if (std::fseek(file, -1, SEEK_END) == 0)
        needs_line_feed = std::fgetc(file) != '\n';
    std::fseek(file, 0, SEEK_END);
    std::string line = std::string(needs_line_feed ? "\n" : "") + variable + " " + (value ? value : "") + "\n";
    bool ok = std::fwrite(line.data(), 1, line.size(), file) == line.size();
    ok = std::fclose(file) == 0 && ok;
    return ok ? YVSD_OK : YVSD_CANNOT_WRITE;
}

int32_t yvsdamv(const char *variable, const char *path)
{
    Lines file;
    bool exists = false;
    if (load(path, file, exists) != YVSD_OK)
        return exists ? YVSD_CANNOT_READ : YVSD_OK;
    std::vector<std::string> kept;
    for (const std::string &raw : file.lines) {
        if (!sets(parse(raw), variable))
            kept.push_back(raw);
    }
    if (kept.size() == file.lines.size())
        return YVSD_OK;
    if (!kept.empty() && kept.back().back() != '\n')
        kept.back() += "\n";
    return store(path, kept);
}

int32_t yvsdacf(const char *variable, const char *item, char separator, const char *path)
{
    char value[kValueSize];
    if (yvsdagv(variable, value, path) != YVSD_OK)
        return 0;
    return holds(value, item, separator) ? 1 : 0;
}

int32_t yvsdaaf(const char *variable, const char *item, char separator, const char *path)
{
    Lines file;
    bool exists = false;
    int32_t status = load(path, file, exists);
    if (status != YVSD_OK && exists)
        return status;
    size_t last = file.lines.size();
    for (size_t i = 0; i < file.lines.size(); ++i) {
        if (sets(parse(file.lines[i]), variable))
            last = i;
    }
    std::string before;
    if (effective(file, variable, before) == YVSD_OK && holds(before, item, separator))
        return YVSD_OK;
    Lines changed = file;
    if (last == file.lines.size()) {
        if (!changed.lines.empty() && changed.lines.back().back() != '\n')
            changed.lines.back() += "\n";
        changed.lines.push_back(std::string(variable) + " " + item + "\n");
    } else {
        BatchLine line = parse(file.lines[last]);
        std::vector<std::string> items = items_of(line.value, separator);
        items.push_back(trim(item));
        line.value = joined(items, separator);
        changed.lines[last] = written(line);
    }
    // A value too long for the command line is refused, and the file is left alone.
    std::string after;
    if (effective(changed, variable, after) != YVSD_OK || after.size() >= kCommandLineLimit)
        return YVSD_TOO_SMALL;
    if (last == file.lines.size())
        return yvsdasv(variable, item, path);
    return store(path, changed.lines);
}

int32_t yvsdarf(const char *variable, const char *item, char separator, const char *path)
{
    Lines file;
    bool exists = false;
    if (load(path, file, exists) != YVSD_OK)
        return exists ? YVSD_CANNOT_READ : YVSD_OK;
    std::string reference = std::string("%") + variable + "%";
    std::string wanted = trim(item);
    std::vector<std::string> kept;
    bool touched = false;
    for (const std::string &raw : file.lines) {
        BatchLine line = parse(raw);
        if (!sets(line, variable)) {
            kept.push_back(raw);
            continue;
        }
        std::vector<std::string> items = items_of(line.value, separator), remaining;
        for (const std::string &it : items) {
            if (!yvtxsm(it.c_str(), wanted.c_str(), 65535))
                remaining.push_back(it);
        }
        if (remaining.size() == items.size()) {
            kept.push_back(raw);
            continue;
        }
        touched = true;
        if (remaining.size() == 1 && yvtxsm(remaining[0].c_str(), reference.c_str(), 65535))
            continue;
        line.value = joined(remaining, separator);
        kept.push_back(written(line));
    }
    if (!touched)
        return YVSD_OK;
    if (!kept.empty() && kept.back().back() != '\n')
        kept.back() += "\n";
    return store(path, kept);
}

int32_t yvsdacv(const char *variable, const char *item, char separator, char ***names, uint16_t *count,
                const char *path)
{
    *names = nullptr;
    *count = 0;
    Lines file;
    bool exists = false;
    if (load(path, file, exists) != YVSD_OK)
        return YVSD_CANNOT_READ;
    std::vector<std::string> examined, holders, pending{variable};
    std::string wanted = trim(item);
    while (!pending.empty()) {
        std::string name = pending.back();
        pending.pop_back();
        bool seen = false;
        for (const std::string &e : examined)
            seen = seen || yvtxsm(e.c_str(), name.c_str(), 65535);
        if (seen)
            continue;
        examined.push_back(name);
        std::string value;
        int32_t status = effective(file, name.c_str(), value);
        if (status != YVSD_OK)
            return status;
        bool held = false;
        for (const std::string &it : items_of(value, separator)) {
            if (yvtxsm(it.c_str(), wanted.c_str(), 65535))
                held = true;
            if (it.size() > 2 && it.front() == '%' && it.back() == '%')
                pending.push_back(it.substr(1, it.size() - 2));
        }
        if (held)
            holders.push_back(name);
    }
    if (holders.empty())
        return YVSD_OK;
    char **out = hollvard_pointer_array(holders.size());
    if (!out)
        return YVSD_NO_MEMORY;
    for (size_t i = 0; i < holders.size(); ++i)
        out[i] = yvtxds(holders[i].c_str());
    *names = out;
    *count = uint16_t(holders.size());
    return YVSD_OK;
}

}  // extern "C"
