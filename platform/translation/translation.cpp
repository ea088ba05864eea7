// The translation-data library stand-in (translation.h): a handle holds the parsed data file
// (its header fields, entry headers and messages), the entry being made with its open items,
// and writes the whole file back as PO text.
//
// Design notes:
//  1. A data file has one character set, that of its first entry (the PO header's
//     charset); an entry in another set is refused.
//  2. An entry's languages are its base language (of the msgids) and the file's "Language"
//     field (of the msgstrs); a translator's tools keep both.
//  3. A message's context names its entry first ("N/..."), so entries of one file never
//     share a message and INSERT finds an entry's messages by that prefix.
#include "translation.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "po_text.h"

struct mrv_handle {
    std::string language;   // the language INSERT puts back
    std::string path;
    std::vector<mrv::PoMessage> messages;   // the file's, header first
    std::vector<mrv_entry_header> entries;
    std::string file_language;
    std::string charset;     // the file's PO charset name
    int32_t selected = 0;
    // The entry being made.
    bool adding = false;
    mrv_entry_header added{};
    std::vector<std::string> groups;
    std::vector<mrv::PoMessage> added_messages;
    mrv::PoMessage *open_string = nullptr;
    int32_t depth = 0;
    mrv_put_callback put = nullptr;
    void *put_user = nullptr;
};

namespace {

constexpr size_t kLargestFile = 64u << 20;

// The PO name of a character set of the language runtime.
std::string po_charset(const char *name) {
    static const struct {
        const char *set, *po;
    } names[] = {
        {"UTF8", "UTF-8"}, {"AL32UTF8", "UTF-8"}, {"US7ASCII", "ASCII"}, {"WE8ISO8859P1", "ISO-8859-1"},
        {"WE8ISO8859P15", "ISO-8859-15"}, {"WE8MSWIN1252", "CP1252"}, {"EE8ISO8859P2", "ISO-8859-2"},
        {"CL8ISO8859P5", "ISO-8859-5"}, {"EE8MSWIN1250", "CP1250"}, {"CL8MSWIN1251", "CP1251"},
    };
    for (const auto &n : names)
        if (strcasecmp(n.set, name) == 0) return n.po;
    return std::string();
}

std::string field_value(const std::string &header, const char *name) {
    std::string key = std::string(name) + ":";
    size_t at = 0;
    while (at < header.size()) {
        size_t end = header.find('\n', at);
        if (end == std::string::npos) end = header.size();
        std::string line = header.substr(at, end - at);
        if (line.compare(0, key.size(), key) == 0) {
            std::string v = line.substr(key.size());
            while (!v.empty() && v.front() == ' ') v.erase(0, 1);
            return v;
        }
        at = end + 1;
    }
    return std::string();
}

void copy_field(char *out, size_t size, const std::string &value) {
    std::memset(out, 0, size);
    std::strncpy(out, value.c_str(), size - 1);
}

// "N|RES|module|version|file|language|charset|date"
bool entry_from_field(const std::string &value, mrv_entry_header &h) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (true) {
        size_t bar = value.find('|', at);
        parts.push_back(value.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        if (bar == std::string::npos) break;
        at = bar + 1;
    }
    if (parts.size() != 8) return false;
    char *end = nullptr;
    long id = std::strtol(parts[0].c_str(), &end, 10);
    if (end == parts[0].c_str() || *end != '\0' || id <= 0 || id > 1000000) return false;
    h = mrv_entry_header{};
    h.id = static_cast<int32_t>(id);
    copy_field(h.type, sizeof h.type, parts[1]);
    copy_field(h.module, sizeof h.module, parts[2]);
    copy_field(h.version, sizeof h.version, parts[3]);
    copy_field(h.file, sizeof h.file, parts[4]);
    copy_field(h.language, sizeof h.language, parts[5]);
    copy_field(h.charset, sizeof h.charset, parts[6]);
    copy_field(h.date, sizeof h.date, parts[7]);
    return true;
}

std::string entry_field(const mrv_entry_header &h) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "X-Entry-%d: %d|%s|%s|%s|%s|%s|%s|%s\n", h.id, h.id, h.type, h.module, h.version, h.file,
                  h.language, h.charset, h.date);
    return buf;
}

const mrv_entry_header *find_entry(const mrv_handle *h, int32_t id) {
    for (const auto &e : h->entries)
        if (e.id == id) return &e;
    return nullptr;
}

// The entry id that a message's context names.
int32_t context_entry(const mrv::PoMessage &m) {
    if (!m.has_context) return 0;
    return static_cast<int32_t>(std::strtol(m.context.c_str(), nullptr, 10));
}

