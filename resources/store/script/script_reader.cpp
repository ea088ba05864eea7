// The store's script language: the script context (rosgin, rosgtm), opening and closing script
// files (rosgfop, rosgfcl) and the reader rosgpr, which loads class descriptions, instances,
// constant mappings and extension pages from script text into a store.
//
// Every error goes through report(): it formats the message, sets the store's error state and
// decides, by the context's error threshold, whether reading goes on. Once a stop is decided the
// context's error-free flag is cleared and nothing more is stored.
#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "script.h"

using namespace ros;
using namespace ros::script;

namespace {

// The place of a word here is its link to rosgkwtkids, which holds the token number at the same
// index. CLASSDEF and INSTANCE carry the numbers of DESCRIBE and DEFINE (1000 and 1001), so the
// parsers see one token for either spelling. A new word needs an entry in both tables and a change
// of the counts of 19 in the loops.
const char *const keywords[19] = {"DESCRIBE", "DEFINE", "BEGIN", "END", "NULLP", "CLASSDEF", "INSTANCE",
                                  "LOAD", "SAVE", "DELETE", "COMPARE", "PUSH", "POP", "ERROR", "QUIT",
                                  "COMMIT", "ROLLBACK", "EXTENSIONPAGE", "NEXTPAGE"};
// Runs in step with rosgtptkids and rosgvts: next() finds the index here, then takes the token
// number from the one and the store's type from the other. The words must be upper case, since
// KeywordIndex compares against them as they stand.
const char *const type_keywords[20] = {"BOOLEAN", "UB1", "UB2", "UB4", "UWORD", "SB1", "SB2",
                                       "SB4", "SWORD", "TEXT", "CHAR", "BINARY", "BLONG", "TLONG",
                                       "DATE", "FLOAT", "DOUBLE", "VARCHAR", "VARCBIN", "ZQNDATE"};

// Indexed by the error code with its sign turned: fail(-31) gives messages[31]. Codes 0 and -1
// have no text and come out as an internal error in report(), so the order of the entries must not
// change.
const char *const messages[48] = {
    nullptr,
    nullptr,
    "Warning: Unknown type, ignored.",
    "Warning: Benign mismatch: declared type and cast, cast ignored.",
    "Warning: Constant mapping or usage scheme is not in ROS.",
    "Error: Comment not closed.",
    "Error: Class name missing in class description or definition.",
    "Error: BEGIN is missing.",
    "Error: Unknown type.",
    "Error: Attribute name is missing in class description.",
    "Error: Length field must be specified for 'binary' attributes.",
    "Error: END is missing.",
    "Error: Hash Table operation failed.",
    "Error: Name of mapping is missing.",
    "Error: Constant encoding expected, but not found.",
    "Error: '=' is missing.",
    "Error: Constant value may be a quoted string, an integer,\n               or a hexadecimal integer.",
    "Error: Fully qualified column name not found.",
    "Error: Constant mapping unknown.",
    "Error: Unable to read map usage long field.",
    "Error: Unable to read long field containing mappings.",
    "Error: Right paren is missing in type specification.",
    "Error: Unknown attribute name.",
    "Error: Illegal mismatch between declared type and a cast.",
    "Error: Quoted string expected but not found.",
    "Error: Attribute using encoded hex should be of integral type.",
    "Error: Integer expected but not found.",
    "Error: Cannot obtain Bind Descriptor for class.",
    "Error: Attribute described in class, but not defined in instance.",
    "Error: Unknown identifier.",
    "Error: Unable to obtain long field ID.",
    "Error: Quote was expected but not found.",
    "Error: Line is too long.",
    "Error: Illegal Long Field format.",
    "Error: ROS long field I/O.",
    "Error: Illegal binary format.",
    "Error: Binary field exceeds Quendal RAW(*) limit.",
    "Error: Unable to read length for a BINARY field.",
    "Error: Illegal type in client-provided Bind Descriptor.",
    "Error: Length attribute of a binary is not numeric.",
    "Error: Length attribute is not part of a structure.",
    "Error: Illegal Float format.",
    "Error: Memory allocation failed.",
    "Error: Illegal encoded hex format.",
    "Error: NULLP is allowed only for pointer types.",
    "Error: #directive invalid.",
    "Error: #include file could not be opened.",
    "Error: duplicate object encountered.",
};

// The limit in characters for a quoted token. A TLONG block is read by quoted_text with SIZE_MAX
// instead, so long texts are not held to it.
constexpr size_t MAXTOKEN = 2000;
constexpr int MAXINCLUDE = 16;  // nesting of #include; a file that includes itself stops here
// The byte sizes of one record in the stored constant and usage tables. mapping() and map_usage()
// pad each record to this size and load_tables() steps by it, so a changed size would make tables
// already in a store unreadable.
constexpr int MAPREC = 77, USAGEREC = 84;

std::string upper(std::string s)
{
    for (char &c : s) c = (char)std::toupper((unsigned char)c);
    return s;
}

// The script's words are ASCII whatever the run's character set: its names and keywords are
// told apart by these tests, which the tokenizer makes for every character it reads.
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }
constexpr bool ascii_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool ascii_alnum(char c) { return (c >= '0' && c <= '9') || ascii_alpha(c); }

// The keywords of a table by their first letter, so that a name, which most often is no
// keyword, is held against the few that begin as it does.
struct KeywordIndex {
    const char *const *table;
    std::vector<uint8_t> by_letter[26];
    std::vector<size_t> lengths;
    // For each first letter, the lengths its keywords have (bit n: a keyword of n letters).
    uint32_t lengths_by_letter[26] = {};
    KeywordIndex(const char *const *words, int count) : table(words)
    {
        for (int k = 0; k < count; k++) {
            by_letter[words[k][0] - 'A'].push_back((uint8_t)k);
            lengths.push_back(std::strlen(words[k]));
            lengths_by_letter[words[k][0] - 'A'] |= 1u << lengths.back();
        }
    }
    // The keyword (upper case) that a name equals without regard to case, or -1. Only a
    // keyword of the name's length is compared; a name whose first letter begins no keyword
    // of its length is told at once.
    int find(std::string_view name) const
    {
        // The name must not be empty, as its first character is read without a test; the callers
        // pass names that begin with a letter or an underscore.
        const char first = ascii_upper(name[0]);
        // A name such as _x leaves here, which also keeps the index into the 26 letters within its
        // range.
        if (first < 'A' || first > 'Z') return -1;
        // The test for 32 comes first because a shift by 32 or more is undefined for a 32-bit
        // value. For E the keywords END, ERROR and EXTENSIONPAGE set bits 3, 5 and 13, so "Edge"
        // with its 4 letters is refused without a comparison.
        if (name.size() >= 32 || !(lengths_by_letter[first - 'A'] >> name.size() & 1)) return -1;
        for (uint8_t k : by_letter[first - 'A']) {
            if (lengths[k] != name.size()) continue;
            const char *keyword = table[k];
            // The first letter is known to match, since by_letter chose the keyword by it.
            size_t i = 1;
            while (i < name.size() && ascii_upper(name[i]) == keyword[i]) i++;
            if (i == name.size()) return k;
        }
        return -1;
    }
};
// Built from the tables above before any script is read and not changed afterwards. next() asks
// statement_words first, then type_words.
const KeywordIndex statement_words(keywords, 19), type_words(type_keywords, 20);

// Whether text equals an upper-case word without regard to case.
bool same_word(std::string_view text, std::string_view word)
{
    if (text.size() != word.size()) return false;
    for (size_t i = 0; i < text.size(); i++)
        if (ascii_upper(text[i]) != word[i]) return false;
    return true;
}

// Names make up most of a script's characters: each is told by one look-up.
struct PlainNameChars {
    bool in[256] = {};
    constexpr PlainNameChars()
    {
        for (int c = 0; c < 256; c++) in[c] = ascii_alnum((char)c) || c == '_' || c == '.';
    }
};
constexpr PlainNameChars plain_name_chars;
bool is_plain_name_char(char c) { return plain_name_chars.in[(unsigned char)c]; }

bool is_integral(uint32_t t)
{
    // The mask drops the low 11 bits, so a type is judged by its base type whatever those bits
    // hold.
    switch (t & 0xF800) {
    case rosTYPE_UB1: case rosTYPE_UB2: case rosTYPE_UB4: case rosTYPE_SB1: case rosTYPE_SB2: case rosTYPE_SB4:
        return true;
    default:
        return false;
    }
}

// A bare name, a name with a dot and a name with bars all pass. Keywords and type words do not,
// because next() gives them token numbers of their own: an attribute cannot be called END or DATE.
bool is_name(int kind) { return kind == TK_NAME || kind == TK_QNAME || kind == TK_BARNAME; }

// Packs a version text "aa.bb.cc.dd" as the page file does: major, minor, release, patch.
uint32_t pack_version(const std::string &text)
{
    unsigned v[4] = {0, 0, 0, 0};
    // Parts missing from the text stay 0, so "2.1" reads as 2.1.0.0.
    std::sscanf(text.c_str(), "%u.%u.%u.%u", &v[0], &v[1], &v[2], &v[3]);
    return (v[0] & 0xFF) << 24 | (v[1] & 0xFF) << 16 | (v[2] & 0xF) << 12 | (v[3] & 0xF) << 8;
}

