// The event-collection built-ins (package ZIZO): form code times its own events in the
// execution-statistics buffer. Collection is switched by `collect`; while it is off the event
// built-ins record nothing. Classes are the buffer's entries; class -3 is the current form,
// registered under its name.
#include <string>

#include "builtin_values.h"
#include "istat.h"
#include "ifz.h"

namespace zizo {

int32_t collect(pifgc e, int32_t on)
{
    e->collecting = on == 1;
    return 0;
}

int32_t add_class(pifgc e, int32_t kind, const std::string &name, int32_t *handle)
{
    std::string shown = name;
    if (kind == ISTAT_OBJECT && e->ifgc_cfm && e->ifgc_cfm->name) shown = e->ifgc_cfm->name;
    if (!e->statistics || !istat_declare_entry(e->statistics, kind, shown.c_str(), nullptr, nullptr, 0, 0, handle))
        return ifzmsg_issue(e, 369, shown.c_str()), 1;
    return 0;
}

int32_t add_event(pifgc e, int32_t kind, int32_t event, const std::string &name, int32_t *handle)
{
    *handle = event;
    if (!e->statistics) return 0;
    return istat_note(e->statistics, kind, name.c_str(), nullptr, event) ? 0 : 1;
}

int32_t enable_class(pifgc e, int32_t kind, int32_t position) { return istat_enable(e->statistics, 1, kind, position) ? 0 : 1; }
int32_t disable_class(pifgc e, int32_t kind, int32_t position) { return istat_enable(e->statistics, 0, kind, position) ? 0 : 1; }

int32_t start_event(pifgc e, int32_t kind, int32_t event, const std::string &comment, int32_t *handle)
{
    *handle = 0;
    if (!e->collecting || !e->statistics) return 0;
    return istat_record_event(e->statistics, ISTAT_BEGIN, kind, event, comment.c_str(), handle, 0, 0) ? 0 : 1;
}

int32_t end_event(pifgc e, int32_t kind, int32_t event, int32_t handle)
{
    if (!e->collecting || !e->statistics) return 0;
    return istat_record_event(e->statistics, ISTAT_END, kind, event, nullptr, &handle, 0, 0) ? 0 : 1;
}

int32_t point_event(pifgc e, int32_t kind, int32_t event, const std::string &comment)
{
    if (!e->collecting || !e->statistics) return 0;
    int32_t sequence = 0;
    return istat_record_event(e->statistics, ISTAT_SINGLE, kind, event, comment.c_str(), &sequence, 0, 0) ? 0 : 1;
}

}  // namespace zizo

int32_t ibev_run_builtin(ipgch, pifgc e, int32_t code, ibfrun_value *in, ibfrun_value *out)
{
    switch (code) {
    case IBFRUN_COLLECT: return zizo::collect(e, in[0].integer);
    case IBFRUN_ADD_CLASS: return zizo::add_class(e, in[0].integer, in[1].text, &out[0].integer);
    case IBFRUN_ADD_EVENT: return zizo::add_event(e, in[0].integer, in[1].integer, in[2].text, &out[0].integer);
    case IBFRUN_ENABLE_CLASS: return zizo::enable_class(e, in[0].integer, in[1].integer);
    case IBFRUN_DISABLE_CLASS: return zizo::disable_class(e, in[0].integer, in[1].integer);
    case IBFRUN_START_EVENT: return zizo::start_event(e, in[0].integer, in[1].integer, in[2].text, &out[0].integer);
    case IBFRUN_END_EVENT: return zizo::end_event(e, in[0].integer, in[1].integer, in[2].integer);
    case IBFRUN_POINT_EVENT: return zizo::point_event(e, in[0].integer, in[1].integer, in[2].text);
    default: return 2;
    }
}
