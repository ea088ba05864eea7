// The queue manager's start-up language and help file, its numbered texts, and the small text
// routines between the program's 16-bit characters and the UTF-8 of the report client services.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "front_common.h"
#include "langsupport.h"
#include "mospren.h"
#include "queue_core.h"
#include "registry.h"
#include "win_locale.h"

namespace {

const char *const kProductKey = "Software\\Quendal";
const char *const kUtf8Set = "AL24UTFFSS";

// The first half of a pair, which carries the upper ten bits of the character's offset from
// 0x10000.
bool high_surrogate(uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool low_surrogate(uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// True for a regular file only; a directory of that name or a failed stat counts as absent.
bool file_exists(const std::string &path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// A character beyond the 16-bit plane travels as a pair of surrogates: the pair becomes one
// four-byte sequence, as UTF-8 writes that character, so that the server sees the character
// and not two halves no reader accepts.
void WideToUtf8(const char16_t *text, char *output)
{
    // The caller provides the room: up to three bytes for each 16-bit unit, plus the terminator. A
    // pair needs four bytes for its two units, so it stays within that bound.
    auto *out = reinterpret_cast<unsigned char *>(output);
    for (const char16_t *p = text; p && *p; ++p) {
        uint32_t unit = *p;
        if (unit < 0x80) {
            *out++ = uint8_t(unit);
        } else if (unit < 0x800) {
            *out++ = uint8_t(0xC0 | (unit >> 6));
            *out++ = uint8_t(0x80 | (unit & 0x3F));
        } else if (high_surrogate(unit) && low_surrogate(p[1])) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80.
            // Looking at p[1] is in bounds, since at worst it is the terminator.
            const uint32_t code = 0x10000 + ((unit - 0xD800) << 10) + (uint32_t(p[1]) - 0xDC00);
            ++p;
            *out++ = uint8_t(0xF0 | (code >> 18));
            *out++ = uint8_t(0x80 | ((code >> 12) & 0x3F));
            *out++ = uint8_t(0x80 | ((code >> 6) & 0x3F));
            *out++ = uint8_t(0x80 | (code & 0x3F));
        } else {
            *out++ = uint8_t(0xE0 | (unit >> 12));
            *out++ = uint8_t(0x80 | ((unit >> 6) & 0x3F));
            *out++ = uint8_t(0x80 | (unit & 0x3F));
        }
    }
    *out = 0;
}

// A four-byte sequence comes back as its pair of surrogates. A sequence cut short by the end of
// the text stops there: no byte past the terminator is read.
void Utf8ToWide(const char *text, char16_t *output)
{
    // No sequence yields more units than it has bytes, so room for the length of the text plus the
    // terminator is enough.
    char16_t *out = output;
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    while (p && *p) {
        const uint32_t lead = *p;
        if (lead < 0x80) {
            *out++ = char16_t(lead);
            ++p;
            continue;
        }
        const int trail = lead <= 0xDF ? 1 : lead <= 0xEF ? 2 : 3;
        int have = 0;
        // Each byte is looked at only after the one before it proved non-zero, which keeps the
        // read inside the text.
        while (have < trail && p[1 + have])
            ++have;
        if (have < trail)
            break;
        if (trail == 1) {
            *out++ = char16_t(((lead & 0x1F) << 6) + (p[1] & 0x3F));
        } else if (trail == 2) {
            *out++ = char16_t(((lead & 0x0F) << 12) + ((p[1] & 0x3F) << 6) + (p[2] & 0x3F));
        } else {
            const uint32_t code = ((lead & 0x07) << 18) + ((p[1] & 0x3F) << 12) + ((p[2] & 0x3F) << 6) + (p[3] & 0x3F);
            // Four bytes can also spell values that no surrogate pair expresses; these become the
            // replacement character. For 0x1F600 the offset is 0xF600, which splits into 0x3D and
            // 0x200, hence D83D DE00.
            if (code >= 0x10000 && code <= 0x10FFFF) {
                *out++ = char16_t(0xD800 + ((code - 0x10000) >> 10));
                *out++ = char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
            } else {
                *out++ = char16_t(0xFFFD);
            }
        }
        p += 1 + trail;
    }
    *out = 0;
}

size_t TextLength(const char *text)
{
    return text ? std::strlen(text) : 0;
}

// The output needs room for twice the length plus the terminator and must not overlap the input,
// because it can grow ahead of the reading position.
void NewlinesToCrLf(const char16_t *text, char16_t *output)
{
    char16_t *out = output;
    for (const char16_t *p = text; p && *p; ++p) {
        if (*p == u'\n')
            *out++ = u'\r';
        *out++ = *p;
    }
    *out = 0;
}

// Orders by unsigned byte values, and a text that is a prefix of the other comes first: "ab"
// against "abc" gives -1. The lengths are explicit, so neither text needs a terminator.
int CompareCountedText(const char *text1, size_t length1, const char *text2, size_t length2)
{
    const size_t common = length1 < length2 ? length1 : length2;
    if (int order = common ? std::memcmp(text1, text2, common) : 0)
        return order < 0 ? -1 : 1;
    return length2 < length1 ? 1 : length2 > length1 ? -1 : 0;
}

std::string LanguageCodeFromLocale(uint32_t locale)
{
    return FrontEndLanguageCode(locale);
}

// Returns 1 only when the UTF-8 set was found. Whatever the result, the caller owns what is left
// in *env and *charset and passes both to CloseUtf8Converter.
int OpenUtf8Converter(ls_handle **charset, ls_env **env, int *charset_id)
{
    *env = static_cast<ls_env *>(std::calloc(1, ls_env_size()));
    *charset = static_cast<ls_handle *>(std::calloc(1, sizeof(ls_handle)));
    if (charset_id)
        *charset_id = -1;
    if (!*env || !*charset)
        return 0;
    char setting[128];
    // The environment is freed and cleared here because CloseUtf8Converter calls ls_env_end on any
    // non-null one, and this one was never initialised.
    if (ls_default_setting(setting, sizeof setting) != 0 || ls_env_init(*env, setting) != 0) {
        std::free(*env);
        *env = nullptr;
        return 0;
    }
    // The leading dot leaves out the language and territory, so the text names the character set
    // alone.
    const std::string text = std::string(".") + kUtf8Set;
    if (!ls_handle_from_text(text.c_str(), text.size(), *charset, *env))
        return 0;
    if (charset_id)
        *charset_id = ls_charset_id(*charset);
    return ls_charset_id(*charset) >= 0 ? 1 : 0;
}

void CloseUtf8Converter(ls_handle *charset, ls_env *env)
{
    std::free(charset);
    if (env) {
        ls_env_end(env);
        std::free(env);
    }
}

int CheckLanguageSupport()
{
    ls_handle *charset = nullptr;
    ls_env *env = nullptr;
    // The result is ignored on purpose: the test below concerns the environment's default set, and
    // a null env already tells that the start failed.
    OpenUtf8Converter(&charset, &env, nullptr);
    // the runtime asked for the environment's own set, no set named
    const int found = env && ls_env_default_handle(env) && ls_charset_id(ls_env_default_handle(env)) >= 0;
    CloseUtf8Converter(charset, env);
    return found ? 1 : 0;
}

// Sets the thread's locale from the registry, and leaves it as it was when the value is missing,
// empty, unsupported or unknown. QueueText and ChooseHelpFile read that locale, so this has to run
// before them to affect them.
void ApplyRegistryLanguage()
{
    char value[256] = {};
    uint32_t size = sizeof value;
    if (sys_registry_query(SYS_HKEY_LOCAL_MACHINE, kProductKey, "NLS_LANG", nullptr, value, &size) != SYS_REGISTRY_OK)
        return;
    // The stored value may lack a terminator, so the length is bounded by both the reported size
    // and the buffer.
    const std::string setting(value, strnlen(value, std::min<size_t>(size, sizeof value)));
    if (setting.size() + 1 <= 1 || !CheckLanguageSupport())
        return;
    std::wstring wide(setting.begin(), setting.end());
    if (uint32_t locale = syullon_NLSLANGtoLocaleW(wide.c_str()))
        win_set_thread_locale(locale);
}

// Returns the path without its ".hlp" extension. With no usable product home the directory stays
// empty and the name is relative to the current directory.
std::string ChooseHelpFile()
{
    const std::string code = LanguageCodeFromLocale(win_thread_locale());
    std::string name = "K25kqm" + (code.empty() ? std::string("us") : code);
    // The product home read as the program reads it: 260 bytes of 16-bit characters hold 129
    // characters and the terminator, and a longer home cannot be read at all.
    std::string directory;
    // 129 characters of at most four UTF-8 bytes each, with room left for the terminator.
    char home[4 * 130] = {};
    uint32_t size = sizeof home;
    if (sys_registry_query(SYS_HKEY_LOCAL_MACHINE, kProductKey, "YM25", nullptr, home, &size) == SYS_REGISTRY_OK) {
        std::string value(home, strnlen(home, sizeof home));
        size_t characters = 0;
        // Continuation bytes (binary 10xxxxxx) are left out, so a character counts once however
        // many bytes it takes.
        for (unsigned char c : value)
            characters += (c & 0xC0) != 0x80;
        if (!value.empty() && characters <= 129)
            directory = value + (value.back() == '/' ? "" : "/");
    }
    // The English name is returned without a check of its own, so the caller may still get a path
    // to no file.
    if (!file_exists(directory + name + ".hlp"))
        name = "K25kqmus";
    return directory + name;
}

// ---- numbered texts ------------------------------------------------------------------------

namespace {

// The message file of one locale at a time. All members are guarded by lock, which QueueText
// takes; open and close do not take it themselves.
struct queue_texts {
    std::mutex lock;
    uint32_t locale = 0;
    std::unique_ptr<unsigned char[]> env_memory;
    ls_env *env = nullptr;
    ls_msgfile *file = nullptr;

    ~queue_texts() { close(); }
    void close()
    {
        // The file goes first because it was opened within the environment. Both pointers are
        // cleared afterwards, so that a second close, as from the destructor, does nothing.
        if (file)
            ls_msg_close(file);
        if (env)
            ls_env_end(env);
        file = nullptr;
        env = nullptr;
    }
    // The language's file, else the English one.
    void open(uint32_t wanted)
    {
        // Must come before env_memory is replaced, since env points into that memory.
        close();
        // Recorded even if no file is found: as long as the environment came up, QueueText does
        // not search again until the locale changes.
        locale = wanted;
        env_memory.reset(new unsigned char[ls_env_size()]());
        auto *memory = reinterpret_cast<ls_env *>(env_memory.get());
        if (ls_env_init(memory, "AMERICAN_AMERICA.AL24UTFFSS") != 0)
            return;
        // Set only after a successful start, so close never ends an environment that was not
        // initialised.
        env = memory;
        std::string code = LanguageCodeFromLocale(wanted);
        for (char &c : code)
            c = char(std::tolower(uint8_t(c)));
        for (const std::string &facility : {code, std::string("us")}) {
            if (facility.empty())
                continue;
            int status = 0;
            size_t bytes = 0;
            file = ls_msg_open("K25Q", facility.c_str(), ls_env_default_handle(env), env, &status, &bytes);
            // A file that opens but does not load is closed again, and the next language is tried.
            if (file && ls_msg_load(file) == 0)
                return;
            if (file)
                ls_msg_close(file);
            file = nullptr;
        }
    }
};

queue_texts g_texts;

}  // namespace

// Gives an empty string when the file or the number is missing. Threads with different locales
// share the one open file, and each change of locale between calls reopens it.
std::string QueueText(uint32_t number)
{
    std::lock_guard<std::mutex> hold(g_texts.lock);
    const uint32_t locale = win_thread_locale();
    if (!g_texts.env || g_texts.locale != locale)
        g_texts.open(locale);
    size_t length = 0;
    const char *text = g_texts.file ? ls_msg_text(g_texts.file, number, &length) : nullptr;
    // Copied while the lock is held, because another thread's call may close the file this text
    // belongs to.
    return text ? std::string(text, length) : std::string();
}

// Replaces the first "%1" only, and the inserted text is not searched again: "Job %1 ended" with
// "7" gives "Job 7 ended". The lock is not recursive, so it is left to the inner call.
std::string QueueText(uint32_t number, const std::string &insert)
{
    std::string text = QueueText(number);
    if (size_t at = text.find("%1"); at != std::string::npos)
        text.replace(at, 2, insert);
    return text;
}
