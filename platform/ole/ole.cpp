// The object layer's stand-in: a fixed build version, counted initialisation, and ini files
// read as "[section]" headers over "key=value" lines.
#include "ole.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

uint32_t build_version = OLE_BUILD_VERSION;
int32_t initialised = 0;

// The carriage return is among the characters cut, so files with CRLF line ends read the same.
// Once a first kept character is found, the search for the last one can't fail.
std::string trim(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Calls each(key, value) for the key=value lines of section in the file, in their order, until
// it answers false.
template <typename Each> void read_section(const char *file, const char *section, Each each)
{
    if (!file || !*file)
        return;
    std::ifstream in(file);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        line = trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        // A header without its closing bracket ends the current section and opens none. A section
        // that appears twice is read in both places.
        if (line[0] == '[') {
            const size_t end = line.find(']');
            inside = end != std::string::npos && strcasecmp(trim(line.substr(1, end - 1)).c_str(), section) == 0;
            continue;
        }
        // Only the first equals sign divides the line: "a=b=c" gives key "a" and value "b=c".
        // Lines without one are skipped.
        const size_t eq = line.find('=');
        if (inside && eq != std::string::npos && !each(trim(line.substr(0, eq)), trim(line.substr(eq + 1))))
            return;
    }
}

// The value of key in section of the file; false when any of them is absent.
bool read_value(const char *file, const char *section, const char *key, std::string *value)
{
    bool found = false;
    read_section(file, section, [&](const std::string &name, const std::string &text) {
        // Each line overwrites found, but a match stops the reading at once, so it stays true and
        // the first of several equal keys wins.
        found = strcasecmp(name.c_str(), key) == 0;
        if (found)
            *value = text;
        return !found;
    });
    return found;
}

}  // namespace

uint32_t OleBuildVersion(void)
{
    return build_version;
}

HRESULT OleInitialize(void *)
{
    ++initialised;
    return HRESULT(OLE_S_OK);
}

void OleUninitialize(void)
{
    // A call without a matching OleInitialize leaves the count at 0.
    if (initialised > 0)
        --initialised;
}

int32_t SetMessageQueue(int32_t messages)
{
    // A count of zero or less answers 0.
    return messages > 0 ? 1 : 0;
}

HRESULT OleFlushClipboard(void)
{
    return HRESULT(OLE_S_OK);
}

int32_t EmptyClipboard(void)
{
    return 1;
}

uint32_t GetProfileStringA(const char *section, const char *key, const char *fallback, char *buffer, uint32_t size)
{
    if (!buffer || size == 0)
        return 0;
    std::string value;
    // With the variable unset, the null file name makes the read fail and the fallback is used. A
    // key that is present with an empty value gives the empty text instead.
    if (!read_value(std::getenv("QUENDAL_WIN_INI"), section, key, &value))
        value = fallback ? fallback : "";
    // One byte is kept for the terminator: with size 4, "hello" is copied as "hel" and the answer
    // is 3.
    const size_t n = value.size() < size - 1 ? value.size() : size - 1;
    std::memcpy(buffer, value.data(), n);
    buffer[n] = 0;
    return uint32_t(n);
}

uint32_t GetPrivateProfileIntA(const char *section, const char *key, int32_t fallback, const char *file)
{
    std::string value;
    if (!read_value(file, section, key, &value))
        return uint32_t(fallback);
    // The fallback is for an absent key only: a value without leading digits gives 0, and "12px"
    // gives 12. A negative value comes back as its unsigned wrap, so -1 is 4294967295.
    return uint32_t(std::strtol(value.c_str(), nullptr, 10));
}

void ole_standin_set_build_version(uint32_t version)
{
    build_version = version;
}

int32_t ole_standin_initialised(void)
{
    return initialised;
}

uint32_t GetPrivateProfileSectionA(const char *section, char *buffer, uint32_t size, const char *file)
{
    // The list needs two bytes even when empty; a single byte gets just a terminator.
    if (!buffer || size < 2) {
        if (buffer && size)
            buffer[0] = 0;
        return 0;
    }
    uint32_t used = 0;
    bool cut = false;
    read_section(file, section, [&](const std::string &name, const std::string &text) {
        const std::string line = name + "=" + text;
        // Room for the line's terminator and the list's.
        if (used + line.size() + 2 > size) {
            cut = true;
            return false;
        }
        std::memcpy(buffer + used, line.c_str(), line.size() + 1);
        used += uint32_t(line.size() + 1);
        return true;
    });
    // Ends the list right after the last whole line, also when it was cut; an empty or absent
    // section leaves just this NUL and answers 0.
    buffer[used] = 0;
    if (cut) {
        // The answer size - 2 marks a cut list and may exceed the bytes really used, so the
        // buffer's last two bytes are ended as well.
        buffer[size - 2] = 0;
        buffer[size - 1] = 0;
        return size - 2;
    }
    return used;
}
