// The help files a caller opened and the topics it had shown, kept in memory for the caller to
// read back; nothing is drawn.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "help.h"

namespace {

struct help_file {
    std::string path;
    std::string topic;
};

std::mutex lock;
std::vector<std::string> &shown()
{
    static std::vector<std::string> topics;
    return topics;
}

}  // namespace

extern "C" int hemopen(int32_t mode, const char *path, intptr_t *handle)
{
    *handle = 0;
    std::FILE *f = path && mode == 2 ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return 1;
    std::fclose(f);
    *handle = reinterpret_cast<intptr_t>(new help_file{path, {}});
    return 0;
}

extern "C" int hemtopic(intptr_t handle, uint32_t mask, const char *topic)
{
    auto *file = reinterpret_cast<help_file *>(handle);
    if (!file)
        return 1;
    if (mask & 32)
        file->topic = topic ? topic : "";
    return 0;
}

extern "C" int hemshow(intptr_t handle)
{
    auto *file = reinterpret_cast<help_file *>(handle);
    if (!file || file->topic.empty())
        return 1;
    std::lock_guard<std::mutex> hold(lock);
    shown().push_back(file->topic);
    return 0;
}

extern "C" int hemclose(intptr_t handle)
{
    delete reinterpret_cast<help_file *>(handle);
    return 0;
}

extern "C" int32_t hemcount(void)
{
    std::lock_guard<std::mutex> hold(lock);
    return static_cast<int32_t>(shown().size());
}

extern "C" const char *hemshown(int32_t n)
{
    std::lock_guard<std::mutex> hold(lock);
    return n >= 0 && n < static_cast<int32_t>(shown().size()) ? shown()[size_t(n)].c_str() : nullptr;
}
