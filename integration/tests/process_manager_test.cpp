// Service dispatch from the table, nesting, returns from any depth, messages between
// processes, callback tables and channels.
#include <cstring>
#include <string>
#include <vector>

#include "jorvane_internal.h"
#include "session_fixture.h"

namespace {

int runs = 0;
int depth = 0;
int deepest = 0;
uint32_t failure = 0;
bool destroyed = false;

int32_t count_run(snnl_manager_vector *, void *, int32_t, int32_t, char **) { return ++runs; }

int32_t recurse(snnl_manager_vector *vector, void *, int32_t, int32_t, char **) {
    snnl_process *self = snnl_process_of(vector);
    ++depth;
    deepest = std::max(deepest, depth);
    int32_t r = snnlpmcal(self, "recurse", 0, 0, nullptr, nullptr, 0, nullptr);
    if (r == SNNL_FRAMES_FULL && failure == 0) {
        snnl_status s;
        failure = snnlpmgse(self, &s);
    }
    --depth;
    return r;
}

struct Guard {
    ~Guard() { destroyed = true; }
};

int32_t level3(snnl_manager_vector *vector, void *, int32_t, int32_t, char **) {
    Guard guard;
    snnlpmret(snnl_process_of(vector), 42);
    return 7;  // not reached
}
int32_t level2(snnl_manager_vector *vector, void *, int32_t, int32_t, char **) {
    return 1000 + snnlpmcal(snnl_process_of(vector), "level3", 0, 0, nullptr, nullptr, 0, nullptr);
}
int32_t level1(snnl_manager_vector *vector, void *, int32_t, int32_t, char **) {
    return 1000 + snnlpmcal(snnl_process_of(vector), "level2", 0, 0, nullptr, nullptr, 0, nullptr);
}

// The processes whose nodes the protocol's record lists, from its head (the newest), as the
// innermost of two nested calls sees them.
std::vector<snnl_process *> listed;
int32_t list_nodes(snnl_manager_vector *vector, void *, int32_t, int32_t, char **) {
    snnl_process *self = snnl_process_of(vector);
    listed.clear();
    for (snnl_list_link *l = snnlpmgsc(self)->nodes; l; l = l->next)
        listed.push_back(static_cast<snnl_process_node *>(l)->process);
    return snnlpmgsc(self) == &snnl_state_of(self)->os ? 0 : 1;
}
snnl_process *outer_process = nullptr;
int32_t call_list_nodes(snnl_manager_vector *vector, void *, int32_t, int32_t, char **) {
    outer_process = snnl_process_of(vector);
    return snnlpmcal(outer_process, "list_nodes", 0, 0, nullptr, nullptr, 0, nullptr);
}

snnl_process *outsider = nullptr;
int32_t bad_return(snnl_manager_vector *, void *, int32_t, int32_t, char **) {
    // Returning on behalf of a process that no call of this stack runs comes back as an error.
    int32_t r = snnlpmret(outsider, 5);
    snnl_status s;
    snnlpmgse(outsider, &s);
    return r == 5 && s.code == SNNL_NO_FRAME ? 0 : 1;
}

std::vector<std::string> replies;
int32_t collect(void *, const snnl_identity *, int32_t, const void *data, uint32_t length, void *) {
    replies.emplace_back(static_cast<const char *>(data), length);
    return 0;
}
int32_t replier(snnl_manager_vector *vector, void *, int32_t, int32_t argc, char **argv) {
    for (int32_t i = 1; i < argc; ++i)
        snnlpmsnd(snnl_process_of(vector), nullptr, 0, 0, argv[i], static_cast<uint32_t>(std::strlen(argv[i])), nullptr,
                  nullptr);
    return argc;
}

const snnl_service_row table[] = {
    {"served", &count_run, "", 1, 0},
    {"editor", &count_run, "", 3, 0},
    {"once_a", &count_run, "", 17, 0},
    {"once_b", &count_run, "", 17, 0},
    {"recurse", &recurse, "", 1, 0},
    {"level1", &level1, "", 1, 0},
    {"level2", &level2, "", 1, 0},
    {"level3", &level3, "", 1, 0},
    {"bad_return", &bad_return, "", 1, 0},
    {"replier", &replier, "", 1, 0},
    {"list_nodes", &list_nodes, "", 1, 0},
    {"call_list_nodes", &call_list_nodes, "", 1, 0},
    {"", &count_run, "", 0x8000, 0},
    {"after_end", &count_run, "", 1, 0},
};

class ProcessManager : public SessionTest {
protected:
    void SetUp() override {
        runs = depth = deepest = 0;
        failure = 0;
        destroyed = false;
        start(table);
    }
    int32_t call(const char *name) { return snnlpmcal(main_, name, 0, 0, nullptr, nullptr, 0, nullptr); }
};

TEST_F(ProcessManager, NamesAreFoundExactlyAndKindsDecideWhereTheyRun) {
    EXPECT_EQ(call("served"), 1);
    EXPECT_EQ(call("editor"), 2);  // kind 3 runs here like kind 1
    for (const char *name : {"Served", "SERVED", "serve", "unknown", "after_end"}) {
        EXPECT_EQ(call(name), int32_t(SNNL_NOT_FOUND)) << name;
        EXPECT_EQ(status(main_), SNNL_NOT_FOUND) << name;
    }
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(snnlpmckr(main_, "served"), 0);
    EXPECT_EQ(snnlpmckr(main_, "Served"), 1);
}

TEST_F(ProcessManager, ServedOnceRowsRunHereOnlyForTheFirstCall) {
    EXPECT_EQ(snnlpmckr(main_, "once_b"), 0);
    EXPECT_EQ(call("once_a"), 1);
    // Every later once-row call goes to the alias program, which these rows do not name.
    EXPECT_EQ(call("once_a"), int32_t(SNNL_NOT_FOUND));
    EXPECT_EQ(call("once_b"), int32_t(SNNL_NOT_FOUND));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(call("served"), 2);
}

TEST_F(ProcessManager, TheHundredAndTwentyNinthNestedCallFindsTheFrameStackFull) {
    EXPECT_EQ(call("recurse"), int32_t(SNNL_FRAMES_FULL));
    EXPECT_EQ(deepest, 128);
    EXPECT_EQ(failure, SNNL_FRAMES_FULL);
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(call("served"), 1);  // the stack is empty again
}

TEST_F(ProcessManager, ReturnFromDepthUnwindsToItsCallDestroyingTheServicesObjects) {
    EXPECT_EQ(call("level1"), 2042);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(call("served"), 1);
}

TEST_F(ProcessManager, ReturnWithoutAFittingCallIsAnError) {
    outsider = main_;
    EXPECT_EQ(call("bad_return"), 0);
    // With no call running at all the code just comes back.
    EXPECT_EQ(snnlpmret(main_, 9), 9);
}

TEST_F(ProcessManager, RepliesReachTheCallersHook) {
    replies.clear();
    char a[] = "one", b[] = "two";
    char *args[] = {a, b};
    EXPECT_EQ(snnlpmcal(main_, "replier", 0, 2, args, &collect, 0, nullptr), 3);
    EXPECT_EQ(replies, (std::vector<std::string>{"one", "two"}));
    // Without a hook the reply has nowhere to go.
    replies.clear();
    EXPECT_EQ(snnlpmcal(main_, "replier", 0, 2, args, nullptr, 0, nullptr), 3);
    EXPECT_TRUE(replies.empty());
}

int32_t completion_code = -1;
int32_t on_completion(void *, const snnl_identity *, int32_t code, void *) {
    completion_code = code;
    return 0;
}

TEST_F(ProcessManager, ALocalAsynchronousCallRunsToItsEndAndReportsItsResult) {
    completion_code = -1;
    const snnl_identity *started = snnlpmacl(main_, "level1", 0, 0, nullptr, nullptr, &on_completion, 5, nullptr);
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->id, 5u);
    EXPECT_EQ(completion_code, 2042);
    EXPECT_EQ(snnl_result(main_), 2042);
}

