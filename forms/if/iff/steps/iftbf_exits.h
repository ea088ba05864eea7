// The user exits the engine serves itself, the HOST step's runner and the HOST built-in.
#pragma once

#include <cstdint>

#include "ifgc.h"

struct ifmi;
// 1 when the command's first word names a built-in exit (its result, 0 success, 1 failure,
// 2 error, through result), 0 when it goes to the user-exit library.
int32_t iftbf_builtin_exit(pifgc context, const char *command, ifmi **cursor, int32_t *result);
int32_t iftbf_exit_copy(pifgc context, const char *command, ifmi **cursor);
int32_t iftbf_copy_steps(pifgc context, const char **text, ifmi **cursor, int32_t code, int32_t into_required);
int32_t iftbf_exit_erase(pifgc context, const char *command, ifmi **cursor);
int32_t iftbf_exit_host(pifgc context, const char *command, ifmi **cursor);
int32_t iftbf_host_steps(pifgc context, const char **text, ifmi **cursor);
int32_t iftbf_exit_exemacro(pifgc context, const char *command, ifmi **cursor);
int32_t iftbf_exit_gorec(pifgc context, const char *command, ifmi **cursor);
int32_t iftbf_exit_chkrec(pifgc context, const char *command, ifmi **cursor);
// The HOST step: 1 when the command failed, 0 otherwise.
int32_t iftbf_run_host_step(pifgc context, struct ifmc *frame, const ifmi *step);
// The HOST built-in (an engine context or none, and the menu runtime's context).
int32_t iftbf_host_command(pifgc context, void *menu, const char *command, int32_t screen, int32_t prompt);
