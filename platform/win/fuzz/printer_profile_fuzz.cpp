// Printer profiles, read as profile text: the text is written to a scratch file named by
// WIN_PRINTERS, then the default printer, the list of devices and every listed printer are
// read from it, as a printer surface does when it is made.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "win_dialogs.h"
#include "win_printer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const char *folder = std::getenv("TMPDIR");
    std::string name = std::string(folder && *folder ? folder : "/tmp") + "/printer_profile_fuzzXXXXXX";
    int fd = mkstemp(name.data());
    if (fd < 0)
        return 0;
    bool written = write(fd, data, size) == ssize_t(size);
    close(fd);
    if (written) {
        setenv("WIN_PRINTERS", name.c_str(), 1);
        char value[256];
        win_profile_string("windows", "device", "", value, sizeof value);
        char keys[80];
        win_profile_string("devices", nullptr, "", keys, sizeof keys);
        for (const char *key = keys; *key; key += std::string(key).size() + 1) {
            win_profile_string("devices", key, ",,,", value, sizeof value);
            if (win_printer *printer = win_open_printer(key)) {
                win_devmode settings{};
                win_document_properties(printer, &settings, nullptr, WIN_DM_OUT_BUFFER);
                win_close_printer(printer);
            }
        }
        unsetenv("WIN_PRINTERS");
    }
    std::remove(name.c_str());
    return 0;
}
