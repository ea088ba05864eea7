// The codec manager: a registry of compression schemes named by four-character codes, kept
// once per context in the media slot record, and the routines that run them over memory
// segments. The built-in codecs (LZW, PackBits, fax, JPEG, GIF, Sun and BMP run lengths and
// the sound codecs) register themselves at the first start.
//
// Entry points: mmcmst / mmcmsd (start, shut down), mmcmctc / mmcmctd (codec tables),
// mmcmcag / mmcmcaf (attributes), mmcmcrg / mmcmcur (register, remove), mmcmclk (lookup),
// mmcmecp / mmcmedp (estimates), mmcmcp / mmcmdp (run), mmcmpcp / mmcmpdp (run piecewise),
// mmjcesp / mmjccpp / mmjddpp (the JPEG routines).
#pragma once

#include <stdint.h>

#include "mm_segment.h"

#ifdef __cplusplus
extern "C" {
#endif

// Pixel and sample kinds: one bit names one layout.
enum {
    MM_KIND_SAMPLES16 = 1,
    MM_KIND_BILEVEL = 2,
    MM_KIND_GREY8 = 4,
    MM_KIND_GREY4 = 8,
    MM_KIND_PALETTE1 = 16,
    MM_KIND_BITS2 = 32,
    MM_KIND_PALETTE4 = 64,
    MM_KIND_PALETTE8 = 128,
    MM_KIND_PIXEL16 = 256,
    MM_KIND_RGB24 = 512,
    MM_KIND_BITS8 = 1024,
    MM_KIND_SOUND8_MONO = 2048,
    MM_KIND_SOUND8_STEREO = 4096,
    MM_KIND_SOUND16_MONO = 8192,
    MM_KIND_SOUND16_STEREO = 16384,
};

// Mask values of the codec request.
enum {
    MMCM_REQ_KIND = 1,
    MMCM_REQ_RANGE = 2,
    MMCM_REQ_SIZE = 8,
    MMCM_REQ_QUALITY = 16,
};

// Mask values of the codec attributes.
enum {
    MMCM_ATTR_CODE = 2,
    MMCM_ATTR_DESCRIPTION = 4,
    MMCM_ATTR_KINDS = 8,
    MMCM_ATTR_WORD = 16,
    MMCM_ATTR_PROGRESSIVE = 32,
    MMCM_ATTR_ROUTINES = 64,
};

enum {
    MMCM_COMPRESS = 1,
    MMCM_DECOMPRESS = 0,
    MMCM_REMOVED = 65535,
    MMCM_ESTIMATE_SIZE = 2,
};

// Identifiers of the built-in codecs, in registration order.
enum {
    MMCM_NONE = 0, MMCM_LZWN, MMCM_LZWH, MMCM_PBIT, MMCM_HFG3, MMCM_FXG3, MMCM_FXG4, MMCM_JPEG,
    MMCM_GIFC, MMCM_SRLE, MMCM_BRLE, MMCM_A1S2, MMCM_A1SL, MMCM_A1SU, MMCM_A1AD, MMCM_A1AS,
    MMCM_ADPC, MMCM_MSAD,
};

typedef struct mmcm_codec_request {
    uint32_t mask;
    mmmm_segment *source;
    uint32_t kind;
    uint32_t source_offset;
    uint32_t source_length;
    uint32_t width;
    uint32_t height;
    int32_t quality;
} mmcm_codec_request;

typedef struct mmcm_estimate {
    uint32_t mask;
    uint32_t unused;
    uint32_t size;
} mmcm_estimate;

typedef void (*mmcm_estimate_routine)(ut_context *context, uint16_t codec, mmcm_codec_request *request,
                                      mmcm_estimate *estimate, int direction);
// state: the caller's state word (none for one-shot runs); position: the output position,
// in and out; amount: bytes wanted from a piecewise call, 0 to finish or for one-shot runs.
typedef int (*mmcm_run_routine)(ut_context *context, uint16_t codec, void **state, mmcm_codec_request *request,
                                mmmm_segment *destination, uint32_t *position, uint32_t amount);

typedef struct mmcm_codec_attributes {
    uint32_t mask;
    uint16_t identifier;
    char code[5];
    char description[257];
    uint32_t kinds;
    uint32_t attribute_word;
    uint32_t progressive;
    mmcm_estimate_routine estimate;
    mmcm_run_routine compress;
    mmcm_run_routine decompress;
} mmcm_codec_attributes;

typedef struct mmcm_codec_table {
    uint16_t count;
    mmcm_codec_attributes *entries;
} mmcm_codec_table;

typedef struct mmcm_start_record {
    uint32_t mask;
    const mmmm_segment_parameters *segment_parameters;
} mmcm_start_record;

// The media libraries' shared record in slot 7 of the context: word 0 the image library,
// word 1 the sound library, word 3 the codec registry.
typedef struct mm_media_slot {
    void *word[10];
} mm_media_slot;

int mmcmst(ut_context *context, const mmcm_start_record *start);
void mmcmsd(ut_context *context);
void mmcmqv(ut_context *context, uint16_t *v1, uint16_t *v2, uint16_t *v3, uint16_t *v4, uint16_t *v5,
            uint16_t *v6);
mmcm_codec_table *mmcmctc(ut_context *context, uint32_t mask, int unique);
void mmcmctd(ut_context *context, mmcm_codec_table *table);
int mmcmcag(ut_context *context, uint16_t codec, mmcm_codec_attributes *attributes);
void mmcmcaf(ut_context *context, mmcm_codec_attributes *attributes);
uint16_t mmcmcrg(ut_context *context, const mmcm_codec_attributes *attributes);
int mmcmcur(ut_context *context, uint16_t codec);
uint16_t mmcmclk(ut_context *context, const char *code, uint32_t kinds, int direction);
int mmcmecp(ut_context *context, uint16_t codec, mmcm_codec_request *request, mmcm_estimate *estimate);
int mmcmedp(ut_context *context, uint16_t codec, mmcm_codec_request *request, mmcm_estimate *estimate);
int mmcmcp(ut_context *context, uint16_t codec, mmcm_codec_request *request, mmmm_segment *destination,
           uint32_t *position);
int mmcmdp(ut_context *context, uint16_t codec, mmcm_codec_request *request, mmmm_segment *destination,
           uint32_t *position);
int mmcmpcp(ut_context *context, void **state, uint16_t codec, mmcm_codec_request *request,
            mmmm_segment *destination, uint32_t *position, uint32_t amount);
int mmcmpdp(ut_context *context, void **state, uint16_t codec, mmcm_codec_request *request,
            mmmm_segment *destination, uint32_t *position, uint32_t amount);
int smmcmst(ut_context *context);

void mmjcesp(ut_context *context, uint16_t codec, mmcm_codec_request *request, mmcm_estimate *estimate,
             int direction);
int mmjccpp(ut_context *context, uint16_t codec, void **state, mmcm_codec_request *request,
            mmmm_segment *destination, uint32_t *position, uint32_t amount);
int mmjddpp(ut_context *context, uint16_t codec, void **state, mmcm_codec_request *request,
            mmmm_segment *destination, uint32_t *position, uint32_t amount);

#ifdef __cplusplus
}
#endif
