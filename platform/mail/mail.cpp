// The mail stand-in: sessions, recipient resolution, and sending one message with its
// attachments as MIME over SMTP, or into the outbox directory when no server is set.
//
// Addresses go into SMTP commands, so resolution admits only plain addresses: a carriage
// return or line feed in a name could otherwise start a command of its own.
#include "mail.h"

#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A caller logs on for a handle, resolves names into descriptors that it must free, sends, and
// logs off. mail_send checks the handle and the addresses, has build_message render the whole
// message in memory, and only then hands the text to send_smtp or write_outbox. A missing
// attachment therefore fails the call before a connection or an outbox file exists. Settings are
// read from the environment at each send, and the session holds nothing but the number that marks
// a live handle.
struct session_record {
    uint32_t magic = 0x4D41494C;
};

// The handle is the record's address and is read here, so it must be one that mail_logon gave out.
// Null, or a record without the number, yields null, which callers answer with
// MAIL_E_INVALID_SESSION.
session_record *session_of(uintptr_t session)
{
    auto *s = reinterpret_cast<session_record *>(session);
    return s && s->magic == 0x4D41494C ? s : nullptr;
}

// A variable that is set but empty counts as unset, so an empty QUENDAL_SMTP_SERVER selects the
// outbox.
std::string setting(const char *name, const char *fallback)
{
    const char *value = std::getenv(name);
    return value && *value ? value : fallback;
}

// The address is later placed between angle brackets in commands and headers, and in a
// comma-separated To line, so characters that would end it there are refused. "a@b" passes: the
// "@" is at 1 and 2 is below the size 3; "a@" fails because 2 is not below 2. Bytes above 0x7F
// pass, as the loop compares them unsigned.
bool plain_address(const std::string &a)
{
    if (a.empty() || a.size() > 254)
        return false;
    size_t at = a.find('@');
    if (at == 0 || at == std::string::npos || at + 1 >= a.size() || a.find('@', at + 1) != std::string::npos)
        return false;
    for (unsigned char ch : a)
        if (ch <= ' ' || ch == 0x7F || ch == '<' || ch == '>' || ch == ',' || ch == '"')
            return false;
    return true;
}

std::string base64(const std::string &in)
{
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t column = 0;
    for (size_t i = 0; i < in.size(); i += 3) {
        // Three bytes make 24 bits, cut into four 6-bit indexes; absent bytes count as zero and
        // show as "=". A lone "M" (0x4D) gives indexes 19 and 16, hence "TQ==".
        uint32_t n = static_cast<unsigned char>(in[i]) << 16;
        if (i + 1 < in.size())
            n |= static_cast<unsigned char>(in[i + 1]) << 8;
        if (i + 2 < in.size())
            n |= static_cast<unsigned char>(in[i + 2]);
        out += table[(n >> 18) & 63];
        out += table[(n >> 12) & 63];
        out += i + 1 < in.size() ? table[(n >> 6) & 63] : '=';
        out += i + 2 < in.size() ? table[n & 63] : '=';
        // Nineteen groups, 57 input bytes, fill a line of 76 characters.
        if ((column += 4) >= 76) {
            out += "\r\n";
            column = 0;
        }
    }
    // A full last line already has its line end. Output that is not empty thus ends with exactly
    // one, and the boundary that follows starts on a fresh line.
    if (column)
        out += "\r\n";
    return out;
}

// A header value stays on its line: controls become blanks.
std::string header_safe(std::string text)
{
    // The cast matters where char is signed: UTF-8 bytes would be negative there and be blanked as
    // controls.
    for (char &ch : text)
        if (static_cast<unsigned char>(ch) < ' ')
            ch = ' ';
    return text;
}

