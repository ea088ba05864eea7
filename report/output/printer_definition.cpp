// The printer-definition file language: lexer, parser and the named-code table.
//
// A file is a series of `printer "name"` blocks of statements, all writing into one
// definition. Only the first error of a read is reported (a run message with the column,
// the line, the definition's name and the offending text); the reading ends there, and the
// read fails with that message so that a broken definition never prints. Numbers are kept
// whole rather than wrapped at 16 bits, so `dec(65536)` is refused as a value above 255
// instead of becoming a zero byte.
#include "printer_definition.h"

#include "ca_element.h"
#include "run_context.h"
#include "sosd/sca_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <strings.h>

namespace {

// prdef_set_defaults adds these to the code table in this order, so each name's place here is also
// its index there. The names with a leading underscore are the slots that statements such as
// `return` or `before report` fill.
const char *const kPredefined[PRDEF_PREDEFINED] = {
    "plain off", "bold off", "italic off", "bold italic off", "underline off", "bold underline off",
    "italic underline off", "bold italic underline off", "box off", "plain on", "bold on", "italic on",
    "bold italic on", "underline on", "bold underline on", "italic underline on", "bold italic underline on",
    "box on", "_return", "_linefeed", "_before_report", "_between_pages", "_after_report", "_backspace",
    "_landscape", "_after_page"};

// The keyword tokens come first and in the order of kKeywords, because the lexer returns a
// keyword's index there as its token. A new keyword goes at the same place in both lists, before
// T_BAD, which marks the end of the keywords.
enum token {
    T_AFTER, T_BEFORE, T_BETWEEN, T_BOTTOM, T_BOX, T_CENTER, T_CODE, T_CONTROL, T_DEC, T_ESC, T_HEIGHT, T_HEX,
    T_HORIZONTAL, T_LEFT, T_LINEFEED, T_OCTAL, T_PAGES, T_POSTSCRIPT, T_PRINTER, T_REPORT, T_RETURN, T_RIGHT,
    T_TOP, T_VERTICAL, T_WIDTH, T_NLS, T_LOCALE, T_CONTEXTUALLAYOUT, T_CONTEXTUALSHAPING, T_DATASTORAGEORDER,
    T_PCHARSET, T_AUTOMARGIN, T_AUTOPAGE, T_HILIGHT, T_BACKSPACE, T_OVERSTRIKE, T_LANDSCAPE, T_PAGE,
    T_BAD, T_OPEN, T_CLOSE, T_CARET, T_CONTROL_CHAR, T_STRING, T_NUMBER, T_EOF,
};

const char *const kKeywords[] = {
    "after", "before", "between", "bottom", "box", "center", "code", "control", "dec", "esc", "height", "hex",
    "horizontal", "left", "linefeed", "octal", "pages", "postscript", "printer", "report", "return", "right",
    "top", "vertical", "width", "nls", "locale", "contextuallayout", "contextualshaping", "datastorageorder",
    "pcharset", "automargin", "autopage", "hilight", "backspace", "overstrike", "landscape", "page"};

// Limits both a quoted string and a collected sequence. Message 1851 gives the limit as the
// literal "512", so the two change together.
constexpr size_t kBufferSize = 512;
// Numbers stop here instead of overflowing, which keeps a long run of digits above any range check
// that follows.
constexpr uint32_t kNumberCap = 0xFFFFFFFFu;

// Character-set names a definition may give for the printer, with their ids.
struct charset_name {
    const char *name;
    uint32_t id;
};
const charset_name kCharsets[] = {{"US7ASCII", 1}, {"WE8ISO8859P1", 31}, {"UTF8", 871}, {"AL32UTF8", 873}};

// Lexer and parser in one, with one byte (current) and one token (tok) of lookahead. A parsing
// method starts with tok on its first token and, on success, leaves tok on the token after its
// part; parse_radix_byte is the exception and stops on its closing parenthesis.
struct reader {
    run_context *rc = nullptr;
    const char *name = nullptr;
    const uint8_t *bytes = nullptr;
    size_t length = 0;
    // Index of the byte after current, not of current itself.
    size_t at = 0;
    // The position of current, the byte not yet consumed. A message therefore points just behind
    // the token that caused it when that token was read whole.
    int32_t line = 1, column = 1;
    int current = -1;  // -1 at the end of the file
    int tok = T_EOF;
    // Makes the lexer take the next nonblank byte as a control letter. It is set around a single
    // next() call, since otherwise quotes, digits and words would no longer be recognised.
    bool control_switch = false;
    std::string buffer;    // bytes of the sequence being collected
    std::string text;      // bytes of the last string
    std::string word;      // the last word read, for messages
    uint8_t control_value = 0;
    // The radix the lexer reads digits in: 10 except while parse_radix_byte reads the number in
    // its parentheses.
    int radix = 10;
    uint32_t number = 0;
    // 0 until an error is reported, then that message's number, which becomes the result of the
    // whole read.
    int32_t first_error = 0;
    bool buffer_overflow = false;
    printer_definition *def = nullptr;

