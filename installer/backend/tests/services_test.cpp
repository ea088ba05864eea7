// Services through the service manager stand-in: the status codes of each step, the wait for a
// starting service played by a script of states, and the list of the installer's services.
#include "hollvard.h"
#include "services.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

class Services : public ::testing::Test {
protected:
    void SetUp() override { sys_service_reset(); }
    void TearDown() override { sys_service_reset(); }
    int32_t create(const char *name, const char *program = "/bin/sh")
    {
        return yvsdtcs(program, name, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr);
    }
};

TEST_F(Services, EachStepReportsItsOwnCodes)
{
    EXPECT_EQ(create("QuendalAgent"), 0);
    EXPECT_EQ(create("quendalagent"), 65);
    EXPECT_EQ(create("bad\\name"), 64);
    EXPECT_EQ(create(""), 64);

    char program[1024];
    uint32_t type = 0, start = 0, errors = 0;
    EXPECT_EQ(yvsdtgcs("QuendalAgent", program, &type, &start, &errors), 0);
    EXPECT_STREQ(program, "/bin/sh");
    EXPECT_EQ(type, 0x10u);
    EXPECT_EQ(start, 3u);
    EXPECT_EQ(errors, 1u);
    EXPECT_EQ(yvsdtcs("/bin/true", "Custom", 1, 0, 0x20, 2, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(yvsdtgcs("Custom", program, &type, &start, &errors), 0);
    EXPECT_EQ(type, 0x20u);
    EXPECT_EQ(start, 2u);

    uint32_t state = 0;
    EXPECT_EQ(yvsdtqs("QuendalAgent", &state), 0);
    EXPECT_EQ(state, 1u);
    EXPECT_EQ(yvsdtts("QuendalAgent"), 62) << "stopping a stopped service";
    EXPECT_EQ(yvsdtss("QuendalAgent"), 0);
    EXPECT_EQ(yvsdtqs("QuendalAgent", &state), 0);
    EXPECT_EQ(state, 4u);
    EXPECT_EQ(yvsdtss("QuendalAgent"), 61) << "starting a running service";
    EXPECT_EQ(yvsdtts("QuendalAgent"), 0);

    struct {
        const char *what;
        int32_t (*call)(const char *);
    } missing[] = {
        {"delete", yvsdtds},
        {"start", yvsdtss},
        {"stop", yvsdtts},
        {"query", [](const char *n) { uint32_t s; return yvsdtqs(n, &s); }},
    };
    for (const auto &m : missing) {
        EXPECT_EQ(m.call("NoSuchService"), 63) << m.what;
        EXPECT_EQ(m.call("bad/name"), 64) << m.what;
    }
    EXPECT_EQ(create("NoProgram", "/no/such/program"), 0);
    EXPECT_EQ(yvsdtss("NoProgram"), 22);
    EXPECT_EQ(yvsdtds("QuendalAgent"), 0);
    EXPECT_EQ(yvsdtqs("QuendalAgent", &state), 63);
}

TEST_F(Services, TheStartWaitsWhileTheCheckPointGrows)
{
    struct {
        const char *what;
        std::vector<sys_service_status> script;
        int32_t result;
        int queries_at_most;   // wait hints of 20 ms each
    } cases[] = {
        {"starts after two check points",
         {{2, 1, 20}, {2, 2, 20}, {4, 0, 0}},
         0, 3},
        {"stops while starting", {{2, 1, 20}, {1, 0, 0}}, 29, 2},
        {"never advances its check point", {{2, 1, 20}, {2, 1, 20}, {4, 0, 0}}, 29, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sys_service_reset();
        ASSERT_EQ(create("QuendalScripted"), 0);
        ASSERT_EQ(sys_service_script("QuendalScripted", c.script.data(), c.script.size()), 0);
        auto begun = std::chrono::steady_clock::now();
        EXPECT_EQ(yvsdtss("QuendalScripted"), c.result);
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun);
        EXPECT_LT(took.count(), 20 * c.queries_at_most + 500);
    }
}

TEST_F(Services, TheListHoldsOnlyTheInstallersServicesInTheSystemsOrder)
{
    char **names = reinterpret_cast<char **>(1);
    uint16_t count = 9;
    EXPECT_EQ(yvsdtgos(&names, &count), 0);
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(count, 0);
    for (const char *name : {"Zeta", "QuendalListener", "myquendalagent", "Other"})
        ASSERT_EQ(create(name), 0);
    EXPECT_EQ(yvsdtgos(&names, &count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(names[0], "QuendalListener");
    EXPECT_STREQ(names[1], "myquendalagent");
    yvtxfsa(names, count);
}

}  // namespace
