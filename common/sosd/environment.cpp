// Environment lookup into context memory and the names of the preference files: the
// directory comes from the configuration variable CA_GPREFS or CA_UPREFS, and the database
// interface's file-name builder puts the base name with the product extension in it.
#include "sosd/sca_env.h"
#include "drl.h"
#include "db.h"

#include <cstdlib>
#include <cstring>

extern "C" {

char *sca_gev(ca_context *context, const char *name)
{
    const char *value = name && *name ? std::getenv(name) : nullptr;
    if (!value)
        value = "";
    size_t n = std::strlen(value);
    auto *copy = static_cast<char *>(context->allocate(context, n + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, value, n + 1);
    return copy;
}

int scapfn(char *buffer, size_t size, uint32_t selector)
{
    const bool global = selector == 0x1000;
    const char *variable = global ? "CA_GPREFS" : "CA_UPREFS";
    const char *base = global ? "cagprefs" : "cauprefs";
    char value[512];
    int status = 1;
    int length = drl_config_get(&status, variable, 9, value, 511, 0);
    if (status != 0 || length < 0)
        return 1;
    value[length] = '\0';
    return upifnc(nullptr, 0, base, "zqn", value, buffer, static_cast<int>(size)) < 0 ? 1 : 0;
}

void scapsi(void)
{
}
}
