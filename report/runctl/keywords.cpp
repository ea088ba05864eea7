// Command-line keywords: the keyword tables of every program type, the descriptor list built
// from them for the common area's parser, the parse with its error messages, and the
// readers that fill the run options with their defaults, limits and cross-checks.
//
// Keyword names and value words are message texts, so every comparison goes through the
// message file and the language-support comparison the parser uses.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <tuple>
#include <string>
#include <unordered_map>
#include <vector>

#include "esv.h"
#include "runctl.h"
#include "k25_messages.h"

namespace {

const int32_t kDesignTable[] = {10219, 10214, 10215, 10216, 10217, 10211, 10200, 10201, 10202, 10203,
                                10204, 10205, 10206, 10212, 10232, 10213, 10218, 10220, 10235, 10243,
                                10244, 10245, 10224, 10225, 10231, 10236, 10247, 10207, 10208, 10209,
                                10210, 10222, 32425, 32426, 32427, 32428, 32429};
const int32_t kRuntimeTable[] = {10219, 10214, 10215, 10216, 10217, 10211, 10200, 10201, 10202, 10203, 10204,
                                 10205, 10206, 10212, 10232, 10213, 10218, 10221, 10220, 10235, 10243, 10244,
                                 10245, 10224, 10225, 10231, 10236, 10207, 10208, 10209, 10210, 10222, 32425,
                                 32426, 32427, 32428, 32429, 32430, 32431, 16000, 16001, 16002, 16003, 32432};
const int32_t kConvertTable[] = {10214, 10226, 10227, 10228, 10229, 10216, 10232,
                                 10230, 10221, 10233, 10220, 10234, 32700};

// Value words. Destination types for the runtime and, for the engine worker, with the
// cache and local-file words in place of screen and preview.
const int32_t kDestypes[] = {22052, 22053, 22055, 22054, 22051, 22056};
const int32_t kDestypesEngine[] = {22052, 22053, 22055, 22054, 22059, 22049};
const int32_t kYesNo[] = {20132, 20133};
const int32_t kBatch[] = {20132, 20133, 25140};
const int32_t kOrientation[] = {22043, 22057, 22058};
const int32_t kMode[] = {22043, 22041, 22042};
const int32_t kActions[] = {25120, 25121, 25122};
const int32_t kType1[] = {22192, 22191};
// The trace facility reads its mode by these two words, so the keyword offers the same.
const int32_t kTraceModes[] = {32450, 32451};
const int32_t kSourceKinds3[] = {25100, 25101, 25102, 25104, 25105, 25106};
const int32_t kSourceKinds4[] = {25100, 25101, 25107};
const int32_t kDestKinds3[] = {25100, 25101, 25102, 25103, 25104, 25105, 25106};
const int32_t kDestKinds4[] = {25100, 25101, 25102};
const int32_t kOverwrite[] = {20132, 20133, 20130, 20131};
const int32_t kUnits[] = {21051, 21052, 21053, 21054};

template <size_t N> int32_t give(const int32_t (&table)[N], const int32_t **words)
{
    *words = table;
    return static_cast<int32_t>(N);
}

bool is_whole_number(int32_t keyword)
{
    return keyword == 10203 || keyword == 10211 || keyword == 10213 || keyword == 10236;
}

bool has_several_values(int32_t keyword)
{
    return keyword == 10227 || keyword == 10229 || keyword == 32427;
}

// The text of a keyword name or value word. Every run reads some hundred and twenty of them
// again, so each is kept for the process once read, by the language handle it was copied
// into: the message facility is the process's. An empty text (a number the file lacks, a
// read that failed and reported so) is read each time, as is one without a language record.
const char *word_text(run_context *rc, int32_t number)
{
    const esv_lang *lang = rc->ca->langp;
    if (!lang || number < 0 || number > 0xFFFF)
        return msg_text(rc, number);
    static std::mutex lock;
    static auto *texts = new std::unordered_map<uint64_t, std::string>;
    const uint64_t key = uint64_t(lang->handle.language) << 48 | uint64_t(lang->handle.territory) << 32 |
                         uint64_t(lang->handle.charset) << 16 | uint64_t(number);
    {
        std::lock_guard<std::mutex> hold(lock);
        if (auto found = texts->find(key); found != texts->end())
            return found->second.c_str();
    }
    const char *text = msg_text(rc, number);
    if (!*text)
        return text;
    std::lock_guard<std::mutex> hold(lock);
    return texts->emplace(key, text).first->second.c_str();
}

std::string keyword_name(run_context *rc, int32_t keyword)
{
    if (keyword == 32430)
        return "QUENDAL_WEBSCREEN";
    if (keyword == 32431)
        return "QUENDAL_WEBFORMAT";
    // The web gateway's mark of a run whose user parameters came from a web request.
    if (keyword == 32432)
        return "QUENDAL_WEBREQUEST";
    return word_text(rc, keyword);
}

bool same_words(run_context *rc, const char *a, const char *b)
{
    const size_t n = std::strlen(a);
    return n == std::strlen(b) && esv_bytes_compare_nocase(a, b, n, rc->ca->langp, &rc->ca->global) == 0;
}

void free_texts(ca_context *ca, ca_list *list)
{
    if (!list)
        return;
    for (int32_t i = 0; i < calpnitems(ca, list); ++i)
        ca->free(ca, reinterpret_cast<void *>(calpitem(ca, list, i)));
    calpdestroy(ca, list);
}

// The names and value words of a program type's keyword list, in its table's order, and each
// keyword's words as the list the parser reads (over the texts here, never changed once made).
struct keyword_texts {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> words;
    std::vector<std::vector<uintptr_t>> word_items;
    std::vector<ca_list> allowed;
};

// A built list's descriptors stand in one block, in their table's order, behind the texts they
// point into (held for as long as the list lives) and the table: a run builds its list once
// and a server every job, so the names and words are not copied again for each, and a
// keyword's descriptor is found by its place in the table.
using held_texts = std::shared_ptr<const keyword_texts>;
struct block_head {
    held_texts texts;
    const int32_t *table;
    int32_t count;
};
constexpr size_t kBlockHead = (sizeof(block_head) + alignof(ca_option) - 1) / alignof(ca_option) * alignof(ca_option);

block_head *head_of(ca_option *first)
{
    return reinterpret_cast<block_head *>(reinterpret_cast<char *>(first) - kBlockHead);
}

void free_descriptor_block(ca_context *ca, ca_option *first)
{
    block_head *head = head_of(first);
    head->~block_head();
    ca->free(ca, head);
}

}  // namespace

