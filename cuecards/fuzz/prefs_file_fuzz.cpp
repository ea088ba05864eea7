// The viewer's preferences file cuepref.res is read back from the folder CUE_PREFS names,
// where anything may have written it: any bytes are taken as that file by a starting viewer,
// whose shutdown writes it again.
#include "fuzz_scratch.h"
#include "lumbrisk.h"

#include <cstdlib>
#include <fstream>

namespace {

struct toolkit {
    ut_context *context = nullptr;
    toolkit()
    {
        setenv("WIN_DISPLAY", "headless", 1);
        context = utcnc();
        ssuiapst(7, 0, 1);
        uiapst(context, nullptr);
        uiwsst(context, nullptr);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static toolkit t;
    FuzzScratch scratch;
    std::ofstream(scratch.path() + "/cuepref.res", std::ios::binary)
        .write(reinterpret_cast<const char *>(data), std::streamsize(size));
    setenv("CUE_PREFS", scratch.path().c_str(), 1);
    if (uiccvst(t.context, nullptr) == 0)
        uiccvsh(t.context);
    unsetenv("CUE_PREFS");
    return 0;
}
