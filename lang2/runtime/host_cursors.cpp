// The host cursor built-ins: dynamic SQL handed to the host through its cursor callbacks
// (open, parse, execute, close), each storing the host's error number, or NULL for none, as a
// result argument. Hosts place them in their routine tables; the engine never names them.
#include "mcode.h"

#include <cstring>

namespace {

// The machine address of argument slot i.
uint32_t slot_address(pei_context *ictx, uint32_t *slots, uint32_t i)
{
    return static_cast<uint32_t>(reinterpret_cast<uint8_t *>(slots + i) - ictx->memory.bytes);
}

psi_host_callback host_slot(psi_engine_context *ectx, int n)
{
    return ectx->process && ectx->process->callbacks ? ectx->process->callbacks[n] : nullptr;
}

uint32_t call_handle(psi_engine_context *ectx)
{
    psi_host_callback handle = host_slot(ectx, 3);
    return handle ? static_cast<uint32_t>(handle(ectx, ectx->host_handle)) : 0;
}

void *current_record(pei_context *ictx)
{
    return ictx->implicit_cursor ? pmc_at(ictx, ictx->implicit_cursor, PMC_CURSOR_RECORD) : nullptr;
}

// The error argument: the host's answer, NULL for none.
void error_result(pei_context *ictx, uint32_t *slots, uint32_t i, intptr_t error)
{
    pisosc(ictx, slot_address(ictx, slots, i), static_cast<int32_t>(error), error ? 0 : -1);
}

intptr_t missing_slot() { return 6509; }

// A built-in called with fewer slots than it reads and writes records 6501.
bool enough(pei_context *ictx, uint16_t count, uint16_t want)
{
    if (count >= want)
        return true;
    kgerec0(ictx->ectx->kctx, nullptr, 6501);
    peipro(ictx->ectx, ictx, 6501);
    return false;
}

// The host's request record of an execute: word 3 the cursor, word 14 the constant 1, and from
// word 15 the invocation context.
struct plz_request {
    uint32_t words[15];
    pei_context *ictx;
    uint32_t rest[3];
};

} // namespace

extern "C" {

const char *psi_engine_tag(psi_engine_context *) { return "quarro23"; }

void plzopn(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 2))
        return;
    psi_engine_context *ectx = ictx->ectx;
    psi_host_callback open = host_slot(ectx, 28);
    uint32_t cursor = 0;
    const intptr_t error = open ? open(ectx, ectx->host_handle, call_handle(ectx), &cursor, ictx->unit,
                                       current_record(ictx))
                                : missing_slot();
    pisosc(ictx, slot_address(ictx, slots, 0), static_cast<int32_t>(cursor), error ? -1 : 0);
    error_result(ictx, slots, 1, error);
}

void plzosq(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 3))
        return;
    psi_engine_context *ectx = ictx->ectx;
    int32_t cursor = 0;
    pegisc(ictx, slots[0], &cursor);
    const uint8_t *text = nullptr;
    uint32_t length = 0;
    if (pegich(ictx, slots[1], &text, &length))
        length = 0;
    // The host gets the text NUL-terminated, in a copy of its own.
    char *copy = static_cast<char *>(kghalf(ectx->kctx, ectx->session_heap, length + 1, 1, nullptr, "PLZOSQ space"));
    if (length)
        std::memcpy(copy, text, length);
    psi_host_callback parse = host_slot(ectx, 34);
    const intptr_t error = parse ? parse(ectx, ectx->host_handle, call_handle(ectx), static_cast<uint32_t>(cursor),
                                         copy, length, ictx->unit, current_record(ictx))
                                 : missing_slot();
    kghfrf(ectx->kctx, ectx->session_heap, copy, "PLZOSQ space");
    error_result(ictx, slots, 2, error);
}

void plzexe(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 4))
        return;
    psi_engine_context *ectx = ictx->ectx;
    int32_t cursor = 0;
    pegisc(ictx, slots[0], &cursor);
    plz_request request{};
    request.words[3] = static_cast<uint32_t>(cursor);
    request.words[14] = 1;
    request.ictx = ictx;
    psi_host_callback execute = host_slot(ectx, 36);
    const intptr_t error =
        execute ? execute(ectx, ectx->host_handle, call_handle(ectx), &request, ictx->unit) : missing_slot();
    error_result(ictx, slots, 3, error);
}

void plzcls(pei_context *ictx, uint16_t count, uint32_t *slots)
{
    if (!enough(ictx, count, 2))
        return;
    psi_engine_context *ectx = ictx->ectx;
    int32_t cursor = 0;
    pegisc(ictx, slots[0], &cursor);
    psi_host_callback close = host_slot(ectx, 29);
    const intptr_t error = close ? close(ectx, ectx->host_handle, call_handle(ectx), static_cast<uint32_t>(cursor),
                                         ictx->unit, current_record(ictx))
                                 : missing_slot();
    error_result(ictx, slots, 1, error);
}

} // extern "C"
