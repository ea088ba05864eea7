// The font alias file: a site's rewriting of font requests per output device. The file
// ("uifont.ali", found by the product file search unless a path is given) holds tables
// tagged [Name:Sub:...] and alias lines "pattern = replacement", each side a font
// specification face.size.style.weight.width.charset. Tables chain to their shortened names
// and end at "Global". A file with any error is not used at all.
//
// States of the module (parse state): 0 not parsed, 1 parse failed (no aliasing for the rest
// of the run), 2 parsed. uifnmyp_ParseAliasFile makes the move from 0; it never goes back.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "core.h"
#include "gui_internal.h"

namespace {

// A word of the alias file and its number. The tables of these must stay sorted by name, since
// find_keyword searches by halves; an entry out of order may not be found.
struct keyword {
    const char *name;
    int32_t value;
};

// Style values are bits, because a specification can join several with "+". "plain" is 0: it adds
// no bit but still counts as a given style.
const keyword styles[] = {{"blink", 128}, {"inverted", 32}, {"italic", 1}, {"oblique", 2},
                          {"outline", 8}, {"overstrike", 64}, {"plain", 0}, {"shadow", 16},
                          {"underline", 4}};
// Weights rise from 1, "ultralight", to 9, "ultrabold". They are single values and cannot be
// joined.
const keyword weights[] = {{"bold", 7}, {"demibold", 6}, {"demilight", 4}, {"extrabold", 8},
                           {"extralight", 2}, {"light", 3}, {"medium", 5}, {"ultrabold", 9},
                           {"ultralight", 1}};
const keyword widths[] = {{"dense", 3}, {"expand", 7}, {"extradense", 2}, {"extraexpand", 8},
                          {"normal", 5}, {"semidense", 4}, {"semiexpand", 6}, {"ultradense", 1},
                          {"ultraexpand", 9}};

// The runtime's character-set names with their ids.
const char charset_names[] =
    "al24utffss 870, ar7ameer 69, ar7asmo449plus 62, ar7sedcot 512, ar8ados710 557, ar8ados710t 507, "
    "ar8ados720 558, ar8ados720t 508, ar8aptec715 559, ar8aptec715t 509, ar8arabicmac 565, "
    "ar8arabicmacs 566, ar8asmo708plus 61, ar8asmo8x 500, ar8ebcdicx 70, ar8hparabic8t 514, "
    "ar8iso8859p6 36, ar8msawin 560, ar8mswin1256 560, ar8mussad768 556, ar8mussad768t 506, "
    "ar8nafitha711 554, ar8nafitha711t 504, ar8nafitha721 561, ar8nafitha721t 511, ar8sakhr706 563, "
    "ar8sakhr707 555, ar8sakhr707t 505, ar8xbasic 72, bg8mswin 173, bg8pc437s 140, big5 865, "
    "blt8cp921 191, blt8ebcdic1112 194, blt8mswin1257 179, blt8pc775 197, bn8bscii 43, cdn8pc863 390, "
    "cgb231280 850, ch7dec 19, cl8bs2000 235, cl8ebcdic1025 185, cl8ebcdic1025x 188, cl8iso8859p5 35, "
    "cl8koi8r 196, cl8maccyrillic 158, cl8maccyrillics 159, cl8mswin1251 171, cl8mswindow31 157, "
    "cns1164386 860, d7dec 11, d7siemens9780x 207, d8bs2000 222, d8ebcdic273 180, dk7siemens9780x 204, "
    "dk8bs2000 225, dk8ebcdic277 182, e7dec 14, e7siemens9780x 202, e8bs2000 224, ee8ebcdic870 184, "
    "ee8iso8859p2 32, ee8macce 262, ee8macces 162, ee8maccroatian 263, ee8maccroatians 163, "
    "ee8mswin1250 170, ee8pc852 150, eec8euroasci 110, eec8europa3 113, el8dec 81, el8ebcdic875 381, "
    "el8gcos7 211, el8iso8859p7 37, el8macgreek 266, el8macgreeks 166, el8mswin1253 174, el8pc437s 380, "
    "el8pc737 382, el8pc851 386, el8pc869 385, et8mswin923 172, f7dec 12, f7siemens9780x 201, "
    "f8bs2000 223, f8ebcdic297 186, hu8abmod 401, hu8cwi2 368, i7dec 17, i7siemens9780x 206, "
    "i8ebcdic280 181, in8iscii 25, is8macicelandic 265, is8macicelandics 165, is8pc861 161, iw7is960 23, "
    "iw8ebcdic1086 187, iw8ebcdic424 92, iw8iso8859p8 38, iw8machebrew 267, iw8machebrews 167, "
    "iw8mswin1255 175, iw8pc1507 154, ja16dbcs 833, ja16ebcdic930 835, ja16euc 830, ja16macsjis 836, "
    "ja16sjis 832, ja16tstset 998, ja16tstset2 997, ja16vms 829, jdbcs 833, jeuc 830, jvms 829, "
    "kdbcs 842, ko16dbcs 842, ko16ksc5601 840, ko16ksccs 845, ksc5601 840, la8iso6937 590, "
    "la8passport 114, lt8mswin921 176, lt8pc772 383, lt8pc774 384, lv8pc1117 192, lv8pc8lr 193, "
    "lv8rst104090 195, n7siemens9780x 205, n8pc865 190, ndk7dec 16, ne8iso8859p10 40, nee8iso8859p4 34, "
    "nl7dec 18, ru8besta 153, ru8pc855 155, ru8pc866 152, s7dec 13, s7siemens9780x 203, "
    "s8ebcdic278 183, se8iso8859p3 33, sf7ascii 15, sf7dec 21, sjis 832, th8macthai 353, "
    "th8macthais 354, th8tisascii 41, th8tisebcdic 42, tr7dec 22, tr8dec 82, tr8ebcdic1026 93, "
    "tr8iso8859p9 370, tr8macturkish 264, tr8macturkishs 164, tr8mswin1254 177, tr8pc857 156, "
    "us7ascii 1, us8bs2000 221, us8icl 277, us8noop 797, us8pc437 4, utf8 871, vn8vn3 44, "
    "we8bs2000 231, we8bs2000l5 239, we8dec 2, we8dg 241, we8ebcdic284 95, we8ebcdic285 8, "
    "we8ebcdic37 5, we8ebcdic37c 90, we8ebcdic500 6, we8ebcdic500c 91, we8ebcdic871 94, we8gcos7 210, "
    "we8hp 3, we8icl 278, we8iso8859p1 31, we8iso8859p9 39, we8isoicluk 279, we8macroman8 351, "
    "we8macroman8s 352, we8mswin1252 178, we8ncr4970 251, we8nextstep 50, we8pc850 10, we8pc860 160, "
    "we8roman8 261, yug7ascii 20, zhs16cgb231280 850, zhs16maccgb231280 851, zht16big5 865, "
    "zht16ccdc 866, zht16dbcs 864, zht16dbt 862, zht32cns1164386 860, zht32euc 860, zht32sops 861, "
    "zht32tris 863";

struct named_value {
    std::string name;
    int32_t value;
};

bool equal_nocase(const std::string &a, const std::string &b)
{
    return core_text_compare_nocase(a.c_str(), b.c_str()) == 0;
}

// A table of keywords sorted by name, searched by halves without regard to case.
template <typename T> const T *find_keyword(const T *table, size_t count, const std::string &name)
{
    // The range runs from low up to but not including high. Looking for "light" among the nine
    // weights visits entries 4, 7, 6 and 5, where it is found.
    size_t low = 0, high = count;
    while (low < high) {
        size_t mid = (low + high) / 2;
        int c = core_text_compare_nocase(name.c_str(), std::string(table[mid].name).c_str());
        if (c == 0)
            return &table[mid];
        if (c < 0)
            high = mid;
        else
            low = mid + 1;
    }
    return nullptr;
}

struct charset_entry {
    std::string name;
    int32_t value;
};

// Built on first use from charset_names and then kept for the run. The order of the text is the
// order of the table, so the text itself must stay sorted for find_charset.
const std::vector<named_value> &charset_table()
{
    static const std::vector<named_value> table = [] {
        std::vector<named_value> t;
        std::istringstream in(charset_names);
        std::string name;
        int32_t value;
        char comma;
        // The number ends at the comma, which is read separately. After the last pair there is no
        // comma; that read fails and ends the loop, with the pair already stored.
        while (in >> name >> value) {
            t.push_back({name, value});
            in >> comma;
        }
        return t;
    }();
    return table;
}

const named_value *find_charset(const std::string &name)
{
    const auto &t = charset_table();
    size_t low = 0, high = t.size();
    while (low < high) {
        size_t mid = (low + high) / 2;
        int c = core_text_compare_nocase(name.c_str(), t[mid].name.c_str());
        if (c == 0)
            return &t[mid];
        if (c < 0)
            high = mid;
        else
            low = mid + 1;
    }
    return nullptr;
}

// One side of an alias. A field counts just when its mask bit is set: 0x2 face, 0x4 size, 0x8
// style, 0x10 weight, 0x20 width, 0x400 character set. The bits are compared directly with a
// request's mask, so both must use the same values. Size is in hundredths.
struct font_spec {
    uint32_t mask = 0;
    std::string face;
    int32_t size = 0, style = 0, weight = 0, width = 0, charset = 0;
};

struct alias {
    font_spec pattern, replacement;
};

// Aliases of one table grouped by the face of their pattern, in file order. Within a group the
// earlier of two equally good matches wins.
struct alias_list {
    std::string face;  // or "*"
    std::vector<alias> aliases;
};

// The parent is where a lookup goes on when this table has no match. It points to another table of
// the same module and owns nothing.
struct alias_table {
    std::string name;
    std::vector<alias_list> lists;
    alias_table *parent = nullptr;
};

enum token_kind {
    T_EOF, T_EOL, T_LBRACKET, T_RBRACKET, T_DELIM, T_DOT, T_STAR, T_EQUALS, T_COMMA, T_PERCENT,
    T_PLUS, T_SLASH, T_BACKSLASH, T_STRING, T_IDENT, T_NUMBER, T_ERROR
};

// Carries its own line and line start, because by the time an error is shown the lexer may already
// stand on a later line.
struct token {
    token_kind kind;
    std::string text;
    int64_t number = 0;
    size_t column = 0;  // position in the line where the token starts
    int line = 0;       // the line it stands on, and where that line starts in the text
    size_t line_start = 0;
};

}  // namespace

