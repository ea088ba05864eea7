// The AVI stand-in: the system's AVI file services (open a file's first video stream and
// take one frame as a packed device-independent bitmap) and the media control commands the
// video library sends, as calls whose file name is an argument and never part of a command
// text. Frames are decoded with libavformat and libavcodec.
//
// Entry points: avfopen, avfcount, avfframe, avffree, avfclose; avmciopen, avmciclose.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { AVF_OK = 0, AVF_NO_FILE = 1, AVF_NO_VIDEO = 2, AVF_NO_FRAME = 3, AVF_NO_MEMORY = 4, AVF_BUSY = 5 };

typedef struct avf_file avf_file;

// Opens a file for reading when it is AVI with a video stream.
int avfopen(const char *path, avf_file **file);
// The number of frames of the video stream.
uint32_t avfcount(avf_file *file);
// Frame n (from 0) as a packed bitmap: the 40-byte header, the colour table (256 entries of
// blue, green, red, 0 for 8-bit frames) and the rows bottom-up, each padded to 4 bytes.
// Palette frames come as 8 bits per pixel, every other kind as 24.
int avfframe(avf_file *file, uint32_t n, uint8_t **bitmap, uint32_t *size);
void avffree(uint8_t *bitmap);
void avfclose(avf_file *file);

// The media control device of a file: opened under an alias when the file is of the device
// type (only "AVIVideo" is known), closed by the alias.
int avmciopen(const char *path, const char *type, const char *alias);
int avmciclose(const char *alias);

#ifdef __cplusplus
}
#endif
