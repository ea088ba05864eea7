// Configuration variables: the registry key of the product, the system environment, profile
// (.ini) files and text files of key and value lines under a separator specification.
// Every file that changes is written whole to a temporary file in its own folder, which then
// takes the file's place: a failure on the way leaves the file as it was.
// Entry points: yvsdmyp/yvsdmy (write), yvsdtrp/yvsdtr/yvsdtrm (read), yvsdtr6, yvsdtr7,
// yvsdgb (all pairs), yvsdfc (sections).
#include "hollvard.h"
#include "hollvard_internal.h"
#include "registry.h"
#include "ulsmere.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint16_t kKeyLimit = 1023;
const char *const kProductKey = "SOFTWARE\\QUENDAL";
const char *const kEnvironmentKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
const char *const kDefaultSection = "Quendal";

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

std::string trimmed(const std::string &text, const char *cut = " \t\r")
{
    size_t first = text.find_first_not_of(cut);
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(cut) - first + 1);
}

std::string without_blanks(std::string text)
{
    text.resize(yvtxrw(text.data()));
    return text;
}

struct Separators {
    char separator = '=';
    bool none = false;          // the key runs to the line end
    bool key_blanks_out = false;
    bool value_blanks_out = false;
};

int32_t parse_separators(const char *spec, Separators &out)
{
    out = Separators{};
    if (!spec)
        return YVSD_OK;
    size_t n = std::strlen(spec);
    if (n == 0) {
        out.none = true;
        return YVSD_OK;
    }
    if (n == 1) {
        out.separator = spec[0];
    } else if (n == 2) {
        if (spec[0] == ' ' && spec[1] != ' ') {
            out.key_blanks_out = true;
            out.separator = spec[1];
        } else if (spec[1] == ' ' && spec[0] != ' ') {
            out.value_blanks_out = true;
            out.separator = spec[0];
        } else {
            return YVSD_BAD_SEPARATOR;
        }
    } else if (n == 3 && spec[0] == ' ' && spec[2] == ' ' && spec[1] != ' ') {
        out.key_blanks_out = out.value_blanks_out = true;
        out.separator = spec[1];
    } else {
        return YVSD_BAD_SEPARATOR;
    }
    return YVSD_OK;
}

// One line of a text file split by a specification: the key as compared, the raw text up to
// and including the separator, and the value.
struct KeyLine {
    std::string key;
    std::string head;
    std::string value;
    bool too_long = false;
};

bool is_separator(const Separators &s, char c)
{
    return !s.none && (c == s.separator || (s.separator == ' ' && c == '\t'));
}

KeyLine split_line(const std::string &line, const Separators &s)
{
    KeyLine out;
    size_t i = 0;
    while (i < line.size() && is_separator(s, line[i]))
        ++i;
    for (; i < line.size(); ++i) {
        char c = line[i];
        if (is_separator(s, c)) {
            ++i;
            if (c == '\t' && s.key_blanks_out) {
                while (i < line.size() && is_blank(line[i]))
                    ++i;
            }
            break;
        }
        if (!(s.key_blanks_out && is_blank(c)))
            out.key.push_back(c);
    }
    out.too_long = out.key.size() > kKeyLimit;
    out.head = line.substr(0, i);
    out.value = line.substr(i);
    if (!out.value.empty() && out.value.back() == '\r')
        out.value.pop_back();
    if (s.value_blanks_out)
        out.value = without_blanks(out.value);
    return out;
}