bool read_file(mrv_handle *h, const std::string &path) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kLargestFile) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    std::string error;
    std::vector<mrv::PoMessage> messages;
    if (!mrv::parse_po(s.str(), messages, error)) return false;
    if (messages.empty() || messages[0].has_context || !messages[0].id.empty()) return false;
    h->messages = std::move(messages);
    const std::string &header = h->messages[0].translation;
    h->file_language = field_value(header, "Language");
    std::string type = field_value(header, "Content-Type");
    size_t cs = type.find("charset=");
    h->charset = cs == std::string::npos ? std::string() : type.substr(cs + 8);
    h->entries.clear();
    size_t at = 0;
    while ((at = header.find("X-Entry-", at)) != std::string::npos) {
        size_t colon = header.find(':', at), end = header.find('\n', at);
        if (colon == std::string::npos || (end != std::string::npos && colon > end)) return false;
        std::string value = header.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        mrv_entry_header e;
        if (!entry_from_field(value, e) || find_entry(h, e.id) != nullptr) return false;
        h->entries.push_back(e);
        at = colon;
    }
    h->path = path;
    return true;
}

std::string header_text(const mrv_handle *h) {
    std::string t = "Project-Id-Version: " + std::string(h->entries.empty() ? "" : h->entries[0].module) + "\n"
                    "Report-Msgid-Bugs-To: \n"
                    "POT-Creation-Date: \n"
                    "PO-Revision-Date: \n"
                    "Last-Translator: \n"
                    "Language-Team: \n"
                    "Language: " + h->file_language + "\n"
                    "MIME-Version: 1.0\n"
                    "Content-Type: text/plain; charset=" + h->charset + "\n"
                    "Content-Transfer-Encoding: 8bit\n";
    for (const auto &e : h->entries) t += entry_field(e);
    return t;
}

mrv::PoMessage *current_messages_end(mrv_handle *h) { return h->added_messages.empty() ? nullptr : &h->added_messages.back(); }

}  // namespace

extern "C" {

int32_t mrv_create(mrv_handle **handle, int32_t, const char *language, int32_t) {
    if (handle == nullptr) return 1;
    *handle = new (std::nothrow) mrv_handle;
    if (*handle == nullptr) return 1;
    (*handle)->language = language != nullptr ? language : "";
    return 0;
}

int32_t mrv_create_file(mrv_handle *h, const char *path) {
    // Nothing reaches the disk before the entry is written whole.
    if (h == nullptr || path == nullptr || path[0] == '\0') return 1;
    h->path = path;
    h->messages.clear();
    h->messages.emplace_back();
    h->entries.clear();
    return 0;
}

int32_t mrv_open_file(mrv_handle *h, const char *path) {
    if (h == nullptr || path == nullptr) return 1;
    return read_file(h, path) ? 0 : 1;
}

int32_t mrv_write_file(mrv_handle *h, int32_t) {
    if (h == nullptr || h->path.empty()) return 1;
    if (h->adding) {
        h->entries.push_back(h->added);
        for (auto &m : h->added_messages) h->messages.push_back(std::move(m));
        h->added_messages.clear();
        h->adding = false;
    }
    if (h->messages.empty()) h->messages.emplace_back();
    h->messages[0].has_context = false;
    h->messages[0].id.clear();
    h->messages[0].translation = header_text(h);
    std::string text;
    for (const auto &m : h->messages) text += mrv::write_po_message(m);
    // Written aside and renamed, so that a failed write leaves the old file as it was.
    const std::string temporary = h->path + ".new";
    FILE *f = std::fopen(temporary.c_str(), "wb");
    if (f == nullptr) return 1;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), h->path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}

int32_t mrv_close(mrv_handle *h, int32_t) {
    delete h;
    return 0;
}

int32_t mrv_enumerate_entries(mrv_handle *h, mrv_entry_callback callback, void *user) {
    if (h == nullptr || callback == nullptr) return 1;
    for (const auto &e : h->entries) callback(h, &e, nullptr, user);
    return 0;
}

int32_t mrv_check_entry(mrv_handle *h, int32_t id, int32_t *usable) {
    if (h == nullptr || usable == nullptr) return 1;
    *usable = find_entry(h, id) != nullptr;
    return 0;
}

int32_t mrv_select_entry(mrv_handle *h, int32_t id) {
    if (h == nullptr || find_entry(h, id) == nullptr) return 1;
    h->selected = id;
    return 0;
}

int32_t mrv_read_header(mrv_handle *h, int32_t id, mrv_entry_header *header) {
    const mrv_entry_header *e = h != nullptr ? find_entry(h, id) : nullptr;
    if (e == nullptr || header == nullptr) return 1;
    *header = *e;
    return 0;
}

int32_t mrv_has_language(mrv_handle *h, int32_t id, const char *language, int32_t *held) {
    const mrv_entry_header *e = h != nullptr ? find_entry(h, id) : nullptr;
    if (e == nullptr || language == nullptr || held == nullptr) return 1;
    *held = strcasecmp(e->language, language) == 0 || (!h->file_language.empty() && strcasecmp(h->file_language.c_str(), language) == 0);
    return 0;
}

