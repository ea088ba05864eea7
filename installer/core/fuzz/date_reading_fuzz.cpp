// Date reading: the input's first line is compiled as a picture and the rest is read with it;
// the rest is also read as compiled byte code of its own, which no compiler checked.
#include "date_pictures.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    lxctx language_context{};
    lxinitc(&language_context, nullptr, nullptr, 0);
    lxhnd language{};
    lxhlntoid("", 0, &language, &language_context);
    ulsm::DateContext context;
    ulsm::date_start(&context, &language, nullptr, nullptr);
    const char *text = reinterpret_cast<const char *>(data);
    const void *newline = std::memchr(data, '\n', size);
    size_t picture_length = newline ? size_t(static_cast<const uint8_t *>(newline) - data) : size;
    const char *rest = text + (newline ? picture_length + 1 : size);
    size_t rest_length = size - size_t(rest - text);
    std::vector<uint8_t> compiled(256);
    size_t length = 0;
    ulsm::Date out;
    const ulsm::Date today{2003, 6, 9, 0, 0, 0};
    if (ulsm::compile_date_picture(&context, text, picture_length, compiled.data(), compiled.size(), &length))
        ulsm::read_date(&context, &out, today, rest, rest_length, compiled.data(), length);
    ulsm::read_date(&context, &out, today, text, picture_length, reinterpret_cast<const uint8_t *>(rest), rest_length);
    lxlterm(&language_context);
    return 0;
}
