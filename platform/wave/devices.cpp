// The wave devices. Where ALSA's default playback device opens and no test describes the
// devices, the one output device plays through it; otherwise the devices are simulated.
// Simulated buffers complete by the clock (at once, or at a multiple of real time); an output
// device appends what it is given to a WAV file of its open, whose header is made right at
// close; an input device records the byte ramp 0, 1, 2, ... in the device's format. Sound runs
// on the toolkit's one event thread, so the state needs no lock.
#include "wave.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

struct wv_device {
    bool output;
    uint32_t number;
    wv_format format;
    std::deque<wv_buffer *> queue; // waiting or in progress, in order
    bool started;                  // input: recording
    std::chrono::steady_clock::time_point since;
    double consumed;               // bytes of the queue's head already played or recorded
    uint32_t position;
    uint32_t ramp;
    std::FILE *log;
    uint32_t logged;
    snd_pcm_t *pcm;   // the sound device played to, or none for a simulated one
    uint64_t written; // bytes handed to it since the open or the last reset
};

namespace {

std::string g_log_folder;

// Without a description from a test, the devices play in real time (QUENDAL_WAVE_SPEED times
// it when set) and log to QUENDAL_WAVE_LOG when that names a folder.
wv_sim_config default_config()
{
    wv_sim_config c{};
    const char *speed = std::getenv("QUENDAL_WAVE_SPEED");
    c.speed = speed ? uint32_t(std::strtoul(speed, nullptr, 10)) : 1;
    c.log_folder = std::getenv("QUENDAL_WAVE_LOG");
    c.output_count = 1;
    std::strcpy(c.outputs[0].name, "Simulated Wave Out");
    c.outputs[0].formats = WV_ALL_FORMATS;
    c.input_count = 1;
    std::strcpy(c.inputs[0].name, "Simulated Wave In");
    c.inputs[0].formats = WV_ALL_FORMATS;
    return c;
}

// The configuration kept: the log folder is copied, since the caller's text may not last.
wv_sim_config kept(const wv_sim_config &config)
{
    wv_sim_config c = config;
    g_log_folder = c.log_folder ? c.log_folder : "";
    c.log_folder = nullptr;
    if (c.output_count > 4)
        c.output_count = 4;
    if (c.input_count > 4)
        c.input_count = 4;
    return c;
}

wv_sim_config g_config = kept(default_config());
uint32_t g_volume[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
bool g_open[2][4];
uint32_t g_log_count;
uint32_t g_writes;
bool g_described; // a test has described the simulated devices

// ALSA's calls, taken from its library when sound is first asked for: most programs that link
// the devices (the runner among them) never play, and loading the library at every start cost
// them its mapping and relocation. A machine without the library has no sound device.
#define WV_ALSA_CALLS(X)                                                                                               \
    X(snd_lib_error_set_handler)                                                                                       \
    X(snd_pcm_open)                                                                                                    \
    X(snd_pcm_set_params)                                                                                              \
    X(snd_pcm_close)                                                                                                   \
    X(snd_pcm_writei)                                                                                                  \
    X(snd_pcm_recover)                                                                                                 \
    X(snd_pcm_delay)                                                                                                   \
    X(snd_pcm_nonblock)                                                                                                \
    X(snd_pcm_drain)                                                                                                   \
    X(snd_pcm_drop)                                                                                                    \
    X(snd_pcm_prepare)

struct alsa_calls {
#define WV_ALSA_POINTER(name) decltype(&::name) name = nullptr;
    WV_ALSA_CALLS(WV_ALSA_POINTER)
#undef WV_ALSA_POINTER
};

alsa_calls g_alsa;

// Loads the library once for the process; its names are seen only through this handle.
bool alsa_loaded()
{
    static const bool loaded = [] {
        void *library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return false;
#define WV_ALSA_FIND(name)                                                                                             \
    if (!(g_alsa.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name))))                                   \
        return false;
        WV_ALSA_CALLS(WV_ALSA_FIND)
#undef WV_ALSA_FIND
        return true;
    }();
    return loaded;
}