// One per application, counted by uses. Option 0x01 asks for the file to be parsed at startup and
// 0x10 for errors to be shown.
struct font_alias_module {
    int32_t uses = 0;
    int32_t state = 0;
    uint32_t options = 0;
    int32_t charset = 1;
    // Held by pointer so that a table stays in place when the vector grows; current and the parent
    // links rely on that.
    std::vector<std::unique_ptr<alias_table>> tables;
    // The table that alias lines are added to, null until the first tag has been read.
    alias_table *current = nullptr;
};

namespace {

// Gives an empty string instead of null, so the answer can go straight into a string or a format.
const char *text_of(ut_context *context, uint32_t number)
{
    const char *t = uizlmgt(gui::application(context), number);
    return t ? t : "";
}

// The lexer and parser over one file's text.
class parser {
public:
    parser(ut_context *context, font_alias_module *module, std::string text)
        : context_(context), module_(module), text_(std::move(text))
    {
    }

    int run();

private:
    ut_context *context_;
    font_alias_module *module_;
    std::string text_;
    size_t pos_ = 0;
    size_t line_start_ = 0;
    int line_ = 1;
    // Starts at 0, which is no line's number, since lines count from 1.
    int error_line_ = 0;  // the line whose error was shown
    bool failed_ = false;

    // The cast keeps bytes from 0x80 up positive, so that they differ from the -1 for the end and
    // are valid arguments for the character class functions.
    int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
    int peek2() const
    {
        return pos_ + 1 < text_.size() ? static_cast<unsigned char>(text_[pos_ + 1]) : -1;
    }
    // Must be called after the line feed has been passed, as the new line is taken to start at the
    // current position.
    void newline()
    {
        ++line_;
        line_start_ = pos_;
    }
    token next();
    void error(const std::string &message, const token &at);
    void skip_line(const token &at);
    bool parse_spec(token &t, bool pattern, font_spec &spec);
    void parse_tag();
    void parse_alias(token t);
};

// Any error marks the file as failed, shown or not. One error per line is shown, so that the
// follow-up errors of a broken line stay quiet. The reader gets the source line, a caret under the
// token, and then the message.
void parser::error(const std::string &message, const token &at)
{
    failed_ = true;
    if (error_line_ == at.line)
        return;
    error_line_ = at.line;
    if (!(module_->options & 0x10))
        return;
    size_t column = at.column;
    size_t end = text_.find('\n', at.line_start);
    std::string line = text_.substr(at.line_start, end == std::string::npos ? std::string::npos : end - at.line_start + 1);
    if (line.empty() || line.back() != '\n')
        line += '\n';
    suifnmg_Message(context_, line.c_str());
    std::string caret;
    // Tabs are repeated as tabs so that the caret lines up with the text above: for column 1 of a
    // line that starts with a tab, the caret line is a tab and "^".
    for (size_t i = 0; i < column && i < line.size(); ++i)
        caret += line[i] == '\t' ? '\t' : ' ';
    caret += "^\n";
    suifnmg_Message(context_, caret.c_str());
    char formatted[1200];
    // Texts of the built-in table share one buffer: the word is copied before the format is read.
    const std::string word = text_of(context_, 63);
    std::snprintf(formatted, sizeof formatted, text_of(context_, 67), word.c_str(), at.line, message.c_str());
    std::string full = std::string(formatted) + "\n";
    suifnmg_Message(context_, full.c_str());
}

// Blanks and comments are passed over, while the end of a line is a token of its own, because the
// grammar ends aliases and tags there. Each token notes its start before its characters are
// consumed.
token parser::next()
{
    for (;;) {
        int c = peek();
        if (c == ' ' || c == '\t') {
            ++pos_;
            continue;
        }
        token t{T_EOF, "", 0, pos_ - line_start_, line_, line_start_};
        if (c < 0)
            return t;
        if (c == '\n') {
            ++pos_;
            newline();
            t.kind = T_EOL;
            return t;
        }
        if (c == '#' || c == ';') {
            // Stops before the line feed, so a line with a trailing comment still yields its end
            // of line.
            while (peek() >= 0 && peek() != '\n')
                ++pos_;
            continue;
        }
        if (c == '/' && peek2() == '*') {
            pos_ += 2;
            for (;;) {
                // A comment left open is reported where it began, and the text is treated as
                // ended.
                if (peek() < 0) {
                    error(text_of(context_, 81), t);
                    return token{T_EOF, "", 0, pos_ - line_start_, line_, line_start_};
                }
                if (peek() == '*' && peek2() == '/') {
                    pos_ += 2;
                    break;
                }
                // Line feeds inside the comment are counted but give no end of line, so an alias
                // can continue behind the comment.
                if (peek() == '\n') {
                    ++pos_;
                    newline();
                    continue;
                }
                ++pos_;
            }
            continue;
        }
        if (c == '\\') {
            // A backslash at the end of a line joins it to the next: no end of line is produced,
            // and columns go on counting from the start of the first line.
            if (peek2() == '\n') {
                pos_ += 2;
                ++line_;
                continue;
            }
            ++pos_;
            t.kind = T_BACKSLASH;
            return t;
        }
        ++pos_;
        switch (c) {
        case ':': t.kind = T_DELIM; return t;
        case '[': t.kind = T_LBRACKET; return t;
        case ']': t.kind = T_RBRACKET; return t;
        case '.': t.kind = T_DOT; return t;
        case '*': t.kind = T_STAR; return t;
        case '=': t.kind = T_EQUALS; return t;
        case ',': t.kind = T_COMMA; return t;
        case '%': t.kind = T_PERCENT; return t;
        case '+': t.kind = T_PLUS; return t;
        case '/': t.kind = T_SLASH; return t;
        default: break;
        }
        if (c == '\'' || c == '"') {
            std::string s;
            for (;;) {
                int d = peek();
                if (d < 0) {
                    error(text_of(context_, 54), t);
                    return token{T_ERROR, "", 0, t.column, t.line, t.line_start};
                }
                if (d == '\n' && (s.empty() || s.back() != '\\')) {
                    // the line feed goes with the rest of the line the parser drops
                    error(text_of(context_, 53), t);
                    return token{T_ERROR, "", 0, t.column, t.line, t.line_start};
                }
                ++pos_;
                // A quote after a backslash does not close the string. Both characters stay in the
                // text, as no escapes are resolved here.
                if (d == c && (s.empty() || s.back() != '\\'))
                    break;
                // a backslash before the line end carries the string into the next line,
                // which is counted like any other
                if (d == '\n') {
                    ++line_;
                    line_start_ = pos_;
                }
                s += char(d);
            }
            t.kind = T_STRING;
            t.text = s;
            return t;
        }
        // A word starts with a letter and goes on with letters, digits and "_". A name with other
        // characters, such as a face with a blank, has to be quoted.
        if (std::isalpha(c)) {
            std::string s(1, char(c));
            while (peek() >= 0 && (std::isalnum(peek()) || peek() == '_'))
                s += char(text_[pos_++]);
            t.kind = T_IDENT;
            t.text = s;
            return t;
        }
        if (std::isdigit(c)) {
            // Digits beyond the 32-bit range still belong to the number; its value stops
            // growing there so that the field checks refuse it instead of a wrapped value.
            int64_t v = c - '0';
            // For eleven nines the value grows to 9999999999 and stops there, above INT32_MAX,
            // while the remaining digit is still consumed.
            while (peek() >= 0 && std::isdigit(peek())) {
                const int digit = text_[pos_++] - '0';
                if (v <= INT32_MAX)
                    v = v * 10 + digit;
            }
            t.kind = T_NUMBER;
            t.number = v;
            return t;
        }
        // The character has already been consumed, so the parser moves on even when nothing
        // matches it.
        t.kind = T_ERROR;
        return t;
    }
}

// Drops the rest of the line after an error (nothing when the error token ended it).
void parser::skip_line(const token &at)
{
    // The line feed is already consumed in this case; skipping again would lose the following
    // line.
    if (at.kind == T_EOL || at.kind == T_EOF)
        return;
    while (peek() >= 0 && peek() != '\n')
        ++pos_;
    if (peek() == '\n') {
        ++pos_;
        newline();
    }
}

// Called after the "[" has been read. The parts are joined with ":", so [Display:Small] names the
// table "Display:Small", and that table receives the aliases that follow.
void parser::parse_tag()
{
    std::string name;
    token t = next();
    if (t.kind != T_IDENT && t.kind != T_STRING) {
        error(text_of(context_, 55), t);
        return skip_line(t);
    }
    name = t.text;
    t = next();
    while (t.kind == T_DELIM) {
        t = next();
        if (t.kind != T_IDENT && t.kind != T_STRING) {
            error(text_of(context_, 55), t);
            return skip_line(t);
        }
        name += ":" + t.text;
        t = next();
    }
    if (t.kind != T_RBRACKET) {
        error(text_of(context_, 56), t);
        return skip_line(t);
    }
    token tag_end = t;
    t = next();
    if (t.kind != T_EOL && t.kind != T_EOF) {
        error(text_of(context_, 57), t);
        return skip_line(t);
    }
    // A name used twice counts as an error, so the file as a whole will be refused; parsing goes
    // on with the earlier table to find further errors.
    for (auto &table : module_->tables)
        if (equal_nocase(table->name, name)) {
            module_->current = table.get();
            char message[400];
            std::snprintf(message, sizeof message, text_of(context_, 61), name.c_str(), tag_end.line);
            // The message concerns the whole tag, so the caret goes to the start of the line.
            tag_end.column = 0;
            error(message, tag_end);
            return;
        }
    auto table = std::make_unique<alias_table>();
    table->name = name;
    // The pointer is taken before the move, which leaves the local empty.
    module_->current = table.get();
    module_->tables.push_back(std::move(table));
}

// One specification; t is its first token and is left at the terminator.
bool parser::parse_spec(token &t, bool pattern, font_spec &spec)
{
    // Set by a given field, or by "*" as face or size. A specification in which nothing sets it is
    // refused.
    bool any = false;
    const token first = t;
    auto invalid = [&] {
        error("Invalid font specification", first);
        return false;
    };
    if (t.kind == T_IDENT || t.kind == T_STRING) {
        spec.face = t.text;
        spec.mask |= 0x2;
        any = true;
        t = next();
    } else if (t.kind == T_STAR) {
        any = true;
        t = next();
    }
    // Counts the dots, so 1 is the size and 5 the character set; a sixth dot is an error.
    int field = 0;
    while (t.kind == T_DOT) {
        ++field;
        t = next();
        if (field > 5)
            return invalid();
        // An empty field leaves its mask bit clear. In "Courier.12..bold" the second dot is
        // followed by another, so the style is skipped and "bold" is read as the weight.
        if (t.kind == T_DOT || t.kind == T_EQUALS || t.kind == T_EOL || t.kind == T_EOF)
            continue;
        if (t.kind == T_STAR) {
            if (field == 1)
                any = true;
            t = next();
            continue;
        }
        if (field == 1) {
            // The limit is 21474836, the largest size that can be multiplied by 100 within 32
            // bits.
            if (t.kind != T_NUMBER || t.number > INT32_MAX / 100)
                return invalid();
            spec.size = int32_t(t.number * 100);
            spec.mask |= 0x4;
            any = true;
            t = next();
            continue;
        }
        if (field == 2) {
            int32_t style = 0;
            // This first tells the first style word from those after a "+"; it hides the token of
            // the same name, which the lambda above still uses.
            bool valid = false, first = true;
            for (;;) {
                int32_t v = -1;
                if (t.kind == T_NUMBER) {
                    if (t.number > INT32_MAX)
                        return invalid();
                    v = int32_t(t.number);
                } else if (t.kind == T_IDENT || t.kind == T_STRING) {
                    // An unknown first word is reported and passed over so that the rest of the
                    // line is still checked; after a "+" it makes the specification invalid.
                    if (const keyword *k = find_keyword(styles, std::size(styles), t.text))
                        v = k->value;
                    else if (first)
                        error(text_of(context_, 58), t);
                } else {
                    return invalid();
                }
                if (v < 0 && !first)
                    return invalid();
                if (v >= 0) {
                    style |= v;
                    valid = true;
                }
                first = false;
                t = next();
                if (t.kind != T_PLUS)
                    break;
                t = next();
                if (t.kind != T_NUMBER && t.kind != T_IDENT && t.kind != T_STRING)
                    return invalid();
            }
            // A lone unknown word leaves the style unset, instead of setting it to 0, which would
            // mean "plain".
            if (valid) {
                spec.style = style;
                spec.mask |= 0x8;
                any = true;
            }
            continue;
        }
        int32_t v = -1;
        if (t.kind == T_NUMBER) {
            if (t.number > INT32_MAX)
                return invalid();
            v = int32_t(t.number);
        } else if (t.kind == T_IDENT || t.kind == T_STRING) {
            if (field == 3) {
                if (const keyword *k = find_keyword(weights, std::size(weights), t.text)) v = k->value;
            } else if (field == 4) {
                if (const keyword *k = find_keyword(widths, std::size(widths), t.text)) v = k->value;
            } else if (const named_value *k = find_charset(t.text)) {
                v = k->value;
            }
            // Reported without giving up the specification; the field stays unset and the error
            // alone is enough for the file to be refused.
            if (v < 0)
                error(text_of(context_, 58), t);
        } else {
            return invalid();
        }
        if (v >= 0) {
            uint32_t bit = field == 3 ? 0x10 : field == 4 ? 0x20 : 0x400;
            (field == 3 ? spec.weight : field == 4 ? spec.width : spec.charset) = v;
            spec.mask |= bit;
            any = true;
        }
        t = next();
    }
    // A pattern must end at "=" and a replacement at the end of the line, so leftover tokens make
    // either one invalid.
    bool ended = pattern ? t.kind == T_EQUALS : (t.kind == T_EOL || t.kind == T_EOF);
    if (!ended || !any)
        return invalid();
    return true;
}

void parser::parse_alias(token t)
{
    if (!module_->current) {
        error(text_of(context_, 62), t);
        return skip_line(t);
    }
    alias a;
    if (!parse_spec(t, true, a.pattern))
        return skip_line(t);
    // Steps over the "=" on which the pattern ended.
    t = next();
    if (!parse_spec(t, false, a.replacement))
        return skip_line(t);
    // An error that parse_spec reported without returning false is caught here, and the line adds
    // no alias.
    if (error_line_ == t.line)
        return;
    // A pattern without a face, such as ".12", joins the aliases under "*", which search_table
    // tries after those of the requested face.
    std::string key = (a.pattern.mask & 0x2) ? a.pattern.face : "*";
    alias_table *table = module_->current;
    for (alias_list &list : table->lists)
        if (equal_nocase(list.face, key)) {
            list.aliases.push_back(a);
            return;
        }
    table->lists.push_back(alias_list{key, {a}});
}

// Reads the whole text even after errors, so that one run can show the errors of several lines.
// Returns 1 if there was any, before the tables are linked; the caller then discards them.
int parser::run()
{
    for (;;) {
        token t = next();
        if (t.kind == T_EOF)
            break;
        if (t.kind == T_EOL)
            continue;
        if (t.kind == T_LBRACKET) {
            parse_tag();
        } else if (t.kind == T_IDENT || t.kind == T_STRING || t.kind == T_DOT || t.kind == T_STAR ||
                   t.kind == T_PERCENT) {
            parse_alias(t);
        } else {
            error(text_of(context_, 60), t);
            skip_line(t);
        }
    }
    if (failed_)
        return 1;
    alias_table *global = nullptr;
    for (auto &table : module_->tables)
        if (equal_nocase(table->name, "Global"))
            global = table.get();
    auto find = [&](const std::string &name) -> alias_table * {
        for (auto &table : module_->tables)
            if (equal_nocase(table->name, name))
                return table.get();
        return nullptr;
    };
    for (auto &table : module_->tables) {
        alias_table *link = table.get();
        std::string name = table->name;
        // Cuts the name at its last ":" again and again and links to each shorter table that
        // exists. With "Display:A:B", "Display" and "Global", the cut "Display:A" is not found, so
        // "Display" becomes the parent of the first and "Global" that of "Display".
        for (size_t cut = name.rfind(':'); cut != std::string::npos; cut = name.rfind(':')) {
            name.resize(cut);
            if (alias_table *shorter = find(name)) {
                link->parent = shorter;
                link = shorter;
            }
        }
        // The last table reached gets "Global" as its parent, unless it has one or is "Global"
        // itself, which would close a loop.
        if (link != global && !link->parent)
            link->parent = global;
    }
    return 0;
}

// Null without an application, and also before uifnmzs_Startup or after the last uifnmzh_Shutdown.
font_alias_module *module_of(ut_context *context)
{
    ui_application *app = gui::application(context);
    return app ? app->aliases : nullptr;
}

// Compares the fields that both sides give. A pattern with face and size matches a request that
// has just the same face; one that has another size as well is refused.
bool partial_match(ut_context *, const font_alias_module *module, const font_spec &p,
                   const ui_font_request &r, const std::string &face)
{
    uint32_t both = p.mask & r.mask;
    if ((both & 0x2) && !equal_nocase(p.face, face)) return false;
    if ((both & 0x4) && p.size != r.size) return false;
    if ((both & 0x8) && p.style != r.style) return false;
    if ((both & 0x10) && p.weight != r.weight) return false;
    if ((both & 0x20) && p.width != r.width) return false;
    if (both & 0x400)
        return p.charset == r.charset;
    // When the request names no character set, the pattern's is checked through uicsiss against
    // the module's own instead of being ignored.
    if (p.mask & 0x400)
        return uicsiss(module->charset, p.charset) != 0;
    return true;
}

bool exact_match(const font_spec &p, const ui_font_request &r, const std::string &face)
{
    // Both must give exactly the same fields, within the lower eleven mask bits, before any value
    // is compared.
    if ((p.mask & 0x7FF) != (r.mask & 0x7FF))
        return false;
    if ((p.mask & 0x2) && !equal_nocase(p.face, face)) return false;
    if ((p.mask & 0x4) && p.size != r.size) return false;
    if ((p.mask & 0x8) && p.style != r.style) return false;
    if ((p.mask & 0x10) && p.weight != r.weight) return false;
    if ((p.mask & 0x20) && p.width != r.width) return false;
    if ((p.mask & 0x400) && p.charset != r.charset) return false;
    return true;
}

const alias *search_table(ut_context *context, const font_alias_module *module, const alias_table *table,
                          const ui_font_request &r, const std::string &face)
{
    // The group of the requested face comes before the "*" group, and a request without a face
    // sees "*" alone. As the groups are searched one after the other, a partial match under the
    // face wins over an exact one under "*".
    std::vector<const alias_list *> lists;
    if ((r.mask & 0x2) && !face.empty())
        for (const alias_list &list : table->lists)
            if (list.face != "*" && equal_nocase(list.face, face))
                lists.push_back(&list);
    for (const alias_list &list : table->lists)
        if (list.face == "*")
            lists.push_back(&list);
    for (const alias_list *list : lists) {
        // Exact matches are looked for first, so a more general alias earlier in the file does not
        // hide a precise one. The pointer returned refers into the table and lasts as long as the
        // module's tables do.
        for (const alias &a : list->aliases)
            if (exact_match(a.pattern, r, face))
                return &a;
        for (const alias &a : list->aliases)
            if (partial_match(context, module, a.pattern, r, face))
                return &a;
    }
    return nullptr;
}

}  // namespace

