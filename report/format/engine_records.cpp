// Repeating-frame records from the engine's group walk. The engine keeps no group-state
// snapshots yet, so the adapter offers no save and restore: a frame's minimum-record rule
// keeps what it placed instead of undoing it.
#include "engine_records.h"

namespace {

int32_t next_record(run_context *rc, void *user)
{
    auto *self = static_cast<fmt_engine_records *>(user);
    uint8_t more = 0;
    if (rgnext(rc, self->instance, &more) != 0 || !more)
        return 0;
    for (rge_cache_field *field : self->fields) {
        std::vector<uint8_t> value;
        uint8_t null = 0;
        if (rgcol_get_value(rc, self->report, field, self->instance, &value, &null) != 0)
            return 0;
        rtm_column *column = field->column;
        column->value = value;
        column->value_length = static_cast<uint32_t>(value.size());
        column->null_indicator = null ? 255 : 0;
    }
    return 1;
}

} // namespace

void fmt_engine_records_init(fmt_engine_records *adapter, run_context *rc, rge_report *report,
                             rge_instance *instance, std::vector<rge_cache_field *> fields)
{
    adapter->records = fmt_records{next_record, nullptr, nullptr, adapter};
    adapter->rc = rc;
    adapter->report = report;
    adapter->instance = instance;
    adapter->fields = std::move(fields);
}
