// Fuzz target of the compile interface: compiles any bytes as a unit through pcisyn, walks and
// dumps the tree it built, frees it, and runs pcicmp over the same text, so that the syntax
// driver, the tree store, the walk, the semantic pass and the code generator see every tree
// that hostile source can give.
#include "lurvick.h"
#include "quarro_session.h"

#include <cstddef>
#include <cstdint>

namespace {

struct SourceHost {
    pci_host_record record{};
    const uint8_t *data;
    size_t size, at;
};

int32_t read_bytes(runtime_session *s, void *)
{
    auto *h = static_cast<SourceHost *>(const_cast<void *>(s->host_record));
    return h->at < h->size ? h->data[h->at++] : -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;
    TestSession t(false);
    runtime_session *s = t.s;
    SourceHost host{{}, data, size, 0};
    host.record.flagging = 1;
    // Subprogram bodies, CASE and the integer-type warning all on, so that the semantic pass
    // analyses every kind of unit it is given.
    t.host.options = "[{}";
    t.host.ops.source_reader = read_bytes;
    s->host_record = &host;
    if (library_unit *u = pcisyn(s, nullptr, 0)) {
        check_of(s, [&] { tre_dump(s, u->root); });
        plifre(s, u);
    }
    host.at = 0;
    pcicmp(s, nullptr, 0);
    return 0;
}
