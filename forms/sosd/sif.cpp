// The forms runtime's operating-system layer over POSIX: memory, files, temporary files,
// the module search and module file images (memory-mapped when allowed), configuration
// variables, user-exit libraries, host commands, message boxes and the default font.
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <cinttypes>
#include <cstdio>

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kolvane.h"
#include "sif.h"

extern char **environ;

namespace {

uint32_t le32(const unsigned char *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void put_le32(unsigned char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::string config(const char *name)
{
    char buffer[513];
    const int length = ic_config_text(name, buffer, sizeof buffer);
    return length > 0 ? std::string(buffer, size_t(length)) : std::string();
}

// Entries of a ";" list, each trimmed of leading blanks and cut at the first blank.
std::vector<std::string> list_entries(const std::string &value)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= value.size()) {
        size_t end = value.find(';', start);
        if (end == std::string::npos) end = value.size();
        std::string entry = value.substr(start, end - start);
        const size_t first = entry.find_first_not_of(" \t\n\r\v\f");
        entry = first == std::string::npos ? std::string() : entry.substr(first);
        const size_t cut = entry.find_first_of(" \t\n\r\v\f");
        if (cut != std::string::npos) entry.resize(cut);
        if (!entry.empty()) out.push_back(entry);
        start = end + 1;
    }
    return out;
}

struct name_parts {
    std::string directory, base, extension;
};
name_parts split_name(const std::string &name)
{
    name_parts parts;
    const size_t slash = name.find_last_of('/');
    const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    if (slash != std::string::npos) parts.directory = name.substr(0, slash);
    const size_t dot = file.find_last_of('.');
    parts.base = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
    if (dot != std::string::npos && dot != 0) parts.extension = file.substr(dot + 1);
    return parts;
}

std::string join_name(const std::string &directory, const std::string &base, const std::string &extension)
{
    std::string out = directory;
    if (!out.empty() && out.back() != '/') out += '/';
    out += base;
    if (!extension.empty()) out += "." + extension;
    return out;
}

bool readable_file(const std::string &name)
{
    struct stat info;
    return ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(name.c_str(), R_OK) == 0;
}

const char *mode_of(int32_t type, int32_t kind)
{
    if (type == SIF_TEXT) return "r";
    if (type >= 0 && type <= 1 && (kind == SIF_TEXT_FILE || kind == SIF_ERRORS)) return "r";
    if (type == SIF_LIBRARY && kind == SIF_ERRORS) return "r";
    return "rb";
}

}  // namespace

// ---- memory

void *sif_calloc(size_t size) { return std::calloc(1, size ? size : 1); }
void *sif_alloc(size_t size) { return sif_calloc(size); }
void *sif_calloc_ctx(hicgc, size_t size) { return sif_calloc(size); }
void *sif_realloc(void *block, size_t size) { return std::realloc(block, size ? size : 1); }
void sif_free(void *block) { std::free(block); }

// ---- files and streams

FILE *sif_open_stream(const char *name, const char *mode) { return std::fopen(name, mode); }

int32_t sif_exists(const char *name) { return name && readable_file(name) ? 1 : 0; }

int32_t sif_close_stream(FILE *stream) { return stream && std::fclose(stream) != 0 ? 1 : 0; }

int32_t sif_is_directory(const char *name)
{
    struct stat info;
    return ::stat(name, &info) == 0 && S_ISDIR(info.st_mode) ? 1 : 0;
}

long sif_file_size(FILE *stream)
{
    std::fseek(stream, 0, SEEK_END);
    const long size = std::ftell(stream);
    std::fseek(stream, 0, SEEK_SET);
    return size;
}

int32_t sif_write_page(FILE *stream, const void *page) { return std::fwrite(page, 1, SIF_HEADER_SIZE, stream) == SIF_HEADER_SIZE ? 0 : 1; }

int32_t sif_write_bytes(FILE *stream, const void *bytes, size_t count) { return std::fwrite(bytes, 1, count, stream) == count ? 0 : 1; }

int32_t sif_rename(const char *from, const char *to) { return std::rename(from, to) == 0 ? 0 : -1; }