// Renders the message with CRLF line ends; out is assigned only on success, so a failed attachment
// leaves it as it was.
int build_message(const mail_message *m, const std::string &from, std::string &out)
{
    std::random_device random;
    char boundary[64];
    // The bodies are base64, whose alphabet has no hyphen, so no body line can be taken for the
    // boundary.
    std::snprintf(boundary, sizeof boundary, "quendal-%08x%08x", random(), random());
    char date[64];
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    // The broken-down time must be UTC to agree with the fixed +0000 in the format.
    gmtime_r(&now, &tm);
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    std::ostringstream s;
    s << "From: <" << from << ">\r\n";
    s << "To: ";
    for (uint32_t i = 0; i < m->recipient_count; ++i)
        s << (i ? ", " : "") << "<" << m->recipients[i].address << ">";
    s << "\r\n";
    if (m->subject && *m->subject)
        s << "Subject: " << header_safe(m->subject) << "\r\n";
    s << "Date: " << date << "\r\nMIME-Version: 1.0\r\n";
    s << "Content-Type: multipart/mixed; boundary=\"" << boundary << "\"\r\n\r\n";
    if (m->note_text && *m->note_text) {
        s << "--" << boundary << "\r\nContent-Type: text/plain; charset=utf-8\r\n";
        s << "Content-Transfer-Encoding: base64\r\n\r\n" << base64(m->note_text);
    }
    for (uint32_t i = 0; i < m->file_count; ++i) {
        const mail_attachment &a = m->files[i];
        // A null path becomes an empty one, which cannot be opened, so the name fallback below
        // never meets a null path_name.
        std::ifstream in(a.path_name ? a.path_name : "", std::ios::binary);
        if (!in)
            return MAIL_E_ATTACHMENT_NOT_FOUND;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (in.bad())
            return MAIL_E_ATTACHMENT_OPEN_FAILURE;
        std::string name = header_safe(a.file_name && *a.file_name ? a.file_name : a.path_name);
        // Inside the quoted parameter a quote would end the name and a backslash would escape the
        // next character: a"b.pdf is sent as a_b.pdf.
        for (char &ch : name)
            if (ch == '"' || ch == '\\')
                ch = '_';
        // The match is case-sensitive and needs something before the suffix: "x.pdf" is a PDF,
        // while "x.PDF" and ".pdf" go out as octet-stream.
        const bool pdf = name.size() > 4 && name.compare(name.size() - 4, 4, ".pdf") == 0;
        s << "--" << boundary << "\r\nContent-Type: " << (pdf ? "application/pdf" : "application/octet-stream")
          << "; name=\"" << name << "\"\r\nContent-Transfer-Encoding: base64\r\n";
        s << "Content-Disposition: attachment; filename=\"" << name << "\"\r\n\r\n" << base64(bytes.str());
    }
    s << "--" << boundary << "--\r\n";
    out = s.str();
    return MAIL_SUCCESS;
}

