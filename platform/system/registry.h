// The machine's registry: keys under four roots holding named, typed values, kept in one
// SQLite file per machine name so that every program of the suite reads and writes one store.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum sys_registry_root {
    SYS_HKEY_CLASSES_ROOT = 0,
    SYS_HKEY_CURRENT_USER = 1,
    SYS_HKEY_LOCAL_MACHINE = 2,
    SYS_HKEY_USERS = 3,
};

// Value kinds, numbered as the registry numbers them.
enum sys_registry_kind {
    SYS_REG_SZ = 1,
    SYS_REG_EXPAND_SZ = 2,
    SYS_REG_BINARY = 3,
    SYS_REG_DWORD = 4,
    SYS_REG_MULTI_SZ = 7,
};

// Results, numbered as the registry's error codes.
enum sys_registry_result {
    SYS_REGISTRY_OK = 0,
    SYS_REGISTRY_NOT_FOUND = 2,      // no such key or value
    SYS_REGISTRY_FAILED = 13,        // the store cannot be opened or written, or a bad argument
    SYS_REGISTRY_MORE_DATA = 234,    // the value is larger than the caller's buffer
    SYS_REGISTRY_NO_MORE_ITEMS = 259,  // an enumeration's index is past the last item
};

// The store file of this machine: QUENDAL_REGISTRY_DIR (else ~/.quendal/registry) holds
// "<machine>.sqlite", the machine being QUENDAL_MACHINE or the host name. Writes `path`
// (terminated) and returns its length, or -1 when it does not fit.
int sys_registry_path(char *path, size_t size);

// Opens `path` under `root`, making it (with every key above it and the class text) when
// `create` is non-zero. *created, when given, tells whether the key was made now.
int sys_registry_open_key(int root, const char *path, int create, const char *class_text, int *created);

// Reads a value; the empty name (or null) is the key's default value. `*size` gives the room
// of `data` (may be null to ask the size) and receives the value's size; `*kind` its kind.
int sys_registry_query(int root, const char *path, const char *name, uint32_t *kind, void *data,
                       uint32_t *size);

// Stores a value of `kind`, making the key when it is missing.
int sys_registry_set(int root, const char *path, const char *name, uint32_t kind, const void *data,
                     uint32_t size);

int sys_registry_delete_value(int root, const char *path, const char *name);

// Removes a key that has no sub-keys, with its values.
int sys_registry_delete_key(int root, const char *path);

// Sends this thread's later calls to the store of another machine ("\\name" or "name"),
// which must keep one already; null or "" comes back to this machine.
int sys_registry_select_machine(const char *machine);

// The name of the index-th value (`sub_keys` 0) or sub-key (non-zero) of a key, in a stable
// order; SYS_REGISTRY_NO_MORE_ITEMS past the last one.
int sys_registry_enumerate(int root, const char *path, int sub_keys, uint32_t index, char *name, size_t size);

#ifdef __cplusplus
}
#endif
