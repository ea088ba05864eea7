// A report run's language-session set-up: create the session, register the 23 package images
// and every registration export, then the first calls of TEXT_IO.PUT_LINE and LIST.APPENDITEM.
// Over elverash, whose packages come from their build-time images, against the same set-up
// over a copy of elverash that compiles the packages from their sources into the session (the
// peer), in the same run. Each set-up is a module loaded with its own copy of the library.
#include "bench_ratio.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace {

using setup_fn = int (*)();

setup_fn load(const char *module)
{
    void *handle = dlopen(module, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (!handle) {
        std::fprintf(stderr, "bench_packages: %s\n", dlerror());
        return nullptr;
    }
    return reinterpret_cast<setup_fn>(dlsym(handle, "session_setup"));
}

void run(benchmark::State &state, const char *module)
{
    setup_fn setup = load(module);
    if (!setup) {
        state.SkipWithError("the set-up module does not load");
        return;
    }
    for (auto _ : state)
        if (setup() != 0) {
            state.SkipWithError("the set-up failed");
            break;
        }
}

void Setup_Images(benchmark::State &state) { run(state, SETUP_WITH_IMAGES_MODULE); }
void Setup_SourceCompile(benchmark::State &state) { run(state, SETUP_FROM_SOURCE_MODULE); }

BENCHMARK(Setup_Images)->Unit(benchmark::kMillisecond);
BENCHMARK(Setup_SourceCompile)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("source-compile", "Setup_SourceCompile", "Setup_Images");
    return 0;
}
