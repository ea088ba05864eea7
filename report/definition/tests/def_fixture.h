// A run context and a new module for the definition-model tests, with the run's messages
// collected in a list.
#pragma once

#include <string>
#include <vector>

#include "definition.h"

struct DefRun {
    run_context *rc = run_context_create(1);
    defhandle *module = nullptr;
    DefRun()
    {
        rc->message_list = calpcreate(rc->ca, 0, nullptr);
        module = defmod_new(rc, "EMP", 1);
    }
    ~DefRun()
    {
        defmod_free(rc, module);
        run_context_destroy(rc);
    }
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < calpnitems(rc->ca, rc->message_list); ++i)
            out.push_back(reinterpret_cast<const char *>(calpitem(rc->ca, rc->message_list, i)));
        return out;
    }
    template <typename T>
    T *at(defhandle *h)
    {
        return static_cast<T *>(h->mapped ? h->mapped : defmem_lock(rc, h));
    }
    defhandle *create(int32_t kind, const char *name = nullptr)
    {
        defhandle *h = nullptr;
        defobj_create(rc, module, kind, &h);
        if (h && name) {
            auto *o = static_cast<defobj_header *>(defmem_lock(rc, h));
            o->name = defmem_strdup(rc, name);
            defmem_unlock(rc, h);
        }
        return h;
    }
};
