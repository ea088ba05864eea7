// The argument vector of a graphics display run over outside column values: whatever bytes a
// text value holds, its element reads back, quotes undone, as that value (up to its first
// NUL) under its own parameter name, and no value adds an element of its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "graphics_display.h"
#include "run_context.h"

namespace {

// "NAME='value'" with doubled quotes inside, as the graphics batch program reads it.
bool read_back(const std::string &element, const std::string &name, std::string *value)
{
    const std::string head = name + "='";
    if (element.compare(0, head.size(), head) != 0 || element.size() < head.size() + 1 || element.back() != '\'')
        return false;
    value->clear();
    for (size_t i = head.size(); i + 1 < element.size(); ++i) {
        if (element[i] == '\'') {
            if (element[i + 1] != '\'' || i + 2 >= element.size())
                return false;
            ++i;
        }
        *value += element[i];
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static run_context *rc = run_context_create(1);
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const size_t half = size / 2;
    const std::string first = bytes.substr(0, half), second = bytes.substr(half);
    gdisp_column_binding columns[] = {{"P_A", 1, first.data(), uint32_t(first.size()), 0},
                                      {"P_B", 8, second.data(), uint32_t(second.size()), 0}};
    gdisp_display d{"chart", 0, nullptr, 0, columns, 2};
    int32_t count = 0;
    char **vector = nullptr;
    if (gdisp_build_arguments(rc, &d, 0, 0, nullptr, &count, &vector) == 0) {
        if (count != 7)
            std::abort();
        std::string a, b;
        if (!read_back(vector[5], "P_A", &a) || !read_back(vector[6], "P_B", &b) || a != first.c_str() ||
            b != second.c_str())
            std::abort();
        gdisp_free_arguments(rc, count, vector);
    }
    caxerclear(rc->ca);
    return 0;
}
