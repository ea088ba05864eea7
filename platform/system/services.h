// The service manager stand-in: services registered by name with their program and settings,
// and the states a service passes through when it is started or stopped. A test scripts the
// states a service reports, one per status query, to play a slow or failing service.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Current states, numbered as the service manager numbers them.
enum sys_service_state {
    SYS_SERVICE_STOPPED = 1,
    SYS_SERVICE_START_PENDING = 2,
    SYS_SERVICE_STOP_PENDING = 3,
    SYS_SERVICE_RUNNING = 4,
    SYS_SERVICE_CONTINUE_PENDING = 5,
    SYS_SERVICE_PAUSE_PENDING = 6,
    SYS_SERVICE_PAUSED = 7,
};

// Results, numbered as the system's error codes.
enum sys_service_result {
    SYS_SERVICE_OK = 0,
    SYS_SERVICE_FILE_NOT_FOUND = 2,
    SYS_SERVICE_INVALID_NAME = 123,
    SYS_SERVICE_MORE_DATA = 234,
    SYS_SERVICE_ALREADY_RUNNING = 1056,
    SYS_SERVICE_DOES_NOT_EXIST = 1060,
    SYS_SERVICE_NOT_ACTIVE = 1062,
    SYS_SERVICE_MARKED_FOR_DELETE = 1072,
    SYS_SERVICE_EXISTS = 1073,
};

typedef struct sys_service_status {
    uint32_t state;
    uint32_t check_point;
    uint32_t wait_hint;   // milliseconds
} sys_service_status;

typedef struct sys_service_config {
    char program[1024];
    uint32_t service_type;
    uint32_t start_type;
    uint32_t error_control;
} sys_service_config;

int sys_service_create(const char *name, const char *program, uint32_t service_type, uint32_t start_type,
                       uint32_t error_control);
int sys_service_delete(const char *name);
// A service without a script runs at once; its program must exist.
int sys_service_start(const char *name);
int sys_service_stop(const char *name);
int sys_service_query(const char *name, sys_service_status *status);
int sys_service_get_config(const char *name, sys_service_config *config);
// The index-th service's name; SYS_SERVICE_DOES_NOT_EXIST past the last one.
int sys_service_enumerate(uint32_t index, char *name, size_t size);

// Test hook: the statuses a started service reports, one per query, the last one kept.
int sys_service_script(const char *name, const sys_service_status *steps, size_t count);
// Forgets every service.
void sys_service_reset(void);

#ifdef __cplusplus
}
#endif
