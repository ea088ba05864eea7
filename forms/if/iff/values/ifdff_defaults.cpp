// Initial values of items and parameters: the default record's text form parsed at load, its
// value worked out when a record is made (literals, references, sequences, the system's and
// the database's date and time), the date state behind the date variables, and the frames in
// which triggers and code run.
//
// Entry points: ifdff_parse_default, ifdff_item_default, ifdff_default_text,
// ifdff_relocate_default, ifdff_free_default, ifdff_new_trigger_frame, ifdff_new_code_frame,
// and the date services of ifzsys.h.
//
// The database date is fetched at most once per DATE_THRESHOLD: between fetches it is the
// last fetched date moved on by the engine's clock, so that a form making many records asks
// the server once. EFFECTIVE_DATE moves every database date by a fixed offset.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <strings.h>

#include "ca_check.h"
#include "ickds.h"
#include "ict.h"
#include "ifdff.h"
#include "iffix.h"
#include "iffrf_values.h"
#include "ifkzqn.h"
#include "ifz.h"
#include "ifzmac.h"
#include "ifzsys.h"
#include "sif.h"

namespace {

// Turns the text of a default into a tagged record once, then works out a value from that record
// whenever one is asked for. Parsing sets the kind on which the value, text, relocation and free
// routines all branch; a record holding only a module reference needs relocation before its text
// can be read. Dates travel as seconds and reach text by way of the engine's internal date. The
// date routines share the fetched database date, the clock reading taken with it, the threshold
// and the effective offset, all held in the context. Default values use the stored date, while
// reading or setting EFFECTIVE_DATE fetches a new one.
constexpr const char *kDateMask = "DD-MON-YYYY HH24:MI:SS";

bool character_type(int32_t datatype) { return datatype == ICT_ALPHA || datatype == ICT_CHAR || datatype == ICT_LONG; }

// Gives null when memory runs out. The terminator lets the copy serve as a C string as well as by
// length; the caller owns it and releases it with sif_free.
char *copy_text(const char *text, size_t length)
{
    auto *copy = static_cast<char *>(sif_alloc(length + 1));
    if (copy) {
        std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

// Seconds as local broken-down time, and back.
bool to_parts(int64_t seconds, std::tm &parts)
{
    const auto t = static_cast<time_t>(seconds);
    return localtime_r(&t, &parts) != nullptr;
}

// A date as the engine's internal date (through the text form the date layer reads).
bool to_internal(pifgc c, int64_t seconds, uint8_t *internal)
{
    std::tm parts{};
    if (!to_parts(seconds, parts)) return false;
    char text[32];
    // std::tm counts years from 1900 and months from 0, so both are shifted: 5 March 2024 14:07:09
    // becomes 20240305140709.
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                  parts.tm_hour, parts.tm_min, parts.tm_sec);
    return icts_text_to_date(c->common, text, std::strlen(text), "YYYYMMDDHH24MISS", internal) == 0;
}

bool format_date(pifgc c, int64_t seconds, const char *mask, int32_t datatype, char *text, size_t size)
{
    uint8_t internal[8];
    return to_internal(c, seconds, internal) && icts_date_to_text(c->common, text, size, mask, internal, datatype) == 0;
}

// Reads a date text in a mask into seconds.
bool read_date(pifgc c, const char *text, const char *mask, int64_t *seconds)
{
    uint8_t internal[8];
    if (icts_text_to_date(c->common, text, std::strlen(text), mask, internal) != 0) return false;
    char digits[32];
    // Writing the internal date out as fourteen digits gives fixed-width fields to scan, whatever
    // mask the text came in.
    if (icts_date_to_text(c->common, digits, sizeof digits, "YYYYMMDDHH24MISS", internal, ICT_DATETIME) != 0)
        return false;
    std::tm parts{};
    if (std::sscanf(digits, "%4d%2d%2d%2d%2d%2d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday, &parts.tm_hour,
                    &parts.tm_min, &parts.tm_sec) != 6)
        return false;
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    // With -1 mktime works out daylight saving for that date itself; the zero left by the
    // initialiser would claim standard time and put summer dates an hour out.
    parts.tm_isdst = -1;
    const time_t t = mktime(&parts);
    if (t == time_t(-1)) return false;
    *seconds = t;
    return true;
}

// The database's date, fetched as the call interface's seven-byte date.
int32_t fetch_database_date(pifgc c, int32_t quiet)
{
    unsigned char stored[8] = {};
    int16_t indicator = 0;
    int32_t error = 0;
    static const char kStatement[] = "SELECT SYSDATE FROM DUAL";
    // Without a connection no statement is sent and the fetch counts as failed.
    int32_t status = ifkzqn_connected(c) ? ifkzqn_select_into(c, nullptr, kStatement, int32_t(sizeof kStatement - 1),
                                                             nullptr, stored, 7, &indicator, &error, UPI_DATE)
                                         : 1;
    std::tm parts{};
    if (status == 0) {
        uint8_t internal[8];
        char digits[32];
        icts_stored_to_date(c->common, ICT_DATETIME, stored, internal);
        // A null date, a failed conversion and an incomplete scan are all treated like a failed
        // select.
        if (indicator < 0 ||
            icts_date_to_text(c->common, digits, sizeof digits, "YYYYMMDDHH24MISS", internal, ICT_DATETIME) != 0 ||
            std::sscanf(digits, "%4d%2d%2d%2d%2d%2d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday, &parts.tm_hour,
                        &parts.tm_min, &parts.tm_sec) != 6)
            status = 1;
    }
    // A failure leaves through here before the context is touched, so a date fetched earlier stays
    // in use. The quiet argument holds back the message, not the status.
    if (status != 0) {
        if (!quiet) ifzmsg_issue(c, 58);
        return 1;
    }
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    parts.tm_isdst = -1;
    // The date is kept without the effective offset, which readers add, so a new offset also
    // applies to a date already fetched. The clock reading is its partner: later dates are counted
    // on from that pair.
    c->database_date = mktime(&parts);
    c->database_clock = ifdff_clock(c);
    c->database_date_fetched = 1;
    return 0;
}

// Gives the start of the local day. Daylight saving is worked out again because midnight can lie
// on the other side of a clock change; seconds that cannot be broken down come back unchanged.
int64_t midnight(int64_t seconds)
{
    std::tm parts{};
    if (!to_parts(seconds, parts)) return seconds;
    parts.tm_hour = parts.tm_min = parts.tm_sec = 0;
    parts.tm_isdst = -1;
    return mktime(&parts);
}

// A date or time default as the target's text; 1 after message 74.
int32_t date_default(pifgc c, int32_t subkind, int32_t datatype, const char *mask, const char *name, char *buffer,
                     size_t size, size_t *length)
{
    int64_t value = ifdff_clock(c);
    // Subkinds 4 to 6 take the database's date in place of the clock. The fetch is not quiet, so
    // its failure issues message 58 and then 74.
    if (subkind >= 4 && ifdff_database_date(c, &value, 0) != 0) return ifzmsg_issue(c, 74, name), 1;
    if (subkind == 1 || subkind == 4) value = midnight(value);
    int32_t as = datatype;
    const char *use = mask;
    // A character target has no date type of its own, so the token chooses one, subkind 5 giving
    // ICT_TIME, and the mask passed in is dropped for that type's display mask.
    if (character_type(datatype)) {
        as = subkind == 2 || subkind == 5 ? ICT_TIME : subkind == 3 || subkind == 6 ? ICT_DATETIME : ICT_DATE;
        use = nullptr;
    }
    if (!use) use = ict_default_mask(c->common, as, ICT_MASK_DISPLAY);
    if (!use || !format_date(c, value, use, as, buffer, size)) return ifzmsg_issue(c, 74, name), 1;
    *length = std::strlen(buffer);
    return 0;
}

// Turns a subkind back into its token, 4 giving $$dbdate$$. The range test keeps other numbers
// from indexing outside the table.
const char *subkind_mask(int32_t subkind)
{
    static const char *const kMasks[] = {"$$date$$", "$$time$$", "$$datetime$$", "$$dbdate$$", "$$dbtime$$",
                                         "$$dbdatetime$$"};
    return subkind >= 1 && subkind <= 6 ? kMasks[subkind - 1] : "";
}

}  // namespace

// The current time in this file is read through here, so a clock installed in the context also
// moves the stored database date on.
int64_t ifdff_clock(pifgc c) { return c->clock ? c->clock(c->clock_data) : int64_t(std::time(nullptr)); }

// Fetches only when nothing is stored or the stored date is older than the threshold. With a
// threshold of 60 and a fetch at clock 1000, a call at 1030 returns the fetched date plus 30 plus
// the offset, 1060 still counts on, and 1061 fetches again.
int32_t ifdff_database_date(pifgc c, int64_t *date, int32_t quiet)
{
    const int64_t now = ifdff_clock(c);
    if (!c->database_date_fetched || now - c->database_clock > c->date_threshold) {
        if (fetch_database_date(c, quiet) != 0) return 1;
        *date = c->database_date + c->effective_offset;
        return 0;
    }
    *date = c->database_date + (now - c->database_clock) + c->effective_offset;
    return 0;
}

// Fetches whatever the threshold says, and so renews the stored date for later defaults too.
// Returns 1 when the fetch fails and 18 when formatting does.
int32_t ifdff_effective_date_text(pifgc c, char *text, size_t size, int32_t)
{
    if (fetch_database_date(c, 0) != 0) return 1;
    if (!format_date(c, c->database_date + c->effective_offset, kDateMask, ICT_DATETIME, text, size))
        return ifzmsg_issue(c, 74, "EFFECTIVE_DATE"), 18;
    return 0;
}

// Shows the seconds as minutes and seconds: 90 gives 01:30.
int32_t ifdff_date_threshold_text(pifgc c, char *text, size_t size)
{
    std::snprintf(text, size, "%02d:%02d", c->date_threshold / 60, c->date_threshold % 60);
    return 0;
}

int32_t ifdff_current_datetime_text(pifgc c, char *text, size_t size)
{
    if (!format_date(c, ifdff_clock(c), kDateMask, ICT_DATETIME, text, size))
        return ifzmsg_issue(c, 74, "CURRENT_DATETIME"), 18;
    return 0;
}

// Keeps the difference from the database's date, not the date itself, so the effective date goes
// on running. Setting a moment nine days of 24 hours back stores -777600. A text that does not fit
// the mask leaves the old offset.
int32_t ifdff_set_effective_date(pifgc c, const char *text)
{
    if (fetch_database_date(c, 0) != 0) return 1;
    int64_t date = 0;
    if (!read_date(c, text, kDateMask, &date)) return ifzmsg_issue(c, 74, "EFFECTIVE_DATE"), 18;
    c->effective_offset = date - c->database_date;
    return 0;
}

int32_t ifdff_set_date_threshold(pifgc c, const char *text)
{
    int minutes = 0, seconds = 0;
    char end = 0;
    // The trailing %c catches anything after the seconds: 01:30 scans two fields and is taken as
    // 90, while 01:30x scans three and is refused. The largest threshold is 59:59, or 3599
    // seconds.
    if (std::sscanf(text, "%2d:%2d%c", &minutes, &seconds, &end) != 2 || minutes < 0 || minutes > 59 || seconds < 0 ||
        seconds > 59)
        return ifzmsg_issue(c, 74, "DATE_THRESHOLD"), 18;
    c->date_threshold = minutes * 60 + seconds;
    return 0;
}

// ---- the default record

int32_t ifdff_parse_default(pifgc c, ifdff_default *d, const char *text, int32_t datatype, uint32_t maximum,
                            uint32_t allowed)
{
    // The record must be initialised before the call, since freeing looks at its old kind,
    // reference and text.
    ifdff_free_default(d);
    *d = ifdff_default{};
    if (!text || !*text) return 0;
    const size_t n = std::strlen(text);
    // The kind is set only once the copy exists, so a record that ran out of memory stays
    // IFDFF_NONE and can still be freed.
    auto keep = [&](uint8_t kind, const char *value, size_t length) -> int32_t {
        char *copy = copy_text(value, length);
        if (!copy) return 7;
        d->kind = kind;
        d->length = uint32_t(length);
        d->text = copy;
        return 0;
    };
    // A doubled first character, as in :: or &&, is not taken as a reference and goes on to the
    // date and literal tests.
    if ((text[0] == '&' || text[0] == ':') && text[1] != text[0]) {
        std::string upper(text);
        // Upper case makes the prefixes match in any case and is also what gets stored:
        // :global.usr becomes kind IFDFF_GLOBAL with the text USR.
        for (char &ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        struct prefix {
            const char *text;
            uint8_t kind;
            uint32_t allowed;
        } const prefixes[] = {{":PARAMETER.", IFDFF_PARAMETER, IFDFF_ALLOW_PARAMETER},
                              {":GLOBAL.", IFDFF_GLOBAL, IFDFF_ALLOW_GLOBAL},
                              {":SEQUENCE.", IFDFF_SEQUENCE, IFDFF_ALLOW_SEQUENCE}};
        for (const prefix &p : prefixes) {
            const size_t k = std::strlen(p.text);
            if (upper.compare(0, k, p.text) == 0) {
                // A known prefix that is not allowed ends the parse here, so it cannot pass as an
                // item reference below.
                if (!(allowed & p.allowed)) return 1;
                return keep(p.kind, upper.c_str() + k, upper.size() - k);
            }
        }
        if (!(allowed & IFDFF_ALLOW_ITEM)) return 1;
        return keep(IFDFF_ITEM, upper.c_str() + 1, upper.size() - 1);
    }
    int32_t subkind = ict_call_check(c->common, datatype, text);
    // Any text can be a character value, so character types get a second test for the date tokens
    // before the text is taken as a literal.
    if (!subkind && character_type(datatype)) subkind = ict_special_token(c->common, text);
    if (subkind >= 1 && subkind <= 6) {
        if (!(allowed & IFDFF_ALLOW_DATES) || (subkind >= 4 && !(allowed & IFDFF_ALLOW_DATABASE_DATES))) return 1;
        d->kind = IFDFF_DATE;
        d->subkind = uint8_t(subkind);
        return 0;
    }
    if (!(allowed & IFDFF_ALLOW_LITERAL)) return 1;
    if (character_type(datatype)) {
        // A maximum of zero means no limit.
        if (maximum && n > maximum) return 1;
        return keep(IFDFF_LITERAL, text, n);
    }
    bool blank = true;
    // Blanks for a type other than character count as no default, and the record stays IFDFF_NONE.
    for (size_t k = 0; k < n; ++k) blank = blank && text[k] == ' ';
    if (blank) return 0;
    uint8_t converted[64];
    // The conversion is only a test: its result is dropped and the text kept, to be handed out
    // later as written.
    if (ict_call_parse(c->common, datatype, text, long(n), converted, sizeof converted, nullptr, ICT_MODE_DISPLAY) > 0)
        return keep(IFDFF_CONVERTED, text, n);
    if (allowed & IFDFF_ALLOW_UNCONVERTED) return keep(IFDFF_LITERAL, text, n);
    return 1;
}

// Besides the cases that set *message, a date default can fail with 1 after issuing its own
// message, leaving *message as the caller had it. The buffer must hold IFDFF_VALUE_SIZE bytes.
int32_t ifdff_item_default(pifgc c, const ifdff_default *d, iffi_item *item, const ifpm *parameter, const void *,
                           char *buffer, int32_t *message, const char **value, size_t *length, int32_t mode)
{
    IFZ_CHECK(mode == 1, "if/iff/ifdff");
    *value = buffer;
    *length = 0;
    buffer[0] = '\0';
    const int32_t datatype = item ? item->datatype
                             : parameter ? (parameter->datatype == 3 ? ICT_NUMBER : parameter->datatype == 4 ? ICT_DATE : ICT_CHAR)
                                         : ICT_CHAR;
    const char *name = item ? item->name : parameter ? parameter->name : "";
    auto text_value = [&](const char *text, size_t n) {
        // Longer values are cut to 256 characters, leaving room for the terminator.
        if (n > IFDFF_VALUE_SIZE - 1) n = IFDFF_VALUE_SIZE - 1;
        std::memcpy(buffer, text, n);
        buffer[n] = '\0';
        *length = n;
        return 0;
    };
    switch (d->kind) {
    case IFDFF_NONE: return 0;
    case IFDFF_LITERAL:
    case IFDFF_CONVERTED: return text_value(d->text, d->length);
    case IFDFF_DATE:
        return date_default(c, d->subkind, datatype, item && item->mask ? item->mask : nullptr, name, buffer,
                            IFDFF_VALUE_SIZE, length);
    case IFDFF_GLOBAL: {
        const char *global = nullptr;
        if (const int32_t status = ifz_global_value(c, d->text, d->length, &global)) {
            if (message) *message = 316;
            return status;
        }
        return text_value(global, std::strlen(global));
    }
    case IFDFF_ITEM: {
        char *text = nullptr;
        size_t n = 0;
        if (ifzprs_resolve_reference(c, d->text, d->length, &text, &n) != 0 || !text) {
            if (message) *message = 316;
            return 42;
        }
        return text_value(text, n);
    }
    case IFDFF_SEQUENCE: {
        // Each call takes a new number from the sequence, so asking twice for one record's default
        // uses up two.
        const std::string statement = "SELECT " + std::string(d->text, d->length) + ".NEXTVAL FROM DUAL";
        char number[64] = "";
        int16_t indicator = 0;
        int32_t error = 0;
        if (ifkzqn_select_into(c, nullptr, statement.c_str(), int32_t(statement.size()), nullptr, number,
                               sizeof number, &indicator, &error, UPI_STRING) != 0) {
            if (message) *message = 106;
            return 1;
        }
        // A null result is an empty value, not a failure.
        return indicator < 0 ? 0 : text_value(number, strnlen(number, sizeof number));
    }
    default:
        // A parameter's default is the value its list gives it when the form starts.
        if (message) *message = 316;
        return 42;
    }
}

// A reference comes back as stored, without its prefix. The text is cut to fit size, and the
// length returned is that of the cut text.
size_t ifdff_default_text(pifgc, const ifdff_default *d, const iffi_item *, char *text, size_t size)
{
    const char *from = d->kind == IFDFF_DATE ? subkind_mask(d->subkind) : d->kind == IFDFF_NONE ? "" : d->text;
    std::snprintf(text, size, "%s", from ? from : "");
    return std::strlen(text);
}

int32_t ifdff_relocate_default(pifgc c, ifdff_default *d)
{
    // A record whose text is already set is left alone, so a repeated call does nothing.
    if (d->kind == IFDFF_NONE || d->kind == IFDFF_DATE || d->text || !d->stored) return 0;
    const sif_image *image = ifz_current_image(c->common);
    // An empty text still asks for one byte, so that the reference is resolved with a length above
    // zero.
    const unsigned char *at = image ? iffix_resolve(image, d->stored, d->length ? d->length : 1) : nullptr;
    d->text = reinterpret_cast<const char *>(at);
    return 0;
}

void ifdff_free_default(ifdff_default *d)
{
    // Text reached through a module reference belongs to the module image; only a copy made by the
    // parse, with stored at zero, is released.
    if (d->kind != IFDFF_NONE && d->kind != IFDFF_DATE && d->stored == 0) sif_free(const_cast<char *>(d->text));
    d->text = nullptr;
    d->kind = IFDFF_NONE;
    d->length = 0;
}

// ---- frames

ifmc *ifdff_new_trigger_frame(pifgc c, const ifzmac_trigger_entry *trigger, int32_t kind, int32_t flag)
{
    // A POST-QUERY trigger that is not compiled code runs as the old kind.
    if (trigger && trigger->kind == 65 && !(trigger->definition_flags & IFZMAC_TRIGGER_COMPILED))
        kind = IFMC_OLD_POST_QUERY;
    // The flag decides IFMC_ABANDON both ways: it is asked for when set, and cleared from the new
    // frame when not.
    ifmc *f = ifdff_push_frame(c, kind, trigger, nullptr, flag ? IFMC_ABANDON : 0);
    if (!f) return nullptr;
    if (!flag) f->flags &= ~IFMC_ABANDON;
    return f;
}

ifmc *ifdff_new_code_frame(pifgc c, const char *, int32_t flag)
{
    ifxc *run = c->current_run;
    // The default key map applies only while the current run has a query state; with no run at all
    // the restricted map is used.
    const int32_t *map = run && run->query_state ? ifzmac_default_key_map : ifzmac_restricted_key_map;
    ifmc *f = ifdff_push_frame(c, IFMC_INTERACTIVE, nullptr, map, flag ? IFMC_DISCARD : 0);
    if (!f) return nullptr;
    // The frame runs code rather than a trigger, so it must not name a trigger's item or block.
    f->trigger_item = nullptr;
    f->trigger_block = nullptr;
    return f;
}
