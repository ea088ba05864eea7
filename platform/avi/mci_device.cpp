// The media control device of AVI video: an open file under its alias plays its frames into
// the window it was given, at the file's frame rate, on a timer of a hidden window of the
// calling thread. Frames are drawn scaled to the destination rectangle. The sound track under
// the frames a play shows goes to the first wave output device as the play starts, unless
// "setaudio off" silenced it; a stop, seek or step stops it. Commands are parsed word by word
// from texts that carry numbers only; file names reach the device through avmciopen alone.
#include "avi.h"
#include "wave.h"

#include "win.h"
#include "win_dc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Pixels lie row after row, so the pixel at x, y is pixels[y * width + x]; in a frame 320 wide, x
// 5 of row 2 is entry 645.
struct Frame {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;   // top-down, 0x00BBGGRR
};

// Owned by the devices() map under its alias. The file and the sound samples are released by
// close_device, not by a destructor, so it has to run before the entry is erased.
struct Device {
    // Also the id of the device's timer on the shared hidden window, and the number carried by the
    // messages it posts.
    uint32_t number = 0;
    std::string path;
    avf_file *file = nullptr;
    // Zero when the file gives no usable frame count; play is then refused, while seek and step
    // lose their upper bound.
    uint32_t length = 0;
    uint32_t position = 0;
    uint32_t interval = 100;   // milliseconds a frame
    int width = 0, height = 0;
    bool playing = false;
    // The last frame of the play, itself included.
    uint32_t play_to = 0;
    win_window *play_notify = nullptr;
    bool signalling = false;
    uint32_t signal_from = 0;
    win_window *signal_window = nullptr;
    win_window *target = nullptr;
    // x, y, width and height in the target; until dest_set, frames are drawn at their own size
    // from 0, 0.
    int dest[4] = {0, 0, 0, 0};
    bool dest_set = false;
    bool audio = true;
    // the wave device playing the sound track, and the samples it holds until it is done
    wv_device *sound = nullptr;
    // Owns the samples avfsound allocated. They must stay in place until the wave device has been
    // reset and closed.
    wv_buffer sound_buffer{};
    std::map<uint32_t, Frame> cache;
};

constexpr const char *kDeviceClass = "avmciDevice";

std::map<std::string, std::unique_ptr<Device>> &devices()
{
    static std::map<std::string, std::unique_ptr<Device>> open;
    return open;
}

std::map<uint32_t, void *> &handles()
{
    static std::map<uint32_t, void *> table;
    return table;
}

win_window *&device_window()
{
    static win_window *window = nullptr;
    return window;
}

// Counts up from 1 and does not go back to the number of a closed device, so a timer message still
// under way for one finds nothing in by_number.
uint32_t next_number()
{
    static uint32_t n = 0;
    return ++n;
}

Device *by_number(uint32_t number)
{
    for (auto &d : devices())
        if (d.second->number == number)
            return d.second.get();
    return nullptr;
}

// Reads little-endian bytes one at a time, so p needs no alignment; the casts come before the
// shifts so that a high top byte does not reach a sign bit.
uint32_t get32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Decodes frame n once and keeps it: playing a short file shows each frame several times
// (seeks, steps, exposes).
const Frame *frame_of(Device *d, uint32_t n)
{
    auto it = d->cache.find(n);
    if (it != d->cache.end())
        return &it->second;
    uint8_t *dib = nullptr;
    uint32_t size = 0;
    if (avfframe(d->file, n, &dib, &size) != AVF_OK)
        return nullptr;
    Frame f;
    const int w = int(get32(dib + 4)), h = int(get32(dib + 8));
    // The low byte of the 16-bit depth is enough, as avfframe delivers only 8 or 24.
    const int bits = dib[14];
    const uint32_t table = bits == 8 ? 1024 : 0;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so
    // 16 bytes with one of padding.
    const uint32_t stride = ((uint32_t(bits) * uint32_t(w) + 31) / 32) * 4;
    if (w <= 0 || h <= 0 || 40 + table + stride * uint32_t(h) > size) {
        avffree(dib);
        return nullptr;
    }
    f.width = w;
    f.height = h;
    f.pixels.resize(size_t(w) * size_t(h));
    const uint8_t *rows = dib + 40 + table;
    for (int y = 0; y < h; ++y) {
        // The bitmap is bottom-up and Frame top-down: y 0 takes the last stored row.
        const uint8_t *row = rows + size_t(h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            // An 8-bit pixel is an index into the 4-byte entries after the header. Both cases
            // yield blue, green, red, which the next line turns round to put red in the low byte.
            const uint8_t *bgr = bits == 8 ? dib + 40 + 4 * row[x] : row + 3 * x;
            f.pixels[size_t(y) * size_t(w) + size_t(x)] = uint32_t(bgr[2]) | uint32_t(bgr[1]) << 8 | uint32_t(bgr[0]) << 16;
        }
    }
    avffree(dib);
    // A long file is not kept whole in memory.
    if (d->cache.size() >= 64)
        d->cache.clear();
    // Stored only after the clearing, so the returned entry survives it and at most 64 frames are
    // held.
    return &(d->cache[n] = std::move(f));
}

