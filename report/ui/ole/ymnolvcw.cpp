// A tenant's sub-storage copied out whole into another storage: what the container's copy to
// the clipboard and the layout's save of a boilerplate object hand on.
#include "ole_container.h"
#include "ole_objects.h"

namespace ymnolvcw {

HRESULT ole_tenant_save_substorage(ole_tenant *tenant, void *, IStorage *destination)
{
    if (!tenant || !tenant->storage || !destination)
        return HRESULT(OLE_E_FAIL);
    return tenant->storage->CopyTo(destination);
}

} // namespace ymnolvcw
