// A scratch folder for one input of a fuzz target: made under TMPDIR, optionally the current
// folder while the input runs (for files a library writes where it stands), and removed with
// everything in it when the input is done, so that a long run leaves nothing behind.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class FuzzScratch {
public:
    explicit FuzzScratch(bool enter = false)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quendal-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        path_ = pattern;
        if (enter) {
            old_ = std::filesystem::current_path();
            std::filesystem::current_path(path_);
        }
    }
    FuzzScratch(const FuzzScratch &) = delete;
    FuzzScratch &operator=(const FuzzScratch &) = delete;
    ~FuzzScratch()
    {
        std::error_code ignored;
        if (!old_.empty())
            std::filesystem::current_path(old_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    std::string path() const { return path_.string(); }
    std::string file(const char *name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_, old_;
};
