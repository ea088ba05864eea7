// The background submission's command file: written by the runtime that hands a run to the
// server, read and removed by the server when the request names it.
//
// One line per keyword: KEYWORD='text' or KEYWORD=number. A quote inside a text is doubled,
// so a value such as  x' desname='other.pdf  stays one value when it is read back. The file
// is made exclusively with mode 0600 in the product's temporary folder; the server reads only
// such a file of its own user and removes it once read, also when its text is malformed. The
// connect string is not in the file: it travels as an argument of the request.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "server.h"

namespace {

constexpr off_t kMaxCommandFile = 1 << 20;

std::string temp_dir()
{
    const char *dir = getenv("TARVEX25_TMP");
    if (!dir || !*dir)
        dir = getenv("TMPDIR");
    if (!dir || !*dir)
        dir = "/tmp";
    return dir;
}

void rsvc_write_keyword_text(std::string &out, const char *keyword, const std::string &value)
{
    out += keyword;
    out += "='";
    for (char c : value) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    out += "'\n";
}

void rsvc_write_keyword_number(std::string &out, const char *keyword, long value)
{
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%ld", value);
    out += keyword;
    out += '=';
    out += buffer;
    out += '\n';
}

bool is_keyword_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::string rsvc_command_text(const srv_submission &s)
{
    std::string out;
    rsvc_write_keyword_text(out, "REPORT", s.report);
    rsvc_write_keyword_text(out, "DESTYPE", s.destype);
    rsvc_write_keyword_text(out, "DESNAME", s.desname);
    rsvc_write_keyword_text(out, "DESFORMAT", s.desformat);
    rsvc_write_keyword_text(out, "ORIENTATION", s.orientation);
    rsvc_write_keyword_text(out, "COPIES", s.copies);
    rsvc_write_keyword_text(out, "MODE", s.bitmap ? "bitmap" : "character");
    rsvc_write_keyword_text(out, "BACKGROUND", "No");
    rsvc_write_keyword_text(out, "PRINTJOB", "No");
    rsvc_write_keyword_text(out, "CURRENCY", s.currency);
    rsvc_write_keyword_text(out, "THOUSANDS", s.thousands);
    rsvc_write_keyword_text(out, "DECIMAL", s.decimal);
    rsvc_write_keyword_number(out, "ARRAYSIZE", s.arraysize);
    rsvc_write_keyword_number(out, "BUFFERS", s.buffers);
    rsvc_write_keyword_number(out, "LONGCHUNK", s.longchunk);
    rsvc_write_keyword_text(out, "READONLY", s.readonly ? "Yes" : "No");
    rsvc_write_keyword_text(out, "RUNDEBUG", s.rundebug ? "Yes" : "No");
    if (s.page_width > 0 && s.page_height > 0) {
        char buffer[64];
        snprintf(buffer, sizeof buffer, "%ldX%ld", s.page_width, s.page_height);
        rsvc_write_keyword_text(out, "PAGESIZE", buffer);
    }
    rsvc_write_keyword_text(out, "ONSUCCESS", s.onsuccess);
    rsvc_write_keyword_text(out, "ONFAILURE", s.onfailure);
    rsvc_write_keyword_text(out, "LOGFILE", s.logfile);
    if (!s.tracefile.empty()) {
        rsvc_write_keyword_text(out, "TRACEFILE", s.tracefile);
        rsvc_write_keyword_text(out, "TRACEMODE", s.tracemode);
    }
    for (const auto &[name, value] : s.user_params)
        rsvc_write_keyword_text(out, name.c_str(), value);
    return out;
}

int32_t rsvc_write_command_file(const srv_submission &submission, std::string *name)
{
    std::string path = temp_dir() + "/cmdXXXXXX";
    int fd = mkstemp(path.data());
    if (fd < 0)
        return 154;
    std::string text = rsvc_command_text(submission);
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            close(fd);
            unlink(path.c_str());
            return 154;
        }
        done += static_cast<size_t>(n);
    }
    if (close(fd) != 0) {
        unlink(path.c_str());
        return 154;
    }
    *name = path;
    return 0;
}

int32_t rsvc_submit_background_run(const srv_submission &submission, const std::string &connect,
                                   const srv_service_start &start)
{
    std::string name;
    int32_t result = rsvc_write_command_file(submission, &name);
    if (result)
        return result;
    std::vector<std::string> args = {"USERID=" + connect, "BATCH=Delete", "CMDFILE=" + name};
    result = start ? start(args) : 74;
    if (result)
        unlink(name.c_str());
    return result;
}

int32_t srv_parse_command_text(const std::string &text, std::vector<std::string> *args)
{
    size_t i = 0, n = text.size();
    while (i < n) {
        while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
            ++i;
        if (i == n)
            break;
        size_t start = i;
        while (i < n && is_keyword_char(text[i]))
            ++i;
        if (i == start || i == n || text[i] != '=')
            return SRV_MSG_BAD_REQUEST;
        std::string arg = text.substr(start, i - start + 1);
        ++i;
        if (i < n && text[i] == '\'') {
            ++i;
            for (;;) {
                if (i == n)
                    return SRV_MSG_BAD_REQUEST;
                if (text[i] == '\'') {
                    if (i + 1 < n && text[i + 1] == '\'') {
                        arg += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                arg += text[i++];
            }
        } else {
            while (i < n && text[i] != '\n' && text[i] != '\r' && text[i] != ' ' && text[i] != '\t')
                arg += text[i++];
        }
        // Only blanks may follow a value on its line.
        while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r'))
            ++i;
        if (i < n && text[i] != '\n')
            return SRV_MSG_BAD_REQUEST;
        args->push_back(std::move(arg));
    }
    return 0;
}

int32_t srv_read_command_file(const std::string &name, std::vector<std::string> *args)
{
    char dir_real[PATH_MAX], file_dir_real[PATH_MAX];
    size_t slash = name.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : name.substr(0, slash);
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.compare(0, 3, "cmd") != 0 || !realpath(temp_dir().c_str(), dir_real) ||
        !realpath(dir.c_str(), file_dir_real) || strcmp(dir_real, file_dir_real) != 0)
        return 154;
    int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 154;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return 154;
    }
    // From here on the file is one this user's submission wrote: it goes, whatever it holds.
    unlink(name.c_str());
    if ((st.st_mode & 077) != 0 || st.st_size > kMaxCommandFile) {
        close(fd);
        return 154;
    }
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = read(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    text.resize(done);
    return srv_parse_command_text(text, args);
}