// Tells whether a cast that differs from the declared type costs only warning -3 rather than error
// -23. The value is still stored by the declared type: a UB1 attribute cast as UB4 is benign, yet
// 300 is refused later because it does not fit one byte. Types without a case here allow no other
// cast.
bool cast_is_benign(uint32_t declared, uint32_t cast)
{
    auto any = [cast](std::initializer_list<uint32_t> l) { return std::find(l.begin(), l.end(), cast) != l.end(); };
    switch (declared & 0xF800) {
    case rosTYPE_UB1: return any({rosTYPE_UB2, rosTYPE_UB4, rosTYPE_FLOAT, rosTYPE_DOUBLE});
    case rosTYPE_UB2: return any({rosTYPE_UB4, rosTYPE_FLOAT, rosTYPE_DOUBLE});
    case rosTYPE_UB4: case rosTYPE_SB4: return any({rosTYPE_FLOAT, rosTYPE_DOUBLE});
    case rosTYPE_SB1: return any({rosTYPE_SB2, rosTYPE_SB4, rosTYPE_FLOAT, rosTYPE_DOUBLE});
    case rosTYPE_SB2: return any({rosTYPE_SB4, rosTYPE_FLOAT, rosTYPE_DOUBLE});
    case rosTYPE_DATEP: return cast == rosTYPE_TEXTP;
    case rosTYPE_ZQNDATE: return any({rosTYPE_DATEP, rosTYPE_TEXTP});
    default: return false;
    }
}

}  // namespace

extern "C" {

const int32_t rosgkwtkids[19] = {1000, 1001, 1002, 1003, 1004, 1000, 1001, 1005, 1006, 1007,
                                 1008, 1009, 1010, 1011, 1012, 1013, 1014, 1015, 1016};
// The numbers 2001 to 2020 must stay one unbroken run, because the parsers recognise a type word
// by the test t > 2000 && t <= 2020.
const int32_t rosgtptkids[20] = {2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008, 2009, 2010,
                                 2011, 2012, 2013, 2014, 2015, 2016, 2017, 2018, 2019, 2020};
// UWORD and SWORD share the types of UB2 and SB2. type_keyword() searches from the front and so
// gives back "UB2" and "SB2" for them.
const uint32_t rosgvts[20] = {rosTYPE_BOOL2, rosTYPE_UB1, rosTYPE_UB2, rosTYPE_UB4, rosTYPE_UB2,
                              rosTYPE_SB1, rosTYPE_SB2, rosTYPE_SB4, rosTYPE_SB2, rosTYPE_TEXTP,
                              rosTYPE_TEXTCHAR, rosTYPE_BINARYP, rosTYPE_LFID, rosTYPE_TFID, rosTYPE_DATEP,
                              rosTYPE_FLOAT, rosTYPE_DOUBLE, rosTYPE_VARCHARP, rosTYPE_VARCBIN, rosTYPE_ZQNDATE};

}  // extern "C"

namespace ros::script {

// Returns true when reading may go on. Codes are negative and grow worse downwards: with a
// threshold of -3, codes -2 and -3 pass and -4 stops. The error state and the trace get the
// message in either case.
bool report(ut_context *, ros_script *sc, int code)
{
    int n = -code;
    char text[600];
    const char *name = sc->filename.c_str();
    // This catches positive codes too, as when instance() passes on a store's return code that has
    // no text here.
    if (n < 0 || n > 47 || !messages[n]) {
        std::snprintf(text, sizeof text, "Internal Error %s RC(%d)", "01", code);
    } else {
        bool with_line = (code <= -6 && code >= -11) || code == -39 || code == -40 || code == -3 || code == -23 ||
                         code == -24 || code == -28 || code == -44 || code == -47;
        std::snprintf(text, sizeof text, with_line ? "\"%s\", line %ld: %s" : "\"%s\", %ld: %s", name, sc->line,
                      messages[n]);
    }
    rosers(nullptr, sc->store, rosPARSEDET, -code, text);
    tracef("%s\n", text);
    // Only a stop clears error_free. An error the threshold lets through leaves it set, which is
    // why the parsers keep their own ok flag to hold back a bad class or instance.
    if (code >= sc->threshold) return true;
    sc->error_free = false;
    return false;
}

const char *type_keyword(uint32_t type)
{
    for (int i = 0; i < 20; i++)
        if (rosgvts[i] == (type & 0xF800)) return type_keywords[i];
    return nullptr;
}

// Looks in hash table 9001 first, which holds the classes described by this script and those found
// before. Failing that, the descriptor is built from the store's dictionary and entered there for
// the next instance. The result belongs to the context or to whoever filled the table, so callers
// must not free it.
const rosStrcD *class_descriptor(ut_context *ctx, ros_script *sc, const char *name)
{
    void *p = nullptr;
    if (roshfd(ctx, sc->store, 9001, name, nullptr, &p) == 1 && p) return static_cast<const rosStrcD *>(p);
    rosStrcD *bd = nullptr;
    // A page file's dictionary rows belong to the owner "FILE"; a database's to the user.
    const char *owner = (sc->store->flags & 3) == rosBE_DATABASE ? nullptr : "FILE";
    if (roscbd(ctx, sc->store, name, owner, &bd) != 1 || !bd) {
        if (bd) roscbf(ctx, sc->store, bd);
        return nullptr;
    }
    // Kept before the hash insert is tried, so that rosgtm frees the descriptor even if the insert
    // fails; in that case it still serves this call.
    sc->built.push_back(bd);
    if (roshin(ctx, sc->store, 9001, name, 0, bd) == 1) sc->classes.push_back(name);
    return bd;
}

// Fetches a long value through its entry in mapping 999. False means that the key is not there or
// that reading failed; a known key whose long value is empty or was never written gives true and
// no bytes.
bool read_table(ut_context *ctx, ros_store *st, const char *key, std::string &bytes, int32_t *number)
{
    bytes.clear();
    rosObjMap m{};
    if (roskfd(ctx, st, 999, key, &m) != 1) return false;
    // Set before the length is asked for, so that the caller also learns the number of a table
    // that is still empty.
    if (number) *number = (int32_t)m.objid;
    long n = roslen(ctx, st, nullptr, 0, (int32_t)m.objid);
    if (n == rosNOTFOUND || n == 0) return true;
    if (n < 0) return false;
    bytes.resize(n);
    return roslrd(ctx, st, nullptr, 0, (int32_t)m.objid, 0, n, bytes.data(), nullptr) == 1;
}

}  // namespace ros::script

namespace {

// An instance record being read: it and the blocks its fields hold go back to the store on
// every way out of the instance, stored or not.
struct InstanceRecord {
    ut_context *ctx;
    ros_store *store;
    const rosStrcD *bd;
    void *rec;
    ~InstanceRecord() { if (rec) rosmof(ctx, store, rec, bd); }
};

// One script being read: the tokenizer over the context's stream and the statement parsers.
class Reader {
public:
    Reader(ut_context *ctx, ros_script *sc, const rosStrcD *given, int depth)
        : ctx_(ctx), sc_(sc), given_(given), depth_(depth) {}
    int32_t run();

private:
    ut_context *ctx_;
    ros_script *sc_;
    const rosStrcD *given_;
    int depth_;
    // The code that ended reading, 0 while it goes on. Once it is set, next() answers TK_EOF, and
    // this brings the nested parsers back to run().
    int32_t stop_ = 0;
    // Whether the script held a statement, a directive or a comment; run() reports a script with
    // none of them.
    bool any_ = false;
    std::map<std::string, std::string> consts_;  // "MAP.CONSTANT" (upper case) -> value text
    std::map<std::string, std::string> usage_;   // "class.attribute" -> mapping name
    std::map<std::string, bool> maps_;
    // The long value numbers and present lengths of the two stored tables. A length is the offset
    // at which append() writes the next record, so it must follow each write.
    int32_t map_lf_ = 0, usage_lf_ = 0;
    long map_len_ = 0, usage_len_ = 0;
    // The page added last, handed to rosaxp with the next one. It lives as long as the reader, so
    // a second EXTENSIONPAGE statement goes on from the first.
    int32_t last_xpage_ = 0;
    bool pushed_ = false;  // next() gives the current token again

    // Reports code; returns false when reading stops.
    bool fail(int code)
    {
        // The first stopping code is kept. Errors that follow while the parsers unwind are neither
        // reported nor allowed to replace it.
        if (stop_) return false;
        if (report(ctx_, sc_, code)) return true;
        stop_ = code;
        return false;
    }

