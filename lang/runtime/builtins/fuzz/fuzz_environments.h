// The two language environments the builtin fuzz targets run every function in: a single-byte
// and a UTF-8 session, made once per process.
#pragma once

#include "langsupport.h"

#include <vector>

struct Environments {
    std::vector<unsigned char> ascii_memory, utf8_memory;
    ls_env *ascii = nullptr, *utf8 = nullptr;
    Environments()
    {
        ascii_memory.resize(ls_env_size());
        utf8_memory.resize(ls_env_size());
        ascii = reinterpret_cast<ls_env *>(ascii_memory.data());
        utf8 = reinterpret_cast<ls_env *>(utf8_memory.data());
        ls_env_init(ascii, "AMERICAN_AMERICA.US7ASCII");
        ls_env_init(utf8, "AMERICAN_AMERICA.UTF8");
    }
    ~Environments()
    {
        ls_env_end(ascii);
        ls_env_end(utf8);
    }
};
