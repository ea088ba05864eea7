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
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <tuple>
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

// Eight bytes at a time: none has its top bit set and none is zero.
static bool plain_ascii_words(const unsigned char *bytes, size_t at, size_t end)
{
    constexpr uint64_t tops = 0x8080808080808080u, rest = 0x7F7F7F7F7F7F7F7Fu;
    for (; at + 8 <= end; at += 8) {
        uint64_t eight;
        std::memcpy(&eight, bytes + at, 8);
        if ((eight & tops) != 0 || ((eight + rest) & tops) != tops)
            return false;
    }
    for (; at < end; ++at)
        if (bytes[at] == 0 || bytes[at] >= 0x80)
            return false;
    return true;
}

// What one look at a whole file tells: its lines (at most, for the arrays' sizes) and whether
// it is plain ASCII without a NUL (most files are: it spares a look at each text).
struct file_scan {
    size_t lines = 1;
    bool ascii = true;
};

// Sixteen bytes at a time, each lane counting its line ends: a lane holds 255 before it is
// added up.
static file_scan scan_file(std::string_view data)
{
    using lanes = signed char __attribute__((vector_size(16)));
    file_scan scan;
    const char *bytes = data.data();
    size_t at = 0;
    lanes any{}, zeros{};
    while (at + 16 <= data.size()) {
        lanes ends{};
        for (int block = 0; block < 255 && at + 16 <= data.size(); ++block, at += 16) {
            lanes sixteen;
            std::memcpy(&sixteen, bytes + at, 16);
            ends -= sixteen == '\n';
            any |= sixteen;
            zeros |= sixteen == 0;
        }
        for (int lane = 0; lane < 16; ++lane)
            scan.lines += static_cast<unsigned char>(ends[lane]);
    }
    for (int lane = 0; lane < 16; ++lane)
        if (any[lane] < 0 || zeros[lane])
            scan.ascii = false;
    for (; at < data.size(); ++at) {
        scan.lines += bytes[at] == '\n';
        if (bytes[at] == 0 || static_cast<unsigned char>(bytes[at]) >= 0x80)
            scan.ascii = false;
    }
    return scan;
}