    // The runtime library's line reader over a buffer of 1024 bytes, taken from the bytes read
    // ahead: up to 1023 characters or through the end of the line are one piece, and a zero
    // byte ends what the piece adds to the line. False when the file had no more characters.
    bool line_piece()
    {
        constexpr size_t kPiece = 1023, kAhead = 65536;
        size_t taken = 0;
        bool ended = false, zero = false;
        while (taken < kPiece && !ended) {
            if (sc_->ahead_pos == sc_->ahead_len) {
                if (sc_->ahead.size() < kAhead) sc_->ahead.resize(kAhead);
                // The script's file belongs to this reader alone: no lock is taken for each read.
                sc_->ahead_len = fread_unlocked(sc_->ahead.data(), 1, kAhead, sc_->file);
                sc_->ahead_pos = 0;
                if (sc_->ahead_len == 0) break;
            }
            const char *s = sc_->ahead.data() + sc_->ahead_pos;
            size_t n = std::min(sc_->ahead_len - sc_->ahead_pos, kPiece - taken);
            if (const void *nl = std::memchr(s, '\n', n)) {
                n = (size_t)(static_cast<const char *>(nl) - s) + 1;
                ended = true;
            }
            // Bytes after a zero byte are still consumed and counted towards the piece but no
            // longer added: "ab", a zero byte and "cd" add only "ab".
            if (!zero) {
                const void *z = std::memchr(s, '\0', n);
                sc_->buf.append(s, z ? (size_t)(static_cast<const char *>(z) - s) : n);
                zero = z != nullptr;
            }
            sc_->ahead_pos += n;
            taken += n;
        }
        return taken > 0;
    }
    // Puts the next line into buf, its newline included, and returns the position to 0. The old
    // line's characters are overwritten, so no view into buf may be held across this call.
    bool read_line()
    {
        if (sc_->at_eof || !sc_->file) return false;
        sc_->buf.clear();
        sc_->pos = 0;
        while (line_piece()) {
            if (!sc_->buf.empty() && sc_->buf.back() == '\n') break;
        }
        // Empty after the loop means that the file gave nothing more. A last line without a
        // newline is not empty and is still handed out; the call after it sets at_eof.
        if (sc_->buf.empty()) {
            sc_->at_eof = true;
            return false;
        }
        sc_->line++;
        return true;
    }
    // The first character is looked at before the rest: most places begin no delimiter.
    bool at(std::string_view s) const
    {
        const std::string &b = sc_->buf;
        return sc_->pos < b.size() && !s.empty() && b[sc_->pos] == s[0] && b.compare(sc_->pos, s.size(), s) == 0;
    }
    // Past the end of the buffer it answers a newline, so loops over digits or hex digits stop
    // there without a bounds test of their own.
    char cur() const { return sc_->pos < sc_->buf.size() ? sc_->buf[sc_->pos] : '\n'; }
    // The first place from p on that holds neither a blank nor a tab, npos at the line's end.
    size_t past_blanks(size_t p) const
    {
        const std::string &b = sc_->buf;
        while (p < b.size() && (b[p] == ' ' || b[p] == '\t')) p++;
        return p < b.size() ? p : std::string::npos;
    }
    // Skips blanks; reads lines as needed. False at the end of the file.
    bool skip_blanks()
    {
        for (;;) {
            // Over the line's own characters: the position is stored once, not at each blank.
            const char *b = sc_->buf.data();
            // Taken afresh on each round, because read_line() may move the buffer and changes its
            // length.
            const size_t n = sc_->buf.size();
            size_t p = sc_->pos;
            while (p < n && (b[p] == ' ' || b[p] == '\t' || b[p] == '\r')) p++;
            sc_->pos = p;
            if (p < n && b[p] != '\n') return true;
            if (!read_line()) return false;
        }
    }
    void comment();
    int next();
    // For text that is already a string of its own. set_text() below copies from a view into the
    // line and reuses the room the token has.
    int set(int kind, std::string text)
    {
        sc_->kind = kind;
        sc_->token = std::move(text);
        return kind;
    }
    int set_text(int kind, std::string_view text)
    {
        sc_->kind = kind;
        sc_->token.assign(text);
        return kind;
    }
    bool quoted_text(std::string &out, size_t max = MAXTOKEN);
    bool hex_block(std::vector<uint8_t> &bytes, size_t max_words, int bad_code);

