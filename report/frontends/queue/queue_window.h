// The queue manager's program around its document: the command line, the main window with its
// queue box, buttons, job list and status bar on the toolkit, and the processes it starts.
#pragma once

#include <functional>
#include <string>
#include <vector>

// What the command line asks for at start-up. The administrator's password never travels on a
// command line (any process may read another's): it comes from a file only its owner can read
// (/pwfile=PATH, mode 0600) or is asked for in the login box.
struct queue_startup {
    std::string queue, user, password;
    bool ask_password = false;   // a user without a password file
    bool error = false;          // an option not understood, a password given openly, a file refused
};
// "/q NAME" or "/q=NAME", "/u USER" or "/u=USER", "/pwfile=PATH".
queue_startup ParseQueueCommandLine(const std::vector<std::string> &arguments);
// The password of a file of the caller's own that nobody else may read or write; false when the
// file is missing, not a plain file, another's, or open to the group or others.
bool ReadPasswordFile(const std::string &path, std::string *password);

// The programs started: another instance for the queue (/q "name"), and the launcher with
// "showui" and server="name".
std::vector<std::string> QueueManagerArguments(const std::string &program, const std::string &queue);
std::vector<std::string> LauncherArguments(const std::string &launcher, const std::string &queue);

// A cell's text cut to the width as the list draws it; `measure` gives a text's width.
using text_measure = std::function<int(const std::string &)>;
std::string TruncateTextToWidth(const std::string &text, int width, const text_measure &measure);
std::string AbbreviatePathToWidth(const std::string &text, int width, const text_measure &measure);

// Runs the main window until it is closed: 0, or 1 when the window system cannot start.
// `program` names the profile ("cravelt"), `launcher` the launcher program it starts.
int RunQueueManager(const queue_startup &startup, const std::string &program, const std::string &launcher);
