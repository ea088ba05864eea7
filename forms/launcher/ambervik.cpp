// ambervik: runs the forms runtime inside its own process as a service of tools integration,
// so that forms can be run and debugged from a shell. It hands its command line and its
// service table to tools integration, which calls if4man with the remaining arguments.
#include "blank_at_start.h"
#include "langsupport.h"
#include "launcher.h"

#include <cctype>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// Where the runtime finds its user id: USERID= anywhere; in the old form the value after a
// switch word's "u", or a word holding "/" after the module's name ("c" takes a value too).
void blank_userid_arguments(int argc, char **argv)
{
    const size_t keyword = std::strlen("userid=");
    bool module = false;
    for (int i = 1; i < argc; ++i) {
        char *word = argv[i];
        if (strncasecmp(word, "userid=", keyword) == 0) {
            upi_blank_passwords(word + keyword);
        } else if (word[0] == '-') {
            for (const char *p = word + 1; *p; ++p) {
                const char letter = char(std::tolower(static_cast<unsigned char>(*p)));
                if ((letter == 'c' || letter == 'u') && i + 1 < argc && argv[i + 1][0] != '-') {
                    ++i;
                    if (letter == 'u')
                        upi_blank_passwords(argv[i]);
                }
            }
        } else if (!std::strchr(word, '=')) {
            if (module && std::strchr(word, '/'))
                upi_blank_passwords(word);
            module = true;
        }
    }
}

} // namespace

// The password leaves the process's arguments before any library is initialised.
UPI_BLANK_AT_START(blank_userid_arguments)

int main(int argc, char **argv)
{
    // The arguments as started, in a vector of the program's own: the launcher renames its
    // first word.
    char **started = upi_start_arguments(argc, argv);
    std::vector<char *> own(started, started + argc + 1);
    argv = own.data();
    // The program entry. Without QUENDAL_HOME the runtime uses the message files of the home
    // beside its program, the runtime's key map and the language debugger's window from that
    // home's resource folder, as the report runner's does; the headless toolkit needs no start
    // of its own.
    ls_settle_home();
    return ambervik_main(argc, argv);
}