void draw_into(Device *d, win_dc *dc)
{
    const Frame *f = frame_of(d, d->position);
    if (!f || !dc)
        return;
    const int dx = d->dest_set ? d->dest[0] : 0, dy = d->dest_set ? d->dest[1] : 0;
    const int dw = d->dest_set ? d->dest[2] : f->width, dh = d->dest_set ? d->dest[3] : f->height;
    if (dw <= 0 || dh <= 0)
        return;
    for (int y = 0; y < dh; ++y) {
        // Nearest source row: 240 rows drawn 480 high map y 479 to 479 * 240 / 480 = 239. As y is
        // below dh, the result stays inside the frame; the 64-bit product can't overflow.
        const int sy = int(int64_t(y) * f->height / dh);
        for (int x = 0; x < dw; ++x) {
            const int sx = int(int64_t(x) * f->width / dw);
            win_dc_set_pixel(dc, dx + x, dy + y, f->pixels[size_t(sy) * size_t(f->width) + size_t(sx)]);
        }
    }
}

void show(Device *d)
{
    // The target belongs to the caller and may be gone by the next tick, so it is checked at each
    // drawing.
    if (!d->target || !win_is_window(d->target))
        return;
    win_dc *dc = win_get_dc(d->target);
    draw_into(d, dc);
    win_release_dc(d->target, dc);
}

void notify(win_window *window, Device *d)
{
    if (window && win_is_window(window))
        win_post(window, AVMCI_NOTIFY, AVMCI_SUCCESSFUL, intptr_t(d->number));
}

void signal(Device *d)
{
    if (d->signalling && d->position >= d->signal_from && d->signal_window && win_is_window(d->signal_window))
        win_post(d->signal_window, AVMCI_SIGNAL, d->number, intptr_t(d->position));
}

// Reset and close come before the free, because the device may still be reading the samples. With
// no device open it just frees the buffer, which start_sound uses on its failure paths; calling it
// twice is harmless.
void stop_sound(Device *d)
{
    if (d->sound) {
        wvoutreset(d->sound);
        wvoutclose(d->sound);
        d->sound = nullptr;
    }
    avffree(d->sound_buffer.data);
    d->sound_buffer = wv_buffer{};
}

// The sound of the frames from the position to the last one played, on the wave device; a
// file without a sound track, or a machine without an output device, plays the pictures alone.
void start_sound(Device *d)
{
    stop_sound(d);
    if (!d->audio || wvoutcount() == 0)
        return;
    wv_format format{};
    format.bits = 16;
    uint8_t *samples = nullptr;
    uint32_t size = 0;
    if (avfsound(d->file, d->position, d->play_to, &format.channels, &format.hertz, &samples, &size) != AVF_OK)
        return;
    // From here stop_sound frees the samples, whichever of the next steps fails.
    d->sound_buffer.data = samples;
    d->sound_buffer.length = size;
    if (wvoutopen(&d->sound, 0, &format) != WV_OK) {
        // Keeps stop_sound from resetting and closing a device that did not open.
        d->sound = nullptr;
        stop_sound(d);
        return;
    }
    if (wvoutwrite(d->sound, &d->sound_buffer) != WV_OK)
        stop_sound(d);
}

// Leaves the sound alone: when a play reaches its last frame, the sound under that frame is still
// to be heard. Callers that want silence call stop_sound too.
void stop_timer(Device *d)
{
    if (device_window())
        win_kill_timer(device_window(), d->number);
    d->playing = false;
}

// One window serves the timers of all devices; wparam tells whose tick it is. A tick for a closed
// or stopped device only kills its timer.
intptr_t device_procedure(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (message != WIN_TIMER)
        return win_default_proc(window, message, wparam, lparam);
    Device *d = by_number(uint32_t(wparam));
    if (!d || !d->playing) {
        win_kill_timer(window, wparam);
        return 0;
    }
    // Steps before drawing: a play from 0 to 3 shows 1, 2 and 3 on three ticks and ends on the
    // third. A play that starts at or past its end draws the current frame once and finishes.
    if (d->position < d->play_to && d->position + 1 < d->length)
        ++d->position;
    show(d);
    signal(d);
    if (d->position >= d->play_to || d->position + 1 >= d->length) {
        // Stopped before the message is posted, so a receiver that asks for the mode is told
        // "stopped".
        stop_timer(d);
        notify(d->play_notify, d);
    }
    return 0;
}