TEST_F(ProcessManager, ALoadedServiceRunsAgainThroughItsHandle) {
    const snnl_load_handle *handle = snnlpmlod(main_, "served");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->count, 1u);
    char name[] = "served";
    char *args[] = {name, nullptr};
    EXPECT_EQ(handle->entry(handle->owner, 0, 1, args, nullptr, 0), 1);
    EXPECT_EQ(handle->entry(handle->owner, 0, 1, args, nullptr, 0), 2);
    // A return inside a loaded service comes back to the handle's call.
    const snnl_load_handle *nested = snnlpmlod(main_, "level3");
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->entry(nested->owner, 0, 0, nullptr, nullptr, 0), 42);
    EXPECT_EQ(snnlpmlod(main_, "unknown"), nullptr);
    EXPECT_EQ(snnl_result(main_), int32_t(SNNL_NOT_FOUND));
    EXPECT_EQ(snnlpmlds(main_, "library", nullptr), int32_t(SNNL_NOT_FOUND));
    EXPECT_EQ(snnlpmdel(main_, "nothing"), int32_t(SNNL_NOT_FOUND));
}

int32_t noted = 0;
int32_t note(void *, const snnl_identity *, int32_t message, const void *, uint32_t, void *argument) {
    noted = message * 100 + static_cast<int32_t>(reinterpret_cast<intptr_t>(argument));
    return noted;
}
int32_t table_owner(snnl_manager_vector *vector, void *, int32_t, int32_t, char **) {
    snnl_process *self = snnl_process_of(vector);
    std::vector<snnl_hook> functions(40, &note);
    std::vector<snnl_callback_triple> triples;
    for (int i = 0; i < 40; ++i) triples.push_back({i + 1, reinterpret_cast<void *>(intptr_t(i)), 0});
    if (snnlpmdcb(self, 40, 7, functions.data(), triples.data()) != 0) return -1;
    if (snnl_callback_capacity(self, 7) != 50) return -2;
    std::vector<snnl_callback_triple> more(10, {99, nullptr, 0});
    snnlpmdcb(self, 10, 7, functions.data(), more.data());
    if (snnl_callback_capacity(self, 7) != 50) return -3;  // 10 free records were left
    snnlpmdcb(self, 1, 7, functions.data(), more.data());
    if (snnl_callback_capacity(self, 7) != 51) return -4;  // a full table grows
    // Messages to this process's table from the main process.
    snnl_process *main = snnl_main_process(vector);
    if (snnlpmsnd(main, nullptr, 3, 7, nullptr, 0, nullptr, nullptr) != 302) return -5;
    if (snnlpmsnd(main, nullptr, 3, 8, nullptr, 0, nullptr, nullptr) != int32_t(SNNL_NO_TABLE)) return -6;
    if (snnlpmsnd(main, snnlpmgid(self, 2, nullptr), 77, 7, nullptr, 0, nullptr, nullptr) != int32_t(SNNL_NO_RECORD))
        return -7;
    if (snnlpmsnd(main, nullptr, 0, 7, nullptr, 0, nullptr, nullptr) != int32_t(SNNL_SEND_NO_MESSAGE)) return -8;
    if (snnlpmsnd(main, snnlpmgid(self, 2, nullptr), 3, 0, nullptr, 0, nullptr, nullptr) != int32_t(SNNL_SEND_NO_KEY))
        return -9;
    return 0;
}
const snnl_service_row callback_table[] = {
    {"table_owner", &table_owner, "", 1, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

class Callbacks : public SessionTest {
protected:
    void SetUp() override { start(callback_table); }
};

TEST_F(Callbacks, FortyCallbacksOnOneKeyGiveCapacityFiftyAndMessagesFindThem) {
    EXPECT_EQ(snnlpmcal(main_, "table_owner", 0, 0, nullptr, nullptr, 0, nullptr), 0);
}

TEST_F(Callbacks, ChannelsAreKeyedByEightBlankPaddedCharacters) {
    EXPECT_EQ(snnlpmscc(main_, "abcdefgh", 1), 0);
    EXPECT_EQ(snnlpmgcc(main_, "abcdefgh"), 1u);
    EXPECT_EQ(snnlpmscc(main_, "abcdefghi", 1), int32_t(SNNL_LONG_CHANNEL));
    EXPECT_EQ(snnlpmgcc(main_, "abcdefghi"), 0u);
    EXPECT_EQ(status(main_), SNNL_LONG_CHANNEL);
    EXPECT_EQ(snnlpmscc(main_, "ab", 5), 0);
    EXPECT_EQ(snnlpmgcc(main_, "ab      "), 5u);
    EXPECT_EQ(snnlpmscc(main_, "ab      ", 6), int32_t(SNNL_CHANNEL_SET));
    EXPECT_EQ(snnlpmscc(main_, "ab", 0), 0);
    EXPECT_EQ(snnlpmscc(main_, "ab", 6), 0);
    EXPECT_EQ(snnlpmgcc(main_, "zz"), 0u);
    EXPECT_EQ(status(main_), SNNL_NOT_FOUND);
}

// Every process's operating-system node is registered at the head of the protocol's list while
// the process lives, and leaves it when the process is freed; the node leads to the record.
TEST_F(ProcessManager, ProcessNodesAreListedNewestFirstWhileTheirProcessesLive) {
    snnl_os_record *os = snnlpmgsc(main_);
    ASSERT_NE(os->nodes, nullptr);
    EXPECT_EQ(os->nodes->next, nullptr);
    EXPECT_EQ(call("call_list_nodes"), 0);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[1], outer_process);
    EXPECT_EQ(listed[2], main_);
    EXPECT_NE(listed[0], outer_process);
    EXPECT_EQ(static_cast<snnl_process_node *>(os->nodes)->process, main_);
    EXPECT_EQ(os->nodes->next, nullptr);
    EXPECT_EQ(os->nodes->prev, nullptr);
}

// The list operations: an item goes in at the head; unlinking the head, a middle or the last
// item leaves the others linked both ways in their order.
TEST(ProtocolLists, ItemsGoInAtTheHeadAndLeaveFromAnyPlace) {
    for (int gone = 0; gone < 3; ++gone) {
        SCOPED_TRACE(gone);
        snnl_list_link items[3];
        snnl_list_link *list = nullptr;
        for (snnl_list_link &item : items) snnslpael(nullptr, &list, &item);
        // The list now reads items 2, 1, 0.
        snnslprmel(nullptr, &list, &items[2 - gone]);
        std::vector<snnl_list_link *> forward, backward;
        snnl_list_link *last = nullptr;
        for (snnl_list_link *l = list; l; l = l->next) {
            EXPECT_EQ(l->prev, last);
            forward.push_back(l);
            last = l;
        }
        for (snnl_list_link *l = last; l; l = l->prev) backward.insert(backward.begin(), l);
        std::vector<snnl_list_link *> expected;
        for (int i = 2; i >= 0; --i)
            if (i != 2 - gone) expected.push_back(&items[i]);
        EXPECT_EQ(forward, expected);
        EXPECT_EQ(backward, expected);
    }
}

// What the protocol's small operations answer: the current-process handle (none without a
// node), a program part's remote name (none until one is copied in, none again once freed) and
// the replay-exit hook's third argument.
TEST_F(ProcessManager, TheProtocolsSmallOperationsAnswerWhatTheirCallersKeep) {
    uint32_t handle = 0;
    EXPECT_EQ(snnslpgpi(nullptr, &handle), 1);
    EXPECT_EQ(snnslpgpi(&main_->node, &handle), 0);
    EXPECT_EQ(handle, 0xFFFFFFFFu);
    snnl_program_part part;
    part.name = "stale";
    EXPECT_EQ(snnslpipb(snnlpmgsc(main_), &part), 0);
    uint32_t length = 7;
    EXPECT_EQ(snnslpgpn(&part, &length), nullptr);
    EXPECT_EQ(length, 0u);
    part.name = "zqn_ym20_run";
    EXPECT_STREQ(snnslpgpn(&part, &length), "zqn_ym20_run");
    EXPECT_EQ(length, 12u);
    EXPECT_EQ(snnslpfrp(&part), 0);
    EXPECT_EQ(snnslpgpn(&part, &length), nullptr);
    EXPECT_EQ(snnslppex(0, 3, 0), 0);
    EXPECT_EQ(snnslppex(1, 2, 9), 9);
    // A failed lookup leaves the record's status triple, which the caller takes over.
    EXPECT_EQ(call("no_such_service"), int32_t(SNNL_NOT_FOUND));
    snnl_status triple;
    EXPECT_EQ(snnslpgse(snnlpmgsc(main_), &triple), uint32_t(SNNL_NOT_FOUND));
    EXPECT_EQ(status(main_), uint32_t(SNNL_NOT_FOUND));
}

}  // namespace
