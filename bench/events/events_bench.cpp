// Times 10,000,000 post-and-dispatch cycles of the toolkit's event queue (a view event
// posted, then dispatched through the view's class to its callback) against a plain
// std::deque guarded by a mutex and a condition variable doing the same work: copy the
// event in, take it out, call the same callback. Counts the heap calls made during the
// timed cycles of each, so that a queue that allocates in its steady state shows it.
// Ends with "ratio deque: X".
#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kolvane.h"
#include "ut_context.h"

// Every heap call of the process passes here and is counted; the C library's own entry
// points do the work.
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void __libc_free(void *);

namespace {
size_t g_heap_calls = 0;
}

extern "C" void *malloc(size_t size)
{
    ++g_heap_calls;
    return __libc_malloc(size);
}
extern "C" void *calloc(size_t count, size_t size)
{
    ++g_heap_calls;
    return __libc_calloc(count, size);
}
extern "C" void *realloc(void *block, size_t size)
{
    ++g_heap_calls;
    return __libc_realloc(block, size);
}
extern "C" void free(void *block)
{
    __libc_free(block);
}

namespace {

constexpr int64_t CYCLES = 10000000;

uint64_t g_sum = 0;

int on_event(ut_context *, ui_event *event, void *)
{
    g_sum += event->word[2];
    return 0;
}

std::map<std::string, size_t> g_heap_in_loop;

void BM_ToolkitQueue(benchmark::State &state)
{
    ut_context *context = utcnc();
    ssuiapst(1, 0, 1);
    uiapst(context, nullptr);
    uiwsst(context, nullptr);
    ui_window *root = nullptr;
    uiwsgr(context, &root);
    ui_view_attrs attrs{};
    attrs.mask = UIVA_CALLBACK | UIVA_SIZE;
    attrs.callback = on_event;
    attrs.width = 10;
    attrs.height = 10;
    ui_view *view = uivwc(context, uidnvc(), uiwnzTopView(root), &attrs, nullptr);
    while (uiezDispatchFirst(context, UIEQ_POSTED)) {
    }
    ui_event event{};
    event.word[0] = 0x1050;
    event.word[1] = reinterpret_cast<uintptr_t>(view);
    // One cycle first, so that the free list holds its node before the timing starts.
    uiezEnqueueDerived(context, &event);
    uiezDispatchFirst(context, UIEQ_POSTED);
    size_t heap_before = g_heap_calls;
    for (auto _ : state) {
        for (int64_t i = 0; i < CYCLES; ++i) {
            event.word[2] = uintptr_t(i);
            uiezEnqueueDerived(context, &event);
            uiezDispatchFirst(context, UIEQ_POSTED);
        }
    }
    g_heap_in_loop["toolkit"] = g_heap_calls - heap_before;
    benchmark::DoNotOptimize(g_sum);
    uiwssh(context);
    uiapsh(context);
    utcnd(context);
    state.SetItemsProcessed(state.iterations() * CYCLES);
}

struct deque_queue {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<ui_event> events;

    void post(const ui_event &event)
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            events.push_back(event);
        }
        ready.notify_one();
    }
    ui_event take()
    {
        std::unique_lock<std::mutex> hold(lock);
        ready.wait(hold, [this] { return !events.empty(); });
        ui_event event = events.front();
        events.pop_front();
        return event;
    }
};

void BM_DequeQueue(benchmark::State &state)
{
    deque_queue queue;
    ui_event event{};
    event.word[0] = 0x1050;
    queue.post(event);
    queue.take();
    size_t heap_before = g_heap_calls;
    for (auto _ : state) {
        for (int64_t i = 0; i < CYCLES; ++i) {
            event.word[2] = uintptr_t(i);
            queue.post(event);
            ui_event taken = queue.take();
            on_event(nullptr, &taken, nullptr);
        }
    }
    g_heap_in_loop["deque"] = g_heap_calls - heap_before;
    benchmark::DoNotOptimize(g_sum);
    state.SetItemsProcessed(state.iterations() * CYCLES);
}

BENCHMARK(BM_ToolkitQueue)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DequeQueue)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv)
{
    RatioReporter::initialise(&argc, argv);
    RatioReporter recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    for (const auto &[name, calls] : g_heap_in_loop)
        std::cout << "heap calls in the timed cycles, " << name << ": " << calls << std::endl;
    recorder.ratio("deque", "BM_DequeQueue", "BM_ToolkitQueue");
    benchmark::Shutdown();
    return 0;
}
