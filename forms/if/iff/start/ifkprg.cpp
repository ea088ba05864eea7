// The command line of the forms runtime: the keyword tables (keywords are texts of the common
// message file, so translated files translate them), reading the engine keywords into the
// module name, user id and ifgc_flg bits, the usage text, the old switch syntax, and passing a
// parameter list to a form's parameters.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ca_list.h"
#include "ca_check.h"
#include "iccd.h"
#include "icrg.h"
#include "ifz.h"
#include "jorvane.h"

// keyword, default (914 none), allowed values, their count, parser flags, dialog kind, prompt
const ifk_keyword_row ifz_startup_keyword_table[12] = {
    {912, 914, {0, 0, 0}, 0, 2049, 8, 0},         {913, 914, {0, 0, 0}, 0, 2064, 8, 0},
    {910, 914, {0, 0, 0}, 0, 2049, 8, 0},         {906, 901, {900, 901, 0}, 2, 2049, 8, 0},
    {970, 901, {900, 901, 0}, 2, 2049, 8, 0},     {948, 901, {900, 901, 0}, 2, 2049, 1, 990},
    {958, 914, {0, 0, 0}, 0, 2049, 18, 998},      {957, 914, {0, 0, 0}, 0, 2049, 18, 999},
    {962, 914, {0, 0, 0}, 0, 2049, 2, 981},       {908, 900, {900, 901, 0}, 2, 2049, 1, 973},
    {1043, 1044, {1044, 1045, 1046}, 3, 2049, 8, 0}, {1084, 914, {0, 0, 0}, 0, 2049, 8, 0},
};

// The row count 31 is repeated as a literal in the parser request of ifkprg_read_parameters and in
// the header, so adding a row means changing all three.
const ifk_keyword_row ifkprg_keyword_table[31] = {
    {912, 914, {0, 0, 0}, 0, 2049, 8, 0},          {913, 914, {0, 0, 0}, 0, 2064, 2, 972},
    {1023, 914, {0, 0, 0}, 0, 2048, 2, 1021},      {1024, 914, {0, 0, 0}, 0, 2048, 2, 1022},
    {910, 914, {0, 0, 0}, 0, 2049, 18, 996},       {956, 901, {900, 901, 0}, 2, 2049, 1, 997},
    {1057, 901, {900, 901, 0}, 2, 2049, 8, 0},     {1029, 900, {900, 901, 0}, 2, 2049, 8, 0},
    {1064, 914, {900, 901, 0}, 2, 2049, 8, 0},     {958, 914, {0, 0, 0}, 0, 2049, 18, 998},
    {957, 914, {0, 0, 0}, 0, 2049, 18, 999},       {962, 914, {0, 0, 0}, 0, 2049, 2, 981},
    {908, 900, {900, 901, 0}, 2, 2049, 1, 973},    {953, 900, {900, 901, 0}, 2, 2049, 1, 1000},
    {955, 901, {900, 901, 0}, 2, 2049, 1, 1001},   {959, 901, {900, 901, 0}, 2, 2049, 1, 1002},
    {954, 901, {900, 901, 0}, 2, 2049, 1, 1003},   {960, 900, {900, 901, 0}, 2, 2049, 1, 1004},
    {961, 900, {900, 901, 0}, 2, 2049, 1, 1005},   {966, 901, {900, 901, 0}, 2, 2049, 1, 1006},
    {909, 901, {900, 901, 0}, 2, 2049, 1, 977},    {965, 901, {900, 901, 0}, 2, 2049, 1, 1007},
    {906, 901, {900, 901, 0}, 2, 2049, 1, 985},    {970, 901, {900, 901, 0}, 2, 2049, 8, 0},
    {964, 914, {0, 0, 0}, 0, 2561, 8, 0},          {1043, 1044, {1044, 1045, 1046}, 3, 2049, 8, 0},
    {1030, 901, {1054, 1055, 1056}, 3, 2049, 4, 1031}, {1051, 914, {0, 0, 0}, 0, 2049, 8, 0},
    {1052, 914, {0, 0, 0}, 0, 2049, 8, 0},         {1053, 914, {0, 0, 0}, 0, 2049, 8, 0},
    {1084, 914, {0, 0, 0}, 0, 2049, 8, 0},
};

