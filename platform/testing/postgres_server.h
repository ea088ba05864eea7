// The throwaway PostgreSQL server that scripts/test starts and names in QUENDAL_PG. A test
// that needs it and finds none fails (in CI as anywhere else): it never skips.
#pragma once

// The server's connection string; nullptr, with a failure of the running test recorded, when
// QUENDAL_PG is not set. Callers end the test on nullptr (ASSERT_NE(..., nullptr)).
const char *test_postgres();
