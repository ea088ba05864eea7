// The application profile's readers over arbitrary stored values: the recent product lists
// (File1 to File4) and the five options, each stored with a kind and bytes taken from the input,
// then read as the run reads them.
#include "mervolt_internal.h"

#include "registry.h"

#include <cstdlib>
#include <filesystem>
#include <vector>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One registry store for the whole run, in the temporary folder, removed at the end.
    static std::string folder;
    static bool ready = [] {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/mervolt-profile-XXXXXX";
        std::vector<char> made(pattern.begin(), pattern.end());
        made.push_back('\0');
        if (!mkdtemp(made.data()))
            return false;
        folder = made.data();
        setenv("QUENDAL_REGISTRY_DIR", folder.c_str(), 1);
        setenv("QUENDAL_MACHINE", "fuzz", 1);
        std::atexit([] { std::filesystem::remove_all(folder); });
        return true;
    }();
    if (!ready || size < 2)
        return 0;
    static const char *const recent[] = {"File1", "File2", "File3", "File4"};
    static const char *const options[] = {"OPTINSTALL", "OPTDEINSTALL", "OPTADDMESG", "OPTLOGACTIONS", "OPTREMSTAGE"};
    const std::string base = std::string("Software\\QUENDAL\\") + profile::kApplication;
    // each value: a kind byte, a length byte, then that many bytes
    size_t at = 0;
    for (int i = 0; i < 9 && at + 2 <= size; ++i) {
        uint32_t kind = data[at] % 8;
        size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const uint8_t *bytes = data + at + 2;
        at += 2 + length;
        bool is_recent = i < 4;
        std::string key = base + (is_recent ? "\\Recent File List" : "\\Options");
        sys_registry_set(SYS_HKEY_CURRENT_USER, key.c_str(), is_recent ? recent[i] : options[i - 4], kind, bytes,
                         uint32_t(length));
    }
    RecentFileList list;
    list.ReadList();
    for (const std::string &entry : list.entries())
        if (entry.empty())
            std::abort();
    for (const char *option : options)
        (void)profile::GetInt("Options", option, 1);
    return 0;
}