bool ensure_device_window()
{
    if (device_window() && win_is_window(device_window()))
        return true;
    win_register_class(kDeviceClass, device_procedure);
    device_window() = win_create(kDeviceClass, "", 0, 0, 0, 0, 0, nullptr);
    return device_window() != nullptr;
}

void close_device(Device *d)
{
    stop_timer(d);
    stop_sound(d);
    avfclose(d->file);
    d->file = nullptr;
}

// The whole word must be a decimal number: "12x" fails, though value is then already 12. Negative
// numbers pass, so callers check the range.
bool number(const std::string &word, long &value)
{
    if (word.empty())
        return false;
    char *end = nullptr;
    value = std::strtol(word.c_str(), &end, 10);
    return end && *end == '\0';
}

// Cuts the text to fit, NUL included, and answers 0 so that the result can serve as the command's
// status.
int reply_text(char *reply, uint32_t size, const std::string &text)
{
    if (reply && size)
        std::snprintf(reply, size, "%s", text.c_str());
    return 0;
}

} // namespace

extern "C" int avfrate(avf_file *file, uint32_t *numerator, uint32_t *denominator);

// The same object keeps its number until released. Releasing answers the number dropped, or 0 for
// an object that has none.
extern "C" uint32_t avmcihandle(void *object, int release)
{
    static uint32_t last = 0;
    if (!object)
        return 0;
    for (auto it = handles().begin(); it != handles().end(); ++it)
        if (it->second == object) {
            const uint32_t n = it->first;
            if (release)
                handles().erase(it);
            return n;
        }
    if (release)
        return 0;
    handles()[++last] = object;
    return last;
}

// Answers AVF_ codes, unlike avmcisend. The device enters the map only at the end, so a failed
// open leaves the alias free.
int avmci_open_device(const char *path, const char *alias)
{
    if (devices().count(alias))
        return AVF_BUSY;
    auto d = std::make_unique<Device>();
    if (int status = avfopen(path, &d->file))
        return status;
    d->path = path;
    d->number = next_number();
    d->length = avfcount(d->file);
    uint32_t num = 0, den = 0;
    if (avfrate(d->file, &num, &den) == 0 && num && den)
        d->interval = uint32_t(uint64_t(den) * 1000 / num);
    if (!d->interval)
        d->interval = 1;
    if (const char *fast = std::getenv("QUENDAL_MCI_FRAME_MS"))
        d->interval = uint32_t(std::max(1l, std::strtol(fast, nullptr, 10)));
    uint8_t *dib = nullptr;
    uint32_t size = 0;
    // Frame 0 is decoded only for its size, which "where source" reports; if that fails the device
    // still opens, with size 0 by 0.
    if (d->length && avfframe(d->file, 0, &dib, &size) == AVF_OK && size >= 40) {
        d->width = int(get32(dib + 4));
        d->height = int(get32(dib + 8));
    }
    avffree(dib);
    devices()[alias] = std::move(d);
    return AVF_OK;
}

int avmci_close_device(const char *alias)
{
    auto it = devices().find(alias);
    if (it == devices().end())
        return AVF_NO_FILE;
    close_device(it->second.get());
    devices().erase(it);
    return AVF_OK;
}

