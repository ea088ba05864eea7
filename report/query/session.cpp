// Query manager sessions: the session record and its callbacks, logon and logoff on the
// precompiler runtime's current connection, the server kind from the banner, the ODBC
// adapter query, database-error texts and reports, the clock, and the timed call dispatcher
// through which the statement services make every call that can run long.
//
// Entry points: rossesin, rossesfr, rossesal, rolgxin, rolgxou, rolgxghp, rosdtget, rosdtatt,
// rosdtnam, rosdtas, rosdbodbc, rougle, roioer, rogerp, guqostmu, guqostm, ymosver, rosnbupi,
// qm_banner_contains. Statements themselves are in statement.cpp.
#include <dlfcn.h>
#include <sys/time.h>

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "ca_alloc_filled.h"
#include "datacache/cadc.h"
#include "db.h"
#include "precomp.h"
#include "qm_internal.h"

#ifndef QM_ADAPTER_LIBRARY
// Passed to dlopen by rosdbodbc. The name has no slash, so the dynamic linker looks for it along
// its search path; a build can define the macro to load another library.
#define QM_ADAPTER_LIBRARY "libmesquor.so"
#endif

namespace qm {

// A size of 0 is raised to 1, so a null result means failure and not an empty request. The error
// is already on the stack when null comes back, and callers need not push it again.
void *allocate(ca_context *context, size_t size)
{
    void *block = context->allocate(context, size ? size : 1);
    if (!block)
        caxer0push(context, RO_ERR_NOMEM);
    return block;
}

// Follows the same contract as allocate: at least one byte is requested, and null comes with
// RO_ERR_NOMEM pushed.
void *allocate_uncleared(ca_context *context, size_t size)
{
    void *block = caxnmalloc_filled(context, size ? size : 1);
    if (!block)
        caxer0push(context, RO_ERR_NOMEM);
    return block;
}

// A negative length means that text is terminated and is measured here; otherwise exactly length
// bytes are copied and text needs no terminator. For example, "SELECT" with length 3 gives "SEL".
// The copy has one extra byte for its own terminator, and the caller owns it.
char *copy_text(ca_context *context, const char *text, long length)
{
    size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    auto *copy = static_cast<char *>(allocate(context, n + 1));
    if (copy) {
        std::memcpy(copy, text, n);
        copy[n] = '\0';
    }
    return copy;
}

// The free function of memory wins over the context's when there is one, so the caller must pass
// the memory that matches where the block came from. A null block is ignored.
void release(ca_context *context, ro_memory *memory, void *block)
{
    if (!block)
        return;
    if (memory && memory->free)
        memory->free(block);
    else
        context->free(context, block);
}

// Hands the pushed code back, so a caller can report and leave in one return statement.
uint32_t fail(ca_context *context, uint32_t code)
{
    caxer0push(context, code);
    return code;
}

// The return value is ROS_MSG_DATABASE whatever the database code was; the code itself travels in
// the report that roioer pushes.
uint32_t database_error(ros_session *session, ca_context *context, int32_t code,
                        upi_logon_area *logon, const char *text)
{
    roioer(session, context, code, logon, text ? text : "");
    return ROS_MSG_DATABASE;
}

// The buffer allows two bytes for each byte of the banner plus a terminator, leaving room for text
// that grows when converted to upper case.
BannerTests::BannerTests(ca_context *context, const char *banner)
    : context_(context), upper_(static_cast<char *>(caxnlalloc(context, 2 * std::strlen(banner) + 1)))
{
    // Without the buffer the object stays usable: contains finds nothing, and the destructor has
    // nothing to free.
    if (!upper_)
        return;
    const size_t length = std::strlen(banner);
    esv_bytes_upper(upper_, banner, length + 1, context->langp, &context->global);
    size_t searched = length;
    if (const char *odbc = std::strstr(upper_, "ODBC"))
        searched = length - static_cast<size_t>(odbc - upper_);
    upper_[searched] = '\0';
}

BannerTests::~BannerTests()
{
    if (upper_)
        caxnlfree(context_, upper_);
}

// Gives 1 when the text occurs, 0 when it does not or memory ran out, and kFreeFailed when that
// error is current on the context. Callers therefore compare with 1; a plain truth test would take
// the failure for a match. Both sides are converted to upper case, so "Quendal" is searched for as
// "QUENDAL".
uint32_t BannerTests::contains(const char *text)
{
    const size_t length = std::strlen(text);
    auto *t = static_cast<char *>(caxnlalloc(context_, 2 * length + 1));
    uint32_t found = 0;
    if (upper_ && t) {
        esv_bytes_upper(t, text, length + 1, context_->langp, &context_->global);
        // Both strings must be terminated for this search, which is why the conversion above is
        // given length + 1 bytes.
        found = std::strstr(upper_, t) != nullptr;
    }
    if (t)
        caxnlfree(context_, t);
    return caxercode(context_) == kFreeFailed ? kFreeFailed : found;
}

int32_t banner_kind(ca_context *context, const char *banner, int version)
{
    BannerTests tests(context, banner);
    return banner_kind(tests, version);
}

// The tests run in order and the first match decides, so a banner with both "SQL Server" and
// "Quendal" is ROS_KIND_OTHER. A banner that matches nothing gets that kind as well.
int32_t banner_kind(BannerTests &banner, int version)
{
    if (banner.contains("SQL Server") == 1)
        return ROS_KIND_OTHER;
    if (banner.contains("Tobrast to DB2 ") == 1)
        return ROS_KIND_DB2;
    if (banner.contains("Quendal") == 1) {
        uint32_t v = static_cast<uint32_t>(version);
        // Two encodings of the version are accepted. Above 999999 the major number is the top
        // byte, so 0x06000000 gives 6; otherwise it is the number divided by 10000, so 50200 gives
        // 5. Majors other than 5 and 6 become ROS_KIND_NATIVE.
        v = v > 999999u ? v >> 24 : v / 10000u;
        return v == 5 ? ROS_KIND_V5 : v == 6 ? ROS_KIND_V6 : ROS_KIND_NATIVE;
    }
    return ROS_KIND_OTHER;
}

// cadxctrmlen takes a column, so a zeroed one carrying nothing but the type is made up for the
// question.
uint32_t terminator_length(uint8_t value_type)
{
    cadc_column probe{};
    probe.type = value_type;
    return cadxctrmlen(&probe);
}

namespace {

// Server class of a kind: 0 -> 0, 1 -> 1, 2..5 -> 2, 6 -> 3, 7 -> 4.
bool class_of(int32_t kind, int32_t *server_class)
{
    static const int32_t classes[8] = {0, 1, 2, 2, 2, 2, 3, 4};
    if (kind < 0 || kind > 7)
        return false;
    *server_class = classes[kind];
    return true;
}

// The results 0, 1 and 2 follow the numbering of the dialect masks D0, D1 and D2 in
// query_internal.h.
int32_t dialect_of(int32_t kind)
{
    return kind == ROS_KIND_OTHER ? 1 : kind == ROS_KIND_DB2 ? 2 : 0;
}

// Accumulator of each dispatcher operation (4 to 14).
int accumulator_of(uint32_t operation)
{
    static const int slots[11] = {ROS_T_EXECUTE, ROS_T_OP5, ROS_T_OP6, ROS_T_OP7, ROS_T_OP8,
                                  ROS_T_OP9, ROS_T_DESCRIBE, ROS_T_SINGLE_FETCH,
                                  ROS_T_ARRAY_FETCH, ROS_T_PIECE_FETCH, ROS_T_OP14};
    // The table starts at operation 4, so operation 12 reads slots[8], ROS_T_ARRAY_FETCH. Codes
    // outside the table give -1, which tells the caller to record no time.
    return operation >= 4 && operation <= 14 ? slots[operation - 4] : -1;
}

template <typename T> T arg(const ros_call_request *r, int i)
{
    // The choice must be made at compile time: static_cast from an integer to a pointer does not
    // compile, so the unused branch has to be discarded for each type.
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(r->args[i]);
    else
        return static_cast<T>(r->args[i]);
}

// One call of the interface, selected by the operation code and timed into the
// description's accumulator when timing is on. The report engine's own operations (5 to 9
// and 14) have no call in this interface and answer "invalid operation".
int qm_call_interface(ros_description *description, const ros_call_request *r)
{
    // A null description means that no timing is wanted. When rosnbupi repeats an unfinished call,
    // each attempt comes through here with its own stopwatch, so the time spent in the waiting
    // callback between attempts is not counted.
    Stopwatch watch(description && description->timing);
    int rc;
    switch (r->operation) {
    case ROS_OP_EXECUTE:
        rc = upiexe(r->logon, r->cursor);
        break;
    case ROS_OP_DESCRIBE:
        rc = upidsc(r->logon, r->cursor, arg<int>(r, 0), arg<int *>(r, 1), arg<int16_t *>(r, 2),
                    arg<char *>(r, 3), arg<int *>(r, 4), arg<int *>(r, 5), arg<int16_t *>(r, 6),
                    arg<int16_t *>(r, 7), arg<int16_t *>(r, 8));
        break;
    case ROS_OP_FETCH_ONE:
        rc = upifch(r->logon, r->cursor);
        break;
    case ROS_OP_FETCH_ARRAY:
        rc = upifcn(r->logon, r->cursor, arg<int>(r, 0));
        break;
    case ROS_OP_FETCH_PIECE:
        rc = upiflg(r->logon, r->cursor, arg<int>(r, 0), arg<void *>(r, 1), arg<int>(r, 2),
                    arg<int>(r, 3), arg<int *>(r, 4), arg<int>(r, 5));
        break;
    default:
        rc = UPI_NOT_SUPPORTED;
        break;
    }
    int slot = accumulator_of(r->operation);
    if (slot >= 0)
        add_time(description, slot, watch);
    return rc;
}

}  // namespace

}  // namespace qm