void cmdl_free_value_list(ca_context *ca, ca_list *list)
{
    if (!list)
        return;
    for (int32_t i = 0; i < calpnitems(ca, list); ++i) {
        auto *o = reinterpret_cast<ca_option *>(calpitem(ca, list, i));
        free_texts(ca, o->values);
        if (o->flags & CACL_ADDED) {
            ca->free(ca, o->name);
            ca->free(ca, o);
        }
    }
    if (calpnitems(ca, list) > 0) {
        auto *first = reinterpret_cast<ca_option *>(calpitem(ca, list, 0));
        if (!(first->flags & CACL_ADDED))
            free_descriptor_block(ca, first);
    }
    calpdestroy(ca, list);
}

void cmdl_clear_parsed_values(ca_context *ca, ca_list *list)
{
    if (!list)
        return;
    for (int32_t i = calpnitems(ca, list) - 1; i >= 0; --i) {
        auto *o = reinterpret_cast<ca_option *>(calpitem(ca, list, i));
        free_texts(ca, o->values);
        o->values = nullptr;
        if (o->flags & CACL_ADDED) {
            ca->free(ca, o->name);
            ca->free(ca, o);
            calpdelete(ca, list, i);
        }
    }
}

namespace {


// The texts of the type's list in the run's language. A background server builds a list for
// every request it checks and every job it runs, each some hundred and twenty texts, so the
// whole list's texts are kept for the process once read, by the language handle and what else
// decides them (the type, and whether the run is a character-mode one); a list with an empty
// text (a number the file lacks) is read word by word each time, as word_text reads it.
std::shared_ptr<const keyword_texts> texts_of(run_context *rc, int32_t type, const int32_t *table, int32_t count)
{
    auto texts = std::make_shared<keyword_texts>();
    bool whole = true;
    auto read = [&] {
        for (int32_t i = 0; i < count; ++i) {
            texts->names.push_back(keyword_name(rc, table[i]));
            whole = whole && !texts->names.back().empty();
            const int32_t *words = nullptr;
            const int32_t n = cmdl_keyword_values(rc, type, table[i], &words);
            texts->words.emplace_back();
            for (int32_t w = 0; w < n; ++w) {
                texts->words.back().push_back(word_text(rc, words[w]));
                whole = whole && !texts->words.back().back().empty();
            }
        }
        texts->word_items.resize(texts->words.size());
        texts->allowed.resize(texts->words.size());
        for (size_t i = 0; i < texts->words.size(); ++i) {
            for (const std::string &word : texts->words[i])
                texts->word_items[i].push_back(reinterpret_cast<uintptr_t>(word.c_str()));
            const int32_t n = static_cast<int32_t>(texts->word_items[i].size());
            texts->allowed[i] = ca_list{n, n, 0, 0, texts->word_items[i].data(), nullptr};
        }
    };
    const esv_lang *lang = rc->ca->langp;
    if (!lang) {
        read();
        return texts;
    }
    static std::mutex lock;
    static auto *kept = new std::map<std::tuple<uint32_t, uint32_t, uint32_t, int32_t, bool>,
                                     std::shared_ptr<const keyword_texts>>;
    const auto key = std::make_tuple(uint32_t(lang->handle.language), uint32_t(lang->handle.territory),
                                     uint32_t(lang->handle.charset), type, rc->mode_value == 0);
    {
        std::lock_guard<std::mutex> hold(lock);
        if (auto found = kept->find(key); found != kept->end())
            return found->second;
    }
    read();
    if (whole) {
        std::lock_guard<std::mutex> hold(lock);
        kept->emplace(key, texts);
    }
    return texts;
}

}  // namespace