    // Moves one byte on. At the end of the file current stays -1, so further calls change nothing.
    void advance()
    {
        if (current < 0)
            return;
        // The line is counted when its newline is left behind, so the newline itself still belongs
        // to the line it ends.
        if (current == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
        // The bytes are unsigned, so a byte of 255 stays 255 and is not mistaken for the -1 of the
        // end.
        current = at < length ? bytes[at++] : -1;
    }

    // Reports the first error of the read; later ones are dropped.
    void prdef_error(int32_t message, const std::string &text = std::string())
    {
        // Leaving before the arguments are set lets callers report a general error after the lexer
        // has already reported a more exact one.
        if (first_error)
            return;
        first_error = message;
        err_set_message_arg_num(rc, 0, column);
        err_set_message_arg_num(rc, 1, line);
        err_set_message_arg(rc, 2, name, 1);
        if (!text.empty())
            err_set_message_arg(rc, 3, text.c_str(), 1);
        err_report_message(rc, message, nullptr);
    }

    bool append(uint8_t byte)
    {
        return append_to(buffer, byte);
    }

    // Appends one byte unless `to` already holds 512; the 513th is refused with message 1851 and
    // the caller has to stop.
    bool append_to(std::string &to, uint8_t byte)
    {
        if (to.size() >= kBufferSize) {
            buffer_overflow = true;
            prdef_error(1851, "512");
            return false;
        }
        to += static_cast<char>(byte);
        return true;
    }

    // The value of c as a digit of the radix, or -1. 'A' gives 10 in radix 16 but -1 in radix 10,
    // and '8' gives -1 in radix 8.
    static int digit_value(int c, int radix)
    {
        int v = -1;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        return v >= 0 && v < radix ? v : -1;
    }

    void next()
    {
        tok = prdef_next_token();
    }

    // Reads one token and leaves current on the first byte after it. Whenever the result is T_BAD
    // an error has already been reported. The order of the tests matters: the control letter comes
    // before all else, and digits come before words.
    int prdef_next_token()
    {
        while (current >= 0 && std::isspace(current))
            advance();
        if (current < 0)
            return T_EOF;
        // Tested before quotes and parentheses because a control letter may be any byte from '@'
        // (64) to '_' (95). Taking off 64 gives 0 to 31: '[' is 91 and becomes 27. Lowercase
        // letters lie outside the range and give 1854.
        if (control_switch) {
            if (current >= 64 && current <= 95) {
                control_value = static_cast<uint8_t>(current - 64);
                advance();
                return T_CONTROL_CHAR;
            }
            char text[2] = {static_cast<char>(current), 0};
            prdef_error(1854, text);
            return T_BAD;
        }
        // A string runs to its closing quote, across line ends too, and a doubled quote stands for
        // one quote: "a""b" yields a"b.
        if (current == '"') {
            text.clear();
            advance();
            for (;;) {
                if (current < 0) {
                    prdef_error(1850);
                    return T_BAD;
                }
                if (current == '"') {
                    advance();
                    // Anything but a second quote means the string has ended. For a second quote
                    // the code falls through and appends it as an ordinary byte.
                    if (current != '"')
                        return T_STRING;
                }
                if (!append_to(text, static_cast<uint8_t>(current)))
                    return T_BAD;
                advance();
            }
        }
        if (current == '(') {
            advance();
            return T_OPEN;
        }
        if (current == ')') {
            advance();
            return T_CLOSE;
        }
        if (current == '^') {
            advance();
            return T_CARET;
        }
        // Comes before the word test so that in radix 16 the letters a to f count as digits: 1B is
        // read as 1, then 1 * 16 + 11 = 27. In radix 10 the same text would be the number 1 and
        // then a word.
        if (digit_value(current, radix) >= 0) {
            uint64_t value = 0;
            // The value is capped after each digit, so the next product stays far inside 64 bits.
            for (int d; (d = digit_value(current, radix)) >= 0; advance())
                value = std::min<uint64_t>(value * uint64_t(radix) + uint64_t(d), kNumberCap);
            number = static_cast<uint32_t>(value);
            return T_NUMBER;
        }
        if (std::isalpha(current)) {
            word.clear();
            while (current >= 0 && std::isalpha(current)) {
                word += static_cast<char>(current);
                advance();
                // The longest keyword has 17 letters, so a word of 19 cannot be one. The rest of
                // the word is still consumed so that message 1852 shows it whole.
                if (word.size() > 18) {
                    while (current >= 0 && std::isalpha(current)) {
                        word += static_cast<char>(current);
                        advance();
                    }
                    prdef_error(1852, word);
                    return T_BAD;
                }
            }
            // Case is ignored, and the index found is returned directly as the token.
            for (int k = 0; k < int(sizeof kKeywords / sizeof *kKeywords); ++k)
                if (strcasecmp(word.c_str(), kKeywords[k]) == 0)
                    return k;
            prdef_error(1853, word);
            return T_BAD;
        }
        char text[2] = {static_cast<char>(current), 0};
        prdef_error(1855, text);
        return T_BAD;
    }

    // Writes a value the way the definition's author typed it, so the message can be matched with
    // the file: 300 becomes "454" in radix 8 and "12C" in radix 16.
    static std::string in_radix(uint32_t v, int radix)
    {
        char text[16];
        std::snprintf(text, sizeof text, radix == 8 ? "%o" : radix == 16 ? "%X" : "%u", v);
        return text;
    }

    // One byte from `dec`, `octal` or `hex` "(" number ")".
    bool parse_radix_byte(int r, int no_open, int no_number, int too_big, int no_close)
    {
        next();
        if (tok != T_OPEN) {
            prdef_error(no_open);
            return false;
        }
        // The parenthesis is already a token but the byte after it has not been examined yet, so
        // the switch is in time for the number. The radix goes back to 10 at once, before the
        // closing parenthesis or any later token is read.
        radix = r;
        next();
        radix = 10;
        if (tok != T_NUMBER) {
            prdef_error(no_number);
            return false;
        }
        // Copied because the next token may itself be a number and overwrite the member, as in
        // `dec(27 28`.
        uint32_t value = number;
        // octal(400) is 4 * 64 = 256 and is refused here, with "400" in the message.
        if (value > 255) {
            prdef_error(too_big, in_radix(value, r));
            return false;
        }
        next();
        if (tok != T_CLOSE) {
            prdef_error(no_close, in_radix(value, r));
            return false;
        }
        // tok stays on the closing parenthesis; the next() at the end of the loop in
        // prdef_parse_sequence steps over it.
        return append(static_cast<uint8_t>(value));
    }

    // Collects a byte sequence into the buffer; false after an error. Leaves the first token
    // that is not part of the sequence current.
    bool prdef_parse_sequence()
    {
        // An empty sequence is valid: when the first token does not belong to one, the buffer
        // stays empty and the result is true. Callers that need bytes check for that themselves.
        buffer.clear();
        for (;;) {
            switch (tok) {
            case T_STRING:
                for (char c : text)
                    if (!append(static_cast<uint8_t>(c)))
                        return false;
                break;
            // A bare number is one decimal byte, so `27 "E"` collects the two bytes 27 and 69.
            case T_NUMBER:
                if (number > 255) {
                    prdef_error(1866, in_radix(number, 10));
                    return false;
                }
                if (!append(static_cast<uint8_t>(number)))
                    return false;
                break;
            case T_ESC:
                if (!append(27))
                    return false;
                break;
            case T_DEC:
                if (!parse_radix_byte(10, 1871, 1872, 1856, 1867))
                    return false;
                break;
            case T_OCTAL:
                if (!parse_radix_byte(8, 1873, 1876, 1858, 1857))
                    return false;
                break;
            case T_HEX:
                if (!parse_radix_byte(16, 1875, 1872, 1859, 1857))
                    return false;
                break;
            case T_CARET:
                control_switch = true;
                next();
                control_switch = false;
                // A letter out of range was already reported as 1854 by the lexer, so 1877 reaches
                // the user when the file ends right after the caret.
                if (tok != T_CONTROL_CHAR) {
                    prdef_error(1877);
                    return false;
                }
                if (!append(control_value))
                    return false;
                break;
            case T_CONTROL: {
                next();
                if (tok != T_OPEN) {
                    prdef_error(1878);
                    return false;
                }
                control_switch = true;
                next();
                control_switch = false;
                if (tok != T_CONTROL_CHAR) {
                    prdef_error(1879);
                    return false;
                }
                // Turns the control value back into the letter that was typed, for the message
                // about a missing parenthesis: 12 becomes 'L'.
                char letter[2] = {static_cast<char>(control_value + 64), 0};
                if (!append(control_value))
                    return false;
                next();
                if (tok != T_CLOSE) {
                    prdef_error(1857, letter);
                    return false;
                }
                break;
            }
            default:
                // A token that cannot continue the sequence ends it. T_BAD arrives here as well
                // and must give false, so that the caller does not store a sequence cut short by
                // an error.
                return !buffer_overflow && !first_error_from_lexer();
            }
            next();
        }
    }

    bool first_error_from_lexer() const { return tok == T_BAD; }

    // Handles one statement, starting with tok on its first word. True leaves tok on the token
    // after the statement; false ends the reading. Each statement writes into def at once, so what
    // came before an error stays there.
    bool statement();
    void prdef_parse();
};

// True when value is a nonempty abbreviation of word, in any case: "ar" and "Arabic" match
// "arabic", "arabics" does not.
bool matches_prefix(const std::string &value, const char *word)
{
    return !value.empty() && value.size() <= std::strlen(word) && strncasecmp(value.c_str(), word, value.size()) == 0;
}

bool reader::statement()
{
    switch (tok) {
    case T_WIDTH:
    case T_HEIGHT: {
        // Remembered first, because next() replaces tok. Other statements save their choice before
        // next() for the same reason.
        bool width = tok == T_WIDTH;
        next();
        if (tok != T_NUMBER) {
            prdef_error(width ? 1865 : 1866);
            return false;
        }
        // Limited to 32767 before the cast, so that a width of 40000 becomes 32767 rather than a
        // negative number.
        int16_t value = static_cast<int16_t>(std::min<uint32_t>(number, 32767));
        (width ? def->page_width : def->page_height) = value;
        next();
        return true;
    }
    case T_RETURN:
    case T_LINEFEED:
    case T_LANDSCAPE: {
        const char *code = tok == T_RETURN ? "_return" : tok == T_LINEFEED ? "_linefeed" : "_landscape";
        next();
        if (!prdef_parse_sequence())
            return false;
        prdef_set_code(def, code, buffer);
        return true;
    }
    case T_BEFORE:
    case T_BETWEEN: {
        bool before = tok == T_BEFORE;
        next();
        if (tok != (before ? T_REPORT : T_PAGES)) {
            prdef_error(before ? 1867 : 1868);
            return false;
        }
        next();
        if (!prdef_parse_sequence())
            return false;
        prdef_set_code(def, before ? "_before_report" : "_between_pages", buffer);
        return true;
    }
    case T_AFTER: {
        next();
        if (tok != T_REPORT && tok != T_PAGE) {
            prdef_error(1869);
            return false;
        }
        bool report = tok == T_REPORT;
        next();
        if (!prdef_parse_sequence())
            return false;
        prdef_set_code(def, report ? "_after_report" : "_after_page", buffer);
        // Set to 1 when `after page` is given without bytes, and to 0 when a sequence follows it.
        if (!report)
            def->after_page = buffer.empty() ? 1 : 0;
        return true;
    }
    case T_CODE: {
        next();
        if (tok != T_STRING) {
            prdef_error(1870);
            return false;
        }
        // Copied because a string in the sequence that follows overwrites text.
        std::string name = text;
        next();
        if (!prdef_parse_sequence())
            return false;
        std::string key = prdef_code_key(name.data(), name.size());
        // A name already in the table, predefined or added by an earlier `code` statement, selects
        // highlighting by codes, and this replaces any `hilight` method chosen before.
        if (prdef_find_code(def, key) >= 0) {
            def->highlight = PRDEF_HILIGHT_CODES;
        } else if (name.find_first_not_of("0123456789 ") != std::string::npos) {
            std::string bytes = buffer;
            // A new name with anything but digits and blanks is reported, yet the code is stored
            // and reading goes on. The read still ends with 1897, and later errors are dropped
            // because first_error is set.
            prdef_error(1897, name);
            prdef_set_code(def, name.c_str(), bytes);
            return true;
        }
        prdef_set_code(def, name.c_str(), buffer);
        return true;
    }
    case T_BOX: {
        next();
        int code = -1;
        int first = tok;
        if (first == T_HORIZONTAL || first == T_VERTICAL) {
            code = first == T_HORIZONTAL ? 10 : 5;
        } else if (first == T_TOP || first == T_CENTER || first == T_BOTTOM) {
            // Kept for message 1860, since reading the second word overwrites word.
            std::string first_word = word;
            next();
            // The row comes from the first word and the column from the second: `box bottom right`
            // takes table[2][2], which is 3, and `box center center` takes 15.
            static const int table[3][3] = {{12, 14, 6}, {13, 15, 7}, {9, 11, 3}};
            int row = first == T_TOP ? 0 : first == T_CENTER ? 1 : 2;
            int col = tok == T_LEFT ? 0 : tok == T_CENTER ? 1 : tok == T_RIGHT ? 2 : -1;
            if (col < 0) {
                prdef_error(1860, first_word);
                return false;
            }
            code = table[row][col];
        } else {
            prdef_error(1861);
            return false;
        }
        next();
        if (!prdef_parse_sequence())
            return false;
        // A box element is exactly one byte: two or more give 1880, none gives 1881.
        if (buffer.size() >= 2) {
            prdef_error(1880);
            return false;
        }
        if (buffer.empty()) {
            prdef_error(1881);
            return false;
        }
        def->box[code] = static_cast<uint8_t>(buffer[0]);
        return true;
    }
    case T_POSTSCRIPT:
        // This flag and the two below take no argument, and no statement turns them off again.
        def->postscript = 1;
        next();
        return true;
    case T_AUTOMARGIN:
        def->automargin = 1;
        next();
        return true;
    case T_AUTOPAGE:
        def->autopage = 1;
        next();
        return true;
    case T_HILIGHT: {
        next();
        if (tok != T_BACKSPACE && tok != T_OVERSTRIKE) {
            prdef_error(1896);
            return false;
        }
        bool backspace = tok == T_BACKSPACE;
        // Holds message 1898 back until the sequence has been read, so that an error within the
        // sequence is reported first.
        int32_t second = 0;
        // The first method named is kept. Naming a second one, even the same again, gives 1898,
        // while after highlighting by codes the statement leaves the method alone without a
        // message.
        if (def->highlight == PRDEF_HILIGHT_NONE)
            def->highlight = backspace ? PRDEF_HILIGHT_BACKSPACE : PRDEF_HILIGHT_OVERSTRIKE;
        else if (def->highlight != PRDEF_HILIGHT_CODES)
            second = 1898;
        next();
        // Of the two methods `backspace` alone takes a sequence, which is stored even when the
        // method itself was not changed.
        if (backspace) {
            if (!prdef_parse_sequence())
                return false;
            prdef_set_code(def, "_backspace", buffer);
        }
        if (second)
            prdef_error(second);
        return true;
    }
    case T_NLS: {
        next();
        int setting = tok;
        if (setting != T_LOCALE && setting != T_CONTEXTUALLAYOUT && setting != T_CONTEXTUALSHAPING &&
            setting != T_DATASTORAGEORDER && setting != T_PCHARSET)
            return false;
        next();
        if (!prdef_parse_sequence())
            return false;
        const std::string &v = buffer;
        // A reference, so the bits of several `nls` statements gather in the definition.
        uint32_t &f = def->language_flags;
        switch (setting) {
        case T_LOCALE:
            if (matches_prefix(v, "arabic"))
                f |= PRDEF_NLS_BIDI | PRDEF_NLS_ARABIC | PRDEF_NLS_LOGICAL;
            else if (matches_prefix(v, "hebrew"))
                f |= PRDEF_NLS_BIDI | PRDEF_NLS_HEBREW | PRDEF_NLS_LOGICAL;
            break;
        case T_CONTEXTUALLAYOUT:
        case T_CONTEXTUALSHAPING:
            // The first three bytes decide. Any other value leaves the flag as it was, so "no"
            // does not clear it.
            if (v.size() >= 3 && strncasecmp(v.c_str(), "yes", 3) == 0)
                f |= setting == T_CONTEXTUALLAYOUT ? PRDEF_NLS_LAYOUT : PRDEF_NLS_SHAPING;
            break;
        // Logical and visual order exclude each other here: setting one clears the other, so the
        // later of two such statements counts.
        case T_DATASTORAGEORDER:
            if (matches_prefix(v, "logical"))
                f = (f & ~uint32_t(PRDEF_NLS_VISUAL)) | PRDEF_NLS_LOGICAL;
            else if (matches_prefix(v, "visual"))
                f = (f & ~uint32_t(PRDEF_NLS_LOGICAL)) | PRDEF_NLS_VISUAL;
            break;
        default: {
            // Cleared first so that zero after the loop means no name matched, whatever an earlier
            // statement had set.
            def->printer_charset = 0;
            if (v.empty())
                return false;
            f |= PRDEF_NLS_CHARSET;
            for (const charset_name &c : kCharsets)
                if (strcasecmp(v.c_str(), c.name) == 0)
                    def->printer_charset = c.id;
            if (!def->printer_charset)
                return false;
            break;
        }
        }
        return true;
    }
    default:
        // A keyword token doubles as its index in kKeywords, which gives the word for the message;
        // strings, numbers and signs have no such text.
        prdef_error(1864, tok < T_BAD ? kKeywords[tok] : std::string());
        return false;
    }
}

// The outer loop takes one `printer` block per round, the inner one its statements. An empty file
// is accepted and leaves the defaults. A block's name must be there but is not stored or compared.
void reader::prdef_parse()
{
    next();
    while (tok != T_EOF) {
        if (tok != T_PRINTER) {
            prdef_error(1862);
            return;
        }
        next();
        if (tok != T_STRING) {
            prdef_error(1863);
            return;
        }
        next();
        while (tok != T_PRINTER && tok != T_EOF)
            if (!statement())
                return;
    }
}

} // namespace

// Lists every predefined code with no bytes and gives the box characters their plain defaults. The
// other fields are not touched, so the caller resets them.
void prdef_set_defaults(printer_definition *def)
{
    def->codes.clear();
    for (const char *name : kPredefined)
        def->codes.push_back({prdef_code_key(name, std::strlen(name)), std::string()});
    std::memset(def->box, 0, sizeof def->box);
    def->box[5] = '!';
    def->box[10] = '-';
    // Together with 5 and 10 these are the codes a `box` statement can set; the remaining elements
    // stay zero.
    for (int code : {3, 6, 7, 9, 11, 12, 13, 14, 15})
        def->box[code] = '+';
}

// Reduces a name to a form in which case, word order, extra blanks and leading zeros do not
// matter: "Underline  BOLD off" and "bold underline off" both become "boldoffunderline". The table
// is searched by such keys, never by the names as written.
std::string prdef_code_key(const char *name, size_t length)
{
    std::vector<std::string> words;
    std::string w;
    auto flush = [&]() {
        if (w.empty())
            return;
        // "007" becomes "7". A word of zeros alone becomes empty, so "0" and "000" give the same
        // key.
        size_t zeros = w.find_first_not_of('0');
        words.push_back(zeros == std::string::npos ? std::string() : w.substr(zeros));
        w.clear();
    };
    for (size_t i = 0; i < length; ++i) {
        if (name[i] == ' ')
            flush();
        else
            w += static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    }
    flush();
    if (words.size() >= 2)
        std::sort(words.begin(), words.end());
    std::string key;
    for (const std::string &word : words)
        key += word;
    return key;
}

// Expects a key made by prdef_code_key; a name as written would usually miss. Gives the index in
// the table, or -1.
int32_t prdef_find_code(const printer_definition *def, const std::string &key)
{
    for (size_t i = 0; i < def->codes.size(); ++i)
        if (def->codes[i].key == key)
            return static_cast<int32_t>(i);
    return -1;
}

// True with empty bytes means the code is known but was given none; false means the name is
// unknown, and *bytes is then left alone.
bool prdef_get_code(const printer_definition *def, const char *name, std::string *bytes)
{
    int32_t index = prdef_find_code(def, prdef_code_key(name, std::strlen(name)));
    if (index < 0)
        return false;
    *bytes = def->codes[size_t(index)].bytes;
    return true;
}

// Replaces the bytes of a known code or adds a new one at the end. Keys thus stay unique, indexes
// do not move, and the last statement for a code counts.
void prdef_set_code(printer_definition *def, const char *name, const std::string &bytes)
{
    std::string key = prdef_code_key(name, std::strlen(name));
    int32_t index = prdef_find_code(def, key);
    if (index >= 0)
        def->codes[size_t(index)].bytes = bytes;
    else
        def->codes.push_back({key, bytes});
}

void prdef_free(printer_definition *def)
{
    def->codes.clear();
    // clear() alone keeps the vector's memory, so its release is asked for separately.
    def->codes.shrink_to_fit();
}

// Parses text already in memory and replaces whatever def held. The reader keeps plain pointers to
// name and bytes, which is enough as it ends with this call. On an error def holds the statements
// read so far, so callers go by the result.
int32_t prdef_parse_text(run_context *rc, const char *name, const uint8_t *bytes, size_t length,
                         printer_definition *def)
{
    *def = printer_definition{};
    // Comes after the reset, which would otherwise empty the table again.
    prdef_set_defaults(def);
    reader r;
    r.rc = rc;
    r.name = name;
    r.bytes = bytes;
    r.length = length;
    r.def = def;
    // Loads the first byte by hand, as advance() would count it as a column passed; at then points
    // to the second byte.
    r.current = length ? bytes[0] : -1;
    r.at = length ? 1 : 0;
    r.prdef_parse();
    return r.first_error;
}

namespace {

// The file in `dir` whose name is `name` with the extension "prt", or `name` alone, in any
// case; empty when there is none.
std::string entry_in_any_case(const std::string &dir, const std::string &name)
{
    // dir is empty for the current folder or ends with a slash, so that it can be joined to the
    // file's name directly. A folder that cannot be opened counts as having no match.
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return {};
    std::string with_prt, bare;
    const std::string prt = name + ".prt";
    // The whole folder is read even after a bare name matches, because the name with the extension
    // takes precedence and may come later.
    while (const dirent *e = readdir(d)) {
        if (with_prt.empty() && strcasecmp(e->d_name, prt.c_str()) == 0)
            with_prt = e->d_name;
        else if (bare.empty() && strcasecmp(e->d_name, name.c_str()) == 0)
            bare = e->d_name;
    }
    closedir(d);
    const std::string &hit = with_prt.empty() ? bare : with_prt;
    return hit.empty() ? hit : dir + hit;
}

// People type a printer's name in any case, while the file system tells case apart: a name
// matching no file exactly is looked for in any case, in the current folder and then along the
// printers' search path, the same order the exact search takes.
bool find_in_any_case(run_context *rc, ca_list *list, const std::string &name, char *path, size_t size)
{
    // A name that brings its own folder is not looked for along the search path.
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        return false;
    std::vector<std::string> dirs{""};
    for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i) {
        auto *e = reinterpret_cast<ca_element *>(calpitem(rc->ca, list, i));
        // Elements of other kinds and those without text are passed over.
        if (e->kind != CAELD_DIRECTORY || !e->text || !*e->text)
            continue;
        std::string dir = e->text;
        std::replace(dir.begin(), dir.end(), '\\', '/');
        if (dir.back() != '/')
            dir += '/';
        dirs.push_back(dir);
    }
    for (const std::string &dir : dirs) {
        const std::string hit = entry_in_any_case(dir, name);
        // A path that does not fit with its final zero is skipped, and the search goes on in the
        // next folder.
        if (!hit.empty() && hit.size() < size) {
            std::memcpy(path, hit.c_str(), hit.size() + 1);
            return true;
        }
    }
    return false;
}

// The definition file's bytes, found by its name without surrounding blanks along the
// printers' search path (with the extension "prt" or none), in any case when no file has the
// name exactly: 1804 or 1883, reported.
int32_t prdef_open(run_context *rc, const char *given, std::vector<uint8_t> *out)
{
    std::string trimmed = given;
    trimmed.erase(0, trimmed.find_first_not_of(' '));
    // For a name of blanks alone the line above empties the string; find_last_not_of then gives
    // npos, which plus 1 wraps to 0, and erasing from 0 is harmless.
    trimmed.erase(trimmed.find_last_not_of(' ') + 1);
    char path[1024];
    uint32_t size = sizeof path;
    ca_list *list = rc->search_paths ? rc->search_paths[PATH_PRINTERS] : nullptr;
    // The exact search runs first, and the slower reading of folders happens when it finds
    // nothing. An empty name skips both.
    const bool found = !trimmed.empty() &&
                       (path_find_file(rc, list, trimmed.c_str(), PATH_FILES | PATH_PRT | PATH_BARE, path, &size) != 0 ||
                        find_in_any_case(rc, list, trimmed, path, sizeof path));
    if (!found) {
        err_set_message_arg(rc, 0, given, 1);
        err_report_message(rc, PRDEF_NOT_FOUND, nullptr);
        return PRDEF_NOT_FOUND;
    }
    ca_buffered_file *file = scabopen(rc->ca, path, "r");
    // A file that was found but cannot be opened is reported to the user as not found.
    if (!file) {
        err_set_message_arg(rc, 0, given, 1);
        err_report_message(rc, PRDEF_NOT_FOUND, nullptr);
        return PRDEF_NOT_FOUND;
    }
    uint8_t chunk[4096];
    int32_t status = 0;
    for (;;) {
        size_t got = 0;
        uint32_t read_status = scabread(rc->ca, file, chunk, sizeof chunk, 1, &got);
        // Added before the status is looked at, so that bytes delivered together with the end of
        // the file are kept.
        out->insert(out->end(), chunk, chunk + got);
        // The end shows either as the end status or as a successful read that fills less than the
        // chunk. A full chunk always leads to another read.
        if (read_status == SCAB_ERR_EOF || (read_status == 0 && got < sizeof chunk))
            break;
        if (read_status) {
            status = PRDEF_READ_ERROR;
            break;
        }
    }
    // Reached after success and failure alike, so the file is closed before an error is reported.
    scabclose(rc->ca, file);
    if (status)
        err_report_message(rc, status, nullptr);
    return status;
}

} // namespace

// Returns PRDEF_WRITER_FORMAT for a name that stands for a built-in format, an open or read error,
// or the parser's result. In the first two cases def is not touched. A null name is treated as an
// empty one.
int32_t prdef_read(run_context *rc, const char *name, printer_definition *def)
{
    const char *given = name ? name : "";
    // msg_text answers in one buffer, so each text is compared before the next is asked for.
    for (int32_t format : {26012, 26013}) {
        const char *text = msg_text(rc, format);
        // An empty text is skipped, since an empty name would otherwise match it.
        if (*text && strcasecmp(given, text) == 0)
            return PRDEF_WRITER_FORMAT;
    }
    std::vector<uint8_t> bytes;
    if (int32_t status = prdef_open(rc, given, &bytes))
        return status;
    return prdef_parse_text(rc, given, bytes.data(), bytes.size(), def);
}