using namespace qm;

extern "C" {

uint32_t guqostmu(void)
{
    // Milliseconds are cut to 32 bits and so wrap after about 49.7 days. Use the value for
    // differences, not as a date.
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_usec / 1000));
}

uint32_t guqostm(ros_session *session)
{
    // Unsigned subtraction stays right across one wrap: with a base of 0xFFFFFF00 and a clock of
    // 0x100 the result is 0x200, or 512 ms.
    return guqostmu() - session->time_base;
}

uint32_t ymosver(void)
{
    return 0x02505D00u;
}

uint32_t rossesin(ca_context *allocator, void *, const ros_session_settings *settings,
                  ros_session **out)
{
    auto *s = static_cast<ros_session *>(allocator->allocate(allocator, sizeof(ros_session)));
    if (!s) {
        caxer0push(allocator, RO_ERR_NOMEM);
        return RO_ERR_NOMEM;
    }
    // Clearing leaves the callbacks null and the logon and nonblocking flags off, which is the
    // state rolgxin and rosnbupi start from.
    std::memset(s, 0, sizeof *s);
    // Bit 0 of the settings says whether the callback fields are to be taken. Without it
    // ROS_SESSION_CALLBACKS stays off, and rosnbupi makes plain blocking calls.
    if (settings && (settings->flags & 0x1)) {
        s->before = settings->before;
        s->before_data = settings->before_data;
        s->waiting = settings->waiting;
        s->waiting_data = settings->waiting_data;
        s->after = settings->after;
        s->after_data = settings->after_data;
        s->flags |= ROS_SESSION_CALLBACKS;
    }
    s->flags |= ROS_SESSION_READY;
    s->time_base = guqostmu();
    *out = s;
    return 0;
}

