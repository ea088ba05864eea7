// Date datatypes of the forms runtime: the masks the engine chooses per datatype and mode,
// the order in which default masks are tried, the stored forms of date values (day numbers,
// seconds of the day, the 7-byte date) and the mapping of the core's date errors to the
// engine's. Reading and writing through a mask and the calendar are the core library's.
#include "ict.h"

#include <cstring>
#include <new>
#include <string>
#include <strings.h>

#include "core.h"
#include "ca_check.h"
#include "sif.h"

namespace {

// The header writes the size as the literal 255, while icts_compile_date_mask copies
// CORE_DATE_MASK_SIZE bytes out of an entry; if the two drifted apart, that copy would run past
// the entry or lose part of the form.
static_assert(sizeof(ictd_mask_cache::entry::compiled) == CORE_DATE_MASK_SIZE);

// The language's default date format (F).
std::string language_format(hicgc c)
{
    char text[81];
    const size_t n = ls_item_text(&c->language, 76, text, sizeof text, c->language_area);
    // An empty answer from the language settings falls back to DD-MON-YY, so the masks built from
    // it always have a date part.
    return n ? std::string(text, n) : std::string("DD-MON-YY");
}

// F with its year widened (W).
std::string widened(hicgc c, std::string f)
{
    // DD-MON-YY becomes DD-MON-YYYY, and a format that already has YYYY is kept. RR is widened
    // just for contexts with the ICGC_APPSLIBS flag, and then only when the format has no YY.
    if (f.find("YY") != std::string::npos) {
        if (f.find("YYYY") == std::string::npos)
            f.replace(f.find("YY"), 2, "YYYY");
    } else if ((c->icgc_flg & ICGC_APPSLIBS) && f.find("RR") != std::string::npos &&
               f.find("RRRR") == std::string::npos) {
        f.replace(f.find("RR"), 2, "RRRR");
    }
    return f;
}

// The cache block of a datatype: the masks built from the language's format, NUL-separated,
// made once per context from the setting in force at the first request.
const char *cached(hicgc c, int32_t type, int32_t index)
{
    // A reference into the context, so that the assignment below fills the slot itself and later
    // requests find the block there.
    char *&block = c->format_masks[type];
    if (!block) {
        const std::string f = language_format(c), w = widened(c, f);
        std::string texts;
        if (type == ICT_DATE) {
            // The order of the texts is the index the mask functions pass. With F as DD-MON-YY,
            // index 0 is FXFMDD-MON-YY for input and index 1 is DD-MON-YY for display.
            texts = "FXFM" + f + '\0' + f + '\0';
        } else if (type == ICT_DATE4) {
            // Here the plain mask comes first: index 0 is DD-MON-YYYY and index 1 is
            // FXFMDD-MON-YYYY, the reverse of ICT_DATE.
            texts = w + '\0' + "FXFM" + w + '\0';
        } else {
            const std::string display = w + " HH24:MI:SS";
            // Index 0 is wording for the error message, with the optional seconds in brackets; 1
            // and 2 are the input masks without and with seconds, 3 is the display mask and 4 the
            // width template. The template drops two characters because HH24 takes four in the
            // mask but prints two digits: DD-MON-YYYY HH24:MI:SS has 22 characters, its output 20
            // with a three-letter month.
            texts = w + " HH24:MI[:SS]" + '\0' + "FXFM" + w + " HH24:MI" + '\0' + "FXFM" + display + '\0' +
                    display + '\0' + display.substr(2) + '\0';
        }
        block = static_cast<char *>(sif_alloc(texts.size()));
        if (!block)
            return nullptr;
        std::memcpy(block, texts.data(), texts.size());
    }
    const char *p = block;
    // Steps over index NUL-terminated texts. The index is not checked against the block, so it
    // must be one that the branch above built for this type.
    for (int32_t i = 0; i < index; ++i)
        p += std::strlen(p) + 1;
    return p;
}

// The application's date mask when it is set and not empty. Null tells the mask functions to use
// their own literal for the program kinds.
const char *builtin(hicgc c) { return c->app_date_mask && *c->app_date_mask ? c->app_date_mask : nullptr; }

// Guards the ICT_MASK_IN_ERROR answers: a datatype names its expected mask only while the
// context's current error is that datatype's own number.
bool error_matches(hicgc c, int32_t number) { return c->error_number == number; }

// The core library's masks have no exact-match element: a leading "FX" is dropped.
const char *without_fx(const char *mask)
{
    return strncasecmp(mask, "FX", 2) == 0 ? mask + 2 : mask;
}

// The compiled form of a mask, from the context's small cache of recently used masks: a
// fetched column formats every row under the same mask, and compiling it anew for each value
// was most of the cost of a query. None when the mask does not compile. The form stays valid
// until the next call.
const uint8_t *compile(hicgc c, const char *mask, size_t length)
{
    const char *m = without_fx(mask);
    // The length shrinks by the two characters of a dropped FX, so FXFMDD-MON-YY is compiled and
    // cached as the 11 characters FMDD-MON-YY.
    length = strnlen(m, length - static_cast<size_t>(m - mask));
    ictd_mask_cache *cache = c->date_masks;
    // The cache is made at the first mask a context compiles. If memory runs out, the caller gets
    // the same null as for a mask that does not compile.
    if (!cache && !(cache = c->date_masks = new (std::nothrow) ictd_mask_cache))
        return nullptr;
    // Entries match on the exact text after FX is dropped, so a mask with and without FX shares
    // one entry, while a difference in case makes two. Failed masks are kept too and are refused
    // again without another compilation.
    for (ictd_mask_cache::entry &e : cache->entries)
        if (e.used && e.mask.size() == length && std::memcmp(e.mask.data(), m, length) == 0)
            return e.compiles ? e.compiled : nullptr;
    // Slots are replaced in turn, whatever their last use. With A, B, C and D cached, a hit on A
    // does not protect it: the next new mask E overwrites A, along with any pointer still held to
    // its compiled form.
    ictd_mask_cache::entry &e = cache->entries[cache->next];
    cache->next = (cache->next + 1) % ictd_mask_cache::kEntries;
    e.mask.assign(m, length);
    e.used = true;
    e.compiles = core_date_mask_compile(m, length, e.compiled) == 0;
    return e.compiles ? e.compiled : nullptr;
}

void internal_from_stored(const uint8_t *stored, uint8_t *internal) { core_date_to_internal(stored, internal); }

// The counterpart of internal_from_stored. The year is copied bytewise since the internal date is
// a plain byte array without alignment for a 16-bit number.
void stored_from_internal(const uint8_t *internal, uint8_t *stored)
{
    int16_t year;
    std::memcpy(&year, internal, 2);
    numdate::evd_make(stored, year, internal[2], internal[3], internal[4], internal[5], internal[6]);
}

// Despite the name the value is signed: day numbers and seconds come back as int32_t. The copy
// allows a value at any address.
int32_t read_uint32(const void *p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

int32_t first_read_kind(int32_t mode)
{
    // The display bit is tested first, so a mode with both bits set reads with the display masks.
    return (mode & 1) ? ICT_MASK_DISPLAY_INPUT_1 : (mode & 2) ? ICT_MASK_PROGRAM_INPUT_1 : 0;
}

} // namespace

// ---- masks by kind

const char *ictd_date_masks(hicgc c, int32_t, int32_t kind)
{
    switch (kind) {
    case ICT_MASK_IN_ERROR: return error_matches(c, 412) ? cached(c, ICT_DATE, 1) : nullptr;
    case ICT_MASK_DISPLAY: case ICT_MASK_WIDTH: return cached(c, ICT_DATE, 1);
    case ICT_MASK_DISPLAY_INPUT_1: return cached(c, ICT_DATE, 0);
    // The application's mask, when set, serves both writing and the first reading attempt in
    // program mode.
    case ICT_MASK_PROGRAM: case ICT_MASK_PROGRAM_INPUT_1: return builtin(c) ? builtin(c) : "DD-MON-YY";
    // The second reading attempt in program mode is the canonical mask, so canonical text stays
    // readable even when the application's mask has a different layout.
    case ICT_MASK_PROGRAM_INPUT_2:
    case ICT_MASK_CANONICAL:
    case ICT_MASK_CANONICAL_OUTPUT: return "DD-MM-SYYYY HH24:MI:SS";
    default: return nullptr;
    }
}

const char *ictd_date4_masks(hicgc c, int32_t, int32_t kind)
{
    switch (kind) {
    case ICT_MASK_IN_ERROR: return error_matches(c, 426) ? cached(c, ICT_DATE4, 0) : nullptr;
    case ICT_MASK_DISPLAY: case ICT_MASK_WIDTH: return cached(c, ICT_DATE4, 0);
    case ICT_MASK_DISPLAY_INPUT_1: return cached(c, ICT_DATE4, 1);
    case ICT_MASK_PROGRAM: case ICT_MASK_PROGRAM_INPUT_1: return builtin(c) ? builtin(c) : "DD-MON-YYYY";
    case ICT_MASK_PROGRAM_INPUT_2:
    case ICT_MASK_CANONICAL:
    case ICT_MASK_CANONICAL_OUTPUT: return "DD-MM-SYYYY HH24:MI:SS";
    default: return nullptr;
    }
}

const char *ictd_datetime_masks(hicgc c, int32_t, int32_t kind)
{
    switch (kind) {
    // The bracketed HH24:MI[:SS] form is meant for the message; reading uses the two separate
    // masks at index 1 and 2 instead.
    case ICT_MASK_IN_ERROR: return error_matches(c, 425) ? cached(c, ICT_DATETIME, 0) : nullptr;
    case ICT_MASK_DISPLAY: return cached(c, ICT_DATETIME, 3);
    case ICT_MASK_WIDTH: return cached(c, ICT_DATETIME, 4);
    case ICT_MASK_DISPLAY_INPUT_1: return cached(c, ICT_DATETIME, 1);
    case ICT_MASK_DISPLAY_INPUT_2: return cached(c, ICT_DATETIME, 2);
    // Program reading has three steps here: the application's mask or the literal, then the form
    // without seconds, then the canonical mask.
    case ICT_MASK_PROGRAM: case ICT_MASK_PROGRAM_INPUT_1: return builtin(c) ? builtin(c) : "DD-MON-YYYY HH24:MI:SS";
    case ICT_MASK_PROGRAM_INPUT_2: return "DD-MON-YYYY HH24:MI";
    case ICT_MASK_PROGRAM_INPUT_3:
    case ICT_MASK_CANONICAL:
    case ICT_MASK_CANONICAL_OUTPUT: return "DD-MM-SYYYY HH24:MI:SS";
    default: return nullptr;
    }
}

const char *ictd_time_masks(hicgc c, int32_t, int32_t kind)
{
    switch (kind) {
    case ICT_MASK_IN_ERROR: return error_matches(c, 422) ? "HH24:MI[:SS]" : nullptr;
    case ICT_MASK_DISPLAY:
    case ICT_MASK_PROGRAM:
    case ICT_MASK_CANONICAL:
    case ICT_MASK_CANONICAL_OUTPUT: return "HH24:MI:SS";
    case ICT_MASK_DISPLAY_INPUT_1: case ICT_MASK_PROGRAM_INPUT_1: return "FXFMHH24:MI";
    case ICT_MASK_DISPLAY_INPUT_2: case ICT_MASK_PROGRAM_INPUT_2: return "FXFMHH24:MI:SS";
    // Eight characters, as many as HH24:MI:SS prints; the full mask text would count two too many.
    case ICT_MASK_WIDTH: return "24:MI:SS";
    default: return nullptr;
    }
}

// ICT_JDATE and ICT_EDATE store the same day number and differ in their masks and error number:
// 03/04/25 is 4 March here and 3 April for ICT_EDATE.
const char *ictd_jdate_masks(hicgc c, int32_t, int32_t kind)
{
    switch (kind) {
    case ICT_MASK_IN_ERROR: return error_matches(c, 421) ? "MM/DD/YY" : nullptr;
    case ICT_MASK_DISPLAY:
    case ICT_MASK_PROGRAM:
    case ICT_MASK_CANONICAL:
    case ICT_MASK_CANONICAL_OUTPUT:
    case ICT_MASK_WIDTH: return "MM/DD/YY";
    case ICT_MASK_DISPLAY_INPUT_1: case ICT_MASK_PROGRAM_INPUT_1: return "FXFMMM/DD/YY";
    default: return nullptr;
    }
}

const char *ictd_edate_masks(hicgc c, int32_t, int32_t kind)
{
    switch (kind) {
    case ICT_MASK_IN_ERROR: return error_matches(c, 423) ? "DD/MM/YY" : nullptr;
    case ICT_MASK_DISPLAY:
    case ICT_MASK_PROGRAM:
    case ICT_MASK_CANONICAL:
    case ICT_MASK_CANONICAL_OUTPUT:
    case ICT_MASK_WIDTH: return "DD/MM/YY";
    case ICT_MASK_DISPLAY_INPUT_1: case ICT_MASK_PROGRAM_INPUT_1: return "FXFMDD/MM/YY";
    default: return nullptr;
    }
}

// ---- reading, writing, comparing

int32_t ictd_parse_one_mask(hicgc c, const char *text, size_t length, uint8_t *internal, const char *mask,
                            size_t mask_length)
{
    // The current year and month are passed to the core's reading below, so a failure to get the
    // current date fails the reading even when the mask names every element.
    core_date_record now;
    if (core_current_date(&now) != 0)
        return CORE_VALUE_ERROR;
    icts_arm_error_guard(c, nullptr, nullptr);
    // No mask and a bad mask are different cases: without one the core is called with a null form,
    // while a mask that does not compile is an error.
    const bool with_mask = mask && mask_length;
    const uint8_t *compiled = with_mask ? compile(c, mask, mask_length) : nullptr;
    if (with_mask && !compiled)
        return CORE_VALUE_ERROR;
    // The core writes into a local value, so the caller's internal date is untouched when the text
    // does not fit the mask.
    uint8_t stored[7];
    const int status =
        core_text_to_date_at(text, length, with_mask ? compiled : nullptr, now.year, now.month, stored);
    if (status != 0)
        return status;
    internal_from_stored(stored, internal);
    return 0;
}

int32_t ictd_parse_with_masks(hicgc c, int32_t type, const char *text, size_t length, uint8_t *internal,
                              const char *mask, int32_t first_kind)
{
    // A mask from the caller is the only one tried; the datatype's defaults do not step in when it
    // fails.
    if (mask && *mask)
        return ictd_parse_one_mask(c, text, length, internal, mask, std::strlen(mask));
    int32_t last = first_kind;
    // Kinds are numbered so that counting up walks the input masks of one mode until a kind has no
    // mask. ICT_DATETIME in display mode tries 11, then 12, and stops at 13; the error returned is
    // that of the last mask tried. A mask added at the next number would join the sequence.
    for (int32_t kind = first_kind;; ++kind) {
        const char *m = ict_default_mask(c, type, kind);
        if (!m)
            return last;
        last = ictd_parse_one_mask(c, text, length, internal, m, std::strlen(m));
        if (last == 0)
            return 0;
    }
}

void ictd_map_date_error(hicgc c, int32_t type, int32_t core_error, const char *mask)
{
    // With the caller's own mask the error number is cleared, so ictd_read_date still answers -1
    // but the context names no error.
    if (mask && *mask) {
        c->error_number = 0;
        return;
    }
    switch (core_error) {
    case numdate::EVD_YEAR_CONFLICTS_JULIAN: case ICTD_CORE_INVALID_YEAR: c->error_number = 403; return;
    case numdate::EVD_DAY_OF_YEAR_CONFLICTS: case numdate::EVD_DAY_CONFLICTS: case numdate::EVD_DAY_PAST_MONTH_END:
    case ICTD_CORE_INVALID_DAY: c->error_number = 404; return;
    // The number depends on how the first display input mask gives the month: FXFMDD-MON-YY
    // contains MON and gives 411, FXFMMM/DD/YY does not and gives 402. The display mask decides
    // this even if the text was read in program mode.
    case numdate::EVD_MONTH_CONFLICTS: case ICTD_CORE_INVALID_MONTH: {
        const char *first = ict_default_mask(c, type, ICT_MASK_DISPLAY_INPUT_1);
        c->error_number = first && std::strstr(first, "MON") ? 411 : 402;
        return;
    }
    case numdate::EVD_HOUR_CONFLICTS: case ICTD_CORE_INVALID_HOUR: case ICTD_CORE_INVALID_HOUR_OF_DAY:
        c->error_number = 417; return;
    case ICTD_CORE_INVALID_MINUTES: c->error_number = 418; return;
    case ICTD_CORE_INVALID_SECONDS: c->error_number = 419; return;
    default: break;
    }
    IFZ_CHECK(core_error != 1803, "ic/ictd");
    // Errors not tied to one element get the datatype's own number, which in turn makes its mask
    // function answer ICT_MASK_IN_ERROR.
    c->error_number = ictd_type_error(type);
    if (!c->error_number) {
        IFZ_CHECK(false, "ic/ictd");
        c->error_number = 412;
    }
}

// These numbers must agree with the ones the mask functions test through error_matches; otherwise
// the message would find no mask to name.
int32_t ictd_type_error(int32_t type)
{
    switch (type) {
    case ICT_JDATE: return 421;
    case ICT_EDATE: return 423;
    case ICT_TIME: return 422;
    case ICT_DATE: return 412;
    case ICT_DATE4: return 426;
    case ICT_DATETIME: return 425;
    default: return 0;
    }
}

int32_t ictd_read_date(hicgc c, int32_t type, const char *text, long length, void *destination, size_t,
                       const char *mask, int32_t mode)
{
    // Missing or empty text is no error: the answer is 0 and the destination is left alone. A
    // negative length means the text ends at its NUL.
    if (!text)
        return 0;
    const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    if (n == 0)
        return 0;
    if (type == ICT_YYMMDD)
        return -1;
    uint8_t internal[8];
    const int32_t status = ictd_parse_with_masks(c, type, text, n, internal, mask, first_read_kind(mode));
    if (status != 0) {
        ictd_map_date_error(c, type, status, mask);
        return -1;
    }
    // Without a destination the call just checks the text and answers 0 if it is readable. With
    // one it answers the bytes stored, 4 or 7.
    if (!destination)
        return 0;
    return icts_date_to_external(c, type, internal, destination, mode);
}

int32_t ictd_write_date(hicgc c, int32_t type, const void *value, size_t, char *destination, size_t size,
                        const char *mask, int32_t mode)
{
    if (!value || !destination || size == 0 || type == ICT_YYMMDD)
        return 0;
    icts_arm_error_guard(c, nullptr, nullptr);
    // The display bit wins over the program bit, and any other mode writes with the canonical
    // output mask. An empty mask counts as none.
    const char *m = mask && *mask ? mask
                                  : ict_default_mask(c, type, (mode & 1) ? 10 : (mode & 2) ? 20 : 31);
    if (!m)
        return 0;
    const uint8_t *compiled = compile(c, m, std::strlen(m));
    if (!compiled) {
        ictd_map_date_error(c, type, CORE_VALUE_ERROR, mask);
        return 0;
    }
    uint8_t internal[8];
    icts_stored_to_date(c, type, value, internal);
    int n = core_internal_date_to_text(internal, compiled, destination, size);
    if (n <= 0) {
        ictd_map_date_error(c, type, CORE_VALUE_ERROR, mask);
        destination[0] = '\0';
        return 0;
    }
    // Keeps room for the terminator: with size 10 and n 10, n becomes 9, the NUL goes to
    // destination[9] and the tenth character is lost.
    if (static_cast<size_t>(n) >= size)
        n = static_cast<int>(size) - 1;
    destination[n] = '\0';
    return n;
}

int32_t ictd_compare_dates(hicgc c, int32_t type, const void *first, size_t, const void *second, size_t,
                           const char *first_text, const char *second_text, const char *mask, uint32_t flags)
{
    uint8_t a[8], b[8];
    // Stored values are used when both are present; otherwise both texts are read, with the low
    // bits of flags taken as the conversion mode. The ignore-case flag 0x10 does not overlap those
    // bits. Missing or unreadable text gives 0, so 0 does not by itself prove equal dates.
    if (first && second) {
        icts_stored_to_date(c, type, first, a);
        icts_stored_to_date(c, type, second, b);
    } else {
        const int32_t kind = first_read_kind(static_cast<int32_t>(flags));
        if (!first_text || !second_text ||
            ictd_parse_with_masks(c, type, first_text, std::strlen(first_text), a, mask, kind) != 0 ||
            ictd_parse_with_masks(c, type, second_text, std::strlen(second_text), b, mask, kind) != 0)
            return 0;
    }
    // Day number and seconds order correctly as integers, whereas the internal bytes do not: the
    // year is in machine order.
    ictd_parts x, y;
    ictc_date_to_parts(c, a, &x);
    ictc_date_to_parts(c, b, &y);
    if (x.day != y.day)
        return x.day < y.day ? -1 : 1;
    return x.seconds < y.seconds ? -1 : x.seconds > y.seconds ? 1 : 0;
}

int32_t ictd_check_mask(hicgc c, int32_t, const char *mask)
{
    if (const uint8_t *compiled = compile(c, mask, std::strlen(mask))) {
        // An input mask must also be readable: one that only prints (a spelled-out day, a
        // week number) is accepted for display only.
        uint8_t probe[7];
        // Reading an empty text probes the mask. Just the answer that an element cannot be read
        // matters; other errors are expected from empty text and are ignored, with 2000 and 1
        // standing in for the current year and month.
        const int status = core_text_to_date_at("", 0, compiled, 2000, 1, probe);
        if (status == numdate::EVD_ELEMENT_NOT_FOR_INPUT)
            return ICT_MASK_OUTPUT_ONLY;
        return 0;
    }
    c->error_number = ICT_ERR_BAD_CHAR_MASK;
    return 1;
}

int32_t ictd_special_token(hicgc c, const char *text) { return ict_special_token(c, text); }

// Answers the length written or -1, and sets no error number itself. The date stays in internal
// form throughout, so the datatype matters just for choosing default masks.
long ictd_reformat_date(hicgc c, int32_t type, const char *text, long length, const char *input_mask,
                        int32_t input_kind, char *destination, size_t size, const char *output_mask,
                        int32_t output_kind)
{
    if (!text || !destination || size == 0)
        return -1;
    const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    uint8_t internal[8];
    if (ictd_parse_with_masks(c, type, text, n, internal, input_mask, input_kind) != 0)
        return -1;
    const char *m = output_mask && *output_mask ? output_mask : ict_default_mask(c, type, output_kind);
    if (!m)
        return -1;
    // This must follow the reading above, which compiles masks of its own and could overwrite the
    // cache entry this pointer refers to.
    const uint8_t *compiled = compile(c, m, std::strlen(m));
    if (!compiled)
        return -1;
    int w = core_internal_date_to_text(internal, compiled, destination, size);
    if (w <= 0)
        return -1;
    if (static_cast<size_t>(w) >= size)
        w = static_cast<int>(size) - 1;
    destination[w] = '\0';
    return w;
}

// ---- services

int32_t icts_text_to_date(hicgc c, const char *text, size_t length, const char *mask, uint8_t *internal)
{
    // A null mask does not bring in the datatype's defaults; the length 0 makes the core read
    // without a compiled mask.
    return ictd_parse_one_mask(c, text, length, internal, mask, mask ? std::strlen(mask) : 0);
}

int32_t icts_date_to_text(hicgc c, char *text, size_t size, const char *mask, const uint8_t *internal, int32_t type)
{
    // A null mask selects the default display mask. An empty one is compiled as it stands, unlike
    // in ictd_write_date.
    const char *m = mask ? mask : ict_default_mask(c, type, ICT_MASK_DISPLAY);
    const uint8_t *compiled = m && size ? compile(c, m, std::strlen(m)) : nullptr;
    if (!compiled)
        return CORE_VALUE_ERROR;
    return icts_compiled_date_to_text(c, text, size, compiled, internal);
}

int32_t icts_compile_date_mask(hicgc c, const char *mask, int32_t type, uint8_t *compiled)
{
    const char *m = mask ? mask : ict_default_mask(c, type, ICT_MASK_DISPLAY);
    const uint8_t *form = m ? compile(c, m, std::strlen(m)) : nullptr;
    if (!form)
        return CORE_VALUE_ERROR;
    // The copy frees the caller from the cache: it stays usable for a whole column even after
    // other masks have replaced the entry.
    std::memcpy(compiled, form, CORE_DATE_MASK_SIZE);
    return 0;
}

int32_t icts_compiled_date_to_text(hicgc, char *text, size_t size, const uint8_t *compiled, const uint8_t *internal)
{
    if (!size)
        return CORE_VALUE_ERROR;
    // One byte is held back, so the NUL below fits whatever length the core writes.
    const int n = core_internal_date_to_text(internal, compiled, text, size - 1);
    if (n <= 0)
        return CORE_VALUE_ERROR;
    text[n] = '\0';
    return 0;
}

// Ends the validity of each pointer that compile returned for this context. The null lets a later
// compile start a new cache.
void ictd_free_mask_cache(hicgc c)
{
    delete c->date_masks;
    c->date_masks = nullptr;
}

int32_t icts_current_date(hicgc, uint8_t *internal)
{
    uint8_t stored[7];
    if (core_current_date_value(stored) != 0)
        return CORE_VALUE_ERROR;
    internal_from_stored(stored, internal);
    return 0;
}

int32_t ictc_current_date(hicgc c, uint8_t *internal)
{
    icts_arm_error_guard(c, nullptr, nullptr);
    return icts_current_date(c, internal);
}

// Goes through the 7-byte form because the calendar routine takes that rather than the internal
// date.
int32_t ictc_date_to_parts(hicgc c, const uint8_t *internal, ictd_parts *out)
{
    icts_arm_error_guard(c, nullptr, nullptr);
    uint8_t stored[7];
    stored_from_internal(internal, stored);
    numdate::evdjds(stored, &out->day, &out->seconds);
    return 0;
}

int32_t ictc_parts_to_date(hicgc c, const ictd_parts *parts, uint8_t *internal)
{
    icts_arm_error_guard(c, nullptr, nullptr);
    // Seconds outside one day are carried into the day number. Division truncates toward zero, so
    // negative seconds need the extra step below: day 100 with -3600 seconds first gives day 100
    // and -3600, then day 99 and 82800, which is 23:00:00.
    int32_t day = parts->day + parts->seconds / 86400;
    int32_t seconds = parts->seconds % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --day;
    }
    int year = 0, month = 0, dom = 0;
    // A day number outside the calendar is reported before anything is written to the internal
    // date.
    if (numdate::evdfjl(day, &year, &month, &dom) != 0)
        return numdate::EVD_JULIAN_OUT_OF_RANGE;
    const int16_t y = static_cast<int16_t>(year);
    std::memcpy(internal, &y, 2);
    internal[2] = static_cast<uint8_t>(month);
    internal[3] = static_cast<uint8_t>(dom);
    internal[4] = static_cast<uint8_t>(seconds / 3600);
    internal[5] = static_cast<uint8_t>(seconds / 60 % 60);
    internal[6] = static_cast<uint8_t>(seconds % 60);
    internal[7] = 0;
    return 0;
}

