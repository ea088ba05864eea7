// Clipboard and drop data come from outside: any bytes are read as a device-independent
// bitmap (the picture another program put on the clipboard), made into a static picture
// object and drawn, and read as the "Link Source" a drag carries.
#include <cstring>

#include "olecontainer_internal.h"
#include "win_dc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A bitmap of this reader's bound (16384 on a side) would take the fuzzer's time in
    // drawing, not in reading: such headers are read but not drawn.
    if (win_dc *dc = win_dib_to_dc(data, size)) {
        const bool small = win_dc_width(dc) * win_dc_height(dc) <= 4096;
        win_dc_destroy(dc);
        if (small) {
            IUnknown *object = nullptr;
            if (SUCCEEDED(win_ole_create_static(data, size, nullptr, &object))) {
                IViewObject *view = nullptr;
                if (SUCCEEDED(object->QueryInterface(IID_IViewObject, reinterpret_cast<void **>(&view)))) {
                    win_dc *target = win_dc_create(8, 8);
                    view->Draw(1, target, 0, 0, 8, 8);
                    win_dc_destroy(target);
                    view->Release();
                }
                object->Release();
            }
        }
    }
    CLSID clsid{};
    std::string name;
    win_ole_read_link_source(data, size, &clsid, &name);
    return 0;
}