int32_t sif_copy_file(const char *from, const char *to)
{
    FILE *in = std::fopen(from, "rb");
    if (!in) return -1;
    const int fd = ::open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FILE *out = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!out) {
        if (fd >= 0) ::close(fd);
        std::fclose(in);
        return -1;
    }
    std::vector<char> buffer(32000);
    bool ok = true;
    for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;)
        ok = ok && std::fwrite(buffer.data(), 1, n, out) == n;
    ok = ok && !std::ferror(in);
    std::fclose(in);
    ok = std::fclose(out) == 0 && ok;
    return ok ? 0 : -1;
}

sif_file *sif_open_file(const char *name, int32_t kind)
{
    const char *mode = kind == 1 ? "rb" : kind == 3 ? "r+b" : "w+b";
    FILE *stream = std::fopen(name, mode);
    if (!stream) return nullptr;
    auto *file = static_cast<sif_file *>(sif_alloc(sizeof(sif_file)));
    if (!file) {
        std::fclose(stream);
        return nullptr;
    }
    std::snprintf(file->name, sizeof file->name, "%s", name);
    file->stream = stream;
    return file;
}

long sif_write_blocks(sif_file *file, const void *data, size_t block_size, long number, long count,
                      int32_t positioned)
{
    if (positioned && std::fseek(file->stream, long(block_size) * (number - 1), SEEK_SET) != 0) return 0;
    const size_t n = block_size * size_t(count);
    return std::fwrite(data, 1, n, file->stream) == n ? count : 0;
}

long sif_read_blocks(sif_file *file, void *data, size_t block_size, long number, long count, int32_t positioned)
{
    if (positioned && std::fseek(file->stream, long(block_size) * (number - 1), SEEK_SET) != 0) return 0;
    const size_t n = block_size * size_t(count);
    if (std::fread(data, 1, n, file->stream) == n) return count;
    return std::feof(file->stream) ? -1 : 0;
}

int32_t sif_close_file(sif_file *file)
{
    if (!file) return 0;
    const int result = std::fclose(file->stream);
    sif_free(file);
    return result == 0 ? 0 : -1;
}

int32_t sif_delete_file(sif_file *file)
{
    if (file->name[0] && std::remove(file->name) != 0) return 1;
    sif_close_file(file);
    return 0;
}

int sif_create_temporary(char *name, size_t size, const char *prefix)
{
    std::string dir;
    for (const char *variable : {"TARVEX25_TMP", "TMPDIR"}) {
        const char *value = std::getenv(variable);
        if (value && *value && sif_is_directory(value)) {
            dir = value;
            break;
        }
    }
    if (dir.empty()) dir = "/tmp";
    std::string pattern = dir + "/" + prefix + "XXXXXX";
    if (pattern.size() + 1 > size) return -1;
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    ::fchmod(fd, 0600);
    std::memcpy(name, buffer.data(), buffer.size());
    return fd;
}

// ---- module file headers

uint32_t sif_header_size() { return SIF_HEADER_SIZE; }

void sif_header_init(sif_header *header, uint32_t type, uint32_t version)
{
    std::memset(header, 0, sizeof *header);
    header->word[0] = SIF_FILE_MARK;
    header->word[1] = type;
    header->word[2] = version;
    header->word[5] = 1;
}

uint32_t sif_header_word(const sif_header *header, int32_t number)
{
    return number >= 2 && number <= 7 ? header->word[number - 2] : 0;
}

int32_t sif_header_set_word(sif_header *header, int32_t number, uint32_t value)
{
    if (number < 5 || number > 7) return 1;
    header->word[number - 2] = value;
    return 0;
}

void sif_header_set_piece_size(sif_header *header, uint32_t piece, uint32_t size)
{
    if (piece < SIF_MAX_PIECES) header->piece_size[piece] = size;
}

int32_t sif_header_write(const sif_header *header, FILE *stream)
{
    unsigned char page[SIF_HEADER_SIZE];
    for (int i = 0; i < 6; ++i) put_le32(page + 4 * i, header->word[i]);
    for (uint32_t i = 0; i < SIF_MAX_PIECES; ++i) put_le32(page + 24 + 4 * i, header->piece_size[i]);
    return sif_write_page(stream, page);
}