namespace {

// Looks a number up in the common message file or the engine's own, and gives an empty string when
// there is no text, so callers test for empty rather than null.
std::string message(pifgc c, bool common, uint32_t number)
{
    char buffer[1024];
    size_t length = 0;
    // The lookup is handed a local buffer, so its text is copied into a string before this
    // function returns.
    const char *text = common ? icgc_message_text(c->common, number, buffer, sizeof buffer, &length)
                              : ifgc_message_text(c, number, buffer, sizeof buffer, &length);
    return text ? std::string(text, length) : std::string();
}

struct yes_no_bit {
    uint32_t keyword, bit;
};
// Each bit is only ever added: a keyword answered with anything but yes leaves its bit as the
// caller passed it. Keywords that need more than one plain bit are handled apart in
// ifkprg_read_parameters.
constexpr yes_no_bit kYesBits[] = {{953, 0x1000}, {955, 0x0001}, {959, 0x0040}, {954, 0x0002}, {960, 0x0008},
                                   {961, 0x0020}, {966, 0x0004}, {909, 0x0010}, {965, 0x00100000}};

}  // namespace

// Translates the keyword number to its text and searches the list for that name. Three outcomes:
// no keyword text sets *missing, no such parameter leaves *present 0, and a hit sets *present
// although the value itself may still be null. *missing is never cleared here, so the caller
// zeroes it once and may test it after several lookups.
const char *ifkprg_keyword_value(hicgc c, nnpm_list *list, uint32_t keyword, int32_t *present, int32_t *missing)
{
    *present = 0;
    char name[256];
    size_t length = 0;
    const char *text = icgc_message_text(c, keyword, name, sizeof name, &length);
    if (!text || length == 0) {
        *missing = 1;
        return nullptr;
    }
    nnpm_parameter *found = nullptr;
    if (!list || nnpmfn(c->common_area, nnpmlp(list), name, uint32_t(length), &found) != 0) return nullptr;
    *present = 1;
    return nnpmgv(found);
}

// Returns 0 whatever was shown; a caller that wants to stop the start-up returns its own failure
// code afterwards.
int32_t ifkprg_show_usage(pifgc c, const char *extra)
{
    std::string text = "Quendal Merrow 4.5\n";
    if (extra && *extra) text += std::string(extra) + "\n";
    // The order of the rows is the order on screen, and the flag picks the message file for each
    // number.
    const struct {
        bool common;
        uint32_t number;
    } lines[] = {{false, 2000}, {true, 916},  {false, 2002}, {false, 2003}, {false, 2019}, {false, 2004},
                 {false, 2005}, {false, 2006}, {false, 2007}, {false, 2008}, {false, 2009}, {false, 2010},
                 {false, 2011}, {false, 2012}, {false, 2013}, {false, 2014}, {true, 919},  {false, 2015},
                 {true, 917},  {true, 1013}, {true, 1038}, {true, 1047}, {false, 2001}};
    for (const auto &line : lines) {
        const std::string part = message(c, line.common, line.number);
        // A number without text is skipped, so a message file that lacks one leaves no blank line.
        if (!part.empty()) text += part + "\n";
    }
    if (text.size() > 4095) text.resize(4095);
    sif_message_box(text.c_str());
    return 0;
}

// Advances the caller's index past the word it takes, so the caller's loop does not read that word
// again. With index 0 and the words "-c", "vt", it returns "vt" and leaves the index at 1. A
// following word that starts with a dash is not taken, and the index then stays put.
const char *ifkprg_next_argument(int32_t *index, int32_t count, char **vector)
{
    if (*index + 1 < count && vector[*index + 1][0] != '-') return vector[++*index];
    sif_message_box("Missing arguments on command line!");
    return nullptr;
}

