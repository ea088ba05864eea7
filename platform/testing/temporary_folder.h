// A folder of the test's own under the system's temporary folder (TMPDIR), made when the
// object is and removed with all it holds when the object goes.
#pragma once

#include <filesystem>
#include <string>

class TemporaryFolder {
public:
    // `prefix` names the folder (prefix.XXXXXX) so that leftovers say who made them.
    explicit TemporaryFolder(const std::string &prefix = "quendal-test");
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;

    const std::filesystem::path &path() const { return path_; }
    std::string str() const { return path_.string(); }
    // The path of `name` inside the folder.
    std::string file(const std::string &name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};
