// Formats errors whose message texts and parameters come from the input (message texts are
// read from message files) into small buffers, checking lengths, the cut-off flag and that
// every segment holds some of the output and lies inside it.
#include "ut_error.h"
#include "ut_memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int input_message(ut_context *, const ut_error_record *, char *buffer, int32_t size, void *user,
                  ut_tkstring *text)
{
    const auto *message = static_cast<const std::string *>(user);
    size_t n = std::min(message->size(), size_t(size - 1));
    std::memcpy(buffer, message->data(), n);
    buffer[n] = '\0';
    *text = ut_tkstring{buffer, int32_t(n), 1};
    return 1;
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    int32_t buffer_size = 1 + data[0] % 64;
    int32_t capacity = data[1] % 5;
    // The rest: the message text, then parameters, separated by NUL bytes; a parameter's
    // first byte picks its character set.
    std::vector<std::string> parts(1);
    for (size_t i = 2; i < size; ++i) {
        if (data[i] == 0)
            parts.emplace_back();
        else
            parts.back().push_back(char(data[i]));
    }
    std::string message = parts[0];
    std::vector<ut_tkstring> params;
    for (size_t i = 1; i < parts.size() && params.size() < 8; ++i) {
        const std::string &p = parts[i];
        int32_t charset = p.empty() ? 1 : (uint8_t(p[0]) % 3 == 0 ? 870 : 1);
        params.push_back(ut_tkstring{const_cast<char *>(p.c_str()), -1, charset});
    }

    ut_context *cx = utcnc();
    uterst(cx);
    ut_tkstring name{const_cast<char *>("FUZ"), -1, 1};
    ut_error_facility facility{UTER_DESC_REQUIRED | UTER_DESC_MESSAGE | UTER_DESC_USER_DATA, 4242, &name,
                               nullptr, nullptr, nullptr, input_message, nullptr, &message};
    const ut_error_facility *list[] = {&facility};
    uterre(cx, list, 1);
    ut_error_record record{4242, 7, int32_t(params.size()), params.data()};
    uterpu(cx, &record);

    std::vector<char> buffer(size_t(buffer_size) + 1, '\x7f');
    ut_tkstring segments[4];
    int32_t length = -1, count = -1, cut = -1;
    utertr(cx, 0, buffer.data(), buffer_size, segments, capacity, &length, &count, &cut);
    check(length >= 0 && length < buffer_size);
    check(buffer[size_t(length)] == '\0');
    check(buffer[size_t(buffer_size)] == '\x7f');
    check(cut == 0 || cut == 1);
    check(count >= 0 && count <= capacity);
    const char *at = buffer.data();
    for (int32_t i = 0; i < count; ++i) {
        check(segments[i].text >= at && segments[i].length > 0);
        check(segments[i].text + segments[i].length <= buffer.data() + length);
        at = segments[i].text + segments[i].length;
    }
    utersh(cx);
    utcnd(cx);
    return 0;
}
