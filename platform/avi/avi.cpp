// AVI files through libavformat: the container must be AVI and hold a video stream; a frame
// is decoded by counting decoded frames from the start, or on from the frame asked for last
// (so playing goes frame by frame), and laid out as the bitmap the system's frame getter
// returns.
//
// The codec libraries are loaded when a file is first opened, not linked: they bring about a
// hundred more libraries with them, whose loading would otherwise be most of the start of
// every program that links this one, also of the many runs that never show a video.
#include "avi.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

// The codec libraries' calls this file makes, found in the libraries of the major versions
// its headers describe.
struct libav_calls {
#define AVF_CALL(name) decltype(&::name) name = nullptr;
#define AVF_CALLS                                                                                                      \
    AVF_CALL(av_find_input_format) AVF_CALL(avformat_open_input) AVF_CALL(avformat_find_stream_info)                  \
    AVF_CALL(avformat_close_input) AVF_CALL(av_find_best_stream) AVF_CALL(av_read_frame)                              \
    AVF_CALL(avcodec_find_decoder) AVF_CALL(avcodec_alloc_context3) AVF_CALL(avcodec_parameters_to_context)           \
    AVF_CALL(avcodec_open2) AVF_CALL(avcodec_free_context) AVF_CALL(avcodec_send_packet)                              \
    AVF_CALL(avcodec_receive_frame) AVF_CALL(av_packet_alloc) AVF_CALL(av_packet_free) AVF_CALL(av_packet_unref)      \
    AVF_CALL(av_frame_alloc) AVF_CALL(av_frame_free) AVF_CALL(av_frame_unref) AVF_CALL(av_sample_fmt_is_planar)       \
    AVF_CALL(av_get_packed_sample_fmt) AVF_CALL(sws_getContext) AVF_CALL(sws_scale) AVF_CALL(sws_freeContext)
    AVF_CALLS
#undef AVF_CALL
};

#define AVF_TEXT(x) #x
#define AVF_SONAME(lib, major) "lib" lib ".so." AVF_TEXT(major)

// The calls, loaded once for the process; null when a library or one of its calls is missing
// (every open then fails as for a file that is not a video).
const libav_calls *libav()
{
    static const libav_calls *loaded = [] () -> const libav_calls * {
        static libav_calls calls;
        // The libraries stay loaded for the process; their names are seen only through these
        // handles, so nothing loaded later binds to them by chance.
        const char *const names[] = {AVF_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
                                     AVF_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
                                     AVF_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
                                     AVF_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR)};
        void *handles[4] = {};
        for (int i = 0; i < 4; ++i)
            if (!(handles[i] = dlopen(names[i], RTLD_NOW | RTLD_LOCAL)))
                return nullptr;
        const auto find = [&handles](const char *name) -> void * {
            for (void *handle : handles)
                if (void *found = dlsym(handle, name))
                    return found;
            return nullptr;
        };
        bool complete = true;
#define AVF_CALL(name)                                                                                                 \
    calls.name = reinterpret_cast<decltype(calls.name)>(find(#name));                                                  \
    complete = complete && calls.name;
        AVF_CALLS
#undef AVF_CALL
        return complete ? &calls : nullptr;
    }();
    return loaded;
}

} // namespace

// A decoder kept open between frames: asking for a later frame decodes on from the last one,
// an earlier frame starts again from a fresh open.
struct avf_decoder {
    AVFormatContext *format = nullptr;
    int stream = 0;
    AVCodecContext *codec = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    uint32_t next = 0;       // the index the next decoded frame gets
    bool draining = false;
    bool ended = false;
};

struct avf_file {
    std::string path;
    AVFormatContext *format;
    int stream;
    avf_decoder *decoder = nullptr;
};

