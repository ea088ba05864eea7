// Toolkit timers. All timers of an application share one thread-less system timer, armed for
// the earliest of them; when it fires, every due timer moves back to the idle list and its
// event (12289) is posted to the owning thread, whose run loop calls the timer's callback.
//
// Invariants:
//  1. A timer is on exactly one list of its application's timer area: armed (sorted by due
//     time, earliest first; among equal due times the newest start first) or idle.
//  2. The armed flag is set exactly while the timer is on the armed list.
//  3. A system timer exists only while the armed list is non-empty and the timers are not
//     suspended; it is always armed for the head of the armed list.
//  4. A timer fires once per start: a start of 10 ms or less posts at once and leaves the
//     timer idle, so the system timer cannot fire it a second time.
//
// Entry points: uitmc, uitmd, uitms, uitmg, uitmsc, uitmca, uitmex, uitmzMswWndProc,
// uitmzShutdown, uitmzSuspend, uitmzResume.
#include "gui_internal.h"

#include <atomic>
#include <mutex>

struct ui_timer {
    // The first two words are what the event queue calls for a timer event.
    ui_event_callback callback;
    void *user_data;
    uint32_t due;
    uint32_t armed;
    ut_context *context;
    uint32_t thread;
    ui_timer *next, *previous;
};

struct timer_area {
    ui_timer *armed_first, *armed_last;
    ui_timer *idle_first, *idle_last;
    uintptr_t system_timer;
    int suspended;
};

namespace {

constexpr uint32_t kImmediate = 10;
constexpr uint32_t kLongestWait = 0xFFFF;

// The process table maps the id the system passes to the timer procedure back to the
// application; a firing whose id is not here is ignored.
struct process_entry {
    ut_context *context;
    uintptr_t id;
};
std::mutex g_table_lock;
process_entry g_table[16];
std::atomic<int> g_busy{-1};

timer_area *area_of(ut_context *context, bool make)
{
    ui_application *app = gui::application(context);
    if (!app)
        return nullptr;
    if (!app->timers && make) {
        auto *area = static_cast<timer_area *>(gui::allocate(context, sizeof(timer_area)));
        if (!area)
            return nullptr;
        *area = timer_area{};
        app->timers = area;
    }
    return app->timers;
}

void unlink(ui_timer *&first, ui_timer *&last, ui_timer *timer)
{
    (timer->previous ? timer->previous->next : first) = timer->next;
    (timer->next ? timer->next->previous : last) = timer->previous;
    timer->next = timer->previous = nullptr;
}

void push_idle(timer_area *area, ui_timer *timer)
{
    timer->previous = nullptr;
    timer->next = area->idle_first;
    (area->idle_first ? area->idle_first->previous : area->idle_last) = timer;
    area->idle_first = timer;
}

// Moves an armed timer to the head of the idle list.
void disarm(timer_area *area, ui_timer *timer)
{
    unlink(area->armed_first, area->armed_last, timer);
    timer->armed = 0;
    push_idle(area, timer);
}

void kill_system_timer(timer_area *area)
{
    if (!area->system_timer)
        return;
    {
        std::lock_guard<std::mutex> hold(g_table_lock);
        for (process_entry &entry : g_table) {
            if (entry.id == area->system_timer)
                entry = process_entry{};
        }
    }
    win_kill_thread_timer(area->system_timer);
    area->system_timer = 0;
}

// Arms the system timer for the head of the armed list; 1 when it could not be set.
int arm(ut_context *context, timer_area *area)
{
    ui_timer *head = area->armed_first;
    if (area->suspended || !head)
        return 0;
    uint32_t now = win_clock();
    uint32_t delay = now < head->due ? head->due - now : kImmediate;
    delay = std::max(kImmediate, std::min(kLongestWait, delay));
    kill_system_timer(area);
    ++g_busy;
    uintptr_t id = win_set_thread_timer(delay, uitmzMswWndProc);
    if (id) {
        area->system_timer = id;
        std::lock_guard<std::mutex> hold(g_table_lock);
        for (process_entry &entry : g_table) {
            if (!entry.id) {
                entry = process_entry{context, id};
                break;
            }
        }
    }
    --g_busy;
    return id ? 0 : 1;
}

int post(ut_context *context, ui_timer *timer)
{
    ui_event event{};
    event.word[0] = UIEV_TIMER;
    event.word[1] = reinterpret_cast<uintptr_t>(timer);
    return uiezPostTimer(context, timer->thread, &event);
}

}  // namespace

