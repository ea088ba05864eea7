// The video library: video objects for AVI files and single frames taken out of them as
// toolkit images. Playback is the media widgets' player; this library neither decodes a
// stream for showing nor plays it. Its state hangs in word 2 of the media slot record.
//
// Entry points: mmovst / mmovsd (start, shut down), mmovg / mmovf (settings), mmovqv
// (version), mmovftc / mmovftd / mmovffg / mmovfff (format registry), mmovsid (identify),
// mmovoc / mmovod / mmovog / mmovof / mmovos / mmovocs (objects), mmovfex (frame).
#pragma once

#include <stdint.h>

#include "mm_stream.h"
#include "ui_image.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { MMOV_SET_MEMORY = 0x1 };

typedef struct mmov_settings {
    uint32_t mask;
    mmmm_segment_parameters *memory;
} mmov_settings;

enum { MMOV_ATTR_STREAM = 0x1, MMOV_ATTR_CODE = 0x2 };

typedef struct mmov_attributes {
    uint32_t mask;
    mmrp_descriptor stream;
    char code[5];
} mmov_attributes;

typedef int32_t (*mmov_identify_fn)(ut_context *ctx, const mmov_attributes *request);

typedef struct mmov_format_descriptor {
    uint32_t mask;
    char code[5];
    char description[257];
    char second_code[5];
    char extension[7];
    mmov_identify_fn identify;
} mmov_format_descriptor;

typedef struct mmov_format_list {
    uint16_t count;
    mmov_format_descriptor *entries;
} mmov_format_list;

typedef struct mmov_video {
    char code[5];
    mmrp_descriptor stream;
    uint32_t last;
} mmov_video;

int32_t mmovst(ut_context *ctx, const mmov_settings *settings);
void mmovsd(ut_context *ctx);
int32_t mmovg(ut_context *ctx, mmov_settings *settings);
void mmovf(ut_context *ctx, mmov_settings *settings);
void mmovqv(ut_context *ctx, uint16_t *a, uint16_t *b, uint16_t *c, uint16_t *d, uint16_t *e, uint16_t *f);
mmov_format_list *mmovftc(ut_context *ctx, uint32_t value);
void mmovftd(ut_context *ctx, mmov_format_list *list);
int32_t mmovffg(ut_context *ctx, const char *code, mmov_format_descriptor *descriptor);
void mmovfff(ut_context *ctx, mmov_format_descriptor *descriptor);
int32_t mmovsid(ut_context *ctx, const mmov_attributes *request, char found[5]);
mmov_video *mmovoc(ut_context *ctx, const mmov_attributes *request);
void mmovod(ut_context *ctx, mmov_video *video);
int32_t mmovog(ut_context *ctx, mmov_video *video, mmov_attributes *attributes);
void mmovof(ut_context *ctx, mmov_attributes *attributes);
int32_t mmovos(ut_context *ctx, mmov_video *video, mmov_attributes *attributes);
int32_t mmovocs(ut_context *ctx, mmov_video *video, void *value);
// Frame n of the video as a toolkit image (a BMP held in a memory segment), or null.
ui_image_source *mmovfex(ut_context *ctx, mmov_video *video, uint32_t frame);

#ifdef __cplusplus
}
#endif
