// Message files: the numbered texts of one product facility, kept as UTF-8 text in
// <dir>/<product>/<facility>.msg and handed out in the character set of the handle the
// file was opened with. The reader is strict: a file with a bad line gives no texts, so a
// broken file shows at once instead of as a few missing messages.
#include "internal.h"
#include "message_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <tuple>
#include <utility>
#include <vector>

namespace langsupport {

static bool blank(char c)
{
    return c == ' ' || c == '\t';
}

static int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Past a file's bytes its copy holds line ends, enough for a look of sixteen bytes that starts
// at the last one.
constexpr size_t kEndPad = 16;

// The place of the first byte at or after `at` that ends a plain run of a text: a line end, a
// backslash, a NUL or a byte outside ASCII. Sixteen bytes at a time; the bytes end in kEndPad
// line ends.
static size_t plain_run_end(const char *bytes, size_t at)
{
    using lanes = signed char __attribute__((vector_size(16)));
    for (;; at += 16) {
        lanes sixteen;
        std::memcpy(&sixteen, bytes + at, 16);
        const lanes stops = (sixteen == '\n') | (sixteen == '\\') | (sixteen <= 0);
        uint64_t low, high;
        std::memcpy(&low, &stops, 8);
        std::memcpy(&high, reinterpret_cast<const char *>(&stops) + 8, 8);
        if (low != 0)
            return at + size_t(__builtin_ctzll(low)) / 8;
        if (high != 0)
            return at + 8 + size_t(__builtin_ctzll(high)) / 8;
    }
}

// Whether bytes[start, end) is UTF-8 (it holds no NUL).
static bool utf8_text(const char *text, size_t start, size_t end)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    for (size_t at = start; at < end;) {
        if (bytes[at] < 0x80) {
            ++at;
            continue;
        }
        uint32_t value;
        const size_t n = utf8_decode(bytes + at, end - at, &value);
        if (n == 0)
            return false;
        at += n;
    }
    return true;
}

// The text of the line whose bytes from `at` follow its comma and blanks, resolved where it
// stands: an escape is longer than its byte, so the text never overtakes its line, and the NUL
// after it takes at most the line end's place. Returns the text's end, or npos when the line
// is not in the format; `at` is left at the line end, and `high` set when the text has a byte
// outside ASCII.
static size_t resolve_text(char *bytes, size_t &at, bool &high)
{
    const size_t start = at;
    size_t out = at;
    for (;;) {
        const size_t stop = plain_run_end(bytes, at);
        if (out != at)
            std::memmove(bytes + out, bytes + at, stop - at);
        out += stop - at;
        at = stop;
        const char c = bytes[at];
        if (c == '\n')
            break;
        if (c == '\0')
            return std::string_view::npos;
        if (c != '\\') {
            high = true;
            bytes[out++] = bytes[at++];
            continue;
        }
        switch (bytes[at + 1]) {
        case '\\': bytes[out++] = '\\'; break;
        case 'n': bytes[out++] = '\n'; break;
        case 't': bytes[out++] = '\t'; break;
        case 'r': bytes[out++] = '\r'; break;
        case 'x': {
            const int top = hex_value(bytes[at + 2]);
            const int low = top >= 0 ? hex_value(bytes[at + 3]) : -1;
            if (low < 0 || (top == 0 && low == 0))
                return std::string_view::npos;
            bytes[out++] = static_cast<char>(top * 16 + low);
            high |= top >= 8;
            at += 2;
            break;
        }
        default:
            return std::string_view::npos;
        }
        at += 2;
    }
    // A CR before the line end is the line end's; an escaped one ("\r") is the text's.
    if (at > start && bytes[at - 1] == '\r')
        --out;
    bytes[out] = '\0';
    return out;
}

void message_texts::make_slots(size_t count)
{
    size_t length = 64;
    while (length < 2 * count)
        length *= 2;
    slots_ = std::vector<uint32_t>(length);
    for (size_t i = 0; i < numbers.size(); ++i) {
        size_t at = slot_of(numbers[i]);
        while (slots_[at] != 0)
            at = (at + 1) & (slots_.size() - 1);
        slots_[at] = uint32_t(i + 1);
    }
}

void message_texts::reserve(size_t count)
{
    numbers.reserve(count);
    spans.reserve(count);
    if (2 * count > slots_.size())
        make_slots(count);
}

size_t message_texts::find(uint32_t number) const
{
    if (slots_.empty())
        return npos;
    for (size_t at = slot_of(number); slots_[at] != 0; at = (at + 1) & (slots_.size() - 1))
        if (numbers[slots_[at] - 1] == number)
            return slots_[at] - 1;
    return npos;
}

