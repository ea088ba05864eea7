// The object layer of a machine without object servers: the OLE calls the report runner's
// container makes, answered as such a machine answers them, and the two profile reads (the
// window system's profile and a private ini file) through which the runner finds its
// settings.
#pragma once

#include <stdint.h>

typedef int32_t HRESULT;
enum : uint32_t {
    OLE_S_OK = 0, OLE_S_FALSE = 1,
    // The build of the object layer: major part 23, minor part 639.
    OLE_BUILD_VERSION = (23u << 16) | 639u,
};

uint32_t OleBuildVersion(void);
// Counted: each successful call wants one OleUninitialize.
HRESULT OleInitialize(void *allocator);
void OleUninitialize(void);
// Always granted: the stand-in's message queue has no size limit.
int32_t SetMessageQueue(int32_t messages);
// The clipboard holds no objects here: flushing and emptying it succeed at once.
HRESULT OleFlushClipboard(void);
int32_t EmptyClipboard(void);

// The text of key in section of the window-system profile: the ini file that
// QUENDAL_WIN_INI names (none: an empty profile). Copies at most size - 1 characters and the
// terminator; the count copied. The default stands in for an absent key.
uint32_t GetProfileStringA(const char *section, const char *key, const char *fallback, char *buffer, uint32_t size);
// The integer at the start of key's value in section of the ini file, fallback when the
// file, the section or the key is absent. Sections and keys match without regard to case.
uint32_t GetPrivateProfileIntA(const char *section, const char *key, int32_t fallback, const char *file);
// The key=value lines of section in the ini file, each ended by a NUL and the list by a second
// one, trimmed as the other reads trim them; the count copied without the last NUL. A list
// that does not fit is cut after its last whole line and answers size - 2.
uint32_t GetPrivateProfileSectionA(const char *section, char *buffer, uint32_t size, const char *file);

// For tests: the build version OleBuildVersion reports from now on, and how many
// initialisations are still to be undone.
void ole_standin_set_build_version(uint32_t version);
int32_t ole_standin_initialised(void);