void sif_header_read(sif_header *header, const unsigned char *bytes)
{
    for (int i = 0; i < 6; ++i) header->word[i] = le32(bytes + 4 * i);
    for (uint32_t i = 0; i < SIF_MAX_PIECES; ++i) header->piece_size[i] = le32(bytes + 24 + 4 * i);
}

// ---- module search

const char *sif_extension(int32_t type, int32_t kind)
{
    static const char *const forms[] = {"fmb", "fmt", "fmx", "err", "fmb", "fmb", "fmb"};
    static const char *const menus[] = {"mmb", "mmt", "mmx", "err", "mmb", "mmb", "mmb"};
    static const char *const libraries[] = {"qrl", "qrd", "qrx", "err", "qrl", "qra", "qrl"};
    const bool known = kind >= 0 && kind <= 6;
    switch (type) {
    case SIF_FORM: return known ? forms[kind] : "fmb";
    case SIF_MENU: return known ? menus[kind] : "mmb";
    case SIF_LIBRARY: return known ? libraries[kind] : "qrl";
    case SIF_TEXT: return "txt";
    case SIF_CUSTOM: return "vbx";
    default: return "fmb";
    }
}

int32_t sif_uses_search_path(int32_t type, int32_t kind)
{
    if (type == SIF_CUSTOM) return 1;
    if (type == SIF_FORM || type == SIF_MENU) return kind == SIF_RUNTIME || kind == SIF_SEARCHED_SOURCE;
    if (type == SIF_LIBRARY) return kind == 0 || kind == SIF_RUNTIME;
    return 0;
}

size_t sif_search_path(char *buffer, size_t size)
{
    const std::string path = config("MERROW45_PATH") + ";" + config("QUENDAL_PATH");
    const size_t n = path.size() < size ? path.size() : size - 1;
    std::memcpy(buffer, path.data(), n);
    buffer[n] = '\0';
    return n;
}

int32_t sif_search_file(hicgc, char *path, size_t size, const char *directory, const char *name, int32_t type,
                        int32_t kind, FILE **stream, int32_t compose_only, int32_t force_default, int32_t open)
{
    if (!name || !*name) return 1;
    const name_parts parts = split_name(name);
    const std::string given_dir = directory ? directory : "";
    auto deliver = [&](const std::string &full) {
        if (full.size() + 1 > size) return false;
        std::memcpy(path, full.c_str(), full.size() + 1);
        return true;
    };
    if (compose_only) {
        const std::string ext = (parts.extension.empty() || force_default) ? sif_extension(type, kind) : parts.extension;
        return deliver(join_name(given_dir.empty() ? parts.directory : given_dir, parts.base, ext)) ? 0 : 1;
    }
    std::vector<std::string> extensions;
    if (!parts.extension.empty())
        extensions.push_back(parts.extension);
    else
        extensions = {sif_extension(type, kind), ""};
    const char *mode = mode_of(type, kind);
    auto try_dir = [&](const std::string &dir) {
        for (const std::string &ext : extensions) {
            const std::string full = join_name(dir, parts.base, ext);
            if (!readable_file(full)) continue;
            if (open && stream) {
                FILE *f = std::fopen(full.c_str(), mode);
                if (!f) continue;
                if (!deliver(full)) {
                    std::fclose(f);
                    return false;
                }
                *stream = f;
                return true;
            }
            if (deliver(full)) return true;
        }
        return false;
    };
    if (try_dir(given_dir.empty() ? parts.directory : given_dir)) return 0;
    if ((parts.directory.empty() && !given_dir.empty()) || type == SIF_CUSTOM)
        if (try_dir("")) return 0;
    if (sif_uses_search_path(type, kind) &&
        (parts.directory.empty() || type == SIF_CUSTOM || parts.directory.find('%') != std::string::npos)) {
        std::vector<std::string> dirs;
        const size_t p1 = parts.directory.find('%');
        const size_t p2 = p1 == std::string::npos ? p1 : parts.directory.find('%', p1 + 1);
        std::string named;
        if (p2 != std::string::npos && p2 > p1 + 1) named = config(parts.directory.substr(p1 + 1, p2 - p1 - 1).c_str());
        if (!named.empty())
            dirs = list_entries(named);
        else {
            dirs = list_entries(config("MERROW45_PATH"));
            for (const std::string &d : list_entries(config("QUENDAL_PATH"))) dirs.push_back(d);
        }
        for (const std::string &dir : dirs)
            if (try_dir(dir)) return 0;
    }
    return 1;
}

