// Fuzz target over the interpreter's loader and decoder. The first byte picks the form of
// the rest: even, a code segment (2-byte constant-area length, the constants, then the code,
// run after an empty package elaboration; bit 1 set: the code runs from offset 0 with no
// elaboration of its own); odd, a unit image loaded by the unit loader whose entry 0 runs.
// Whatever the bytes, the run must end in a completion state or an internal check, never
// in a stray access. The host's interrupt entry ends runs that loop.
#include "runtime_session.h"


namespace {

struct FuzzHost : RuntimeSession {
    int32_t polls = 0;

    FuzzHost()
    {
        host.interrupt_flag = 1;
        host.on_interrupt = [this](runtime_session *session) {
            if (++polls > 2000)
                pppjmp(session, 1);
        };
    }
};

void run(FuzzHost &h, library_unit *u)
{
    if (!u)
        return;
    execution_record *er = peiacs(h.s);
    if (peiics(h.s, er, u, 0) == 0)
        peirrc(h.s, er);
    peidcs(h.s, er);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    FuzzHost h;
    uint8_t form = data[0];
    if (form & 1) {
        std::vector<uint8_t> image(data + 1, data + size);
        library_unit *u = plilob(h.s, plpslf(h.s), image.data(), static_cast<uint32_t>(image.size()), 0, 7);
        run(h, u);
        return 0;
    }
    if (size < 3)
        return 0;
    size_t constants = static_cast<size_t>(data[1]) << 8 | data[2];
    if (constants > size - 3)
        constants = size - 3;
    std::vector<uint8_t> k(data + 3, data + 3 + constants);
    std::vector<uint8_t> code(data + 3 + constants, data + size);
    if (code.empty())
        return 0;
    library_unit *u = h.unit("F", code, {0}, k);
    if (form & 2)
        u->entries[0]->offset = 0;
    run(h, u);
    return 0;
}
