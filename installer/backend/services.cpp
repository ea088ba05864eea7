// The services an installation registers, starts, stops and removes, over the service manager
// stand-in; its errors become the back end's status codes, step by step.
#include "hollvard.h"
#include "hollvard_internal.h"

#include "services.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kOwnProcess = 0x10;
constexpr uint32_t kDemandStart = 3;
constexpr uint32_t kNormalErrors = 1;

// Opening the service, as every operation on one service does first.
int32_t open_status(int result)
{
    switch (result) {
    case SYS_SERVICE_INVALID_NAME: return YVSD_BAD_SERVICE_NAME;
    case SYS_SERVICE_DOES_NOT_EXIST: return YVSD_NO_SUCH_SERVICE;
    default: return YVSD_FAILED;
    }
}

bool opening_failed(int result)
{
    return result == SYS_SERVICE_INVALID_NAME || result == SYS_SERVICE_DOES_NOT_EXIST;
}

int32_t service_map(int result)
{
    return result == SYS_SERVICE_OK ? YVSD_OK : result == SYS_SERVICE_FILE_NOT_FOUND ? YVSD_PATH_NOT_FOUND : YVSD_FAILED;
}

}  // namespace

extern "C" {

int32_t yvsdtcs(const char *program, const char *name, int32_t custom, uint32_t, uint32_t service_type,
                uint32_t start_type, uint32_t error_control, const char *, const char *, const char *)
{
    if (!custom) {
        service_type = kOwnProcess;
        start_type = kDemandStart;
        error_control = kNormalErrors;
    }
    switch (sys_service_create(name, program, service_type, start_type, error_control)) {
    case SYS_SERVICE_OK: return YVSD_OK;
    case SYS_SERVICE_EXISTS: return YVSD_SERVICE_EXISTS;
    case SYS_SERVICE_INVALID_NAME: return YVSD_BAD_SERVICE_NAME;
    default: return YVSD_FAILED;
    }
}

int32_t yvsdtds(const char *name)
{
    int result = sys_service_delete(name);
    return result == SYS_SERVICE_OK ? YVSD_OK : open_status(result);
}

int32_t yvsdtss(const char *name)
{
    int result = sys_service_start(name);
    if (opening_failed(result))
        return open_status(result);
    switch (result) {
    case SYS_SERVICE_OK: break;
    case SYS_SERVICE_FILE_NOT_FOUND: return YVSD_PATH_NOT_FOUND;
    case SYS_SERVICE_ALREADY_RUNNING: return YVSD_SERVICE_RUNNING;
    default: return YVSD_FAILED;
    }
    sys_service_status status{};
    if (sys_service_query(name, &status) != SYS_SERVICE_OK)
        return YVSD_FAILED;
    while (status.state != SYS_SERVICE_RUNNING) {
        uint32_t check_point = status.check_point;
        std::this_thread::sleep_for(std::chrono::milliseconds(status.wait_hint));
        if (sys_service_query(name, &status) != SYS_SERVICE_OK || status.check_point <= check_point ||
            status.state == SYS_SERVICE_STOPPED)
            break;
    }
    return status.state == SYS_SERVICE_RUNNING ? YVSD_OK : YVSD_FAILED;
}

int32_t yvsdtts(const char *name)
{
    int result = sys_service_stop(name);
    if (opening_failed(result))
        return open_status(result);
    switch (result) {
    case SYS_SERVICE_OK: return YVSD_OK;
    case SYS_SERVICE_NOT_ACTIVE: return YVSD_SERVICE_NOT_RUNNING;
    default: return YVSD_FAILED;
    }
}

int32_t yvsdtqs(const char *name, uint32_t *state)
{
    sys_service_status status{};
    int result = sys_service_query(name, &status);
    if (result != SYS_SERVICE_OK)
        return opening_failed(result) ? open_status(result) : YVSD_FAILED;
    *state = status.state;
    return YVSD_OK;
}

int32_t yvsdtgcs(const char *name, char *program, uint32_t *service_type, uint32_t *start_type,
                 uint32_t *error_control)
{
    sys_service_config config{};
    int result = sys_service_get_config(name, &config);
    if (result != SYS_SERVICE_OK)
        return service_map(result);
    std::strcpy(program, config.program);
    *service_type = config.service_type;
    *start_type = config.start_type;
    *error_control = config.error_control;
    return YVSD_OK;
}

int32_t yvsdtgos(char ***names, uint16_t *count)
{
    *names = nullptr;
    *count = 0;
    std::vector<std::string> found;
    char name[257];
    for (uint32_t index = 0; sys_service_enumerate(index, name, sizeof name) == SYS_SERVICE_OK; ++index)
        if (yvtxcn(name, "QUENDAL") && found.size() < 65535)
            found.emplace_back(name);
    if (found.empty())
        return YVSD_OK;
    char **array = hollvard_pointer_array(found.size());
    if (!array)
        return YVSD_NO_MEMORY;
    for (size_t i = 0; i < found.size(); ++i) {
        array[i] = yvtxds(found[i].c_str());
        if (!array[i]) {
            yvtxfsa(array, int32_t(i));
            return YVSD_NO_MEMORY;
        }
    }
    *names = array;
    *count = uint16_t(found.size());
    return YVSD_OK;
}

}  // extern "C"