ca_list *cmdl_build_keyword_list(run_context *rc, int32_t type)
{
    ca_context *ca = rc->ca;
    int32_t count = 0;
    const int32_t *table = cmdl_keyword_table(type, &count);
    held_texts texts = texts_of(rc, type, table, count);
    ca_list *list = calpcreate(ca, count, nullptr);
    if (!list)
        return nullptr;
    char *block = static_cast<char *>(ca->allocate(ca, kBlockHead + size_t(count) * sizeof(ca_option)));
    if (!block) {
        calpdestroy(ca, list);
        return nullptr;
    }
    new (block) block_head{texts, table, count};
    auto *options = reinterpret_cast<ca_option *>(block + kBlockHead);
    std::memset(options, 0, size_t(count) * sizeof(ca_option));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t k = table[i];
        ca_option *o = &options[i];
        // The parser only reads a built descriptor's name and words.
        o->name = const_cast<char *>(texts->names[size_t(i)].c_str());
        o->flags = 0x0801;
        if (is_whole_number(k)) {
            o->flags = 0x0902;
            o->maximum = INT32_MAX;
        } else if (k == 10216 && type != RUN_TYPE_ENGINE) {
            o->flags = 0x0821;
        } else if (has_several_values(k)) {
            o->flags = 0x0A01;
        }
        if (!texts->words[size_t(i)].empty()) {
            o->allowed = const_cast<ca_list *>(&texts->allowed[size_t(i)]);
            o->flags |= 0x0400;
        }
        if (calpinsert(ca, list, -2, reinterpret_cast<uintptr_t>(o)) != 0) {
            if (i == 0)
                free_descriptor_block(ca, options);
            cmdl_free_value_list(ca, list);
            return nullptr;
        }
    }
    return list;
}

namespace {

ca_option *descriptor(run_context *rc, int32_t keyword)
{
    if (!rc->keywords)
        return nullptr;
    const int32_t items = calpnitems(rc->ca, rc->keywords);
    if (items == 0)
        return nullptr;
    // The run's list is built by cmdl_build_keyword_list: its first descriptor is its block's,
    // and the parse's additions (the report's own parameters) come after the table's.
    auto *first = reinterpret_cast<ca_option *>(calpitem(rc->ca, rc->keywords, 0));
    if (!(first->flags & CACL_ADDED)) {
        const block_head *head = head_of(first);
        for (int32_t i = 0; i < head->count; ++i)
            if (head->table[i] == keyword)
                return first + i;
    }
    const std::string name = keyword_name(rc, keyword);
    for (int32_t i = 0; i < items; ++i) {
        auto *o = reinterpret_cast<ca_option *>(calpitem(rc->ca, rc->keywords, i));
        if (o->name && same_words(rc, o->name, name.c_str()))
            return o;
    }
    return nullptr;
}

// The first parsed value of a descriptor, or none.
const char *first_value(run_context *rc, ca_option *o)
{
    if (!o || !o->values || calpnitems(rc->ca, o->values) == 0)
        return nullptr;
    return reinterpret_cast<const char *>(calpitem(rc->ca, o->values, 0));
}

// The first parsed value of a keyword, or none.
const char *cmdl_get_value(run_context *rc, int32_t keyword)
{
    return first_value(rc, descriptor(rc, keyword));
}

void report_with_name(run_context *rc, int32_t message, int32_t keyword)
{
    err_set_message_arg(rc, 0, keyword_name(rc, keyword).c_str(), 1);
    err_report_message(rc, message, nullptr);
}

int32_t cmdl_get_text(run_context *rc, int32_t keyword, int32_t default_message, size_t limit, const char **field)
{
    const char *value = cmdl_get_value(rc, keyword);
    std::string fallback;
    if (!value && default_message) {
        fallback = word_text(rc, default_message);
        value = fallback.c_str();
    }
    *field = nullptr;
    if (!value)
        return 1;
    if (limit && std::strlen(value) > limit) {
        report_with_name(rc, 155, keyword);
        err_set_message_arg_num(rc, 0, static_cast<int32_t>(limit));
        err_report_message(rc, K25_ITS_LENGTH_MUST_NOT_EXCEED, nullptr);
        return 0;
    }
    *field = rmem_strdup(rc, value);
    return *field ? 1 : 0;
}

void cmdl_get_boolean(run_context *rc, int32_t keyword, int32_t fallback, int32_t *field)
{
    *field = fallback;
    const char *value = cmdl_get_value(rc, keyword);
    if (!value)
        return;
    if (same_words(rc, value, word_text(rc, K25_YES_20132)))
        *field = 1;
    else if (same_words(rc, value, word_text(rc, K25_NO_20133)))
        *field = 0;
}

void cmdl_get_number(run_context *rc, int32_t keyword, int32_t fallback, int32_t minimum, int32_t maximum,
                     int32_t *field)
{
    *field = fallback;
    const char *value = cmdl_get_value(rc, keyword);
    if (!value)
        return;
    std::vector<char> copy(value, value + std::strlen(value) + 1);
    int32_t number = 0;
    if (util_parse_number_text(rc, copy.data(), &number, 0) != 0)
        return;
    if (number < minimum || number > maximum) {
        err_report_630_with_two_numbers(rc, minimum, maximum);
        return;
    }
    *field = number;
}

void cmdl_get_choice(run_context *rc, int32_t type, int32_t keyword, int32_t fallback, int32_t *field)
{
    *field = fallback;
    const char *value = cmdl_get_value(rc, keyword);
    if (!value)
        return;
    const int32_t *words = nullptr;
    const int32_t n = cmdl_keyword_values(rc, type, keyword, &words);
    for (int32_t i = 0; i < n; ++i)
        if (same_words(rc, value, word_text(rc, words[i]))) {
            *field = words[i];
            return;
        }
}

int32_t cmdl_get_page_size(run_context *rc, int32_t keyword, int32_t *width, int32_t *height)
{
    *width = -1;
    *height = -1;
    const char *value = cmdl_get_value(rc, keyword);
    if (!value)
        return 1;
    std::string text = value;
    size_t x = text.find_first_of("xX");
    int32_t w = 0, h = 0;
    std::vector<char> left, right;
    if (x != std::string::npos) {
        left.assign(text.begin(), text.begin() + static_cast<long>(x));
        left.push_back('\0');
        right.assign(text.begin() + static_cast<long>(x) + 1, text.end());
        right.push_back('\0');
    }
    if (x == std::string::npos || util_parse_number_text(rc, left.data(), &w, 4) != 0 ||
        util_parse_number_text(rc, right.data(), &h, 4) != 0) {
        report_with_name(rc, 155, keyword);
        return 0;
    }
    *width = w;
    *height = h;
    return 1;
}

// The message for a value the parser refused, by keyword and program type.
int32_t bad_value_message(run_context *rc, int32_t type, int32_t keyword)
{
    if (is_whole_number(keyword))
        return 155;
    switch (keyword) {
    case 10200: return type == RUN_TYPE_ENGINE ? 163 : rc->mode_value == 1 ? 87 : 156;
    case 10207: return 95;
    case 10209: return 96;
    case 10226: return type == 3 ? 67 : type == 4 ? 68 : 157;
    case 10228: return type == 3 ? 69 : type == 4 ? 70 : 157;
    case 32426: return 97;
    case 10230: return 79;
    case 10233: return 83;
    case 10244: return 88;
    case 10245: return 89;
    case 10247: return 90;
    default: return 157;
    }
}

int32_t parse_error_message(run_context *rc, int32_t type, const ca_parse_error *error, int32_t keyword)
{
    switch (error->code) {
    case CACL_ERR_POSITIONS: return 150;
    case CACL_ERR_TWICE: return 151;
    case CACL_ERR_UNKNOWN: return 158;
    case CACL_ERR_POSITIONAL: return 152;
    case CACL_ERR_VALUE: return bad_value_message(rc, type, keyword);
    case CACL_ERR_SYNTAX: return 159;
    case CACL_ERR_MANY: return 153;
    case CACL_ERR_FILE: return 154;
    case CACL_ERR_NOMEM: return 200;
    default: return 159;
    }
}

// A command file this system wrote for a background run: a regular file of this user whose
// name begins with "cmd" directly in the product's temporary directory. Only such a file
// may be deleted on the word of the command line; any other file named there is the
// user's and stays.
bool written_by_system(run_context *rc, const char *name)
{
    if (!name || !*name)
        return false;
    struct stat st{};
    if (lstat(name, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid())
        return false;
    std::string path = name;
    size_t slash = path.find_last_of('/');
    std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + (slash == 0 ? 1 : 0));
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.compare(0, 3, "cmd") != 0)
        return false;
    std::vector<char> temp(4096);
    if (path_temp_file_name(rc, "TARVEX25_TMP", "", temp.data()) != 0) {
        caxerclear(rc->ca);
        return false;
    }
    char real_dir[PATH_MAX], real_temp[PATH_MAX];
    return realpath(directory.c_str(), real_dir) && realpath(temp.data(), real_temp) &&
           std::strcmp(real_dir, real_temp) == 0;
}