// A machine without sound has ALSA say so on the terminal at every probe; the answer is enough.
void quiet(const char *, int, const char *, int, const char *, ...) {}

snd_pcm_t *open_sound(const wv_format *format)
{
    if (!alsa_loaded())
        return nullptr;
    g_alsa.snd_lib_error_set_handler(quiet);
    snd_pcm_t *pcm = nullptr;
    if (g_alsa.snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return nullptr;
    if (format && g_alsa.snd_pcm_set_params(pcm, format->bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE,
                                    SND_PCM_ACCESS_RW_INTERLEAVED, format->channels, format->hertz, 1,
                                    500000) < 0) {
        g_alsa.snd_pcm_close(pcm);
        return nullptr;
    }
    return pcm;
}

// Whether the output device is the machine's sound device: asked once, when the devices are
// first used, unless a test describes them or names the folder of the simulated logs.
bool sound_device()
{
    static int answer = -1;
    if (answer < 0) {
        answer = 0;
        if (!g_described && !std::getenv("QUENDAL_WAVE_LOG")) {
            if (snd_pcm_t *pcm = open_sound(nullptr)) {
                g_alsa.snd_pcm_close(pcm);
                answer = 1;
            }
        }
    }
    return answer == 1 && !g_described;
}

// Hands the device what it takes now of the buffers waiting, in order; a buffer is done when
// the device holds all of it.
void feed(wv_device *d)
{
    const uint32_t frame = d->format.channels * d->format.bits / 8u;
    while (!d->queue.empty()) {
        wv_buffer *b = d->queue.front();
        const uint32_t from = uint32_t(d->consumed);
        // A tail shorter than a frame is no sound: the buffer is done without it.
        if (const snd_pcm_uframes_t frames = (b->length - from) / frame) {
            const snd_pcm_sframes_t n = g_alsa.snd_pcm_writei(d->pcm, b->data + from, frames);
            if (n == -EPIPE || n == -ESTRPIPE) {
                if (g_alsa.snd_pcm_recover(d->pcm, int(n), 1) < 0)
                    return;
                continue;
            }
            if (n <= 0)
                return;
            d->consumed += double(n) * frame;
            d->written += uint64_t(n) * frame;
            if (uint32_t(d->consumed) + frame <= b->length)
                continue;
        }
        b->done = 1;
        d->queue.pop_front();
        d->consumed = 0;
    }
}

// Bytes heard: those handed over less those the device still holds.
uint32_t heard(wv_device *d)
{
    snd_pcm_sframes_t delay = 0;
    if (g_alsa.snd_pcm_delay(d->pcm, &delay) < 0 || delay < 0)
        delay = 0;
    const uint64_t held = uint64_t(delay) * d->format.channels * d->format.bits / 8u;
    return uint32_t(d->written > held ? d->written - held : 0);
}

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

void write_log_header(wv_device *d)
{
    uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0};
    const uint32_t align = d->format.channels * d->format.bits / 8u;
    put32(h + 4, 36 + d->logged);
    put16(h + 22, d->format.channels);
    put32(h + 24, d->format.hertz);
    put32(h + 28, d->format.hertz * align);
    put16(h + 32, align);
    put16(h + 34, d->format.bits);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, d->logged);
    std::fseek(d->log, 0, SEEK_SET);
    std::fwrite(h, 1, 44, d->log);
    std::fseek(d->log, 0, SEEK_END);
}

bool valid(const wv_format *f)
{
    return f && (f->channels == 1 || f->channels == 2) && (f->bits == 8 || f->bits == 16) && f->hertz >= 1000 &&
           f->hertz <= 192000;
}

// Whether the device's standard formats hold this one (only the three standard rates).
bool supported(const wv_caps &caps, const wv_format *f)
{
    int group = f->hertz == 11025 ? 0 : f->hertz == 22050 ? 1 : f->hertz == 44100 ? 2 : -1;
    if (group < 0)
        return false;
    int bit = (f->channels == 2 ? 1 : 0) + (f->bits == 16 ? 2 : 0);
    return caps.formats & (1u << (4 * group + bit));
}

