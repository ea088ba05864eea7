// Helpers the back end's sources share and do not export: the version comparison of texts and
// file versions, blocks larger than 65,535 bytes for pointer arrays, and the stream record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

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

// A whole file as lines, each with its line feed; `ends_open` when the last has none.
struct Lines {
    std::vector<std::string> lines;
    bool ends_open = false;
};

// Reads a file of this system's naming; 20 when it cannot be read (`exists` says whether it
// could be opened at all).
int32_t hollvard_read_lines(const std::string &local, Lines &out, bool &exists);
// Writes `text` to "<name>.x1z" beside the file of the installer's path and moves it into the
// file's place; on a failure the file stays as it was and the temporary file is gone.
int32_t hollvard_replace_file(const char *path, const std::string &text);

// The registry error map: a result of the registry store as a status code.
int32_t hollvard_registry_status(int result);
// The store's root of "HKEY_LOCAL_MACHINE" and the others (ignoring case); -1 for any other name.
int hollvard_registry_root(const char *name);
const char *hollvard_root_name(int root);
// Reads the source tree whole (from `machine`'s store when one is named), then replaces the
// target tree by it; a source that cannot be read leaves the target as it was.
int32_t hollvard_copy_tree(const char *machine, int source_root, const std::string &source, int target_root,
                           const std::string &target);

// The command text as an argument vector: blanks separate, quotes group, a backslash escapes a quote.
std::vector<std::string> hollvard_split_command(const std::string &text);
// The process-wide root (260 bytes) that numbered distribution disks are read from.
char *hollvard_disk_root();

// A location entry of a backup's lists: root, subkey path, value name, whole key or one value,
// and the replicate flag.
struct HollvardLocation {
    std::string root;
    std::string subkey;
    std::string value;
    bool whole_key;
    std::string replicate;
};
// Visits each value of the HKEY_LOCAL_MACHINE key (the location null when the entry has not five
// fields) until `visit` answers false (then 1); the enumeration's status.
int32_t hollvard_each_location(const std::string &key,
                               const std::function<bool(const std::string &, const HollvardLocation *)> &visit);
