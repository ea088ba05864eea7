// The operating-system layer: files behind a small handle block, C-library style open modes,
// byte-range locks, the product's administration directory, the clock and host queries.
// Locks are open-file-description locks (F_OFD_SETLK): they exclude every other open file of
// the same file, in this process or another; a range a handle already holds is refused to
// that handle too, so two threads sharing one handle exclude each other as well.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <new>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "epcbase.h"
#include "os_internal.h"

namespace {

using Ranges = std::vector<std::pair<int32_t, int32_t>>;
// The configuration variable that names the product home is called after the library.
constexpr char rastoke[] = "rastoke";
// One mutex for the range lists of all handles. sepcfflock holds it from the overlap test until
// the list is updated, so two threads cannot both pass the test for one range.
std::mutex lock_table_mutex;

// Leaves value as it was when the variable is unset or empty, so callers must look at set. The
// returned status is null in every case.
epcstatus *config_text(const char *name, std::string *value, bool *set)
{
    char buffer[256];
    const int n = core_config_get(nullptr, name, std::strlen(name), buffer, sizeof buffer - 1);
    *set = n > 0;
    if (n > 0)
        value->assign(buffer, size_t(n));
    return nullptr;
}

// On success the caller owns the copy and frees it with core_free. When memory is short, *out is
// not written and the status carries 15 followed by own_code, which tells which query failed.
epcstatus *copy_out(const std::string &text, char **out, int32_t own_code)
{
    char *copy = static_cast<char *>(core_alloc(text.size() + 1));
    if (!copy)
        return epcst_add(epcst_add(nullptr, 15), own_code);
    std::memcpy(copy, text.c_str(), text.size() + 1);
    *out = copy;
    return nullptr;
}

// Status 163 means that no product home is configured; the directory queries below pass it on
// unchanged.
epcstatus *home_value(std::string *value)
{
    bool set = false;
    config_text(rastoke, value, &set);
    return set ? nullptr : epcst_add(nullptr, 163);
}

} // namespace

namespace epc {

using Mappings = std::vector<std::pair<void *, size_t>>;

// The list is made with the first view. After false the view is not recorded, so closing the file
// will not unmap it.
bool keep_mapping(sepcffile *file, void *address, size_t length)
{
    auto *maps = static_cast<Mappings *>(file->mappings);
    if (!maps)
        file->mappings = maps = new (std::nothrow) Mappings;
    if (!maps)
        return false;
    maps->emplace_back(address, length);
    return true;
}

// Views of a registry stay mapped until its file closes: a thread may still hold an address
// into a view that another thread's refresh has replaced.
// Reads go through a buffer of the bytes that follow: a reader of many small records (the
// formatter reads two pieces of each) then costs the system one read per buffer, not several
// calls per record. The file's own offset stays where an unbuffered reader would have left
// it as soon as anything else uses the file (seek, write, flush, its handle, close).
struct ReadAhead {
    // The bytes from at up to length are still to be taken, and the reader stands at start + at,
    // while the system's offset is already at start + length. Equal at and length mean an empty
    // buffer.
    int64_t start = 0;  // file offset of data[0]
    size_t at = 0, length = 0;
    char data[65536];
};

// Gives back what was read ahead and not yet taken: the file's offset is the reader's again.
static void drop_read_ahead(sepcffile *file)
{
    auto *ahead = static_cast<ReadAhead *>(file->ahead);
    // With 65536 bytes read from offset 0 and 100 of them taken, the offset goes back from 65536
    // to 100. When all were taken it is already right and no call is made.
    if (ahead && ahead->at < ahead->length)
        ::lseek(file->fd, off_t(ahead->start + int64_t(ahead->at)), SEEK_SET);
    if (ahead)
        ahead->at = ahead->length = 0;
}

size_t read_ahead_left(const sepcffile *file)
{
    const auto *ahead = static_cast<const ReadAhead *>(file->ahead);
    return ahead ? ahead->length - ahead->at : 0;
}

// Must run while the descriptor is open, since giving back the read-ahead moves its offset. All
// kept views are unmapped here, so no address into them may be used afterwards.
static void release_file_extras(sepcffile *file)
{
    drop_read_ahead(file);
    delete static_cast<ReadAhead *>(file->ahead);
    file->ahead = nullptr;
    if (auto *maps = static_cast<Mappings *>(file->mappings)) {
        for (const auto &map : *maps)
            ::munmap(map.first, map.second);
        delete maps;
        file->mappings = nullptr;
    }
}

} // namespace epc