// Rewrites old-style words as KEYWORD=value words: "orders -aq" becomes three words, keyword 912
// with orders, 953 with NO and 966 with YES. The words are collected in strings first and copied
// to allocated memory at the end, so the earlier error returns have nothing to release. *out and
// *out_count are written only on success.
int32_t ifkprg_convert_old_switches(pifgc c, int32_t count, char **words, char ***out, int32_t *out_count)
{
    std::vector<std::string> produced;
    bool positional = false;
    auto keyword = [&](uint32_t number) { return message(c, true, number); };
    for (int32_t i = 0; i < count; ++i) {
        const char *word = words[i];
        if (word[0] == '-') {
            // Letters may share one dash. The word pointer stays on this word even when a letter
            // takes an argument and moves i, so "-cu x y" gives x to c and y to u.
            for (const char *p = word + 1; *p; ++p) {
                // The cast matters because tolower is undefined for negative values, which a plain
                // char above 127 can be.
                const char letter = char(std::tolower(static_cast<unsigned char>(*p)));
                switch (letter) {
                case 'a': produced.push_back(keyword(953) + "=NO"); break;
                case 'b': produced.push_back(keyword(955) + "=YES"); break;
                case 'd': produced.push_back(keyword(956) + "=YES"); break;
                case 'l': produced.push_back(keyword(959) + "=YES"); break;
                case 'm': produced.push_back(keyword(954) + "=YES"); break;
                case 'o': produced.push_back(keyword(960) + "=NO"); break;
                case 'q': produced.push_back(keyword(966) + "=YES"); break;
                case 's': produced.push_back(keyword(909) + "=YES"); break;
                case 't': produced.push_back(keyword(961) + "=NO"); break;
                case 'c':
                case 'u': {
                    const char *argument = ifkprg_next_argument(&i, count, words);
                    // The user has already been told about a missing argument; the conversion goes
                    // on with an empty value.
                    const std::string value = argument ? argument : "";
                    produced.push_back(letter == 'c' ? "TERM=" + value : keyword(913) + "=" + value);
                    break;
                }
                default: {
                    char text[64];
                    std::snprintf(text, sizeof text, "Undefined switch \"-%c\" on command line!", *p);
                    sif_message_box(text);
                    return 1;
                }
                }
            }
            continue;
        }
        // The first plain word is the module even when it contains a slash, as a path does. After
        // that, a word with a slash is taken as the user id and one without is an error.
        if (std::strchr(word, '/') && positional) {
            produced.push_back(keyword(913) + "=" + word);
        } else if (!positional) {
            produced.push_back(keyword(912) + "=" + word);
            positional = true;
        } else {
            sif_message_box("Too many arguments on command line!");
            return 1;
        }
    }
    // The extra slot keeps the requested size above zero when no words were produced.
    auto **vector = static_cast<char **>(sif_alloc((produced.size() + 1) * sizeof(char *)));
    if (!vector) return 1;
    for (size_t i = 0; i < produced.size(); ++i) {
        vector[i] = static_cast<char *>(sif_alloc(produced[i].size() + 1));
        if (!vector[i]) {
            // Only the first i slots are filled at this point, so that is the count handed over.
            ifz_free_words(int32_t(i), vector);
            return 1;
        }
        std::memcpy(vector[i], produced[i].c_str(), produced[i].size() + 1);
    }
    *out = vector;
    *out_count = int32_t(produced.size());
    return 0;
}