// The allocator must be the one given to rossesin, since the record was taken from it.
uint32_t rossesfr(ros_session *session, void *, ca_context *allocator)
{
    allocator->free(allocator, session);
    return 0;
}

// Copies the callbacks and their flag, nothing else: the destination keeps its server data, time
// base and logon state.
void rossesal(ros_session *destination, void *, void *, const ros_session *source)
{
    if (source->flags & ROS_SESSION_CALLBACKS) {
        destination->before = source->before;
        destination->before_data = source->before_data;
        destination->waiting = source->waiting;
        destination->waiting_data = source->waiting_data;
        destination->after = source->after;
        destination->after_data = source->after_data;
        destination->flags |= ROS_SESSION_CALLBACKS;
    } else {
        // The old pointers stay in the record, but rosnbupi tests this flag before it looks at
        // them, so clearing the flag is enough to switch them off.
        destination->flags &= ~uint32_t(ROS_SESSION_CALLBACKS);
    }
}

upi_logon_area *rolgxghp(ros_session *)
{
    return precomp_current_connection();
}

uint32_t rolgxin(ros_session *session, ca_context *context, const char *connect,
                 int32_t *database_code, upi_logon_area **logon, uint32_t *logon_time, int timing)
{
    *database_code = 0;
    size_t length = std::strlen(connect);
    // This test must come before the connect call, whose length argument is narrowed to 16 bits.
    if (length > UPI_MAX_CONNECT) {
        // Refused before anything is sent: the host variable holds at most 1024 characters.
        *database_code = -UPI_TOO_LONG;
        *logon = nullptr;
        return database_error(session, context, -UPI_TOO_LONG, nullptr, "");
    }
    Stopwatch watch(timing != 0);
    int32_t result = precomp_connect(connect, static_cast<uint16_t>(length));
    // Negative results are failures; zero and positive ones count as a logon.
    if (result < 0) {
        *database_code = result;
        *logon = nullptr;
        return database_error(session, context, result, nullptr, "");
    }
    upi_logon_area *area = rolgxghp(session);
    // The time is added to what the caller already holds, so the counter must be initialised, and
    // a failed connect adds nothing.
    if (timing && logon_time)
        *logon_time += watch.elapsed();
    // Determines the server's kind, class, dialect and ODBC settings for the session before it is
    // marked as logged on. No banner copy and no timing are asked for.
    if (uint32_t rc = rosdtatt(session, context, area, nullptr, 0, &session->server, 0, nullptr))
        return rc;
    session->flags |= ROS_SESSION_LOGGED_ON;
    // Whether calls can run without blocking belongs to the connection, so the answer kept from an
    // earlier logon is dropped and rosnbupi probes again at its next call.
    session->flags &= ~uint32_t(ROS_SESSION_NB_TESTED);
    *logon = area;
    return 0;
}