// The first word is the verb, the second the alias. Most branches set status and meet at the end,
// where the notification is posted; play and close return on their own.
extern "C" int avmcisend(const char *command, char *reply, uint32_t size, win_window *notify_window)
{
    if (reply && size)
        reply[0] = '\0';
    if (!command)
        return AVMCI_UNKNOWN;
    std::istringstream in(command);
    std::vector<std::string> w;
    for (std::string word; in >> word;)
        w.push_back(word);
    if (w.size() < 2)
        return AVMCI_UNKNOWN;
    auto it = devices().find(w[1]);
    if (it == devices().end())
        return AVMCI_NO_ALIAS;
    Device *d = it->second.get();
    const std::string &verb = w[0];
    // Taken off first, so that the word counts tested below are those of the bare command.
    const bool wants_notify = w.back() == "notify";
    if (wants_notify)
        w.pop_back();
    // Filled by number() inside the branch conditions: a word that is no number there matches no
    // branch and ends as AVMCI_UNKNOWN. Only put and play answer AVMCI_BAD_ARGUMENT for it.
    long v = 0;
    int status = 0;
    if (verb == "status" && w.size() >= 3) {
        const std::string what = w[2] + (w.size() > 3 ? " " + w[3] : "");
        if (what == "length")
            status = reply_text(reply, size, std::to_string(d->length));
        else if (what == "position")
            status = reply_text(reply, size, std::to_string(d->position));
        else if (what == "start position")
            status = reply_text(reply, size, "0");
        else if (what == "palette handle")
            status = reply_text(reply, size, "0");
        else if (what == "mode")
            status = reply_text(reply, size, d->playing ? "playing" : "stopped");
        else
            status = AVMCI_BAD_ARGUMENT;
    } else if (verb == "where" && w.size() == 3 && w[2] == "source") {
        status = reply_text(reply, size, "0  0 " + std::to_string(d->width) + " " + std::to_string(d->height));
    } else if (verb == "window" && w.size() == 4 && w[2] == "handle" && number(w[3], v)) {
        // Looked up with count first, since indexing an unknown number would add an entry to the
        // table.
        void *target = handles().count(uint32_t(v)) ? handles()[uint32_t(v)] : nullptr;
        if (!target || !win_is_window(static_cast<win_window *>(target)))
            status = AVMCI_BAD_ARGUMENT;
        else
            d->target = static_cast<win_window *>(target);
    } else if (verb == "put" && w.size() == 8 && w[2] == "destination" && w[3] == "at") {
        // Collected apart, so that one bad number leaves the old destination whole.
        long r[4];
        for (int i = 0; i < 4 && status == 0; ++i)
            if (!number(w[4 + i], r[i]) || r[i] < 0 || r[i] > 32767)
                status = AVMCI_BAD_ARGUMENT;
        if (status == 0) {
            for (int i = 0; i < 4; ++i)
                d->dest[i] = int(r[i]);
            d->dest_set = true;
        }
    } else if (verb == "play") {
        // With a length of 0 this is -1, which the range check below refuses.
        long to = long(d->length) - 1;
        if (w.size() == 4 && w[2] == "to" && !number(w[3], to))
            return AVMCI_BAD_ARGUMENT;
        if (to < 0 || uint32_t(to) >= d->length || !ensure_device_window())
            return AVMCI_BAD_ARGUMENT;
        d->play_to = uint32_t(to);
        // Replaces the window of an earlier play, which then gets no message for it.
        d->play_notify = wants_notify ? notify_window : nullptr;
        d->playing = true;
        // The sound is decoded before the timer is set, so that the time this takes does not eat
        // into the first frame's interval.
        start_sound(d);
        win_set_timer(device_window(), d->number, d->interval);
        // The notification is left to the tick that shows the last frame.
        return 0;
    } else if (verb == "stop") {
        // The position stays, so a later play goes on from here; the stopped play posts no
        // notification.
        stop_timer(d);
        stop_sound(d);
    } else if (verb == "seek" && w.size() == 4 && w[2] == "to" && number(w[3], v)) {
        // Playing stops even when the position turns out to be refused.
        stop_timer(d);
        stop_sound(d);
        if (v < 0 || (d->length && uint32_t(v) >= d->length))
            status = AVMCI_BAD_ARGUMENT;
        else {
            d->position = uint32_t(v);
            show(d);
        }
    } else if (verb == "step" && w.size() == 4 && w[2] == "by" && number(w[3], v)) {
        stop_timer(d);
        stop_sound(d);
        // Clamped where seek refuses: at position 8 of 10 frames, a step by 5 gives 13 and lands
        // on 9, a step by -20 lands on 0.
        long p = long(d->position) + v;
        if (p < 0)
            p = 0;
        if (d->length && p >= long(d->length))
            p = long(d->length) - 1;
        d->position = uint32_t(p);
        show(d);
    } else if (verb == "signal" && w.size() == 8 && w[2] == "at" && number(w[3], v) && w[4] == "every" &&
               w[6] == "return" && w[7] == "position") {
        d->signalling = true;
        d->signal_from = uint32_t(v < 0 ? 0 : v);
        d->signal_window = notify_window;
    } else if (verb == "setaudio" && w.size() == 3 && (w[2] == "on" || w[2] == "off")) {
        d->audio = w[2] == "on";
        // the sound follows the choice at once, from the frame showing on
        if (!d->audio)
            stop_sound(d);
        else if (d->playing)
            start_sound(d);
    } else if (verb == "realize" && w.size() == 3 && (w[2] == "normal" || w[2] == "background")) {
        // Frames are true colour: there is no palette to realise.
    } else if (verb == "update" && w.size() == 4 && w[2] == "hdc" && number(w[3], v)) {
        void *dc = handles().count(uint32_t(v)) ? handles()[uint32_t(v)] : nullptr;
        if (!dc)
            status = AVMCI_BAD_ARGUMENT;
        else
            draw_into(d, static_cast<win_dc *>(dc));
    } else if (verb == "close" && w.size() == 2) {
        // Destroys the device, so d and it must not be used afterwards; hence the return, which
        // also skips the notification.
        avmci_close_device(w[1].c_str());
        return 0;
    } else {
        return AVMCI_UNKNOWN;
    }
    if (status == 0 && wants_notify)
        notify(notify_window, d);
    return status;
}