// Moves the clock on: buffers at the head complete as their bytes' time has passed.
void advance(wv_device *d)
{
    if (d->pcm) {
        feed(d);
        return;
    }
    if (!d->output && !d->started)
        return;
    const double rate = double(d->format.hertz) * d->format.channels * d->format.bits / 8.0;
    const auto now = std::chrono::steady_clock::now();
    double budget;
    if (g_config.speed == 0) {
        budget = 1e18;
    } else {
        budget = std::chrono::duration<double>(now - d->since).count() * rate * g_config.speed;
    }
    d->since = now;
    if (d->output && g_config.output_stops_at)
        budget = std::min(budget, double(g_config.output_stops_at) - double(d->position));
    while (!d->queue.empty() && budget > 0) {
        wv_buffer *b = d->queue.front();
        uint32_t total = d->output ? b->length : b->length;
        double left = total - d->consumed;
        double take = left < budget ? left : budget;
        if (!d->output) {
            uint32_t from = uint32_t(d->consumed), to = uint32_t(d->consumed + take);
            for (uint32_t i = from; i < to; ++i)
                b->data[i] = uint8_t(d->ramp++);
            b->recorded = to;
        }
        d->consumed += take;
        budget -= take;
        d->position = uint32_t(d->position + take);
        if (d->consumed >= total) {
            b->done = 1;
            d->queue.pop_front();
            d->consumed = 0;
        }
    }
}

// The machine's sound device stands in the first output's place.
const wv_caps &output_caps(uint32_t device)
{
    static const wv_caps sound = {"ALSA default", WV_ALL_FORMATS};
    return device == 0 && sound_device() ? sound : g_config.outputs[device];
}

int open(wv_device **out, bool output, uint32_t number, const wv_format *format)
{
    const uint32_t count = output ? wvoutcount() : g_config.input_count;
    if (!out || number >= count)
        return WV_BAD_DEVICE;
    if (!valid(format) || !supported(output ? output_caps(number) : g_config.inputs[number], format))
        return WV_BAD_FORMAT;
    if (g_open[output][number])
        return WV_ALLOCATED;
    snd_pcm_t *pcm = nullptr;
    if (output && number == 0 && sound_device() && !(pcm = open_sound(format)))
        return WV_BAD_FORMAT;
    auto *d = new wv_device{};
    d->output = output;
    d->number = number;
    d->format = *format;
    d->pcm = pcm;
    d->since = std::chrono::steady_clock::now();
    g_open[output][number] = true;
    *out = d;
    return WV_OK;
}

int close(wv_device *d)
{
    if (!d)
        return WV_BAD_DEVICE;
    if (!d->queue.empty())
        return WV_FAILED; // still playing or recording: reset first
    if (d->log) {
        write_log_header(d);
        std::fclose(d->log);
    }
    // What the device holds is still played out before it is let go.
    if (d->pcm) {
        g_alsa.snd_pcm_nonblock(d->pcm, 0);
        g_alsa.snd_pcm_drain(d->pcm);
        g_alsa.snd_pcm_close(d->pcm);
    }
    g_open[d->output][d->number] = false;
    delete d;
    return WV_OK;
}

void reset(wv_device *d)
{
    if (d->pcm) {
        g_alsa.snd_pcm_drop(d->pcm);
        g_alsa.snd_pcm_prepare(d->pcm);
        d->written = 0;
    }
    for (wv_buffer *b : d->queue)
        b->done = 1;
    d->queue.clear();
    d->consumed = 0;
    d->started = false;
}

} // namespace

extern "C" uint32_t wvoutcount(void)
{
    return sound_device() ? std::max<uint32_t>(g_config.output_count, 1) : g_config.output_count;
}

extern "C" uint32_t wvincount(void)
{
    return g_config.input_count;
}

extern "C" int wvoutcaps(uint32_t device, wv_caps *caps)
{
    if (device >= wvoutcount() || !caps)
        return WV_BAD_DEVICE;
    *caps = output_caps(device);
    return WV_OK;
}

