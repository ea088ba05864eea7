// AVI files through libavformat: the container must be AVI and hold a video stream; a frame
// is decoded by counting decoded frames from the start (the files the suite plays are short)
// and laid out as the bitmap the system's frame getter returns.
#include "avi.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

struct avf_file {
    std::string path;
    AVFormatContext *format;
    int stream;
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
    const AVInputFormat *avi = av_find_input_format("avi");
    if (!path || !avi || avformat_open_input(&f, path, avi, nullptr) != 0)
        return AVF_NO_FILE;
    if (avformat_find_stream_info(f, nullptr) < 0) {
        avformat_close_input(&f);
        return AVF_NO_FILE;
    }
    int s = av_find_best_stream(f, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (s < 0) {
        avformat_close_input(&f);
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
        SwsContext *sws = sws_getContext(w, h, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_BGR24, SWS_POINT,
                                         nullptr, nullptr, nullptr);
        if (!sws) {
            std::free(b);
            return AVF_NO_FRAME;
        }
        // Bottom-up rows: start at the last row and step backwards.
        uint8_t *dst[4] = {pixels + size_t(h - 1) * stride, nullptr, nullptr, nullptr};
        int dst_stride[4] = {-int(stride), 0, 0, 0};
        sws_scale(sws, frame->data, frame->linesize, 0, h, dst, dst_stride);
        sws_freeContext(sws);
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
        avformat_close_input(&f);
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

extern "C" int avfframe(avf_file *file, uint32_t n, uint8_t **bitmap, uint32_t *size)
{
    if (!file || !bitmap || !size)
        return AVF_NO_FRAME;
    *bitmap = nullptr;
    *size = 0;
    // Every frame is taken from a fresh open: the demuxer hands a palette to the first packet
    // it delivers, and a seek back to the start would lose it.
    AVFormatContext *format = nullptr;
    int stream = 0;
    if (open_avi(file->path.c_str(), &format, &stream) != AVF_OK)
        return AVF_NO_FRAME;
    AVStream *st = format->streams[stream];
    const AVCodec *codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        return AVF_NO_FRAME;
    AVCodecContext *c = avcodec_alloc_context3(codec);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    int status = AVF_NO_FRAME;
    if (c && packet && frame && avcodec_parameters_to_context(c, st->codecpar) >= 0 &&
        avcodec_open2(c, codec, nullptr) == 0) {
        uint32_t seen = 0;
        bool done = false, draining = false;
        while (!done) {
            if (!draining) {
                int r = av_read_frame(format, packet);
                if (r < 0) {
                    draining = true;
                    avcodec_send_packet(c, nullptr);
                } else {
                    if (packet->stream_index == stream)
                        avcodec_send_packet(c, packet);
                    av_packet_unref(packet);
                }
            }
            for (;;) {
                int r = avcodec_receive_frame(c, frame);
                if (r == AVERROR(EAGAIN))
                    break;
                if (r < 0) {
                    done = true;
                    break;
                }
                if (seen++ == n) {
                    status = to_bitmap(frame, bitmap, size);
                    done = true;
                    break;
                }
                av_frame_unref(frame);
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&c);
    avformat_close_input(&format);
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
    avformat_close_input(&file->format);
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