    void statement(int tok);
    void describe();
    void class_description(const std::string &name);
    void mapping();
    void map_usage();
    void instance(bool store_it);
    bool assignment(const rosStrcD *bd, const std::string &cls, void *rec, std::vector<bool> &done, bool &ok);
    bool block(const rosFldD &f, int cast_tok, void *rec, bool &ok, bool in_record = false);
    bool keep_bytes(const rosFldD &f, void *rec, const void *data, size_t n, size_t prefix);
    bool long_value(const rosFldD &f, void *rec, const std::vector<uint8_t> &bytes, bool &ok);
    std::map<int32_t, size_t> binary_sizes_;  // offset of a binary field -> bytes its block held
    std::vector<bool> done_;  // the attributes of the instance being read that were assigned
    // Assignments mostly follow their class's order, so the attribute after the one assigned
    // last is tried first; it is the one found only where no two attributes share a name
    // (by class, worked out once).
    std::map<const rosStrcD *, bool> names_differ_;
    bool instance_names_differ_ = false;
    int last_assigned_ = -1;
    void extension_pages();
    void directive();
    bool load_tables();
    bool ensure_table(const char *key, const char *comment, int32_t &number, long &length);
    bool append(int32_t number, long &length, const std::string &rec);
};

void Reader::comment()
{
    // A comment counts as content, so a script that holds nothing else still ends with 1.
    any_ = true;
    for (;;) {
        size_t end = sc_->buf.find("*/", sc_->pos);
        size_t ver = sc_->buf.find("#ROS Script Version", sc_->pos);
        // The version mark counts only when it lies before the end of this comment; one further
        // along the line is left alone.
        if (ver != std::string::npos && (end == std::string::npos || ver < end)) {
            std::string v = sc_->buf.substr(ver + 19, 16);
            if (!v.empty()) v[0] = '0';
            sc_->version = pack_version(v);
        }
        if (end != std::string::npos) {
            sc_->pos = end + 2;
            return;
        }
        if (!read_line()) {
            fail(-5);
            return;
        }
    }
}

// Gives the next token: its kind is returned and kept in kind, its text in token, and for a type
// word the store's type in type. Each call replaces these, so a parser must copy a name before it
// asks for more. The end of the file and a stopped reader both give TK_EOF, and go on giving it.
int Reader::next()
{
    if (pushed_) {
        pushed_ = false;
        return sc_->kind;
    }
    // Each delimiter is looked for only where the token begins with its first character.
    char c;
    for (;;) {
        if (stop_ || !skip_blanks()) return set(TK_EOF, "");
        c = cur();
        if (c != '/' || !at("/*")) break;
        sc_->pos += 2;
        comment();
    }
    // Cleared for each token, so that a type left by an earlier cast cannot be taken for this
    // one's.
    sc_->type = 0;
    // The delimiters are tried before the single characters because a script can choose its own
    // through A_ROSGATTR, and these may begin with one of those characters.
    if (c == sc_->begq[0] && at(sc_->begq)) {
        // Into the token's own room, which the tokens before it have made large enough.
        sc_->token.clear();
        if (!quoted_text(sc_->token)) return set(TK_EOF, "");
        sc_->kind = TK_QUOTED;
        return TK_QUOTED;
    }
    const std::string_view one(sc_->buf.data() + sc_->pos, 1);
    if (c == '*' && at("*/")) {
        sc_->pos += 2;
        return set(TK_CEND, "*/");
    }
    switch (c) {
    case '#': sc_->pos++; return set_text(TK_HASH, one);
    case '(': sc_->pos++; return set_text(TK_LPAREN, one);
    case ')': sc_->pos++; return set_text(TK_RPAREN, one);
    case '=': sc_->pos++; return set_text(TK_EQ, one);
    case ':': sc_->pos++; return set_text(TK_COLON, one);
    case ',': sc_->pos++; return set_text(TK_COMMA, one);
    // Braces are second spellings of BEGIN and END and give the same tokens.
    case '{': sc_->pos++; return set_text(KW_BEGIN, one);
    case '}': sc_->pos++; return set_text(KW_END, one);
    default: break;
    }
    if (ascii_alpha(c) || c == '_') {
        // Most names are one run of plain name characters with no bar after it (on this line,
        // past blanks or not): taken from the line as they stand.
        const std::string &b = sc_->buf;
        size_t end = sc_->pos;
        while (end < b.size() && is_plain_name_char(b[end])) end++;
        const size_t after = past_blanks(end);
        // A bar after the name sends it to the slower loop below. The position has not moved yet,
        // so that loop starts again from the name's first character.
        if (after == std::string::npos || b[after] != '|') {
            const std::string_view word(b.data() + sc_->pos, end - sc_->pos);
            // The blanks after the name were passed once already: the next token starts there.
            sc_->pos = after == std::string::npos ? end : after;
            if (int i = statement_words.find(word); i >= 0) return set_text(rosgkwtkids[i], word);
            if (int i = type_words.find(word); i >= 0) {
                sc_->type = rosgvts[i];
                return set_text(rosgtptkids[i], word);
            }
            return set_text(word.find('.') != std::string_view::npos ? TK_QNAME : TK_NAME, word);
        }
        std::string text;
        // Joins constants written with bars into one token without blanks: "RED | BLUE" becomes
        // "RED|BLUE". Each round of this outer loop takes one line, and a line that ends in a bar
        // goes on with the next.
        for (;;) {
            while (sc_->pos < sc_->buf.size()) {
                // Most names are one run of plain name characters: taken whole.
                size_t plain = sc_->pos;
                while (plain < sc_->buf.size() && is_plain_name_char(sc_->buf[plain])) plain++;
                if (plain > sc_->pos) {
                    text.append(sc_->buf, sc_->pos, plain - sc_->pos);
                    sc_->pos = plain;
                    continue;
                }
                char d = cur();
                if (d == '|') {
                    text += d;
                    sc_->pos++;
                    size_t p = past_blanks(sc_->pos);
                    // When nothing but the line's end follows the bar, the position stays behind
                    // the bar, and the test after the loop decides whether another line is read.
                    if (p != std::string::npos && sc_->buf[p] != '\n' && sc_->buf[p] != '\r') sc_->pos = p;
                    continue;
                }
                if (d == ' ' || d == '\t') {
                    size_t p = past_blanks(sc_->pos);
                    if (p != std::string::npos && sc_->buf[p] == '|') {
                        sc_->pos = p;
                        continue;
                    }
                }
                break;
            }
            if (text.back() != '|' || (cur() != '\n' && cur() != '\r')) break;
            if (!read_line() || !skip_blanks()) break;
            // After a bar at the line's end the next line must begin with a name; anything else is
            // an encoding cut short, and the token stream ends.
            if (!ascii_alpha(cur()) && cur() != '_') {
                fail(-43);
                return set(TK_EOF, "");
            }
        }
        // A bar outweighs a dot: "M.A|B" is a TK_BARNAME.
        int kind = text.find('|') != std::string::npos ? TK_BARNAME : text.find('.') != std::string::npos ? TK_QNAME
                                                                                                         : TK_NAME;
        if (int i = statement_words.find(text); i >= 0) return set(rosgkwtkids[i], std::move(text));
        if (int i = type_words.find(text); i >= 0) {
            sc_->type = rosgvts[i];
            return set(rosgtptkids[i], std::move(text));
        }
        return set(kind, std::move(text));
    }
    // Tried before the plain number, which would stop after the 0 and leave the x to be read as a
    // name. At least one hex digit must follow the prefix.
    if (c == '0' && sc_->pos + 2 < sc_->buf.size() && (sc_->buf[sc_->pos + 1] == 'x' || sc_->buf[sc_->pos + 1] == 'X') &&
        std::isxdigit((unsigned char)sc_->buf[sc_->pos + 2])) {
        size_t start = sc_->pos;
        sc_->pos += 2;
        while (std::isxdigit((unsigned char)cur())) sc_->pos++;
        return set_text(TK_HEX, std::string_view(sc_->buf).substr(start, sc_->pos - start));
    }
    if (std::isdigit((unsigned char)c) || c == '+' || c == '-') {
        // Takes any run of digits, signs, dots and E without judging its form: "1-2" is one token
        // here and is refused with -26 when an integer attribute converts it. The line holds no
        // zero byte, as line_piece() cuts there; strchr would match one as the end of its own
        // text.
        size_t start = sc_->pos++;
        while (std::isdigit((unsigned char)cur()) || std::strchr("+-.Ee", cur())) sc_->pos++;
        return set_text(TK_NUMBER, std::string_view(sc_->buf).substr(start, sc_->pos - start));
    }
    sc_->pos++;
    return set_text(TK_OTHER, one);
}

// Text between the quote delimiters, over lines; the current position is at the opening one.
bool Reader::quoted_text(std::string &out, size_t max)
{
    sc_->pos += sc_->begq.size();
    for (;;) {
        size_t end = sc_->buf.find(sc_->endq, sc_->pos);
        size_t stop = end == std::string::npos ? sc_->buf.size() : end;
        // Newlines inside the quotes stay in the value, since read_line() leaves them in the
        // buffer.
        out.append(sc_->buf, sc_->pos, stop - sc_->pos);
        // The limit is tested after each line, so an unclosed quote stops early instead of
        // gathering the rest of the file.
        if (out.size() > max) return fail(-32), false;
        if (end != std::string::npos) {
            sc_->pos = end + sc_->endq.size();
            return true;
        }
        if (!read_line()) return fail(-31), false;
    }
}

// A block of hexadecimal words up to the closing delimiter; the opening one was read.
bool Reader::hex_block(std::vector<uint8_t> &bytes, size_t max_words, int bad_code)
{
    size_t words = 0;
    // Scripts from the swap version on have the bytes of a word in the order they are written;
    // older ones hold the word as a number in the machine's own order. On a little-endian machine
    // 01020304 gives 01 02 03 04 in the first case and 04 03 02 01 in the second.
    bool swap = sc_->version >= sc_->swap_threshold;
    for (;;) {
        if (!skip_blanks()) return fail(-11), false;
        if (at(sc_->endq)) {
            sc_->pos += sc_->endq.size();
            return true;
        }
        if (!std::isxdigit((unsigned char)cur())) return fail(bad_code), false;
        std::string word;
        while (word.size() < 8 && std::isxdigit((unsigned char)cur())) word += sc_->buf[sc_->pos++];
        // The limit counts words, not bytes: 500 words are at most 2000 bytes.
        if (++words > max_words) return fail(-36), false;
        if (word.size() == 8) {
            uint32_t v = (uint32_t)std::strtoul(word.c_str(), nullptr, 16);
            uint8_t b[4];
            if (swap) {
                for (int i = 0; i < 4; i++) b[i] = (uint8_t)(v >> (24 - 8 * i));
            } else {
                std::memcpy(b, &v, 4);
            }
            bytes.insert(bytes.end(), b, b + 4);
        } else {
            // A word of fewer than 8 digits goes byte by byte in written order, whatever the
            // version. An odd last digit makes a byte of its own: "ABC" gives AB and 0C.
            for (size_t i = 0; i + 1 < word.size() + 1; i += 2)
                bytes.push_back((uint8_t)std::strtoul(word.substr(i, 2).c_str(), nullptr, 16));
        }
    }
}

// Handles what follows a '#'. An included file is read to its end by a second Reader with a
// context of its own, so it has its own line count, delimiters and script version but shares the
// store. Directives other than INCLUDE are passed over without an error.
void Reader::directive()
{
    any_ = true;
    int t = next();
    if (!is_name(t)) {
        fail(-45);
        return;
    }
    if (!same_word(sc_->token, "INCLUDE")) return;
    if (next() != TK_QUOTED) {
        fail(-46);
        return;
    }
    // The outermost script has depth 0. A file at depth 16 has its includes skipped silently,
    // which ends a file that includes itself.
    if (depth_ >= MAXINCLUDE) return;
    // With a threshold of -1 even warnings stop the included file, whatever threshold the outer
    // script was given.
    ros_script *inner = rosgin(ctx_, sc_->store, -1, 0);
    if (!inner) return;
    if (rosgfop(ctx_, inner, sc_->token.c_str(), "r") == 1) {
        Reader r(ctx_, inner, given_, depth_ + 1);
        r.run();
        rosgfcl(ctx_, inner);
    }
    // This also takes the classes described in the included file out of table 9001. An instance of
    // such a class later in the outer script gets its descriptor built from the store by
    // class_descriptor().
    rosgtm(ctx_, inner);
}

void Reader::statement(int tok)
{
    switch (tok) {
    case TK_HASH: directive(); return;
    case KW_DESCRIBE: any_ = true; describe(); return;
    case KW_DEFINE: any_ = true; instance(true); return;
    // The extra next() passes over the word that stands between SAVE and the class's name.
    case KW_SAVE: any_ = true; next(); instance(true); return;
    // The instance is read and checked like any other, but nothing is inserted.
    case KW_LOAD: case KW_DELETE: case KW_COMPARE: any_ = true; next(); instance(false); return;
    case KW_EXTENSIONPAGE: any_ = true; extension_pages(); return;
    // If the threshold lets this pass, run() goes on with the next token, so the words of an
    // unknown statement are each taken as the start of a new one.
    default: fail(-29); return;
    }
}

void Reader::describe()
{
    if (!is_name(next())) {
        fail(-6);
        return;
    }
    std::string name = sc_->token;
    if (same_word(name, "MAPPING")) mapping();
    else if (same_word(name, "MAP_USAGE")) map_usage();
    else class_description(name);
}

void Reader::class_description(const std::string &name)
{
    // The names of the attributes go into one block, each with its zero byte, then the class's
    // name: the descriptor's names point into it, so a class costs one allocation, not one per
    // attribute.
    struct Attr {
        size_t name;
        uint32_t type;
        size_t length;  // the length attribute's name in the block, for a binary
    };
    // The string is held through a pointer, so that handing it to the context later does not move
    // its characters; a short string keeps them inside the object itself.
    auto names = std::make_unique<std::string>();
    // Gives an offset and not a pointer, because a later append may move the block. Pointers are
    // taken only after the last name, the class's own, has gone in.
    auto keep_name = [&names](const std::string &text) {
        const size_t at = names->size();
        names->append(text.c_str(), text.size() + 1);
        return at;
    };
    auto name_at = [&names](size_t at) { return std::string_view(names->c_str() + at); };
    std::vector<Attr> attrs;
    int keys = 0;
    bool ok = true;
    int t = next();
    if (t == TK_COLON) {
        // A list of names after a colon is read and dropped. The loop has already taken the token
        // behind the last name: for ": A, B BEGIN" the test for a comma after B reads BEGIN, and
        // the next line takes it back from kind.
        do t = next(); while (is_name(t) && next() == TK_COMMA);
        t = sc_->kind;
    }
    if (t != KW_BEGIN) {
        ok = false;
        if (!fail(-7)) return;
    }
    for (;;) {
        t = next();
        if (t == KW_END) break;
        if (t == TK_EOF) {
            fail(-11);
            return;
        }
        if (t == TT_BINARY) {
            // The form is BINARY length : name, so the length attribute is named first. On an
            // error reading goes on with the next token to find further errors, while ok keeps the
            // class from being stored.
            if (!is_name(next())) { ok = false; if (!fail(-9)) return; continue; }
            const size_t len = keep_name(sc_->token);
            if (next() != TK_COLON) { ok = false; if (!fail(-10)) return; continue; }
            if (!is_name(next())) { ok = false; if (!fail(-9)) return; continue; }
            attrs.push_back({keep_name(sc_->token), rosTYPE_BINARYP, len});
        } else if (t > 2000 && t <= 2020) {
            uint32_t type = sc_->type;
            if (!is_name(next())) { ok = false; if (!fail(-9)) return; continue; }
            attrs.push_back({keep_name(sc_->token), type, 0});
        } else if (is_name(t) && same_word(sc_->token, "PRIMARY")) {
            next();  // KEY
            if (next() != TK_LPAREN) { ok = false; if (!fail(-8)) return; continue; }
            // Only the number of key attributes is kept: "(a, b)" gives 2. It ends up in the first
            // field's flag.
            keys = 0;
            for (t = next(); t != TK_RPAREN && t != TK_EOF; t = next())
                if (t != TK_COMMA) keys++;
        } else {
            ok = false;
            if (!fail(-8)) return;
        }
    }
    if (!ok || !sc_->error_free || stop_) return;
    const size_t class_at = keep_name(name);
    const char *block = names->c_str();
    auto fields = std::make_unique<std::vector<rosFldD>>(attrs.size());
    int32_t off = 0;
    for (size_t i = 0; i < attrs.size(); i++) {
        rosFldD &f = (*fields)[i];
        f = {block + attrs[i].name, off, attrs[i].type, 0, 0, 0, 0};
        if (attrs[i].type == rosTYPE_BINARYP) {
            const std::string_view length = name_at(attrs[i].length);
            // The length attribute may stand before or after its binary, so the lookup waits until
            // all attributes are known.
            auto it = std::find_if(attrs.begin(), attrs.end(), [&](const Attr &a) { return name_at(a.name) == length; });
            if (it == attrs.end()) {
                if (!fail(-40)) return;
                continue;
            }
            if (!is_integral(it->type)) {
                if (!fail(-39)) return;
                continue;
            }
            // For a binary this field holds the index of its length attribute, not a size.
            f.fdmaxl = (uint32_t)(it - attrs.begin());
        }
        // Sizes are rounded up to a multiple of 4, so that each field starts on one: a size of 1
        // takes 4 bytes, a size of 7 takes 8.
        off += (rorsizemap[type_index(attrs[i].type)] + 3) & ~3;
    }
    if (!fields->empty()) (*fields)[0].fdflag = (uint32_t)keys;
    sc_->texts.push_back(std::move(names));
    // The descriptor points into the name block and the field vector. Both are owned through
    // pointers, so passing them to the context leaves those addresses valid.
    auto bd = std::make_unique<rosStrcD>(rosStrcD{block + class_at, (uint16_t)attrs.size(), (uint32_t)off,
                                                  fields->data()});
    if (rostcr(ctx_, sc_->store, name.c_str(), "", bd.get()) != 1) {
        fail(-47);
        return;
    }
    // A class of this name may already have an entry from an earlier description or lookup, which
    // has to go before the new one is put in. The old descriptor itself is not freed here, as its
    // owner still holds it.
    roshrm(ctx_, sc_->store, 9001, name.c_str());
    if (roshin(ctx_, sc_->store, 9001, name.c_str(), 0, bd.get()) != 1) {
        fail(-12);
        return;
    }
    // The context takes ownership only after the insert has succeeded. Had it failed, the
    // descriptor would be freed on return with no table entry pointing at it.
    sc_->classes.push_back(name);
    sc_->fields.push_back(std::move(fields));
    sc_->descriptors.push_back(std::move(bd));
}

// Finds one of the two stored tables, or makes it: a new long value number, filed under the key in
// mapping 999, with length 0.
bool Reader::ensure_table(const char *key, const char *comment, int32_t &number, long &length)
{
    std::string bytes;
    if (read_table(ctx_, sc_->store, key, bytes, &number)) {
        length = (long)bytes.size();
        return true;
    }
    number = roslid(ctx_, sc_->store, nullptr, nullptr);
    if (number <= 0) return false;
    length = 0;
    return roskin(ctx_, sc_->store, 999, key, 0, (uint32_t)number, comment) == 1;
}

bool Reader::append(int32_t number, long &length, const std::string &rec)
{
    if (roslwr(ctx_, sc_->store, nullptr, 0, number, length, (long)rec.size(), rec.data(), nullptr) != 1) return false;
    // Moved on only after a successful write, so a failed record leaves no gap and the next one
    // takes its place.
    length += (long)rec.size();
    return true;
}

// Fills the usage, constant and map tables from the store, so that a script can use mappings
// defined by earlier ones. It has to run before the first statement, since append() needs the
// numbers and lengths it sets.
bool Reader::load_tables()
{
    std::string bytes;
    if (!ensure_table("mapusg_lfid", "TextLF contains hash entries for Column Usage defs. of Constant Mappings",
                      usage_lf_, usage_len_) ||
        !read_table(ctx_, sc_->store, "mapusg_lfid", bytes, nullptr))
        return fail(-19);
    // A rest shorter than one record is ignored.
    for (size_t i = 0; i + USAGEREC <= bytes.size(); i += USAGEREC) {
        const char *r = bytes.data() + i;
        std::string qname(r, strnlen(r, USAGEREC));
        // A record is two texts one after the other, each with its zero byte, then padding; n is
        // where the second one begins. strnlen keeps a text without a zero byte from running into
        // the next record.
        size_t n = qname.size() + 1;
        usage_[qname] = n < USAGEREC ? std::string(r + n, strnlen(r + n, USAGEREC - n)) : "";
    }
    if (!ensure_table("map_lfid", "TextLF contains hash entries for Constant Mappings compressed into strings",
                      map_lf_, map_len_) ||
        !read_table(ctx_, sc_->store, "map_lfid", bytes, nullptr))
        return fail(-20);
    for (size_t i = 0; i + MAPREC <= bytes.size(); i += MAPREC) {
        const char *r = bytes.data() + i;
        std::string qname(r, strnlen(r, MAPREC));
        size_t n = qname.size() + 1;
        std::string value = n < MAPREC ? std::string(r + n, strnlen(r + n, MAPREC - n)) : "";
        size_t dot = qname.find('.');
        maps_[qname.substr(0, dot)] = true;
        // Only the constant's part is put in upper case: "Color.Red" is filed as "Color.RED".
        // Constants are therefore found in any case, while map names must match exactly. Records
        // are read in the order written, so the last one for a name wins.
        if (dot != std::string::npos) consts_[qname.substr(0, dot) + "." + upper(qname.substr(dot + 1))] = value;
    }
    return true;
}

void Reader::mapping()
{
    if (!is_name(next())) {
        fail(-13);
        return;
    }
    std::string map = sc_->token;
    maps_[map] = true;
    if (next() != KW_BEGIN && !fail(-7)) return;
    for (;;) {
        int t = next();
        if (t == KW_END) return;
        if (t == TK_EOF) {
            fail(-11);
            return;
        }
        if (!is_name(t)) {
            if (!fail(-14)) return;
            continue;
        }
        std::string name = sc_->token;
        if (next() != TK_EQ) {
            if (!fail(-15)) return;
            continue;
        }
        t = next();
        if (t != TK_QUOTED && t != TK_NUMBER && t != TK_HEX) {
            if (!fail(-16)) return;
            continue;
        }
        // Values longer than 31 characters are cut, not refused.
        std::string value = sc_->token.substr(0, 31);
        std::string qname = map + "." + name;
        // Both texts and their zero bytes must fit the record: a value of 31 characters leaves 44
        // for the qualified name.
        if (qname.size() + 1 + value.size() + 1 > MAPREC) {
            if (!fail(-13)) return;
            continue;
        }
        if (!sc_->error_free) continue;
        // Filed in memory as well as in the store, so that instances further down the same script
        // can use the constant at once.
        consts_[map + "." + upper(name)] = value;
        std::string rec = qname;
        rec += '\0';
        rec += value;
        rec.resize(MAPREC, '\0');
        if (!append(map_lf_, map_len_, rec) && !fail(-34)) return;
    }
}

void Reader::map_usage()
{
    if (next() != KW_BEGIN && !fail(-7)) return;
    for (;;) {
        int t = next();
        if (t == KW_END) return;
        if (t == TK_EOF) {
            fail(-11);
            return;
        }
        // The attribute must be written as class.attribute; a name without a dot is TK_NAME and is
        // refused.
        if (t != TK_QNAME) {
            if (!fail(-17)) return;
            continue;
        }
        std::string qname = sc_->token;
        if (!is_name(next())) {
            if (!fail(-18)) return;
            continue;
        }
        std::string map = sc_->token;
        // Only traced, not an error: a usage may come before the mapping it names.
        if (!maps_.count(map)) tracef("*** Warning Line %ld: Undefined Map '%s'\n\n", sc_->line, map.c_str());
        if (qname.size() + 1 + map.size() + 1 > USAGEREC) {
            if (!fail(-17)) return;
            continue;
        }
        if (!sc_->error_free) continue;
        usage_[qname] = map;
        std::string rec = qname;
        rec += '\0';
        rec += map;
        rec.resize(USAGEREC, '\0');
        if (!append(usage_lf_, usage_len_, rec) && !fail(-34)) return;
    }
}

// Copies bytes into a block of the store's memory and hangs it in the record, which then owns it.
// With a prefix of 2 the length goes in front as a 16-bit number, so the caller must keep n within
// 65535.
bool Reader::keep_bytes(const rosFldD &f, void *rec, const void *data, size_t n, size_t prefix)
{
    uint8_t *b = static_cast<uint8_t *>(rosmal(ctx_, sc_->store, n + prefix + 1));
    if (!b) return fail(-42);
    if (prefix) {
        uint16_t len = (uint16_t)n;
        std::memcpy(b, &len, 2);
    }
    if (n) std::memcpy(b + prefix, data, n);
    // One byte beyond the length, so that text fields can be read as C strings.
    b[n + prefix] = 0;
    // An attribute assigned twice already holds a block. It is freed only after the new one was
    // obtained, so a failed allocation leaves the field as it was.
    if (void *old = get_ptr(rec, f.fdoffs)) rosmfr(ctx_, sc_->store, old);
    set_ptr(rec, f.fdoffs, b);
    return true;
}

// The value of a BINARY, BLONG or TLONG cast: NULLP or a block between the quote delimiters.
bool Reader::block(const rosFldD &f, int cast_tok, void *rec, bool &ok, bool in_record)
{
    uint8_t *p = static_cast<uint8_t *>(rec) + f.fdoffs;
    if (!skip_blanks()) {
        ok = false;
        return fail(-31);
    }
    // The delimiter is looked for directly and not through next(), which would take the whole
    // block as a quoted token and apply its limit of 2000 characters.
    if (!at(sc_->begq)) {
        if (next() == KW_NULLP) {
            // A field that holds a pointer becomes null. A field that holds a long value's number
            // has only 4 bytes, and a pointer written there would run over the next field.
            if (cast_tok == TT_BINARY || in_record) set_ptr(rec, f.fdoffs, nullptr);
            else std::memset(p, 0, 4);
            return true;
        }
        ok = false;
        return fail(-31);
    }
    if (cast_tok == TT_TLONG) {
        std::string text;
        if (!quoted_text(text, SIZE_MAX)) return ok = false;
        // Text that begins with this mark is not the value itself: it is passed to roslur, and the
        // bytes read replace it. A negative count is taken as none.
        if (text.compare(0, 6, "@FRAG=") == 0) {
            std::vector<char> frag(16384 + 1);
            char *buf = frag.data();
            long n = 0;
            roslur(ctx_, sc_->store, text.c_str(), &n, &buf, nullptr);
            text.assign(frag.data(), (size_t)std::max(0L, n));
        }
        if (in_record) {
            // Noted for the check in instance(), which compares the block with the length
            // attribute once the whole record has been read.
            binary_sizes_[f.fdoffs] = text.size();
            return keep_bytes(f, rec, text.data(), text.size(), 0);
        }
        std::vector<uint8_t> bytes(text.begin(), text.end());
        return long_value(f, rec, bytes, ok);
    }
    sc_->pos += sc_->begq.size();
    std::vector<uint8_t> bytes;
    if (!hex_block(bytes, cast_tok == TT_BINARY ? 500 : SIZE_MAX, cast_tok == TT_BINARY ? -35 : -33)) return ok = false;
    if (cast_tok == TT_BLONG && !in_record) return long_value(f, rec, bytes, ok);
    binary_sizes_[f.fdoffs] = bytes.size();
    return keep_bytes(f, rec, bytes.data(), bytes.size(), 0);
}

bool Reader::long_value(const rosFldD &f, void *rec, const std::vector<uint8_t> &bytes, bool &ok)
{
    // After a stop nothing may reach the store; the field keeps the zero number it was given when
    // the record was cleared.
    if (!sc_->error_free) return true;
    int32_t number = roslid(ctx_, sc_->store, nullptr, nullptr);
    if (number <= 0) {
        ok = false;
        return fail(-30);
    }
    // An empty value still gets a number of its own, but no write is made for it.
    if (!bytes.empty() &&
        roslwr(ctx_, sc_->store, nullptr, 0, number, 0, (long)bytes.size(), bytes.data(), nullptr) != 1) {
        ok = false;
        return fail(-34);
    }
    std::memcpy(static_cast<uint8_t *>(rec) + f.fdoffs, &number, 4);
    return true;
}

// Reads `attribute = [(TYPE)] value` after the attribute's name; false ends the instance.
bool Reader::assignment(const rosStrcD *bd, const std::string &cls, void *rec, std::vector<bool> &done, bool &ok)
{
    // The last field of the name: a class that names an attribute twice keeps the later one.
    const std::string &attr = sc_->token;
    auto named = [&](int i) {
        const char *name = bd->sdfldsP[i].fdnameP;
        return name && name[0] == attr[0] && std::strcmp(name, attr.c_str()) == 0;
    };
    // For a class a, b, c with a just assigned, b is tried at once. If the script names c instead,
    // the search from the end finds it, and the attempt after that starts from there.
    int idx = last_assigned_ + 1;
    if (!instance_names_differ_ || idx >= bd->sdnflds || !named(idx)) {
        idx = bd->sdnflds - 1;
        while (idx >= 0 && !named(idx)) idx--;
    }
    if (idx < 0) {
        ok = false;
        return fail(-22);
    }
    last_assigned_ = idx;
    const rosFldD &f = bd->sdfldsP[idx];
    uint32_t type = f.fdtype & 0xF800;
    if (next() != TK_EQ) {
        ok = false;
        return fail(-15);
    }
    int t = next();
    uint32_t cast = 0;
    int cast_tok = 0;
    if (t == TK_LPAREN) {
        t = next();
        if (t > 2000 && t <= 2020) {
            cast = sc_->type;
            cast_tok = t;
        } else if (!fail(-2)) {
            return false;
        }
        if (next() != TK_RPAREN) {
            ok = false;
            return fail(-21);
        }
        // The writer gives a long value kept in the record (lbinP, ltextP) the long-field casts;
        // its block is then the field's own bytes, not a new long value of the store.
        const bool in_record = (type == rosTYPE_LBINARYP && cast_tok == TT_BLONG) ||
                               (type == rosTYPE_LTEXTP && cast_tok == TT_TLONG);
        if (in_record) {
            done[idx] = true;
            return block(f, cast_tok, rec, ok, true);
        }
        // A benign cast gives a warning and is then dropped: from here on the value is read by the
        // declared type.
        if (cast && cast != type) {
            if (!cast_is_benign(type, cast)) {
                ok = false;
                return fail(-23);
            }
            if (!fail(-3)) return false;
        }
        // These values are blocks between delimiters and must go to block() before next() can read
        // them as quoted text.
        if (cast == type && (cast_tok == TT_BINARY || cast_tok == TT_BLONG || cast_tok == TT_TLONG)) {
            done[idx] = true;
            return block(f, cast_tok, rec, ok);
        }
        t = next();
    }
    // Marked before the value is checked, so that a bad value is reported once for what it is and
    // not again as a missing attribute; ok keeps the instance out of the store.
    done[idx] = true;
    uint8_t *p = static_cast<uint8_t *>(rec) + f.fdoffs;
    auto keep = [&](const void *data, size_t n, size_t prefix) { return keep_bytes(f, rec, data, n, prefix); };
    if (t == KW_NULLP) {
        switch (type) {
        case rosTYPE_TEXTP: case rosTYPE_DATEP: case rosTYPE_ZQNDATE: case rosTYPE_VARCHARP: case rosTYPE_VARCBIN:
        case rosTYPE_BINARYP:
            // This date lies in the record itself as 7 bytes and has no pointer, so null means all
            // zero.
            if (type == rosTYPE_ZQNDATE) {
                std::memset(p, 0, 7);
            } else {
                if (void *old = get_ptr(rec, f.fdoffs)) rosmfr(ctx_, sc_->store, old);
                set_ptr(rec, f.fdoffs, nullptr);
            }
            return true;
        case rosTYPE_LFID: case rosTYPE_TFID: std::memset(p, 0, 4); return true;
        default: ok = false; return fail(-44);
        }
    }
    // A copy, because the VARCHAR case below calls next() again while the number is still needed.
    std::string value = sc_->token;
    // Most scripts use no mappings: no key is made for a table that has none.
    auto used = usage_.empty() ? usage_.end() : usage_.find(cls + "." + f.fdnameP);
    if (used != usage_.end() && is_name(t)) {
        const std::string &map = used->second;
        if (t == TK_BARNAME) {
            if (!is_integral(type)) {
                ok = false;
                return fail(-25);
            }
            unsigned long bits = 0;
            size_t start = 0;
            while (start <= value.size()) {
                size_t bar = value.find('|', start);
                std::string name = value.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
                auto c = consts_.find(map + "." + upper(name));
                if (c == consts_.end()) {
                    ok = false;
                    return fail(-18);
                }
                // Constants joined by bars are read as hexadecimal and combined bit by bit: with
                // RED as 0x1 and BLUE as 0x4, "RED|BLUE" gives 5. The result goes back into value
                // as decimal text, so the integer case below can treat it like a written number.
                bits |= std::strtoul(c->second.c_str(), nullptr, 16);
                if (bar == std::string::npos) break;
                start = bar + 1;
            }
            value = std::to_string(bits);
        } else if (auto c = consts_.find(map + "." + upper(value)); c != consts_.end()) {
            // A hexadecimal constant becomes decimal here, 0x1F giving "31". A name the map does
            // not hold stays as it is: an integer attribute then refuses it with -26, while a text
            // attribute keeps the name itself.
            value = c->second.compare(0, 2, "0x") == 0 ? std::to_string(std::strtoul(c->second.c_str(), nullptr, 16))
                                                       : c->second;
        }
        t = TK_NUMBER;
        // For text attributes the constant's value counts as if it had been written in quotes,
        // since the case below accepts nothing else.
        if (type == rosTYPE_TEXTP || type == rosTYPE_DATEP || type == rosTYPE_TEXTCHAR) t = TK_QUOTED;
    }
    char *end = nullptr;
    switch (type) {
    case rosTYPE_BOOL1: case rosTYPE_BOOL2: case rosTYPE_BOOL4: case rosTYPE_UB1: case rosTYPE_UB2: case rosTYPE_UB4:
    case rosTYPE_SB1: case rosTYPE_SB2: case rosTYPE_SB4: case rosTYPE_LFID: case rosTYPE_TFID: {
        if (t == TK_BARNAME) {
            ok = false;
            return fail(-25);
        }
        errno = 0;
        // Base 0 lets the text choose: 0x begins a hexadecimal number and a leading 0 an octal
        // one, so 010 is 8.
        long long v = t == TK_NUMBER || t == TK_HEX ? std::strtoll(value.c_str(), &end, 0) : 0;
        if ((t != TK_NUMBER && t != TK_HEX) || (end && *end) || errno == ERANGE) {
            ok = false;
            return fail(-26);
        }
        int size = rorsizemap[type_index(type)];
        // A number must fit its attribute, read as signed or unsigned: one that does not is no
        // integer of that attribute, never one cut to its low bytes.
        const long long low = -(1LL << (8 * size - 1)), high = (1LL << (8 * size)) - 1;
        if (v < low || v > high) {
            ok = false;
            return fail(-26);
        }
        if (size == 1) { uint8_t b = (uint8_t)v; std::memcpy(p, &b, 1); }
        else if (size == 2) { uint16_t b = (uint16_t)v; std::memcpy(p, &b, 2); }
        else { uint32_t b = (uint32_t)v; std::memcpy(p, &b, 4); }
        return true;
    }
    case rosTYPE_FLOAT: case rosTYPE_DOUBLE: {
        double d = std::strtod(value.c_str(), &end);
        // Hexadecimal tokens are refused for floating types, although strtod could read them.
        if (t != TK_NUMBER || (end && *end)) {
            ok = false;
            return fail(-41);
        }
        if (type == rosTYPE_FLOAT) { float x = (float)d; std::memcpy(p, &x, 4); }
        else std::memcpy(p, &d, 8);
        return true;
    }
    case rosTYPE_TEXTCHAR: case rosTYPE_TEXTP: case rosTYPE_DATEP: case rosTYPE_ZQNDATE:
        if (t != TK_QUOTED) {
            ok = false;
            return fail(-24);
        }
        if (type == rosTYPE_TEXTCHAR) *p = value.empty() ? 0 : (uint8_t)value[0];
        else if (type != rosTYPE_ZQNDATE) return keep(value.data(), value.size(), 0);
        else {
            int v[6] = {0, 0, 0, 0, 0, 0};
            const char *s = value.c_str();
            // Takes up to six numbers with any one character between them; parts that are missing
            // stay 0.
            for (int i = 0; i < 6 && *s; i++) {
                v[i] = (int)std::strtol(s, &end, 10);
                s = *end ? end + 1 : end;
            }
            // The year is split into century and year, and a year up to 99 is put in the 1900s.
            // "1999-12-31 23:59:58" gives 19, 99, 12, 31, 23, 59, 58, and "99-12-31" begins with
            // the same four bytes.
            uint8_t b[7] = {(uint8_t)(v[0] > 99 ? v[0] / 100 : 19), (uint8_t)(v[0] % 100), (uint8_t)v[1],
                            (uint8_t)v[2], (uint8_t)v[3], (uint8_t)v[4], (uint8_t)v[5]};
            std::memcpy(p, b, 7);
        }
        return true;
    case rosTYPE_VARCHARP: case rosTYPE_VARCBIN: {
        // The value is a length followed by a quoted text. Length 3 with "abcdef" keeps "abc";
        // length 10 with "abc" keeps 3 bytes.
        long n = std::strtol(value.c_str(), &end, 10);
        if (t != TK_NUMBER || (end && *end) || n < 0) {
            ok = false;
            return fail(-26);
        }
        if (next() != TK_QUOTED) {
            ok = false;
            return fail(-24);
        }
        // A length beyond the text keeps only the text: the record never holds bytes nobody wrote.
        return keep(sc_->token.data(), std::min<size_t>((size_t)n, std::min<size_t>(sc_->token.size(), 65535)), 2);
    }
    default:
        // Binaries and long values kept in the record also end here when written without their
        // cast, as only the cast leads to block().
        ok = false;
        return fail(-8);
    }
}

// Reads a class name and one or more records, "BEGIN ... END, BEGIN ... END", each of them checked
// and inserted by itself. A record with an error is left out, and where the threshold allows it,
// reading goes on with the next.
void Reader::instance(bool store_it)
{
    if (!is_name(next())) {
        fail(-6);
        return;
    }
    std::string cls = sc_->token;
    // A descriptor given by the caller of rosgpr is used whatever class the script names; the name
    // still decides where the record is inserted and which usages apply.
    const rosStrcD *bd = given_ ? given_ : class_descriptor(ctx_, sc_, cls.c_str());
    if (!bd) {
        fail(-27);
        return;
    }
    // The descriptor's address serves as the key. Descriptors held by the context are not freed
    // before rosgtm, so an address cannot come to mean another class during the read.
    auto [differ, first_seen] = names_differ_.try_emplace(bd, true);
    if (first_seen) {
        std::vector<std::string_view> names;
        for (int i = 0; i < bd->sdnflds; i++)
            if (bd->sdfldsP[i].fdnameP) names.emplace_back(bd->sdfldsP[i].fdnameP);
        std::sort(names.begin(), names.end());
        differ->second = std::adjacent_find(names.begin(), names.end()) == names.end();
    }
    instance_names_differ_ = differ->second;
    for (;;) {
        if (next() != KW_BEGIN) {
            fail(-7);
            return;
        }
        InstanceRecord owner{ctx_, sc_->store, bd, rosmal(ctx_, sc_->store, std::max<uint32_t>(bd->sdnbytes, 1))};
        void *rec = owner.rec;
        if (!rec) {
            fail(-42);
            return;
        }
        // The zeros matter: keep_bytes() and the release of the record take a pointer that is not
        // null for a block to free.
        std::memset(rec, 0, bd->sdnbytes);
        std::vector<bool> &done = done_;
        done.assign(bd->sdnflds, false);
        last_assigned_ = -1;
        bool ok = true, ended = false;
        while (!stop_) {
            int t = next();
            if (t == KW_END) {
                ended = true;
                break;
            }
            if (t == TK_EOF) break;
            if (!is_name(t)) {
                ok = false;
                if (!fail(-22)) break;
                continue;
            }
            if (!assignment(bd, cls, rec, done, ok)) break;
        }
        if (!ended && !stop_) fail(-11);
        // Each attribute of the class must have been assigned, if only with NULLP. The && false
        // makes ok false even when the threshold lets the error pass, so an incomplete record is
        // not stored.
        if (ended && ok && std::find(done.begin(), done.end(), false) != done.end()) ok = fail(-28) && false;
        // A binary or long field's length must not promise more bytes than its block held.
        for (int i = 0; ended && ok && i < bd->sdnflds; i++) {
            const rosFldD &f = bd->sdfldsP[i];
            const uint32_t ft = f.fdtype & 0xF800;
            if ((ft != rosTYPE_BINARYP && ft != rosTYPE_LBINARYP && ft != rosTYPE_LTEXTP) || !get_ptr(rec, f.fdoffs))
                continue;
            // Done after the whole record is read, because the length attribute may come after its
            // binary. A length of 10 with a block of 8 bytes is refused; a shorter length is
            // accepted.
            long len = rorbfl(ctx_, bd, rec, i);
            if (len < 0 || (size_t)len > binary_sizes_[f.fdoffs]) ok = fail(-37) && false;
        }
        // The sizes are filed by field offset, which the next record uses again.
        binary_sizes_.clear();
        if (ended && ok && store_it && sc_->error_free && !stop_) {
            // Laid out as an array of one record, a count followed by the record's address, which
            // is how rosins takes its rows.
            struct { long count; void *rec; } one{1, rec};
            int32_t r = rosins(ctx_, sc_->store, cls.c_str(), reinterpret_cast<rosRArr *>(&one), bd);
            // A database insert fails with 0 (its error is in the store's error state); that
            // is a failure like any negative code, never a warning under the threshold.
            if (r == rosUNIQUE || r == rosFOUND) fail(-47);
            else if (r != 1) fail(r == 0 ? (int32_t)rosUPI : r);
            else if (same_word(cls, "A_ROSGATTR")) {
                const char *q[2] = {nullptr, nullptr};
                for (int i = 0; i < bd->sdnflds; i++) {
                    const rosFldD &f = bd->sdfldsP[i];
                    if ((f.fdtype & 0xF800) != rosTYPE_TEXTP || !f.fdnameP) continue;
                    if (std::strcmp(f.fdnameP, "begq") == 0) q[0] = static_cast<const char *>(get_ptr(rec, f.fdoffs));
                    if (std::strcmp(f.fdnameP, "endq") == 0) q[1] = static_cast<const char *>(get_ptr(rec, f.fdoffs));
                }
                // A stored A_ROSGATTR instance changes the quote delimiters for what follows it;
                // the instance itself was still read with the old ones. The pair is taken only if
                // both are equally long and have 1 to 4 characters, since an empty one would give
                // next() no first character to compare.
                if (q[0] && q[1] && std::strlen(q[0]) == std::strlen(q[1]) && *q[0] && std::strlen(q[0]) <= 4) {
                    sc_->begq = q[0];
                    sc_->endq = q[1];
                }
            }
        }
        if (stop_ || !ended) return;
        if (next() != TK_COMMA) {
            // The token after END belongs to the next statement, so it is handed back for run() to
            // read again.
            pushed_ = true;
            return;
        }
    }
}

// Reads hex blocks separated by NEXTPAGE and closed by END, and adds each one to the store behind
// the page added before it.
void Reader::extension_pages()
{
    if (next() != KW_BEGIN && !fail(-7)) return;
    for (;;) {
        if (!skip_blanks()) {
            fail(-11);
            return;
        }
        if (!at(sc_->begq)) {
            fail(-31);
            return;
        }
        sc_->pos += sc_->begq.size();
        std::vector<uint8_t> page;
        // At most 1024 words, that is 4096 bytes, for a page.
        if (!hex_block(page, 1024, -35)) return;
        // The first 16 bytes of a block are not passed on, so a block with no more than that adds
        // no page.
        if (sc_->error_free && page.size() > 16) {
            int32_t made = 0;
            if (rosaxp(ctx_, sc_->store, last_xpage_, &made, page.data() + 16, (long)page.size() - 16) != 1) {
                fail(-34);
                return;
            }
            last_xpage_ = made ? made : last_xpage_;
        }
        int t = next();
        if (t == KW_END) return;
        if (t != KW_NEXTPAGE) {
            fail(-11);
            return;
        }
    }
}

// Returns 1 for a script read to its end, the stopping code if reading was broken off, and
// rosPARSEDET for a script without content. A result of 1 does not rule out errors that the
// threshold let pass.
int32_t Reader::run()
{
    if (!load_tables()) return stop_;
    for (;;) {
        int t = next();
        if (t == TK_EOF) break;
        statement(t);
        if (stop_) break;
    }
    if (stop_) return stop_;
    if (any_) return 1;
    // A script without a statement stores nothing; the store's error state says so, or a
    // caller would show whatever an earlier call left there.
    std::string text = "\"" + sc_->filename + "\": Error: The script holds no statement.";
    rosers(ctx_, sc_->store, rosPARSEDET, 0, text.c_str());
    tracef("%s\n", text.c_str());
    return rosPARSEDET;
}

}  // namespace

