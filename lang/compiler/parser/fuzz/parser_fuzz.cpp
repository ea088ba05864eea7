// Fuzz target of the parser: parses any bytes as a unit's source the way the syntax driver does
// (a unit slot with its symbol table, recovery on, flagging on), so that the scanner, the repair
// and panic recovery and the grammar actions all see hostile input.
#include "lurvick.h"
#include "quarro_session.h"

#include <cstddef>
#include <cstdint>

namespace {

struct Bytes {
    const uint8_t *data;
    size_t size, at;
};

int32_t read_bytes(runtime_session *, void *host)
{
    auto *b = static_cast<Bytes *>(host);
    return b->at < b->size ? b->data[b->at++] : -1;
}

void *allocate(syntax_pass_state *st, uint32_t size) { return pmpalc(st->context, size, 2); }
void release(syntax_pass_state *st, void *block, uint32_t size) { pmpfre(st->context, block, size, 2); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    TestSession t(false);
    runtime_session *s = t.s;
    pci_host_record host{};
    host.flagging = 1;
    s->host_record = &host;
    Bytes src{data, size, 0};
    syntax_pass_state st{};
    check_of(s, [&] {
        st.unit_slot = scmalu(s);
        library_unit *u = scmidb(s, st.unit_slot);
        st.context = s;
        st.symbols = hshnew(s, st.unit_slot, 100, 20);
        u->symbols = st.symbols;
        ph1_init_lexer(s, &st.lexer, &u->heap, read_bytes, &src);
        st.lexer.flagging = 1;
        uintptr_t value = 0;
        ph1_parse(nullptr, &st, 1, allocate, release, &st.lexer, 0, nullptr, &value, sizeof value, 0);
    });
    return 0;
}
