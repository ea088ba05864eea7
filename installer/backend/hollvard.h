// The installer's back end: status codes, memory blocks and value cells, texts, string arrays,
// file streams, and paths, files and directories. Plain C entry points over 16-bit lengths;
// every text or array handed out is a block of yvsdgm that the caller frees with yvsdfm.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- Status codes ----

enum {
    YVSD_OK = 0,
    YVSD_END = 1,
    YVSD_LINE_TOO_LONG = 2,
    YVSD_TOO_SMALL = 4,
    YVSD_NO_MEMORY = 5,
    YVSD_NOT_FOUND = 6,
    YVSD_BAD_SEPARATOR = 7,
    YVSD_CANCELLED = 8,
    YVSD_CANNOT_READ = 20,
    YVSD_CANNOT_WRITE = 21,
    YVSD_PATH_NOT_FOUND = 22,
    YVSD_NO_SUCH_FILE = 23,
    YVSD_NO_SUCH_LABEL = 24,
    YVSD_ACCESS_DENIED = 27,
    YVSD_FAILED = 29,
    YVSD_DUPLICATE_NAME = 40,
    YVSD_FILE_CORRUPT = 50,
    YVSD_RECALIBRATE = 51,
    YVSD_TOO_MANY_OPEN = 52,
    YVSD_SHARING = 53,
    YVSD_LOCK = 54,
    YVSD_SERVICE_TIMEOUT = 55,
    YVSD_DRIVE_LOCKED = 56,
    YVSD_BAD_PARAMETER = 60,
    YVSD_SERVICE_RUNNING = 61,
    YVSD_SERVICE_NOT_RUNNING = 62,
    YVSD_NO_SUCH_SERVICE = 63,
    YVSD_BAD_SERVICE_NAME = 64,
    YVSD_SERVICE_EXISTS = 65,
};

// ---- Memory blocks, value cells and interned boxes ----

// One interned box: the datum it stands for, its payload address and the next node.
typedef struct yvmmnode {
    void *datum;
    void *box;
    struct yvmmnode *next;
} yvmmnode;

// Chains 0-15 hold the type boxes, 16-31 the kind boxes.
typedef struct yvmmctx {
    yvmmnode *chains[32];
    uint32_t state;
} yvmmctx;

// A block of at most 65,535 bytes, not cleared; null when memory is out or the size is larger.
void *yvsdgm(uint32_t size);
void *yvsdfm(void *block);
void *yvmhml(yvmmctx *context, uint32_t payload_size, const char *description);
int32_t yvmhfr(yvmmctx *context, void *payload);
yvmmctx *yvmmst(void);
int32_t yvmmds(yvmmctx *context);
yvmmctx *yvmmre(yvmmctx *context);
void *yvmhtg1(yvmmctx *context, uint32_t type, void *datum, int32_t box);
void *yvmhtg2(yvmmctx *context, uint32_t kind, void *datum, int32_t box);
uint32_t yvmhhs(yvmmctx *context, uint32_t number, uint32_t modulus);
int32_t yvmheqfn(yvmmctx *context, void *first, void *second);

// ---- Texts (a limit of 65,535 is no limit) ----

uint16_t yvtxln(const char *text);
uint16_t yvtxcp(char *target, const char *source, uint16_t limit);
uint16_t yvtxct(char *target, const char *source, uint16_t limit);
char *yvtxds(const char *text);
char *yvtxnt(char *buffer, uint16_t position);
int32_t yvtxnl(const char *text);
int32_t yvtxin(const char *text);
int32_t yvtxsm(const char *first, const char *second, uint16_t limit);
int32_t yvtxle(const char *first, const char *second);
int32_t yvtxgr(const char *first, const char *second);
int32_t yvtxcn(const char *text, const char *part);
uint16_t yvtxco(const char *text, const char *part);
int32_t yvtxma(const char *pattern, const char *text);
uint16_t yvtxno(const char *text, char byte);
uint16_t yvtxbs(const char *text);
uint16_t yvtxpn(const char *text, uint16_t n, char byte);
uint16_t yvtxpo(const char *text, uint16_t n);
void yvtxuc(char *text, uint16_t limit);
void yvtxlc(char *text, uint16_t limit);
uint16_t yvtxrw(char *text);
char *yvtxmp(char *text, char from, char to, uint16_t limit);
void yvtxtr(char *text, const char *other);
// Writes source with every pattern replaced into output of output_size bytes: 0, or 4 when
// the result does not fit (the output is then left empty).
int32_t yvtxro(const char *source, const char *pattern, const char *replacement, char *output,
               uint16_t output_size);