int32_t mrv_enumerate_languages(mrv_handle *h, int32_t id, mrv_language_callback callback, void *user) {
    const mrv_entry_header *e = h != nullptr ? find_entry(h, id) : nullptr;
    if (e == nullptr || callback == nullptr) return 1;
    callback(h, e->language, nullptr, user);
    if (!h->file_language.empty() && strcasecmp(h->file_language.c_str(), e->language) != 0)
        callback(h, h->file_language.c_str(), nullptr, user);
    return 0;
}

int32_t mrv_set_put_callback(mrv_handle *h, mrv_put_callback callback, void *user) {
    if (h == nullptr) return 1;
    h->put = callback;
    h->put_user = user;
    return 0;
}

int32_t mrv_insert(mrv_handle *h, int32_t id) {
    const mrv_entry_header *e = h != nullptr ? find_entry(h, id) : nullptr;
    if (e == nullptr || h->put == nullptr) return 1;
    // The base language puts its own texts back; another the file's translations of them.
    const bool base = strcasecmp(e->language, h->language.c_str()) == 0;
    if (!base && strcasecmp(h->file_language.c_str(), h->language.c_str()) != 0) return 1;
    for (const auto &m : h->messages) {
        if (context_entry(m) != id || m.fuzzy) continue;
        const std::string &text = base ? m.id : m.translation;
        if (text.empty()) continue;
        // "N/resource/groups.../code/index"
        const std::string &c = m.context;
        size_t first = c.find('/'), last = c.rfind('/');
        if (first == std::string::npos || last == first) return 1;
        const int32_t resource = static_cast<int32_t>(std::strtol(c.c_str() + first + 1, nullptr, 10));
        const int32_t index = static_cast<int32_t>(std::strtol(c.c_str() + last + 1, nullptr, 10));
        if (h->put(h->put_user, resource, index, text.data(), static_cast<int32_t>(text.size())) != 0) return 1;
    }
    return 0;
}

int32_t mrv_add_header(mrv_handle *h, const mrv_entry_header *header) {
    if (h == nullptr || header == nullptr || h->adding) return 1;
    const std::string set = po_charset(header->charset);
    if (set.empty() || (!h->charset.empty() && strcasecmp(h->charset.c_str(), set.c_str()) != 0)) return 1;
    h->charset = set;
    h->added = *header;
    int32_t next = 1;
    for (const auto &e : h->entries)
        if (e.id >= next) next = e.id + 1;
    h->added.id = next;
    h->adding = true;
    h->groups.clear();
    h->added_messages.clear();
    h->depth = 0;
    return 0;
}

int32_t mrv_mark(mrv_handle *h, int32_t *position) {
    if (h == nullptr || position == nullptr) return 1;
    *position = h->depth;
    return 0;
}

int32_t mrv_close_to(mrv_handle *h, int32_t position) {
    if (h == nullptr || position < 0 || position > h->depth) return 1;
    while (h->depth > position) mrv_end_item(h);
    return 0;
}

int32_t mrv_begin_item(mrv_handle *h, const mrv_item *item) {
    if (h == nullptr || item == nullptr || !h->adding || item->data == nullptr) return 1;
    if (item->kind == 1) {
        h->groups.push_back(std::string(static_cast<const char *>(item->data)).substr(0, 3));
        h->open_string = nullptr;
    } else if (item->kind == 2) {
        const auto *s = static_cast<const mrv_string_item *>(item->data);
        mrv::PoMessage m;
        m.has_context = true;
        m.context = std::to_string(h->added.id) + "/" + std::to_string(s->resource);
        for (const auto &g : h->groups)
            if (!g.empty()) m.context += "/" + g;
        m.context += "/" + std::string(s->code != nullptr ? s->code : "") + "/" + std::to_string(s->index);
        m.id.assign(s->text != nullptr ? s->text : "", s->text != nullptr && s->length > 0 ? static_cast<size_t>(s->length) : 0);
        h->added_messages.push_back(std::move(m));
        h->groups.emplace_back();
        h->open_string = current_messages_end(h);
    } else {
        return 1;
    }
    ++h->depth;
    return 0;
}

int32_t mrv_item_attribute(mrv_handle *h, int32_t, const mrv_attribute *attribute) {
    if (h == nullptr || attribute == nullptr || h->open_string == nullptr) return 1;
    char code[5] = {};
    std::memcpy(code, attribute->code, 4);
    h->open_string->extracted.push_back(std::string(code) + " " + (attribute->text != nullptr ? attribute->text : ""));
    return 0;
}

int32_t mrv_end_item(mrv_handle *h) {
    if (h == nullptr || h->depth == 0) return 1;
    --h->depth;
    if (!h->groups.empty()) h->groups.pop_back();
    h->open_string = nullptr;
    return 0;
}

}  // extern "C"
