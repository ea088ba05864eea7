// The store's script writer: the header and the extension pages (rosgfoh), class descriptions
// (rosgds), instances (rosgdf) and the constant mappings with their usage (rosgsm), written in
// the language that rosgpr reads back, so that a store can be dumped and loaded again.
#include <cinttypes>
#include <cstdarg>

#include "script.h"

using namespace ros;
using namespace ros::script;

namespace {

// Both tables are runs of fixed-size records, each holding two strings one after the other: first
// "mapping.constant" and then its value, or first "class.attribute" and then its mapping. A zero
// byte ends the first string, and the loops step by these sizes, so a wrong size shifts every
// later record.
constexpr int MAPREC = 77, USAGEREC = 84;

// The attribute has the compiler check each call's arguments against its format. sc->file must be
// open here, which is why the public functions test it before they write.
void out(ros_script *sc, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void out(ros_script *sc, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(sc->file, fmt, ap);
    va_end(ap);
}

// Bytes as words of eight hexadecimal digits, eight to a line, between the quote delimiters;
// a last group of fewer than four bytes is padded with zero bytes.
void hex_block(ros_script *sc, const uint8_t *b, size_t n)
{
    out(sc, "%s\n", sc->begq.c_str());
    // Rounds up, so 5 bytes give 2 words, the second with one data byte and three zeros. With n at
    // 0 only the two delimiter lines are written.
    size_t words = (n + 3) / 4;
    for (size_t w = 0; w < words; w++) {
        uint8_t q[4] = {0, 0, 0, 0};
        std::memcpy(q, b + 4 * w, std::min<size_t>(4, n - 4 * w));
        // Shifts put the first byte highest whatever the host's byte order: bytes 01 02 03 04
        // print as 01020304.
        unsigned long v = (unsigned long)q[0] << 24 | (unsigned long)q[1] << 16 | (unsigned long)q[2] << 8 | q[3];
        out(sc, "%08lx ", v);
        if (w % 8 == 7 || w + 1 == words) out(sc, "\n");
    }
    out(sc, "%s\n", sc->endq.c_str());
}

// The mask drops the low eleven bits of the type code and compares the rest. Booleans are left
// out, so mapped_value never splits them into bits.
bool is_integral(uint32_t t)
{
    switch (t & 0xF800) {
    case rosTYPE_UB1: case rosTYPE_UB2: case rosTYPE_UB4: case rosTYPE_SB1: case rosTYPE_SB2: case rosTYPE_SB4:
        return true;
    default:
        return false;
    }
}

// The value text of a simple field, or false when the type is not a simple one.
bool simple_value(ros_script *sc, const rosFldD &f, const uint8_t *p, const void *rec, std::string &text)
{
    // Large enough for the longest %f output: the biggest double has 309 digits before the point,
    // about 317 characters with sign, point and decimals.
    char b[400];
    b[0] = 0;
    switch (f.fdtype & 0xF800) {
    case rosTYPE_BOOL1: std::snprintf(b, sizeof b, "%d", p[0]); break;
    // Values are copied out with memcpy because p points into a record and need not be aligned for
    // the type.
    case rosTYPE_BOOL2: case rosTYPE_UB2: { uint16_t v; std::memcpy(&v, p, 2); std::snprintf(b, sizeof b, "%u", v); break; }
    case rosTYPE_BOOL4: case rosTYPE_UB4: { uint32_t v; std::memcpy(&v, p, 4); std::snprintf(b, sizeof b, "%lu", (unsigned long)v); break; }
    case rosTYPE_UB1: std::snprintf(b, sizeof b, "%u", p[0]); break;
    case rosTYPE_SB1: std::snprintf(b, sizeof b, "%d", (int8_t)p[0]); break;
    case rosTYPE_SB2: { int16_t v; std::memcpy(&v, p, 2); std::snprintf(b, sizeof b, "%d", v); break; }
    case rosTYPE_SB4: { int32_t v; std::memcpy(&v, p, 4); std::snprintf(b, sizeof b, "%ld", (long)v); break; }
    case rosTYPE_FLOAT: { float v; std::memcpy(&v, p, 4); std::snprintf(b, sizeof b, "%f", v); break; }
    case rosTYPE_DOUBLE: { double v; std::memcpy(&v, p, 8); std::snprintf(b, sizeof b, "%lf", v); break; }
    case rosTYPE_TEXTCHAR: text = sc->begq + std::string(1, (char)p[0]) + sc->endq; return true;
    case rosTYPE_TEXTARR: text = sc->begq + reinterpret_cast<const char *>(p) + sc->endq; return true;
    // The record holds a pointer to the text here, not the text itself. A null pointer becomes
    // NULLP without delimiters, which keeps it apart from an empty string.
    case rosTYPE_TEXTP: case rosTYPE_DATEP: {
        const char *s = static_cast<const char *>(get_ptr(rec, f.fdoffs));
        if (!s) {
            text = "NULLP";
            return true;
        }
        // This only traces a warning; the whole string is still put into text.
        if (std::strlen(s) > 2000) tracef("  Warning: Line %ld - String will be truncated.\n", sc->line);
        text = sc->begq + s + sc->endq;
        return true;
    }
    // Seven separate bytes, the first two forming the year: 20, 24, 3, 9, 14, 5, 0 give 2024.03.09
    // 14:05:00 between the delimiters.
    case rosTYPE_ZQNDATE:
        std::snprintf(b, sizeof b, "%s%02d%02d.%02d.%02d %02d:%02d:%02d%s", sc->begq.c_str(), p[0], p[1], p[2], p[3],
                      p[4], p[5], p[6], sc->endq.c_str());
        break;
    // text is left untouched, and rosgdf goes on to its own switch for the pointer and long types.
    default: return false;
    }
    text = b;
    return true;
}

// Replaces an integral or text value by its constant name when the attribute uses a mapping.
int32_t mapped_value(ut_context *ctx, ros_script *sc, const std::string &cls, const rosFldD &f, const uint8_t *p,
                     std::string &text)
{
    // sc->usage is filled by load_writer_tables. An attribute with no entry there keeps its plain
    // value, and that counts as success.
    auto used = sc->usage.find(cls + "." + f.fdnameP);
    if (used == sc->usage.end()) return 1;
    const std::string &map = used->second;
    // The whole value is tried first, plain and then in single quotes, so 5 is sought as map.5 and
    // then as map.'5'. Only when both fail is the number taken apart into bits.
    auto c = sc->names_by_value.find(map + "." + text);
    if (c == sc->names_by_value.end()) c = sc->names_by_value.find(map + ".'" + text + "'");
    if (c != sc->names_by_value.end()) {
        text = c->second;
        return 1;
    }
    if (!is_integral(f.fdtype)) return 1;
    uint32_t v = 0;
    int size = rorsizemap[type_index(f.fdtype)];
    std::memcpy(&v, p, size);
    if (size == 1) v &= 0xFF;
    if (size == 2) v &= 0xFFFF;
    // Zero has no bits to name, so the loop below would leave the text empty. A constant defined
    // for zero has already been found above.
    if (v == 0) {
        text = "0";
        return 1;
    }
    std::string joined;
    // Example: 5 has bits 0 and 2 set, so the keys end in 0x00000001 and 0x00000004, and their two
    // names are joined with a bar.
    for (int bit = 0; bit < 32; bit++) {
        if (!(v & (1u << bit))) continue;
        // The constant is looked up by the bit's own value, so that reading the names back and
        // or-ing their values gives the number written.
        char key[16];
        std::snprintf(key, sizeof key, "0x%08lx", (unsigned long)(1u << bit));
        auto k = sc->names_by_value.find(map + "." + key);
        // One unnamed bit gives up the whole split. As text is assigned only after the loop, it
        // still holds the plain number when report lets the work go on; otherwise -18 ends rosgdf.
        if (k == sc->names_by_value.end()) return report(ctx, sc, -18) ? 1 : -18;
        // 22 blanks put the next name under the first: rosgdf writes 3 blanks, a 16-character name
        // and " = " before the value.
        if (!joined.empty()) joined += " |\n" + std::string(22, ' ');
        joined += k->second;
    }
    text = joined;
    return 1;
}

void extension_pages(ut_context *ctx, ros_script *sc)
{
    rosXHdr h{};
    std::vector<uint8_t> page(4096);
    int32_t at = 0;
    // Rebuilds the 16 header bytes in front of the 4080 body bytes, making a full 4096-byte page.
    // It must run after each read and before hex_block, since the reads fill only the part from
    // byte 16 on.
    auto image = [&](const rosXHdr &x) {
        s32(page.data(), x.own);
        s32(page.data() + 4, x.next);
        su16(page.data() + 8, x.count);
        su16(page.data() + 10, x.unused);
        page[12] = (uint8_t)x.kind;
        page[13] = page[14] = page[15] = 0;
    };
    // Nothing at all is written, not even the keyword, unless the first page is read and its own
    // field is 8192.
    if (rosgfx(ctx, sc->store, &at, &h, page.data() + 16, 4080) != 1 || h.own != 8192) return;
    image(h);
    out(sc, "EXTENSIONPAGE\nBEGIN\n");
    hex_block(sc, page.data(), page.size());
    int32_t next = h.next;
    // The guard bounds the walk at 1 << 20 pages, so a chain that loops back on itself still ends.
    // A failed read also leaves the loop, and END is written in each case.
    for (int guard = 0; next > 0 && guard < 1 << 20; guard++) {
        int32_t now = next;
        if (rosgxp(ctx, sc->store, now, &h, page.data() + 16, 4080) != 1) break;
        image(h);
        out(sc, "NEXTPAGE\n");
        hex_block(sc, page.data(), page.size());
        // A page that names itself as its successor is treated as the last one.
        next = h.next == now ? -1 : h.next;
    }
    out(sc, "END\n\n");
}

}  // namespace

namespace ros::script {

// Fills the two lookup tables that mapped_value uses; until it has run, rosgdf writes plain
// values. It returns false when either table can't be read, and a failure on the first skips
// reading the second.
bool load_writer_tables(ut_context *ctx, ros_script *sc)
{
    std::string maps, usage;
    bool ok = read_table(ctx, sc->store, "map_lfid", maps, nullptr) &&
              read_table(ctx, sc->store, "mapusg_lfid", usage, nullptr);
    for (size_t i = 0; i + USAGEREC <= usage.size(); i += USAGEREC) {
        const char *r = usage.data() + i;
        size_t n = strnlen(r, USAGEREC);
        // A first string that fills the record leaves no room for a second, so such a record is
        // skipped. The bounded strnlen keeps both reads inside the record.
        if (n + 1 < USAGEREC) sc->usage[std::string(r, n)] = std::string(r + n + 1, strnlen(r + n + 1, USAGEREC - n - 1));
    }
    for (size_t i = 0; i + MAPREC <= maps.size(); i += MAPREC) {
        const char *r = maps.data() + i;
        std::string q(r, strnlen(r, MAPREC));
        size_t dot = q.find('.');
        if (dot == std::string::npos || q.size() + 1 >= (size_t)MAPREC) continue;
        std::string value(r + q.size() + 1, strnlen(r + q.size() + 1, MAPREC - q.size() - 1));
        // The key is turned round to go from value to name: "COLOR.RED" with value 0x00000001 is
        // stored as COLOR.0x00000001 giving RED. If two constants of a mapping share a value, the
        // later record wins.
        sc->names_by_value[q.substr(0, dot) + "." + value] = q.substr(dot + 1);
    }
    return ok;
}

}  // namespace ros::script

extern "C" {

// Returns 1 once the file is open and 0 for a null argument, the path "stdin" or a failed open.
// After a failed open sc->file is null, which makes the other writers return rosNULL.
int32_t rosgfoh(ut_context *ctx, ros_script *sc, const char *path, const char *mode, const char *comment)
{
    if (!sc || !path || std::strcmp(path, "stdin") == 0) return 0;
    const char *m = mode && *mode ? mode : "w";
    sc->file = std::fopen(path, m);
    sc->ahead_pos = sc->ahead_len = 0;
    sc->version = 0;
    sc->swap_threshold = 0;
    if (!sc->file) return 0;
    sc->filename = std::string(path).substr(0, 79);
    // Any mode that doesn't start with r gets the header, append included. A file opened for
    // reading is left as it is.
    if (m[0] != 'r') {
        char banner[600];
        rorcpr(ctx, banner, sizeof banner, "#ROS Script");
        out(sc, "/*\n%s\n%s*/\n\n", comment ? comment : "", banner);
        extension_pages(ctx, sc);
    }
    return 1;
}

// With no descriptor given, the class is looked up by name and the result is also handed back
// through made. When the caller passes bd, made is not set.
int32_t rosgds(ut_context *ctx, ros_script *sc, const char *name, const rosStrcD *bd, rosStrcD **made)
{
    if (!sc || !sc->file || !name) return rosNULL;
    if (!bd) {
        bd = class_descriptor(ctx, sc, name);
        // report is called for its effect only; its answer is ignored and -27 is returned either
        // way.
        if (!bd) return report(ctx, sc, -27), -27;
        if (made) *made = const_cast<rosStrcD *>(bd);
    }
    out(sc, "DESCRIBE  %s\nBEGIN\n", name);
    for (int i = 0; i < bd->sdnflds; i++) {
        const rosFldD &f = bd->sdfldsP[i];
        uint32_t t = f.fdtype & 0xF800;
        const char *kw = nullptr;
        switch (t) {
        case rosTYPE_BINARYP:
            // For this type fdmaxl is the index of the field that holds the length, so the pair is
            // written as length:data. An index outside the class leaves kw null and ends in the
            // -38 report below.
            if (f.fdmaxl < bd->sdnflds) {
                out(sc, "  %-8s  %-s:%-s\n", "BINARY", bd->sdfldsP[f.fdmaxl].fdnameP, f.fdnameP);
                continue;
            }
            break;
        case rosTYPE_BOOL1: case rosTYPE_BOOL4: kw = "BOOLEAN"; break;
        case rosTYPE_TEXTARR: kw = "TEXT"; break;
        case rosTYPE_LTEXTP: kw = "TLONG"; break;
        case rosTYPE_LBINARYP: kw = "BLONG"; break;
        default: kw = type_keyword(t); break;
        }
        if (!kw) {
            // When report returns true the field is left out of the description and the loop goes
            // on.
            if (!report(ctx, sc, -38)) return -38;
            continue;
        }
        out(sc, "  %-8s  %-s\n", kw, f.fdnameP);
    }
    // The first field's fdflag is the number of key fields, and the key is made of that many
    // leading fields: 2 gives PRIMARY KEY(first,second). The loop also stops at the field count.
    uint32_t keys = bd->sdnflds ? bd->sdfldsP[0].fdflag : 0;
    if (keys) {
        out(sc, "  PRIMARY KEY(");
        for (uint32_t i = 0; i < keys && i < bd->sdnflds; i++) out(sc, "%s%s", i ? "," : "", bd->sdfldsP[i].fdnameP);
        out(sc, ")\n");
    }
    out(sc, "END\n\n");
    return 1;
}

int32_t rosgdf(ut_context *ctx, ros_script *sc, const void *rec, const rosStrcD *bd, const char *name)
{
    if (!sc || !sc->file || !rec) return rosNULL;
    // The descriptor's own name takes precedence over the name argument. This string is also the
    // class part of the key that mapped_value looks up.
    std::string cls = bd && bd->sdnameP ? bd->sdnameP : name ? name : "";
    if (!bd) bd = class_descriptor(ctx, sc, cls.c_str());
    if (!bd) return report(ctx, sc, -27), -27;
    out(sc, "DEFINE  %s\nBEGIN\n", cls.c_str());
    for (int i = 0; i < bd->sdnflds; i++) {
        const rosFldD &f = bd->sdfldsP[i];
        const uint8_t *p = static_cast<const uint8_t *>(rec) + f.fdoffs;
        const void *ptr = is_pointer_type(f.fdtype) ? get_ptr(rec, f.fdoffs) : nullptr;
        std::string text;
        // Simple types are finished here, including the swap for constant names; the switch below
        // sees only the rest.
        if (simple_value(sc, f, p, rec, text)) {
            int32_t r = mapped_value(ctx, sc, cls, f, p, text);
            if (r != 1) return r;
            out(sc, "   %-16s = %s\n", f.fdnameP, text.c_str());
            continue;
        }
        switch (f.fdtype & 0xF800) {
        case rosTYPE_BINARYP: {
            if (!ptr) {
                out(sc, "   %-16s = (BINARY) NULLP\n", f.fdnameP);
                break;
            }
            long n = rorbfl(ctx, bd, rec, i);
            // If report accepts the unknown length, the field is still written, as an empty block,
            // because n is raised to 0 below.
            if (n < 0 && !report(ctx, sc, -37)) return -37;
            out(sc, "   %-16s = (BINARY)\n", f.fdnameP);
            hex_block(sc, static_cast<const uint8_t *>(ptr), (size_t)std::max(0L, n));
            break;
        }
        case rosTYPE_VARCHARP: case rosTYPE_VARCBIN: {
            bool bin = (f.fdtype & 0xF800) == rosTYPE_VARCBIN;
            if (!ptr) {
                out(sc, "   %-16s = (%s) NULLP\n", f.fdnameP, bin ? "VARCBIN" : "VARCHAR");
                break;
            }
            // The first two bytes hold the length and the data starts right after them.
            uint16_t n = gu16(static_cast<const uint8_t *>(ptr));
            // The length alone on its line for both kinds: a letter after it would not read back.
            out(sc, "   %-16s = %u\n", f.fdnameP, n);
            std::string body(static_cast<const char *>(ptr) + 2, n);
            out(sc, "     %s%s%s\n", sc->begq.c_str(), body.c_str(), sc->endq.c_str());
            break;
        }
        case rosTYPE_LFID: case rosTYPE_TFID: {
            bool text = (f.fdtype & 0xF800) == rosTYPE_TFID;
            int32_t number;
            // The record holds the number of a long field kept in the store, not an address. Zero
            // stands for no value and is written as NULLP.
            std::memcpy(&number, p, 4);
            if (!number) {
                out(sc, "   %-16s = (%s) NULLP\n", f.fdnameP, text ? "TLONG" : "BLONG");
                break;
            }
            out(sc, "   %-16s = (%s)\n", f.fdnameP, text ? "TLONG" : "BLONG");
            long n = roslen(ctx, sc->store, nullptr, 0, number);
            std::vector<uint8_t> bytes(n > 0 ? n : 0);
            if (n < 0 || (n > 0 && roslrd(ctx, sc->store, nullptr, 0, number, 0, n, bytes.data(), nullptr) != 1)) {
                // An empty pair of delimiters completes the assignment already begun, so the
                // statement keeps its form if report lets the dump continue.
                out(sc, "%s%s\n", sc->begq.c_str(), sc->endq.c_str());
                if (!report(ctx, sc, -34)) return -34;
                break;
            }
            if (text) {
                out(sc, "%s", sc->begq.c_str());
                // fwrite takes the length from the vector, which has no terminating zero, and so
                // writes zero bytes too.
                std::fwrite(bytes.data(), 1, bytes.size(), sc->file);
                out(sc, "%s\n", sc->endq.c_str());
            } else {
                hex_block(sc, bytes.data(), bytes.size());
            }
            break;
        }
        case rosTYPE_LTEXTP: case rosTYPE_LBINARYP: {
            bool text = (f.fdtype & 0xF800) == rosTYPE_LTEXTP;
            if (!ptr) {
                out(sc, text ? "   %-16s =(TLONG) NULLP\n" : "   %-16s = (BLONG) NULLP\n", f.fdnameP);
                break;
            }
            long n = std::max(0L, rorbfl(ctx, bd, rec, i));
            out(sc, "   %-16s = (%s)\n", f.fdnameP, text ? "TLONG" : "BLONG");
            if (!text) {
                hex_block(sc, static_cast<const uint8_t *>(ptr), (size_t)n);
                break;
            }
            out(sc, "%s\n", sc->begq.c_str());
            // Written in pieces of up to 79 bytes with nothing added between them: 100 bytes go
            // out as 79 and then 21.
            for (long at = 0; at < n; at += 79)
                std::fwrite(static_cast<const char *>(ptr) + at, 1, (size_t)std::min(79L, n - at), sc->file);
            out(sc, "%s\n", sc->endq.c_str());
            break;
        }
        default:
            if (!report(ctx, sc, -38)) return -38;
            break;
        }
    }
    out(sc, "END\n\n");
    // An instance of this class can change the delimiters. The switch comes after END, so this
    // instance is still written with the old pair and everything after it uses the new one.
    if (cls == "A_ROSGATTR") {
        const char *q[2] = {nullptr, nullptr};
        for (int i = 0; i < bd->sdnflds; i++) {
            const rosFldD &f = bd->sdfldsP[i];
            if ((f.fdtype & 0xF800) != rosTYPE_TEXTP || !f.fdnameP) continue;
            if (std::strcmp(f.fdnameP, "begq") == 0) q[0] = static_cast<const char *>(get_ptr(rec, f.fdoffs));
            if (std::strcmp(f.fdnameP, "endq") == 0) q[1] = static_cast<const char *>(get_ptr(rec, f.fdoffs));
        }
        // Both strings must be present, non-empty, of equal length and at most 4 characters;
        // otherwise the current pair stays in force.
        if (q[0] && q[1] && *q[0] && std::strlen(q[0]) == std::strlen(q[1]) && std::strlen(q[0]) <= 4) {
            sc->begq = q[0];
            sc->endq = q[1];
        }
    }
    return 1;
}

int32_t rosgsm(ut_context *ctx, ros_script *sc)
{
    if (!sc || !sc->file) return rosNULL;
    std::string maps, usage;
    if (!read_table(ctx, sc->store, "map_lfid", maps, nullptr)) {
        rosObjMap m{};
        // When the read fails but roskfd returns 1, the result is -20, or 1 if report accepts it,
        // and the usage part is not written. In other cases the function goes on with what it has.
        if (roskfd(ctx, sc->store, 999, "map_lfid", &m) == 1) return report(ctx, sc, -20) ? 1 : -20;
    }
    if (maps.size() < (size_t)MAPREC) {
        if (!report(ctx, sc, -4)) return -4;
    } else {
        std::string current;
        for (size_t i = 0; i + MAPREC <= maps.size(); i += MAPREC) {
            const char *r = maps.data() + i;
            std::string q(r, strnlen(r, MAPREC));
            size_t dot = q.find('.');
            std::string map = q.substr(0, dot), name = dot == std::string::npos ? "" : q.substr(dot + 1);
            std::string value = q.size() + 1 < (size_t)MAPREC
                                    ? std::string(r + q.size() + 1, strnlen(r + q.size() + 1, MAPREC - q.size() - 1))
                                    : "";
            // A new block starts whenever the mapping name differs from the record before, so a
            // mapping's records must be adjacent to share one block.
            if (map != current) {
                if (!current.empty()) out(sc, "END\n\n");
                out(sc, "DESCRIBE MAPPING %s\nBEGIN\n", map.c_str());
                current = map;
            }
            out(sc, "   %-10s = %s\n", name.c_str(), value.c_str());
        }
        // Closes the last mapping, since the loop writes END only when another one follows.
        out(sc, "END\n\n");
    }
    if (!read_table(ctx, sc->store, "mapusg_lfid", usage, nullptr)) {
        rosObjMap m{};
        if (roskfd(ctx, sc->store, 999, "mapusg_lfid", &m) == 1) return report(ctx, sc, -19) ? 1 : -19;
    }
    // Less than one full record counts as no usage table; the mappings above have already been
    // written by then.
    if (usage.size() < (size_t)USAGEREC) return report(ctx, sc, -4) ? 1 : -4;
    out(sc, "DESCRIBE MAP_USAGE\nBEGIN\n");
    for (size_t i = 0; i + USAGEREC <= usage.size(); i += USAGEREC) {
        const char *r = usage.data() + i;
        size_t n = strnlen(r, USAGEREC);
        std::string map = n + 1 < (size_t)USAGEREC ? std::string(r + n + 1, strnlen(r + n + 1, USAGEREC - n - 1)) : "";
        out(sc, "  %-20s  %s\n", std::string(r, n).c_str(), map.c_str());
    }
    out(sc, "END\n\n");
    return 1;
}

}  // extern "C"