int32_t sif_find_file(hicgc context, const char *name, int32_t type, int32_t kind, char *path, size_t size,
                      FILE **stream)
{
    return sif_search_file(context, path, size, nullptr, name, type, kind, stream, 0, 0, stream != nullptr);
}

int32_t sif_library_kind(const char *name, int32_t kind)
{
    const std::string ext = split_name(name).extension;
    const char *const *table = nullptr;
    static const char *const source[] = {"fmb", "mmb", "qrl"}, *const runtime[] = {"fmx", "mmx", "lib"},
                             *const text[] = {"fmt", "mmt", "qrd"};
    if (kind == SIF_SOURCE) table = source;
    if (kind == SIF_RUNTIME) table = runtime;
    if (kind == SIF_TEXT_FILE) table = text;
    for (int i = 0; table && i < 3; ++i)
        if (ext == table[i]) return i;
    return 3;
}

void sif_strip_extension(char *buffer, size_t size, const char *name)
{
    std::memset(buffer, 0, size);
    const std::string text = name;
    const size_t separator = text.find_last_of("/:\\");
    const size_t dot = text.find_last_of('.');
    const size_t end = dot != std::string::npos && (separator == std::string::npos || dot > separator) ? dot : text.size();
    const size_t n = end < size ? end : size - 1;
    std::memcpy(buffer, text.data(), n);
}

// ---- module file images

int32_t sif_load_file_image(hicgc context, sif_image *owner, sif_image **image, int32_t type, const char *name,
                            const char *directory, char *path, uint32_t highest, uint32_t lowest, uint32_t *version)
{
    if (!name || !*name) return SIF_NO_NAME;
    FILE *stream = nullptr;
    if (sif_search_file(context, path, 513, directory, name, type, SIF_RUNTIME, &stream, 0, 0, 1) != 0)
        return SIF_NOT_FOUND;
    struct closer {
        FILE *f;
        ~closer() { std::fclose(f); }
    } close_at_end{stream};
    const long file_size = sif_file_size(stream);
    if (file_size < long(SIF_HEADER_SIZE)) return SIF_NOT_FOUND;
    auto *loaded = static_cast<sif_image *>(sif_alloc(sizeof(sif_image)));
    if (!loaded) return SIF_NO_MEMORY;
    loaded->owner = owner;
    loaded->file_size = size_t(file_size);
    const unsigned char *view = nullptr;
    std::vector<unsigned char> header_bytes(SIF_HEADER_SIZE);
    if (context && (context->icgc_flg & ICGC_MAP_FILES)) {
        void *mapped = ::mmap(nullptr, size_t(file_size), PROT_READ, MAP_PRIVATE, ::fileno(stream), 0);
        if (mapped == MAP_FAILED) {
            sif_free(loaded);
            return SIF_NO_MEMORY;
        }
        loaded->view = mapped;
        loaded->mapped = 1;
        view = static_cast<const unsigned char *>(mapped);
        std::memcpy(header_bytes.data(), view, SIF_HEADER_SIZE);
    } else if (std::fread(header_bytes.data(), 1, SIF_HEADER_SIZE, stream) != SIF_HEADER_SIZE) {
        sif_free(loaded);
        return SIF_NOT_FOUND;
    }
    auto refuse = [&](int32_t status) {
        sif_image *ignored = nullptr;
        sif_unmap_file(context, loaded, &ignored);
        return status;
    };
    sif_header header;
    sif_header_read(&header, header_bytes.data());
    if (header.word[0] != SIF_FILE_MARK || header.word[1] != uint32_t(type)) return refuse(SIF_WRONG_FILE);
    if (header.word[2] > highest) return refuse(SIF_TOO_NEW);
    if (header.word[2] < lowest) return refuse(SIF_TOO_OLD);
    // The piece count comes from the file: it must fit the header's table.
    if (header.word[5] >= SIF_MAX_PIECES) return refuse(SIF_WRONG_FILE);
    const uint32_t count = header.word[5] + 1;
    uint64_t total = SIF_HEADER_SIZE;
    for (uint32_t i = 0; i < count; ++i) total += header.piece_size[i];
    if (total > uint64_t(file_size)) return refuse(SIF_NOT_FOUND);
    loaded->pieces = static_cast<sif_piece *>(sif_alloc(sizeof(sif_piece) * count));
    if (!loaded->pieces) return refuse(SIF_NO_MEMORY);
    loaded->piece_count = count;
    size_t offset = SIF_HEADER_SIZE;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t size = header.piece_size[i];
        loaded->pieces[i].size = size;
        if (size == 0) continue;
        if (view) {
            loaded->pieces[i].base = view + offset;
        } else {
            auto *block = static_cast<unsigned char *>(sif_alloc(size));
            if (!block) return refuse(SIF_NO_MEMORY);
            loaded->pieces[i].base = block;
            if (std::fread(block, 1, size, stream) != size) return refuse(SIF_NOT_FOUND);
        }
        offset += size;
    }
    *image = loaded;
    if (version) *version = header.word[2];
    return 0;
}

