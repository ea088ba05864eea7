// A common-area context and a session of the program model for the tests and the fuzz
// target: the session registers one built-in unit, the package specification STANDARD.
#pragma once

#include "dep.h"

struct ModelSession {
    ca_context *context = nullptr;
    dep_session *session = nullptr;
    // `compiler`: the session compiles program units (depcccreate).
    explicit ModelSession(depcx_request *extra = nullptr, bool compiler = false);
    ~ModelSession();
    ModelSession(const ModelSession &) = delete;
    ModelSession &operator=(const ModelSession &) = delete;
};

// The descriptor of STANDARD that sessions need.
extern const depbu_descriptor model_standard;