// Ends the runtime's current connection; the logon argument is not used. The database code is
// written on failure alone.
uint32_t rolgxou(ros_session *session, ca_context *context, upi_logon_area *, void *,
                 int32_t *database_code)
{
    int32_t result = precomp_logoff();
    if (result < 0) {
        *database_code = result;
        return database_error(session, context, result, nullptr, "");
    }
    return 0;
}

uint32_t qm_banner_contains(ca_context *context, const char *banner, const char *text)
{
    uint32_t found = 0;
    {
        // The inner block makes the destructor run before the error stack is read below, so a
        // failure to free the banner's buffer is reported too.
        qm::BannerTests tests(context, banner);
        found = tests.contains(text);
    }
    return caxercode(context) == qm::kFreeFailed ? qm::kFreeFailed : found;
}

namespace {

// The banner and version the interface gives (rosdtget's first two steps): the banner into
// `text` (256 bytes) and at most size - 1 bytes of it into the caller's buffer.
int read_banner(upi_logon_area *logon, char *text, char *banner, uint32_t size, int timing, uint32_t *time)
{
    Stopwatch watch(timing != 0);
    // The callers pass text zeroed and 256 bytes long, and 255 is given as its size, so the last
    // byte remains a terminator.
    int version = upivsn(logon, text, 255);
    if (timing && time)
        *time += watch.elapsed();
    if (banner && size > 1) {
        std::strncpy(banner, text, size - 1);
    }
    if (banner && size > 0)
        banner[size - 1] = '\0';
    return version;
}

}  // namespace

uint32_t rosdtget(ros_session *, ca_context *context, upi_logon_area *logon, char *banner,
                  uint32_t size, ros_server_info *info, int timing, uint32_t *time)
{
    char text[256] = {};
    const int version = read_banner(logon, text, banner, size, timing, time);
    // Uses the whole text, not the caller's copy, so a short buffer or none at all does not change
    // the kind.
    qm::BannerTests tests(context, text);
    info->kind = qm::banner_kind(tests, version);
    return 0;
}

