// The wildcard expansion of `files` and `directories` over a small tree made once: the input
// is the pattern below the tree's root (".." parts are dropped so that the walk stays inside).
#include "controller_builtins.h"

#include "fuzz_scratch.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzScratch scratch;
    static const std::string root = [] {
        std::string made = scratch.file("tree");
        for (const char *dir : {"a/x", "a/y", "b/x/deep", "c"})
            std::filesystem::create_directories(made + "/" + dir);
        for (const char *file : {"a/x/one.dll", "a/y/two.DLL", "b/x/three.txt", "c/four.dll", "top.ins"})
            std::ofstream(made + "/" + file) << "x";
        return made;
    }();
    if (size > 512)
        return 0;
    // NUL bytes go first: dots they separated would otherwise meet again as "..".
    std::string bytes;
    for (size_t i = 0; i < size; ++i)
        if (data[i])
            bytes += char(data[i]);
    std::string pattern;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (!(bytes[i] == '.' && i + 1 < bytes.size() && bytes[i + 1] == '.'))
            pattern += bytes[i];
    yvmmctx *context = yvmmst();
    yvnsspace *space = yvnsmk(context, nullptr, 57);
    void *list = yvlsmk(context);
    yvnsao(context, space, yvvlml(context, list));
    vantrel::expand_wildcards(context, space, &list, root + "\\" + pattern, data[0] & 1);
    vantrel::expand_wildcards(context, space, &list, root + "\\" + pattern, !(data[0] & 1));
    yvnsds(context, space, nullptr, [](yvmmctx *c, void *v) { yvvlds(c, v); });
    yvmmds(context);
    return 0;
}