extern "C" {

// Makes a context for one store; the caller gives it back with rosgtm. Asking for the keywords to
// be registered also loads the tables a writer needs.
ros_script *rosgin(ut_context *ctx, ros_store *st, int32_t threshold, int register_keywords)
{
    std::unique_ptr<ros_script> sc(new (std::nothrow) ros_script);
    if (!sc) {
        if (st) rosers(ctx, st, rosPARSEDET, 42, messages[42]);
        return nullptr;
    }
    sc->store = st;
    sc->threshold = threshold;
    if (register_keywords == 1) {
        for (int i = 0; i < 19; i++)
            if (roshfa(ctx, st, 9002, keywords[i], rosgkwtkids[i], nullptr) != rosgkwtkids[i]) {
                report(ctx, sc.get(), -12);
                return nullptr;
            }
        for (int i = 0; i < 20; i++)
            if (roshfa(ctx, st, 9003, type_keywords[i], rosgtptkids[i], nullptr) != rosgtptkids[i]) {
                report(ctx, sc.get(), -12);
                return nullptr;
            }
        // Only a warning in the store's error state: rosgpr makes the tables when it needs them.
        if (!load_writer_tables(ctx, sc.get())) {
            int32_t threshold = sc->threshold;
            // Lowered for this one call, so that the warning cannot count as a stop: with a
            // threshold of -1, report() would clear error_free and the new context would store
            // nothing.
            sc->threshold = -47;
            report(ctx, sc.get(), -4);
            sc->threshold = threshold;
        }
    }
    return sc.release();
}

// Opens a file and sets the reading position, line count and version back to their start, so one
// context can read several files in turn. The delimiters, the error_free flag and the known
// classes are not reset here. The name "stdin" is refused.
int32_t rosgfop(ut_context *, ros_script *sc, const char *path, const char *mode)
{
    if (!sc || !path || std::strcmp(path, "stdin") == 0) return 0;
    sc->file = std::fopen(path, mode && *mode ? mode : "r");
    if (!sc->file) return 0;
    sc->filename = std::string(path).substr(0, 79);
    sc->line = 0;
    sc->buf.clear();
    sc->pos = 0;
    sc->at_eof = false;
    // Bytes read ahead from an earlier file are dropped; otherwise the new script would begin with
    // them.
    sc->ahead_pos = sc->ahead_len = 0;
    sc->version = 0x2008000;
    sc->swap_threshold = 0x2009100;
    return 1;
}

int32_t rosgpr(ut_context *ctx, ros_script *sc, int32_t threshold, const rosStrcD *bd)
{
    if (!sc || !sc->store || !sc->file) return rosPARSEDET;
    sc->threshold = threshold;
    // Done for each read, because rosgtm of any context on the same store takes these entries out
    // again. The tokenizer does not depend on them; it uses statement_words.
    for (int i = 0; i < 19; i++)
        if (roshfa(ctx, sc->store, 9002, keywords[i], rosgkwtkids[i], nullptr) != rosgkwtkids[i]) {
            report(ctx, sc, -12);
            return -12;
        }
    // Running out of memory stops the read like a failed store allocation does; the owners
    // above have given back what the read held.
    try {
        Reader r(ctx, sc, bd, 0);
        return r.run();
    } catch (const std::bad_alloc &) {
        report(ctx, sc, -42);
        // Set here as well, since report() leaves the flag alone when the threshold lets -42 pass.
        sc->error_free = false;
        return -42;
    }
}

// Returns 1 when the file was closed without error. The pointer is cleared either way, so a second
// call returns 0 and rosgpr refuses the context until another file is opened.
int32_t rosgfcl(ut_context *, ros_script *sc)
{
    if (!sc || !sc->file) return 0;
    int r = std::fclose(sc->file);
    sc->file = nullptr;
    return r == 0 ? 1 : 0;
}

// Ends a context. The store must still be open, as the table entries and the built descriptors are
// given back through it.
int32_t rosgtm(ut_context *ctx, ros_script *sc)
{
    if (!sc) return 1;
    for (int i = 0; i < 19; i++) roshrm(ctx, sc->store, 9002, keywords[i]);
    // The class entries point into this context's memory, so they go with it.
    for (const std::string &c : sc->classes) roshrm(ctx, sc->store, 9001, c.c_str());
    // These came from roscbd and need roscbf. Descriptors made from the script's own descriptions
    // are owned by the context and go with the delete.
    for (rosStrcD *bd : sc->built) roscbf(ctx, sc->store, bd);
    delete sc;
    return 1;
}

}  // extern "C"
