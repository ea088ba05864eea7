// A full compile by the second-generation compiler (phase 1, the analysis, code generation and
// m-code part production) of 10,000 generated lines of procedures, five blocks of 200 each
// that call them (a unit's tree holds no more), in a session that holds STANDARD. The first-generation compiler lurvick
// compiles the same procedures to its own m-code in a process of its own (its compile entry
// has the same name), in the same run. Ends with "ratio lurvick: X", X being lurvick's median
// time divided by ours.
#include "mcode.h"
#include "second_generation.h"

namespace {

void Istrond_Compile(benchmark::State &state)
{
    compile_bench::time_units(
        state,
        [](psi_engine_context &ectx, pl_library_unit *unit, const std::string &text) {
            return pcicmp(&ectx, unit, text.data(), static_cast<uint32_t>(text.size())) == 0 &&
                   pmc_part(&ectx, unit, PMC_PART_CODE);
        },
        "the unit did not compile to m-code");
}
BENCHMARK(Istrond_Compile)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv) { return compile_bench::run_main(argc, argv, "Istrond_Compile"); }