// Parses the words into the lists, then turns the first list into the module, the user and the
// flag bits. On 0 the lists stay with the caller, and *module and *user are the pointers the list
// lookup gave, not copies, so the lists should outlive them. On 1 neither pointer may be used.
// *flags is only added to and may already have changed when a later check fails.
int32_t ifkprg_read_parameters(pifgc c, int32_t count, char **vector, int32_t dialog, char **module, char **user,
                               uint32_t *flags, nnpm_list **first, nnpm_list **second)
{
    hicgc common = c->common;
    int32_t failure = 0;
    // 0x3B is ICRG_PARSE_COMPLETE (0x2B) with ICRG_PARSE_SECOND_LIST (0x10); 0x3F adds
    // ICRG_PARSE_DIALOG (0x04).
    icrg_parser_request request{dialog ? 0x3Fu : 0x3Bu, count, vector, ifkprg_keyword_table, 31, 968, 924,
                                first, second, &failure};
    const int32_t parsed = icrg_refresh_data_parameter(common, &request);
    // Status 34 ends the start without a usage text; other failures show it, headed by the
    // parser's failure message if there is one.
    if (parsed == 34) return 1;
    if (parsed != 0) {
        const std::string extra = failure ? message(c, true, uint32_t(failure)) : std::string();
        ifkprg_show_usage(c, extra.empty() ? nullptr : extra.c_str());
        return 1;
    }
    int32_t present = 0, missing = 0;
    // The lookups share present and missing. present describes the latest lookup alone and must be
    // tested before the next one, while missing stays set once any lookup has set it.
    auto value = [&](uint32_t keyword) { return ifkprg_keyword_value(common, *first, keyword, &present, &missing); };
    auto yes = [&](uint32_t keyword) {
        const char *v = value(keyword);
        return present && v && icrg_is_reserved_name(common, v, std::strlen(v));
    };
    // The list pointers are cleared after deletion, so a caller that also cleans up does not
    // delete them twice.
    auto drop_lists = [&]() {
        if (*first) nnpmlde(common->common_area, *first);
        if (second && *second) nnpmlde(common->common_area, *second);
        *first = nullptr;
        if (second) *second = nullptr;
    };
    // Asked before the module name is demanded, so the usage text can be requested without naming
    // a form. It still returns 1, because no form is to run.
    if (yes(906)) {
        ifkprg_show_usage(c, nullptr);
        drop_lists();
        return 1;
    }
    const char *name = value(912);
    if (missing) return drop_lists(), 1;
    // An absent module keyword, one without a value and an empty value are all treated alike.
    if (!present || !name || !*name) {
        const std::string text = message(c, false, 2018);
        ifkprg_show_usage(c, text.c_str());
        drop_lists();
        return 1;
    }
    *module = const_cast<char *>(name);
    const char *user_id = value(913);
    *user = const_cast<char *>(present ? user_id : nullptr);
    // A user keyword given without a value counts the same as none at all.
    if (!present || !user_id) *flags |= IFGC_NO_USER;
    if (yes(956)) {
        // The debug bit is set only when the hook answers true; otherwise the whole start is
        // refused with message 1838.
        if (!ifdb_debug_hook_true()) {
            sif_message_box(message(c, false, 1838).c_str());
            drop_lists();
            return 1;
        }
        *flags |= IFGC_DEBUG;
    }
    if (yes(1057)) *flags |= 0x20000000;
    for (const yes_no_bit &bit : kYesBits)
        if (yes(bit.keyword)) *flags |= bit.bit;
    const char *statistics = value(1030);
    if (present && statistics) {
        const size_t n = std::strlen(statistics);
        auto equals = [&](uint32_t number) {
            // An empty message text is not compared, so an untranslated number cannot match an
            // empty value.
            const std::string text = message(c, true, number);
            return !text.empty() && ics_compare(common, text.c_str(), text.size(), statistics, n, 1) == 0;
        };
        if (equals(1055)) *flags |= IFGC_STATISTICS;
        // The detail level includes plain statistics, so both bits are set.
        if (equals(1056)) *flags |= IFGC_STATISTICS | IFGC_STATISTICS_DETAIL;
        if (equals(1081)) {
            *flags |= IFGC_STATISTICS;
            common->icgc_flg |= ICGC_TIMED_STATISTICS;
        }
    }
    const char *array = value(1029);
    // This keyword works the other way round from the yes bits: a value other than yes clears a
    // bit of the common context, and leaving the keyword out changes nothing.
    if (present && !(array && icrg_is_reserved_name(common, array, std::strlen(array))))
        common->icgc_flg &= ~ICGC_BUILT;
    // The value is not used. The lookup is made for its effect on missing, and the test below then
    // covers all the lookups since the module name.
    value(1064);
    if (missing) return drop_lists(), 1;
    return 0;
}

// Accepts 1, 3 and 4; for another number, such as 2, it returns 1 and leaves *type untouched.
int32_t ifkprg_parameter_type(pifgc, uint32_t datatype, uint32_t *type)
{
    if (datatype != 1 && datatype != 3 && datatype != 4) return 1;
    *type = datatype;
    return 0;
}

// Checks a passed value against the form parameter and retags the passed parameter with the form's
// datatype; the value text itself is not changed. Returns 0, 214 for a character value that is too
// long, or 1 for a value of the wrong kind.
int32_t ifkprg_assign_parameter(pifgc c, ifpm *parameter, nnpm_parameter *passed)
{
    const char *value = nnpmgv(passed);
    const uint32_t length = nnpmgvl(passed);
    // A parameter without a value is accepted before any check of its type.
    if (!value || length == 0) return 0;
    const uint32_t type = nnpmgt(passed);
    if (parameter->datatype == 1) {
        // A value of exactly the maximum fits: with a maximum of 30, 30 bytes pass and 31 give
        // 214.
        if (length > parameter->maximum) return 214;
        nnpmst(c->common->common_area, passed, 1);
        return 0;
    }
    if (parameter->datatype == 3) {
        if (type == 4) return 1;
        if (type != 3) {
            char *end = nullptr;
            std::strtod(value, &end);
            // The number must take up the whole text: "12.5" passes, "12x" stops at the x, "abc"
            // converts nothing, and "12 " fails on the trailing blank.
            if (end == value || *end) return 1;
            nnpmst(c->common->common_area, passed, 3);
        }
        return 0;
    }
    // What remains is datatype 4, as the loader admits no others. A value already tagged as a
    // number is refused; other text is tagged as a date without being parsed here.
    if (type == 3) return 1;
    if (type != 4) nnpmst(c->common->common_area, passed, 4);
    return 0;
}

