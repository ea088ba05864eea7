// Named form timers: the timer layer's list (its timers, the expiries pending and those being
// handled) and the engine operations over it that the timer built-ins call, the expiry
// callback and the interpreter's step that turns an expiry into a WHEN-TIMER-EXPIRED run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ifgc.h"

// Timer-layer statuses.
enum : int32_t {
    ITTL_OK = 0, ITTL_NO_MEMORY = 7, ITTL_NAME_TOO_LONG = 16, ITTL_EMPTY_NAME = 17, ITTL_NAME_USED = 8010,
    ITTL_NO_TIMER = 8011, ITTL_CREATE_FAILED = 8012, ITTL_PREPARE_FAILED = 8013, ITTL_FAILED = 8014,
    ITTL_NONE_EXPIRED = 8015, ITTL_BAD_INTERVAL = 8018,
};
inline constexpr uint32_t ITTL_ONCE = 7, ITTL_REPEAT = 0x100;

struct ittl_timer;
using ittl_callback = void (*)(ittl_timer *timer);
// A timer's description (given at creation, and read back for an expiry).
struct ittl_timer_desc {
    const char *name;
    uint32_t length;
    int32_t interval;
    uint32_t kind;  // 7 once, 263 repeating
    ittl_callback callback;
    pifgc engine;
    int32_t form;   // the owning form run's identifier
};
struct ittl_timer {
    ittl_timer *next;
    char name[31];
    uint32_t length;
    int32_t interval;
    uint32_t kind;
    ittl_callback callback;
    pifgc engine;
    int32_t form;
    int32_t identifier;
    int32_t started;  // its toolkit timer runs (never while play is on)
};
struct ittl_expiry {
    ittl_expiry *next;
    int32_t identifier;
    ittl_timer_desc data;
    char name[31];
};
struct ittl_list {
    ittl_timer *timers;
    ittl_expiry *pending;
    ittl_expiry *handled;
    int32_t next_identifier;
};

// The timer layer (the runtime user interface's; headless there is no clock behind it, so
// expiries come from ittl_fire and from the play file's TIMER statements).
ittl_list *ittl_list_of(pifgc context);
void ittl_free_list(pifgc context);
int32_t ittl_add_timer(hicgc context, ittl_list *list, const ittl_timer_desc *desc, int32_t *identifier);
int32_t ittl_change_timer(hicgc context, ittl_list *list, int32_t identifier, int32_t change_interval,
                          int32_t interval, int32_t change_repeat, int32_t repeat);
int32_t ittl_current_timer(hicgc context, ittl_list *list, const char **name, int32_t *identifier);
int32_t ittl_delete_timer(hicgc context, ittl_list *list, int32_t identifier);
ittl_timer *ittl_find_timer(hicgc context, ittl_list *list, const char *name, size_t length, int32_t form);
int32_t ittl_next_expired(hicgc context, ittl_list *list, ittl_timer_desc *out);
int32_t ittl_replay_timer_event(ittl_list *list, int32_t form, const char *name);
void ittl_restart_timers(ittl_list *list);
int32_t ittl_stop_timer(hicgc context, ittl_list *list, int32_t identifier, int32_t current);
int32_t ittl_take_expired(hicgc context, ittl_list *list);
int32_t ittl_timer_name(hicgc context, ittl_list *list, int32_t identifier, const char **name);
// 0 when the timer exists in the list, 8011 otherwise.
int32_t ittlft(ittl_list *list, int32_t form, const char *name);
// What the toolkit timer does when its interval has run: calls the callback, queues the expiry.
int32_t ittl_fire(ittl_list *list, ittl_timer *timer);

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
void iftm_timer_expired(ittl_timer *timer);
int32_t iftm_timer_error(pifgc context, int32_t status, const char *name, size_t length);