extern "C" {

int suifnmg_Message(ut_context *, const char *text)
{
    return win_message_box(win_get_focus(), text, "Font Alias Error", 0x30);
}

int uifnmze_PrintError(ut_context *context, int kind, const char *text)
{
    std::string message = text_of(context, kind == 1 ? 63 : kind == 2 ? 64 : 65);
    message += ": ";
    message += text ? text : "";
    message += " \n";
    suifnmg_Message(context, message.c_str());
    return 0;
}

// Each call that gets as far as counting a use needs its own uifnmzh_Shutdown, even if parsing
// then fails. Returns 1 without an application, 13 without memory, and otherwise the result of
// parsing, or 0 when nothing is parsed.
int uifnmzs_Startup(ut_context *context, uint32_t options, void *, void **out, char *delimiter)
{
    ui_application *app = gui::application(context);
    if (!app)
        return 1;
    if (!app->aliases) {
        app->aliases = new (std::nothrow) font_alias_module;
        if (!app->aliases)
            return 13;
        app->aliases->charset = app->charset ? app->charset : 1;
    }
    font_alias_module *module = app->aliases;
    ++module->uses;
    // Options of later callers are added to those already set; none is taken away.
    module->options |= options;
    if (out)
        *out = module;
    if (delimiter)
        *delimiter = ':';
    // Without option 0x01 the file is read by the first lookup.
    if ((options & 0x01) && module->state == 0)
        return uifnmyp_ParseAliasFile(context, nullptr);
    return 0;
}

int uifnmzh_Shutdown(ut_context *context)
{
    ui_application *app = gui::application(context);
    if (!app || !app->aliases)
        return 0;
    // The last user takes the tables and the parse state along, so a later startup begins with a
    // fresh, unparsed module.
    if (--app->aliases->uses <= 0) {
        delete app->aliases;
        app->aliases = nullptr;
    }
    return 0;
}

// Writes the path to use into the buffer and returns 0, or returns 1 when there is none or it does
// not fit. A given path is copied without checking that the file exists.
int uifnmyh_GetFilePath(ut_context *context, const char *path, char *buffer, size_t length)
{
    if (!buffer || length == 0)
        return 1;
    if (path) {
        if (std::strlen(path) >= length)
            return 1;
        std::memcpy(buffer, path, std::strlen(path) + 1);
        return 0;
    }
    sl_result result{};
    sl_search search{};
    int found = 0;
    // The fields are set after slfindinit, which resets them. Kind 26 supplies ".ali", so
    // "uifont.ali" is sought along "QDL_ZM23", or "QDL_ZM" if that variable is missing, and then
    // in the current directory.
    if (slfindinit(&result, &search) == 1) {
        search.prefix = "QDL_";
        search.product = "ZM23";
        found = slfindfile(&result, &search, 26, "uifont", 0, 0, buffer, length);
        slfinddispose(&search);
    }
    if (found <= 0) {
        font_alias_module *module = module_of(context);
        if (module && (module->options & 0x10)) {
            char message[400];
            std::snprintf(message, sizeof message, text_of(context, 51), "uifont");
            uifnmze_PrintError(context, 1, message);
        }
        return 1;
    }
    return 0;
}

// Startup and lookup call this just in state 0; the function itself does not test the state and
// replaces the tables whenever it is called.
int uifnmyp_ParseAliasFile(ut_context *context, const char *path)
{
    font_alias_module *module = module_of(context);
    if (!module)
        return 1;
    char found[1024];
    // The parser writes straight into the module, so a failure has to clear the tables, or part of
    // a bad file would remain. State 1 also stops later lookups from trying again.
    auto fail = [&](int status) {
        module->state = 1;
        module->tables.clear();
        module->current = nullptr;
        return status;
    };
    if (uifnmyh_GetFilePath(context, path, found, sizeof found) != 0) {
        if (module->options & 0x10) {
            char message[1200];
            std::snprintf(message, sizeof message, text_of(context, 52), path ? path : "uifont");
            uifnmze_PrintError(context, 1, message);
        }
        return fail(1);
    }
    // A folder opens as a stream but reads as nothing: only a regular file is an alias file.
    std::error_code ignored;
    std::ifstream in;
    if (std::filesystem::is_regular_file(found, ignored))
        in.open(found, std::ios::binary);
    if (!in.is_open() || !in) {
        if (module->options & 0x10) {
            char message[1200];
            std::snprintf(message, sizeof message, text_of(context, 52), path ? path : found);
            uifnmze_PrintError(context, 1, message);
        }
        return fail(1);
    }
    // carriage returns are dropped; a NUL or 0xFF byte ends the text as the end of data does
    std::string text;
    char block[2048];
    bool ended = false;
    // The byte count is tested, not the stream, because the last, shorter read fails but still
    // delivers data: 3000 bytes arrive as 2048, then 952, then 0.
    while (!ended && (in.read(block, sizeof block), in.gcount() > 0)) {
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            char c = block[i];
            if (c == '\0' || static_cast<unsigned char>(c) == 0xFF) {
                ended = true;
                break;
            }
            if (c != '\r')
                text += c;
        }
    }
    module->tables.clear();
    module->current = nullptr;
    parser p(context, module, std::move(text));
    if (p.run() != 0)
        return fail(1);
    module->state = 2;
    return 0;
}

