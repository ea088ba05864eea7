// The macro step language: texts given to the "macro" and "exemacro" commands, parsed into
// interpreter steps on a frame's step list. Each step is labels, a keyword from the command
// table, its arguments and ";". A syntax error leaves its number in the run's error slot and
// answers -2; the steps built before it stay on the list for the caller to free.
//
// Entry points: ifkint_parse_all_steps (a whole text), ifkint_parse_steps (one step),
// ifkint_parse_value (a value expression into -5 and -17 steps).
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ickds.h"
#include "ifz.h"
#include "ifzmac.h"

namespace {

// The command code does double duty: parse_arguments switches on it to choose how the arguments
// are read, and it is the code the step is pushed with.
struct keyword_row {
    const char *keyword;
    int32_t code;
};
// Sorted by keyword; the step's command code for each.
constexpr keyword_row kKeywords[] = {
    {"abtqry", -10},     {"anchorview", -46}, {"autonavigate", -62}, {"append", -17},     {"bell", -26},
    {"break", -49},      {"call", -9},        {"callinput", -11},    {"callqry", -21},    {"case", -19},
    {"chrmode", 25},     {"clrblk", 69},      {"clrfrm", 74},        {"clreol", 92},      {"clrfld", 3},
    {"clrrec", 62},      {"commit", 36},      {"copy", -32},         {"cquery", 80},      {"crerec", 65},
    {"default", -38},    {"delback", 16},     {"delchr", 17},        {"delrec", 63},      {"derror", 78},
    {"display", -48},    {"displaypage", -56}, {"dkeys", 35},        {"down", 7},         {"dupfld", 73},
    {"duprec", 64},      {"editfield", 22},   {"end", -16},          {"endstep", -25},    {"endtrig", -30},
    {"endtrg", -30},     {"enter", 75},       {"entqry", 76},        {"erase", -33},      {"exeqry", 77},
    {"exetrg", -7},      {"exit", 32},        {"firstrec", -40},     {"goblk", -4},       {"gofld", -6},
    {"gorec", -36},      {"goto", -22},       {"gostep", -29},       {"help", 30},        {"hidemenu", -53},
    {"hidepage", -43},   {"host", -34},       {"lastrec", -39},      {"listval", 29},     {"macro", -35},
    {"menu", 70},        {"message", -27},    {"mouse", -55},        {"moveview", -45},   {"movleft", 4},
    {"movright", 5},     {"noop", 0},         {"newfrm", -12},       {"nxtblk", 71},      {"nxtfld", 1},
    {"nxtkey", 61},      {"nxtrec", 67},      {"nxtset", 66},        {"null", -3},        {"pause", -13},
    {"post", -50},       {"print", 79},       {"prvblk", 72},        {"prvfld", 2},       {"prvrec", 68},
    {"redisp", 31},      {"replacemenu", -52}, {"resizeview", -44},  {"set", -47},        {"scrdown", 13},
    {"scrleft", 14},     {"scrright", 15},    {"scrup", 12},         {"showmenu", -54},   {"showpage", -42},
    {"sql", -18},        {"synchronize", -28}, {"up", 6},            {"updrec", 81},      {"user", -15},
    {"when", -20},       {nullptr, 0},
};

// Attribute names of "set", matched as prefixes in this order.
constexpr keyword_row kAttributes[] = {
    {"auto_help", 12}, {"auto_skip", 13}, {"displayed", 16},  {"fixed_length", 21}, {"enterable", 19},
    {"required", 28},  {"echo", 18},      {"queryable", 27},  {"updateable", 29},   {"update_null", 30},
    {"upper_case", 31},
};

// What parse_one reports. The codes of WHEN and END share this range with the three status values,
// so all five must stay distinct; parse_case_body tells a finished step from a branch boundary by
// them.
constexpr int32_t kStepEnded = -3, kEndOfText = 0, kSyntaxError = -2, kWhen = IFMI_WHEN, kEnd = IFMI_END;

// Compares without regard to case. The length test comes first because the word is a view into the
// text and has no terminator of its own.
bool equal_word(std::string_view word, const char *keyword)
{
    const size_t n = std::strlen(keyword);
    if (word.size() != n) return false;
    // The casts keep characters above 127 from reaching tolower as negative values, for which its
    // behaviour is undefined.
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(word[i])) != std::tolower(static_cast<unsigned char>(keyword[i])))
            return false;
    return true;
}

