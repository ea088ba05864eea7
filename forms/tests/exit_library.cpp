// The tests' user-exit library: "checks" calls the engine's C interface and its embedded SQL
// reads and writes form values through host variables, and leaves what it saw in the global
// variable RESULT, one "name=value" word per call.
#include <cstdint>
#include <cstring>
#include <string>

#include "iif.h"
#include "kolvane.h"
#include "precomp.h"

namespace {

std::string checks()
{
    pifgc c = iifgcg();
    std::string out;
    char buffer[10];
    int32_t length = sizeof buffer;
    iifget(c, "CONTROL.NOTE", buffer, &length);
    out += "get10=" + std::string(buffer) + "/" + std::to_string(length) + "/" + std::to_string(buffer[9] == 0);
    length = 0;
    iifget(c, "CONTROL.NOTE", nullptr, &length);
    out += " length=" + std::to_string(length);
    char wide[20];
    length = sizeof wide;
    iifget(c, "CONTROL.NOTE", wide, &length);
    out += " get20=" + std::to_string(length);
    ui_event key{};
    key.word[3] = 0x71;  // bound to function 93 by the test
    out += " key93=" + std::to_string(iifkey(c, &key, 0));
    key.word[3] = 0x72;  // bound to function 8
    out += " key8=" + std::to_string(iifkey(c, &key, 0));
    unsigned char block[IIF_BLOCK_INFO];
    iifgbi(c, "LAST", block);
    out += " last=" + std::string(reinterpret_cast<char *>(block + 28)) + "/next=" +
           std::string(reinterpret_cast<char *>(block + 156)) + "/previous=" +
           std::string(reinterpret_cast<char *>(block + 124));
    out += " nobody=" + std::to_string(iifgbi(c, "NOBODY", block));
    // Host variables: a blank-padded input name, and an output with a non-zero indicator.
    sql_host_request input{"CONTROL.NOTE    ", 16, nullptr, 0, 0, nullptr};
    if (precomp_get_host_values(&input) == 0) {
        out += " host=" + std::string(input.value, size_t(input.value_length)) + "/" + std::to_string(input.indicator);
        precomp_free_host_value(input.value);
    } else {
        out += " host=failed";
    }
    char value[] = "ignored";
    sql_host_request output{"CONTROL.ID", 10, value, 7, -1, nullptr};
    out += " put=" + std::to_string(precomp_put_host_values(&output));
    return out;
}

}  // namespace

// The library is handed the caller's language, which this one does not read.
extern "C" uintptr_t _UELOCATEP(const char *name, size_t length, const struct ls_handle *)
{
    return std::string(name, length) == "checks" ? 1 : 0;
}

extern "C" int32_t _UEMERROWEXECUTE(uintptr_t exit, const char *, size_t, const char *, size_t, int32_t)
{
    if (exit != 1) return 1;
    const std::string result = checks();
    return iifput(iifgcg(), "GLOBAL.RESULT", result.c_str(), int32_t(result.size()));
}
