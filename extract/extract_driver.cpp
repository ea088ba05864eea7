// The string extract's entry `nxptdr`: the start (language, message file, parameters, the
// target character set), EXTRACT (resource file and data file opened, the entry header and
// its first group, the walk, the closes) and INSERT (the entry found and checked, its
// translations put back into the resource file's string table of that language), and the
// message boxes every failure is shown in.
//
// Message texts come from msg/ZM23/nxt.msg. They are filled in by this file's own template
// filler, which knows only %s, %d and %%: a text of the message file never becomes a printf
// format, so whatever it holds is printed as written.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ca_cmdline.h"
#include "ca_context.h"
#include "db.h"
#include "extract_internal.h"
#include "vestrom.h"
#include "win.h"

namespace nxpt {

namespace {

Context g_context;

struct OptionRow {
    const char *name;
    uint16_t flags;
};

const OptionRow kOptions[kParameters] = {
    {"nx_operation", 0x801}, {"nx_data_file", 0x001}, {"nx_file", 0x001}, {"nx_language", 0x801},
    {"nx_charset", 0x801},   {"nx_module", 0x801},    {"nx_version", 0x801}, {"nx_userid", 0x801},
};

const char kTitle[] = "NXPT Error";
constexpr uint32_t kBoxStyle = 0x2000 | 0x10;   // task-modal, error icon

// Messages whose texts are lines of a table (usage and the entry list's heading) carry no
// prefix; every other one is shown as "nxt-NNNNN: text".
bool plain_message(uint32_t number) { return (number >= 112 && number <= 118) || number == 212; }

std::string fill(const char *templ, std::initializer_list<Arg> args) {
    std::string out;
    auto next = args.begin();
    for (const char *p = templ; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            ++p;
        } else if (p[1] == 's' && next != args.end() && next->text != nullptr) {
            out += next->text;
            ++next;
            ++p;
        } else if (p[1] == 'd' && next != args.end() && next->text == nullptr) {
            out += std::to_string(next->number);
            ++next;
            ++p;
        } else {
            out += '%';
        }
    }
    return out;
}

void upper_case(Context &c, const char *in, char *out, size_t size) {
    ls_handle h = c.language;
    size_t length = std::strlen(in), at = 0, written = 0;
    while (at < length) {
        uint32_t code = 0;
        size_t n = ls_decode_char(&code, in + at, length - at, &h, c.env);
        if (n == 0) {
            code = static_cast<unsigned char>(in[at]);
            n = 1;
        }
        char buf[8];
        size_t w = ls_encode_char(ls_to_upper(code, &h, c.env), buf, sizeof buf, &h, c.env);
        if (w <= 1) {
            buf[0] = in[at];
            w = 2;
        }
        if (written + w - 1 >= size) break;
        std::memcpy(out + written, buf, w - 1);
        written += w - 1;
        at += n;
    }
    out[written] = '\0';
}

void usage(Context &c) {
    for (uint32_t n : {112u, 114u, 116u, 118u}) show(c, n);
}

// The entry search: an entry of type RES for nx_module and nx_version.
int32_t search_callback(mrv_handle *, const mrv_entry_header *h, void *, void *user) {
    auto &c = *static_cast<Context *>(user);
    if (std::strcmp(h->type, "RES") == 0 && std::strcmp(h->module, c.parameters[kModule]) == 0 &&
        std::strcmp(h->version, c.parameters[kVersion]) == 0) {
        c.found = true;
        c.found_id = h->id;
    }
    return 0;
}

void search(Context &c) {
    c.found = false;
    mrv_enumerate_entries(c.data, search_callback, &c);
}

int32_t language_callback(mrv_handle *, const char *language, void *, void *user) {
    auto &text = *static_cast<std::string *>(user);
    text += language;
    text += ' ';
    return 0;
}

int32_t list_callback(mrv_handle *h, const mrv_entry_header *e, void *, void *) {
    std::string languages;
    mrv_enumerate_languages(h, e->id, language_callback, &languages);
    char line[512];
    std::snprintf(line, sizeof line, "%-5d %-4s %-12s %-20s %-4s %-7s %-6s %-12s\n", e->id, e->type, e->module, e->file,
                  e->language, e->version, e->date, languages.c_str());
    show_text(line);
    return 0;
}

void entry_list(Context &c) {
    const char *heading = c.messages != nullptr ? ls_msg_text(c.messages, 212, nullptr) : nullptr;
    if (heading == nullptr) {
        show_text("Fatal error reading message file\n");
    } else {
        std::string text = "\n" + std::string(heading) + "\n";
        show_text(text.c_str());
    }
    mrv_enumerate_entries(c.data, list_callback, &c);
}

// The file name and extension of a path, joined by ".".
std::string file_part(const char *path) {
    std::vector<char> dir(std::strlen(path) + 1), base(dir.size()), ext(dir.size());
    upifns(path, dir.data(), base.data(), ext.data());
    std::string out = base.data();
    if (ext[0] != '\0') out += "." + std::string(ext.data());
    return out;
}

void release_start(Context &c) {
    if (c.messages != nullptr) ls_msg_close(c.messages);
    c.messages = nullptr;
    if (c.env != nullptr) {
        ls_env_end(c.env);
        std::free(c.env);
    }
    c.env = nullptr;
    if (c.util != nullptr) utcnd(c.util);
    c.util = nullptr;
}

// The parameters into the context: false after the usage or message 16 was shown.
bool parse(Context &c, int argc, char **argv) {
    ca_context *ca = caxcreate(nullptr);
    if (ca == nullptr) return false;
    ca_list *list = calpcreate(ca, 0, nullptr);
    std::vector<ca_option> options(kParameters);
    bool ok = list != nullptr;
    for (int i = 0; ok && i < kParameters; ++i) {
        options[i] = ca_option{};
        options[i].name = const_cast<char *>(kOptions[i].name);
        options[i].flags = kOptions[i].flags;
        ok = calpinsert(ca, list, -2, reinterpret_cast<uintptr_t>(&options[i])) == 0;
    }
    if (!ok) {
        if (list != nullptr) calpdestroy(ca, list);
        caxdestroy(ca);
        show(c, 23);
        return false;
    }
    ca_parse_error *error = caclpa(ca, argc, argv, list, 1);
    if (error != nullptr) {
        uint32_t code = error->code;
        cacledestroy(ca, error);
        if (code == CACL_ERR_FILE) show(c, 16, {""});
        else usage(c);
        ok = false;
    }
    const char *defaults[kParameters] = {"EXTRACT", nullptr, nullptr, c.env_language, c.env_charset, nullptr, "1.0.0", nullptr};
    for (int i = 0; ok && i < kParameters; ++i) {
        ca_list *values = caclgv(ca, list, kOptions[i].name);
        const char *value = values != nullptr && values->count > 0 ? reinterpret_cast<const char *>(values->items[0]) : defaults[i];
        if (value == nullptr) {
            usage(c);
            ok = false;
        } else if (kOptions[i].flags & 0x800) {
            upper_case(c, value, c.parameters[i], sizeof c.parameters[i]);
        } else {
            std::snprintf(c.parameters[i], sizeof c.parameters[i], "%s", value);
        }
    }
    for (auto &o : options) {
        if (o.values == nullptr) continue;
        for (int32_t k = 0; k < o.values->count; ++k) ca->free(ca, reinterpret_cast<void *>(o.values->items[k]));
        calpdestroy(ca, o.values);
        o.values = nullptr;
    }
    calpdestroy(ca, list);
    caxdestroy(ca);
    return ok;
}

bool start(Context &c, int argc, char **argv) {
    std::memset(static_cast<void *>(&c), 0, sizeof c);
    c.util = utcnc();
    c.env = static_cast<ls_env *>(std::malloc(ls_env_size()));
    if (c.env == nullptr) {
        show_text("Out of memory\n");
        release_start(c);
        return false;
    }
    char setting[128];
    if (ls_default_setting(setting, sizeof setting) != 0 || ls_env_init(c.env, setting) != 0) {
        std::free(c.env);
        c.env = nullptr;
        show_text("Cannot find NXPT message file.\n");
        release_start(c);
        return false;
    }
    c.language = *ls_env_default_handle(c.env);
    ls_item_text(&c.language, 61, c.env_language, sizeof c.env_language, c.env);
    ls_item_text(&c.language, 79, c.env_charset, sizeof c.env_charset, c.env);
    c.env_charset_id = static_cast<uint16_t>(ls_charset_id(&c.language));
    int status = 0;
    size_t size = 0;
    c.messages = ls_msg_open("ZM23", "nxt", &c.language, c.env, &status, &size);
    if (c.messages == nullptr || ls_msg_load(c.messages) != 0) {
        show_text("Cannot find NXPT message file.\n");
        release_start(c);
        return false;
    }
    if (c.util == nullptr || !parse(c, argc, argv)) {
        release_start(c);
        return false;
    }
    if (std::strcmp(c.parameters[kOperation], "EXTRACT") == 0) {
        c.operation = 1;
    } else if (std::strcmp(c.parameters[kOperation], "INSERT") == 0) {
        c.operation = 0;
    } else {
        usage(c);
        release_start(c);
        return false;
    }
    const std::string setting_text = std::string(".") + c.parameters[kCharset];
    if (ls_handle_from_text(setting_text.c_str(), setting_text.size(), &c.target_set, c.env) == nullptr) {
        show(c, 31, {c.parameters[kCharset]});
        release_start(c);
        return false;
    }
    return true;
}

bool new_handle(Context &c) {
    char language[4] = {};
    std::snprintf(language, sizeof language, "%.3s", c.parameters[kLanguage]);
    if (mrv_create(&c.data, 1, language, 0) != 0) {
        show(c, 18);
        return false;
    }
    return true;
}

bool extract(Context &c) {
    rem_startup defaults{};
    if (remsu(c.util, &defaults) != 0) {
        show(c, 15);
        return false;
    }
    c.root = remncr(c.util);
    if (c.root == nullptr) {
        show(c, 17, {c.parameters[kDataFile]});
        return false;
    }
    rem_file_request open{0x3, c.parameters[kDataFile], 0, nullptr, nullptr, 0};
    c.file = remfop(c.util, &open);
    if (c.file == nullptr) {
        show(c, 16, {c.parameters[kDataFile]});
        return false;
    }
    char base[8] = {};
    if (remygbl(c.util, c.file, base) != 0) {
        show(c, 30, {c.parameters[kDataFile]});
        return false;
    }
    std::snprintf(c.parameters[kLanguage], sizeof c.parameters[kLanguage], "%s", base);
    if (remysl(c.util, c.file, c.parameters[kLanguage], c.parameters[kLanguage]) != 0 && remysl(c.util, c.file, "___", "___") != 0) {
        show(c, 22, {c.parameters[kDataFile]});
        return false;
    }
    if (!new_handle(c)) return false;
    struct stat st{};
    if (stat(c.parameters[kFile], &st) == 0) {
        if (mrv_open_file(c.data, c.parameters[kFile]) != 0) return false;
        search(c);
        if (c.found) {
            show(c, 29, {c.parameters[kModule], c.parameters[kVersion]});
            show(c, 33);
            entry_list(c);
            return false;
        }
    } else if (mrv_create_file(c.data, c.parameters[kFile]) != 0) {
        show(c, 19);
        return false;
    }
    mrv_entry_header header{};
    std::memcpy(header.type, "RES", 4);
    std::snprintf(header.module, sizeof header.module, "%.30s", c.parameters[kModule]);
    std::snprintf(header.version, sizeof header.version, "%.20s", c.parameters[kVersion]);
    std::snprintf(header.file, sizeof header.file, "%.31s", file_part(c.parameters[kDataFile]).c_str());
    std::snprintf(header.language, sizeof header.language, "%.3s", c.parameters[kLanguage]);
    std::snprintf(header.charset, sizeof header.charset, "%.30s", c.parameters[kCharset]);
    std::snprintf(header.date, sizeof header.date, "%s", "date");
    if (mrv_add_header(c.data, &header) != 0) {
        show(c, 20);
        return false;
    }
    mrv_item group{1, "ZM2"};
    if (mrv_begin_item(c.data, &group) != 0) {
        show(c, 106);
        return false;
    }
    bool walked = walk(c);
    bool closed = remfcl(c.util, c.file) == 0;
    c.file = nullptr;
    closed = remndy(c.util, c.root, nullptr) == 0 && closed;
    c.root = nullptr;
    if (!closed) show(c, 28);
    return walked && closed;
}

// Writes one translation into the resource file's string table of the language.
struct InsertTarget {
    Context *c;
    rem_resource_file *file;
    int32_t table;
};

int32_t put_translation(void *user, int32_t resource, int32_t index, const char *text, int32_t length) {
    auto &t = *static_cast<InsertTarget *>(user);
    ut_tkstring s{const_cast<char *>(text), length, t.c->target_set.charset};
    return remyss(t.c->util, t.file, t.table, static_cast<uint32_t>(resource), static_cast<uint32_t>(index), &s) == 0 ? 0 : 1;
}

bool insert(Context &c) {
    if (!new_handle(c)) return false;
    if (mrv_open_file(c.data, c.parameters[kFile]) != 0) {
        show(c, 19);
        return false;
    }
    search(c);
    if (!c.found) {
        show(c, 201, {c.parameters[kModule], c.parameters[kVersion]});
        show(c, 211);
        entry_list(c);
        return false;
    }
    int32_t usable = 0;
    if (mrv_check_entry(c.data, c.found_id, &usable) != 0 || !usable) {
        show(c, 203, {c.found_id});
        return false;
    }
    mrv_entry_header header{};
    if (mrv_select_entry(c.data, c.found_id) != 0 || mrv_read_header(c.data, c.found_id, &header) != 0) {
        show(c, 204, {c.found_id});
        return false;
    }
    if (std::strcmp(header.type, "RES") != 0) {
        show(c, 205, {c.found_id});
        return false;
    }
    if (file_part(c.parameters[kDataFile]) != header.file) {
        show(c, 208);
        return false;
    }
    if (mrv_close_to(c.data, 0) != 0) {
        show(c, 209);
        return false;
    }
    int32_t held = 0;
    if (mrv_has_language(c.data, c.found_id, c.parameters[kLanguage], &held) != 0 || !held) {
        show(c, 202, {c.parameters[kLanguage]});
        show(c, 211);
        entry_list(c);
        return false;
    }
    // The translations go into the resource file's table of that language, made when the
    // file has none yet.
    rem_startup defaults{};
    rem_file_request open{0x3, c.parameters[kDataFile], 1, nullptr, nullptr, 0};
    rem_resource_file *file = remsu(c.util, &defaults) == 0 ? remfop(c.util, &open) : nullptr;
    char language[4] = {};
    std::snprintf(language, sizeof language, "%.3s", c.parameters[kLanguage]);
    int32_t table = file != nullptr ? remycr(c.util, file, language) : -1;
    InsertTarget target{&c, file, table};
    bool ok = table > 0 && mrv_set_put_callback(c.data, put_translation, &target) == 0 && mrv_insert(c.data, c.found_id) == 0;
    if (file != nullptr) {
        ok = ok && remfco(c.util, file) == 0;
        ok = remfcl(c.util, file) == 0 && ok;
    }
    if (!ok) show(c, 210);
    return ok;
}

}  // namespace

