// The font answers a program keeps between runs stay true when the font configuration
// changes while a program runs: a later run answers as fontconfig's own fc-match does.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "run_command.h"
#include "temporary_folder.h"

namespace {

// A program asking for fonts one face at a time, its questions and answers through pipes.
class Asker {
public:
    explicit Asker(const std::string &command)
    {
        int in[2], out[2];
        EXPECT_EQ(pipe(in), 0);
        EXPECT_EQ(pipe(out), 0);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[0]);
            close(in[1]);
            close(out[0]);
            close(out[1]);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_ = fdopen(in[1], "w");
        from_ = fdopen(out[0], "r");
    }
    ~Asker()
    {
        if (to_)
            finish();
    }
    // The file given for the face, once the program has answered.
    std::string ask(const std::string &face)
    {
        std::fprintf(to_, "%s\n", face.c_str());
        std::fflush(to_);
        char line[4096] = "";
        if (!std::fgets(line, sizeof line, from_))
            return "";
        std::string answer = line;
        if (!answer.empty() && answer.back() == '\n')
            answer.pop_back();
        return answer;
    }
    // Ends the program's questions; its exit status.
    int finish()
    {
        std::fclose(to_);
        to_ = nullptr;
        std::fclose(from_);
        int status = -1;
        waitpid(pid_, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    FILE *to_ = nullptr, *from_ = nullptr;
};

struct FontUser {
    TemporaryFolder top{"font-kept"};
    std::string dir = top.path().string();
    std::string config = dir + "/fonts.conf";
    std::string environment = "ASAN_OPTIONS=detect_leaks=0 LANG=C.UTF-8 XDG_CACHE_HOME='" + dir + "/cache' FONTCONFIG_FILE='" +
                              config + "' ";
    FontUser() { configure(""); }
    void configure(const std::string &rules)
    {
        std::ofstream(config) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                                 "<fontconfig>\n"
                              << rules << "<include>/etc/fonts/fonts.conf</include>\n</fontconfig>\n";
    }
    std::string ask_alone(const std::string &face)
    {
        Asker asker(environment + "'" + std::string(FONT_ASKER) + "'");
        const std::string file = asker.ask(face);
        EXPECT_EQ(asker.finish(), 0);
        return file;
    }
    std::string fc_match(const std::string &face)
    {
        return run_command(environment + "fc-match -f '%{file}' '" + face + ":weight=80:slant=0:scalable=true'");
    }
};

std::string sends_to(const std::string &from, const std::string &to)
{
    return "<match target=\"pattern\"><test name=\"family\"><string>" + from +
           "</string></test><edit name=\"family\" mode=\"assign\" binding=\"strong\"><string>" + to +
           "</string></edit></match>\n";
}

// A program takes the kept answers, the configuration changes, and the program then asks
// what the kept file does not answer: what it keeps must not pass its older answers off as
// the new configuration's.
TEST(FontKeptMatches, AChangeWhileAProgramRunsIsSeenByTheNextRun)
{
    FontUser u;
    const std::string before = u.ask_alone("Arial");
    ASSERT_EQ(before, u.fc_match("Arial"));
    {
        Asker asker(u.environment + "'" + std::string(FONT_ASKER) + "'");
        EXPECT_EQ(asker.ask("Arial"), before);
        u.configure(sends_to("Arial", "DejaVu Sans"));
        EXPECT_EQ(asker.ask("Courier New"), u.fc_match("Courier New"));
        EXPECT_EQ(asker.finish(), 0);
    }
    const std::string after = u.fc_match("Arial");
    ASSERT_NE(after, before);
    EXPECT_EQ(u.ask_alone("Arial"), after);
    // What the changed run kept for itself holds for the run after.
    EXPECT_EQ(u.ask_alone("Courier New"), u.fc_match("Courier New"));
}

}  // namespace