int32_t ictc_date_difference(hicgc c, const uint8_t *first, const uint8_t *second, ictd_parts *out)
{
    ictd_parts a, b;
    ictc_date_to_parts(c, first, &a);
    ictc_date_to_parts(c, second, &b);
    // Days and seconds are subtracted separately and may differ in sign. 2 January 01:00 less 1
    // January 23:00 gives 1 day and -79200 seconds, together the 7200 seconds of two hours.
    out->day = a.day - b.day;
    out->seconds = a.seconds - b.seconds;
    return 0;
}

int32_t ictc_date_add(hicgc c, const uint8_t *date, const ictd_parts *difference, uint8_t *result)
{
    ictd_parts p;
    ictc_date_to_parts(c, date, &p);
    // The sums may leave the range of a day, as ictc_parts_to_date carries them over: 82800 plus
    // -79200 gives 3600, or 01:00. The date is fully read before the result is written, so both
    // may be the same buffer.
    p.day += difference->day;
    p.seconds += difference->seconds;
    return ictc_parts_to_date(c, &p, result);
}

void icts_date_parts(hicgc, const uint8_t *stored, uint8_t *internal) { internal_from_stored(stored, internal); }

void icts_stored_to_date(hicgc c, int32_t type, const void *stored, uint8_t *internal)
{
    ictd_parts parts{0, 0};
    switch (type) {
    // The day datatypes hold a 4-byte day number and no time, so the internal date is at midnight.
    case ICT_JDATE: case ICT_EDATE:
        parts.day = read_uint32(stored);
        ictc_parts_to_date(c, &parts, internal);
        return;
    case ICT_TIME:
        // A time holds seconds alone and is placed on one fixed day, so two stored times compare
        // by their seconds.
        parts.day = ICTD_TIME_DAY;
        parts.seconds = read_uint32(stored);
        ictc_parts_to_date(c, &parts, internal);
        return;
    case ICT_DATE: case ICT_DATE4: case ICT_DATETIME:
        internal_from_stored(static_cast<const uint8_t *>(stored), internal);
        return;
    default: IFZ_CHECK(false, "ic/icts"); std::memset(internal, 0, 8); return;
    }
}