uint32_t yvtxhs(const char *text, uint32_t modulus);
int32_t yvtxpe(const char *text, int32_t *result);
int32_t yvtxp4(const char *text, uint32_t *result);
// Versions compared over `count` components (-1 for all).
int32_t yvtxvl(const char *first, const char *second, int32_t count);
int32_t yvtxvg(const char *first, const char *second, int32_t count);
int32_t yvtxvs(const char *first, const char *second, int32_t count);
uint16_t yvubd4(uint32_t value);
uint16_t yvubde(int32_t value);
uint16_t yvubue(int32_t value, char *buffer);
uint16_t yvubu4(uint32_t value, char *buffer, int32_t scale, const char *large_unit, const char *small_unit);

// ---- String arrays and lists ----

int32_t yvtxsa(const char *text, char separator, uint16_t *count, char ***array, int32_t skip_empty);
int32_t yvtxnsa(const char *multi, uint16_t *count, char ***array);
int32_t yvtxans(char **array, uint16_t count, char **multi, uint16_t *size);
int32_t yvtxas(char **array, uint16_t count, char **text, char separator);
int32_t yvtxau(uint16_t count_a, uint16_t count_b, char **array_a, char **array_b, uint16_t *count,
               char ***array);
int32_t yvtxad(uint16_t count_a, uint16_t count_b, char **array_a, char **array_b, uint16_t *count,
               char ***array);
int32_t yvtxse(const char *list_a, const char *list_b);
int32_t yvtxla(const char *list, const char *item, char **new_list, int32_t *changed);
int32_t yvtxlr(const char *list, const char *item, char **new_list, int32_t *changed);
void yvtxfsa(char **array, int32_t count);
int32_t yvtxima(char **array, uint16_t count, const char *text);
int32_t yvtximsa(const char *delimited, const char *text, char separator);
int32_t yvtxsai(char **array, uint16_t count, const char *text);

// ---- File streams ----

typedef struct yvflstream yvflstream;

int32_t yvflor(yvflstream **stream, const char *drive, const char *directory, const char *name,
               const char *extension, int32_t buffered);
int32_t yvflow(yvflstream **stream, const char *drive, const char *directory, const char *name,
               const char *extension);
int32_t yvfloa(yvflstream **stream, const char *drive, const char *directory, const char *name,
               const char *extension);
yvflstream *yvflrf(char *key, const char *key_file);
int32_t yvflcl(yvflstream *stream);
int32_t yvflfl(yvflstream *stream);
int32_t yvflgc(yvflstream *stream, char *byte);
int32_t yvfluc(yvflstream *stream, char byte);
// Reads a line into buffer (always terminated when size is not 0): 0 line read, 1 end of the
// data, 2 the line did not fit, 29 a read error.
int32_t yvflgl(yvflstream *stream, char *buffer, uint16_t size);
int32_t yvflpc(yvflstream *stream, char byte);
int32_t yvflpn(yvflstream *stream);
int32_t yvflpw(yvflstream *stream);
int32_t yvflpt(yvflstream *stream, const char *text);
int32_t yvflwt(yvflstream *stream, const char *text, uint16_t width);
int32_t yvflp2(yvflstream *stream, uint32_t value);
int32_t yvflp4(yvflstream *stream, uint32_t value);
int32_t yvflpe(yvflstream *stream, int32_t value);
const char *yvflgb(const yvflstream *stream);
const char *yvflgo(const yvflstream *stream);
const char *yvflgn(const yvflstream *stream);
const char *yvflge(const yvflstream *stream);
const char *yvflgf(const yvflstream *stream);

