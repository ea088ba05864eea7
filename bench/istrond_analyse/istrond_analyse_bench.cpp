// Phases 1 and 2 of the second-generation compiler (the parse and the semantic analysis, no
// code generation) over 10,000 generated lines of procedures, five blocks of 200 each that
// call them, in a session that holds STANDARD. The first-generation compiler lurvick runs its
// syntax and semantic phases over the same procedures in a process of its own, in the same
// run. Ends with "ratio lurvick: X", X being lurvick's median time divided by ours.
#include "second_generation.h"

namespace {

void Istrond_Analyse(benchmark::State &state)
{
    compile_bench::time_units(
        state,
        [](psi_engine_context &ectx, pl_library_unit *unit, const std::string &text) {
            return pci_analyse(&ectx, unit, text.data(), static_cast<uint32_t>(text.size())) == 0 &&
                   compile_bench::first_message.empty();
        },
        "the unit did not analyse");
}
BENCHMARK(Istrond_Analyse)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv) { return compile_bench::run_main(argc, argv, "Istrond_Analyse"); }
