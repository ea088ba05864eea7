// The files a run leaves while it works (temporary files, a partial output) named so that
// another run can tell whose they are: "<tag><pid>.<unique>". A stopping signal removes this
// process's own; a later run's sweep removes those of processes that no longer exist.
#pragma once

#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

// The tags of the system's own leftover files. The first settle of a folder sweeps them all
// in one reading of it: a run writes several kinds into the temporary folder, and a large
// folder costs more to read than a small report to make.
#define SCAB_TAG_DEFINITION "quendal-def."
#define SCAB_TAG_RUN "quendal-run."
#define SCAB_TAG_PAGE_FILE "quendal-vm."
#define SCAB_TAG_OUTPUT ".quendal-out."

// The process number, asked of the system once: a run names its files and settles its folders
// with it many times, each asking a system call. A forked child asks again.
pid_t scab_own_pid(void);
// The name start of this process's files of the tag: "<tag><pid>.".
void scab_leftover_stem(const char *tag, char *out, unsigned size);
// Puts count letters and digits drawn at random into out, a NUL after them: the part of a
// file's name ("<unique>") that no other process can guess.
void scab_random_letters(char *out, unsigned count);
// Makes the folder's files and folders starting with this process's stem of the tag ones a
// stopping signal removes. At most 16 pairs are kept; answers 0 when kept, -1 when full.
int scab_leftover_watch(const char *folder, const char *tag);
// Removes the folder's files and folders of the tag that belong to processes of this user
// that no longer run (a folder with what it holds). Answers how many were removed.
int scab_leftover_sweep(const char *folder, const char *tag);
// The sweep and the watch of a folder that a process writes its files of the tag into, the
// sweep made only the first time: what dead runs left is there when this process starts
// writing there, and a long-lived process (the background server) would otherwise read the
// whole folder again for every report. The system's tags above not yet settled in the folder
// are settled with it, in the same reading. Answers how many were removed.
int scab_leftover_settle(const char *folder, const char *tag);
// Installs the handlers of SIGINT, SIGTERM and SIGHUP: they remove the watched files, write
// the line (with the signal's name added) on standard error and, when log is not null,
// append it to that file, then end the process by the signal itself.
void scab_leftover_signals(const char *line, const char *log);

#ifdef __cplusplus
}
#endif