// A command file handed over as an open descriptor (CMDFILE=/dev/fd/N, as the report control
// gives a local run its user id) holds what its giver kept out of the arguments, the password
// among it: it stays open for this run to read again, and no program the run starts inherits it.
void keep_command_descriptor_here(const char *name)
{
    static const char *const folders[] = {"/dev/fd/", "/proc/self/fd/"};
    for (const char *folder : folders) {
        const size_t length = std::strlen(folder);
        if (!name || std::strncmp(name, folder, length) != 0 || !name[length])
            continue;
        char *end = nullptr;
        const long descriptor = std::strtol(name + length, &end, 10);
        if (*end || descriptor < 0 || descriptor > INT_MAX)
            return;
        const int flags = fcntl(int(descriptor), F_GETFD);
        if (flags >= 0)
            fcntl(int(descriptor), F_SETFD, flags | FD_CLOEXEC);
        return;
    }
}

int32_t cmdl_fill_run_options(run_context *rc, int32_t type)
{
    auto *o = static_cast<run_options *>(rmem_alloc(rc, sizeof(run_options)));
    if (!o)
        return 0;
    rc->options = o;
    const bool engine = type == RUN_TYPE_ENGINE;
    // A run on a connection handed over by its host or parent, naming no user, leaves the
    // transaction to its owner.
    const bool own_actions = !rc->database || cmdl_get_value(rc, 10214) != nullptr;
    int32_t flag = 0;
    bool ok = cmdl_get_text(rc, 10219, 0, 512, &o->report);
    if (ok) {
        ca_option *report = descriptor(rc, 10219), *other = descriptor(rc, 10246);
        const char *alternative = first_value(rc, other);
        if (alternative && o->report && report != other) {
            std::string both = msg_text(rc, K25_MODULE_10246);
            both += "/";
            both += msg_text(rc, K25_REPORT_10219);
            err_set_message_arg(rc, 0, both.c_str(), 1);
            err_report_message(rc, K25_KEYWORD_IS_GIVEN_TWICE, nullptr);
            ok = false;
        } else if (alternative && !o->report) {
            o->report = rmem_strdup(rc, alternative);
        }
    }
    if (ok && o->report && type != RUN_TYPE_DESIGN && rc->search_paths) {
        char found[1024];
        uint32_t size = sizeof found;
        if (path_find_file(rc, rc->search_paths[PATH_REPORTS], o->report, 42, found, &size) == 1) {
            rmem_free(rc, const_cast<char *>(o->report));
            o->report = rmem_strdup(rc, found);
        }
        caxerclear(rc->ca);
    }
    ok = ok && cmdl_get_text(rc, 10214, 0, 512, &o->userid);
    if (ok) {
        cmdl_get_boolean(rc, 10215, type == RUN_TYPE_NESTED_INTERACTIVE ? 0 : 1, &o->show_param_form);
        o->paramform = o->show_param_form ? rmem_strdup(rc, msg_text(rc, K25_YES_20132)) : nullptr;
    }
    ok = ok && cmdl_get_text(rc, 10216, 0, 512, &o->cmdfile);
    ok = ok && cmdl_get_text(rc, 10217, 0, 512, &o->term);
    if (ok) {
        cmdl_get_number(rc, 10211, 10, 1, 63, &o->array_size);
        cmdl_get_choice(rc, type, 10200, 0, &o->destype);
    }
    ok = ok && cmdl_get_text(rc, 10201, 0, 512, &o->desname);
    ok = ok && cmdl_get_text(rc, 10202, 0, 512, &o->desformat);
    if (ok)
        cmdl_get_number(rc, 10203, -1, 1, 9999, &o->copies);
    ok = ok && cmdl_get_text(rc, 10204, 0, 2000, &o->currency);
    ok = ok && cmdl_get_text(rc, 10205, 0, 1, &o->thousands);
    ok = ok && cmdl_get_text(rc, 10206, 0, 1, &o->decimal);
    if (ok)
        cmdl_get_boolean(rc, 10212, 0, &o->readonly);
    ok = ok && cmdl_get_text(rc, 10232, 26020, 512, &o->logfile);
    if (ok) {
        cmdl_get_number(rc, 10213, 640, 1, 9999, &o->buffers);
        if (cmdl_get_value(rc, 10218))
            err_report_message(rc, K25_LANGUAGE_CANNOT_BE_GIVEN_ON_COMMAND, nullptr);
    }
    if (ok && type != RUN_TYPE_DESIGN) {
        cmdl_get_choice(rc, type, 10221, engine ? 1 : 0, &flag);
        o->batch = flag == 20132 ? 1 : flag == 25140 ? 2 : flag == 1 ? 1 : 0;
    }
    ok = ok && cmdl_get_page_size(rc, 10220, &o->page_width, &o->page_height);
    ok = ok && cmdl_get_text(rc, 10235, 0, 512, &o->profile);
    if (ok) {
        if (o->profile)
            rc->profile_flag = 1;
        cmdl_get_boolean(rc, 10243, type == RUN_TYPE_DESIGN ? 1 : 0, &o->rundebug);
        cmdl_get_choice(rc, type, 10244, own_actions ? 25120 : 25122, &o->onsuccess);
        cmdl_get_choice(rc, type, 10245, own_actions ? 25121 : 25122, &o->onfailure);
    }
    ok = ok && cmdl_get_text(rc, 10224, 0, 512, &o->keyin);
    ok = ok && cmdl_get_text(rc, 10225, 0, 512, &o->keyout);
    ok = ok && cmdl_get_text(rc, 10231, 0, 512, &o->errfile);
    if (ok) {
        cmdl_get_number(rc, 10236, 10, 1, 63, &o->long_chunk);
        o->type1_setting = 2;
        if (type == RUN_TYPE_DESIGN) {
            cmdl_get_choice(rc, type, 10247, 0, &flag);
            o->type1_setting = flag == 22191 ? 1 : 2;
        }
        cmdl_get_choice(rc, type, 10207, 0, &o->orientation);
        cmdl_get_choice(rc, type, 10208, 0, &o->background);
        cmdl_get_choice(rc, type, 10209, 0, &o->mode);
        cmdl_get_choice(rc, type, 10210, 0, &o->printjob);
    }
    ok = ok && cmdl_get_text(rc, 10222, 0, 512, &o->hfkname);
    ok = ok && cmdl_get_text(rc, 32425, 0, 512, &o->tracefile);
    if (ok) {
        cmdl_get_choice(rc, type, 32426, 0, &o->tracemode_word);
        o->tracemode = o->tracemode_word ? rmem_strdup(rc, msg_text(rc, o->tracemode_word)) : nullptr;
        if (ca_option *opts = descriptor(rc, 32427))
            o->traceopts = opts->values;
        cmdl_get_boolean(rc, 32428, 0, &o->autocommit);
        cmdl_get_boolean(rc, 32429, engine ? 0 : 1, &o->nonblocksql);
    }
    if (ok && type != RUN_TYPE_DESIGN) {
        ok = cmdl_get_text(rc, 32430, 0, 512, &o->webscreen) && cmdl_get_text(rc, 32431, 0, 512, &o->webformat) &&
             cmdl_get_text(rc, 16000, 0, 256, &o->schedule) && cmdl_get_text(rc, 16001, 0, 256, &o->tolerance) &&
             cmdl_get_text(rc, 16002, 0, 256, &o->roles) && cmdl_get_text(rc, 16003, 0, 256, &o->module);
        if (ok)
            cmdl_get_boolean(rc, 32432, 0, &o->web_request);
    }
    if (!ok)
        return 0;
    int32_t result = 1;
    if (o->batch == 0 && o->destype == 22054) {
        err_report_message(rc, K25_DESTYPE_SYSOUT_NEEDS_BATCH_YES, nullptr);
        result = 0;
    }
    if (o->webscreen)
        o->batch = 1;
    if (!o->tracefile && (o->tracemode_word || (o->traceopts && calpnitems(rc->ca, o->traceopts) > 0))) {
        err_report_message(rc, K25_TRACEMODE_AND_TRACEOPTS_NEED_TRACEFILE, nullptr);
        result = 0;
    }
    return result;
}

