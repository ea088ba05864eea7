// Databases, schemas and roles a test makes on the test server under names of its own (most
// often with its process number in them), dropped when the guard goes: at the end of the test's
// body or fixture however the test ends. A failed ASSERT returns from the body, past the drops
// written at its end, but the guard's destructor still runs, so a failed run leaves nothing on
// the server for the next run of the suite to meet.
#pragma once

#include <string>
#include <vector>

class PostgresObjects {
public:
    // `server`: the connection string of the test server (test_postgres()), whose database
    // holds the schemas named here.
    explicit PostgresObjects(std::string server);
    ~PostgresObjects();
    PostgresObjects(const PostgresObjects &) = delete;
    PostgresObjects &operator=(const PostgresObjects &) = delete;

    // Each names an object to drop at the end (whether or not the test made it) and gives its
    // name back; names are plain identifiers, as the tests write them unquoted. Databases go first (with their sessions), then schemas (with what is in
    // them), then roles, each only if it exists.
    const std::string &database(std::string name);
    const std::string &schema(std::string name);
    const std::string &role(std::string name);

private:
    std::string server_;
    std::vector<std::string> databases_, schemas_, roles_;
};