// Matches passed parameters to the form's by name. An error is reported and the loop goes on, so
// one call reports all the bad parameters and returns 1 if there was at least one.
int32_t ifkprg_apply_parameter_list(pifgc c, ifpm *first, nnpm_list *passed, int32_t upper)
{
    if (!passed) return 0;
    hicgc common = c->common;
    const char *form_name = c->ifgc_cfm && c->ifgc_cfm->name ? c->ifgc_cfm->name : "";
    int32_t result = 0;
    ca_list *parameters = nnpmlp(passed);
    for (int32_t i = 0; parameters && i < parameters->count; ++i) {
        auto *p = reinterpret_cast<nnpm_parameter *>(parameters->items[i]);
        std::string key(nnpmgk(p), p->key_length);
        if (upper) {
            // Four bytes for each byte of the name, plus the terminator, leave room for a name
            // that grows when its case changes: a 2-byte key gets 9.
            std::vector<char> folded(key.size() * 4 + 1);
            std::memcpy(folded.data(), key.c_str(), key.size() + 1);
            ics_change_case(common, nullptr, folded.data(), 1);
            key = folded.data();
        }
        ifpm *match = nullptr;
        for (ifpm *f = first; f && !match; f = f->next)
            if (!f->set && f->name_length == key.size() &&
                ics_compare(common, f->name, f->name_length, key.c_str(), key.size(), 1) == 0)
                match = f;
        if (!match) {
            ifzmsg_issue(c, 255, key.c_str(), form_name);
            result = 1;
            continue;
        }
        // Marked before the value is checked. A second parameter of the same name therefore finds
        // no match and gets message 255, even if the first value was refused.
        match->set = 1;
        if (const int32_t status = ifkprg_assign_parameter(c, match, p)) {
            ifzmsg_issue(c, status == 214 ? 423 : 256, key.c_str(), form_name);
            result = 1;
        }
    }
    return result;
}

// Builds the list of loaded parameters from the records in the file image. A node is linked before
// its fields are checked, so after a failure the nodes made so far hang from *parameters for the
// caller to free. The stored default value is not read here, and an empty chain leaves *parameters
// as it was.
int32_t ifkprg_relocate_parameters(pifgc c, const sif_image *image, uint32_t reference, ifpm **parameters)
{
    // Each record: name, name length, datatype, maximum length, default value, next, set cell.
    constexpr uint32_t kRecord = 28;
    // Assembled byte by byte, so neither the host's byte order nor the alignment of the record
    // matters.
    auto le32 = [](const unsigned char *p) {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    };
    ifpm **tail = parameters;
    // The counter stops a chain that loops back on itself: for a 280-byte file the limit is 280 /
    // 28 = 10, and the pass with seen at 11 is refused.
    for (uint32_t seen = 0; !iffix_names_nothing(image, reference); ++seen) {
        // The chain comes from the file: it may not run longer than the file has records.
        if (seen > image->file_size / kRecord) return SIF_WRONG_FILE;
        const unsigned char *stored = iffix_resolve(image, reference, kRecord);
        if (!stored) return SIF_WRONG_FILE;
        auto *parameter = static_cast<ifpm *>(sif_alloc(sizeof(ifpm)));
        if (!parameter) return SIF_NO_MEMORY;
        *tail = parameter;
        tail = &parameter->next;
        const uint32_t name_length = le32(stored + 4);
        // A name of length zero gives null here and is refused like a name outside its piece.
        const unsigned char *name = name_length ? iffix_resolve(image, le32(stored), name_length) : nullptr;
        if (!name) return SIF_WRONG_FILE;
        // The name points into the image, which must stay loaded as long as the parameter is used.
        // No terminator is checked for, so readers go by name_length.
        parameter->name = reinterpret_cast<const char *>(name);
        parameter->name_length = name_length;
        parameter->datatype = le32(stored + 8);
        parameter->maximum = le32(stored + 12);
        uint32_t type = 0;
        // Called for the check alone; the type it returns is not used.
        if (ifkprg_parameter_type(c, parameter->datatype, &type) != 0) return SIF_WRONG_FILE;
        const uint32_t set_cell = le32(stored + 24);
        // The set cell may name nothing, but if it names something its 4 bytes must lie inside the
        // piece. Its address is not kept.
        if (!iffix_names_nothing(image, set_cell) && !iffix_resolve(image, set_cell, 4)) return SIF_WRONG_FILE;
        reference = le32(stored + 20);
    }
    return 0;
}

