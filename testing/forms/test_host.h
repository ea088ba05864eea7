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
