// Versions and the command-line text services: packed version numbers in their two encodings
// (decimal up to 999,999, bit fields above), release statuses and about lines, command lines
// split at blanks and tabs, and the ":" and "&" references of a statement outside its quoted
// literals and comments.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ca_context.h"
#include "core.h"
#include "db.h"
#include "hasquel.h"
#include "ifzgch.h"
#include "icv.h"
#include "ifz.h"
#include "jorvane.h"
#include "kolvane.h"
#include "mm_image.h"
#include "sif.h"

namespace {

// The two encodings share one integer and the size alone tells them apart: 40509 splits by
// hundreds into 4, 5, 9, 0, 0, while 0x04509700 splits by bits into 4, 5, 9, 7, 0. A bit-form
// version with a major number of 1 or more is at least 0x01000000, far above 999,999, so it can't
// be taken for a decimal one.
void unpack(uint32_t v, int32_t parts[5])
{
    if (v <= 999999) {
        parts[0] = int32_t(v / 10000);
        parts[1] = int32_t(v % 10000 / 100);
        parts[2] = int32_t(v % 100);
        parts[3] = parts[4] = 0;
        return;
    }
    parts[0] = int32_t(v >> 24);
    parts[1] = int32_t(v >> 20 & 0xF);
    parts[2] = int32_t(v >> 12 & 0xFF);
    parts[3] = int32_t(v >> 8 & 0xF);
    parts[4] = int32_t(v & 0xFF);
}

// Dots count as name characters here, so a qualified name is read in one run and valid_name judges
// its parts afterwards. Bytes from 0x80 up are accepted too, which keeps multibyte letters whole.
bool name_char(unsigned char ch)
{
    return std::isalnum(ch) || ch == '#' || ch == '$' || ch == '.' || ch == '@' || ch == '_' || ch >= 0x80;
}

// A reference name: identifier parts (or double-quoted names) joined by single dots.
bool valid_name(const char *name, size_t length)
{
    // An empty name passes because the scanner skips it itself, as with the colon of ":=". Of the
    // rest, "blk.item" passes, while ".item", "blk.", "blk..item" and "1a" are refused.
    if (length == 0) return true;
    if (name[0] == '"') return length >= 2 && name[length - 1] == '"';
    bool part_start = true;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char ch = static_cast<unsigned char>(name[i]);
        if (ch == '.') {
            if (part_start) return false;
            part_start = true;
            continue;
        }
        if (part_start && std::isdigit(ch)) return false;
        part_start = false;
    }
    return !part_start;
}

}  // namespace

// Bit form of 4.5.9.7.0. The same five numbers are spelled out in icv_product_identity and
// icvbaf_about_text, so the three places have to change together.
uint32_t icv_engine_version() { return 0x04509700u; }
int32_t icv_engine_status() { return 0; }
int32_t icv_value_2() { return 2; }

// The module files this runtime writes and reads: menu modules of version 47 only, paged
// libraries of version 101 only (a newer or older library is refused by its opener).
int32_t ifkr_menu_file_version() { return 47; }
int32_t ifkr_menu_file_min_version() { return 47; }
int32_t ifkr_menu_file_version_2() { return 47; }
int32_t ifkr_library_file_version() { return 101; }
int32_t ifkr_library_file_max_version() { return 101; }
int32_t ifkr_library_file_min_version() { return 101; }

// A size of 0 leaves the buffer untouched but still fills the parts and the status; a message that
// isn't found gives an empty name.
void icv_product_identity(hicgc c, uint32_t name_message, char *buffer, size_t size, int32_t parts[5], int32_t *status)
{
    if (size) {
        char text[256];
        const char *name = icgc_message_text(c, name_message, text, sizeof text, nullptr);
        std::snprintf(buffer, size, "%s", name ? name : "");
    }
    static const int32_t kParts[5] = {4, 5, 9, 7, 0};
    std::memcpy(parts, kParts, sizeof kParts);
    *status = 0;
}

// Fills all five parts, so the caller's array needs room for five. The returned code is a string
// literal and must not be freed.
const char *icv_product_code(int32_t parts[5], int32_t *status)
{
    static const int32_t kParts[5] = {4, 5, 0, 0, 0};
    std::memcpy(parts, kParts, sizeof kParts);
    *status = 0;
    return "MERROW";
}

