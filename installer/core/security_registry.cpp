// The product's security settings as named values of one registry key, which each service
// makes when it is missing. Results: 0 success, 1 failure, 2 no such value (reading).
#include "ulsmere.h"

#include "registry.h"

namespace {

constexpr char kKey[] = "SOFTWARE\\QUENDAL\\SECURITY";
constexpr char kClass[] = "Application Global Data";

bool open_key()
{
    return sys_registry_open_key(SYS_HKEY_LOCAL_MACHINE, kKey, 1, kClass, nullptr) == SYS_REGISTRY_OK;
}

}  // namespace

extern "C" {

int32_t ulsm_security_read(void *buffer, uint32_t size, uint32_t *length, const char *name)
{
    if (!buffer || !length || !open_key())
        return 1;
    uint32_t got = size;
    int result = sys_registry_query(SYS_HKEY_LOCAL_MACHINE, kKey, name, nullptr, buffer, &got);
    if (result == SYS_REGISTRY_NOT_FOUND)
        return 2;
    if (result != SYS_REGISTRY_OK)
        return 1;
    static_cast<char *>(buffer)[got] = '\0';
    *length = got;
    return 0;
}

int32_t ulsm_security_write(const void *data, uint32_t length, const char *name)
{
    // The empty name is the key's default value, which the store keeps under the empty name.
    if ((length && !data) || !open_key())
        return 1;
    return sys_registry_set(SYS_HKEY_LOCAL_MACHINE, kKey, name ? name : "", SYS_REG_SZ, data, length) ==
                   SYS_REGISTRY_OK
               ? 0
               : 1;
}

int32_t ulsm_security_delete(const char *name)
{
    if (!open_key())
        return 1;
    return sys_registry_delete_value(SYS_HKEY_LOCAL_MACHINE, kKey, name ? name : "") == SYS_REGISTRY_OK ? 0 : 1;
}

}  // extern "C"
