// Compound files come from outside: any bytes are opened as a container's storage, its
// elements walked, its "Tenant Info" read in either layout and the object kept in
// "Tenant Object" loaded and drawn.
#include <cstdio>
#include <fstream>

#include "fuzz_scratch.h"
#include "olecontainer_internal.h"
#include "win_dc.h"

namespace {

// Writes the input to a scratch file, opens it as a compound file and drives the readers over it:
// the recursive walk enumerates and samples the elements, then the entry point reads the two named
// elements as a container would. A step that fails is skipped and what was opened is released, so
// malformed input ends in a normal return of 0.
void walk(IStorage *storage, int depth)
{
    char name[64];
    uint32_t type = 0;
    // The depth bound ends the recursion even when damaged directory entries lead back to a
    // parent: levels 0 to 7 are enumerated, level 8 is opened but not read.
    for (uint32_t i = 0; depth < 8 && storage->Element(i, name, sizeof name, &type) == S_OK; ++i) {
        if (type == STGTY_STORAGE) {
            IStorage *child = nullptr;
            if (SUCCEEDED(storage->OpenStorage(name, STGM_READ | STGM_SHARE_EXCLUSIVE, &child))) {
                walk(child, depth + 1);
                child->Release();
            }
        } else {
            IStream *stream = nullptr;
            if (SUCCEEDED(storage->OpenStream(name, STGM_READ | STGM_SHARE_EXCLUSIVE, &stream))) {
                uint8_t buffer[64];
                uint32_t n = 0;
                // Starting near the end makes the reader follow the stream's whole sector chain
                // and then run into its end, since more is asked for than the 8 bytes left.
                stream->Seek(-8, STREAM_SEEK_END, nullptr);
                stream->Read(buffer, sizeof buffer, &n);
                stream->Release();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzScratch scratch;
    const std::string path = scratch.path() + "/tenant.stg";
    // The temporary stream is closed at the end of this statement, so the bytes are on file before
    // the open below.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(data), std::streamsize(size));
    IStorage *root = nullptr;
    if (FAILED(win_stg_open_storage(path.c_str(), STGM_READ | STGM_SHARE_DENY_NONE, &root))) return 0;
    walk(root, 0);
    IStream *info = nullptr;
    if (SUCCEEDED(root->OpenStream("Tenant Info", STGM_READ | STGM_SHARE_EXCLUSIVE, &info))) {
        // Zeroed, so a stream shorter than 40 bytes leaves defined contents for the parser.
        uint8_t record[40] = {};
        uint32_t n = 0;
        info->Read(record, 40, &n);
        info->Release();
        tenant_format format;
        int32_t width = 0, height = 0;
        int16_t kind = 0;
        kestrum_read_info(record, 15, format, width, height, kind);
    }
    IStorage *object_storage = nullptr;
    if (SUCCEEDED(root->OpenStorage("Tenant Object", STGM_READ | STGM_SHARE_EXCLUSIVE, &object_storage))) {
        IUnknown *object = nullptr;
        if (SUCCEEDED(win_ole_load(object_storage, &object))) {
            IViewObject *view = nullptr;
            if (SUCCEEDED(object->QueryInterface(IID_IViewObject, reinterpret_cast<void **>(&view)))) {
                win_dc *dc = win_dc_create(16, 16);
                view->Draw(1, dc, 0, 0, 16, 16);
                win_dc_destroy(dc);
                view->Release();
            }
            object->Release();
        }
        object_storage->Release();
    }
    root->Release();
    return 0;
}