extern "C" int wvincaps(uint32_t device, wv_caps *caps)
{
    if (device >= g_config.input_count || !caps)
        return WV_BAD_DEVICE;
    *caps = g_config.inputs[device];
    return WV_OK;
}

extern "C" int wvoutgetvol(uint32_t device, uint32_t *volume)
{
    if (device >= g_config.output_count || !volume)
        return WV_BAD_DEVICE;
    *volume = g_volume[device];
    return WV_OK;
}

extern "C" int wvoutsetvol(uint32_t device, uint32_t volume)
{
    if (device >= g_config.output_count)
        return WV_BAD_DEVICE;
    g_volume[device] = volume;
    return WV_OK;
}

extern "C" int wvoutopen(wv_device **device, uint32_t number, const wv_format *format)
{
    return open(device, true, number, format);
}

extern "C" int wvoutwrite(wv_device *d, wv_buffer *b)
{
    if (!d || !d->output || !b || !b->data)
        return WV_BAD_DEVICE;
    if (g_config.fail_write_after && g_writes >= g_config.fail_write_after)
        return WV_FAILED;
    ++g_writes;
    advance(d);
    if (d->queue.empty())
        d->since = std::chrono::steady_clock::now();
    b->done = 0;
    // The log of an open starts with its first buffer: an open that plays nothing (a test
    // whether the device is free) leaves none.
    if (!d->log && !g_log_folder.empty() && !sound_device()) {
        std::string path = g_log_folder + "/play-" + std::to_string(++g_log_count) + ".wav";
        d->log = std::fopen(path.c_str(), "w+b");
        if (d->log)
            write_log_header(d);
    }
    if (d->log && std::fwrite(b->data, 1, b->length, d->log) == b->length)
        d->logged += b->length;
    d->queue.push_back(b);
    advance(d);
    return WV_OK;
}

extern "C" int wvoutpos(wv_device *d, uint32_t *bytes)
{
    if (!d || !bytes)
        return WV_BAD_DEVICE;
    advance(d);
    if (d->pcm) {
        *bytes = heard(d);
        return WV_OK;
    }
    *bytes = d->position;
    return WV_OK;
}

extern "C" int wvoutreset(wv_device *d)
{
    if (!d)
        return WV_BAD_DEVICE;
    reset(d);
    d->position = 0;
    return WV_OK;
}

extern "C" int wvoutclose(wv_device *d)
{
    return close(d);
}

extern "C" int wvinopen(wv_device **device, uint32_t number, const wv_format *format)
{
    return open(device, false, number, format);
}

extern "C" int wvinadd(wv_device *d, wv_buffer *b)
{
    if (!d || d->output || !b || !b->data)
        return WV_BAD_DEVICE;
    b->done = 0;
    b->recorded = 0;
    d->queue.push_back(b);
    return WV_OK;
}

extern "C" int wvinstart(wv_device *d)
{
    if (!d || d->output)
        return WV_BAD_DEVICE;
    d->started = true;
    d->since = std::chrono::steady_clock::now();
    return WV_OK;
}

extern "C" int wvinstop(wv_device *d)
{
    if (!d || d->output)
        return WV_BAD_DEVICE;
    advance(d);
    d->started = false;
    // The buffer being filled comes back with what it holds.
    if (!d->queue.empty() && d->consumed > 0) {
        d->queue.front()->done = 1;
        d->queue.pop_front();
        d->consumed = 0;
    }
    return WV_OK;
}

extern "C" int wvinreset(wv_device *d)
{
    if (!d)
        return WV_BAD_DEVICE;
    reset(d);
    return WV_OK;
}

extern "C" int wvinclose(wv_device *d)
{
    return close(d);
}

extern "C" int wvdone(wv_device *d, wv_buffer *b)
{
    if (d)
        advance(d);
    return b && b->done ? 1 : 0;
}

extern "C" void wvsimset(const wv_sim_config *config)
{
    g_described = config != nullptr;
    g_config = kept(config ? *config : default_config());
    for (uint32_t &v : g_volume)
        v = 0xFFFFFFFFu;
    g_log_count = 0;
    g_writes = 0;
}
