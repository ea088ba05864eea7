// The generator's side of form code for the forms runtime's tests and the sample builder:
// Quarro source compiled by the project's compiler in a language session of its own, every
// bind name numbered into the module's bind table, the unit encoded as the module stores it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "module_writer.h"

class form_code_compiler {
public:
    form_code_compiler();
    ~form_code_compiler();
    form_code_compiler(const form_code_compiler &) = delete;
    form_code_compiler &operator=(const form_code_compiler &) = delete;
    bool ready() const;
    // The encoded image of the source; empty when it does not compile, with the compiler's
    // messages in `errors`.
    std::vector<unsigned char> compile(const std::string &source, std::string *errors = nullptr);
    // Registers the debugger's DEBUG package, as a form session in debug mode has it, so that
    // code stopping itself in the debugger (DEBUG.SUSPEND) compiles; false when it cannot.
    bool use_debug_package();
    // A library file at `path` (its name with the extension) holding the one compiled
    // subprogram of the source; false when it cannot be made.
    // Compiles SQL against a database (user/password@database): 0 when logged on.
    bool connect(const std::string &user);
    bool write_library(const std::string &path, const std::string &name, const std::string &source);
    // Every variable the compiled code binds, numbered from 1 in the order met; a bare item
    // name belongs to `block`.
    std::vector<form_bind_desc> binds;
    std::string block;
    void *services = nullptr;  // the generator's common-services context (system variable numbers)

    struct parts;

private:
    std::unique_ptr<parts> p;
};
