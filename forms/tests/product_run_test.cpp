// Product runs through tools integration: the service a product code names, registering and
// starting once, the asynchronous flag of a run, and the graphics batch entry, against a host
// that records what it is asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iigc.h"

namespace {

// The callbacks get a plain void pointer that is the fake itself, cast it back and append one text
// each to calls, so a test compares the whole sequence in order. The tables store this and the
// addresses of sibling members, so a fake must stay where it was built: a copy would still record
// into the first object.
struct fake_host {
    std::vector<std::string> calls;
    // The answer to ask_service. With 1 the products below go through service.run; the test sets 0
    // to send product 200 to its batch entry.
    int32_t known = 1;
    iigc_service service{};
    iigc_host host{};
    iigc_allocator allocator{};
    iigc_environment environment{};
    iigc_batch_entry batch{};
    fake_host()
    {
        service.handle = this;
        // The returned handle is the session, and it has to be non-null here, so the fake hands
        // back itself.
        service.open_session = [](void *h, iigc_environment *, iigc_context *, int32_t size, int32_t) -> void * {
            static_cast<fake_host *>(h)->calls.push_back("session " + std::to_string(size));
            return h;
        };
        service.start = [](void *h, void *, int32_t) {
            static_cast<fake_host *>(h)->calls.push_back("start");
            return int32_t(0);
        };
        service.run = [](void *h, const char *name, int32_t count, char **, int32_t, void *, int32_t async) {
            static_cast<fake_host *>(h)->calls.push_back("run " + std::string(name) + " " + std::to_string(count) +
                                                         " async " + std::to_string(async));
            return int32_t(0);
        };
        service.end_session = [](void *h, int32_t, void *) {
            static_cast<fake_host *>(h)->calls.push_back("end");
            return int32_t(0);
        };
        host.user = this;
        // One service name is answered. Any other name gets null, so a wrong lookup shows up as a
        // failed creation.
        host.find_service = [](void *u, const char *name) -> const iigc_service * {
            return std::string(name) == "nnitini" ? &static_cast<fake_host *>(u)->service : nullptr;
        };
        host.register_value = [](void *u, const char *name, void *) {
            static_cast<fake_host *>(u)->calls.push_back(std::string("register ") + name);
            return int32_t(0);
        };
        // Not recorded in calls, which is why the expected lists never mention the question.
        host.ask_service = [](void *u, const char *) { return static_cast<fake_host *>(u)->known; };
        host.release_service = [](void *u, const char *name) {
            static_cast<fake_host *>(u)->calls.push_back(std::string("release ") + name);
            return int32_t(0);
        };
        // The same entry comes back for any name; the name asked for is checked through the
        // recorded text.
        host.find_entry = [](void *u, const char *name) -> const iigc_batch_entry * {
            auto *f = static_cast<fake_host *>(u);
            f->calls.push_back(std::string("entry ") + name);
            return &f->batch;
        };
        batch.first = this;
        // The first argument is batch.first, and the texts of the vector are joined with blanks,
        // so a wrong order or count changes the recorded line.
        batch.function = [](void *h, int32_t count, char **vector, void *) {
            std::string call = "batch";
            for (int32_t i = 0; i < count; ++i) call += std::string(" ") + vector[i];
            static_cast<fake_host *>(h)->calls.push_back(call);
            return int32_t(0);
        };
        environment.host = &host;
        environment.allocator = &allocator;
    }
};

TEST(ProductRuns, ServicesAreChosenByProductAndTheLinkIsMadeOnce)
{
    fake_host f;
    iigc_context storage{};
    iigc_context *c = nullptr;
    ASSERT_EQ(iigc_create_integration_context(&f.environment, &storage, &c), 0);
    EXPECT_EQ(iigc_context_value(c, 1), 7);
    iigc_run_request invalid{};
    // Product 300 runs in the first row of the table below, so the missing IIGC_VALID alone causes
    // the refusal, which reaches no service: creation's session call is still the whole record.
    invalid.product = 300;
    EXPECT_EQ(iigc_run_product(c, &invalid), 1);
    EXPECT_EQ(f.calls, std::vector<std::string>{"session 56"});
    // An empty run text means that no run call is expected, as for product 700, which answers
    // 4002.
    struct row {
        uint32_t flags;
        int32_t product, batch, synchronous, status;
        std::string run;
    } rows[] = {
        {IIGC_VALID | IIGC_BATCH, 300, 1, 0, 0, "run zqn_ym20_run 0 async 1"},
        {IIGC_VALID | IIGC_SYNCHRONOUS, 300, 0, 1, 0, "run zqn_ym20_run 0 async 0"},
        {IIGC_VALID | IIGC_DEBUG, 100, 0, 0, 0, "run zqn_yl40_rund 0 async 1"},
        {IIGC_VALID, 100, 0, 0, 0, "run zqn_yl40_run 0 async 1"},
        {IIGC_VALID, 400, 0, 0, 0, "run zqn_zk21_run 0 async 1"},
        {IIGC_VALID, 700, 0, 0, 4002, ""},
    };
    // Iterating by reference matters, because the first row is recognised by its address. The rows
    // share one context, so their order matters too: the first one pays for registering and
    // starting.
    for (const row &r : rows) {
        f.calls.clear();
        iigc_run_request request{};
        request.flags = r.flags, request.product = r.product, request.batch = r.batch, request.synchronous = r.synchronous;
        EXPECT_EQ(iigc_run_product(c, &request), r.status) << r.product;
        std::vector<std::string> want;
        // Later rows expect their run alone, since the link made by the first valid request is
        // kept in the context.
        if (&r == rows) want = {"register zqn_zm2", "register zqn_dbs", "start"};
        if (!r.run.empty()) want.push_back(r.run);
        EXPECT_EQ(f.calls, want) << r.product;
    }
    // The graphics product that the host does not serve runs through its batch entry.
    f.known = 0;
    f.calls.clear();
    char first[] = "report=x", second[] = "batch=yes";
    char *parameters[] = {first, second};
    // The count of 2 covers the caller's parameters. The batch function receives three texts,
    // because the program name is put in front of them.
    iigc_run_request graphics{IIGC_VALID | IIGC_PARAMETERS | IIGC_BATCH, 200, parameters, 2, 0, 1};
    EXPECT_EQ(iigc_run_product(c, &graphics), 0);
    // No register or start appears here: the earlier runs made the link already.
    EXPECT_EQ(f.calls, (std::vector<std::string>{"entry zb20batchinit", "batch zqn_zb20_batch report=x batch=yes"}));
    f.calls.clear();
    iigc_end_integration(c);
    // The session ends before the service is released.
    EXPECT_EQ(f.calls, (std::vector<std::string>{"end", "release nnitini"}));
}

TEST(ProductRuns, AnUnknownProductFirstStillRegistersAndStarts)
{
    fake_host f;
    iigc_context storage{};
    iigc_context *c = nullptr;
    ASSERT_EQ(iigc_create_integration_context(&f.environment, &storage, &c), 0);
    f.calls.clear();
    // The members left out of the braces are zero, so this request is valid but names a product
    // without a service. The status is 4002, yet the link has been made by then.
    iigc_run_request request{IIGC_VALID, 999};
    EXPECT_EQ(iigc_run_product(c, &request), 4002);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"register zqn_zm2", "register zqn_dbs", "start"}));
    EXPECT_EQ(iigc_context_value(c, 11), 1);
    EXPECT_EQ(iigc_context_value(c, 5), 1);
    fake_host none;
    // The environment points at none.host, so replacing the member after construction is enough
    // for the next creation to see it.
    none.host.find_service = [](void *, const char *) -> const iigc_service * { return nullptr; };
    EXPECT_EQ(iigc_create_integration_context(&none.environment, &storage, &c), 4000);
}

}  // namespace
