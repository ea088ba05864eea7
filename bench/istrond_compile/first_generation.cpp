// The first-generation compiler's side of the compile benchmark: the five generated units
// compiled by lurvick (syntax, semantics and its code generation), five rounds; prints
// "compile MILLISECONDS" with the median round, or "compile failed". Built with
// FIRST_GENERATION_ANALYSE it is the analysis benchmark's side: the syntax and semantic phases
// only, printing "analyse ...".
#include "compile_source.h"
#include "lurvick.h"
#include "runtime_session.h"
#include "sulvane.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

#ifdef FIRST_GENERATION_ANALYSE
const char *const kStep = "analyse";
library_unit *step(runtime_session *s) { return pci_syntax_semantics(s, nullptr, 0); }
#else
const char *const kStep = "compile";
library_unit *step(runtime_session *s) { return pcicmp(s, nullptr, 0); }
#endif

struct Host : pci_host_record {
    std::string text;
    size_t at = 0;
};

} // namespace

int main()
{
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        double total = 0;
        for (int u = 0; u < compile_bench::kUnits; ++u) {
            RuntimeSession rs;
            Host host{};
            rs.host.ops.source_reader = [](runtime_session *s, void *) -> int32_t {
                auto *h = static_cast<Host *>(static_cast<pci_host_record *>(const_cast<void *>(s->host_record)));
                return h->at < h->text.size() ? static_cast<uint8_t>(h->text[h->at++]) : -1;
            };
            rs.host.options.assign(1, '[');
            rs.s->host_record = static_cast<pci_host_record *>(&host);
            host.text = "PROCEDURE main IS\n  t NUMBER;\n" + compile_bench::declarations(u) + "BEGIN\n" +
                        compile_bench::body(u) + "END;\n";
            const auto start = std::chrono::steady_clock::now();
            library_unit *unit = step(rs.s);
            const auto end = std::chrono::steady_clock::now();
            if (!unit) {
                const HostMessage *m = rs.host.messages.empty() ? nullptr : &rs.host.messages.front();
                std::printf("%s failed\n", kStep);
                if (m)
                    std::fprintf(stderr, "%d at line %d: %s\n", m->number, m->line, m->text.c_str());
                return 0;
            }
            total += std::chrono::duration<double, std::milli>(end - start).count();
        }
        times.push_back(total);
    }
    std::sort(times.begin(), times.end());
    std::printf("%s %.3f\n", kStep, times[2]);
    return 0;
}