struct word_code {
    int32_t word, code;
};
// The converter's codes of the value words of its kinds, units and overwrite answers.
const word_code kSourceCodes[] = {{25100, 1}, {25101, 3}, {25102, 2}, {25104, 5}, {25105, 6}, {25106, 7}, {25107, 8}};
const word_code kDestinationCodes[] = {{25100, 1}, {25101, 3}, {25102, 2}, {25103, 4},
                                       {25104, 5}, {25105, 6}, {25106, 7}};
const word_code kUnitCodes[] = {{21051, 2}, {21052, 3}, {21053, 1}, {21054, 4}};
const word_code kOverwriteCodes[] = {{20132, 1}, {20133, 2}, {20131, 4}};

template <size_t N>
int32_t read_code(run_context *rc, int32_t type, int32_t keyword, const word_code (&codes)[N], int32_t otherwise)
{
    int32_t word = 0;
    cmdl_get_choice(rc, type, keyword, 0, &word);
    for (const word_code &c : codes)
        if (c.word == word)
            return c.code;
    return otherwise;
}

// A run-memory copy of the values the parser found for a keyword; null when none were given.
ca_list *copy_values(run_context *rc, int32_t keyword, bool *ok)
{
    ca_option *o = descriptor(rc, keyword);
    if (!o || !o->values || calpnitems(rc->ca, o->values) == 0)
        return nullptr;
    ca_list *copy = calpcreate(rc->ca, 0, nullptr);
    for (int32_t i = 0; copy && i < calpnitems(rc->ca, o->values); ++i) {
        char *text = rmem_strdup(rc, reinterpret_cast<const char *>(calpitem(rc->ca, o->values, i)));
        if (!text || calpinsert(rc->ca, copy, -2, reinterpret_cast<uintptr_t>(text)) != 0) {
            rmem_free(rc, text);
            *ok = false;
            break;
        }
    }
    if (!copy)
        *ok = false;
    return copy;
}