// ---- Paths, files and directories (paths of at most 259 characters) ----

void yvsdcm(char *target, const char *drive, const char *directory, const char *name, const char *extension);
void yvsdup(const char *path, char *drive, char *directory, char *name, char *extension);
void yvsdpt(char *path);
void yvsddr(char *directory);
void yvsdp2v(const char *path, char *target);
int32_t yvsdbd(const char *path, const char *base);

int32_t yvsdex(const char *path, int32_t *exists);
int32_t yvsdpx(const char *path, int32_t *exists);
int32_t yvsdft(const char *path, int32_t *is_directory);
int32_t yvsdfz(const char *path, uint32_t *size);
int32_t yvsdrm(const char *path);
int32_t yvsdrr(const char *directory);
int32_t yvsdmd(const char *directory);
int32_t yvsdct(const char *source, const char *target);
int32_t yvsdet(const char *first, const char *second, int32_t *not_older);

int32_t yvflex(const char *drive, const char *directory, const char *name, const char *extension, int32_t *exists);
int32_t yvflsz(const char *drive, const char *directory, const char *name, const char *extension, uint32_t *size);
// Free bytes of the file system holding the path; 4,294,967,295 when there are more.
int32_t yvflfs(const char *drive, const char *directory, const char *name, const char *extension, uint32_t *free_bytes);
int32_t yvflrm(yvflstream *guard, const char *drive, const char *directory, const char *name,
               const char *extension, const void *read_form);
int32_t yvflmd(const char *drive, const char *directory, const char *name, const char *extension, void *read_form);
int32_t yvflrd(const char *drive, const char *directory, const char *name, const char *extension, void *read_form);
int32_t yvflfp(const char *drive, const char *directory, const char *name, const char *extension, char *mode);

// The directory listing. A null size asks for none: the entry's kind then comes from the
// directory itself where the file system keeps it, without a look at each file.
int32_t yvsdod(void **search, const char *directory, int32_t *first_pending, int32_t *at_end, char *name,
               uint32_t *size, int32_t *is_directory);
int32_t yvsdnx(void *search, const void *unused, int32_t *first_pending, char *name, uint32_t *size,
               int32_t *is_directory);
int32_t yvsdcd(void *search);
int32_t yvsdrs(void);

// The FileVersion text of a library or program's version resource, into 260 bytes.
int32_t yvsdfv(const char *file, char *version);
int32_t yvsdev(const char *file, const char *version, int32_t *older);

int32_t yvsdwd(char *buffer, uint16_t size);
int32_t yvsdsd(const char *path);
int32_t yvsdcr(char *directory);

// ---- Copies from distribution media ----

typedef int32_t (*yvsd_disk_prompt)(void *user, char *drive_root, const char *prompt, int32_t disk,
                                    const char *platform, int32_t *cancel, int32_t wrong_disk);
typedef void (*yvsd_progress)(void *user, uint32_t bytes);
typedef int32_t (*yvsd_cancel)(void *user);
typedef int32_t (*yvsd_substitute)(void *context, void *user, const char *token, char *output, uint16_t size,
                                   int32_t reserved1, int32_t reserved2, const char *reserved3,
                                   const char *reserved4);

// Copies source to target, expanding a compressed source or replacing its %name% tokens. The
// target is replaced only by a whole copy: a copy that fails leaves it as it was.
int32_t yvsdcp(const char *source, const char *target, int32_t append, int32_t compressed, int32_t split,
               int32_t substitute, int32_t first_disk, int32_t pieces, const void *unused1, uint32_t reserve,
               const char *label_base, const char *prompt_text, yvsd_disk_prompt prompt,
               yvsd_progress progress, yvsd_cancel cancel, void *user, void *substitution_context,
               void *substitution_user, yvsd_substitute substitution, const uint32_t *piece_sizes,
               const void *unused2);
int32_t yvsdmv(const char *from, const char *to, int32_t append, uint32_t file_size, yvsd_progress progress,
               yvsd_cancel cancel, void *user);