int32_t sif_unmap_file(hicgc, sif_image *image, sif_image **owner)
{
    if (!image) return 0;
    if (owner) *owner = image->owner;
    if (image->mapped)
        ::munmap(image->view, image->file_size);
    else
        for (uint32_t i = 0; i < image->piece_count; ++i) sif_free(const_cast<unsigned char *>(image->pieces[i].base));
    sif_free(image->pieces);
    sif_free(image);
    return 0;
}

sif_image *sif_image_owner(const sif_image *image) { return image ? image->owner : nullptr; }

// ---- configuration

int32_t sif_session_flag() { return config("MERROW45_SESSION").rfind("TRUE", 0) == 0 ? 1 : 0; }

int32_t sif_application_libraries(hicgc, char **names, int32_t room, int32_t *count)
{
    *count = 0;
    std::string value = config("MERROW45_APPSLIBS");
    if (value.empty()) return 0;
    for (char &ch : value) ch = ch == '"' || ch == '\'' ? ' ' : char(std::toupper(static_cast<unsigned char>(ch)));
    std::vector<std::string> words;
    for (size_t i = 0; i < value.size();) {
        const size_t start = value.find_first_not_of(' ', i);
        if (start == std::string::npos) break;
        const size_t end = value.find(' ', start);
        words.push_back(value.substr(start, end == std::string::npos ? std::string::npos : end - start));
        i = end == std::string::npos ? value.size() : end;
    }
    if (int32_t(words.size()) > room) return 0;
    for (size_t i = 0; i < words.size(); ++i) {
        names[i] = static_cast<char *>(sif_alloc(words[i].size() + 1));
        if (!names[i]) return 0;
        std::memcpy(names[i], words[i].c_str(), words[i].size() + 1);
    }
    if (int32_t(words.size()) < room) names[words.size()] = nullptr;
    *count = int32_t(words.size());
    return 1;
}

// ---- user exits

const char *sif_user_exit_folder()
{
    static std::string folder;
    if (folder.empty()) {
        const char *home = std::getenv("QUENDAL_HOME");
        folder = std::string(home && *home ? home : "/usr/lib/quendal") + "/lib";
    }
    return folder.c_str();
}

uintptr_t sif_locate_user_exit(hicgc c, const char *name, size_t length)
{
    using locate_fn = uintptr_t (*)(const char *, size_t, const ls_handle *);
    if (c->user_exit_library) {
        if (const uintptr_t found = reinterpret_cast<locate_fn>(c->user_exit_locate)(name, length, &c->language))
            return found;
    }
    std::string list = config("MERROW45_USEREXITS");
    if (list.empty()) list = "quellit.so";
    for (std::string entry : list_entries(list)) {
        // A plain library name loads only from the product's own library folder, never from
        // the current folder or the loader's search.
        if (entry.find('/') == std::string::npos) entry = std::string(sif_user_exit_folder()) + "/" + entry;
        void *library = ::dlopen(entry.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) continue;
        void *locate = ::dlsym(library, "_UELOCATEP");
        void *execute = ::dlsym(library, "_UEMERROWEXECUTE");
        const uintptr_t found =
            locate && execute ? reinterpret_cast<locate_fn>(locate)(name, length, &c->language) : 0;
        if (!found) {
            ::dlclose(library);
            continue;
        }
        if (c->user_exit_library && c->user_exit_library != library) ::dlclose(c->user_exit_library);
        c->user_exit_library = library;
        c->user_exit_locate = locate;
        c->user_exit_execute = execute;
        return found;
    }
    return 0;
}

