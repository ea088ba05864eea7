// Writes the language data files (boot file, objects, conversion tables) into a folder.
#pragma once

#include <string>

bool write_language_data(const std::string &folder);