// One line without its end, its text added to `texts`; false when it is not in the format.
// While `texts.ascii` holds, the line's bytes are known to be ASCII without a NUL.
static bool read_line(std::string_view line, message_texts &texts)
{
    size_t i = 0;
    while (i < line.size() && blank(line[i]))
        ++i;
    if (i == line.size() || line[i] == '#')
        return true;
    uint64_t number = 0;
    const size_t digits_start = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
        number = number * 10 + static_cast<uint64_t>(line[i] - '0');
        if (number > UINT32_MAX)
            return false;
        ++i;
    }
    if (i == digits_start)
        return false;
    while (i < line.size() && blank(line[i]))
        ++i;
    if (i == line.size() || line[i] != ',')
        return false;
    ++i;
    while (i < line.size() && blank(line[i]))
        ++i;
    // A refused line's bytes may stay after the texts before it: no span reaches them.
    std::string &text = texts.bytes;
    const size_t start = text.size();
    for (; i < line.size(); ++i) {
        // A run without escapes is taken whole.
        const size_t plain = std::min(line.find('\\', i), line.size());
        if (plain > i) {
            text.append(line.substr(i, plain - i));
            i = plain - 1;
            continue;
        }
        if (++i == line.size())
            return false;
        switch (line[i]) {
        case '\\': text += '\\'; break;
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case 'r': text += '\r'; break;
        case 'x': {
            int high = i + 2 < line.size() ? hex_value(line[i + 1]) : -1;
            int low = high >= 0 ? hex_value(line[i + 2]) : -1;
            if (low < 0 || (high == 0 && low == 0))
                return false;
            text += static_cast<char>(high * 16 + low);
            if (high >= 8)
                texts.ascii = false;
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    // The text is UTF-8 without a NUL (an escape cannot make one; the line's own bytes can).
    // A file of ASCII bytes without a NUL needs this only for a text an escape took out of
    // ASCII.
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    for (size_t at = texts.ascii ? text.size() : start; at < text.size();) {
        // Eight bytes at a time over plain ASCII, which most texts are throughout.
        if (at + 8 <= text.size() && plain_ascii_words(bytes, at, at + 8)) {
            at += 8;
            continue;
        }
        if (bytes[at] == 0)
            return false;
        if (bytes[at] < 0x80) {
            ++at;
            continue;
        }
        uint32_t value;
        size_t n = utf8_decode(bytes + at, text.size() - at, &value);
        if (n == 0)
            return false;
        at += n;
    }
    texts.numbers.push_back(static_cast<uint32_t>(number));
    texts.spans.push_back({start, text.size() - start});
    text.push_back('\0');
    return true;
}

size_t read_messages(std::string_view data, message_texts &texts)
{
    // The texts in the file's order with the line of each, put in number order at the end.
    message_texts read;
    std::vector<size_t> lines;
    const file_scan scan = scan_file(data);
    const size_t most = scan.lines;
    read.numbers.reserve(most);
    read.spans.reserve(most);
    // A text is at most its line, and its NUL stands in the place of the line's end.
    read.bytes.reserve(data.size() + 1);
    lines.reserve(most);
    read.ascii = scan.ascii;
    size_t line_number = 0, bad = 0;
    while (!data.empty()) {
        ++line_number;
        size_t end = data.find('\n');
        std::string_view line = data.substr(0, end);
        data = end == std::string_view::npos ? std::string_view() : data.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!read_line(line, read)) {
            bad = line_number;
            break;
        }
        if (lines.size() < read.numbers.size())
            lines.push_back(line_number);
    }
    // A file in ascending order, as most are, is in place already and gives no number twice.
    if (std::adjacent_find(read.numbers.begin(), read.numbers.end(), std::greater_equal<uint32_t>()) ==
        read.numbers.end()) {
        texts = std::move(read);
        return bad;
    }
    // Each text's number above its place in the file: sorted, equal numbers stay in file order.
    std::vector<uint64_t> order(read.numbers.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = uint64_t(read.numbers[i]) << 32 | i;
    std::sort(order.begin(), order.end());
    auto place = [](uint64_t key) { return size_t(key & 0xFFFFFFFFu); };
    // A number given again makes its later line bad, when no earlier line is.
    for (size_t i = 1; i < order.size(); ++i)
        if (order[i] >> 32 == order[i - 1] >> 32 && (bad == 0 || lines[place(order[i])] < bad))
            bad = lines[place(order[i])];
    // The texts stay where they were read; only their numbers and places are put in order.
    texts.numbers.clear();
    texts.spans.clear();
    texts.numbers.reserve(order.size());
    texts.spans.reserve(order.size());
    for (uint64_t key : order)
        if (bad == 0 || lines[place(key)] < bad) {
            texts.numbers.push_back(uint32_t(key >> 32));
            texts.spans.push_back(read.spans[place(key)]);
        }
    texts.bytes = std::move(read.bytes);
    texts.ascii = read.ascii;
    return bad;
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

// A message file's bytes, whole, as a mapping of the file: read through the system's own
// copy of it, with no buffer of the program's to fill and then let go.
class mapped_file {
  public:
    explicit mapped_file(const std::string &path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    mapped_file(const mapped_file &) = delete;
    mapped_file &operator=(const mapped_file &) = delete;
    ~mapped_file()
    {
        if (bytes_ != MAP_FAILED)
            ::munmap(bytes_, size_);
        if (fd_ >= 0)
            ::close(fd_);
    }
    // LS_MSG_OK with `data` holding the file's bytes, or why they cannot be had.
    int map(std::string_view *data)
    {
        struct stat info;
        if (fd_ < 0 || ::fstat(fd_, &info) != 0)
            return LS_MSG_NOT_FOUND;
        if (info.st_size < 0 || info.st_size > kLargestFile)
            return LS_MSG_BAD_FILE;
        size_ = static_cast<size_t>(info.st_size);
        if (size_ == 0) {
            *data = {};
            return LS_MSG_OK;
        }
        bytes_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
        if (bytes_ == MAP_FAILED)
            return errno == ENOMEM ? LS_MSG_NO_MEMORY : LS_MSG_NOT_FOUND;
        *data = std::string_view(static_cast<const char *>(bytes_), size_);
        return LS_MSG_OK;
    }

  private:
    int fd_;
    void *bytes_ = MAP_FAILED;
    size_t size_ = 0;
};

static int read_file(ls_msgfile *file)
{
    mapped_file in(file->path);
    std::string_view data;
    if (const int status = in.map(&data); status != LS_MSG_OK)
        return status;
    auto table = std::make_shared<texts_map>();
    if (read_messages(data, *table) != 0)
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
    if (!(ascii_based && (table->ascii || plain_ascii(table->bytes)))) {
        auto converted = std::make_shared<texts_map>();
        converted->numbers.reserve(table->size());
        converted->spans.reserve(table->size());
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
    const std::vector<uint32_t> &numbers = file->texts->numbers;
    const auto found = std::lower_bound(numbers.begin(), numbers.end(), number);
    if (found == numbers.end() || *found != number)
        return nullptr;
    const std::string_view text = file->texts->text(size_t(found - numbers.begin()));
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
