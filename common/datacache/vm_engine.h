// The arena and page-file engine under the virtual memory's client operations
// (vm_arenas.cpp); private to the data-cache folder.
#pragma once

#include "datacache/ca_vm.h"

#ifdef __cplusplus
extern "C" {
#endif

cav_block *cavpgetmem(ca_virtual_memory *vm, uint32_t size);
uint32_t cavputmem(ca_virtual_memory *vm, cav_block *block, int arena);
void cavpfradd(ca_virtual_memory *vm, int arena, cav_block *block);
cav_block *cavpfrdelete(ca_virtual_memory *vm, int arena, cav_block *block);
void cavpcoalesce(ca_virtual_memory *vm, int arena);
cav_block *cavpswapout(ca_virtual_memory *vm, uint32_t size, void *unused, int arena);
cav_block *cavpsync(ca_virtual_memory *vm, uint32_t size, void *unused, int arena);
uint32_t cavplpurge(ca_virtual_memory *vm);
cav_block *cavpwrite(ca_virtual_memory *vm, ca_memory_handle *handle);
uint32_t cavpfcompact(ca_virtual_memory *vm);
void cavpinit(ca_virtual_memory *vm);
uint32_t cavpscramble(ca_virtual_memory *vm);

// A fresh name for a page file of the memory's temporary folder (vm->tmpdir, a folder or a
// folder and a name start), with this process's leftover stem of the "quendal-vm." tag in
// front; null when no name is free.
char *cavpfname(ca_virtual_memory *vm);
// Removes the page files that processes which no longer run left in the memory's folder (the
// first time this process uses the folder) and has a stopping signal remove this process's.
void cavpfwatch(ca_virtual_memory *vm);

// The handle a block header names, or null.
ca_memory_handle *cavphandle(ca_virtual_memory *vm, uint32_t number);

#ifdef __cplusplus
}
#endif