// An empty prefix matches any word, so callers have to rule out empty input first, as IFMI_SET
// does for the attribute.
bool starts_with_word(std::string_view word, const char *prefix)
{
    const size_t n = std::strlen(prefix);
    if (word.size() < n) return false;
    return equal_word(word.substr(0, n), prefix);
}

// The parse state: the engine context, the insertion cursor and the text position.
struct parser {
    pifgc c;
    // Both this and the text position point at the caller's variables, so progress made here is
    // still there when the parser object is gone.
    ifmi **cursor;
    const char **text;

    int32_t fail(int32_t number)
    {
        // With no current run the number is dropped, but the caller still gets -2.
        if (c->current_run) c->current_run->error_number = number;
        return kSyntaxError;
    }
    // The next word of the arguments (ending at a blank or at ";").
    std::string_view word()
    {
        // The start is kept before the call moves the position. The view points into the text
        // itself, so it holds only as long as the text does; an empty view means no further
        // argument.
        const char *start = *text;
        const size_t n = ic_next_token(c->common, text, ';');
        return {start, n};
    }
    // Counted per parser object, so each call of ifkint_parse_steps starts again at 0.
    int32_t depth = 0;  // cases inside cases
    // Takes the next word when it is the keyword given (a word keyword only as a whole word).
    bool take(const char *keyword)
    {
        // A keyword starting with a letter must stand as a whole word, so FOR is not taken out of
        // FORMAT. Signs such as "||" or "=>" may touch what follows them.
        const bool word = std::isalpha(static_cast<unsigned char>(keyword[0])) != 0;
        return ic_match_keyword(c->common, text, keyword, std::strlen(keyword), word) != 0;
    }

    // The step with its arguments, at the cursor. 0, or -2 when memory ran out.
    ifmi *push(int32_t code, ifma *arguments = nullptr)
    {
        if (iftm_push_entry(c, cursor, code, arguments) != 0) return nullptr;
        // After a push the cursor designates the new step, which is how push_or_fail can reach it
        // to add flags. Null means the push failed.
        return *cursor;
    }
    int32_t push_or_fail(int32_t code, ifma *arguments = nullptr, uint32_t flags = 0)
    {
        ifmi *step = push(code, arguments);
        if (!step) return fail(801);
        // The flags are added to those the step already carries, not put in their place.
        step->ifmi_flg |= flags;
        return 0;
    }
};

// An argument list built left to right; on memory shortage the nodes are freed and 61 issued.
struct arguments {
    pifgc c;
    ifma *first = nullptr;
    // Points at the link the next node goes into, at first the member above. Because it can point
    // inside the object itself, a copied or moved list would append to the wrong place; keep these
    // as plain locals.
    ifma **last = &first;
    bool short_of_memory = false;

    explicit arguments(pifgc context) : c(context) {}
    ~arguments() { ifma_free_args(c, first); }
    void add(ifma *node)
    {
        // A failed node does not stop the parse at once. The flag stays set, so the message is
        // issued a single time and append refuses the step at the end.
        if (!node) {
            if (!short_of_memory) ifzmsg_issue(c, 61);
            short_of_memory = true;
            return;
        }
        *last = node;
        last = &node->ifma_nxt;
    }
    void number(int32_t n) { add(ifma_new_number_arg(c, n)); }
    void text(std::string_view t) { add(ifma_new_text_arg(c, t.data(), t.size())); }
    ifma *release()
    {
        // Clearing the head leaves the destructor nothing to free, so the nodes pass to the step.
        // The tail link is not reset, so nothing may be added to the list after this.
        ifma *out = first;
        first = nullptr;
        return out;
    }
};

int32_t append(parser &p, int32_t code, arguments &args, uint32_t flags = 0)
{
    // An incomplete list never becomes a step. The nodes that were made stay with the caller's
    // list object, whose destructor frees them.
    if (args.short_of_memory) return p.fail(801);
    return p.push_or_fail(code, args.release(), flags);
}