uint32_t rosdtatt(ros_session *session, ca_context *context, upi_logon_area *logon, char *banner,
                  uint32_t size, ros_server_info *info, int timing, uint32_t *time)
{
    // rosdtget's steps, with the banner converted once for the kind's tests and the ODBC test.
    // The banner rosdtget gives into a buffer of 255 is cut at 254 characters: the caller's copy
    // and the ODBC test have that one.
    char text[256] = {};
    // No buffer is passed because the caller's copy has to be made further down, after the text
    // has been cut.
    const int version = read_banner(logon, text, nullptr, 0, timing, time);
    // Must be built before the cut below: the kind is decided on the full banner.
    qm::BannerTests tests(context, text);
    info->kind = qm::banner_kind(tests, version);
    const bool cut = std::strlen(text) > 254;
    text[254] = '\0';
    if (banner && size > 1)
        std::strncpy(banner, text, size - 1);
    if (banner && size > 0)
        banner[size - 1] = '\0';
    rosdtnam(session, context, info->kind, &info->server_class);
    // The prepared tests can serve again when nothing was cut. A banner of 255 characters has just
    // lost its last one, so the search is repeated on the shortened text. Comparing with 1 keeps
    // kFreeFailed from being taken for a match.
    info->odbc = (cut ? qm_banner_contains(context, text, "ODBC") : tests.contains("ODBC")) == 1;
    info->dialect = dialect_of(info->kind);
    if (info->odbc)
        return rosdbodbc(session, context, logon, &info->case_sensitive, &info->adapter_flag);
    // Servers not reached through ODBC get these fixed values, and the adapter library is not
    // loaded.
    info->case_sensitive = 0;
    info->adapter_flag = 1;
    return 0;
}

// A kind outside 0 to 7 leaves *server_class as it was, and the result is still 0.
uint32_t rosdtnam(ros_session *, ca_context *, int32_t kind, int32_t *server_class)
{
    class_of(kind, server_class);
    return 0;
}

// True for the kinds that class_of puts in server classes 2 and 3; a null pointer answers 0.
int rosdtas(const int32_t *kind)
{
    return kind && *kind >= 2 && *kind <= 6;
}

uint32_t rosdbodbc(ros_session *, ca_context *context, upi_logon_area *logon,
                   int32_t *case_sensitive, int32_t *adapter_flag)
{
    // The adapter's information entry fills a 164-byte record whose first word the caller
    // sets to 3; byte 5 is the driver kind and byte 6 the adapter flag.
    using info_entry = int (*)(upi_logon_area *, unsigned char *);
    // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of the query. A
    // missing library, a missing entry and a failed query all end in the same ROS_MSG_ADAPTER.
    void *library = dlopen(QM_ADAPTER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library) {
        auto entry = reinterpret_cast<info_entry>(dlsym(library, "ubofdbi"));
        if (entry) {
            unsigned char record[164] = {3, 0, 0, 0};
            if (entry(logon, record) == 0) {
                dlclose(library);
                // The bytes named above are counted from one, so the driver kind is record[4].
                // Kind 3 sets case sensitivity to 1, kinds 1, 2 and 4 set it to 0, and other
                // values leave the caller's setting unchanged.
                if (record[4] >= 1 && record[4] <= 4)
                    *case_sensitive = record[4] == 3;
                *adapter_flag = record[5];
                return 0;
            }
        }
        dlclose(library);
    }
    return fail(context, ROS_MSG_ADAPTER);
}

// Writes the message text for a code into the buffer. With code 0 the logon area's own last error
// is used; with another code the area's return code is replaced first, and that change stays in
// the caller's area.
int rougle(ros_session *, int32_t code, upi_logon_area *logon, char *buffer, int size)
{
    upi_logon_area temporary;
    // Without a connection a cleared area on the stack stands in, so texts can also be fetched
    // before logon or after a failed one.
    if (!logon) {
        std::memset(&temporary, 0, sizeof temporary);
        upitla(&temporary);
        logon = &temporary;
    }
    upi_logon_area *area = upiera(logon);
    int32_t magnitude = code < 0 ? -code : code;
    // The cast reads the stored code as unsigned 16 bits, so a code such as 40000 compares equal
    // even if the field holds it as a negative number.
    if (code != 0 && magnitude != static_cast<uint16_t>(area->return_code)) {
        upigem(logon, buffer, size);
        area->return_code = magnitude;
    }
    return upigem(logon, buffer, size);
}