void free_value_copies(run_context *rc, ca_list *list)
{
    if (!list)
        return;
    for (int32_t i = 0; i < calpnitems(rc->ca, list); ++i)
        rmem_free(rc, reinterpret_cast<void *>(calpitem(rc->ca, list, i)));
    calpdestroy(rc->ca, list);
}

// The converter's engines take a size of 0 as one not given.
int32_t read_size(run_context *rc, int32_t keyword, int32_t *width, int32_t *height)
{
    if (!cmdl_get_page_size(rc, keyword, width, height))
        return 0;
    if (*width == -1 && *height == -1)
        *width = *height = 0;
    return 1;
}

} // namespace

int32_t cmdl_fill_conversion_request(run_context *rc, int32_t type, const int32_t *table, int32_t count)
{
    if (rc->conversion) {
        cmdl_free_conversion_request(rc, rc->conversion);
        rmem_free(rc, rc->conversion);
        rc->conversion = nullptr;
    }
    auto *r = static_cast<conv_request *>(rmem_alloc(rc, sizeof(conv_request)));
    if (!r)
        return 0;
    *r = conv_request{};
    rc->conversion = r;
    r->source_kind = 1;
    r->destination_kind = type == RUN_TYPE_CONVERT_SHORT ? 1 : 4;
    r->overwrite = 3;
    bool ok = true;
    for (int32_t i = 0; ok && i < count; ++i) {
        switch (table[i]) {
        case 10214: ok = cmdl_get_text(rc, 10214, 0, 512, &r->userid); break;
        case 10226: r->source_kind = read_code(rc, type, 10226, kSourceCodes, 1); break;
        case 10227: r->sources = copy_values(rc, 10227, &ok); break;
        case 10228: r->destination_kind = read_code(rc, type, 10228, kDestinationCodes, r->destination_kind); break;
        case 10229: r->destinations = copy_values(rc, 10229, &ok); break;
        case 10216: ok = cmdl_get_text(rc, 10216, 0, 0, &r->cmdfile); break;
        case 10232: ok = cmdl_get_text(rc, 10232, 0, 0, &r->logfile); break;
        case 10230: r->overwrite = read_code(rc, type, 10230, kOverwriteCodes, 3); break;
        case 10221: cmdl_get_boolean(rc, 10221, 0, &r->batch); break;
        case 10233: r->unit = read_code(rc, type, 10233, kUnitCodes, 0); break;
        case 10220: ok = read_size(rc, 10220, &r->page_width, &r->page_height); break;
        case 10234: ok = read_size(rc, 10234, &r->form_width, &r->form_height); break;
        case 32700: cmdl_get_boolean(rc, 32700, 0, &r->mirror); break;
        default: break;
        }
    }
    return ok ? 1 : 0;
}

