/*
 * Reruns the running test binary as a child and passes it a value through an environment variable.
 * The parent forks and execs itself; in the new image, a global FreshProcessRole has registered an
 * environment whose set-up finds the variable and calls the role.
 */
#include "fresh_process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

class RoleEnvironment : public ::testing::Environment {
public:
    RoleEnvironment(const char *variable, void (*role)(const char *)) : variable_(variable), role_(role) {}
    void SetUp() override
    {
        if (const char *value = std::getenv(variable_))
            role_(value);
    }

private:
    // Only the pointer is kept, so the name must outlive the registration.
    const char *variable_;
    void (*role_)(const char *);
};

}  // namespace

FreshProcessRole::FreshProcessRole(const char *variable, void (*role)(const char *value))
{
    ::testing::AddGlobalTestEnvironment(new RoleEnvironment(variable, role));
}

pid_t start_fresh_process(const std::string &folder, const char *variable, const std::string &value)
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string only =
        test ? std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name() : "--gtest_filter=-*";
    char self[4096] = "";
    // readlink adds no terminator, so one byte stays free for it.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return -1;
    self[length] = 0;
    const pid_t child = fork();
    if (child == 0) {
        // A failure from here on reaches the caller only as exit status 126 or 127, since fork has
        // already succeeded; _exit skips the exit handlers and stdio buffers copied from the
        // parent.
        if (chdir(folder.c_str()) != 0 || setenv(variable, value.c_str(), 1) != 0 || !std::freopen("/dev/null", "w", stdout))
            _exit(126);
        execl(self, self, only.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    return child;
}