void icv_format_version(uint32_t packed, char *buffer, size_t size, int32_t long_form)
{
    int32_t p[5];
    unpack(packed, p);
    if (!long_form && p[3] == 0 && p[4] == 0)
        std::snprintf(buffer, size, "%d.%d.%d", int(p[0]), int(p[1]), int(p[2]));
    else if (!long_form && p[4] == 0)
        std::snprintf(buffer, size, "%d.%d.%d.%d", int(p[0]), int(p[1]), int(p[2]), int(p[3]));
    else
        std::snprintf(buffer, size, "%d.%d.%d.%d.%d", int(p[0]), int(p[1]), int(p[2]), int(p[3]), int(p[4]));
}

int32_t icv_parse_version(const char *text, uint32_t *packed, int32_t bit_form)
{
    uint32_t parts[5] = {0, 0, 0, 0, 0};
    const char *at = text ? text : "";
    for (int i = 0; i < 5 && *at; ++i) {
        // The number ends at the first character that isn't a digit, and the search for the next
        // dot skips whatever follows it, so "5b2" counts as 5.
        parts[i] = uint32_t(std::strtoul(at, nullptr, 10));
        const char *dot = std::strchr(at, '.');
        if (!dot) break;
        at = dot + 1;
    }
    if (bit_form)
        *packed = (parts[0] & 0xFF) << 24 | (parts[1] & 0xF) << 20 | (parts[2] & 0xFF) << 12 | (parts[3] & 0xF) << 8 |
                  (parts[4] & 0xFF);
    else
        *packed = parts[0] * 10000 + parts[1] * 100 + parts[2];
    return 0;
}

void icv_status_text(hicgc c, int32_t status, char *buffer, size_t size)
{
    // Indexed by status: 0 takes message 53, 3 takes message 50 and 4 takes message 54. Any status
    // outside 0 to 4 leaves the buffer as an empty string.
    static const uint32_t kMessages[5] = {53, 52, 51, 50, 54};
    if (size) buffer[0] = '\0';
    if (status < 0 || status > 4 || size == 0) return;
    char text[256];
    const char *found = icgc_message_text(c, kMessages[status], text, sizeof text, nullptr);
    std::snprintf(buffer, size, "%s", found ? found : "");
}

// The length is a running cursor that the caller starts at 0 and passes to each append in turn.
// Text that doesn't fit is cut, and once the buffer is full further calls change nothing.
void ic_append_text(char *buffer, size_t size, size_t *length, const char *text)
{
    // Also keeps the unsigned subtraction below from wrapping round when the cursor is at or past
    // the end.
    if (!buffer || size == 0 || *length >= size) return;
    // One byte is held back for the terminator: with size 10 and length 7, two more characters
    // fit.
    const size_t room = size - 1 - *length;
    const size_t n = std::min(room, std::strlen(text));
    std::memcpy(buffer + *length, text, n);
    *length += n;
    buffer[*length] = '\0';
}

void ic_about_line(hicgc c, char *buffer, size_t size, size_t *length, const char *name, const int32_t parts[5],
                   int32_t status)
{
    char version[64], state[31], format[256], line[512];
    std::snprintf(version, sizeof version, "%d.%d.%d.%d.%d", int(parts[0]), int(parts[1]), int(parts[2]),
                  int(parts[3]), int(parts[4]));
    icv_status_text(c, status, state, sizeof state);
    const char *shape = icgc_message_text(c, 206, format, sizeof format, nullptr);
    // The message's three places take the name, the version and the status, in that order.
    std::string out;
    const char *texts[3] = {name, version, state};
    int used = 0;
    // The places are filled by hand rather than by printf, so any other percent sign in the
    // message is copied as it stands, and so is a fourth "%s". A missing or empty message falls
    // back to the three texts with blanks between them.
    for (const char *p = shape && *shape ? shape : "%s %s %s"; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && used < 3) {
            out += texts[used++];
            ++p;
        } else {
            out += *p;
        }
    }
    std::snprintf(line, sizeof line, "%s\n", out.c_str());
    ic_append_text(buffer, size, length, line);
}