void yvsdcf(char *name, const char *extension);
// Checks the disk in the distribution drive: 0 when its label is "<base> <disk>" (ignoring
// case), 22 when it has another, 29 when no disk can be read; an empty base is read from the label.
int32_t yvsdfgv(const void *unused, char *label_base, int32_t *disk);
// Asks through the prompt until the disk is in the drive: 0, or 8 when the user cancels.
int32_t yvsdfcv(const void *unused, const char *label_base, const char *prompt_text, int32_t disk,
                int32_t set_label, yvsd_disk_prompt prompt, void *user, int32_t wrong_disk);
int32_t yvflcp(const char *source_drive, const char *source_directory, const char *source_name,
               const char *source_extension, const char *target_drive, const char *target_directory,
               const char *target_name, const char *target_extension, void *read_form, int32_t append,
               int32_t compressed, int32_t substitute, int32_t first_disk, const char *label_base,
               const char *prompt_text, yvsd_disk_prompt prompt, yvsd_progress progress, yvsd_cancel cancel,
               void *user, void *substitution_context, void *substitution_user, yvsd_substitute substitution);
int32_t yvflmv(yvflstream *guard, const char *source_drive, const char *source_directory, const char *source_name,
               const char *source_extension, const char *target_drive, const char *target_directory,
               const char *target_name, const char *target_extension, void *read_form, int32_t append,
               int32_t compressed, int32_t substitute, uint32_t file_size, yvsd_progress progress,
               yvsd_cancel cancel, void *user, void *substitution_context, void *substitution_user,
               yvsd_substitute substitution);
// 1 when the target is to be written, 0 when it stays (modes: 2 by version, 3 keep, others write).
int32_t yvflov(const char *source_drive, const char *source_directory, const char *source_name,
               const char *source_extension, const char *target_drive, const char *target_directory,
               const char *target_name, const char *target_extension, int32_t mode);

// ---- Configuration variables and files ----

// The store is chosen by the path: null or "$QUENDAL" the registry key SOFTWARE\QUENDAL, any
// other "$..." the system environment, a ".ini" file a profile file (section, default
// "Quendal"), any other file a text file of key and value lines (`section` is then the
// separator specification, such as " =").
int32_t yvsdmyp(const char *key, const char *value, const char *path, const char *section, int32_t subkey,
                const char *platform);
int32_t yvsdmy(const char *key, const char *value, const char *path, const char *section, int32_t subkey);
int32_t yvsdtrp(const char *key, const char *path, const char *section, char *buffer, uint16_t size,
                int32_t subkey, const char *platform);
int32_t yvsdtr(const char *key, const char *path, const char *section, char *buffer, uint16_t size,
               int32_t subkey);
int32_t yvsdtrm(const char *key, const char *path, const char *section, char *buffer, uint16_t *size);
int32_t yvsdtr6(const char *key, char *buffer, uint16_t size);
int32_t yvsdtr7(const char *key, char *buffer, uint16_t size);
int32_t yvsdgb(const char *path, const char *separators, char ***keys, char ***values, uint16_t *count);
int32_t yvsdfc(const char *path, char *buffer, uint16_t size);

// ---- Start-up batch file (a null path is C:\AUTOEXEC.BAT) ----

int32_t yvsdagv(const char *variable, char *value, const char *path);
int32_t yvsdasv(const char *variable, const char *value, const char *path);
int32_t yvsdamv(const char *variable, const char *path);
int32_t yvsdacf(const char *variable, const char *item, char separator, const char *path);
int32_t yvsdaaf(const char *variable, const char *item, char separator, const char *path);
int32_t yvsdarf(const char *variable, const char *item, char separator, const char *path);
int32_t yvsdacv(const char *variable, const char *item, char separator, char ***names, uint16_t *count,
                const char *path);

// ---- Program groups ----

// The system component read form: disks, the icon index, and the group, item and command texts
// (command line; working directory; icon path, "\;" standing for a ';' inside a field).
typedef struct yvsd_read_form {
    int32_t start_disk;
    int32_t total_disks;
    int32_t *icon;
    char *group;
    char *item;
    char *command;
} yvsd_read_form;