// Returns 0 with the rewritten request, 4117 when no alias applies, or 13 without memory. On
// success the caller owns the face text in the replacement and frees it with
// uizutStringFreeInternal.
int uifnmzLookup(ut_context *context, const ui_font_request *request, ui_surface *surface,
                 ui_font_request *replacement)
{
    font_alias_module *module = module_of(context);
    if (!module || !request)
        return 4117;
    if (module->state == 0)
        uifnmyp_ParseAliasFile(context, nullptr);
    if (module->state != 2)
        return 4117;
    // Surface kind 2 selects "Printer"; other kinds, and no surface at all, select "Display".
    std::string key = surface && surface->kind == 2 ? "Printer" : "Display";
    // A negative length marks a face text that ends at its NUL; otherwise that many characters are
    // taken.
    std::string face = (request->mask & 0x2) && request->face.text
                           ? std::string(request->face.text,
                                         request->face.length >= 0 ? size_t(request->face.length)
                                                                   : std::strlen(request->face.text))
                           : std::string();
    auto find = [&](const std::string &name) -> alias_table * {
        for (auto &table : module->tables)
            if (equal_nocase(table->name, name))
                return table.get();
        return nullptr;
    };
    // Searches the table and then its parents, up to "Global", and takes the first table's match.
    // The counter bounds the walk at 1000 steps.
    auto chain = [&](alias_table *table) -> const alias * {
        for (int guard = 0; table && guard < 1000; table = table->parent, ++guard)
            if (const alias *a = search_table(context, module, table, *request, face))
                return a;
        return nullptr;
    };
    const alias *found = nullptr;
    if (alias_table *table = find(key)) {
        found = chain(table);
    } else {
        for (size_t cut = key.rfind(':'); !found && cut != std::string::npos; cut = key.rfind(':')) {
            key.resize(cut);
            if (alias_table *shorter = find(key))
                found = chain(shorter);
        }
    }
    if (!found)
        return 4117;
    const font_spec &r = found->replacement;
    *replacement = *request;
    // The replacement's fields are laid over the request, and those it does not give keep the
    // requested values. A request for Courier at 1200 under "Courier = Helvetica...bold" becomes
    // Helvetica at 1200 with weight 7.
    replacement->mask |= r.mask;
    // Detaches the copy from the request's text, so that the caller can free the new face without
    // touching the original.
    replacement->face = ui_string{nullptr, 0, 0};
    const std::string &new_face = (r.mask & 0x2) ? r.face : face;
    if ((replacement->mask & 0x2) &&
        uizutStringSetTextAlloc(context, &replacement->face, new_face.c_str()) != 0)
        return 13;
    if (r.mask & 0x4) replacement->size = r.size;
    if (r.mask & 0x8) replacement->style = r.style;
    if (r.mask & 0x10) replacement->weight = r.weight;
    if (r.mask & 0x20) replacement->width = r.width;
    if (r.mask & 0x400) replacement->charset = r.charset;
    return 0;
}

