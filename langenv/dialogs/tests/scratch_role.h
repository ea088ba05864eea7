// A login role with a database of its name on the test server, this run's own (the server may be
// shared with a copy of the suite from another build tree): made anew, and dropped when the
// value goes, however the test ends.
#pragma once

#include <string>
#include <unistd.h>

#include "run_command.h"

struct ScratchRole {
    // `psql` runs one statement given after it in double quotes.
    ScratchRole(const std::string &psql, const std::string &prefix, const std::string &password)
        : psql(psql), name(prefix + "_" + std::to_string(getpid()))
    {
        drop();
        run_command(psql + "\"CREATE ROLE " + name + " LOGIN PASSWORD '" + password + "'\" 2>&1");
        run_command(psql + "\"CREATE DATABASE " + name + " OWNER " + name + "\" 2>&1");
    }
    ~ScratchRole() { drop(); }
    ScratchRole(const ScratchRole &) = delete;
    ScratchRole &operator=(const ScratchRole &) = delete;

    void drop() const
    {
        run_command(psql + "\"DROP DATABASE IF EXISTS " + name + " WITH (FORCE)\" 2>&1");
        run_command(psql + "\"DROP ROLE IF EXISTS " + name + "\" 2>&1");
    }

    const std::string psql, name;
};
