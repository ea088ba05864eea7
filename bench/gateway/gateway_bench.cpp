// 1 MB of web requests, each decoded and cut into its parameters in place by the gateway,
// against libcurl's curl_easy_unescape on the same parameters (cut at "&" first). Both sides
// must give the same parameters. Ends with "ratio libcurl: X".
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "sarkwell.h"

namespace {

// Filled once by make_requests before either decoder runs; both sides only read it, so they work
// on identical bytes.
std::vector<std::string> g_requests;

void make_requests()
{
    size_t total = 0;
    // The size is tested before each request is added, so the set ends at or just past 1 MB, with
    // the last request whole.
    for (int i = 0; total < 1024 * 1024; ++i) {
        // Each request holds seven parameters, the first without a name. The %26 in p_note decodes
        // to an ampersand inside a value, so cutting must come before decoding.
        std::string r = "sales_by_region&p_region=North%20" + std::to_string(i % 97) +
                        "&p_title=Monthly%20sales%2C%20%C3%BCber%20alles&p_from=2026-01-01&p_to=2026-12-31"
                        "&p_note=50%25%20off%20%26%20more&p_dept=" +
                        std::to_string(i % 40);
        total += r.size();
        g_requests.push_back(r);
    }
}

size_t ours(std::vector<std::string> *out)
{
    size_t count = 0;
    for (const std::string &request : g_requests) {
        // Decoding overwrites its input, so each pass works on a fresh copy; that copy is part of
        // our measured time.
        std::string copy = request;
        cgi_parameters p;
        if (cgi_url_decode(copy.data(), &p) != 0)
            return 0;
        count += static_cast<size_t>(p.count);
        if (out)
            for (int32_t i = 0; i < p.count; ++i)
                out->emplace_back(p.items[i]);
    }
    return count;
}

size_t curl(CURL *handle, std::vector<std::string> *out)
{
    size_t count = 0;
    for (const std::string &request : g_requests) {
        size_t at = 0;
        for (;;) {
            const size_t end = request.find('&', at);
            // In every request the first "&" is at 15, giving length 15 and a next start of 16;
            // the last piece runs to the end.
            const size_t length = (end == std::string::npos ? request.size() : end) - at;
            int decoded_length = 0;
            // libcurl takes a length of 0 as "use strlen", but these requests have no empty
            // parameter.
            char *decoded = curl_easy_unescape(handle, request.data() + at, static_cast<int>(length), &decoded_length);
            if (out)
                out->emplace_back(decoded, static_cast<size_t>(decoded_length));
            curl_free(decoded);
            ++count;
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
    }
    return count;
}

CURL *g_curl = nullptr;

void BM_OursDecode(benchmark::State &state)
{
    // With a null list the parameters are only counted, keeping the collecting of strings out of
    // the timing.
    for (auto _ : state)
        benchmark::DoNotOptimize(ours(nullptr));
}

void BM_CurlUnescape(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(curl(g_curl, nullptr));
}

BENCHMARK(BM_OursDecode)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlUnescape)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    make_requests();
    g_curl = curl_easy_init();
    std::vector<std::string> a, b;
    ours(&a);
    curl(g_curl, &b);
    // Two empty lists would compare equal, hence the separate test.
    if (a != b || a.empty()) {
        std::fprintf(stderr, "bench_gateway: the two decoders gave different parameters\n");
        return 1;
    }
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("libcurl", "BM_CurlUnescape", "BM_OursDecode");
    curl_easy_cleanup(g_curl);
    return 0;
}
