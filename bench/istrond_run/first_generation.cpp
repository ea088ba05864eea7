// The first-generation machine's side of the m-code benchmark: the three programs written in
// Quarro, compiled by the first-generation compiler and run by its runtime, each run five
// times; prints "NAME MILLISECONDS" with the median run for each, or "NAME failed".
#include "lurvick.h"
#include "runtime_session.h"
#include "sulvane.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Carries the program text and the read position. The session keeps just an untyped pointer to its
// pci_host_record base, through which the source reader finds its way back here.
struct Host : pci_host_record {
    std::string text;
    size_t at = 0;
};

// Set to 0 before each run, and the three expected values are non-zero, so a run that never
// reaches put counts as failed.
int32_t last_report = 0;

void put(void *call, qaddr args)
{
    execution_record *er = static_cast<execution_record *>(call);
    std::memcpy(&last_report, qrm_read(er, args + 4, 4), 4);
}
const qro_host_entry put_row = put;

void measure(const char *name, const std::string &declarations, const std::string &body, int32_t expect)
{
    RuntimeSession rs;
    Host host{};
    rs.host.ops.source_reader = [](runtime_session *s, void *) -> int32_t {
        // Undoes the conversions made where host_record is set: the void pointer holds a
        // pci_host_record address, so it must be cast to that type before the step down to Host.
        auto *h = static_cast<Host *>(static_cast<pci_host_record *>(const_cast<void *>(s->host_record)));
        // Without the cast to an unsigned byte, a character above 127 could come out negative and
        // be taken for the -1 that ends the source.
        return h->at < h->text.size() ? static_cast<uint8_t>(h->text[h->at++]) : -1;
    };
    rs.host.ops.builtin = [](runtime_session *, void *, execution_record *, int32_t number) -> void * {
        // Hands out the address of the table entry, not the function itself, so put_row has to
        // outlive the call; it has static lifetime.
        return number == 0 ? const_cast<qro_host_entry *>(&put_row) : nullptr;
    };
    rs.host.options.assign(1, '[');
    rs.s->host_record = static_cast<pci_host_record *>(&host);
    host.text.assign("PROCEDURE main IS\nPROCEDURE put (n QRO_INTEGER); PRAGMA INTERFACE (C, put, 1);\n");
    host.text.append(declarations).append("BEGIN\n").append(body).append("END;\n");
    // Compiled once, ahead of the clock, so the five times cover execution alone.
    library_unit *unit = pcicmp(rs.s, nullptr, 0);
    if (!unit) {
        std::printf("%s failed\n", name);
        return;
    }
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        last_report = 0;
        const auto start = std::chrono::steady_clock::now();
        const RunResult r = run_unit(rs, unit, 1);
        const auto end = std::chrono::steady_clock::now();
        if (r.state != PEI_FINISHED || last_report != expect) {
            std::printf("%s failed\n", name);
            return;
        }
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    // With five sorted times, index 2 is the median, so one slow first run does not shift the
    // result.
    std::printf("%s %.3f\n", name, times[2]);
}

} // namespace

int main()
{
    measure("loop", "s QRO_INTEGER := 0;\n", "FOR i IN 1 .. 10000000 LOOP\n s := s + 1;\nEND LOOP;\nput(s);\n", 10000000);
    measure("concat", "s VARCHAR2(1000); k QRO_INTEGER := 0; n QRO_INTEGER := 0;\n",
            "FOR i IN 1 .. 1000000 LOOP\n s := s || 'x';\n k := k + 1;\n IF k = 1000 THEN\n  s := NULL;\n  k := 0;\n"
            "  n := n + 1;\n END IF;\nEND LOOP;\nput(n);\n",
            1000);
    measure("fib",
            "FUNCTION fib (n QRO_INTEGER) RETURN QRO_INTEGER IS\nBEGIN\n IF n < 2 THEN\n  RETURN n;\n END IF;\n"
            " RETURN fib(n - 1) + fib(n - 2);\nEND;\n",
            "put(fib(27));\n", 196418);
    return 0;
}