// Add or remove the read form's program item (its names made fit for the shell in place); 0.
int32_t yvsdia(const char *path, void *read_form);
int32_t yvsdra(const char *path, void *read_form);
int32_t yvsdsg(char *buffer);
int32_t yvsdoc(void);
int32_t yvsdcc(void);
void yvsdpi(void);

// ---- Registry (roots by name; a machine name reads another machine's store) ----

// Reads a value into 1,024 bytes: kind 0 text (expand 1 for an expandable one), 1 number, 2 multi-text.
int32_t yvsdtgvr(const char *machine, const char *root, const char *subkey, const char *name, char *buffer,
                 int32_t *kind, uint16_t *size, int32_t *expand);
int32_t yvsdtgsv(const char *machine, const char *root, const char *subkey, const char *name, char *buffer);
int32_t yvsdtsv(const char *root, const char *subkey, const char *name, const void *data, int32_t kind,
                uint16_t size, int32_t expand);
int32_t yvsdtssv(const char *root, const char *subkey, const char *name, const char *text);
int32_t yvsdtdv(const char *root, const char *subkey, const char *name);
int32_t yvsdtexr(const char *machine, const char *root, const char *subkey, int32_t *exists);
int32_t yvsdtck(const char *root, const char *subkey);
int32_t yvsdtdk(const char *root, const char *subkey);
int32_t yvsdtdkr(const char *root, const char *subkey);
int32_t yvsdtevr(const char *machine, const char *root, const char *subkey, char ***names, uint16_t *count);
int32_t yvsdtekr(const char *machine, const char *root, const char *subkey, char ***names, uint16_t *count);
// Replaces the target tree by a copy of the source tree; a source that cannot be read keeps the target.
int32_t yvsdtcky(const char *machine, const char *source_root, const char *source_subkey, const char *target_root,
                 const char *target_subkey);
int32_t yvsdtrl(const char *path);
int32_t yvsdtul(const char *path);
int32_t yvsdtsr(char *buffer);

// ---- Services ----

int32_t yvsdtcs(const char *program, const char *name, int32_t custom, uint32_t access, uint32_t service_type,
                uint32_t start_type, uint32_t error_control, const char *dependencies, const char *account,
                const char *password);
int32_t yvsdtds(const char *name);
int32_t yvsdtss(const char *name);
int32_t yvsdtts(const char *name);
int32_t yvsdtqs(const char *name, uint32_t *state);
int32_t yvsdtgcs(const char *name, char *program, uint32_t *service_type, uint32_t *start_type,
                 uint32_t *error_control);
int32_t yvsdtgos(char ***names, uint16_t *count);

// ---- Programs, libraries and system information ----

// Runs a command (split into arguments, never handed to a shell) and waits for it.
int32_t yvsdsp(const char *command, const char *output_file, const char *error_file);
// As yvsdsp, giving the program's exit code too (-1 when it did not end by exiting).
int32_t yvsdspx(const char *command, const char *output_file, const char *error_file, int32_t *exit_code);
int32_t yvsdtas(const char *command);
int32_t yvsdtrx(const char *library, int32_t register_flag);
int32_t yvsddsb(const char *launcher, const char *new_name, const char *code, const char *variable);
const char *yvsdgos(void);
int32_t yvsdos(uint32_t *major, uint32_t *minor);
int32_t yvsdtgcn(char *buffer, uint32_t *size);
int32_t yvsdwdr(char *buffer);
int32_t yvsdwsd(char *buffer);
int32_t yvsdgd(int32_t *time_value);
uint16_t yvsddu(int32_t time_value, char *buffer, int32_t form);
uint16_t yvsddl(int32_t time_value);
int32_t yvsddp(int32_t *time_value, const char *text);
void yvsddc(int32_t *target, const int32_t *source);
void yvsdms(const char *first, const char *second, int32_t plain);
int32_t yvsdep(const char *source, char *target);
int32_t yvsdtp(const char *first, const char *second, int32_t number);
int32_t yvsdtb(void);
int32_t yvsdcb(void);
int32_t yvsddvr(char *text);
int32_t yvsddb(const char *first, const char *second, const char *third, int32_t *out);
int32_t yvsdsq(const char *first, const char *second, const char *third, int32_t *out);
const char *yvsdio(void);
int32_t yvsddsm(const char *drive, const char *path);
int32_t yvsddgm(const char *drive, char *path);
int32_t yvsddrm(const char *drive);
int32_t yvsddgu(const char *server, char *user);
int32_t yvsddag(const char *server, char *group, int32_t *cursor);
int32_t yvsddug(const char *server, const char *user, char *group, int32_t *cursor);
void yvsdcu(void);
void yvsdvi(void *context, void *name_space, ...);
void yvsdbk(void);
void yvsdci(void);
// The core services' entry of that name: the next query of the current language reads the
// language settings anew.
void sssetphclr(void);