// Works in two passes, first counting the words to size the array, then copying each into its own
// block. Text of blanks only succeeds with a count of 0 and a null array. Quotes have no special
// meaning, and the caller releases the result through iczmcv_free_words.
int32_t iczmcv_split_words(const char *text, int32_t *count, char ***words)
{
    *count = 0;
    *words = nullptr;
    // Treating the terminator as a separator ends the last word without a special case, and both
    // loops run up to and including it.
    const auto separator = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\0'; };
    int32_t n = 0;
    const size_t length = std::strlen(text);
    for (size_t i = 0; i <= length; ++i)
        if (!separator(text[i]) && (i == 0 || separator(text[i - 1]))) ++n;
    if (n == 0) return 0;
    auto **array = static_cast<char **>(sif_alloc(sizeof(char *) * size_t(n)));
    if (!array) return 1;
    int32_t k = 0;
    for (size_t i = 0; i <= length;) {
        if (separator(text[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        while (!separator(text[j])) ++j;
        array[k] = static_cast<char *>(sif_alloc(j - i + 1));
        // Just the first k entries have been filled, so k rather than n goes to the release. The
        // outputs are still 0 and null at this point, so the caller has nothing to free.
        if (!array[k]) {
            iczmcv_free_words(array, k);
            return 1;
        }
        std::memcpy(array[k], text + i, j - i);
        array[k][j - i] = '\0';
        ++k;
        i = j;
    }
    *count = n;
    *words = array;
    return 0;
}

void iczmcv_free_words(char **words, int32_t count)
{
    for (int32_t i = 0; words && i < count; ++i) sif_free(words[i]);
    sif_free(words);
}

// Returns 0 when the text was scanned, 1 for a malformed name, 117 for a literal left open, or the
// callback's own non-zero status, which stops the scan. Repeated names are counted each time, and
// the count includes the reference at which a callback stopped.
int32_t icv_scan_bind_references(const char *statement, int32_t *count, icv_reference_callback callback, void *data)
{
    *count = 0;
    bool quoted = false;
    for (const char *p = statement; *p;) {
        if (*p == '\'') {
            // A doubled quote inside a literal flips the state twice, so 'it''s :x' stays quoted
            // to its end and :x isn't taken as a reference.
            quoted = !quoted;
            ++p;
            continue;
        }
        if (quoted) {
            ++p;
            continue;
        }
        if (p[0] == '/' && p[1] == '*') {
            const char *end = std::strstr(p + 2, "*/");
            // An unclosed comment swallows the rest of the statement and isn't an error; the
            // references found before it stand.
            if (!end) break;
            p = end + 2;
            continue;
        }
        if (*p != ':' && *p != '&') {
            ++p;
            continue;
        }
        const char *name = ++p;
        if (*p == '"') {
            const char *close = std::strchr(p + 1, '"');
            // Without a closing quote the name runs to the end of the text, and valid_name then
            // refuses it because its last character isn't a quote.
            p = close ? close + 1 : p + std::strlen(p);
        } else {
            while (*p && name_char(static_cast<unsigned char>(*p))) ++p;
        }
        const size_t length = size_t(p - name);
        if (!valid_name(name, length)) return 1;
        if (length == 0) continue;
        ++*count;
        if (callback)
            if (const int32_t status = callback(data, name, length)) return status;
    }
    return quoted ? 117 : 0;
}

int32_t ic_is_true_value(hicgc c, const char *text)
{
    return text && icrg_is_reserved_name(c, text, std::strlen(text)) ? 1 : 0;
}

// ---- the about text

namespace {

// The text is copied into a string before the local buffer goes away. A message that isn't found
// becomes an empty string, so callers can append or search for it without a null test.
std::string about_message(hicgc c, uint32_t number)
{
    char text[256];
    size_t length = 0;
    const char *found = icgc_message_text(c, number, text, sizeof text, &length);
    return found ? std::string(found, length) : std::string();
}

// The call interface's product banner: its release and status on the first line, the back ends
// behind it on the next.
std::string product_banner(hicgc c)
{
    uint16_t status = 0;
    const uint32_t packed = upicvr(&status);
    char version[64];
    icv_format_version(packed, version, sizeof version, 1);
    // Message 205 follows the version directly, and icvbaf_about_text looks for that same text to
    // cut it out again.
    return "Quendal Database Call Interface Release " + std::string(version) + about_message(c, 205) +
           "\nWith the SQLite and PostgreSQL back ends\n";
}

// The first five numbers are the version and the sixth is the status.
void about_line16(hicgc c, char *buffer, size_t size, size_t *length, const char *name, const int16_t v[6])
{
    const int32_t parts[5] = {v[0], v[1], v[2], v[3], v[4]};
    ic_about_line(c, buffer, size, length, name, parts, v[5]);
}

// Adding to the length instead of subtracting from the size keeps a size of 0 from wrapping. With
// size 10, a length of 8 still has room and 9 has none.
bool room_left(size_t size, size_t length) { return length + 1 < size; }

}  // namespace

void icvba_about_lines(hicgc c, char *buffer, size_t size, size_t *length, int32_t with_toolkit)
{
    if (with_toolkit && room_left(size, *length)) {
        int16_t v[6] = {};
        uiapqv(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        about_line16(c, buffer, size, length, about_message(c, 215).c_str(), v);
    }
    if (room_left(size, *length)) {
        // The language runtime the modules' code runs on, through message 207's form.
        char version[64], state[31], format[256], line[512];
        ifzgch_runtime_version_texts(c, version, 0, nullptr, sizeof version);
        icv_status_text(c, 0, state, sizeof state);
        const char *shape = icgc_message_text(c, 207, format, sizeof format, nullptr);
        // Message 207 serves as the printf format itself, unlike message 206, so it may hold at
        // most two "%s" places: the version, then the status.
        std::snprintf(line, sizeof line, shape && *shape ? shape : "%s (%s)", version, state);
        ic_append_text(buffer, size, length, (std::string(line) + "\n").c_str());
    }
    {
        const char *name = nullptr;
        // This call delivers five numbers, so the sixth keeps its 0 and the line shows the text of
        // status 0.
        int16_t v[6] = {};
        vgvq(&name, &v[0], &v[1], &v[2], &v[3], &v[4]);
        about_line16(c, buffer, size, length, about_message(c, 225).c_str(), v);
    }
    {
        uint16_t u[6] = {};
        mmoiqv(c->application, &u[0], &u[1], &u[2], &u[3], &u[4], &u[5]);
        const int16_t v[6] = {int16_t(u[0]), int16_t(u[1]), int16_t(u[2]), int16_t(u[3]), int16_t(u[4]), int16_t(u[5])};
        about_line16(c, buffer, size, length, about_message(c, 217).c_str(), v);
    }
    {
        const char *name = nullptr;
        int16_t v[6] = {};
        nnvq(&name, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        about_line16(c, buffer, size, length, about_message(c, 224).c_str(), v);
    }
    const std::string end = about_message(c, 221);
    if (c->common_area) {
        ca_context_attributes a{};
        a.mask = CAX_ATTR_VERSION;
        // The line appears when the query succeeds and also delivers a version; otherwise it is
        // left out whole.
        if (caxget(c->common_area, &a) == 0 && a.version) {
            ic_append_text(buffer, size, length, about_message(c, 220).c_str());
            ic_append_text(buffer, size, length, a.version);
            ic_append_text(buffer, size, length, end.c_str());
        }
    }
    char core[81];
    core_version_text(core, sizeof core);
    ic_append_text(buffer, size, length, about_message(c, 219).c_str());
    ic_append_text(buffer, size, length, core);
    ic_append_text(buffer, size, length, end.c_str());
}

// Starts the text afresh, then appends the name line, the optional banner and database version,
// and the component lines through one shared cursor. A null or zero-sized buffer returns 1 before
// anything is written.
int32_t icvbaf_about_text(hicgc c, void *, char *buffer, size_t size, uint32_t name_message, int32_t with_banner,
                          int32_t with_database, int32_t with_toolkit)
{
    if (!buffer || size == 0) return 1;
    buffer[0] = '\0';
    size_t length = 0;
    const int32_t parts[5] = {4, 5, 9, 7, 0};
    ic_about_line(c, buffer, size, &length, about_message(c, name_message).c_str(), parts, icv_engine_status());
    if (with_banner) {
        // The banner loses its status word; what follows its first line break comes again.
        std::string banner = product_banner(c);
        const std::string status = about_message(c, 205);
        // Searching for an empty text would match at position 0 and cut away the whole release
        // line, hence the test.
        const size_t at = status.empty() ? std::string::npos : banner.find(status);
        if (at != std::string::npos) {
            const size_t line = banner.find('\n', 2);
            const std::string rest = line == std::string::npos ? std::string() : banner.substr(line);
            banner = banner.substr(0, at) + rest;
        }
        ic_append_text(buffer, size, &length, banner.c_str());
    }
    if (with_database && (c->icgc_flg & ICGC_CONNECTED) && c->connection) {
        // One zeroed byte more than the size passed on, so a text filling all 256 still ends.
        char server[257] = {};
        upivsn(c->connection, server, 256);
        const std::string from = about_message(c, 221), to = about_message(c, 222);
        std::string text = server;
        // An empty search text would match everywhere and the loop would not end. Each search
        // resumes behind the text just inserted, so a replacement that itself contains the
        // searched text isn't replaced again.
        if (!from.empty())
            for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
                text.replace(at, from.size(), to);
        ic_append_text(buffer, size, &length, text.c_str());
        ic_append_text(buffer, size, &length, from.c_str());
    }
    icvba_about_lines(c, buffer, size, &length, with_toolkit);
    return length < size ? 0 : 1;
}