void show_text(const char *text) { win_message_box(nullptr, text, kTitle, kBoxStyle); }

void show(Context &c, uint32_t number, std::initializer_list<Arg> args) {
    const char *text = c.messages != nullptr ? ls_msg_text(c.messages, number, nullptr) : nullptr;
    if (text == nullptr) {
        show_text("Fatal error reading message file\n");
        return;
    }
    std::string templ = text;
    if (!plain_message(number)) {
        char head[32];
        std::snprintf(head, sizeof head, "%s-%05u: ", "nxt", number);
        templ = head + templ;
    }
    show_text(fill(templ.c_str(), args).c_str());
}

}  // namespace nxpt

extern "C" int nxptdr(int argc, char **argv) {
    using namespace nxpt;
    Context &c = g_context;
    if (!start(c, argc, argv)) return 1;
    bool ok = c.operation == 1 ? extract(c) : insert(c);
    if (!ok) {
        show(c, 10);
        if (c.file != nullptr) remfcl(c.util, c.file);
        if (c.root != nullptr) remndy(c.util, c.root, nullptr);
        if (c.data != nullptr) mrv_close(c.data, 1);
        c.file = nullptr;
        c.root = nullptr;
        c.data = nullptr;
        remsd(c.util);
        release_start(c);
        return 1;
    }
    int result = 0;
    if (c.operation == 1 && mrv_write_file(c.data, 0) != 0) {
        show(c, 26);
        // A data file that was not written is a failed extract: the strings are not there.
        result = 1;
    }
    if (mrv_close(c.data, 1) != 0 && result == 0) {
        show(c, 27);
        result = 1;
    }
    c.data = nullptr;
    remsd(c.util);
    release_start(c);
    return result;
}
