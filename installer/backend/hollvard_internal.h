// Helpers the back end's sources share and do not export: the version comparison of texts and
// file versions, blocks larger than 65,535 bytes for pointer arrays, and the stream record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

int32_t hollvard_compare_versions(const char *first, const char *second, int32_t count, int question,
                                  bool fractions);

// An array of pointers may outgrow a 16-bit block on a 64-bit build; it is still freed by yvsdfm.
char **hollvard_pointer_array(size_t count);

// The path of the four parts as this system names the file.
std::string hollvard_compose(const char *drive, const char *directory, const char *name, const char *extension);
std::string hollvard_local(const char *path);

struct yvflstream {
    std::FILE *file;
    char *drive;
    char *directory;
    char *name;
    char *extension;
    char *full_path;
    unsigned char *buffer;
    unsigned char *end;
    unsigned char *position;
    int32_t buffered;
    int32_t remove_on_close;
    int32_t write;
};
