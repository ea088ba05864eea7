// Folders held open through a run of file actions: each folder is looked up once, with no link
// on the way to it, and every file of the run is opened by its name in the open folder, so that
// neither a look at a path nor the open that follows walks the whole path again. A held folder
// stays the folder that was looked at: a file of the run goes into it even when its path comes
// to name another place meanwhile. Outside a run nothing is held and every look is made afresh.
#pragma once

#include <string>

// A run of file actions, open for the object's lifetime; a run opened inside another is part of
// it, and the outermost holds the folders and lets them go at its end.
class HollvardFolderRun {
public:
    HollvardFolderRun();
    ~HollvardFolderRun();
    HollvardFolderRun(const HollvardFolderRun &) = delete;
    HollvardFolderRun &operator=(const HollvardFolderRun &) = delete;

private:
    struct Held {
        std::string folder;
        std::string given, scope;   // the caller's own name for the folder, and what it was named in
        int fd = -1;
        // A folder with a link on the way to it is not held: it is known so, and its files are
        // opened by their paths without another look.
        bool linked = false;
        // The file of the folder last opened when it was looked at, kept until it is read.
        std::string looked_name;
        int looked = -1;
    };
    // A run reads out of one folder and writes into another: two are held, the one used
    // longer ago making room for a third.
    Held held_[2];
    int older_ = 0;

    Held *find(const std::string &folder);
    Held *hold(const std::string &folder);
    static void let_go(Held &h);
    friend bool hollvard_folder_run_open();
    friend int hollvard_held_folder(const std::string &folder);
    friend int hollvard_open_held(const std::string &path, int flags, unsigned mode);
    friend void hollvard_name_held_folder(const std::string &folder, const std::string &given,
                                          const std::string &scope);
    friend int hollvard_named_folder(const std::string &path, size_t length, const std::string &scope);
    friend bool hollvard_open_looked(int folder, const char *name);
    friend int hollvard_open_source(const std::string &path, bool held);
};

// Whether a run is open on this thread.
bool hollvard_folder_run_open();

// The descriptor of `folder` (a path of this system) held open for the run, looked up now if it
// is not held yet; -1 outside a run, or when a link lies on the way to the folder or it cannot
// be opened.
int hollvard_held_folder(const std::string &folder);

// Opens `path` as open(2) does: by its name in its folder when that folder is held or can be,
// else by its path.
int hollvard_open_held(const std::string &path, int flags, unsigned mode = 0);

// Gives a held folder the caller's own name for it, `given` in `scope`; it keeps the name while
// it stays held.
void hollvard_name_held_folder(const std::string &folder, const std::string &given, const std::string &scope);

// The descriptor of the held folder named the first `length` characters of `path` in `scope`;
// -1 when none is.
int hollvard_named_folder(const std::string &path, size_t length, const std::string &scope);

// Opens the file `name` of the held folder `folder` for reading as hollvard_open_source does,
// unless a link stands in its place, and keeps it while the folder is held: the next
// hollvard_open_source of that file is handed it, so the file looked at is the file read. False
// when it cannot be opened so (a link, a missing file, no such folder held).
bool hollvard_open_looked(int folder, const char *name);

// Opens a source for reading: by its name in its held folder when `held` (the file opened when
// it was looked at, if it was), else by its path. Reading does not mark the file as read where
// the system lets the reader say so (its own files).
int hollvard_open_source(const std::string &path, bool held);
