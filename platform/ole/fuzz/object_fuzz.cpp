// Fuzz target: arbitrary bytes as an object the report takes from a database value or a
// report file: opened as a compound file over lock bytes, loaded as an object (its
// presentation's extent read, its user type read from "\x01CompObj", its cached bitmap drawn
// into a small context, its link stream read), and, alone, read as a link stream. Nothing
// may crash, hang or leak, whatever sizes the streams claim.
#include <cstdint>
#include <cstring>

#include "ole_storage.h"
#include "win_dc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint32_t option = 0;
    int32_t has_source = 0;
    ole_link_stream_read(data, uint32_t(size), &option, &has_source);

    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (!memory)
        return 0;
    if (size)
        std::memcpy(GlobalLock(memory), data, size);
    GlobalUnlock(memory);
    ILockBytes *bytes = nullptr;
    if (CreateILockBytesOnHGlobal(memory, 1, &bytes) < 0) {
        GlobalFree(memory);
        return 0;
    }
    IStorage *storage = nullptr;
    if (StgOpenStorageOnILockBytes(bytes, nullptr, 0x10, nullptr, 0, &storage) >= 0) {
        void *object = nullptr;
        if (OleLoad(storage, IID_IOleObject, nullptr, &object) >= 0) {
            auto *o = static_cast<IOleObject *>(object);
            int32_t width = 0, height = 0;
            o->GetExtent(1, &width, &height);
            char type[16];
            o->GetUserType(2, type, sizeof type);
            if (win_dc *dc = win_dc_create(16, 16)) {
                const int32_t bounds[4] = {-3, 2, 40, 9};
                OleDraw(o, 1, dc, bounds);
                win_dc_destroy(dc);
            }
            IOleLink *link = nullptr;
            if (o->QueryInterface(IID_IOleLink, reinterpret_cast<void **>(&link)) >= 0) {
                std::string name;
                link->GetSourceDisplayName(&name);
                link->Release();
            }
            o->Release();
        }
        storage->Release();
    }
    bytes->Release();
    return 0;
}