extern "C" {

// Returns null for a missing argument, a failed open or a lack of memory. Letters other than r, a
// and w are ignored, so "rb" equals "r". A new file is open to its owner alone.
sepcffile *sepcffopen(const char *name, const char *mode)
{
    if (!name || !mode)
        return nullptr;
    int access = 0;
    bool create = false, append = false, plus = std::strchr(mode, '+') != nullptr;
    for (const char *m = mode; *m; ++m) {
        if (*m == 'r')
            access = O_RDONLY;
        else if (*m == 'a') {
            access = O_WRONLY;
            create = append = true;
        } else if (*m == 'w') {
            access = O_WRONLY;
            create = true;
        }
    }
    // Applied after the loop, so the place of the plus does not matter: "r+b" and "rb+" both read
    // and write.
    if (plus)
        access = O_RDWR;
    const int fd = ::open(name, access | (create ? O_CREAT : 0) | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    // Appending is this one seek, not O_APPEND, so a later seek changes where writes go.
    if (append)
        ::lseek(fd, 0, SEEK_END);
    auto *file = static_cast<sepcffile *>(core_alloc_zeroed(sizeof(sepcffile)));
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    file->fd = fd;
    return file;
}

void sepcffdopen(void) {}

// Returns 0 or the errno of close, and frees the handle either way. The range list is only
// bookkeeping; the locks themselves go when the last descriptor of the open file is closed. Null
// is accepted and does nothing.
int sepcffclose(sepcffile *file)
{
    if (!file)
        return 0;
    epc::release_file_extras(file);
    delete static_cast<Ranges *>(file->locks);
    const int rc = ::close(file->fd) == 0 ? 0 : errno;
    core_free(file);
    return rc;
}

// Origin 0 is the start, 1 the current position and any other value the end. Returns 0 or an
// errno.
int sepcffseek(sepcffile *file, int32_t distance, int origin)
{
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    // Must come before the seek: a reader that took 100 of 65536 buffered bytes and moves on by 20
    // expects 120, not 65556.
    epc::drop_read_ahead(file);
    if (::lseek(file->fd, distance, whence) < 0)
        return errno ? errno : EINVAL;
    return 0;
}

int sepcffflush(sepcffile *file)
{
    epc::drop_read_ahead(file);
    return ::fdatasync(file->fd) == 0 ? 0 : errno;
}

// Returns 1 when all bytes arrived, 0 when the file ended first, otherwise the errno. After 0 the
// buffer may hold the bytes before the end, and they count as taken.
int sepcffread(void *buffer, size_t size, size_t count, sepcffile *file)
{
    const size_t total = size * count;
    size_t done = 0;
    auto *ahead = static_cast<epc::ReadAhead *>(file->ahead);
    // A first read of 65536 bytes or more does not make a buffer. If the allocation fails, the
    // loop below is skipped and the data is read directly.
    if (!ahead && total < sizeof ahead->data)
        file->ahead = ahead = new (std::nothrow) epc::ReadAhead;
    while (ahead && done < total) {
        if (ahead->at == ahead->length) {
            // Large pieces go straight to the caller once the buffer is empty.
            if (total - done >= sizeof ahead->data)
                break;
            // The offset is noted so that unread bytes can be given back later. A file that cannot
            // seek, such as a pipe, fails here and is read without the buffer.
            const off_t start = ::lseek(file->fd, 0, SEEK_CUR);
            if (start < 0)
                break;
            ssize_t n;
            do
                n = ::read(file->fd, ahead->data, sizeof ahead->data);
            while (n < 0 && errno == EINTR);
            if (n < 0)
                return errno;
            if (n == 0)
                return 0;
            ahead->start = start;
            ahead->at = 0;
            ahead->length = size_t(n);
        }
        // A request may span two fills: for 100 bytes with 30 left, 30 are copied, the buffer is
        // filled again and 70 follow.
        const size_t take = std::min(total - done, ahead->length - ahead->at);
        std::memcpy(static_cast<char *>(buffer) + done, ahead->data + ahead->at, take);
        ahead->at += take;
        done += take;
    }
    // Reads what the buffer did not serve: large remainders, files that cannot seek and handles
    // without a buffer. A short read just goes round again.
    while (done < total) {
        const ssize_t n = ::read(file->fd, static_cast<char *>(buffer) + done, total - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        done += size_t(n);
    }
    return 1;
}

// Returns 1 when everything was written, otherwise an errno, with EIO for a write that makes no
// progress. Partial writes are continued.
int sepcffwrite(const void *buffer, size_t size, size_t count, sepcffile *file)
{
    // Without this the data would land behind the bytes read ahead instead of at the reader's
    // position.
    epc::drop_read_ahead(file);
    const size_t total = size * count;
    size_t done = 0;
    while (done < total) {
        const ssize_t n = ::write(file->fd, static_cast<const char *>(buffer) + done, total - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        done += size_t(n);
    }
    return 1;
}

// The caller may use the descriptor directly, so its offset must first be the reader's. The
// descriptor still belongs to the handle.
int sepcffhandle(sepcffile *file)
{
    epc::drop_read_ahead(file);
    return file->fd;
}

int32_t sepcfftell(sepcffile *file)
{
    // Answers from the buffer without dropping it, so asking for the position between small reads
    // costs no refill.
    if (const auto *ahead = static_cast<const epc::ReadAhead *>(file->ahead); ahead && ahead->at < ahead->length)
        return int32_t(ahead->start + int64_t(ahead->at));
    return int32_t(::lseek(file->fd, 0, SEEK_CUR));
}

// Sizes travel as 32-bit values, so a file above 2147483647 bytes gives -1, just like a failed
// query.
int32_t sepcffsize(int handle)
{
    struct stat st;
    if (::fstat(handle, &st) != 0 || st.st_size > INT32_MAX)
        return -1;
    return int32_t(st.st_size);
}

int32_t epciooffset(sepcffile *file)
{
    return sepcfftell(file);
}

// The second file counts only when the first is null. With neither, the size is -1.
int32_t epcfsize(sepcffile *first, sepcffile *second)
{
    sepcffile *file = first ? first : second;
    return file ? sepcffsize(file->fd) : -1;
}

// Returns the filled block, EPC_END when the file ends before count bytes, or null for a read
// error or lack of memory. With a null buffer the block is allocated here and belongs to the
// caller on success; a caller's own buffer is never freed. A count of 0 still yields a valid
// block.
void *epcfread_block(void *buffer, sepcffile *file, size_t count)
{
    void *target = buffer ? buffer : core_alloc(count ? count : 1);
    if (!target)
        return nullptr;
    const int rc = sepcffread(target, count, 1, file);
    if (rc == 1)
        return target;
    if (!buffer)
        core_free(target);
    return rc == 0 ? EPC_END : nullptr;
}

// Copies the whole source, wherever it stood, to the end of the destination through one block in
// memory. Codes: 15 for memory, 80 for a seek, 81 for the write, 82 for the size or the read. The
// result of the flush does not change the code.
int32_t epcfappend(sepcffile *destination, sepcffile *source)
{
    const int32_t size = epcfsize(source, nullptr);
    if (size < 0)
        return 82;
    if (size == 0)
        return 0;
    char *bytes = static_cast<char *>(core_alloc(size_t(size)));
    if (!bytes)
        return 15;
    int32_t rc = 0;
    if (sepcffseek(source, 0, 0) != 0 || sepcffseek(destination, 0, 2) != 0)
        rc = 80;
    else if (sepcffread(bytes, size_t(size), 1, source) != 1)
        rc = 82;
    else if (sepcffwrite(bytes, size_t(size), 1, destination) != 1)
        rc = 81;
    else
        sepcffflush(destination);
    core_free(bytes);
    return rc;
}

int sepcfopen(const char *name, int flags, int mode)
{
    return ::open(name, flags | O_CLOEXEC, mode);
}

int sepcfclose(int fd)
{
    return ::close(fd) == 0 ? 0 : -1;
}

// A single system write: it may take fewer bytes than asked, so callers must compare the returned
// count.
long sepcfwrite(int fd, const void *bytes, size_t length)
{
    return long(::write(fd, bytes, length));
}

int sepcfcommit(int fd)
{
    return ::fsync(fd);
}

int sepcfunlink(const char *name)
{
    return ::unlink(name) == 0 ? 0 : -1;
}

int sepcfrename(const char *old_name, const char *new_name)
{
    return ::rename(old_name, new_name);
}

int sepcfchmodrw(const char *name)
{
    // The tracing files are never open to every user: the owner, or the administrators'
    // group when one is named.
    std::string group;
    bool set = false;
    config_text("VUR_GROUP", &group, &set);
    if (set) {
        struct group entry, *found = nullptr;
        char buffer[4096];
        if (getgrnam_r(group.c_str(), &entry, buffer, sizeof buffer, &found) != 0 || !found)
            return -1;
        // The user id -1 leaves the owner alone. The group is changed before the mode, so that the
        // file's former group never gains the 0660 rights.
        if (::chown(name, uid_t(-1), found->gr_gid) != 0)
            return -1;
        return ::chmod(name, 0660) == 0 ? 0 : -1;
    }
    return ::chmod(name, 0600) == 0 ? 0 : -1;
}

// Creates or empties the file, writes a 28-byte header and sizes the file for all slots. Returns
// the open descriptor, which the caller closes, or -1.
int epciocreate(const char *name, int, int32_t slots, int32_t slot_size, int32_t first, int32_t second)
{
    // The product is formed in 64 bits, so it cannot wrap before the comparison. Passing this test
    // makes the 32-bit total below exact.
    if (slots < 1 || slot_size < 8 || int64_t(slots) * slot_size + 28 > INT32_MAX)
        return -1;
    const int fd = ::open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    const uint32_t total = uint32_t(slots) * uint32_t(slot_size) + 28;
    // The third word is the size of the whole file, the fourth the length of this header, where
    // the slots begin.
    const uint32_t header[7] = {1, 0, total, 28, uint32_t(first), 0, uint32_t(second)};
    unsigned char bytes[28];
    std::memcpy(bytes, header, sizeof bytes);  // machine order, word by word
    if (::write(fd, bytes, sizeof bytes) != ssize_t(sizeof bytes)) {
        ::close(fd);
        return -1;
    }
    // Writing only the last slot gives the file its full length. Four slots of 64 bytes make a
    // total of 284, so zeros go to 220 through 283, and the gap from 28 reads as zeros too.
    if (::lseek(fd, off_t(total - uint32_t(slot_size)), SEEK_SET) < 0) {
        ::close(fd);
        return -1;
    }
    void *zero = core_alloc_zeroed(size_t(slot_size));
    if (!zero) {
        ::close(fd);
        return -1;
    }
    const bool written = ::write(fd, zero, size_t(slot_size)) == ssize_t(slot_size);
    core_free(zero);
    if (!written) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Never waits: a range that is taken gives an error at once, and success is 0. A nonzero lock
// takes the range, 0 gives it back.
int sepcfflock(sepcffile *file, int lock, int32_t offset, int32_t length)
{
    if (!file || offset < 0 || length <= 0)
        return EINVAL;
    std::lock_guard<std::mutex> guard(lock_table_mutex);
    auto *held = static_cast<Ranges *>(file->locks);
    if (lock) {
        // The system does not refuse a range to the open file that holds it, so the handle's own
        // list is searched. With 100 through 107 held, a request for 8 bytes at 104 overlaps and
        // fails, while one at 108 passes.
        if (held)
            for (const auto &range : *held)
                if (offset < range.first + range.second && range.first < offset + length)
                    return EAGAIN;
        struct flock request = {};
        request.l_type = F_WRLCK;
        request.l_whence = SEEK_SET;
        request.l_start = offset;
        request.l_len = length;
        if (::fcntl(file->fd, F_OFD_SETLK, &request) != 0)
            return errno ? errno : EAGAIN;
        if (!held)
            file->locks = held = new (std::nothrow) Ranges;
        if (held)
            held->emplace_back(offset, length);
        return 0;
    }
    struct flock request = {};
    request.l_type = F_UNLCK;
    request.l_whence = SEEK_SET;
    request.l_start = offset;
    request.l_len = length;
    if (::fcntl(file->fd, F_OFD_SETLK, &request) != 0)
        return errno ? errno : EINVAL;
    // Only an entry with the same offset and length is removed, so a range must be given back
    // exactly as it was taken.
    if (held)
        held->erase(std::remove(held->begin(), held->end(), std::make_pair(offset, length)), held->end());
    return 0;
}

epcstatus *sepcfadmin_dir(char **out)
{
    std::string home;
    if (epcstatus *st = home_value(&home))
        return st;
    return copy_out(home + "/admin", out, 164);
}

epcstatus *sepcfhome_dir(char **out)
{
    std::string home;
    if (epcstatus *st = home_value(&home))
        return st;
    return copy_out(home, out, 165);
}

// The tail is appended without a separator, so it must bring its own: "\data\x" becomes "/data/x"
// after the home. Only the tail has its backslashes turned; the home stays as configured.
epcstatus *sepcfhome_path(char **out, const char *tail)
{
    std::string home;
    if (epcstatus *st = home_value(&home))
        return st;
    std::string path = home + (tail ? tail : "");
    std::replace(path.begin() + long(home.size()), path.end(), '\\', '/');
    return copy_out(path, out, 168);
}

// A variable that is set supplies the complete path, and name and trailing are then ignored.
// Otherwise a home of /h with name "log" and a nonzero trailing gives "/h/admin/log/". The caller
// frees *out.
epcstatus *sepcfget_admin_path(char **out, const char *variable, const char *name, int trailing)
{
    if (variable) {
        std::string value;
        bool set = false;
        config_text(variable, &value, &set);
        if (set) {
            char *copy = static_cast<char *>(core_alloc(value.size() + 1));
            if (!copy)
                return epcst_add(nullptr, 15);
            std::memcpy(copy, value.c_str(), value.size() + 1);
            *out = copy;
            return nullptr;
        }
    }
    char *admin = nullptr;
    if (epcstatus *st = sepcfadmin_dir(&admin))
        return st;
    std::string path = std::string(admin) + "/" + (name ? name : "") + (trailing ? "/" : "");
    core_free(admin);
    char *copy = static_cast<char *>(core_alloc(path.size() + 1));
    if (!copy)
        return epcst_add(nullptr, 15);
    std::memcpy(copy, path.c_str(), path.size() + 1);
    *out = copy;
    return nullptr;
}

int32_t sepcoget_pid(void)
{
    return int32_t(::getpid());
}

int32_t sepcoget_nodename(char *buffer, size_t size)
{
    if (!buffer || size == 0 || ::gethostname(buffer, size) != 0)
        return 70;
    // gethostname may leave a name that was cut without its NUL.
    buffer[size - 1] = '\0';
    return 0;
}

// Always returns 0; whatever cannot be found out stays empty or 0 in the texts.
int32_t sepcoget_sysinfo(char computer[17], char *os_text, size_t os_size)
{
    char name[256] = "";
    ::gethostname(name, sizeof name - 1);
    core_copy_text(computer, 17, name);
    struct utsname u;
    int major = 0, minor = 0, build = 0;
    const char *machine = "";
    if (::uname(&u) == 0) {
        // A release of "5.15.0-91" gives 5, 15 and 0; numbers that the text lacks stay 0.
        std::sscanf(u.release, "%d.%d.%d", &major, &minor, &build);
        machine = u.machine;
    }
    if (os_text && os_size)
        std::snprintf(os_text, os_size, "Linux %s V%d.%d, Build %d", machine, major, minor, build);
    return 0;
}

// The field is NUL-padded but has no terminator when the name fills all 8 bytes, so it must be
// read by width. The name is that of the effective user.
void sepcoget_username(char field[8])
{
    struct passwd entry, *found = nullptr;
    char buffer[4096];
    if (getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name) {
        std::memset(field, 0, 8);
        std::strncpy(field, found->pw_name, 8);
        return;
    }
    // Exactly 8 characters, so this fills the field without a NUL.
    std::memcpy(field, "NoUserId", 8);
}

epcstatus *sepct_seconds(sepcttime *out)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    out->seconds = int32_t(now.tv_sec);
    out->millis = int32_t(now.tv_nsec / 1000000);
    return nullptr;
}

epcstatus *sepct_resolution(int32_t *units)
{
    *units = 1000;
    return nullptr;
}

// Gives the epoch in local time, so five hours west of UTC it is 31 December 1969, 19:00.
epcstatus *sepct_epoch_date(epcdate *out)
{
    const time_t zero = 0;
    struct tm local;
    if (!localtime_r(&zero, &local))
        return epcst_add(nullptr, 94);
    out->year = int16_t(local.tm_year + 1900);
    out->month = uint8_t(local.tm_mon + 1);
    out->day = uint8_t(local.tm_mday);
    out->hour = uint8_t(local.tm_hour);
    out->minute = uint8_t(local.tm_min);
    out->second = uint8_t(local.tm_sec);
    return nullptr;
}

sepcttime *sepct_copy(sepcttime *destination, const sepcttime *source)
{
    *destination = *source;
    return destination;
}

// A negative time counts as 0. A signal can end the sleep early, and the rest is not made up.
int sepct_sleep(int32_t seconds)
{
    ::sleep(unsigned(seconds > 0 ? seconds : 0));
    return 0;
}
}
