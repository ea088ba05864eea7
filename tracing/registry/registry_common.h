// Create, open, attach and close, which the three registries share with their own file
// names and codes.
#pragma once

#include <mutex>

#include "epcreg.h"

namespace epc {

// Serialises opening, attaching and closing a registry and replacing its view among the
// threads of a process.
std::recursive_mutex &registry_mutex();

struct RegistryKind {
    const char *variable;  // "VUR_COL", "VUR_PRO", "VUR_REGID"
    const char *file;      // "collect.dat", ...
    uint32_t records;
    uint32_t size;
    int32_t create_code, open_code, attach_code, close_code;
    bool counts_attach;
};

extern const RegistryKind collections, processes, regids;

epcstatus *registry_create(const RegistryKind &kind);
epcstatus *registry_open(epcregcxt *context, const RegistryKind &kind);
epcstatus *registry_attach(epcregcxt *context, const RegistryKind &kind);
epcstatus *registry_close(epcregcxt *context, const RegistryKind &kind);
// Opens and attaches when needed; a failure gets `code` added.
epcstatus *registry_ready(epcregcxt *context, const RegistryKind &kind, int32_t code);
// Whether a record of `size` bytes at `id` lies on the record grid of a registry.
inline bool on_grid(uint32_t id, uint32_t size)
{
    return id >= EPC_HEADER_SIZE && (id - EPC_HEADER_SIZE) % size == 0;
}
// The next record after *current (the first when null) with its own offset repaired.
epcstatus *registry_next(epcregcxt *context, uint32_t size, uint8_t **current, int32_t code);

} // namespace epc
