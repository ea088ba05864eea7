// Feeds arbitrary bytes to the resource files' text reader and makes the templates it read.
#include "resource_file.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    yvui::ResourceFile file;
    std::string error;
    if (file.parse(std::string_view(reinterpret_cast<const char *>(data), size), &error)) {
        std::vector<win_dialog_control> controls;
        for (int id : {132, 134, 135, 157, 162})
            if (const yvui::DialogResource *dialog = file.dialog(id))
                yvui::dialog_template(*dialog, controls);
    }
    return 0;
}