// A number word, or the value of the global it names after "global.".
int32_t number_of(parser &p, std::string_view word)
{
    // The length test leaves a bare "global." with no name to the plain number reading below. The
    // name is put in upper case before the lookup, so global.abc looks up ABC.
    if (starts_with_word(word, "global.") && word.size() > 7) {
        const char *value = nullptr;
        std::string upper(word.substr(7));
        for (char &ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        // A global that can't be read counts as 0 and is not a syntax error.
        if (ifz_global_value(p.c, upper.data(), upper.size(), &value) != 0) return 0;
        return int32_t(std::strtol(value, nullptr, 10));
    }
    // The copy supplies the terminator strtol needs. Reading stops at the first character that is
    // no digit, so 12abc gives 12 and a word without leading digits gives 0.
    return int32_t(std::strtol(std::string(word).c_str(), nullptr, 10));
}

// The text counterpart of number_of: a global that can't be read gives empty text, and a word
// without the prefix is returned unchanged.
std::string text_of(parser &p, std::string_view word)
{
    if (starts_with_word(word, "global.") && word.size() > 7) {
        const char *value = nullptr;
        std::string upper(word.substr(7));
        for (char &ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        if (ifz_global_value(p.c, upper.data(), upper.size(), &value) == 0) return value;
        return {};
    }
    return std::string(word);
}

// The raw text a value reader passed over, without the blanks after it.
std::string_view span(const char *start, const char *end)
{
    while (end > start && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n' || end[-1] == '\r')) --end;
    return {start, size_t(end - start)};
}

// One value of an expression: a quoted literal or a reference; empty when there is none.
std::string_view value_at(parser &p)
{
    const char *start = *p.text;
    // The reader moves the position past the value and the blanks after it, so the value is cut
    // out between the old and new positions and trimmed by span.
    if (ic_parse_value_ref(p.c->common, p.text) == 0) return {};
    return span(start, *p.text);
}

int32_t parse_value(parser &p)
{
    std::string_view first = value_at(p);
    // The comma sets the error number and then answers 2, not -2. Callers here test only for
    // nonzero and return their own syntax error.
    if (first.empty()) return p.fail(723), 2;
    if (!iftm_push_quoted(p.c, p.cursor, IFMI_VALUE, first.data(), first.size())) return p.fail(801), 2;
    // The first operand starts the value and each later one adds to it, so 'a' || 'b' becomes a
    // VALUE step followed by an APPEND step. A "||" with nothing readable after it is error 723.
    while (p.take("||")) {
        std::string_view next = value_at(p);
        if (next.empty()) return p.fail(723), 2;
        if (!iftm_push_quoted(p.c, p.cursor, IFMI_APPEND, next.data(), next.size())) return p.fail(801), 2;
    }
    return 0;
}

// A form name, given directly or behind '&' (resolved now); empty after the error given.
bool form_name(parser &p, std::string &name)
{
    std::string_view w = p.word();
    if (w.empty()) return p.fail(826), false;
    if (w[0] != '&') {
        name = w;
        return true;
    }
    char *value = nullptr;
    size_t length = 0;
    // A reference that resolves to nothing is refused as well, so a true answer means name holds
    // at least one character.
    if (ifzprs_resolve_reference(p.c, w.data(), w.size(), &value, &length) != 0 || !value || length == 0)
        return p.fail(723), false;
    name.assign(value, length);
    return true;
}

// Reads the optional word after exit, clrblk and clrfrm. No word means the same as ASK_COMMIT: a
// step without extra flags. An unknown word is error 728.
int32_t commit_word(parser &p, int32_t code)
{
    std::string_view w = p.word();
    uint32_t flags = 0;
    if (w.empty() || equal_word(w, "ASK_COMMIT")) flags = 0;
    else if (equal_word(w, "NO_VALIDATE")) flags = IFMI_NO_VALIDATE;
    else if (equal_word(w, "DO_COMMIT")) flags = IFMI_DO_COMMIT;
    else if (equal_word(w, "NO_COMMIT")) flags = IFMI_NO_COMMIT;
    else return p.fail(728);
    return p.push_or_fail(code, nullptr, flags);
}

// Reads count numbers into one step. missing is the error for a number that isn't there; with
// optional set, having none at all is accepted and gives a step with an empty list.
int32_t numbers(parser &p, int32_t code, int32_t count, int32_t missing, bool stop, bool optional)
{
    arguments args(p.c);
    for (int32_t i = 0; i < count; ++i) {
        // Without the stop the numbers may stand on either side of ";" separators.
        if (!stop && i > 0) ic_skip_char(p.c->common, p.text, ';');
        std::string_view w = p.word();
        if (w.empty()) {
            if (optional && i == 0) return append(p, code, args);
            return p.fail(missing);
        }
        args.number(number_of(p, w));
    }
    return append(p, code, args);
}

// A zero missing_into means the command has no INTO part. Otherwise it is the error number for a
// missing INTO, and the reference after INTO becomes the step's single argument. The value's own
// steps come first, so they precede the command on the list.
int32_t value_command(parser &p, int32_t code, int32_t missing_into, int32_t missing_reference)
{
    if (parse_value(p) != 0) return kSyntaxError;
    if (missing_into) {
        if (!p.take("INTO")) return p.fail(missing_into);
        const char *start = *p.text;
        if (ic_parse_ref(p.c->common, p.text) == 0) return p.fail(missing_reference);
        const std::string_view reference = span(start, *p.text);
        arguments args(p.c);
        args.text(reference);
        return append(p, code, args);
    }
    return p.push_or_fail(code);
}

// FAIL and MESSAGE may come in either order. The message's value steps and its -27 step are pushed
// as they are read, so they stand before the end step; FAIL is only remembered and set on the end
// step last.
int32_t end_command(parser &p, int32_t code)
{
    uint32_t flags = 0;
    for (;;) {
        if (p.take("FAIL")) {
            flags |= 0x00200000;
        } else if (p.take("MESSAGE")) {
            if (parse_value(p) != 0) return kSyntaxError;
            if (const int32_t status = p.push_or_fail(-27)) return status;
        } else {
            break;
        }
    }
    return p.push_or_fail(code, nullptr, flags);
}

int32_t query_command(parser &p, int32_t code)
{
    uint32_t flags = 0;
    for (;;) {
        if (p.take("ALL")) {
            flags |= IFMI_ALL_RECORDS;
            continue;
        }
        // FOR counts only together with UPDATE. When UPDATE does not follow, the position goes
        // back to before FOR, and parse_one then meets it as leftover text and answers 728.
        const char *before = *p.text;
        if (p.take("FOR")) {
            if (!p.take("UPDATE")) {
                *p.text = before;
                break;
            }
            flags |= IFMI_FOR_UPDATE;
            // NOWAIT is looked for only straight after FOR UPDATE, so on its own it is left over
            // and refused.
            if (p.take("NOWAIT")) flags |= IFMI_NO_WAIT;
            continue;
        }
        break;
    }
    return p.push_or_fail(code, nullptr, flags);
}

// Declared ahead because the parsing is recursive: a case holds steps, and each of them goes
// through parse_one and parse_arguments, which may open another case.
int32_t parse_case(parser &p);

// The arguments of a keyword and its step (or steps).
int32_t parse_arguments(parser &p, int32_t code)
{
    // A code without its own branch takes no arguments and is pushed bare. No branch reads the
    // closing ";", and words left unread make parse_one fail with 728.
    switch (code) {
    case IFMI_EXIT:
    case IFMI_CLEAR_BLOCK:
    case IFMI_CLEAR_FORM: return commit_word(p, code);
    case IFMI_LIST_VALUES: {
        std::string_view w = p.word();
        // Without a word the list stays empty, which keeps "not given" apart from an explicit 0 or
        // 1.
        arguments args(p.c);
        if (equal_word(w, "NO_RESTRICT")) args.number(0);
        else if (equal_word(w, "RESTRICT")) args.number(1);
        else if (!w.empty()) return p.fail(728);
        return append(p, code, args);
    }
    case IFMI_EDIT: {
        arguments args(p.c);
        int32_t given = 0;
        for (; given < 4; ++given) {
            std::string_view w = p.word();
            if (w.empty()) break;
            args.number(number_of(p, w));
        }
        // Either no numbers or exactly four. One to three give 829, while a fifth is left for
        // parse_one to refuse.
        if (given != 0 && given != 4) return p.fail(829);
        return append(p, code, args);
    }
    case IFMI_SCROLL_UP:
    case IFMI_SCROLL_DOWN: {
        arguments args(p.c);
        std::string_view w = p.word();
        if (!w.empty()) {
            args.text(w);
            // Two statements keep the words in text order; the two calls must not be merged into
            // one expression with unspecified evaluation order.
            args.number(number_of(p, p.word()));
            args.number(number_of(p, p.word()));
        }
        return append(p, code, args);
    }
    case IFMI_NEW_FORM: {
        std::string name;
        if (!form_name(p, name)) return kSyntaxError;
        std::string_view w = p.word();
        if (!w.empty() && !equal_word(w, "QUERY_ONLY")) return p.fail(728);
        arguments args(p.c);
        args.text(name);
        args.number(56);
        // The list has a fixed shape of name, 56 and mode: no word gives 502, QUERY_ONLY gives
        // 501.
        args.number(w.empty() ? 502 : 501);
        return append(p, code, args);
    }
    case IFMI_CALL:
    case IFMI_CALL_QUERY_ONLY: {
        std::string name;
        if (!form_name(p, name)) return kSyntaxError;
        // Each option word switches one default off, in any order. With only NO_REPLACE the
        // arguments are the name, 1 and 0.
        int32_t display = 1, menu = 1;
        for (std::string_view w = p.word(); !w.empty(); w = p.word()) {
            if (equal_word(w, "NO_HIDE")) display = 0;
            else if (equal_word(w, "NO_REPLACE")) menu = 0;
            else return p.fail(728);
        }
        arguments args(p.c);
        args.text(name);
        args.number(display);
        args.number(menu);
        return append(p, code, args);
    }
    case IFMI_GO_RECORD: return numbers(p, code, 1, 827, true, false);
    case IFMI_SHOW_PAGE:
    case IFMI_HIDE_PAGE: return numbers(p, code, 1, 824, true, false);
    case IFMI_RESIZE_VIEW:
    case IFMI_MOVE_VIEW:
    case IFMI_ANCHOR_VIEW: return numbers(p, code, 3, 825, false, false);
    case IFMI_DISPLAY: {
        // The two declarators are evaluated left to right, so item gets the first word and
        // attribute the second.
        std::string_view item = p.word(), attribute = p.word();
        if (item.empty() || attribute.empty()) return p.fail(822);
        if (!p.word().empty()) return p.fail(823);
        arguments args(p.c);
        args.text(item);
        args.text(attribute);
        return append(p, code, args);
    }
    case IFMI_SET: {
        std::string_view item = p.word(), attribute = p.word();
        if (item.empty() || attribute.empty()) return p.fail(822);
        int32_t property = 0;
        // The table name has to start with the word given, so abbreviations work and the first row
        // that fits wins: "update" picks updateable (29), while "update_n" picks update_null (30).
        // When no row fits, the property stays 0.
        for (const keyword_row &row : kAttributes)
            if (starts_with_word(row.keyword, std::string(attribute).c_str())) {
                property = row.code;
                break;
            }
        std::string_view value = p.word();
        arguments args(p.c);
        args.text(item);
        args.number(property);
        // Only OFF and ATTR_OFF give 0; any other word, or none, gives 1.
        args.number(equal_word(value, "OFF") || equal_word(value, "ATTR_OFF") ? 0 : 1);
        return append(p, code, args);
    }
    case IFMI_REPLACE_MENU: {
        std::string_view module = p.word();
        if (module.empty()) return p.fail(825);
        std::string_view style = p.word();
        int32_t number = 0;
        if (style.empty()) number = 0;
        else if (equal_word(style, "PULL_DOWN")) number = 1;
        else if (equal_word(style, "FULL_SCREEN")) number = 2;
        else if (equal_word(style, "BAR")) number = 3;
        else return p.fail(728);
        // Both may be missing. They are still added, as empty texts, so the step has four
        // arguments in fixed positions.
        std::string_view menu = p.word(), group = p.word();
        arguments args(p.c);
        args.text(module);
        args.number(number);
        args.text(menu);
        args.text(group);
        return append(p, code, args);
    }
    case IFMI_MOUSE:
    case IFMI_AUTONAVIGATE: {
        arguments args(p.c);
        // The number of pairs that are added even when the text word is missing. Autonavigate thus
        // gets four arguments, while mouse gets two, or four when a second pair is given.
        const int32_t pairs = code == IFMI_AUTONAVIGATE ? 2 : 1;
        for (int32_t i = 0; i < 2; ++i) {
            std::string_view t = p.word();
            if (t.empty() && i >= pairs) break;
            args.text(t);
            args.number(number_of(p, p.word()));
        }
        return append(p, code, args);
    }
    case IFMI_DISPLAY_PAGE: {
        std::string_view n = p.word(), t = p.word();
        if (n.empty() || t.empty()) return p.fail(830);
        arguments args(p.c);
        args.number(number_of(p, n));
        args.text(text_of(p, t));
        return append(p, code, args);
    }
    case IFMI_APPEND:
    case IFMI_COPY:
    case IFMI_DEFAULT: return value_command(p, code, 731, 804);
    case IFMI_HOST: {
        // Replaces whatever number parse_value recorded, so a bad host value is reported as 807.
        if (parse_value(p) != 0) return p.fail(807);
        return p.push_or_fail(code, nullptr, p.take("NOSCREEN") ? 0x10000000 : 0);
    }
    case IFMI_USER:
    case IFMI_SQL:
    case IFMI_MESSAGE:
    case IFMI_MACRO: return value_command(p, code, 0, 0);
    case IFMI_GO_BLOCK:
    case IFMI_GO_ITEM:
    case IFMI_EXECUTE_TRIGGER:
    case IFMI_GOTO:
    case IFMI_GO_STEP:
    case IFMI_ERASE: {
        const char *start = *p.text;
        if (p.word().empty()) return p.fail(723);
        const std::string_view name = span(start, *p.text);
        arguments args(p.c);
        args.text(name);
        return append(p, code, args);
    }
    case IFMI_END_STEP:
    case IFMI_END_TRIGGER: return end_command(p, code);
    case IFMI_ENTER_QUERY:
    case IFMI_EXECUTE_QUERY: return query_command(p, code);
    case IFMI_CASE: return parse_case(p);
    default: return p.push_or_fail(code);
    }
}

int32_t parse_one(parser &p);
int32_t parse_case_body(parser &p);

// One value of a case branch: a quoted literal or a word up to ",", "|", blanks or "=>".
std::string_view branch_value(parser &p)
{
    const char *start = *p.text;
    // A quoted literal may contain blanks, commas or "=>", so it goes to the value reader instead
    // of the scan below.
    if (*start == '\'') return value_at(p);
    const char *q = start;
    while (*q && *q != ',' && *q != '|' && *q != ';' && *q != ' ' && *q != '\t' && *q != '\n' && *q != '\r' &&
           !(q[0] == '=' && q[1] == '>'))
        ++q;
    // THEN is not accepted as a bare value, so a WHEN with no value fails with 726. The position
    // has not moved at this point.
    if (q == start || equal_word({start, size_t(q - start)}, "THEN")) return {};
    *p.text = ic_skip_white(p.c->common, q);
    return {start, size_t(q - start)};
}

// Nesting deeper than this is taken as memory exhausted rather than risking the stack.
constexpr int32_t kCaseDepth = 64;

int32_t parse_case(parser &p)
{
    // 64 cases may be open inside each other; the 65th is refused before any of it is parsed.
    if (p.depth >= kCaseDepth) return p.fail(801);
    ++p.depth;
    const int32_t status = parse_case_body(p);
    --p.depth;
    return status;
}

// "case x is when 1, 2 then null; end case" becomes VALUE x, CASE, WHEN 1, WHEN 2, the null step
// and END: one WHEN step for each value, ahead of the branch's steps.
int32_t parse_case_body(parser &p)
{
    if (parse_value(p) != 0) return kSyntaxError;
    if (p.push_or_fail(IFMI_CASE)) return kSyntaxError;
    if (!p.take("IS")) return p.fail(725);
    // The first branch's WHEN is read here; later ones end the steps of the branch before.
    if (!p.take("WHEN")) return p.fail(727);
    for (;;) {
        do {
            // OTHERS is tried first, since branch_value would read it as an ordinary value. Its
            // WHEN step carries no text. The continue goes to the loop condition, so a separator
            // after OTHERS is still consumed.
            if (p.take("OTHERS")) {
                if (p.push_or_fail(IFMI_WHEN)) return kSyntaxError;
                continue;
            }
            std::string_view value = branch_value(p);
            if (value.empty()) return p.fail(726);
            if (!iftm_push_quoted(p.c, p.cursor, IFMI_WHEN, value.data(), value.size())) return p.fail(801);
        } while (ic_skip_char(p.c->common, p.text, ',') || ic_skip_char(p.c->common, p.text, '|'));
        if (!p.take("THEN") && !p.take("=>")) return p.fail(725);
        // Steps are taken until parse_one answers something else. WHEN opens the next branch with
        // its keyword already read, and END closes the case. The count is checked before END is
        // acted on, so the last branch can't be empty either.
        int32_t steps = 0, status = kStepEnded;
        while ((status = parse_one(p)) == kStepEnded) ++steps;
        if (status == kSyntaxError) return status;
        if (status == kEndOfText) return p.fail(727);
        if (steps == 0) return p.fail(720);
        if (status == kEnd) break;
    }
    // The ";" after END CASE is left unread, because the parse_one call that met the case keyword
    // expects it.
    if (!p.take("CASE")) return p.fail(725);
    return p.push_or_fail(IFMI_END);
}

// A keyword: letters, digits and "_"; its length, the position moved past it and its blanks.
std::string_view keyword_at(parser &p)
{
    const char *start = *p.text;
    const char *q = start;
    if (!std::isalpha(static_cast<unsigned char>(*q))) return {};
    while (std::isalnum(static_cast<unsigned char>(*q)) || *q == '_') ++q;
    *p.text = ic_skip_white(p.c->common, q);
    return {start, size_t(q - start)};
}

int32_t parse_one(parser &p)
{
    *p.text = ic_skip_white(p.c->common, *p.text);
    // A step may carry several labels; each becomes a LABEL step of its own ahead of the command's
    // steps.
    while (p.take("<<")) {
        const char *start = *p.text;
        if (ic_parse_ref(p.c->common, p.text) == 0) return p.fail(721);
        const std::string_view label = span(start, *p.text);
        if (!p.take(">>")) return p.fail(721);
        if (!iftm_push_text(p.c, p.cursor, IFMI_LABEL, label.data(), label.size())) return p.fail(801);
    }
    const std::string_view word = keyword_at(p);
    // No keyword at the end of the text is the normal finish, while any other character that can't
    // start a keyword is error 721.
    if (word.empty()) return **p.text ? p.fail(721) : kEndOfText;
    // The null row ends the scan. Whole words are compared, so "end" can't match "endstep" or the
    // reverse.
    const keyword_row *row = kKeywords;
    while (row->keyword && !equal_word(word, row->keyword)) ++row;
    if (!row->keyword) return p.fail(722);
    // Returned before arguments or ";" are looked for, since what follows WHEN and END belongs to
    // parse_case_body.
    if (row->code == kWhen || row->code == kEnd) return row->code;
    if (const int32_t status = parse_arguments(p, row->code)) return status;
    if (ic_skip_char(p.c->common, p.text, ';')) return kStepEnded;
    // Text still standing here is an argument the command did not take (728); at the end of the
    // text the ";" is missing (729), which the last step needs too.
    return p.fail(**p.text ? 728 : 729);
}

}  // namespace

int32_t ifkint_parse_steps(pifgc c, ifmi **cursor, const char **text)
{
    parser p{c, cursor, text};
    return parse_one(p);
}

int32_t ifkint_parse_all_steps(pifgc c, ifmi **cursor, const char **text)
{
    int32_t status = ifkint_parse_steps(c, cursor, text);
    // The first step is judged apart from the rest: a text that is empty, or that begins with WHEN
    // or END, is error 720, whereas after one complete step the end of the text is success and
    // gives 0.
    if (status != kStepEnded && status != kSyntaxError) {
        if (c->current_run) c->current_run->error_number = 720;
        return kSyntaxError;
    }
    while (status == kStepEnded) status = ifkint_parse_steps(c, cursor, text);
    return status;
}

// Answers 0 or 2, unlike the -2 of the step parsers. It stops after the value without asking for
// ";", and operands pushed before an error stay on the list.
int32_t ifkint_parse_value(pifgc c, ifmi **cursor, const char **text)
{
    parser p{c, cursor, text};
    return parse_value(p);
}