extern "C" {

ui_timer *uitmc(ut_context *context, const ui_timer_attrs *attrs)
{
    timer_area *area = area_of(context, true);
    if (!area)
        return nullptr;
    auto *timer = static_cast<ui_timer *>(gui::allocate(context, sizeof(ui_timer)));
    if (!timer)
        return nullptr;
    *timer = ui_timer{};
    if (attrs && (attrs->mask & 0x1)) {
        timer->callback = attrs->callback;
        timer->user_data = attrs->user_data;
    }
    timer->context = context;
    timer->thread = win_thread_id();
    push_idle(area, timer);
    return timer;
}

int uitmca(ut_context *context, ui_timer *timer)
{
    timer_area *area = area_of(context, false);
    if (!area || !timer)
        return 17;
    uiezRemoveTimerEvents(context, timer);
    // The system timer stays as it is: firing early, it re-arms for the new head.
    if (timer->armed)
        disarm(area, timer);
    return 0;
}

int uitmd(ut_context *context, ui_timer *timer)
{
    timer_area *area = area_of(context, false);
    if (!area || !timer)
        return 17;
    uitmca(context, timer);
    unlink(area->idle_first, area->idle_last, timer);
    gui::release(context, timer);
    return 0;
}

int uitms(ut_context *, ui_timer *timer, const ui_timer_attrs *attrs)
{
    if (!timer || !attrs)
        return 17;
    if (attrs->mask & 0x1) {
        timer->callback = attrs->callback;
        timer->user_data = attrs->user_data;
    }
    return 0;
}

int uitmg(ut_context *, ui_timer *timer, ui_timer_attrs *attrs)
{
    if (!timer || !attrs)
        return 17;
    if (attrs->mask & 0x1) {
        attrs->callback = timer->callback;
        attrs->user_data = timer->user_data;
    }
    return 0;
}

void uitmf(ut_context *, ui_timer_attrs *)
{
}

void uitmu(ut_context *, ui_timer_attrs *attrs)
{
    if (attrs)
        attrs->mask &= 0x1;
}

int uitmsc(ut_context *context, ui_timer *timer, uint32_t milliseconds)
{
    timer_area *area = area_of(context, false);
    if (!area || !timer)
        return 17;
    uint32_t now = win_clock();
    if (milliseconds <= kImmediate) {
        // Posted at once; an armed timer leaves the armed list so that it fires only once.
        timer->due = now;
        if (timer->armed)
            disarm(area, timer);
        return post(context, timer);
    }
    uitmca(context, timer);
    timer->due = milliseconds > 0xFFFFFFFFu - now ? 0xFFFFFFFFu : now + milliseconds;
    timer->armed = 1;
    unlink(area->idle_first, area->idle_last, timer);
    ui_timer *before = area->armed_first;
    while (before && before->due < timer->due)
        before = before->next;
    timer->next = before;
    timer->previous = before ? before->previous : area->armed_last;
    (timer->previous ? timer->previous->next : area->armed_first) = timer;
    (before ? before->previous : area->armed_last) = timer;
    if (area->armed_first != timer)
        return 0;
    return arm(context, area);
}

int32_t uitmex(ut_context *, ui_timer *timer)
{
    if (!timer || timer->due == 0)
        return UITM_NEVER_STARTED;
    return int32_t(win_clock() - timer->due);
}

intptr_t uitmzMswWndProc(win_window *, uint32_t, uintptr_t id, uint32_t)
{
    int busy = ++g_busy;
    if (busy > 0)
        return --g_busy;
    ut_context *context = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_table_lock);
        for (const process_entry &entry : g_table) {
            if (entry.id && entry.id == id)
                context = entry.context;
        }
    }
    timer_area *area = context ? area_of(context, false) : nullptr;
    if (area) {
        uint32_t now = win_clock();
        while (area->armed_first && area->armed_first->due <= now) {
            ui_timer *timer = area->armed_first;
            disarm(area, timer);
            post(context, timer);
        }
        if (area->armed_first)
            arm(context, area);
        else
            kill_system_timer(area);
    }
    return --g_busy;
}

void uitmzShutdown(ut_context *context)
{
    timer_area *area = area_of(context, false);
    if (!area)
        return;
    kill_system_timer(area);
    while (area->armed_first)
        uitmd(context, area->armed_first);
    while (area->idle_first)
        uitmd(context, area->idle_first);
    gui::application(context)->timers = nullptr;
    gui::release(context, area);
}

void uitmzSuspend(ut_context *context)
{
    timer_area *area = area_of(context, false);
    if (!area || area->suspended)
        return;
    kill_system_timer(area);
    area->suspended = 1;
}

void uitmzResume(ut_context *context)
{
    timer_area *area = area_of(context, false);
    if (!area || !area->suspended)
        return;
    area->suspended = 0;
    arm(context, area);
}

}  // extern "C"
