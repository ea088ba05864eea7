// The exit library as the report programs reach it: loaded by the dynamic loader, the exit
// found with ueLocateB and called through the execute entries.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "run_command.h"
#include "umbrake.h"
#include "win.h"

namespace {

struct library {
    void *handle = dlopen(UMBRAKE, RTLD_NOW | RTLD_LOCAL);
    ~library()
    {
        if (handle)
            dlclose(handle);
    }
    template <typename F> F entry(const char *name) { return reinterpret_cast<F>(dlsym(handle, name)); }
};

using locate_b = decltype(&ueLocateB);
using locate_p = decltype(&ueLocateP);
using execute = decltype(&ueTarvexExecute);
using execute20 = decltype(&ueTarvexExecute20);

// Calls an exit by name through ueTarvexExecute: its result and the message it handed back.
int16_t call(library &lib, const char *command, std::string *message, bool buffer = true)
{
    std::string name = std::string(command).substr(0, std::string(command).find(' '));
    ue_row row{};
    if (lib.entry<locate_b>("ueLocateB")(name.c_str(), &row, nullptr, nullptr) != 1)
        return -100;
    char text[512];
    std::snprintf(text, sizeof text, "%s", command);
    char *pointer = text;
    int length = static_cast<int>(std::strlen(text));
    char out[256] = {};
    const int16_t result = lib.entry<execute>("ueTarvexExecute")(&row, &pointer, &length, buffer ? out : nullptr);
    *message = out;
    return result;
}

TEST(UserExits, LookupAndSamples)
{
    library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    ue_row row{};
    EXPECT_EQ(lib.entry<locate_b>("ueLocateB")("ue_ok", &row, nullptr, nullptr), 0);
    EXPECT_EQ(row.name, nullptr);
    const ue_row *found = lib.entry<locate_p>("ueLocateP")("ue_ok");
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->name, "UE_OK");
    EXPECT_EQ(lib.entry<locate_p>("ueLocateP")("nothing"), nullptr);
    std::string message;
    EXPECT_EQ(call(lib, "UE_ERR", &message), 1);
    EXPECT_EQ(message, "ERROR TEST");
    EXPECT_EQ(call(lib, "UE_ERR", &message, false), 1);
    EXPECT_EQ(message, "");
    EXPECT_EQ(call(lib, "UE_OK", &message), 0);
    EXPECT_EQ(message, "");
    EXPECT_EQ(call(lib, "UE_EMP_PLAN PLANFIELD", &message), 1);
    EXPECT_EQ(message, "Error - No Plan found");
    win_message_box_clear();
    EXPECT_EQ(call(lib, "UE_MB hello there", &message), 0);
    ASSERT_EQ(win_message_box_count(), 1u);
    const char *title = nullptr;
    EXPECT_STREQ(win_message_box_text(0, &title), "UE_MB hello there");
    EXPECT_STREQ(title, "User Exit");
    // The 2.0 entry with its further values.
    char text[] = "UE_ERR x";
    char *pointer = text;
    int length = 8;
    char out[256] = {};
    lib.entry<locate_b>("ueLocateB")("UE_ERR", &row, nullptr, nullptr);
    EXPECT_EQ(lib.entry<execute20>("ueTarvexExecute20")(&row, &pointer, &length, nullptr, 1, 2, out), 1);
    EXPECT_STREQ(out, "ERROR TEST");
}

TEST(UserExits, ThreadsSeeTheirOwnMessages)
{
    library lib;
    ASSERT_NE(lib.handle, nullptr);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                std::string message;
                const bool failing = (t + i) % 2 == 0;
                call(lib, failing ? "UE_ERR" : "UE_OK", &message);
                if (message != (failing ? "ERROR TEST" : ""))
                    ++wrong;
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The library carries none of the host's libraries: a program that loads it lends it its own
// window functions, so no second copy of them is loaded beside the program's.
TEST(UserExits, TheLibraryNeedsNoLibraryOfTheHost)
{
    int status = -1;
    const std::string dynamic = run_command("readelf -d '" + std::string(UMBRAKE) + "'", &status);
    ASSERT_EQ(status, 0) << dynamic;
    EXPECT_NE(dynamic.find("(NEEDED)"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("libwin.so"), std::string::npos) << dynamic;
}

} // namespace
