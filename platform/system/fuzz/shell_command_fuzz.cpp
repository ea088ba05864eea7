// The shell stand-in's execute commands over any bytes: the input's lines are carried out in
// turn under a groups folder of the run's own, and each group named is asked for afterwards.
#include "shell.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8 * 1024)
        return 0;
    std::string folder = (std::filesystem::temp_directory_path() / "system-shell-fuzz-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        std::abort();
    setenv("QUENDAL_PROGRAM_GROUPS", folder.c_str(), 1);
    sys_shell_forget();
    std::string input(reinterpret_cast<const char *>(data), size);
    size_t at = 0;
    while (at <= input.size()) {
        size_t end = input.find('\n', at);
        std::string line = input.substr(at, end == std::string::npos ? std::string::npos : end - at);
        sys_shell_execute(line.c_str());
        char answer[1024];
        sys_shell_request(line.c_str(), answer, sizeof answer);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    sys_shell_forget();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