// Owns one socket, which the destructor closes on every way out of send_smtp. Bytes received
// beyond the current line stay in buffer_ for the next read, so replies that arrive together are
// still handed out one at a time.
class smtp_connection {
public:
    ~smtp_connection()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool open(const std::string &server)
    {
        // The last colon splits host and port: "mail:2525" gives port 2525, plain "mail" gives 25.
        size_t colon = server.rfind(':');
        std::string host = colon == std::string::npos ? server : server.substr(0, colon);
        std::string port = colon == std::string::npos ? "25" : server.substr(colon + 1);
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0)
            return false;
        for (addrinfo *a = found; a && fd_ < 0; a = a->ai_next) {
            fd_ = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
            if (fd_ < 0)
                continue;
            // A server that stops answering must not hold the run for ever.
            timeval limit{60, 0};
            setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            if (::connect(fd_, a->ai_addr, a->ai_addrlen) != 0) {
                ::close(fd_);
                // Back to -1, so that the loop tries the next address and the destructor does not
                // close the descriptor again.
                fd_ = -1;
            }
        }
        freeaddrinfo(found);
        return fd_ >= 0;
    }
    // The reply code of the server's next (possibly multi-line) reply; 0 when none came.
    int reply()
    {
        for (;;) {
            std::string line;
            if (!read_line(line))
                return 0;
            if (line.size() < 3)
                return 0;
            // A hyphen after the code announces more lines: "250-a" is skipped and "250 b" answers
            // 250. A line of just three characters also ends the reply, and text without leading
            // digits gives 0, the same as no reply.
            if (line.size() == 3 || line[3] != '-')
                return std::atoi(line.substr(0, 3).c_str());
        }
    }
    bool send(const std::string &text)
    {
        size_t done = 0;
        while (done < text.size()) {
            // The kernel may take only part of the text, hence the loop. MSG_NOSIGNAL turns a
            // closed peer into an error return instead of a SIGPIPE that would end the process.
            ssize_t n = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                if (n < 0 && errno == EINTR)
                    continue;
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    }
    int command(const std::string &text) { return send(text + "\r\n") ? reply() : 0; }

private:
    bool read_line(std::string &line)
    {
        for (;;) {
            // The buffer is searched before receiving: waiting for new bytes while a complete line
            // is already held could stall until the timeout.
            size_t end = buffer_.find("\r\n");
            if (end != std::string::npos) {
                line = buffer_.substr(0, end);
                buffer_.erase(0, end + 2);
                return true;
            }
            char chunk[512];
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR)
                continue;
            // A closed connection, an error and an expired receive timeout all end here; an
            // unfinished line is not returned.
            if (n <= 0)
                return false;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    int fd_ = -1;
    std::string buffer_;
};

// Runs the dialogue in SMTP's fixed order, one reply per command. Dividing by 100 keeps the reply
// class, so 250 and 251 both count as success, and the 0 of a lost connection fails each test.
int send_smtp(const std::string &server, const std::string &from, const mail_message *m, const std::string &text)
{
    smtp_connection c;
    if (!c.open(server) || c.reply() != 220)
        return MAIL_E_FAILURE;
    if (c.command("EHLO localhost") / 100 != 2 && c.command("HELO localhost") / 100 != 2)
        return MAIL_E_FAILURE;
    if (c.command("MAIL FROM:<" + from + ">") / 100 != 2)
        return MAIL_E_FAILURE;
    for (uint32_t i = 0; i < m->recipient_count; ++i) {
        const int code = c.command(std::string("RCPT TO:<") + m->recipients[i].address + ">");
        // One refused recipient gives up the whole message before DATA, so no other recipient gets
        // it. Code 0 means that no usable reply came, which says nothing about the address and is
        // reported as a general failure.
        if (code / 100 != 2) {
            c.command("QUIT");
            return code == 0 ? MAIL_E_FAILURE : MAIL_E_UNKNOWN_RECIPIENT;
        }
    }
    if (c.command("DATA") != 354)
        return MAIL_E_FAILURE;
    // Lines that begin with a period are doubled so that none ends the data early.
    std::string data;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        end = end == std::string::npos ? text.size() : end + 2;
        if (text[start] == '.')
            data += '.';
        data.append(text, start, end - start);
        start = end;
    }
    // The text from build_message ends with CRLF, so this period stands alone on its line, which
    // is what ends the data.
    if (!c.send(data + ".\r\n") || c.reply() / 100 != 2)
        return MAIL_E_FAILURE;
    // The message is already accepted, so the answer to QUIT does not change the result.
    c.command("QUIT");
    return MAIL_SUCCESS;
}

int write_outbox(const std::string &directory, const std::string &text)
{
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        return MAIL_E_FAILURE;
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "/%08x%08x.eml", random(), random());
        std::string path = directory + name;
        // O_EXCL refuses an existing name, so no earlier message is overwritten; a clash draws a
        // new name, up to 100 times. Mode 0600 limits the file to its owner.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return MAIL_E_FAILURE;
        }
        bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        // close comes first in the expression so that it runs even after a failed write; a short
        // write counts as failure, and the partial file is removed.
        ok = ::close(fd) == 0 && ok;
        if (!ok) {
            ::unlink(path.c_str());
            return MAIL_E_DISK_FULL;
        }
        return MAIL_SUCCESS;
    }
    return MAIL_E_FAILURE;
}

