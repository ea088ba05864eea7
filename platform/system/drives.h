// Drive letters over this system's folders: each letter names a directory with a drive type,
// a volume label (kept in the file ".volume-label" at its top) and the space statvfs reports,
// and network shares ("\\server\share") stand for directories that a letter can connect to.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Drive types, numbered as the system numbers them.
enum sys_drive_type {
    SYS_DRIVE_NO_ROOT = 1,
    SYS_DRIVE_REMOVABLE = 2,
    SYS_DRIVE_FIXED = 3,
    SYS_DRIVE_REMOTE = 4,
    SYS_DRIVE_CDROM = 5,
    SYS_DRIVE_RAMDISK = 6,
};

// Results, numbered as the system's error codes.
enum sys_drive_result {
    SYS_DRIVE_OK = 0,
    SYS_DRIVE_NOT_FOUND = 3,      // no such drive or directory
    SYS_DRIVE_NOT_READY = 21,     // the drive's directory cannot be read
    SYS_DRIVE_BAD_NET_NAME = 67,  // no such share
    SYS_DRIVE_IN_USE = 85,        // the letter is taken already
    SYS_DRIVE_MORE_DATA = 234,    // the caller's buffer is too small
    SYS_DRIVE_NOT_CONNECTED = 2250,
};

// Maps a letter to a directory (null unmaps it). The letters start as the environment names
// them: QUENDAL_DRIVE_C=/srv/c maps C: as a fixed drive.
int sys_drive_map(char letter, const char *directory, int type);
// The type of a letter's drive; SYS_DRIVE_NO_ROOT when it is unmapped or its directory is gone.
int sys_drive_type(char letter);
// Bit 0 for A: ... for every mapped letter.
uint32_t sys_drive_mask(void);
int sys_drive_directory(char letter, char *directory, size_t size);
// The drive's volume label ("" when it has none); SYS_DRIVE_NOT_READY when it cannot be read.
int sys_drive_label(char letter, char *label, size_t size);
int sys_drive_set_label(char letter, const char *label);
// Free bytes and the cluster (fragment) size of the drive's file system; its type's name.
int sys_drive_space(char letter, uint64_t *free_bytes, uint32_t *cluster_size);
int sys_drive_file_system(char letter, char *name, size_t size);

// This system's name of an installer path: "C:\Dir\File" under C:'s directory, each part found
// without regard to case (a part that is not there is kept as written), "/" and "\" alike.
// A path without a mapped drive letter has only its backslashes turned. -1 when it does not fit.
int sys_drive_resolve(const char *path, char *local, size_t size);

// Shares of this system's stand-in network: a server's share is a directory.
int sys_share_add(const char *server, const char *share, const char *directory);
// Connects a letter to "\\server\share" (compared without regard to case).
int sys_share_connect(char letter, const char *remote);
int sys_share_disconnect(char letter);
// The remote name a connected letter stands for.
int sys_share_remote_name(char letter, char *remote, size_t size);

#ifdef __cplusplus
}
#endif