// read_messages over a file's `end` bytes held in `copy`, kEndPad line ends after them: the
// texts are read where they stand, in the file's order.
static size_t read_held_messages(std::string &&copy, size_t end, message_texts &texts)
{
    message_texts read;
    read.bytes = std::move(copy);
    char *bytes = read.bytes.data();
    // About one text for every forty bytes; more only grow the arrays.
    read.reserve(end / 32 + 1);
    bool high = false;
    size_t line_number = 0, bad = 0;
    for (size_t at = 0; at < end; ++at) {
        ++line_number;
        while (blank(bytes[at]))
            ++at;
        const char first = bytes[at];
        if (first == '#') {
            at = static_cast<const char *>(std::memchr(bytes + at, '\n', end + 1 - at)) - bytes;
            continue;
        }
        if (first == '\n' || (first == '\r' && bytes[at + 1] == '\n')) {
            at += first == '\r';
            continue;
        }
        uint64_t number = 0;
        const size_t digits_start = at;
        for (unsigned d; (d = unsigned(static_cast<unsigned char>(bytes[at])) - unsigned('0')) < 10 && number <= UINT32_MAX; ++at)
            number = number * 10 + d;
        while (blank(bytes[at]))
            ++at;
        if (at == digits_start || number > UINT32_MAX || bytes[at] != ',') {
            bad = line_number;
            break;
        }
        ++at;
        while (blank(bytes[at]))
            ++at;
        const size_t start = at;
        bool text_high = false;
        const size_t text_end = resolve_text(bytes, at, text_high);
        if (text_end == std::string_view::npos || (text_high && !utf8_text(bytes, start, text_end))) {
            bad = line_number;
            break;
        }
        // A number given again makes its later line bad.
        if (!read.add_span(static_cast<uint32_t>(number), {start, text_end - start})) {
            bad = line_number;
            break;
        }
        high |= text_high;
    }
    read.ascii = !high;
    texts = std::move(read);
    return bad;
}

size_t read_messages(std::string_view data, message_texts &texts)
{
    std::string copy;
    copy.reserve(data.size() + kEndPad);
    copy.assign(data);
    copy.append(kEndPad, '\n');
    return read_held_messages(std::move(copy), data.size(), texts);
}

// Product and facility names become parts of a path, so they are plain names only.
static bool plain_name(const char *name)
{
    if (!name || !*name)
        return false;
    size_t length = 0;
    for (const char *p = name; *p; ++p, ++length) {
        char c = *p;
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    }
    return length <= 64;
}

// Message files larger than this are taken as damaged rather than read into memory.
constexpr off_t kLargestFile = 16 << 20;

using texts_map = message_texts;

// What a message file's stat told when it was opened: a file read before is read again
// only when one of these has changed.
struct file_stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    time_t seconds = 0;
    long nanoseconds = 0;
    bool operator==(const file_stamp &) const = default;
};

// The texts of the message files read so far, in each character set they were read for,
// kept for the process: a program that opens a file again (each job of a background
// server, each language session) takes them instead of reading the file again.
struct kept_texts {
    std::mutex lock;
    std::map<std::tuple<std::string, uint16_t, uint16_t, uint16_t>, std::pair<file_stamp, std::shared_ptr<const texts_map>>>
        files;
};

kept_texts &kept()
{
    // Never destroyed: a program may still read a message while its statics are torn down.
    static kept_texts *texts = new kept_texts;
    return *texts;
}

} // namespace langsupport

using namespace langsupport;

struct ls_msgfile {
    std::string path;
    ls_handle handle;
    ls_env *env;
    int error = LS_MSG_OK;
    bool loaded = false;
    file_stamp stamp;
    std::shared_ptr<const texts_map> texts;
};

extern "C" ls_msgfile *ls_msg_open_at(const char *dir, const char *product, const char *facility,
                                      const ls_handle *handle, ls_env *env, int *status, size_t *size)
{
    int ignored;
    if (!status)
        status = &ignored;
    if (!dir || !*dir || !plain_name(product) || !plain_name(facility) || !valid_env(env) || !handle_set(handle)) {
        *status = LS_MSG_BAD_ARGUMENT;
        return nullptr;
    }
    std::string path = std::string(dir) + "/" + product + "/" + facility + ".msg";
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        *status = LS_MSG_NOT_FOUND;
        return nullptr;
    }
    auto *file = new (std::nothrow) ls_msgfile;
    if (!file) {
        *status = LS_MSG_NO_MEMORY;
        return nullptr;
    }
    file->path = std::move(path);
    file->handle = *handle;
    file->env = env;
    file->stamp = {info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
    if (size)
        *size = static_cast<size_t>(info.st_size);
    *status = LS_MSG_OK;
    return file;
}

extern "C" ls_msgfile *ls_msg_open(const char *product, const char *facility, const ls_handle *handle, ls_env *env,
                                   int *status, size_t *size)
{
    char dir[PATH_MAX];
    const size_t length = ls_msg_dir(dir, sizeof dir);
    if (length == 0 || length >= sizeof dir) {
        if (status)
            *status = LS_MSG_NOT_FOUND;
        return nullptr;
    }
    return ls_msg_open_at(dir, product, facility, handle, env, status, size);
}

