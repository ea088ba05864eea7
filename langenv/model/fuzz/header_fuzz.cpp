// Fuzz target of the readers of unit texts and message formats: the bytes up to the first zero
// are a unit's text, classified, named and its header read without the compiler; the rest is a message format
// filled with two strings and two integers into a small buffer.
#include "../tests/model_fixture.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static ModelSession model;
    ca_context *c = model.context;
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const size_t split = bytes.find('\0');
    const std::string text = bytes.substr(0, split);
    const std::string format = split == std::string::npos ? text : bytes.substr(split + 1);
    depsptype(c, text.c_str());
    if (char *name = depspname(c, text.c_str(), nullptr, nullptr))
        depcxtfree(c, 0, name);
    char small[8];
    uint32_t capacity = sizeof small;
    depspname(c, text.c_str(), small, &capacity);
    char owner[8], name[8];
    uint32_t owner_capacity = sizeof owner, name_capacity = sizeof name;
    depspownername(c, text.c_str(), owner, &owner_capacity, name, &name_capacity);
    if (char *spec = depspspec(c, text.c_str(), nullptr, nullptr)) {
        depspdifferent(c, spec, text.c_str());
        depcxtfree(c, 0, spec);
    }
    if (char *type = depspreturntype(c, text.c_str(), nullptr, nullptr))
        depcxtfree(c, 0, type);
    depspfreeparms(c, depspparams(c, text.c_str()));
    char *renamed = nullptr;
    depspaddowner(c, text.c_str(), "OWNER", nullptr, &renamed);
    depcxtfree(c, 0, renamed);
    const char *strings[2] = {"first", "second"};
    const int32_t integers[2] = {-2147483647 - 1, 42};
    char out[24];
    dexstprintf(c, out, sizeof out, format.c_str(), strings, 2, integers, 2);
    caxerclear(c);
    return 0;
}