std::string body(const std::string &line)
{
    size_t n = line.size();
    while (n && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        --n;
    return line.substr(0, n);
}

bool copy_out(const std::string &value, char *buffer, uint16_t size)
{
    if (size == 0 || value.size() >= size)
        return false;
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    return true;
}

bool has_extension(const char *path, const char *wanted, bool *name_empty = nullptr)
{
    char full[260], drive[260], directory[260], name[260], extension[260];
    yvtxcp(full, path, 259);
    yvtxmp(full, '/', '\\', 65535);
    yvsdup(full, drive, directory, name, extension);
    if (name_empty)
        *name_empty = !*name;
    return yvtxsm(extension, wanted, 65535);
}

bool known_platform(const char *platform)
{
    for (const char *name : {"win95", "nt", "win32", "windows", "netware"}) {
        if (yvtxsm(platform, name, 65535))
            return true;
    }
    return false;
}

bool registry_platform(const char *platform)
{
    return yvtxsm(platform, "win95", 65535) || yvtxsm(platform, "nt", 65535) || yvtxsm(platform, "win32", 65535);
}

std::string registry_key(const char *path, const char *section, int32_t subkey)
{
    bool product = !path || !*path || yvtxsm(path, "$QUENDAL", 65535);
    if (!product)
        return kEnvironmentKey;
    std::string key = kProductKey;
    if (subkey && section && *section)
        key += std::string("\\") + section;
    return key;
}

// ---- Profile files ----

bool section_header(const std::string &line, std::string *name)
{
    std::string text = trimmed(body(line));
    if (text.empty() || text[0] != '[')
        return false;
    size_t close = text.find(']');
    if (name)
        *name = trimmed(text.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

// The lines [first, last) of a section's body; false when there is no such section.
bool find_section(const Lines &file, const char *section, size_t &header, size_t &first, size_t &last)
{
    for (size_t i = 0; i < file.lines.size(); ++i) {
        std::string name;
        if (!section_header(file.lines[i], &name) || !yvtxsm(name.c_str(), section, 65535))
            continue;
        header = i;
        first = i + 1;
        last = first;
        while (last < file.lines.size() && !section_header(file.lines[last], nullptr))
            ++last;
        return true;
    }
    return false;
}

bool profile_pair(const std::string &line, std::string &key, std::string &value)
{
    std::string text = body(line);
    size_t equals = text.find('=');
    if (equals == std::string::npos)
        return false;
    key = trimmed(text.substr(0, equals));
    value = trimmed(text.substr(equals + 1));
    return !key.empty() && key[0] != ';';
}

int32_t profile_write(const char *path, const char *section, const char *key, const char *value)
{
    Lines file;
    bool exists = false;
    std::string local = hollvard_local(path);
    if (hollvard_read_lines(local, file, exists) != YVSD_OK && exists)
        return YVSD_CANNOT_WRITE;
    size_t header = 0, first = 0, last = 0;
    bool found = find_section(file, section, header, first, last);
    bool remove_section = !key || !*key;
    bool remove_key = !value || !*value;
    if (found && remove_section) {
        file.lines.erase(file.lines.begin() + long(header), file.lines.begin() + long(last));
    } else if (found) {
        size_t at = last;
        for (size_t i = first; i < last; ++i) {
            std::string k, v;
            if (profile_pair(file.lines[i], k, v) && yvtxsm(k.c_str(), key, 65535)) {
                at = i;
                break;
            }
        }
        if (at < last && remove_key) {
            file.lines.erase(file.lines.begin() + long(at));
        } else if (at < last) {
            file.lines[at] = std::string(key) + "=" + value + "\n";
        } else if (!remove_key) {
            // Behind the section's last line that is not blank.
            size_t insert = last;
            while (insert > first && trimmed(body(file.lines[insert - 1])).empty())
                --insert;
            if (insert == last && last == file.lines.size() && file.ends_open)
                file.lines.back() += "\n";
            else if (insert > 0 && file.lines[insert - 1].back() != '\n')
                file.lines[insert - 1] += "\n";
            file.lines.insert(file.lines.begin() + long(insert), std::string(key) + "=" + value + "\n");
        } else {
            return YVSD_OK;
        }
    } else if (!remove_section && !remove_key) {
        if (!file.lines.empty() && file.lines.back().back() != '\n')
            file.lines.back() += "\n";
        file.lines.push_back("[" + std::string(section) + "]\n");
        file.lines.push_back(std::string(key) + "=" + value + "\n");
    } else {
        return YVSD_OK;
    }
    std::string text;
    for (const std::string &line : file.lines)
        text += line;
    return hollvard_replace_file(path, text) == YVSD_OK ? YVSD_OK : YVSD_CANNOT_WRITE;
}

int32_t profile_read(const char *path, const char *section, const char *key, char *buffer, uint16_t size)
{
    Lines file;
    bool exists = false;
    if (size)
        buffer[0] = '\0';
    if (hollvard_read_lines(hollvard_local(path), file, exists) != YVSD_OK)
        return YVSD_NOT_FOUND;
    size_t header = 0, first = 0, last = 0;
    if (!find_section(file, section, header, first, last))
        return YVSD_NOT_FOUND;
    if (key && *key) {
        for (size_t i = first; i < last; ++i) {
            std::string k, v;
            if (profile_pair(file.lines[i], k, v) && yvtxsm(k.c_str(), key, 65535)) {
                if (v.empty())
                    return YVSD_NOT_FOUND;
                return copy_out(v, buffer, size) ? YVSD_OK : YVSD_TOO_SMALL;
            }
        }
        return YVSD_NOT_FOUND;
    }
    std::string list;
    for (size_t i = first; i < last; ++i) {
        std::string k, v;
        if (profile_pair(file.lines[i], k, v))
            list += k + '\0';
    }
    if (list.empty())
        return YVSD_NOT_FOUND;
    list += '\0';
    if (list.size() > size) {
        if (size >= 2) {
            std::memcpy(buffer, list.data(), size - 2);
            buffer[size - 2] = buffer[size - 1] = '\0';
        }
        return YVSD_TOO_SMALL;
    }
    std::memcpy(buffer, list.data(), list.size());
    return YVSD_OK;
}

// ---- Text files of key and value lines ----

int32_t text_write(const char *path, const char *key_in, const char *value_in, const char *spec)
{
    std::string local = hollvard_local(path);
    Lines file;
    bool exists = false;
    int32_t read_status = hollvard_read_lines(local, file, exists);
    if (!key_in || !*key_in) {
        std::string text;
        for (const std::string &line : file.lines)
            text += line;
        if (!text.empty() && text.back() != '\n')
            text += '\n';
        text += std::string(value_in ? value_in : "") + "\n";
        if (exists && read_status != YVSD_OK)
            return YVSD_CANNOT_READ;
        return hollvard_replace_file(path, text) == YVSD_OK ? YVSD_OK : YVSD_CANNOT_WRITE;
    }
    Separators s;
    if (parse_separators(spec, s) != YVSD_OK)
        return YVSD_BAD_SEPARATOR;
    std::string key = key_in, value = value_in ? value_in : "";
    if (s.key_blanks_out)
        key = without_blanks(key);
    if (s.value_blanks_out)
        value = without_blanks(value);
    if (key.size() > kKeyLimit)
        return YVSD_BAD_SEPARATOR;
    const std::string separator = s.none ? "" : std::string(1, s.separator);
    if (!exists) {
        if (value.empty())
            return YVSD_OK;
        return hollvard_replace_file(path, key + separator + value + "\n") == YVSD_OK ? YVSD_OK : YVSD_CANNOT_WRITE;
    }
    if (read_status != YVSD_OK)
        return YVSD_CANNOT_READ;
    std::string text;
    bool matched = false;
    for (const std::string &line : file.lines) {
        if (!matched) {
            KeyLine parsed = split_line(body(line), s);
            if (parsed.too_long)
                return YVSD_BAD_SEPARATOR;
            if (!parsed.key.empty() && yvtxsm(parsed.key.c_str(), key.c_str(), 65535)) {
                matched = true;
                if (!value.empty())
                    text += parsed.head + value + "\n";
                continue;
            }
        }
        text += line;
    }
    if (!matched && !value.empty()) {
        if (!text.empty() && text.back() != '\n')
            text += '\n';
        text += key + separator + value + "\n";
    }
    return hollvard_replace_file(path, text);
}

int32_t text_read(const char *path, const char *key_in, const char *spec, char *buffer, uint16_t size)
{
    if (size)
        buffer[0] = '\0';
    Lines file;
    bool exists = false;
    if (hollvard_read_lines(hollvard_local(path), file, exists) != YVSD_OK)
        return YVSD_CANNOT_READ;
    Separators s;
    if (parse_separators(spec, s) != YVSD_OK)
        return YVSD_BAD_SEPARATOR;
    std::string key = key_in ? key_in : "";
    if (s.key_blanks_out)
        key = without_blanks(key);
    std::string list;
    for (size_t i = 0; i < file.lines.size(); ++i) {
        bool last_open = file.ends_open && i + 1 == file.lines.size();
        KeyLine parsed = split_line(body(file.lines[i]), s);
        if (parsed.too_long)
            return YVSD_BAD_SEPARATOR;
        if (!key.empty()) {
            if (!parsed.key.empty() && yvtxsm(parsed.key.c_str(), key.c_str(), 65535))
                return copy_out(parsed.value, buffer, size) ? YVSD_OK : YVSD_TOO_SMALL;
            continue;
        }
        if (last_open)
            break;
        if (!parsed.key.empty() && !parsed.value.empty())
            list += parsed.key + '\0';
    }
    if (!key.empty())
        return YVSD_NOT_FOUND;
    list += '\0';
    if (list.size() > size)
        return YVSD_TOO_SMALL;
    std::memcpy(buffer, list.data(), list.size());
    return file.ends_open ? YVSD_NOT_FOUND : YVSD_OK;
}

}  // namespace

int32_t hollvard_read_lines(const std::string &local, Lines &out, bool &exists)
{
    out = Lines{};
    std::FILE *file = std::fopen(local.c_str(), "rb");
    exists = file != nullptr;
    if (!file)
        return YVSD_CANNOT_READ;
    std::string current;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        current.push_back(char(c));
        if (c == '\n') {
            out.lines.push_back(std::move(current));
            current.clear();
        }
    }
    bool failed = std::ferror(file);
    std::fclose(file);
    if (failed)
        return YVSD_CANNOT_READ;
    if (!current.empty()) {
        out.lines.push_back(std::move(current));
        out.ends_open = true;
    }
    return YVSD_OK;
}

// Writes `text` to "<name>.x1z" beside the file and moves it into the file's place.
int32_t hollvard_replace_file(const char *path, const std::string &text)
{
    char full[260], drive[260], directory[260], name[260], extension[260];
    yvtxcp(full, path, 259);
    yvtxmp(full, '/', '\\', 65535);
    yvsdup(full, drive, directory, name, extension);
    std::string temporary = hollvard_compose(drive, directory, name, "x1z");
    std::string local = hollvard_local(temporary.c_str());
    std::FILE *file = std::fopen(local.c_str(), "wb");
    if (!file)
        return YVSD_CANNOT_WRITE;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    ok = (std::fclose(file) == 0) && ok;
    if (!ok) {
        unlink(local.c_str());
        return YVSD_CANNOT_WRITE;
    }
    int32_t status = yvsdmv(temporary.c_str(), full, 0, uint32_t(text.size()), nullptr, nullptr, nullptr);
    if (status != YVSD_OK)
        unlink(local.c_str());
    return status;
}

extern "C" {

int32_t yvsdmyp(const char *key, const char *value, const char *path, const char *section, int32_t subkey,
                const char *platform)
{
    if (!known_platform(platform))
        return YVSD_FAILED;
    bool registry_path = !path || path[0] == '$';
    if (registry_path && registry_platform(platform)) {
        bool environment = path && !yvtxsm(path, "$QUENDAL", 65535);
        bool windows95 = ulsm_platform() == 1;
        if (environment && windows95)
            return YVSD_FAILED;
        std::string where = registry_key(path, section, subkey);
        int result = sys_registry_open_key(SYS_HKEY_LOCAL_MACHINE, where.c_str(), 1, "Application Global Data", nullptr);
        if (result != SYS_REGISTRY_OK)
            return hollvard_registry_status(result);
        if (environment && key && *key) {
            if (value && *value)
                setenv(key, value, 1);
            else
                unsetenv(key);
        }
        if (!value || !*value) {
            result = sys_registry_delete_value(SYS_HKEY_LOCAL_MACHINE, where.c_str(), key);
            return result == SYS_REGISTRY_NOT_FOUND ? YVSD_OK : hollvard_registry_status(result);
        }
        result = sys_registry_set(SYS_HKEY_LOCAL_MACHINE, where.c_str(), key,
                                  windows95 ? SYS_REG_SZ : SYS_REG_EXPAND_SZ, value, uint32_t(std::strlen(value) + 1));
        return hollvard_registry_status(result);
    }
    // The system profile of the older platforms: no such store here.
    if (!path)
        return YVSD_FAILED;
    if (has_extension(path, "ini"))
        return profile_write(path, section ? section : kDefaultSection, key, value);
    return text_write(path, key, value, section);
}

int32_t yvsdmy(const char *key, const char *value, const char *path, const char *section, int32_t subkey)
{
    return yvsdmyp(key, value, path, section, subkey, "win32");
}

int32_t yvsdtrp(const char *key, const char *path, const char *section, char *buffer, uint16_t size,
                int32_t subkey, const char *platform)
{
    if (!known_platform(platform))
        return YVSD_FAILED;
    if (path && !*path)
        path = nullptr;
    if ((!path || path[0] == '$') && registry_platform(platform)) {
        bool environment = path && !yvtxsm(path, "$QUENDAL", 65535);
        if (environment && yvtxsm(platform, "win95", 65535))
            return YVSD_FAILED;
        if (size == 0)
            return YVSD_TOO_SMALL;
        std::string where = registry_key(path, section, subkey);
        uint32_t kind = 0;
        // At most 1,024 bytes, and never more than the caller's buffer holds.
        uint32_t room = std::min<uint32_t>(1024u, uint32_t(size) - 1);
        std::vector<char> data(1025, '\0');
        uint32_t got = 1024;
        int result = sys_registry_query(SYS_HKEY_LOCAL_MACHINE, where.c_str(), key, &kind, data.data(), &got);
        if (result == SYS_REGISTRY_MORE_DATA)
            return YVSD_TOO_SMALL;
        if (result != SYS_REGISTRY_OK)
            return hollvard_registry_status(result);
        data[std::min<uint32_t>(got, 1024)] = '\0';
        std::string value(data.data());
        if (value.size() > room)
            return YVSD_TOO_SMALL;
        std::memcpy(buffer, value.c_str(), value.size() + 1);
        return YVSD_OK;
    }
    if (!path)
        return YVSD_FAILED;
    bool name_empty = false;
    bool ini = has_extension(path, "ini", &name_empty);
    if (name_empty)
        return YVSD_NO_SUCH_FILE;
    if (ini)
        return profile_read(path, section ? section : kDefaultSection, key, buffer, size);
    return text_read(path, key, section, buffer, size);
}

int32_t yvsdtr(const char *key, const char *path, const char *section, char *buffer, uint16_t size,
               int32_t subkey)
{
    return yvsdtrp(key, path, section, buffer, size, subkey, "win32");
}

int32_t yvsdtrm(const char *key, const char *path, const char *section, char *buffer, uint16_t *size)
{
    int32_t status = yvsdtr(key, path, section, buffer, *size, 0);
    if (status != YVSD_OK)
        return status;
    uint16_t total = 0;
    while (total < *size && buffer[total]) {
        size_t n = strnlen(buffer + total, *size - total);
        total = uint16_t(std::min<size_t>(*size, total + n + 1));
    }
    *size = total;
    return YVSD_OK;
}

int32_t yvsdtr6(const char *key, char *buffer, uint16_t size)
{
    if (const char *value = std::getenv(key))
        return copy_out(value, buffer, size) ? YVSD_OK : YVSD_TOO_SMALL;
    uint16_t count = 0;
    char **files = nullptr;
    const char *list = std::getenv("CONFIG_FILES");
    yvtxsa(list, ';', &count, &files, 1);
    int32_t status = YVSD_NOT_FOUND;
    for (uint16_t i = 0; i < count && status == YVSD_NOT_FOUND; ++i) {
        if (text_read(files[i], key, " =", buffer, size) == YVSD_OK)
            status = YVSD_OK;
    }
    yvtxfsa(files, count);
    return status;
}

int32_t yvsdtr7(const char *key, char *buffer, uint16_t size)
{
    if (size == 0)
        return YVSD_FAILED;
    slctstatus status{};
    int32_t length = slctbev(&status, key, uint32_t(std::strlen(key)), buffer, uint32_t(size - 1), 0);
    if (length == -1)
        return YVSD_NOT_FOUND;
    if (length < 0 || length >= size)
        return YVSD_FAILED;
    buffer[length] = '\0';
    return YVSD_OK;
}

int32_t yvsdgb(const char *path, const char *separators, char ***keys, char ***values, uint16_t *count)
{
    *keys = *values = nullptr;
    *count = 0;
    Lines file;
    bool exists = false;
    if (hollvard_read_lines(hollvard_local(path), file, exists) != YVSD_OK)
        return YVSD_CANNOT_READ;
    Separators s;
    if (parse_separators(separators, s) != YVSD_OK)
        return YVSD_BAD_SEPARATOR;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string &line : file.lines) {
        KeyLine parsed = split_line(body(line), s);
        if (parsed.key.empty() || parsed.value.empty())
            continue;
        pairs.emplace_back(trimmed(parsed.key), trimmed(parsed.value));
        if (pairs.size() == 65535)
            break;
    }
    if (!pairs.empty()) {
        char **k = hollvard_pointer_array(pairs.size()), **v = hollvard_pointer_array(pairs.size());
        if (!k || !v) {
            yvsdfm(k);
            yvsdfm(v);
            return YVSD_NO_MEMORY;
        }
        for (size_t i = 0; i < pairs.size(); ++i) {
            k[i] = yvtxds(pairs[i].first.c_str());
            v[i] = yvtxds(pairs[i].second.c_str());
        }
        *keys = k;
        *values = v;
        *count = uint16_t(pairs.size());
    }
    return file.ends_open ? YVSD_NOT_FOUND : YVSD_OK;
}

int32_t yvsdfc(const char *path, char *buffer, uint16_t size)
{
    bool name_empty = true;
    if (!path || !has_extension(path, "ini", &name_empty) || name_empty)
        return YVSD_NO_SUCH_FILE;
    if (size < 1)
        return YVSD_TOO_SMALL;
    buffer[0] = '\0';
    Lines file;
    bool exists = false;
    if (hollvard_read_lines(hollvard_local(path), file, exists) != YVSD_OK)
        return exists ? YVSD_FAILED : YVSD_CANNOT_READ;
    size_t used = 0;
    for (const std::string &line : file.lines) {
        std::string text = body(line);
        size_t start = text.find_first_not_of(' ');
        if (start == std::string::npos || text[start] != '[')
            continue;
        size_t close = text.find(']', start);
        std::string name = text.substr(start + 1, close == std::string::npos ? std::string::npos : close - start - 1);
        // Room for the name, its NUL and the list's final NUL.
        if (used + name.size() + 2 > size) {
            buffer[used] = '\0';
            return YVSD_TOO_SMALL;
        }
        std::memcpy(buffer + used, name.c_str(), name.size() + 1);
        used += name.size() + 1;
    }
    buffer[used] = '\0';
    return YVSD_OK;
}

}  // extern "C"
