// What a run registers with the libraries below it: the database interrupt handler and the
// run's interrupt check, the core library's fatal-error handler, and the callbacks of the
// status record that swallows the common area's console output of a run not in batch.
//
// The interrupt handler is called from inside a database call on the run's own logon area.
// A quick second interrupt logs that area off but keeps it, so that the interrupted call
// and every later one answer "not connected" (3114) on memory that is still the run's; the
// area is freed with the run's logoff.
#include <cstring>

#include "core_context.h"
#include "db.h"
#include "runctl.h"
#include "zelbrod.h"
#include "k25_messages.h"

namespace {

// A second interrupt this soon after the kept one asks the host to abort.
constexpr int32_t kAbortWindowMs = 15000;

void first_interrupt(run_context *rc, int32_t now)
{
    rc->interrupt_seen = 1;
    rc->interrupt_time = now;
    rc->interrupt_state = 2;
}

} // namespace

int32_t run_db_interrupt_handler(void *data)
{
    auto *rc = static_cast<run_context *>(data);
    // The run's millisecond clock, which tests may set.
    const int32_t now = stat_clock_ms();
    if (!rc->interrupt_seen || now - rc->interrupt_time > kAbortWindowMs) {
        first_interrupt(rc, now);
        return now;
    }
    if (rc->own_logon && rc->database && rc->connect_string) {
        upilof(static_cast<upi_logon_area *>(rc->database));
        caxerclear(rc->ca);
        auto *text = const_cast<char *>(rc->connect_string);
        std::memset(text, 0, std::strlen(text));
        rmem_free(rc, text);
        rc->connect_string = nullptr;
    }
    upi_deregister_interrupt(rc->interrupt_registration);
    rc->interrupt_registration = 0;
    return rc->host_abort ? rc->host_abort(rc->host_abort_data, 0) : 0;
}

int32_t run_interrupt_check(run_context *rc)
{
    if (rc->interrupt_state != 2)
        return 0;
    caxer0push(rc->ca, 99);
    return 99;
}

void run_db_fatal_handler(void *core, int32_t error_number)
{
    auto *rc = static_cast<run_context *>(static_cast<core_context *>(core)->handler_argument);
    if (!rc)
        return;
    char text[257] = {};
    rougle(nullptr, error_number, static_cast<upi_logon_area *>(rc->database), text, 256);
    err_report_message(rc, K25_FORMAT_MASK_IS_NOT_VALID_612, text);
}

uint32_t run_null_stream_io(ca_context *, ca_status_record *, const char *)
{
    return 0;
}