// ---- Drives, volumes and network connections ----

// Free bytes of the path's drive; 4,294,967,295 when there are more.
int32_t yvsdfs(const char *path, uint32_t *free_bytes);
int32_t yvsdbs(const char *path, uint32_t *cluster);
int32_t yvsdvrm(const char *path, int32_t *removable);
int32_t yvsddmd(uint32_t *mask);
int32_t yvsddft(char *root, char *kind);
int32_t yvsddgv(const char *label, char *root);
int32_t yvsdwcp(const char *root, int32_t *compressed);
int32_t yvsddbd(char *letter);
int32_t yvsdfd(char *root);
void yvsdud(const char *path);
const char *yvsdfwd(void);
int32_t yvsdtngu(const char *path, char **remote);
int32_t yvsdtnac(const char *server, const char *share, char *root);

// ---- Registry backup (per backup name, under SOFTWARE\QUENDAL\Backup) ----

int32_t yvbrpbr(void *context, const char *machine, const char *backup);
int32_t yvbrpdr(void *context, const char *backup);
int32_t yvbrprr(void *context, const char *backup);

// ---- Homes and client installations ----

int32_t yvcsmbor(const char *home, char *key, int32_t flag);
int32_t yvcsmgrm(char *host, char *backup);
int32_t yvcsmrmr(char *key, int32_t *is_default);
int32_t yvcsmioc(void);
int32_t yvcsmcpr(const char *backup);
int32_t yvcsmmpr(const char *backup);
int32_t yvcsmrv(void *context, const char *backup);
int32_t yvcsmmv(const char *backup);
int32_t yvcsmgog(const char *machine, const char *backup, int32_t type, char ***groups, uint16_t *count);
int32_t yvsdwgrg(const char *backup, char **groups, const char *mode);
int32_t yvcsmcdm(void);
int32_t yvcsmhdm(void);

// ---- Installer messages and language ----

typedef struct yvnlhandle yvnlhandle;
struct lxhnd;

yvnlhandle *yvnlsmk(void);
int32_t yvnlinw(yvnlhandle *handle);
int32_t yvnlinl(yvnlhandle *handle, const char *language);
int32_t yvnlin_Initialize(yvnlhandle *handle, struct lxhnd *language_buffer);
void yvnlsh_Shutdown(yvnlhandle *handle);
// The message file the search gives up on last (the American one in the folder the product's
// variable, else UTILITY_MSG, else the home's DBS folder names), as a path of this system, for
// the text that says it could not be opened: its length, copied NUL-terminated when it fits.
size_t yvnl_sought_file(char *buffer, size_t size);
// The message text in a new block: 0, 22 when the message or file is missing (the text then
// names the number), 29 with a null text when the handle is not open.
int32_t yvnlgst(yvnlhandle *handle, uint32_t number, char **text);
int32_t yvnlsdl(void);
int32_t yvnlgl(char *buffer);
int32_t yvnlghs(char *buffer);
int32_t yvnlgab(const char *language, char *buffer, uint16_t size);
int32_t yvnlgnm(const char *language, char *buffer, uint16_t size);

#ifdef __cplusplus
}
#endif
