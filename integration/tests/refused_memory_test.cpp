// A call whose process cannot get its memory fails with status 8 and runs nothing; with its
// memory it runs. Every allocation of the call is refused in turn.
#include "refusing_new.h"
#include "session_fixture.h"

namespace {

int runs = 0;
int32_t count_run(snnl_manager_vector *, void *, int32_t, int32_t, char **) { return ++runs; }

const snnl_service_row table[] = {
    {"served", &count_run, "", 1, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

class RefusedMemory : public SessionTest {
protected:
    void SetUp() override { start(table); }
};

TEST_F(RefusedMemory, EachRefusedAllocationFailsTheCallWithStatusEight) {
    bool ran = false;
    char text[] = "an argument";
    char *args[] = {text};
    for (long n = 0; n < 100 && !ran; ++n) {
        int before = runs;
        refuse_allocations_after(n);
        int32_t r = snnlpmcal(main_, "served", 0, 1, args, nullptr, 0, nullptr);
        grant_all_allocations();
        if (allocation_was_refused()) {
            EXPECT_EQ(r, int32_t(SNNL_NO_MEMORY)) << n;
            EXPECT_EQ(status(main_), SNNL_NO_MEMORY) << n;
            EXPECT_EQ(runs, before) << n;
        } else {
            EXPECT_EQ(r, before + 1);
            ran = true;
        }
    }
    EXPECT_TRUE(ran);
}

}  // namespace
