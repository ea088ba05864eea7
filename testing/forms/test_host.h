// A test host for the forms runtime: runs if4man in this process with a command line and
// gives back its status and what it wrote on standard error (the headless message box and
// console), and a fixture of the two contexts for tests of the engine's parts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ifz.h"

struct forms_run_result {
    int32_t status;
    std::string output;
};
// Runs the runtime with argv = {"ambervik", args...}.
forms_run_result forms_run(const std::vector<std::string> &args, bool ui_first = true);

// The common-services context, the engine context with its message file, and a run state.
struct forms_contexts {
    forms_contexts();
    ~forms_contexts();
    bool ready() const { return common && engine; }
    hicgc common = nullptr;
    pifgc engine = nullptr;
    ifxc run{};
};

// A scratch folder for one test, removed with it.
struct forms_scratch {
    forms_scratch();
    ~forms_scratch();
    std::string path(const std::string &name) const { return folder + "/" + name; }
    std::string folder;
};

// The headless window system with the engine's event procedure on a view that has the focus
// (the view is none when it could not start); key types a key into it.
struct ut_context;
struct ui_view;
struct forms_toolkit {
    explicit forms_toolkit(pifgc c);
    ~forms_toolkit();
    forms_toolkit(const forms_toolkit &) = delete;
    forms_toolkit &operator=(const forms_toolkit &) = delete;
    static void key(uint32_t virtual_key);
    ut_context *context = nullptr;
    ui_view *view = nullptr;
};

// What a shell command wrote (standard output and error), without its last line ends.
std::string forms_shell(const std::string &command);
// A global's value, or "<none>" when there is no such global.
std::string forms_global(pifgc c, const char *name);
