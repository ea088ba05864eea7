// The AVI stand-in: the system's AVI file services (open a file's first video stream and
// take one frame as a packed device-independent bitmap) and the media control commands the
// video library sends, as calls whose file name is an argument and never part of a command
// text. Frames are decoded with libavformat and libavcodec.
//
// Entry points: avfopen, avfcount, avfrate, avfframe, avfsound, avffree, avfclose; avmciopen,
// avmciclose, avmcisend, avmcihandle.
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
// The sound track under frames first to last (both shown) as 16-bit little-endian samples,
// channels interleaved, at the track's own rate; the samples are freed with avffree.
// AVF_NO_FRAME when the file has no sound track of one or two channels that decodes.
int avfsound(avf_file *file, uint32_t first, uint32_t last, uint16_t *channels, uint32_t *hertz, uint8_t **samples,
             uint32_t *size);
void avfclose(avf_file *file);

// The media control device of a file: opened under an alias when the file is of the device
// type (only "AVIVideo" is known), closed by the alias.
int avmciopen(const char *path, const char *type, const char *alias);
int avmciclose(const char *alias);

// Frames per second of the video stream as a fraction; 0 when the file gives none.
int avfrate(avf_file *file, uint32_t *numerator, uint32_t *denominator);

// The commands of an open device, as texts that hold only keywords, the alias and numbers
// (a file name never travels in one): status (length, position, start position, palette
// handle, mode), where source, window handle, put destination at, play to, stop, seek to,
// step by, signal at every return position, setaudio on/off, realize, update hdc, close.
// The reply (at most size bytes with its NUL) is written for status and where. A command
// naming a notify window gets AVMCI_NOTIFY posted to it when the command finishes
// (wparam 1 successful, lparam the device's number); "signal" posts AVMCI_SIGNAL
// (wparam the device's number, lparam the position) as each frame from its start is shown.
// Answers 0 or the device's error: 263 no such alias, 274 unknown command, 277 bad
// argument, 264 no memory, 275 file not found, 296 invalid file, 289 alias in use.
typedef struct win_window win_window;
int avmcisend(const char *command, char *reply, uint32_t size, win_window *notify);
// A 32-bit number standing for a window or device context in a command's text ("window N
// handle H", "update N hdc H"); 0 for null. The number stays valid until avmcihandle is
// called with the same object and release set, which drops it.
uint32_t avmcihandle(void *object, int release);

enum { AVMCI_NOTIFY = 0x3B9, AVMCI_SIGNAL = 0x3CB, AVMCI_SUCCESSFUL = 1 };
enum { AVMCI_NO_ALIAS = 263, AVMCI_NO_MEMORY = 264, AVMCI_UNKNOWN = 274, AVMCI_NO_FILE = 275,
       AVMCI_BAD_ARGUMENT = 277, AVMCI_ALIAS_USED = 289, AVMCI_INVALID_FILE = 296 };

#ifdef __cplusplus
}
#endif