void sif_unload_user_exits(hicgc c)
{
    if (c->user_exit_library) ::dlclose(c->user_exit_library);
    c->user_exit_library = c->user_exit_locate = c->user_exit_execute = nullptr;
}

// ---- processes

int32_t sif_run_and_wait(const char *command, int32_t)
{
    pid_t child = 0;
    const char *argv[] = {"/bin/sh", "-c", command, nullptr};
    if (::posix_spawn(&child, "/bin/sh", nullptr, nullptr, const_cast<char **>(argv), environ) != 0) return -1;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

int32_t sif_run(const char *command)
{
    pid_t child = 0;
    const char *argv[] = {"/bin/sh", "-c", command, nullptr};
    return ::posix_spawn(&child, "/bin/sh", nullptr, nullptr, const_cast<char **>(argv), environ) == 0 ? 0 : 1;
}

int32_t sif_host_command(const char *command, int32_t *show)
{
    if (show) *show = 0;
    if (!command || !*command) {
        sif_message_box("Use the Windows Program Manager to execute operating system commands.");
        return 0;
    }
    return sif_run_and_wait(command, 1) == 0 ? 0 : 1;
}

// ---- messages

void sif_message_box(const char *text)
{
    // The headless message box: its title and text on standard error. A text that opens with
    // the product's banner (the usage text) is its own title.
    static constexpr char kTitle[] = "Quendal Merrow 4.5";
    if (std::strncmp(text, kTitle, sizeof kTitle - 1) == 0) std::fprintf(stderr, "%s\n", text);
    else std::fprintf(stderr, "%s: %s\n", kTitle, text);
}

void sif_warning_box(const char *text, ...)
{
    std::string out;
    va_list arguments;
    va_start(arguments, text);
    for (const char *p = text; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            const char *argument = va_arg(arguments, const char *);
            out += argument ? argument : "";
            ++p;
        } else {
            out += *p;
        }
    }
    va_end(arguments);
    sif_message_box(out.c_str());
}

void sif_vprint(FILE *stream, const char *format, va_list arguments)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format, arguments);
    if (stream)
        std::fputs(text, stream);
    else
        sif_message_box(text);
}

void sif_print(FILE *stream, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    sif_vprint(stream, format, arguments);
    va_end(arguments);
}

size_t sif_format_number(double value, int32_t decimals, char *buffer, size_t size)
{
    const int d = decimals < 1 ? 1 : decimals > 16 ? 16 : decimals;
    const int n = std::snprintf(buffer, size, "%.*f", d, value);
    return n < 0 ? 0 : size_t(n) < size ? size_t(n) : size - 1;
}

// ---- default font

