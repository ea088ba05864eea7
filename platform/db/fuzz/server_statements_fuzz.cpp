// Fuzz target: the readers of the server kind's statements that PostgreSQL writes another way
// (DROP TRIGGER, CREATE OR REPLACE of a listed routine, a trigger definition, a SQL body's block), which take any
// text typed at the interpreter. The parts they give are pieces of the text, and a dollar quote
// never occurs in the text it is made for.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "server_statements.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string sql(reinterpret_cast<const char *>(data), size);
    upi::TriggerDrop drop;
    upi::parse_trigger_drop(sql, &drop);
    upi::RoutineReplace routine;
    if (upi::parse_routine_replace(sql, &routine) && sql.find(routine.body) == std::string::npos) std::abort();
    upi::TriggerDefinition trigger;
    if (upi::parse_trigger_definition(sql, &trigger)) {
        if (trigger.body.empty() || sql.find(trigger.body) == std::string::npos) std::abort();
        if (!trigger.when.empty() && (trigger.when.front() != '(' || trigger.when.back() != ')')) std::abort();
    }
    upi::RoutineDefinition routine_made;
    if (upi::parse_routine_definition(sql, &routine_made)) {
        if (sql.find(routine_made.block) == std::string::npos) std::abort();
        for (const upi::RoutineParameter &p : routine_made.parameters)
            if (p.type.empty()) std::abort();
    }
    size_t inner_at = 0, inner_length = 0;
    if (upi::atomic_block(sql, &inner_at, &inner_length) && inner_at + inner_length > sql.size()) std::abort();
    if (sql.find(upi::dollar_tag(sql, "upi_body")) != std::string::npos) std::abort();
    return 0;
}
