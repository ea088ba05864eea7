// The test server's objects a test named, dropped at its end (see postgres_objects.h).
#include "postgres_objects.h"

#include <utility>

#include "run_command.h"

PostgresObjects::PostgresObjects(std::string server) : server_(std::move(server)) {}

const std::string &PostgresObjects::database(std::string name) { return databases_.emplace_back(std::move(name)); }
const std::string &PostgresObjects::schema(std::string name) { return schemas_.emplace_back(std::move(name)); }
const std::string &PostgresObjects::role(std::string name) { return roles_.emplace_back(std::move(name)); }

PostgresObjects::~PostgresObjects()
{
    // Each drop is a command of its own: a database is not dropped inside a transaction, and one
    // drop that fails (an object the test never made) leaves the others to run.
    // The names are plain identifiers, folded as the tests' own statements fold them.
    std::string drops;
    for (const std::string &name : databases_)
        drops += " -c 'DROP DATABASE IF EXISTS " + name + " WITH (FORCE)'";
    for (const std::string &name : schemas_)
        drops += " -c 'DROP SCHEMA IF EXISTS " + name + " CASCADE'";
    // What the test granted a role in the server's database goes with it.
    for (const std::string &name : roles_)
        drops += " -c 'DO $$ BEGIN EXECUTE $d$DROP OWNED BY " + name +
                 "$d$; EXCEPTION WHEN undefined_object THEN NULL; END $$' -c 'DROP ROLE IF EXISTS " + name + "'";
    if (!drops.empty())
        run_command("PGOPTIONS='-c client_min_messages=warning' psql -X -q -d '" + server_ + "'" + drops +
                    " >/dev/null 2>&1");
}
