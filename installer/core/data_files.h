// The file layer under the language data: where the ".nlb" files are (from the machine's
// variables), their names, and opening, reading, writing and closing them; and fetching one
// object's bytes through the boot image's directory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ulsm {

struct DataFile {
    bool replace_on_close;
    char *final_path;
    char *temporary_path;
    int fd;
};

enum class Origin { start, current, end };

// Modes "rb" (read) and "wb" (read and write, made when missing, never truncated).
DataFile *data_open_path(const char *path, const char *mode);
// Writing an existing file writes "<directory><name>.tmp", which replaces the file on close.
DataFile *data_open_in(const char *directory, const char *name, const char *extension, const char *mode);
int data_close(DataFile *file);
long data_read(void *buffer, size_t item_size, size_t count, DataFile *file);
long data_write(const void *buffer, size_t item_size, size_t count, DataFile *file);
int data_seek(DataFile *file, int32_t distance, Origin origin);
// The next byte, a carriage return (with a line feed after it) read as a line feed; 65535 at
// the end or on error.
uint16_t data_read_char(DataFile *file);

// The directory a variable names, with a separator appended; its length, the lookup's result
// when that is 0 or less, or -1 when it does not fit.
int data_directory_from_variable(const char *variable, char *buffer, size_t size);
// "lx", the kind as one hexadecimal digit and the number as four ("lx2001f"); `buffer` has
// room for 8 bytes.
void data_object_name(unsigned kind, unsigned number, char *buffer);
// From ZQN_NLS_PROFILE32 with the profile flag, else ZQN_NLS32, else KILVORAN; read-only.
DataFile *data_open_file(const char *name, bool profile);
// The object's size from the boot image's directory; 0 when the name, its kind or its number
// is not there, or the directory lies outside the image.
uint16_t data_object_size(const char *object_name, const unsigned char *boot, size_t boot_size);
// Reads directory entry `index`'s whole object into `buffer` (of `room` bytes) and closes the
// file in every case.
bool data_read_object(const unsigned char *boot, size_t boot_size, unsigned index, void *buffer, size_t room,
                      DataFile *file);
// "lxecal<calendar><extension>" in the KILVORAN directory.
DataFile *data_open_calendar_file(const char *calendar, const char *mode, const char *extension);

}  // namespace ulsm
