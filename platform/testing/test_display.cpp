// The test process's own X server, started at the first test that asks for the display.
#include "xvfb_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

struct server_holder {
    TestDisplay display;
    bool started = false;
    ~server_holder() { stop_test_display(display); }
};

// DISPLAY and WIN_DISPLAY as a test (or a suite's set-up) found them before it asked for the
// display, put back when it ends: a later case that starts a program meant to run without a
// display must not find this one (a played run's alert would wait on it).
class environment_keeper : public ::testing::EmptyTestEventListener {
public:
    void remember()
    {
        kept &slot = ::testing::UnitTest::GetInstance()->current_test_info() ? test_ : suite_;
        if (slot.held)
            return;
        slot.held = true;
        slot.display = value("DISPLAY");
        slot.window_system = value("WIN_DISPLAY");
    }
    void OnTestEnd(const ::testing::TestInfo &) override { restore(test_); }
    void OnTestSuiteEnd(const ::testing::TestSuite &) override { restore(suite_); }

private:
    struct kept {
        bool held = false;
        std::optional<std::string> display, window_system;
    };
    static std::optional<std::string> value(const char *name)
    {
        const char *v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    }
    static void put(const char *name, const std::optional<std::string> &v)
    {
        if (v)
            setenv(name, v->c_str(), 1);
        else
            unsetenv(name);
    }
    static void restore(kept &slot)
    {
        if (!slot.held)
            return;
        put("DISPLAY", slot.display);
        put("WIN_DISPLAY", slot.window_system);
        slot = kept{};
    }
    kept test_, suite_;
};

}  // namespace

const TestDisplay &test_display(int depth)
{
    static server_holder holder;
    static environment_keeper *keeper = nullptr;
    if (!keeper) {
        keeper = new environment_keeper;
        ::testing::UnitTest::GetInstance()->listeners().Append(keeper);
    }
    if (!holder.started) {
        holder.started = true;
        holder.display = start_test_display(depth);
    }
    if (holder.display.error.empty()) {
        keeper->remember();
        setenv("DISPLAY", holder.display.name.c_str(), 1);
        setenv("WIN_DISPLAY", "x11", 1);
    }
    EXPECT_EQ(holder.display.error, "");
    return holder.display;
}
