// Named timers of the runtime user interface: the engine context's timer list, each timer
// driving a one-shot toolkit timer; expiries wait in a ring until the engine takes them, and
// a taken timer is current (on a stack) while its form's trigger runs.
#pragma once

#include <cstddef>
#include <cstdint>

struct icgc;
struct ui_timer;

// Statuses of the timer list.
enum : int32_t {
    ITTL_OK = 0, ITTL_NO_MEMORY = 7, ITTL_NAME_TOO_LONG = 16, ITTL_EMPTY_NAME = 17, ITTL_NAME_USED = 8010,
    ITTL_NO_TIMER = 8011, ITTL_CREATE_FAILED = 8012, ITTL_PREPARE_FAILED = 8013, ITTL_FAILED = 8014,
    ITTL_NONE_EXPIRED = 8015, ITTL_BAD_INTERVAL = 8018,
};
// Options: scheduled at creation, expiries queued in the ring, current when taken, repeating.
inline constexpr uint32_t ITTL_SCHEDULE = 0x001, ITTL_QUEUE = 0x002, ITTL_BECOME_CURRENT = 0x004,
                          ITTL_REPEAT = 0x100, ITTL_ONCE = 7;
// Private flags of a timer.
using ittlpflg = uint32_t;
inline constexpr ittlpflg ITTL_DELETED = 0x1, ITTL_CURRENT = 0x2, ITTL_QUEUED = 0x4;

struct ittla;
using ittl_callback = void (*)(const ittla *expiry);
// A timer's attributes at creation, and the expiry record handed to the callback.
struct ittla {
    const char *name;
    uint32_t name_length;
    int32_t interval;
    uint32_t options;
    ittl_callback callback;
    void *data;
    int32_t frmid_ittla;  // the owner form's id
};
struct ittl_list;
struct ittlt {
    ui_timer *toolkit;
    int32_t id;
    char *name;  // upper-cased, NUL-terminated, allocated with the record
    uint32_t name_length;
    int32_t interval;
    uint32_t options;
    ittlpflg pflags_ittlt;
    ittl_callback callback;
    void *data;
    ittlt *chain;
    ittlt *link;  // next in the expiry ring, or next on the current stack
    ittlt *ring_back;
    ittl_list *list;
    int32_t owner;
};
struct ittl_list {
    ittlt *first;
    ittlt *ring;   // the newest queued timer; its link leads to the oldest
    ittlt *stack;  // the current timers, top first
    int32_t next_id;
    icgc *context; // the runtime context: its toolkit and its engine's replay flag
};

int32_t ittl_create_timer_list(icgc *context, ittl_list **out);
int32_t ittl_destroy_timer_list(ittl_list *list);
int32_t ittl_add_timer(ittl_list *list, const ittla *attributes, int32_t *id);
int32_t ittl_change_timer(ittl_list *list, int32_t id, int32_t set_interval, int32_t interval, int32_t set_repeat,
                          int32_t repeat);
int32_t ittl_delete_timer(ittl_list *list, int32_t id);
int32_t ittl_reschedule_timer(ittl_list *list, int32_t id, int32_t current);
int32_t ittl_timer_options(ittl_list *list, int32_t id, uint32_t *options);
int32_t ittl_current_timer(ittl_list *list, const char **name, uint32_t *length);
int32_t ittl_find_timer(ittl_list *list, const char *name, size_t length, int32_t owner, int32_t *id);
int32_t ittl_timer_name(ittl_list *list, int32_t id, const char **name);
int32_t ittl_next_expired(ittl_list *list, ittla *expiry);
int32_t ittl_pop_current_timer(ittl_list *list);
int32_t ittl_replay_timer_event(ittl_list *list, int32_t owner, const char *name);
int32_t ittlft(ittl_list *list, int32_t owner, const char *name);
int32_t ittl_restart_timers(ittl_list *list, ittlt *first);
// What a fired toolkit timer (or a replayed expiry) does: the callback, then the ring.
int32_t ittl_expire(ittl_list *list, ittlt *timer);
