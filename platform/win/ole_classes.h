// The object classes this machine knows: what a class's server registered under the registry's
// class root (platform/system), read as the object layer reads it, the registration files
// (REGEDIT4 text) through which a server's installer puts them there, and the conversions the
// Convert dialog offers between them.
//
// Entry points: ole_register_file, ole_class_find, ole_class_count, ole_class_at,
// ole_class_converts_from, CoTreatAsClass, CoGetTreatAsClass, ole_guid_text, ole_guid_parse.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "win_com.h"

// One verb of a class: "CLSID\{class}\Verb\<number>" = "<menu text>,<menu flags>,<attributes>".
struct ole_class_verb {
    int32_t number;
    std::string text;  // as the menu shows it, its "&" kept
    uint32_t menu_flags, attributes;
};

// A registered class, as its key "CLSID\{class}" holds it: its default value is the full
// user type, "AuxUserType\2" the short one, "ProgID" its programmatic identifier,
// "Conversion\Readwritable\Main" and "Conversion\Readable\Main" the formats (programmatic
// identifiers or "{class}" texts, separated by commas) whose objects it converts to its own
// class and whose objects it reads as they are, "TreatAs" the class that stands in for it,
// "LocalServer32" its server program.
struct ole_class {
    CLSID clsid{};
    std::string user_type, short_type, prog_id, server;
    std::vector<ole_class_verb> verbs;  // by number
    std::vector<std::string> read_write, readable;
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in capitals; parse takes either case, braces kept.
std::string ole_guid_text(const GUID &guid);
int32_t ole_guid_parse(const char *text, GUID *out);

// Puts the keys and values of a REGEDIT4 registration file into the registry: "[key]" lines
// (a key starting "-" is removed), then "@" or "\"name\"" = a quoted text, "dword:" eight hex
// digits or "hex:" bytes. 0, or the number of the first line that could not be taken (the
// lines before it stay taken); -1 when the file cannot be read.
int32_t ole_register_file(const char *path);

// The class registered under clsid (its TreatAs not followed): 1 and the class, else 0.
int32_t ole_class_find(const CLSID &clsid, ole_class *out);
// The registered classes in the registry's order.
int32_t ole_class_count(void);
int32_t ole_class_at(int32_t index, ole_class *out);
// Whether objects of class `from` (or whose stored format is `format`) can be converted to
// class `to` (which: 1) or read as it is by `to` (which: 2): `to` names the class's
// programmatic identifier, its "{class}" text or the format in the list.
int32_t ole_class_converts_from(const ole_class &to, const ole_class *from, const CLSID &from_clsid,
                                const char *format, int32_t which);

// The class that stands in for old from now on for every object of it on this machine
// (CLSID_NULL: none again), kept as "CLSID\{old}\TreatAs". REGDB_E_CLASSNOTREG when old is not
// registered, REGDB_E_WRITEREGDB when the registry cannot be written.
HRESULT CoTreatAsClass(const CLSID &old_clsid, const CLSID &new_clsid);
// The class old is treated as: S_OK and that class, or S_FALSE and old itself when none is.
HRESULT CoGetTreatAsClass(const CLSID &old_clsid, CLSID *out);

enum : uint32_t { OLE_REGDB_E_WRITEREGDB = 0x80040151 };