void cmdl_free_conversion_request(run_context *rc, conv_request *r)
{
    if (!r)
        return;
    free_value_copies(rc, r->sources);
    free_value_copies(rc, r->destinations);
    if (r->userid) {
        std::memset(const_cast<char *>(r->userid), 0, std::strlen(r->userid));
        rmem_free(rc, const_cast<char *>(r->userid));
    }
    rmem_free(rc, const_cast<char *>(r->logfile));
    rmem_free(rc, const_cast<char *>(r->cmdfile));
    *r = conv_request{};
}

const int32_t *cmdl_keyword_table(int32_t program_type, int32_t *count)
{
    switch (program_type) {
    case RUN_TYPE_DESIGN:
        *count = static_cast<int32_t>(sizeof kDesignTable / sizeof *kDesignTable);
        return kDesignTable;
    case RUN_TYPE_CONVERT:
        *count = 13;
        return kConvertTable;
    case RUN_TYPE_CONVERT_SHORT:
        *count = 9;
        return kConvertTable;
    default:
        *count = static_cast<int32_t>(sizeof kRuntimeTable / sizeof *kRuntimeTable);
        return kRuntimeTable;
    }
}

int32_t cmdl_keyword_values(run_context *rc, int32_t program_type, int32_t keyword, const int32_t **words)
{
    *words = nullptr;
    switch (keyword) {
    case 10200: {
        int32_t n = program_type == RUN_TYPE_ENGINE ? give(kDestypesEngine, words) : give(kDestypes, words);
        return rc->mode_value == 0 && program_type != RUN_TYPE_ENGINE ? n - 1 : n;
    }
    case 10207: return give(kOrientation, words);
    case 10209: return give(kMode, words);
    case 10208: case 10210: case 10212: case 10215: case 10243: return give(kYesNo, words);
    case 10221: return program_type == 3 || program_type == 4 ? give(kYesNo, words) : give(kBatch, words);
    case 10226: return program_type == 4 ? give(kSourceKinds4, words) : give(kSourceKinds3, words);
    case 10228: return program_type == 4 ? give(kDestKinds4, words) : give(kDestKinds3, words);
    case 10230: return give(kOverwrite, words);
    case 10233: return give(kUnits, words);
    case 10244: case 10245: return give(kActions, words);
    case 10247: return give(kType1, words);
    case 32426: return give(kTraceModes, words);
    default: return 0;
    }
}

int32_t cmdl_find_keyword(run_context *rc, int32_t program_type, const char *name)
{
    int32_t count = 0;
    const int32_t *table = cmdl_keyword_table(program_type, &count);
    for (int32_t i = 0; name && i < count; ++i)
        if (same_words(rc, name, keyword_name(rc, table[i]).c_str()))
            return table[i];
    return 0;
}

namespace {

// The help listing of a program type on standard output: its help messages one per line,
// then an empty line. The bitmap runtime leaves out the character runtime's lines.
void print_help_listing(run_context *rc, int32_t program_type)
{
    int32_t first = 0, last = 0;
    switch (program_type) {
    case RUN_TYPE_DESIGN: first = 9500, last = 9539; break;
    case RUN_TYPE_RUNTIME: first = 9550, last = 9589; break;
    case RUN_TYPE_CONVERT: first = 9600, last = 9614; break;
    case RUN_TYPE_CONVERT_SHORT: first = 9650, last = 9662; break;
    default: break;
    }
    if (rc->mode_value != 0 && rc->mode_value != 1)
        return;
    static const int32_t character_only[] = {9508, 9518, 9525, 9526, 9558, 9568, 9576, 9577};
    for (int32_t n = first; n <= last && first != 0; ++n) {
        if (rc->mode_value == 1 && std::find(std::begin(character_only), std::end(character_only), n) !=
                                       std::end(character_only))
            continue;
        std::printf("%s\n", msg_text(rc, n));
    }
    if (first == 0)
        std::printf("%s\n", msg_text(rc, K25_USAGE_CARDOVIX_KEYWORD_VALUE_BACKGROUND_REPORT));
    std::printf("\n");
    std::fflush(stdout);
    rc->help_listed = 1;
}

// Whether a program's own command line asks for help in the ways a user of a command-line
// program expects: "--help" or "help=yes", or nothing at all for the programs that have
// nothing to do without arguments (the designer and the server start their windows then; a
// lone "?" or "-?" is the parser's own help request).
bool asks_for_help(run_context *rc, int32_t program_type, const char *line)
{
    const bool batch = program_type == RUN_TYPE_RUNTIME || program_type == RUN_TYPE_CONVERT ||
                       program_type == RUN_TYPE_CONVERT_SHORT;
    if (!rc->own_toolkit || (!batch && program_type != RUN_TYPE_DESIGN && program_type != RUN_TYPE_SERVER))
        return false;
    std::string text = line ? line : "";
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos)
        return batch;
    while (at != std::string::npos) {
        const size_t end = text.find_first_of(" \t", at);
        // The joined command line quotes its words.
        std::string word;
        for (char c : text.substr(at, end == std::string::npos ? std::string::npos : end - at))
            if (c != '\'' && c != '"')
                word += c;
        if (word == "--help" || strcasecmp(word.c_str(), "help=yes") == 0)
            return true;
        at = end == std::string::npos ? end : text.find_first_not_of(" \t", end);
    }
    return false;
}

