// Fuzz target: arbitrary bytes taken as an OLE field value and as a tenant info stream, as a
// report reads them from the database: opened as a compound file, its "Tenant Object" or its
// root loaded as a static object with its presentation, and its aspect read. Nothing may
// crash, hang or leak.
#include <cstdint>
#include <cstring>
#include <vector>

#include "ole_objects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    ole_tenant_info_aspect(data, uint32_t(size));
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (size)
        std::memcpy(GlobalLock(memory), data, size);
    GlobalUnlock(memory);
    IStorage *root = nullptr;
    if (ole_storage_on_global(memory, 1, 0x10, &root, nullptr) == 0) {
        IStorage *object = nullptr;
        const bool inside = root->OpenStorage("Tenant Object", 0x10, &object) >= 0;
        ole_tenant *tenant = nullptr;
        if (tenant_new(nullptr, 0, &tenant) >= 0) {
            if (inside) {
                root->AddRef();
                tenant_set_root_storage(tenant, root);
            }
            if (tenant_load_from_storage(tenant, inside ? object : root) < 0 && inside) {
                tenant->root_storage = nullptr;
                root->Release();
            }
            ole_tenant_release_ref(&tenant, 0, nullptr);
        }
        if (object)
            object->Release();
        root->Release();
    }
    // The lock bytes freed the memory with themselves, on failure too.
    return 0;
}