// A message file's bytes, whole, read straight into the string its texts are then resolved in
// (kEndPad line ends after them, as the reader wants), not mapped and copied from the mapping.
// LS_MSG_OK with `*size` the bytes read, or why they cannot be had.
static int read_whole(const std::string &path, std::string *bytes, size_t *size)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return LS_MSG_NOT_FOUND;
    struct stat info;
    int status = LS_MSG_OK;
    if (::fstat(fd, &info) != 0)
        status = LS_MSG_NOT_FOUND;
    else if (info.st_size < 0 || info.st_size > kLargestFile)
        status = LS_MSG_BAD_FILE;
    size_t got = 0;
    if (status == LS_MSG_OK) {
        const size_t wanted = static_cast<size_t>(info.st_size);
        try {
            bytes->resize(wanted + kEndPad);
        } catch (const std::bad_alloc &) {
            status = LS_MSG_NO_MEMORY;
        }
        // A file cut short while it is read is read as far as it goes.
        while (status == LS_MSG_OK && got < wanted) {
            const ssize_t n = ::read(fd, bytes->data() + got, wanted - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                status = LS_MSG_NOT_FOUND;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    if (status != LS_MSG_OK)
        return status;
    bytes->resize(got);
    bytes->append(kEndPad, '\n');
    *size = got;
    return LS_MSG_OK;
}

static int read_file(ls_msgfile *file)
{
    std::string bytes;
    size_t size = 0;
    if (const int status = read_whole(file->path, &bytes, &size); status != LS_MSG_OK)
        return status;
    auto table = std::make_shared<texts_map>();
    if (read_held_messages(std::move(bytes), size, *table) != 0)
        return LS_MSG_BAD_FILE;
    const ls_handle *utf8 = ls_handle_of_charset(871, file->env);
    const int ratio = ls_conversion_ratio(&file->handle, utf8, file->env);
    if (ratio == 0)
        return LS_MSG_BAD_ARGUMENT;
    // A text of plain ASCII reads the same in every set built on ASCII (and so does a file
    // of such texts alone).
    const bool ascii_based = ls_is_ascii_based(&file->handle, file->env) != 0;
    auto plain_ascii = [](std::string_view text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    if (!(ascii_based && table->ascii)) {
        auto converted = std::make_shared<texts_map>();
        converted->reserve(table->size());
        for (size_t i = 0; i < table->size(); ++i) {
            const std::string_view text = table->text(i);
            if (text.empty() || (ascii_based && plain_ascii(text))) {
                converted->add(table->numbers[i], text);
                continue;
            }
            std::string in_set(text.size() * static_cast<size_t>(ratio), '\0');
            size_t n = ls_convert(in_set.data(), &file->handle, in_set.size(), text.data(), utf8, text.size(),
                                  file->env);
            if (n == 0)
                return LS_MSG_BAD_FILE;
            converted->add(table->numbers[i], std::string_view(in_set.data(), n));
        }
        table = std::move(converted);
    }
    file->texts = std::move(table);
    return LS_MSG_OK;
}

static int load(ls_msgfile *file)
{
    const auto key = std::make_tuple(file->path, file->handle.language, file->handle.territory, file->handle.charset);
    kept_texts &k = kept();
    {
        std::lock_guard<std::mutex> hold(k.lock);
        if (auto found = k.files.find(key); found != k.files.end() && found->second.first == file->stamp) {
            file->texts = found->second.second;
            return LS_MSG_OK;
        }
    }
    const int status = read_file(file);
    if (status == LS_MSG_OK) {
        std::lock_guard<std::mutex> hold(k.lock);
        k.files[key] = {file->stamp, file->texts};
    }
    return status;
}

extern "C" int ls_msg_load(ls_msgfile *file)
{
    if (!file)
        return LS_MSG_BAD_ARGUMENT;
    int status;
    try {
        status = load(file);
    } catch (const std::bad_alloc &) {
        status = LS_MSG_NO_MEMORY;
    }
    file->error = status;
    file->loaded = status == LS_MSG_OK;
    if (!file->loaded)
        file->texts.reset();
    return status;
}

extern "C" int ls_msg_error(const ls_msgfile *file)
{
    return file ? file->error : LS_MSG_BAD_ARGUMENT;
}

extern "C" const char *ls_msg_text(const ls_msgfile *file, uint32_t number, size_t *length)
{
    if (!file || file->error != LS_MSG_OK || !file->loaded)
        return nullptr;
    const size_t found = file->texts->find(number);
    if (found == message_texts::npos)
        return nullptr;
    const std::string_view text = file->texts->text(found);
    if (length)
        *length = text.size();
    return text.data();
}

extern "C" void ls_msg_close(ls_msgfile *file)
{
    delete file;
}

extern "C" size_t ls_msg_not_found_text(const char *product, const char *facility, uint32_t number, char *buffer,
                                        size_t size)
{
    if (!buffer || size == 0)
        return 0;
    int n = std::snprintf(buffer, size, "Message %u not found;  product=%s; facility=%s", number,
                          product ? product : "", facility ? facility : "");
    if (n < 0)
        n = 0;
    return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}