namespace {

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

void put16(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

int open_avi(const char *path, AVFormatContext **out, int *stream)
{
    AVFormatContext *f = nullptr;
    if (!path || !libav())
        return AVF_NO_FILE;
    const AVInputFormat *avi = libav()->av_find_input_format("avi");
    if (!avi || libav()->avformat_open_input(&f, path, avi, nullptr) != 0)
        return AVF_NO_FILE;
    if (libav()->avformat_find_stream_info(f, nullptr) < 0) {
        libav()->avformat_close_input(&f);
        return AVF_NO_FILE;
    }
    int s = libav()->av_find_best_stream(f, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (s < 0) {
        libav()->avformat_close_input(&f);
        return AVF_NO_VIDEO;
    }
    *out = f;
    *stream = s;
    return AVF_OK;
}

// Lays a decoded frame out as a packed bitmap.
int to_bitmap(const AVFrame *frame, uint8_t **bitmap, uint32_t *size)
{
    const int w = frame->width, h = frame->height;
    const bool palette = frame->format == AV_PIX_FMT_PAL8;
    const uint32_t bits = palette ? 8 : 24;
    const uint32_t stride = ((bits * uint32_t(w) + 31) / 32) * 4;
    const uint32_t table = palette ? 1024 : 0;
    const uint32_t total = 40 + table + stride * uint32_t(h);
    auto *b = static_cast<uint8_t *>(std::calloc(1, total));
    if (!b)
        return AVF_NO_MEMORY;
    put32(b, 40);
    put32(b + 4, uint32_t(w));
    put32(b + 8, uint32_t(h));
    put16(b + 12, 1);
    put16(b + 14, bits);
    put32(b + 20, stride * uint32_t(h));
    uint8_t *pixels = b + 40 + table;
    if (palette) {
        const uint32_t *colours = reinterpret_cast<const uint32_t *>(frame->data[1]);
        for (int i = 0; i < 256; ++i) {
            b[40 + 4 * i] = uint8_t(colours[i]);
            b[40 + 4 * i + 1] = uint8_t(colours[i] >> 8);
            b[40 + 4 * i + 2] = uint8_t(colours[i] >> 16);
        }
        for (int y = 0; y < h; ++y)
            std::memcpy(pixels + size_t(h - 1 - y) * stride, frame->data[0] + size_t(y) * frame->linesize[0], size_t(w));
    } else {
        SwsContext *sws = libav()->sws_getContext(w, h, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_BGR24, SWS_POINT,
                                         nullptr, nullptr, nullptr);
        if (!sws) {
            std::free(b);
            return AVF_NO_FRAME;
        }
        // Bottom-up rows: start at the last row and step backwards.
        uint8_t *dst[4] = {pixels + size_t(h - 1) * stride, nullptr, nullptr, nullptr};
        int dst_stride[4] = {-int(stride), 0, 0, 0};
        libav()->sws_scale(sws, frame->data, frame->linesize, 0, h, dst, dst_stride);
        libav()->sws_freeContext(sws);
    }
    *bitmap = b;
    *size = total;
    return AVF_OK;
}

} // namespace

extern "C" int avfopen(const char *path, avf_file **file)
{
    if (!file)
        return AVF_NO_FILE;
    *file = nullptr;
    AVFormatContext *f = nullptr;
    int stream = 0;
    if (int status = open_avi(path, &f, &stream))
        return status;
    auto *a = new (std::nothrow) avf_file{path, f, stream};
    if (!a) {
        libav()->avformat_close_input(&f);
        return AVF_NO_MEMORY;
    }
    *file = a;
    return AVF_OK;
}

extern "C" uint32_t avfcount(avf_file *file)
{
    if (!file)
        return 0;
    int64_t n = file->format->streams[file->stream]->nb_frames;
    return n > 0 && n < 0xFFFFFFFFll ? uint32_t(n) : 0;
}

namespace {

void close_decoder(avf_decoder *&d)
{
    if (!d)
        return;
    libav()->av_frame_free(&d->frame);
    libav()->av_packet_free(&d->packet);
    libav()->avcodec_free_context(&d->codec);
    libav()->avformat_close_input(&d->format);
    delete d;
    d = nullptr;
}

// Every start is a fresh open: the demuxer hands a palette to the first packet it delivers,
// and a seek back to the start would lose it.
avf_decoder *open_decoder(const std::string &path)
{
    auto *d = new (std::nothrow) avf_decoder;
    if (!d)
        return nullptr;
    if (open_avi(path.c_str(), &d->format, &d->stream) != AVF_OK) {
        delete d;
        return nullptr;
    }
    AVStream *st = d->format->streams[d->stream];
    const AVCodec *codec = libav()->avcodec_find_decoder(st->codecpar->codec_id);
    d->codec = codec ? libav()->avcodec_alloc_context3(codec) : nullptr;
    d->packet = libav()->av_packet_alloc();
    d->frame = libav()->av_frame_alloc();
    if (!d->codec || !d->packet || !d->frame || libav()->avcodec_parameters_to_context(d->codec, st->codecpar) < 0 ||
        libav()->avcodec_open2(d->codec, codec, nullptr) != 0)
        close_decoder(d);
    return d;
}

// Decodes the next frame into d->frame; false at the end or on a failure.
bool decode_next(avf_decoder *d)
{
    while (!d->ended) {
        libav()->av_frame_unref(d->frame);
        const int r = libav()->avcodec_receive_frame(d->codec, d->frame);
        if (r == 0) {
            ++d->next;
            return true;
        }
        if (r != AVERROR(EAGAIN)) {
            d->ended = true;
            break;
        }
        if (d->draining) {
            d->ended = true;
            break;
        }
        if (libav()->av_read_frame(d->format, d->packet) < 0) {
            d->draining = true;
            libav()->avcodec_send_packet(d->codec, nullptr);
        } else {
            if (d->packet->stream_index == d->stream)
                libav()->avcodec_send_packet(d->codec, d->packet);
            libav()->av_packet_unref(d->packet);
        }
    }
    return false;
}

} // namespace

extern "C" int avfframe(avf_file *file, uint32_t n, uint8_t **bitmap, uint32_t *size)
{
    if (!file || !bitmap || !size)
        return AVF_NO_FRAME;
    *bitmap = nullptr;
    *size = 0;
    if (file->decoder && n < file->decoder->next)
        close_decoder(file->decoder);
    if (!file->decoder && !(file->decoder = open_decoder(file->path)))
        return AVF_NO_FRAME;
    avf_decoder *d = file->decoder;
    while (d->next <= n)
        if (!decode_next(d))
            return AVF_NO_FRAME;
    if (d->frame->width <= 0 || d->frame->height <= 0)
        return AVF_NO_FRAME;
    return to_bitmap(d->frame, bitmap, size);
}

namespace {

// One decoded sample of channel c at index i of a frame, as a signed 16-bit value.
int16_t sample_of(const AVFrame *f, int channels, int c, int i)
{
    const auto format = AVSampleFormat(f->format);
    const bool planar = libav()->av_sample_fmt_is_planar(format);
    const int at = planar ? i : i * channels + c;
    const uint8_t *plane = f->extended_data[planar ? c : 0];
    switch (libav()->av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8: return int16_t((int(plane[at]) - 128) * 256);
    case AV_SAMPLE_FMT_S16: return reinterpret_cast<const int16_t *>(plane)[at];
    case AV_SAMPLE_FMT_S32: return int16_t(reinterpret_cast<const int32_t *>(plane)[at] >> 16);
    case AV_SAMPLE_FMT_FLT: {
        const float v = reinterpret_cast<const float *>(plane)[at] * 32768.0f;
        return int16_t(v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : int(v));
    }
    case AV_SAMPLE_FMT_DBL: {
        const double v = reinterpret_cast<const double *>(plane)[at] * 32768.0;
        return int16_t(v >= 32767.0 ? 32767 : v <= -32768.0 ? -32768 : int(v));
    }
    default: return 0;
    }
}

} // namespace

extern "C" int avfsound(avf_file *file, uint32_t first, uint32_t last, uint16_t *channels, uint32_t *hertz,
                        uint8_t **samples, uint32_t *size)
{
    if (!file || !channels || !hertz || !samples || !size || last < first)
        return AVF_NO_FRAME;
    *samples = nullptr;
    *size = 0;
    uint32_t num = 0, den = 0;
    if (avfrate(file, &num, &den) != 0)
        return AVF_NO_FRAME;
    // A fresh reading of the file, so that the pictures' decoder keeps its place.
    AVFormatContext *f = nullptr;
    int video = 0;
    if (open_avi(file->path.c_str(), &f, &video) != AVF_OK)
        return AVF_NO_FRAME;
    const int stream = libav()->av_find_best_stream(f, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const AVCodec *codec = stream >= 0 ? libav()->avcodec_find_decoder(f->streams[stream]->codecpar->codec_id) : nullptr;
    AVCodecContext *c = codec ? libav()->avcodec_alloc_context3(codec) : nullptr;
    AVPacket *packet = libav()->av_packet_alloc();
    AVFrame *frame = libav()->av_frame_alloc();
    int status = AVF_NO_FRAME;
    if (c && packet && frame && libav()->avcodec_parameters_to_context(c, f->streams[stream]->codecpar) >= 0 &&
        libav()->avcodec_open2(c, codec, nullptr) == 0 && c->sample_rate > 0 &&
        (c->ch_layout.nb_channels == 1 || c->ch_layout.nb_channels == 2)) {
        const int count = c->ch_layout.nb_channels;
        // The samples from the start of the first frame to the end of the last.
        const uint64_t from = uint64_t(first) * den * uint64_t(c->sample_rate) / num;
        const uint64_t to = (uint64_t(last) + 1) * den * uint64_t(c->sample_rate) / num;
        std::string out;
        uint64_t index = 0;
        bool draining = false;
        for (bool going = true; going && index < to;) {
            const int r = libav()->avcodec_receive_frame(c, frame);
            if (r == 0) {
                for (int i = 0; i < frame->nb_samples && index < to; ++i, ++index)
                    if (index >= from)
                        for (int ch = 0; ch < count; ++ch) {
                            const int16_t v = sample_of(frame, count, ch, i);
                            out.push_back(char(uint16_t(v) & 0xFF));
                            out.push_back(char(uint16_t(v) >> 8));
                        }
                libav()->av_frame_unref(frame);
            } else if (r != AVERROR(EAGAIN) || draining) {
                going = false;
            } else if (libav()->av_read_frame(f, packet) < 0) {
                draining = true;
                libav()->avcodec_send_packet(c, nullptr);
            } else {
                if (packet->stream_index == stream)
                    libav()->avcodec_send_packet(c, packet);
                libav()->av_packet_unref(packet);
            }
        }
        if (!out.empty() && out.size() < 0xFFFFFFFFu) {
            if ((*samples = static_cast<uint8_t *>(std::malloc(out.size())))) {
                std::memcpy(*samples, out.data(), out.size());
                *size = uint32_t(out.size());
                *channels = uint16_t(count);
                *hertz = uint32_t(c->sample_rate);
                status = AVF_OK;
            } else {
                status = AVF_NO_MEMORY;
            }
        }
    }
    libav()->av_frame_free(&frame);
    libav()->av_packet_free(&packet);
    libav()->avcodec_free_context(&c);
    libav()->avformat_close_input(&f);
    return status;
}

extern "C" void avffree(uint8_t *bitmap)
{
    std::free(bitmap);
}

extern "C" void avfclose(avf_file *file)
{
    if (!file)
        return;
    close_decoder(file->decoder);
    libav()->avformat_close_input(&file->format);
    delete file;
}

int avmci_open_device(const char *path, const char *alias);
int avmci_close_device(const char *alias);

extern "C" int avfrate(avf_file *file, uint32_t *numerator, uint32_t *denominator)
{
    if (!file || !numerator || !denominator)
        return 1;
    AVRational r = file->format->streams[file->stream]->avg_frame_rate;
    if (r.num <= 0 || r.den <= 0)
        r = file->format->streams[file->stream]->r_frame_rate;
    if (r.num <= 0 || r.den <= 0)
        return 1;
    *numerator = uint32_t(r.num);
    *denominator = uint32_t(r.den);
    return 0;
}

extern "C" int avmciopen(const char *path, const char *type, const char *alias)
{
    if (!path || !type || !alias || std::strcmp(type, "AVIVideo") != 0)
        return AVF_NO_FILE;
    return avmci_open_device(path, alias);
}

extern "C" int avmciclose(const char *alias)
{
    return alias ? avmci_close_device(alias) : AVF_NO_FILE;
}
