// The video library: counted start-up with the one built-in format (AVI), identification of
// AVI files through the media control device, video objects and the extraction of a single
// frame as a BMP file in a memory segment, read back through the image library.
#include "video_internal.h"

#include "avi.h"
#include "mm_codec.h"
#include "mm_image.h"

#include <cstring>
#include <string>

namespace {

using mmvideo::FrameImage;

// Index of this library's entry in the media slot's word array. state() reads it, mmovst fills it
// and mmovsd clears it.
constexpr int kVideoWord = 2;

struct State {
    // Starts not yet matched by a stop; mmovsd frees the state when this reaches 0.
    uint8_t use_count;
    // The state's own copy of the caller's segment parameters, or null when none were given;
    // mmovfex has frame segments made with them.
    mmmm_segment_parameters *memory;
    uint16_t format_count;
    mmov_format_descriptor formats[5];
    uint32_t last;
};

mm_media_slot *slot(ut_context *ctx)
{
    return ctx ? static_cast<mm_media_slot *>(ctx->slot[UT_SLOT_MEDIA]) : nullptr;
}

// Null for a null context, a missing media slot or a library not started, so callers need only
// this one test before they work.
State *state(ut_context *ctx)
{
    mm_media_slot *s = slot(ctx);
    return s ? static_cast<State *>(s->word[kVideoWord]) : nullptr;
}

// The zeroing matters: cleanup code such as the end of mmovfex tells what was already made by
// which pointers are still null.
void *allocate(ut_context *ctx, size_t size)
{
    void *p = mmzapcal(ctx, uint32_t(size));
    if (p)
        std::memset(p, 0, size);
    return p;
}

void release(ut_context *ctx, void *p)
{
    if (p)
        mmzapcfr(ctx, p);
}

// A negative length means the text ends at its NUL; otherwise exactly that many bytes are taken,
// so "t.avi.bak" with length 5 gives "t.avi". Null text gives an empty path, which callers treat
// as failure. Backslashes become slashes: "clips\t.avi" is opened as "clips/t.avi".
std::string path_of(const mmrp_descriptor &d)
{
    const mm_toolkit_string &p = d.u.path;
    if (!p.text)
        return {};
    std::string s = p.length < 0 ? std::string(p.text) : std::string(p.text, size_t(p.length));
    for (char &c : s)
        if (c == '\\')
            c = '/';
    return s;
}

// A file is AVI when the media control device opens it as such. The path travels as an
// argument of the open, so no file name can add words to a command.
int32_t identify_avi(ut_context *, const mmov_attributes *request)
{
    // Only streams that name a file can be identified; a memory segment is answered with 0, even
    // when the request carries the AVIF code.
    if (!(request->mask & MMOV_ATTR_STREAM) || request->stream.kind != MMRP_FILE)
        return 0;
    const std::string path = path_of(request->stream);
    if (path.empty() || avmciopen(path.c_str(), "AVIVideo", "smmovidp") != AVF_OK)
        return 0;
    // The open served only as a test. Every call uses the same alias, so it is given up at once;
    // mmovfex later opens the file by other means.
    avmciclose("smmovidp");
    return 1;
}

const mmov_format_descriptor kAvi = {27, "AVIF", "AVI  - Video for Windows", "AVIF", "avi", identify_avi};

// Compares exactly four bytes, so the code must have that many readable and whatever follows them
// is ignored. The loop condition also covers a null state or code, which lets mmovffg pass
// state(ctx) unchecked.
const mmov_format_descriptor *find(State *s, const char *code)
{
    for (uint16_t i = 0; s && code && i < s->format_count; ++i)
        if (std::memcmp(s->formats[i].code, code, 4) == 0)
            return &s->formats[i];
    return nullptr;
}

// The frame image passes every image operation on to the image library's image of the BMP.
int frame_start(void *client, ui_image_format *format)
{
    auto *w = static_cast<FrameImage *>(client);
    return uiimst(w->ctx, w->inner, format);
}

int frame_region(const ui_image_rect *rect, void *client)
{
    auto *w = static_cast<FrameImage *>(client);
    return uiimsl(w->ctx, w->inner, rect);
}

int frame_row(uint8_t *row, void *client)
{
    auto *w = static_cast<FrameImage *>(client);
    return uiimsb(w->ctx, w->inner, row);
}

int frame_end(void *client)
{
    auto *w = static_cast<FrameImage *>(client);
    return uiimsn(w->ctx, w->inner);
}

int frame_start_rows(void *client)
{
    auto *w = static_cast<FrameImage *>(client);
    return uiimssi(w->ctx, w->inner);
}

int frame_negotiate(const ui_image_format *sink, void *client, ui_image_format *format)
{
    auto *w = static_cast<FrameImage *>(client);
    return uiimsin(w->ctx, w->inner, sink, format);
}

// Translates the inner image's description into a format. The mask bits are added to those the
// caller had set, and on failure the format is left untouched. The colour table is handed on as a
// pointer, not copied here.
int frame_describe(void *client, ui_image_format *format)
{
    auto *w = static_cast<FrameImage *>(client);
    ui_image_source_desc d{};
    d.mask = UI_IMS_SIZE | UI_IMS_KIND | UI_IMS_DEPTHS | UI_IMS_TABLE;
    int status = uiimsg(w->ctx, w->inner, &d);
    if (status != 0)
        return status;
    format->mask |= UI_IMF_SIZE | UI_IMF_KIND | UI_IMF_DEPTHS | UI_IMF_TABLE;
    format->width = d.width;
    format->height = d.height;
    format->kind = d.kind;
    format->red_bits = d.red_bits;
    format->green_bits = d.green_bits;
    format->blue_bits = d.blue_bits;
    format->pixel_bits = d.pixel_bits;
    format->colour_table = d.colour_table;
    return 0;
}

// Runs when the toolkit destroys the frame image. The inner image goes before the segment it was
// made from, and the wrapper last, because it holds the pointers to both.
void frame_destroy(void *client)
{
    auto *w = static_cast<FrameImage *>(client);
    ut_context *ctx = w->ctx;
    uiimsd(ctx, w->inner);
    mmmmsf(ctx, w->segment);
    release(ctx, w);
}

// Writes the low byte first whatever the machine's own order, as BMP fields need: 1078 (0x436)
// becomes 36 04 00 00.
void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Reading byte by byte works at any alignment. The top byte is made unsigned first because
// shifting a value of 128 or more left by 24 does not fit a signed int.
uint32_t get32(const uint8_t *p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

// The BMP file of a packed bitmap: the file header, a 40-byte header for a 12-byte core one,
// the colour table and the pixels as the frame getter gave them.
mmmm_segment *bmp_file(ut_context *ctx, const uint8_t *dib, uint32_t size, const mmmm_segment_parameters *params)
{
    // The shortest header is 12 bytes. Together with the check of the header length below, this
    // keeps the field reads inside the data.
    if (size < 12)
        return nullptr;
    // A bitmap header begins with its own length: 12 for the core kind, 40 or more for the others.
    const uint32_t header = get32(dib);
    const bool core = header == 12;
    if (!core && (header < 40 || header > size))
        return nullptr;
    uint8_t info[40] = {};
    uint32_t width, height, bits;
    // The core header keeps width, height and depth in 16 bits each; the longer ones have 32-bit
    // sizes and the depth at offset 14.
    if (core) {
        width = uint32_t(dib[4] | dib[5] << 8);
        height = uint32_t(dib[6] | dib[7] << 8);
        bits = uint32_t(dib[10] | dib[11] << 8);
    } else {
        width = get32(dib + 4);
        height = get32(dib + 8);
        bits = uint32_t(dib[14] | dib[15] << 8);
    }
    uint32_t image = core ? 0 : get32(dib + 20);
    // Without a stored image size it is computed, each row padded to a multiple of 4 bytes. A 64 x
    // 48 picture at 8 bits has 512 bits a row, which is 64 bytes, and 3072 in all.
    if (!image)
        image = ((bits * width + 31) / 32) * 4 * height;
    uint32_t colours = core ? 0 : get32(dib + 32);
    // A count of 0 stands for the full table of the depth, 256 entries at 8 bits; depths other
    // than 1, 4 and 8 then have no table.
    if (!colours)
        colours = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
    const uint32_t table = colours * (core ? 3 : 4);
    // Added in 64 bits so that this sum cannot wrap; a bitmap whose parts come to more than the
    // data given is refused.
    if (uint64_t(header) + table + image > size)
        return nullptr;
    uint8_t file[14] = {'B', 'M'};
    // Offset 2 holds the file's length and offset 10 the start of the pixels. For a 64 x 48
    // picture with a 40-byte header and 256 colours these are 14 + 40 + 1024 + 3072 = 4150 and
    // 1078.
    put32(file + 2, 14 + (core ? 40 : header) + table + image);
    put32(file + 10, 14 + header + table);
    mmmm_segment *segment = mmmmsa(ctx, 14 + size, params);
    if (!segment)
        return nullptr;
    // Each write must report its full byte count; after the first failure the && chains skip the
    // remaining steps.
    bool ok = mmmmss(ctx, segment, file, 0, 14) == 14;
    if (core) {
        // The core header becomes a 40-byte one, its other fields 0.
        put32(info, 40);
        put32(info + 4, width);
        put32(info + 8, height);
        info[12] = 1;
        info[14] = uint8_t(bits);
        // The longer header moves the pixels 28 bytes on, so the file header is written a second
        // time. The segment was sized for the 12-byte header and must grow by the same 28 bytes
        // before the rest of the bitmap is written at 54 (14 + 40).
        put32(file + 10, 14 + 40 + table);
        ok = ok && mmmmss(ctx, segment, file, 0, 14) == 14 && mmmmsr(ctx, segment, 14 + 40 + size - 12) == 0 &&
             mmmmss(ctx, segment, info, 14, 40) == 40 && mmmmss(ctx, segment, dib + 12, 54, size - 12) == size - 12;
    } else {
        ok = ok && mmmmss(ctx, segment, dib, 14, size) == size;
    }
    // A partly written segment is never handed out; a complete one belongs to the caller.
    if (!ok) {
        mmmmsf(ctx, segment);
        return nullptr;
    }
    return segment;
}

} // namespace

extern "C" int32_t mmovst(ut_context *ctx, const mmov_settings *settings)
{
    mm_media_slot *s = slot(ctx);
    if (!s)
        return UT_STATUS_WRONG_STATE;
    // Later starts only count: their settings are ignored and the first start's stay in force.
    if (State *st = state(ctx)) {
        ++st->use_count;
        return MM_OK;
    }
    auto *st = static_cast<State *>(allocate(ctx, sizeof(State)));
    if (!st)
        return MM_NO_MEMORY;
    // The parameter structure is copied, so the caller need not keep its settings structure after
    // the call.
    if (settings && (settings->mask & MMOV_SET_MEMORY) && settings->memory) {
        st->memory = static_cast<mmmm_segment_parameters *>(allocate(ctx, sizeof(mmmm_segment_parameters)));
        if (!st->memory) {
            release(ctx, st);
            return MM_NO_MEMORY;
        }
        *st->memory = *settings->memory;
    }
    st->formats[0] = kAvi;
    st->format_count = 1;
    st->use_count = 1;
    // Stored last, so a start that ran out of memory leaves the library not started.
    s->word[kVideoWord] = st;
    return MM_OK;
}

extern "C" void mmovsd(ut_context *ctx)
{
    State *st = state(ctx);
    // Only the stop that matches the first start goes further; a stop without a start does
    // nothing.
    if (!st || --st->use_count)
        return;
    release(ctx, st->memory);
    release(ctx, st);
    // Once the word is null, state() reports the library as not started and a later mmovst builds
    // a fresh state.
    slot(ctx)->word[kVideoWord] = nullptr;
}

// Gives the caller a copy of its own, to be released with mmovf; the pointer stays null when the
// library was started without parameters.
extern "C" int32_t mmovg(ut_context *ctx, mmov_settings *settings)
{
    State *st = state(ctx);
    if (!st)
        return UT_STATUS_WRONG_STATE;
    if (!settings)
        return MM_MISSING_FIELDS;
    // Cleared before anything can fail below, so mmovf finds either null or a block allocated
    // here.
    settings->memory = nullptr;
    if (st->memory) {
        settings->memory = static_cast<mmmm_segment_parameters *>(allocate(ctx, sizeof(mmmm_segment_parameters)));
        if (!settings->memory)
            return MM_NO_MEMORY;
        *settings->memory = *st->memory;
    }
    return MM_OK;
}

extern "C" void mmovf(ut_context *ctx, mmov_settings *settings)
{
    if (!settings)
        return;
    release(ctx, settings->memory);
    settings->memory = nullptr;
}

extern "C" void mmovqv(ut_context *, uint16_t *a, uint16_t *b, uint16_t *c, uint16_t *d, uint16_t *e, uint16_t *f)
{
    const uint16_t version[6] = {2, 0, 8, 1, 0, 0};
    uint16_t *out[6] = {a, b, c, d, e, f};
    // A null pointer skips its number, so a caller can ask for just the parts it wants.
    for (int i = 0; i < 6; ++i)
        if (out[i])
            *out[i] = version[i];
}

// The list and its entries are two blocks owned by the caller, freed together by mmovftd. The
// value is not used to choose formats; it is only stored as the mask of every entry.
extern "C" mmov_format_list *mmovftc(ut_context *ctx, uint32_t value)
{
    State *st = state(ctx);
    if (!st)
        return nullptr;
    auto *list = static_cast<mmov_format_list *>(allocate(ctx, sizeof(mmov_format_list)));
    if (!list)
        return nullptr;
    list->entries = static_cast<mmov_format_descriptor *>(allocate(ctx, st->format_count * sizeof(mmov_format_descriptor)));
    if (!list->entries) {
        release(ctx, list);
        return nullptr;
    }
    list->count = st->format_count;
    for (uint16_t i = 0; i < st->format_count; ++i) {
        list->entries[i] = st->formats[i];
        list->entries[i].mask = value;
    }
    return list;
}

extern "C" void mmovftd(ut_context *ctx, mmov_format_list *list)
{
    if (!list)
        return;
    release(ctx, list->entries);
    release(ctx, list);
}

extern "C" int32_t mmovffg(ut_context *ctx, const char *code, mmov_format_descriptor *descriptor)
{
    const mmov_format_descriptor *d = find(state(ctx), code);
    if (!d || !descriptor)
        return MM_REMOVED;
    // The caller's mask survives the copy of the whole descriptor, which would otherwise overwrite
    // it.
    uint32_t first = descriptor->mask;
    *descriptor = *d;
    descriptor->mask = first;
    return MM_OK;
}

extern "C" void mmovfff(ut_context *, mmov_format_descriptor *)
{
}

// The first format whose identify function answers 1 wins. Its code is copied with the terminator,
// hence five bytes; when no format matches, found is left as it was.
extern "C" int32_t mmovsid(ut_context *ctx, const mmov_attributes *request, char found[5])
{
    State *st = state(ctx);
    if (!st)
        return UT_STATUS_WRONG_STATE;
    if (!request || !(request->mask & MMOV_ATTR_STREAM))
        return MM_MISSING_FIELDS;
    for (uint16_t i = 0; i < st->format_count; ++i)
        if (st->formats[i].identify && st->formats[i].identify(ctx, request) == 1) {
            if (found)
                std::memcpy(found, st->formats[i].code, 5);
            return MM_OK;
        }
    return MM_REMOVED;
}

extern "C" mmov_video *mmovoc(ut_context *ctx, const mmov_attributes *request)
{
    State *st = state(ctx);
    if (!st || !request || !(request->mask & MMOV_ATTR_STREAM))
        return nullptr;
    char code[5] = {};
    // A code in the request names the format, but the file must still pass that format's own test.
    // Without a code, mmovsid tries the formats and supplies one.
    if (request->mask & MMOV_ATTR_CODE) {
        const mmov_format_descriptor *d = find(st, request->code);
        if (!d || (d->identify && d->identify(ctx, request) != 1))
            return nullptr;
        std::memcpy(code, d->code, 5);
    } else if (mmovsid(ctx, request, code) != MM_OK) {
        return nullptr;
    }
    auto *v = static_cast<mmov_video *>(allocate(ctx, sizeof(mmov_video)));
    if (!v)
        return nullptr;
    std::memcpy(v->code, code, 5);
    // The video keeps its own copy of the stream, released by mmovod; if the copy fails, the
    // half-made video is freed.
    if (mmrpcp(ctx, &v->stream, &request->stream) != MM_OK) {
        release(ctx, v);
        return nullptr;
    }
    return v;
}

extern "C" void mmovod(ut_context *ctx, mmov_video *video)
{
    if (!video)
        return;
    mmrpf(ctx, &video->stream);
    release(ctx, video);
}

// The caller's mask chooses what is filled in. A stream obtained here is a copy that the caller
// releases with mmovof, which goes by the same mask bit.
extern "C" int32_t mmovog(ut_context *ctx, mmov_video *video, mmov_attributes *a)
{
    if (!video || !a)
        return MM_REMOVED;
    if (a->mask & MMOV_ATTR_CODE)
        std::memcpy(a->code, video->code, 5);
    if (a->mask & MMOV_ATTR_STREAM)
        return mmrpcp(ctx, &a->stream, &video->stream);
    return MM_OK;
}

extern "C" void mmovof(ut_context *ctx, mmov_attributes *a)
{
    if (a && (a->mask & MMOV_ATTR_STREAM))
        mmrpf(ctx, &a->stream);
}

// Answers 4 for any input and changes nothing.
extern "C" int32_t mmovos(ut_context *, mmov_video *, mmov_attributes *)
{
    return 4;
}

extern "C" int32_t mmovocs(ut_context *, mmov_video *, void *)
{
    return MM_UNSUPPORTED;
}

// Decodes one frame, counted from 0, into a BMP segment and wraps the image library's image of it.
// The file is opened anew on each call, and the result does not depend on the video object staying
// alive. Every failure gives null.
extern "C" ui_image_source *mmovfex(ut_context *ctx, mmov_video *video, uint32_t frame)
{
    if (!video || !state(ctx))
        return nullptr;
    auto *w = static_cast<FrameImage *>(allocate(ctx, sizeof(FrameImage)));
    if (!w)
        return nullptr;
    std::memcpy(w->code, "AVIF", 5);
    w->ctx = ctx;
    mmov_attributes a{};
    a.mask = MMOV_ATTR_STREAM;
    mmov_settings settings{};
    bool ok = mmovog(ctx, video, &a) == MM_OK && mmovg(ctx, &settings) == MM_OK;
    uint8_t *dib = nullptr;
    uint32_t size = 0;
    if (ok) {
        avf_file *file = nullptr;
        // Only a file stream has a path; any other kind leaves it empty and fails the next line
        // before the file is opened.
        const std::string path = a.stream.kind == MMRP_FILE ? path_of(a.stream) : std::string();
        // Each step runs only if the one before succeeded; a frame number past the end fails at
        // avfframe.
        ok = !path.empty() && avfopen(path.c_str(), &file) == AVF_OK && avfframe(file, frame, &dib, &size) == AVF_OK;
        avfclose(file);
    }
    if (ok)
        ok = (w->segment = bmp_file(ctx, dib, size, settings.memory)) != nullptr;
    // By now bmp_file has copied the pixels into the segment. The settings are released only here
    // too, since their parameters were needed to make it.
    avffree(dib);
    mmovof(ctx, &a);
    mmovf(ctx, &settings);
    if (ok) {
        mmoi_read_request r{};
        r.mask = MMOI_RQ_VALID | MMOI_RQ_CODE;
        r.storage.kind = MMRP_SEGMENT;
        r.storage.u.segment = w->segment;
        std::memcpy(r.code, "BMPF", 5);
        ok = (w->inner = mmoisc(ctx, &r)) != nullptr;
    }
    ui_image_source *image = nullptr;
    if (ok) {
        ui_image_source_desc d{};
        d.mask = UI_IMS_START | UI_IMS_BEGIN_REGION | UI_IMS_READ_ROW | UI_IMS_END | UI_IMS_DESCRIBE |
                 UI_IMS_DESTROY | UI_IMS_CLIENT | UI_IMS_NEGOTIATE | UI_IMS_START_ROWS;
        d.start = frame_start;
        d.begin_region = frame_region;
        d.read_row = frame_row;
        d.end = frame_end;
        d.describe = frame_describe;
        d.destroy = frame_destroy;
        d.negotiate = frame_negotiate;
        d.start_rows = frame_start_rows;
        // Once uiimsc succeeds, the image owns the wrapper and frame_destroy frees it; until then
        // this function has to.
        d.client_data = w;
        image = uiimsc(ctx, &d);
    }
    // Undoes whatever was made, in the same order as frame_destroy; the null tests are needed
    // because the failure may have come before either part existed.
    if (!image) {
        if (w->inner)
            uiimsd(ctx, w->inner);
        if (w->segment)
            mmmmsf(ctx, w->segment);
        release(ctx, w);
    }
    return image;
}