int32_t ifkprg_put_parameter_value(pifgc c, nnpm_parameter *parameter, const char *value, size_t value_length,
                                   int32_t *out)
{
    if (out) *out = 0;
    return nnpmsv(c->common->common_area, parameter, value, uint32_t(value_length)) == 0 ? 0 : 1;
}

// Replaces the value of a parameter already in the current list; an unknown name is reported with
// message 210 and is not added.
int32_t ifkprg_set_parameter_value(pifgc c, const char *name, size_t name_length, const char *value,
                                   size_t value_length)
{
    nnpm_parameter *found = nullptr;
    // Having no list at all counts as not found, and the message then gets an empty list name.
    if (!c->parameters || nnpmfn(c->common->common_area, nnpmlp(c->parameters), name, uint32_t(name_length), &found) != 0) {
        const std::string key(name, name_length);
        ifzmsg_issue(c, 210, key.c_str(), c->parameters ? nnpmlm(c->parameters) : "");
        return 1;
    }
    int32_t ignored = 0;
    return ifkprg_put_parameter_value(c, found, value, value_length, &ignored);
}

void ifkprg_free_column_buffers(pifgc, ifkprg_column_buffer **holder)
{
    for (ifkprg_column_buffer *b = *holder; b;) {
        // The link is read before its node is freed. The column belongs to the group and is left
        // alone.
        ifkprg_column_buffer *next = b->next;
        sif_free(b->buffer);
        sif_free(b);
        b = next;
    }
    *holder = nullptr;
}

// Returns 0, or 7 when memory runs out, with *holder emptied. *holder must be null on entry: a
// failure on the first node, or a group without columns, reads it before anything has been stored
// there.
int32_t ifkprg_make_column_buffers(pifgc c, ifkprg_column_buffer **holder, icrg_group *group)
{
    // Every node is made first, so that a failure leaves nothing half made.
    ifkprg_column_buffer **tail = holder;
    const icrg_column *column = group->columns;
    // Driven by the group's column count, so the column chain must be at least that long.
    for (int32_t k = 0; k < group->icrg_col; ++k, column = column->next) {
        auto *node = static_cast<ifkprg_column_buffer *>(sif_alloc(sizeof(ifkprg_column_buffer)));
        if (!node) return ifkprg_free_column_buffers(c, holder), 7;
        node->column = column;
        *tail = node;
        tail = &node->next;
    }
    const bool wide_characters = ickds_db_capabilities(c->common) & ICKDS_WIDER_CHAR;
    for (ifkprg_column_buffer *node = *holder; node; node = node->next) {
        const icrg_column *column = node->column;
        uint32_t length = column->width;
        switch (column->datatype) {
        // A character column gets one byte more when the database reports wider characters.
        case ICRG_CHAR: node->type = UPI_VARCHAR2; length += wide_characters ? 1 : 0; break;
        case ICRG_DATE: node->type = UPI_DATE; break;
        case ICRG_NUMBER: node->type = UPI_NUMBER; break;
        case ICRG_LONG:
            node->type = UPI_LONG;
            // The test for at least 2 keeps the unsigned length from wrapping: on Windows a width
            // of 100 becomes 98, while a width of 1 stays 1.
            length -= (c->common->platform_kind == ICPL_WINDOWS && length >= 2) ? 2 : 0;
            break;
        default: IFZ_CHECK(!"record-group column kind", "if/iff/ifkprg"); break;
        }
        node->length = length;
        // Sized from the adjusted length, not the column width, so this has to follow the switch.
        node->size = icrgf_row_size(c->common, group, length);
        node->buffer = static_cast<unsigned char *>(sif_alloc(node->size));
        if (!node->buffer) return ifkprg_free_column_buffers(c, holder), 7;
        std::memset(node->buffer, 0, node->size);
    }
    return 0;
}
