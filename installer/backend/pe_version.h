// The version text of a Windows executable or library, read from its version resource by our
// own reader of the PE file layout. Shared by the file-version operations and their fuzz
// target; not exported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hollvard {

// The FileVersion text of the first translation of the version resource; false when the
// image has no readable version resource (or one of 0 or 65,536 bytes and more).
bool pe_file_version(const unsigned char *image, size_t size, std::string &version);

}  // namespace hollvard
