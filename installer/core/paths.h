// The installer's file names use "\" between folders, and a folder name may end in ":" (a
// drive); this system's files take "/". Shared by the message and the language data files.
#pragma once

#include <algorithm>
#include <string>

namespace ulsm {

inline std::string local_path(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

inline bool ends_in_separator(const std::string &dir)
{
    return !dir.empty() && (dir.back() == '\\' || dir.back() == ':' || dir.back() == '/');
}

}  // namespace ulsm
