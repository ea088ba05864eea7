// The interactive run of the current report, headless: the trigger before the form can stop
// the run before anything is dispatched, the one after it before the output, and a run both
// let through reaches the program's output with the destination of its parameters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "definition.h"
#include "run_context.h"
#include "runctl.h"
#include "runtime_preview.h"
#include "temporary_folder.h"

namespace {

const int kInstalledHome = setenv("QUENDAL_HOME", QUENDAL_TEST_HOME, 0);

struct Seen {
    std::vector<int32_t> triggers;
    int32_t answer_before = 1, answer_after = 1;
    int32_t outputs = 0;
    int32_t destype = 0;
} g_seen;

int32_t trigger(run_context *, int32_t kind)
{
    g_seen.triggers.push_back(kind);
    return kind == 10 ? g_seen.answer_before : g_seen.answer_after;
}

int32_t output(run_context *, const run_output_request *request)
{
    ++g_seen.outputs;
    g_seen.destype = request->destype;
    return 0;
}

// One run of the runner's type (or another) over a module "R" and a prepared printer request,
// as the one-report run leaves them for the interactive dispatch; cleaned up on leaving.
struct PreparedRun {
    PreparedRun(int32_t type, std::vector<std::string> args) : args(std::move(args))
    {
        std::vector<char *> argv;
        for (std::string &a : this->args)
            argv.push_back(a.data());
        ready = run_init(nullptr, nullptr, type, 1, nullptr, 0, int32_t(argv.size()), argv.data(), &rc) == 1;
        if (!ready)
            return;
        rc->program = &program;
        rc->database = &connection;
        module = defmod_new(rc, "R", 1);
        ready = module != nullptr;
        rc->current_module = module;
        request.module = module;
        request.destype = 22053;
        request.desname = "out.pdf";
        rc->pending_output = &request;
        g_seen = Seen{};
    }
    ~PreparedRun()
    {
        if (!rc)
            return;
        rc->pending_output = nullptr;
        rc->database = nullptr;
        rc->current_module = nullptr;
        run_param_free_lists(rc);
        if (module)
            defmod_free(rc, module);
        rc->program = nullptr;
        run_cleanup(rc, nullptr, 0);
    }
    std::vector<std::string> args;
    run_context *rc = nullptr;
    run_program_services program{output, nullptr, nullptr, nullptr};
    int connection = 0;
    defhandle *module = nullptr;
    run_output_request request{};
    bool ready = false;
};

TEST(InteractiveRun, TheTriggersAroundTheFormDecideWhetherTheOutputRuns)
{
    TemporaryFolder folder{"interactive-run"};
    setenv("TARVEX25_TMP", folder.str().c_str(), 1);
    const struct {
        int32_t before, after;
        std::vector<int32_t> triggers;
        int32_t outputs;
    } cases[] = {
        {0, 1, {10}, 0},
        {1, 0, {10, 11}, 0},
        {1, 1, {10, 11}, 1},
    };
    for (const auto &c : cases) {
        PreparedRun run(RUN_TYPE_RUNTIME, {"brisolt", "report=a", "paramform=no", "destype=file"});
        ASSERT_TRUE(run.ready);
        run.program.form_trigger = trigger;
        g_seen.answer_before = c.before;
        g_seen.answer_after = c.after;

        run_interactive(run.rc, nullptr, 0);
        EXPECT_EQ(g_seen.triggers, c.triggers) << c.before << c.after;
        EXPECT_EQ(g_seen.outputs, c.outputs) << c.before << c.after;
        if (c.outputs) {
            EXPECT_EQ(g_seen.destype, 22052) << "the DESTYPE parameter, not the request's printer";
        }
        // Stopped or done, the run is over.
        EXPECT_EQ(run.rc->run_record & RUN_RECORD_RUNNING, 0);
    }
}

// A background run has no screen to show: the screen refuses it (190) in every program, and
// a file, printer or mail run goes to the background server only from the runner (196
// elsewhere); neither refusal reaches the output.
TEST(InteractiveRun, BackgroundRunsAreRefusedForTheScreenAndOutsideTheRunner)
{
    TemporaryFolder folder{"interactive-background"};
    setenv("TARVEX25_TMP", folder.str().c_str(), 1);
    const struct {
        int32_t type;
        const char *destype;
        int32_t refused;
    } cases[] = {
        {RUN_TYPE_RUNTIME, "screen", 190}, {RUN_TYPE_DESIGN, "screen", 190}, {RUN_TYPE_DESIGN, "file", 196},
        {RUN_TYPE_DESIGN, "printer", 196}, {RUN_TYPE_DESIGN, "mail", 196},
    };
    for (const auto &c : cases) {
        PreparedRun run(c.type, {"brisolt", "report=a", "paramform=no", "background=yes",
                                 std::string("destype=") + c.destype});
        ASSERT_TRUE(run.ready) << c.type << c.destype;
        run_interactive(run.rc, nullptr, 0);
        EXPECT_EQ(run.rc->result_code, c.refused) << c.type << " " << c.destype;
        EXPECT_EQ(g_seen.outputs, 0) << c.type << " " << c.destype;
    }
}

}  // namespace
