// Paths of the source and build trees in a test program. The build hands them over relative to
// the folder the program stands in, not as absolute paths, so that the compiled test objects are
// the same in every checkout and the compiler cache shares them between checkouts.
#pragma once

// The path `from_program` (relative to the running program's folder) made absolute and plain
// (no "." or ".." parts; a closing slash is kept). The text lives as long as the program.
const char *quendal_test_path(const char *from_program);
