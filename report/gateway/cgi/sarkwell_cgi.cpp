// The web server's side of the gateway: a CGI program that hands the query string to
// sarkwell (beside it) as its one argument, never through a shell, in a temporary folder of
// its own, and answers with the run's main output file, or with status 502 and the error
// text. It sends only a file that lies directly in that folder.
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sarkwell.h"

namespace {

// A fault of the request itself is the client's (400); any other failure is the run's (502).
void answer_failure(const std::string &text)
{
    bool request = false;
    // The whole text is compared, with the newline that ends an error text, so "Key is
    // unrecognized.\n" matches none and is answered as 502.
    for (const char *fault : {kCgiTooManyText, kCgiBadEscapeText, kCgiBadValueText})
        request = request || text == std::string(fault) + "\n";
    std::printf("Status: %s\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n%s",
                request ? "400 Bad Request" : "502 Bad Gateway", text.c_str());
}

const char *content_type(const std::string &format)
{
    if (format == "pdf")
        return "application/pdf";
    if (format == "html")
        return "text/html; charset=utf-8";
    if (format == "text")
        return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

// Not recursive: a subfolder cannot be unlinked, so rmdir then fails as well and the folder stays.
// No failure here is reported.
void remove_folder(const std::string &folder)
{
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                unlink((folder + "/" + entry->d_name).c_str());
        closedir(dir);
    }
    rmdir(folder.c_str());
}

} // namespace

// Returns 0 on failures too, since the Status header carries the outcome to the web server.
int main()
{
    const char *query = std::getenv("QUERY_STRING");
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        answer_failure("The report gateway cannot be found.\n");
        return 0;
    }
    std::string gateway(self, static_cast<size_t>(length));
    // The link is already resolved, so a symlink in cgi-bin still finds sarkwell beside the real
    // program: /srv/gw/report.cgi gives /srv/gw/sarkwell.
    gateway = gateway.substr(0, gateway.rfind('/') + 1) + "sarkwell";
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sarkwell-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, NUL-terminated copy.
    std::vector<char> made(pattern.begin(), pattern.end());
    made.push_back('\0');
    if (!mkdtemp(made.data())) {
        answer_failure("The report gateway has no temporary folder.\n");
        return 0;
    }
    const std::string folder = made.data();
    int out[2];
    if (pipe(out) != 0) {
        remove_folder(folder);
        answer_failure("The report gateway cannot be started.\n");
        return 0;
    }
    const std::string argument = std::string("report_parameter_key=") + (query ? query : "");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        // Set in the child alone; the run's output must land in this folder to pass the path check
        // below.
        setenv("TMPDIR", folder.c_str(), 1);
        execl(gateway.c_str(), "sarkwell", argument.c_str(), static_cast<char *>(nullptr));
        // _exit leaves the stdio buffers copied from the parent unflushed; 127 is answered as a
        // failed run.
        _exit(127);
    }
    // While the parent held this end open, the read loop would never see the end of the output.
    close(out[1]);
    std::string result;
    char buffer[4096];
    // Reading comes before waitpid, because a child blocked on a full pipe would never exit.
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<size_t>(got));
    close(out[0]);
    int status = -1;
    if (pid > 0)
        waitpid(pid, &status, 0);
    std::string format, name, error;
    bool failed = false;
    std::istringstream lines(result);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("errstr:", 0) == 0) {
            const size_t size = std::strtoul(line.c_str() + 7, nullptr, 10);
            // The text starts right after the errstr line and may span lines, so it is cut by
            // length: in "version=1.0\n\nerrstr:21\nKey is unrecognized.\n" it is 21 bytes from
            // offset 23. Without a newline after the number tellg gives -1, which as size_t lies
            // past the end, and the text is empty.
            const size_t at = static_cast<size_t>(lines.tellg());
            error = at < result.size() ? result.substr(at, size) : std::string();
            failed = true;
            break;
        }
        if (line.rfind("desformat=", 0) == 0)
            format = line.substr(10);
        else if (line.rfind("desname=", 0) == 0 && name.empty())
            name = line.substr(8);
    }
    if (failed || pid <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || name.empty()) {
        answer_failure(failed ? error : "The report gateway failed.\n");
        remove_folder(folder);
        return 0;
    }
    char real_folder[PATH_MAX], real_file[PATH_MAX];
    // realpath resolves links and ".." before the comparison. The added "/" keeps
    // /tmp/sarkwell-ab/x from matching /tmp/sarkwell-a, and strchr refuses anything in a
    // subfolder.
    const bool inside = realpath(folder.c_str(), real_folder) && realpath(name.c_str(), real_file) &&
                        std::string(real_file).rfind(std::string(real_folder) + "/", 0) == 0 &&
                        std::strchr(real_file + std::strlen(real_folder) + 1, '/') == nullptr;
    std::ifstream in(inside ? real_file : "", std::ios::binary);
    if (!inside || !in) {
        answer_failure("The report's output is not available.\n");
        remove_folder(folder);
        return 0;
    }
    // Sent only once the file is open, as no error status can follow the header.
    std::printf("Content-Type: %s\r\n\r\n", content_type(format));
    std::fflush(stdout);
    // The last, short read fails but still counts its bytes: 5000 bytes arrive as 4096 and 904.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        std::fwrite(buffer, 1, static_cast<size_t>(in.gcount()), stdout);
    std::fflush(stdout);
    remove_folder(folder);
    return 0;
}