// Allocates with malloc because mail_free_buffer releases with free; null when memory runs out.
char *copy(const std::string &text)
{
    auto *out = static_cast<char *>(std::malloc(text.size() + 1));
    if (out)
        std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

} // namespace

extern "C" int mail_logon(const char *, const char *, uint32_t, uintptr_t *session)
{
    if (!session)
        return MAIL_E_FAILURE;
    auto *s = new (std::nothrow) session_record;
    if (!s)
        return MAIL_E_INSUFFICIENT_MEMORY;
    *session = reinterpret_cast<uintptr_t>(s);
    return MAIL_SUCCESS;
}

extern "C" int mail_logoff(uintptr_t session)
{
    session_record *s = session_of(session);
    if (!s)
        return MAIL_E_INVALID_SESSION;
    s->magic = 0;
    delete s;
    return MAIL_SUCCESS;
}

// Only outer spaces are trimmed: " a@x " resolves to "a@x", while a tab is left in and refused.
// *out is written on success alone, so a caller that frees it regardless must set it to null
// first.
extern "C" int mail_resolve_name(uintptr_t session, const char *name, uint32_t, mail_recipient **out)
{
    if (!session_of(session))
        return MAIL_E_INVALID_SESSION;
    std::string text = name ? name : "";
    size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
    text = b == std::string::npos ? "" : text.substr(b, e - b + 1);
    if (!plain_address(text))
        return MAIL_E_UNKNOWN_RECIPIENT;
    // Zeroed memory leaves both text pointers null, so mail_free_buffer can release a descriptor
    // whose copies failed.
    auto *r = static_cast<mail_recipient *>(std::calloc(1, sizeof(mail_recipient)));
    if (!r)
        return MAIL_E_INSUFFICIENT_MEMORY;
    r->recipient_class = MAIL_TO;
    r->name = copy(text);
    r->address = copy(text);
    if (!r->name || !r->address) {
        mail_free_buffer(r);
        return MAIL_E_INSUFFICIENT_MEMORY;
    }
    *out = r;
    return MAIL_SUCCESS;
}

// Releases the descriptor with its two texts, so it takes only what mail_resolve_name returned, or
// null.
extern "C" int mail_free_buffer(void *buffer)
{
    auto *r = static_cast<mail_recipient *>(buffer);
    if (r) {
        std::free(r->name);
        std::free(r->address);
        std::free(r);
    }
    return MAIL_SUCCESS;
}

extern "C" int mail_send(uintptr_t session, const mail_message *message, uint32_t)
{
    if (!session_of(session))
        return MAIL_E_INVALID_SESSION;
    if (!message || message->recipient_count == 0)
        return MAIL_E_UNKNOWN_RECIPIENT;
    // Callers can fill in descriptors themselves, so the addresses are checked again before they
    // reach headers and commands.
    for (uint32_t i = 0; i < message->recipient_count; ++i)
        if (!message->recipients[i].address || !plain_address(message->recipients[i].address))
            return MAIL_E_UNKNOWN_RECIPIENT;
    const std::string from = setting("QUENDAL_MAIL_FROM", "brisolt@localhost");
    if (!plain_address(from))
        return MAIL_E_FAILURE;
    std::string text;
    if (int code = build_message(message, from, text))
        return code;
    const std::string server = setting("QUENDAL_SMTP_SERVER", "");
    if (!server.empty())
        return send_smtp(server, from, message, text);
    return write_outbox(setting("QUENDAL_MAIL_OUTBOX", "outbox"), text);
}
