// The VERSION record that heads every collection, facility definition and data file, the
// reader of data-file event records, the server's start-up and path set, and the date
// arithmetic that turns an event's seconds since 1970 into a calendar time.
#include <cstring>

#include "epcbase.h"
#include "os_internal.h"

namespace {

// The longest event record a data file may announce; a larger length is a damaged file.
constexpr uint32_t kLongestRecord = 64u << 20;
thread_local int32_t last_record_length = 0;

} // namespace

extern "C" {

int32_t epcver_write(sepcffile *file, const epccdf_version *record)
{
    uint8_t *bytes = static_cast<uint8_t *>(core_alloc_zeroed(35));
    if (!bytes)
        return 15;
    epc::put_be32(bytes, EPC_VERSION);
    epc::put_be32(bytes + 4, EPC_ENDIAN_VAL);
    epc::put_be32(bytes + 8, 2);
    std::memcpy(bytes + 12, EPC_VUR_VERSION, sizeof EPC_VUR_VERSION - 1);
    sepcoget_username(reinterpret_cast<char *>(bytes + 23));
    epc::put_be32(bytes + 31, record ? record->format_mark : 1);
    const int rc = sepcffwrite(bytes, 35, 1, file);
    core_free(bytes);
    if (rc != 1)
        return 90;
    sepcffflush(file);
    return 0;
}

epccdf_version *epcverread(sepcffile *file)
{
    uint8_t bytes[35];
    const int rc = sepcffread(bytes, 4, 1, file);
    if (rc == 0)
        return static_cast<epccdf_version *>(EPC_END);
    if (rc != 1 || epc::get_be32(bytes) != EPC_VERSION)
        return nullptr;
    if (sepcffread(bytes + 4, 31, 1, file) != 1)
        return nullptr;
    size_t used = 0;
    return static_cast<epccdf_version *>(epccdf_decode(bytes, sizeof bytes, &used));
}

sepcffile *epcdcfopen(const char *name)
{
    return sepcffopen(name, "rb+");
}

void *epcdcfread(sepcffile *file)
{
    uint32_t length = 0;
    const int rc = sepcffread(&length, 4, 1, file);
    if (rc == 0)
        return EPC_END;
    if (rc != 1) {
        epcerrlog(238);
        return nullptr;
    }
    // A length past any record the runtime writes, or past the file's end, is a damaged or
    // cut file: it is reported as the short body it is rather than allocated.
    // A body already read ahead is in the file; only a longer one is checked against its size.
    const bool buffered = length <= epc::read_ahead_left(file);
    const int32_t at = buffered ? 0 : sepcfftell(file), size = buffered ? 0 : sepcffsize(file->fd);
    if (length > kLongestRecord || (!buffered && at >= 0 && size >= 0 && int64_t(length) > int64_t(size) - at)) {
        epcerrlog(239, "error reading dcf body");
        return EPC_END;
    }
    void *body = epcfread_block(nullptr, file, length);
    if (body == EPC_END || !body) {
        epcerrlog(239, "error reading dcf body");
        return body;
    }
    last_record_length = int32_t(length);
    return body;
}

int32_t epcdcf_last_length(void)
{
    return last_record_length;
}

int32_t epct_add_seconds(epctdate *out, const epctdate *base, const epcinterval *interval, int32_t units,
                         void *)
{
    int32_t seconds = interval->seconds;
    int32_t fraction = interval->fraction + base->fraction;
    if (fraction >= units) {
        seconds += 1;
        fraction -= units;
    }
    out->fraction = fraction;
    const core_date_record from{base->date.year, base->date.month, base->date.day, base->date.hour,
                                base->date.minute, base->date.second};
    core_date_record to;
    const int rc = core_date_add_seconds(&to, &from, seconds);
    if (rc == 0)
        out->date = epcdate{to.year, to.month, to.day, to.hour, to.minute, to.second};
    return rc;
}

int32_t epct_is_zero(const epcdate *d)
{
    return d->year == 0 && d->month == 0 && d->day == 0 && d->hour == 0 && d->minute == 0 && d->second == 0;
}

int32_t epcsm_init_server(void)
{
    epclpinit();
    epclsfinit();
    return vur__open_msb(0) == 0 ? 1 : -1;
}

epcstatus *epcsm_get_paths(epcsmpaths *paths)
{
    std::memset(paths, 0, sizeof *paths);
    epcstatus *st = sepcfget_admin_path(&paths->cdf_dir, nullptr, "cdf", 1);
    if (!st)
        st = sepcfget_admin_path(&paths->fdf_dir, nullptr, "fdf", 1);
    if (!st)
        st = sepcfhome_path(&paths->collector, "/bin/dwyrcol");
    if (!st)
        st = sepcfhome_path(&paths->formatter, "/bin/dwyrfmt");
    if (st) {
        epcsm_free_paths(paths);
        return st;
    }
    paths->version = 2;
    return nullptr;
}

int32_t epcsm_free_paths(epcsmpaths *paths)
{
    for (char **slot : {&paths->cdf_dir, &paths->fdf_dir, &paths->spare1, &paths->collector, &paths->formatter,
                        &paths->spare2}) {
        core_free(*slot);
        *slot = nullptr;
    }
    return 0;
}
}