// The run's options from its parsed keyword list; a command file the system wrote for a
// background run goes once read.
int32_t take_run_options(run_context *rc, int32_t program_type)
{
    if (!cmdl_fill_run_options(rc, program_type))
        return 0;
    keep_command_descriptor_here(rc->options->cmdfile);
    if (rc->options->batch == 2 && written_by_system(rc, rc->options->cmdfile)) {
        if (std::remove(rc->options->cmdfile) != 0)
            caxerclear(rc->ca);
    }
    return 1;
}

} // namespace

int32_t cmdl_parse(run_context *rc, int32_t program_type, const char *line)
{
    ca_context *ca = rc->ca;
    cmdl_free_options(rc);
    rc->keywords = cmdl_build_keyword_list(rc, program_type);
    if (!rc->keywords) {
        err_report_message(rc, K25_OUT_OF_MEMORY_200, nullptr);
        return 0;
    }
    const bool convert = program_type == RUN_TYPE_CONVERT || program_type == RUN_TYPE_CONVERT_SHORT;
    if (asks_for_help(rc, program_type, line)) {
        print_help_listing(rc, program_type);
        return 0;
    }
    // Keywords the table lacks are the report's own parameters; run_report refuses those
    // the report does not have. Lines of a command file are split like a shell would.
    ca_parse_error *error = caclpsq(ca, line ? line : "", rc->keywords, convert ? 0 : 1, 1);
    if (caxercode(ca) == 0x90801002)
        caxerclear(ca);
    if (caxercode(ca) != 0) {
        cacledestroy(ca, error);
        err_pending_from_common_area(rc);
        if (!(rc->pending_flags & ERR_PENDING_SHOWN))
            err_report_pending(rc);
        return 0;
    }
    if (error) {
        int32_t keyword = 0;
        if (error->option && error->option->name) {
            err_set_message_arg(rc, 0, error->option->name, 1);
            keyword = cmdl_find_keyword(rc, program_type, error->option->name);
        }
        const uint32_t code = error->code;
        const int32_t message = parse_error_message(rc, program_type, error, keyword);
        cacledestroy(ca, error);
        // A help request gets the listing on standard output, which a command-line program
        // always has.
        if (code != CACL_ERR_HELP) {
            err_report_message(rc, message, nullptr);
        } else {
            err_set_message_arg(rc, 0, nullptr, 0);
            print_help_listing(rc, program_type);
        }
        return 0;
    }
    if (convert) {
        std::string trimmed = line ? line : "";
        if (rc->mode_value == 0 && trimmed.find_first_not_of(" \t") == std::string::npos) {
            err_report_message(rc, K25_COMMAND_LINE_IS_EMPTY, nullptr);
            return 0;
        }
        int32_t count = 0;
        const int32_t *table = cmdl_keyword_table(program_type, &count);
        return cmdl_fill_conversion_request(rc, program_type, table, count);
    }
    return take_run_options(rc, program_type);
}

int32_t cmdl_take_parsed(run_context *rc, int32_t program_type, ca_list *keywords, const char *line)
{
    cmdl_free_options(rc);
    rc->keywords = keywords;
    const ca_option *file = descriptor(rc, 10216);
    const bool convert = program_type == RUN_TYPE_CONVERT || program_type == RUN_TYPE_CONVERT_SHORT;
    if (convert || (file && file->values && file->values->count > 0))
        return cmdl_parse(rc, program_type, line);
    return take_run_options(rc, program_type);
}

void cmdl_free_options(run_context *rc)
{
    if (run_options *o = rc->options) {
        const char *texts[] = {o->report, o->userid, o->paramform, o->cmdfile, o->term, o->desname, o->desformat,
                               o->currency, o->thousands, o->decimal, o->logfile, o->profile, o->keyin, o->keyout,
                               o->errfile, o->hfkname, o->tracefile, o->tracemode, o->webscreen, o->webformat,
                               o->schedule, o->tolerance, o->roles, o->module};
        for (const char *t : texts)
            rmem_free(rc, const_cast<char *>(t));
        rmem_free(rc, o);
        rc->options = nullptr;
    }
    if (rc->conversion) {
        cmdl_free_conversion_request(rc, rc->conversion);
        rmem_free(rc, rc->conversion);
        rc->conversion = nullptr;
    }
    cmdl_free_value_list(rc->ca, rc->keywords);
    rc->keywords = nullptr;
}
