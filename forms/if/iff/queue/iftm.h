// Named form timers: the engine operations over the timer list (it/ittl.h) that the timer
// built-ins call, the expiry callback and the interpreter's step that turns an expiry into a
// WHEN-TIMER-EXPIRED run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ifgc.h"
#include "ittl.h"

// The engine context's timer list (made on first use) and its end with the context.
ittl_list *iftm_timer_list(pifgc context);
void iftm_free_timers(pifgc context);

// The engine side.
int32_t iftm_create_timer(pifgc context, const char *name, size_t length, int32_t interval, char repeat,
                          int32_t *identifier);
int32_t iftm_delete_timer(pifgc context, int32_t identifier);
int32_t iftm_set_timer(pifgc context, int32_t identifier, int32_t change_interval, int32_t interval,
                       int32_t change_repeat, int32_t repeat);
const char *iftm_current_timer_name(pifgc context);
int32_t iftm_take_expired(pifgc context);
int32_t iftm_restart_current(pifgc context, const char *name, size_t length);
int32_t iftm_process_expired(pifgc context, iffm *form, int32_t *handled);
void iftm_timer_expired(const ittla *expiry);
int32_t iftm_timer_error(pifgc context, int32_t status, const char *name, size_t length);