int32_t sif_default_font(hicgc, sif_font *font)
{
    const std::string value = config("MERROW45_DEFAULTFONT");
    if (value.empty()) return 1;
    std::vector<std::string> fields(4);
    size_t field = 0;
    for (char ch : value) {
        if (ch == '"') break;
        if (ch == '.') {
            if (++field == 4) break;
            continue;
        }
        fields[field] += ch;
    }
    font->mask |= 0x100;
    if (!fields[0].empty()) {
        std::snprintf(font->face, sizeof font->face, "%s", fields[0].c_str());
        font->mask |= 0x2;
    }
    if (!fields[1].empty() && fields[1] != "*") {
        font->size = std::atoi(fields[1].c_str()) * 100;
        font->mask |= 0x4;
    }
    auto upper = [](std::string s) {
        for (char &ch : s) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        return s;
    };
    static const char *const styles[] = {"PLAIN", "ITALIC", "OBLIQUE", "UNDERLINE", "OUTLINE", "SHADOW", "INVERTED",
                                         "OVERSTRIKE", "BLINK"};
    static const int32_t style_codes[] = {0, 1, 2, 4, 8, 16, 32, 64, 128};
    static const char *const weights[] = {"ULTRALIGHT", "EXTRALIGHT", "LIGHT", "DEMILIGHT", "MEDIUM",
                                          "DEMIBOLD", "BOLD", "EXTRABOLD", "ULTRABOLD"};
    if (!fields[2].empty() && fields[2] != "*") {
        font->style = 0x8000;
        for (int i = 0; i < 9; ++i)
            if (upper(fields[2]) == styles[i]) font->style = style_codes[i];
        font->mask |= 0x8;
    }
    if (!fields[3].empty() && fields[3] != "*") {
        font->weight = 0x8000;
        for (int i = 0; i < 9; ++i)
            if (upper(fields[3]) == weights[i]) font->weight = i + 1;
        font->mask |= 0x10;
    }
    return 0;
}

// ---- editor

int32_t sif_edit_text(const char *text, size_t length, char **result, size_t *result_length)
{
    std::string editor = config("MERROW45_EDITOR");
    for (const char *variable : {"VISUAL", "EDITOR"})
        if (editor.empty()) editor = config(variable);
    if (editor.empty()) editor = "vi";
    char name[512];
    const int fd = sif_create_temporary(name, sizeof name, "quendal-edit.");
    if (fd < 0) return 1;
    struct remover {
        const char *n;
        ~remover() { std::remove(n); }
    } remove_at_end{name};
    const bool written = ::write(fd, text, length) == ssize_t(length);
    ::close(fd);
    if (!written) return 1;
    // The file name is ours (mkstemp) and goes to the command quoted.
    if (sif_run_and_wait((editor + " '" + name + "'").c_str(), 1) < 0) return 1;
    FILE *in = std::fopen(name, "rb");
    if (!in) return 1;
    const long size = sif_file_size(in);
    auto *copy = size >= 0 ? static_cast<char *>(sif_alloc(size_t(size) + 1)) : nullptr;
    if (!copy) {
        std::fclose(in);
        return 2;
    }
    const bool read_all = std::fread(copy, 1, size_t(size), in) == size_t(size);
    std::fclose(in);
    if (!read_all) {
        sif_free(copy);
        return 1;
    }
    *result = copy;
    *result_length = size_t(size);
    return 0;
}

// ---- the catch-term scope

namespace {
sigjmp_buf *guard_jump = nullptr;
void guard_signal(int signal_number) { siglongjmp(*guard_jump, signal_number); }
}  // namespace

int32_t sif_guarded_run(int32_t catching, sif_body body, sif_shutdown shutdown, void *argument)
{
    if (!catching) return body(argument);
    static const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
    struct sigaction previous[4];
    sigjmp_buf jump;
    sigjmp_buf *outer = guard_jump;
    guard_jump = &jump;
    struct sigaction action {};
    action.sa_handler = &guard_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_NODEFER;
    for (int i = 0; i < 4; ++i) ::sigaction(kSignals[i], &action, &previous[i]);
    if (sigsetjmp(jump, 1) != 0) {
        // A fault passed through the scope: take down what exists and end with 4.
        for (int i = 0; i < 4; ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
        if (shutdown) shutdown(argument);
        std::fflush(nullptr);
        std::_Exit(4);
    }
    const int32_t result = body(argument);
    for (int i = 0; i < 4; ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
    guard_jump = outer;
    return result;
}

size_t sif_window_handle_text(hicgc, const ui_view *view, char *buffer, size_t size)
{
    if (!buffer || !size) return 0;
    buffer[0] = '\0';
    const win_window *window = view ? uivwzSystemWindow(view) : nullptr;
    if (!window) return 0;
    const int n = std::snprintf(buffer, size, "%" PRIuPTR, reinterpret_cast<uintptr_t>(window));
    return n > 0 ? (size_t(n) < size ? size_t(n) : size - 1) : 0;
}
