// The paged file view over an arbitrary file: the first bytes are the moves (scroll codes,
// searches of a few bytes taken from the input), the rest is the file viewed.
#include "mervolt_internal.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    size_t moves = data[0] % 16;
    if (size < 1 + moves * 2)
        return 0;
    const char *folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/mervolt-view-XXXXXX";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    int fd = mkstemp(path.data());
    if (fd < 0)
        return 0;
    const uint8_t *file = data + 1 + moves * 2;
    size_t length = size - 1 - moves * 2;
    // a small file is repeated so that the view has several windows to move through
    std::string contents;
    while (contents.size() < 70000 && length > 0)
        contents.append(reinterpret_cast<const char *>(file), length);
    if (write(fd, contents.data(), contents.size()) != ssize_t(contents.size())) {
        close(fd);
        unlink(path.data());
        return 0;
    }
    close(fd);
    {
        CLogViewEdit view(path.data());
        view.SetViewFile(path.data());
        for (size_t i = 0; i < moves; ++i) {
            uint8_t code = data[1 + i * 2], argument = data[2 + i * 2];
            if (code % 3 == 0)
                view.FindText(std::string(reinterpret_cast<const char *>(file), std::min<size_t>(length, argument % 4 + 1)));
            else if (code % 3 == 1)
                view.LoadNext(argument * 100, argument * 300);
            else
                view.LoadPrevious(argument % 3);
            view.ReadWindow(uint32_t(argument) * 997);
        }
    }
    unlink(path.data());
    return 0;
}