// Returns the font for the request after aliasing. Any other answer than 0 from the lookup,
// running out of memory included, leads to the font of the request as it stands.
ui_font *uifnmlk(ut_context *context, const ui_font_request *request, int32_t *aliased)
{
    if (aliased)
        *aliased = 0;
    if (!request)
        return nullptr;
    ui_application *app = gui::application(context);
    // The surface decides between the printer and display aliases; without one in the request, the
    // application's current surface is used.
    ui_surface *surface = (request->mask & 0x1) ? request->surface : (app ? app->current_surface : nullptr);
    ui_font_request replacement{};
    if (uifnmzLookup(context, request, surface, &replacement) == 0) {
        ui_font *font = uifnlk(context, &replacement);
        // Freed after uifnlk, which still reads the face.
        uizutStringFreeInternal(context, &replacement.face);
        if (aliased)
            *aliased = 1;
        return font;
    }
    return uifnlk(context, request);
}

// Gives the font to use on another surface. If the font already belongs to that surface it is
// returned as it is, with aliased left at 0; otherwise its attributes are read back and requested
// again there, through the aliases.
ui_font *uifnmre(ut_context *context, ui_font *font, ui_surface *surface, int32_t *aliased)
{
    if (aliased)
        *aliased = 0;
    if (!font)
        return nullptr;
    // No surface given means the one uigrgsu reports.
    if (!surface)
        surface = uigrgsu(context);
    ui_font_request r{};
    r.mask = UIFNR_SURFACE | UIFNR_FACE | UIFNR_SIZE | UIFNR_STYLE | UIFNR_WEIGHT | UIFNR_WIDTH |
             UIFNR_UNSUPPORTED_WHEN_SET | UIFNR_UNSUPPORTED_WHEN_CLEAR | UIFNR_CHARSET;
    if (uifng(context, font, &r) != 0)
        return nullptr;
    ui_font *result = font;
    if (r.surface != surface) {
        r.surface = surface;
        // Marks the new request as open to a substitute.
        r.mask |= UIFNR_SUBSTITUTE;
        r.substitute = 1;
        result = uifnmlk(context, &r, aliased);
    }
    // The face that uifng filled in is released on both paths, after uifnmlk has finished with it.
    uizutStringFreeClient(context, &r.face);
    return result;
}

}  // extern "C"
