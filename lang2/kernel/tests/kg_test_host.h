// The test host of narbolt: a kg context with a service vector whose print, trace and log
// entries collect text, whose events come from a table, and whose latches are pthread
// mutexes; extents come from the C library through the callback array's first pair.
#pragma once

#include "narbolt.h"
#include "instantiation.h"
#include "state_objects.h"

#include <functional>
#include <map>
#include <pthread.h>
#include <set>
#include <string>
#include <vector>

struct kg_test_host {
    kg_context ctx{};                    // first, so that callbacks find the host from it
    kg_service_vector vector{};
    int32_t event_word = 0;
    int32_t latching_enabled = 1;
    uint32_t clock = 0;
    std::map<int32_t, int32_t> events;
    std::string printed;                 // print entry and trace writer
    std::string error_log;
    int dumps = 0;
    std::vector<int32_t> dump_levels;
    int flushes = 0;
    // A dump entry that raises an internal error, to test the nesting limit.
    bool dump_raises = false;

    // Heaps: the global area with a pthread mutex as the heap latch, the callback array
    // with the extent pair at 28 (from the C library), and a 16-bucket top heap.
    kg_global_area global{};
    pthread_mutex_t latch = PTHREAD_MUTEX_INITIALIZER;
    int latch_gets = 0;
    kg_heap_callback table[12]{};
    kg_heap_callback_record record{table, 28, 36};
    std::set<void *> extents;            // blocks the host gave out and has not got back
    uint32_t last_extent_request = 0;    // wanted size of the last request
    int refuse_extents = 0;              // requests still to refuse
    int signal_in_extent = 0;            // raise this code from the next request
    alignas(kg_heap) unsigned char top_storage[KGH_HEAP_SIZE(16)];
    kg_heap *top() { return reinterpret_cast<kg_heap *>(top_storage); }
    // Builds the top heap ("top-most PGA", extents from the host) with these bucket sizes.
    void make_top(uint32_t extent_size = 4096, uint32_t options = 0);

    // The library cache: its parent and load-lock latches are mutexes too, child latch
    // bodies are mutexes laid out by the cache; names the host's name check marks FIX.
    pthread_mutex_t parent_latch = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_t load_latch = PTHREAD_MUTEX_INITIALIZER;
    int child_latch_gets = 0;
    std::set<std::string> fixed_names;
    std::string local_name = "SITE.DOMAIN"; // the local site, as its local-name entry gives it

    // One process of the library cache: its owners (user, session, call, transaction) are
    // state objects of the host's types, and its waits are a condition variable that a post
    // ends. A wait of n seconds advances the host's clock by n; it blocks at most
    // wait_slice_ms of real time, or not at all when that is 0, so tests never sleep.
    struct owner {
        kgss_object state;
        uintptr_t session_value;
        void *waiting;                   // the lock or pin this session waits for
        kg_heap *call_heap;
        kg_test_host *host;
        kgi_session_list instantiations;
    };
    kgi_process_state instantiation{};   // its session heap is the top heap
    owner user{}, session{}, call{}, transaction{};
    void *owner_cells[4] = {};
    pthread_mutex_t wait_mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t wait_cond = PTHREAD_COND_INITIALIZER;
    bool posted = false;
    int waits = 0;
    int posts_received = 0;
    int wait_slice_ms = 0;
    int32_t interrupt = 0;               // message the interrupt check answers
    std::vector<void *> child_latches;   // latches the cache initialised under the parent
    // Load routines by namespace, and the host's load entry's calls.
    std::function<void(kgl_handle *, kgl_object *, uint8_t)> loader;
    int loads = 0;
    kgl_load_request last_load{};
    std::function<void(const kgl_name *, int reason)> load_entry;
    // The revalidation and the m-code request, set in the vector by a test that wants them.
    std::function<uint8_t(kgl_handle *, const uint8_t *timestamp)> revalidate;
    std::function<void(kgl_handle *)> mcode_request;
    static uint8_t revalidate_entry(kg_context *ctx, kgl_handle *h, const uint8_t *timestamp)
    {
        return of(ctx).revalidate(h, timestamp);
    }
    static void mcode_request_entry(kg_context *ctx, kgl_handle *h) { of(ctx).mcode_request(h); }
    // The resolve step: nonzero when done.
    std::function<int(kgl_request *, kgl_handle *current, kgl_handle *parent, uint32_t *state)> resolver;
    // Starts the library cache's process part for this host after another host's kglsgi:
    // the global area and shared heap are that host's.
    void join(kg_test_host &first);

    kg_test_host();
    kg_test_host(const kg_test_host &) = delete;
    kg_test_host &operator=(const kg_test_host &) = delete;

    ~kg_test_host();
    static kg_test_host &of(kg_context *ctx) { return *reinterpret_cast<kg_test_host *>(ctx); }
    void set_event(int32_t event, int32_t level)
    {
        events[event] = level;
        event_word = 1;
    }
};