void roioer(ros_session *session, ca_context *context, int32_t code, upi_logon_area *logon,
            const char *text)
{
    // The report is pushed even if this allocation fails, with an empty string in place of the
    // database's message.
    auto *message = static_cast<char *>(context->allocate(context, 1024));
    char code_text[16], position_text[16];
    std::snprintf(code_text, sizeof code_text, "%d", code);
    if (message) {
        message[0] = '\0';
        // Code 0 asks for the text of the error already in the logon area and leaves its return
        // code untouched. The code passed to this function goes into the report separately, as
        // text.
        rougle(session, 0, logon, message, 1024);
    }
    int position = logon ? upiera(logon)->error_position : 0;
    std::snprintf(position_text, sizeof position_text, "%d", position);
    caxer4push(context, ROS_MSG_DATABASE, code_text, text ? text : "", position_text,
               message ? message : "");
    if (message)
        context->free(context, message);
}

void rogerp(void *, upi_logon_area *logon, int32_t *position)
{
    *position = upiera(logon)->error_position;
}

// Makes one interface call and keeps the session's callbacks informed while it runs. A return of 0
// does not mean that the call worked: the database's result is in *database_code. A *cancel_state
// of 2 means that a callback stopped the call.
uint32_t rosnbupi(ros_session *session, ca_context *context, ros_description *description,
                  const ros_call_request *request, int32_t *database_code, int32_t *cancel_state)
{
    *database_code = 0;
    *cancel_state = 0;
    upi_logon_area *logon = request->logon;
    // Probed once per logon: switching to nonblocking mode succeeds with 0 where it is supported,
    // and the connection is then put back to blocking, the mode it has between calls.
    if (!(session->flags & ROS_SESSION_NB_TESTED)) {
        session->nonblocking = upinbs(logon) == 0;
        session->flags |= ROS_SESSION_NB_TESTED;
        if (session->nonblocking)
            upinbc(logon);
    }
    // With no callbacks or no nonblocking mode there is nothing to poll, so the call simply blocks
    // until done, and before and after are not called either.
    if (!(session->flags & ROS_SESSION_CALLBACKS) || !session->nonblocking) {
        *database_code = qm_call_interface(description, request);
        return 0;
    }
    if (session->before) {
        // Answer 2 stops here, before anything is sent, with *database_code still 0. Any other
        // answer lets the call go ahead.
        uint32_t answer = session->before(session->before_data, request->operation);
        if (answer == 2) {
            *cancel_state = 2;
            return 0;
        }
        *cancel_state = answer == 1 ? 0 : static_cast<int32_t>(answer);
    }
    // Nonblocking mode is switched on for this one call. If that fails, the error is reported and
    // neither the call nor the after callback is made.
    if (int rc = upinbs(logon)) {
        *database_code = rc;
        return database_error(session, context, rc, logon, "");
    }
    int rc = qm_call_interface(description, request);
    // The same request is issued again until the interface returns something other than
    // UPI_STILL_RUNNING, so the request and the buffers it points to must stay unchanged
    // meanwhile.
    while (rc == UPI_STILL_RUNNING) {
        if (session->waiting) {
            uint32_t answer = session->waiting(session->waiting_data, request->operation);
            *cancel_state = static_cast<int32_t>(answer);
            if (answer == 1) {
                // The caller wants the call finished: the repeat below then blocks.
                upinbc(logon);
                *cancel_state = 0;
            } else if (answer == 2) {
                // Break and reset come first, to end the running call, and blocking mode is
                // restored last. *cancel_state keeps the 2 stored above, and the after callback is
                // skipped.
                upibrk(logon);
                upirst(logon);
                upinbc(logon);
                *database_code = 0;
                return 0;
            }
        }
        rc = qm_call_interface(description, request);
    }
    // Restores blocking mode whether the call succeeded or failed. After an answer of 1 the mode
    // is already blocking and this merely repeats it.
    upinbc(logon);
    if (session->after)
        session->after(session->after_data, request->operation);
    *cancel_state = 0;
    *database_code = rc;
    return 0;
}

}  // extern "C"
