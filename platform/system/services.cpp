// The service manager stand-in's table, per process and in the order services were made.
#include "services.h"

#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace {

struct Service {
    std::string name;
    std::string program;
    uint32_t service_type, start_type, error_control;
    sys_service_status status{SYS_SERVICE_STOPPED, 0, 0};
    std::vector<sys_service_status> script;
    size_t next_step = 0;
    bool started = false;
};

std::mutex table_lock;
std::vector<Service> &table()
{
    static std::vector<Service> services;
    return services;
}

Service *find(const char *name)
{
    for (Service &s : table())
        if (name && strcasecmp(s.name.c_str(), name) == 0)
            return &s;
    return nullptr;
}

bool valid_name(const char *name)
{
    if (!name || !*name || std::strlen(name) > 256)
        return false;
    return std::strpbrk(name, "/\\") == nullptr;
}

// The program part of a command line: quoted, or up to the first blank.
std::string program_of(const std::string &command)
{
    if (!command.empty() && command[0] == '"') {
        size_t end = command.find('"', 1);
        return command.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    }
    return command.substr(0, command.find(' '));
}

}  // namespace

extern "C" {

int sys_service_create(const char *name, const char *program, uint32_t service_type, uint32_t start_type,
                       uint32_t error_control)
{
    if (!valid_name(name))
        return SYS_SERVICE_INVALID_NAME;
    std::lock_guard<std::mutex> guard(table_lock);
    if (find(name))
        return SYS_SERVICE_EXISTS;
    Service s{name, program ? program : "", service_type, start_type, error_control, {}, {}, 0, false};
    s.status = {SYS_SERVICE_STOPPED, 0, 0};
    table().push_back(s);
    return SYS_SERVICE_OK;
}

int sys_service_delete(const char *name)
{
    std::lock_guard<std::mutex> guard(table_lock);
    Service *s = find(name);
    if (!s)
        return valid_name(name) ? SYS_SERVICE_DOES_NOT_EXIST : SYS_SERVICE_INVALID_NAME;
    table().erase(table().begin() + (s - table().data()));
    return SYS_SERVICE_OK;
}

int sys_service_start(const char *name)
{
    std::lock_guard<std::mutex> guard(table_lock);
    Service *s = find(name);
    if (!s)
        return valid_name(name) ? SYS_SERVICE_DOES_NOT_EXIST : SYS_SERVICE_INVALID_NAME;
    if (s->status.state != SYS_SERVICE_STOPPED)
        return SYS_SERVICE_ALREADY_RUNNING;
    struct stat st;
    if (::stat(program_of(s->program).c_str(), &st) != 0)
        return SYS_SERVICE_FILE_NOT_FOUND;
    s->started = true;
    s->next_step = 0;
    s->status = s->script.empty() ? sys_service_status{SYS_SERVICE_RUNNING, 0, 0}
                                  : sys_service_status{SYS_SERVICE_START_PENDING, 0, 0};
    return SYS_SERVICE_OK;
}

int sys_service_stop(const char *name)
{
    std::lock_guard<std::mutex> guard(table_lock);
    Service *s = find(name);
    if (!s)
        return valid_name(name) ? SYS_SERVICE_DOES_NOT_EXIST : SYS_SERVICE_INVALID_NAME;
    if (s->status.state == SYS_SERVICE_STOPPED)
        return SYS_SERVICE_NOT_ACTIVE;
    s->status = {SYS_SERVICE_STOPPED, 0, 0};
    s->started = false;
    return SYS_SERVICE_OK;
}

int sys_service_query(const char *name, sys_service_status *status)
{
    std::lock_guard<std::mutex> guard(table_lock);
    Service *s = find(name);
    if (!s)
        return valid_name(name) ? SYS_SERVICE_DOES_NOT_EXIST : SYS_SERVICE_INVALID_NAME;
    if (s->started && !s->script.empty()) {
        s->status = s->script[s->next_step];
        if (s->next_step + 1 < s->script.size())
            ++s->next_step;
    }
    if (status)
        *status = s->status;
    return SYS_SERVICE_OK;
}

int sys_service_get_config(const char *name, sys_service_config *config)
{
    std::lock_guard<std::mutex> guard(table_lock);
    Service *s = find(name);
    if (!s)
        return valid_name(name) ? SYS_SERVICE_DOES_NOT_EXIST : SYS_SERVICE_INVALID_NAME;
    if (!config || s->program.size() >= sizeof config->program)
        return SYS_SERVICE_MORE_DATA;
    std::memcpy(config->program, s->program.c_str(), s->program.size() + 1);
    config->service_type = s->service_type;
    config->start_type = s->start_type;
    config->error_control = s->error_control;
    return SYS_SERVICE_OK;
}

int sys_service_enumerate(uint32_t index, char *name, size_t size)
{
    std::lock_guard<std::mutex> guard(table_lock);
    if (index >= table().size())
        return SYS_SERVICE_DOES_NOT_EXIST;
    const std::string &text = table()[index].name;
    if (!name || text.size() + 1 > size)
        return SYS_SERVICE_MORE_DATA;
    std::memcpy(name, text.c_str(), text.size() + 1);
    return SYS_SERVICE_OK;
}

int sys_service_script(const char *name, const sys_service_status *steps, size_t count)
{
    std::lock_guard<std::mutex> guard(table_lock);
    Service *s = find(name);
    if (!s)
        return SYS_SERVICE_DOES_NOT_EXIST;
    s->script.assign(steps, steps + (steps ? count : 0));
    return SYS_SERVICE_OK;
}

void sys_service_reset(void)
{
    std::lock_guard<std::mutex> guard(table_lock);
    table().clear();
}

}  // extern "C"
