// The demo database under a runner test: built by scripts/demo-db as the test's SQLite file, or
// loaded by psql into the test's PostgreSQL database; `folder` is where the test runs the runner.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "db_fixture.h"
#include "temporary_folder.h"

class DemoDatabaseTest : public DbTest {
protected:
    std::string folder;
    std::optional<TemporaryFolder> run_folder;

    // A PostgreSQL run's folder is a temporary one named after `name`.
    void load_demo(const char *name)
    {
        const std::string source = QUENDAL_SOURCE_DIR;
        if (GetParam() == Kind::sqlite) {
            folder = dir_.string();
            ASSERT_EQ(std::system((source + "/scripts/demo-db '" + database_.substr(7) + "' >/dev/null").c_str()), 0);
        } else {
            run_folder.emplace(name);
            folder = run_folder->path().string();
            const std::string psql = "psql -X -q -v ON_ERROR_STOP=1 \"" + base_ + " dbname=" + pgdb_ + "\" ";
            ASSERT_EQ(std::system((psql + "-f '" + source + "/samples/demo.sql' >/dev/null").c_str()), 0);
        }
    }
};