// The counterpart of icts_stored_to_date, answering the bytes written; the destination must have
// room for 4 or 7 of them. Day datatypes drop the time of day and ICT_TIME drops the day.
int32_t icts_date_to_external(hicgc c, int32_t type, const uint8_t *internal, void *destination, int32_t)
{
    ictd_parts parts;
    switch (type) {
    case ICT_JDATE: case ICT_EDATE:
        ictc_date_to_parts(c, internal, &parts);
        std::memcpy(destination, &parts.day, 4);
        return 4;
    case ICT_TIME:
        ictc_date_to_parts(c, internal, &parts);
        std::memcpy(destination, &parts.seconds, 4);
        return 4;
    case ICT_DATE: case ICT_DATE4: case ICT_DATETIME:
        stored_from_internal(internal, static_cast<uint8_t *>(destination));
        return 7;
    default: IFZ_CHECK(false, "ic/icts"); return 0;
    }
}

// Moves a 7-byte date in place to the first second of its day, or to the last when start is 0:
// 14:30:00 becomes 00:00:00 or 23:59:59.
void icts_date_day_bound(hicgc, uint8_t *stored, int32_t start)
{
    uint8_t internal[8];
    internal_from_stored(stored, internal);
    internal[4] = start ? 0 : 23;
    internal[5] = start ? 0 : 59;
    internal[6] = start ? 0 : 59;
    stored_from_internal(internal, stored);
}

int32_t icts_arm_error_guard(hicgc, void *, void *) { return 0; }

// Stores 4 bytes at the destination and turns a core failure of whatever kind into 3.
int32_t ictd_number_to_int(hicgc, int32_t, const uint8_t *number, size_t length, void *destination)
{
    return core_number_to_int(number, length, destination, 4, 1) == 0 ? 0 : 3;
}

int32_t ictd_int_to_number(hicgc, int32_t, const void *value, uint8_t *destination, size_t *length)
{
    // The value is taken as signed, and the core reports the size of the number it writes through
    // length.
    core_number_from_int32(read_uint32(value), destination, length);
    return 0;
}
