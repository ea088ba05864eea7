// Temporary folders of the tests: mkdtemp under TMPDIR, removed recursively at the end.
#include "temporary_folder.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

TemporaryFolder::TemporaryFolder(const std::string &prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        // Nothing a test does can go on without its folder.
        std::perror(pattern.c_str());
        std::abort();
    }
    path_ = name.data();
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}
