// A session of the environment with the compiler bound, for the tests that compile and run
// program units: making units, running them in execution contexts, reading the error stack.
#pragma once

#include "db.h"
#include "model_fixture.h"

#include <gtest/gtest.h>

#include <string>

// A session of the environment with the compiler bound, connected to `lda` when given.
struct HostSession : ModelSession {
    explicit HostSession(upi_logon_area *lda, bool compiler = true) : ModelSession(connected(lda), compiler) {}
    static depcx_request *connected(upi_logon_area *lda)
    {
        static depcx_request r;
        r = depcx_request{};
        r.mask0 = lda ? 1u << 10 : 0;
        r.connection = lda;
        return &r;
    }

    dep_progunit *unit(const std::string &source)
    {
        deppu_request r{};
        r.mask1 = 0x1;
        r.main_text = const_cast<char *>(source.c_str());
        r.main_length = static_cast<uint32_t>(source.size());
        return deppucreate(context, session, &r);
    }
    std::string messages(dep_progunit *u)
    {
        std::string text;
        ca_list *list = deppumessages(u);
        for (int32_t i = 0; list && i < calpnitems(context, list); ++i) {
            depmg_request r{};
            r.mask = 0x1 | 0x10;
            depmgget(context, reinterpret_cast<dep_message *>(calpitem(context, list, i)), &r);
            text += std::to_string(r.number) + ": " + (r.text ? r.text : "") + "\n";
            context->free(context, r.text);
        }
        return text;
    }
    // Compiles and runs `source`: the run's answer, with the context's state and exception.
    struct Outcome {
        uint32_t compiled, run, state;
        int32_t exception;
    };
    Outcome run(const std::string &source)
    {
        dep_progunit *u = unit(source);
        Outcome o{deppucompile(context, u), 99, 99, 0};
        if (o.compiled != 0) {
            ADD_FAILURE() << messages(u);
            return o;
        }
        dep_execution *e = depxccreate(context, session, nullptr);
        EXPECT_EQ(depxcinit(context, e, u), 0u);
        o.run = depxcrun(context, e);
        depxc_request got{};
        got.mask = 0x2 | 0x200;
        depxcget(context, e, &got);
        o.state = got.state;
        o.exception = got.exception;
        depxcdestroy(context, e);
        return o;
    }
    // The error stack, an entry a line: its code and texts.
    std::string stack()
    {
        std::string text;
        for (int32_t i = 0; i < caxernerrors(context); ++i) {
            ca_error_entry *e = caxerget(context, i);
            text += std::to_string(e->code);
            for (int32_t k = 0; k < e->nparams; ++k)
                text += std::string(" ") + e->params[k];
            text += "\n";
        }
        return text;
    }
    std::string top_parameter()
    {
        ca_error_entry *e = caxerget(context, caxernerrors(context) - 1);
        return e && e->nparams > 0 ? e->params[0] : "";
    }
};
