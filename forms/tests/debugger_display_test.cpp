// The language debugger of a form run in debug mode on a private X server, used as a person
// uses it: the form's WHEN-NEW-FORM-INSTANCE code stops itself, the debugger's window comes up
// modally while the code waits, and ".GO" typed into the window's interpreter ends the show
// and lets the code go on to its end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "forms/form_code_compiler.h"
#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "iffix.h"
#include "process_end.h"
#include "wait_until.h"
#include "xvfb_server.h"

extern char **environ;

namespace {

std::string visible_window(const std::string &name)
{
    return forms_shell("xdotool search --onlyvisible --name '^" + name + "$' 2>/dev/null | head -1");
}

// The shell step that returns once the runtime has dealt with everything sent to its windows
// (all of them, with none named) and with what that made it do.
std::string idle(const std::string &window = "")
{
    return std::string(QUENDAL_WAIT_IDLE) + " " + window;
}

std::string window_named(const std::string &name)
{
    for (int tries = 0; tries < 200; ++tries) {
        const std::string id = visible_window(name);
        if (!id.empty()) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

// The environment a child run sees: a variable set or taken away only for the spawn.
struct scoped_variable {
    const char *name;
    std::string saved;
    bool had;
    scoped_variable(const char *n, const char *value) : name(n), had(std::getenv(n) != nullptr)
    {
        if (had) saved = std::getenv(n);
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~scoped_variable()
    {
        if (had) ::setenv(name, saved.c_str(), 1);
        else ::unsetenv(name);
    }
};

// Runs a form whose WHEN-NEW-FORM-INSTANCE code stops in the debugger, with the resource
// folder named by ZQNDERESDIR or (null) with no resource setting at all.
void stop_and_go(const char *resource_directory)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    form_code_compiler compiler;
    ASSERT_TRUE(compiler.ready());
    ASSERT_TRUE(compiler.use_debug_package());
    compiler.block = "CONTROL";
    std::string errors;
    const std::vector<unsigned char> code = compiler.compile("BEGIN\n"
                                                             "DEBUG.SUSPEND;\n"
                                                             ":control.note := 'went on';\n"
                                                             "MERROW40.MESSAGE('note is ' || :control.note);\n"
                                                             "END;",
                                                             &errors);
    ASSERT_FALSE(code.empty()) << errors;
    form_desc desc;
    desc.name = "DEBUGGED";
    desc.windows = {{"ROOT_WINDOW", "Debugged Form", 0x800 | 0x2000, 0, 0, 300, 120}};
    desc.canvases = {{"MAIN", 0x2, 300, 120, 1}};
    form_block_desc block;
    block.name = "CONTROL";
    form_item_desc note;
    note.name = "NOTE", note.width = 20, note.canvas = "MAIN", note.x = 10, note.y = 10;
    note.display_width = 200, note.display_height = 24;
    block.items = {note};
    desc.blocks = {block};
    const int32_t when_new_form_instance = 100;
    desc.trigger_lists = {{"", "", {{when_new_form_instance, 0x02, "", {}, code}}}};
    desc.binds = compiler.binds;
    const std::string module = module_writer().form(desc).write(scratch.path("debugged.fmx"));
    ASSERT_FALSE(module.empty());

    // The debugger's window comes from the language environment's resource file, found
    // along ZQNDERESDIR or, with no setting, in the product home's resource folder.
    scoped_variable directory("ZQNDERESDIR", resource_directory);
    scoped_variable versioned("QDL_de15", nullptr), search("QDL_de", nullptr), home("QUENDAL_HOME", nullptr);
    std::string program = AMBERVIK_PATH;
    const std::string debug = "DEBUG=YES";
    char *argv[] = {program.data(), const_cast<char *>(module.c_str()), const_cast<char *>(debug.c_str()), nullptr};
    // Standard error carries the message line's copy.
    const std::string messages = scratch.path("messages.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    const std::string said = "note is went on";
    auto message_shown = [&] { return forms_shell("cat " + messages).find(said) != std::string::npos; };

    const std::string debugger = window_named("Merrow Debugger");
    EXPECT_FALSE(debugger.empty()) << "no debugger window appeared: " << forms_shell("cat " + messages);
    if (!debugger.empty()) {
        // The window holds the run: the code after the stop has not run yet.
        forms_shell(idle(debugger));
        EXPECT_FALSE(message_shown()) << "the code went on before the user said so";
        // A click on the interpreter's prompt line gives it the keyboard.
        forms_shell("xdotool windowactivate --sync " + debugger + " 2>/dev/null; "
                    "xdotool mousemove --sync --window " + debugger + " 200 381 click 1; " + idle(debugger) +
                    "; xdotool type --delay 60 .GO; xdotool key Return");
        const bool shown = wait_until(message_shown, 60, 200);
        EXPECT_TRUE(shown) << forms_shell("cat " + messages);
        // The trigger finished: the engine reports no failure of its code.
        forms_shell(idle());
        EXPECT_EQ(forms_shell("cat " + messages).find("Unhandled exception"), std::string::npos)
            << forms_shell("cat " + messages);
        // With the run at its end the window's modal show is over and the window gone.
        std::string left = debugger;
        wait_until([&] { return (left = visible_window("Merrow Debugger")).empty(); }, 30, 200);
        EXPECT_TRUE(left.empty()) << "the debugger window stayed up";
        EXPECT_FALSE(window_named("Debugged Form").empty()) << "the form's window is not there";
    }
    EXPECT_TRUE(end_child(pid)) << "the runtime did not end on SIGTERM";
}

TEST(DebuggerOnADisplay, GoTypedIntoTheWindowLetsTheStoppedTriggerFinish)
{
    stop_and_go(DEU_RESOURCE_DIR);
}

// A user who sets nothing gets the debugger from the installed home's resource file.
TEST(DebuggerOnADisplay, OpensWithNoResourceSettingFromTheProductHome)
{
    stop_and_go(nullptr);
}

} // namespace
