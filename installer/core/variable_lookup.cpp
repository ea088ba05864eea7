// The one lookup of the machine's variables by name: the process environment first, then the
// value of that name under HKEY_LOCAL_MACHINE\software\quendal in the registry, with names
// and values cleaned of stray white space and an optional chain of indirections.
#include "language_internal.h"

#include "registry.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kMaxName = 1024;
constexpr size_t kValueRoom = 512;
constexpr int kMaxChain = 255;

bool space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// At most `limit` bytes up to a NUL, without leading and trailing white space, each inner run
// of it one blank.
std::string clean_name(const char *text, size_t limit)
{
    std::string out;
    bool pending_blank = false;
    for (size_t i = 0; i < limit && text[i]; ++i) {
        if (space(text[i])) {
            pending_blank = !out.empty();
            continue;
        }
        if (pending_blank)
            out += ' ';
        pending_blank = false;
        out += text[i];
    }
    return out;
}

// A value keeps its inner runs: leading white space goes, a white-space character in the last
// place goes, every other one becomes a blank.
std::string clean_value(const std::string &value)
{
    size_t start = 0;
    while (start < value.size() && space(value[start]))
        ++start;
    std::string out = value.substr(start);
    if (!out.empty() && space(out.back()))
        out.pop_back();
    for (char &c : out)
        if (space(c))
            c = ' ';
    return out;
}

void set_code(slctstatus *status, int32_t code)
{
    if (!status)
        return;
    status->code = code;
    if (code != 0) {
        status->second = 0;
        status->third = 9999;
    }
}

bool from_registry(const std::string &name, std::string *value, int32_t *code)
{
    std::string rest = name;
    if (!rest.empty() && rest.front() == '\\')
        rest.erase(0, 1);
    if (rest.empty())
        return false;
    std::string key = "software\\quendal";
    std::string value_name = rest;
    if (size_t last = rest.rfind('\\'); last != std::string::npos) {
        key += "\\" + rest.substr(0, last);
        value_name = rest.substr(last + 1);
    }
    if (sys_registry_open_key(SYS_HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, nullptr) != SYS_REGISTRY_OK)
        return false;
    char buffer[kValueRoom];
    uint32_t size = sizeof buffer;
    int result = sys_registry_query(SYS_HKEY_LOCAL_MACHINE, key.c_str(), value_name.c_str(), nullptr, buffer, &size);
    if (result != SYS_REGISTRY_OK) {
        *code = result == SYS_REGISTRY_MORE_DATA ? SLCT_TOO_LONG : SLCT_NO_VALUE;
        return false;
    }
    if (size > 0 && buffer[size - 1] == '\0')
        --size;
    value->assign(buffer, size);
    *code = 0;
    return true;
}

// One lookup of a cleaned name through the sources in their order; `code` keeps the status
// of the last source tried.
bool look_up(const std::string &name, std::string *value, int32_t *code)
{
    *code = SLCT_NO_VALUE;
    const char *env = std::getenv(name.c_str());
    if (env && *env) {
        size_t length = std::strlen(env);
        if (length < kValueRoom) {
            value->assign(env, length);
            *code = 0;
            return true;
        }
        *code = SLCT_TOO_LONG;
    }
    // The profile of the 16-bit-hosted platform has no counterpart here: every platform this
    // library runs on reads the registry.
    if (ulsm_platform() != 0)
        return from_registry(name, value, code);
    return false;
}

}  // namespace

extern "C" {

int32_t ulsm_platform(void)
{
    return 2;
}

void sssetphclr(void)
{
    ulsm::clear_settings_read();
}

int32_t slctbev(slctstatus *status, const char *name, uint32_t name_length, char *output, uint32_t output_size,
                int32_t flags)
{
    set_code(status, 0);
    if (!name || name_length == 0 || !output || output_size == 0) {
        set_code(status, SLCT_BAD_ARGUMENTS);
        return -2;
    }
    if (name_length > kMaxName) {
        set_code(status, SLCT_NAME_OR_RESULT_TOO_LONG);
        return -2;
    }
    int32_t code = 0;
    std::string value;
    if (!look_up(clean_name(name, name_length), &value, &code)) {
        set_code(status, code);
        return -1;
    }
    if (flags & 1) {
        for (int count = 1;; ++count) {
            if (count > kMaxChain) {
                set_code(status, SLCT_BAD_ARGUMENTS);
                return -2;
            }
            std::string next_name = clean_name(value.c_str(), value.size());
            std::string next;
            int32_t next_code = 0;
            if (next_name.size() > kMaxName || !look_up(next_name, &next, &next_code))
                break;
            value = next;
        }
    }
    std::string candidate = clean_value(value);
    size_t n = candidate.size() < output_size ? candidate.size() : output_size;
    std::memcpy(output, candidate.data(), n);
    if (candidate.size() > output_size) {
        set_code(status, SLCT_NAME_OR_RESULT_TOO_LONG);
        return -2;
    }
    set_code(status, 0);
    return int32_t(candidate.size());
}

}  // extern "C"
