// vestrom: the translatable-string extract. One entry, `nxptdr`, moves the strings a
// translator must see from a user-interface resource file into an entry of a translation
// data file (EXTRACT), or puts one language's translations back into the resource file
// (INSERT). Arguments are keyword=value pairs as a program's main function receives them:
//   nx_operation=EXTRACT|INSERT nx_data_file=<resource file> nx_file=<translation data file>
//   nx_module=<module> nx_userid=<user> [nx_version=1.0.0] [nx_language=..] [nx_charset=..]
// Failures are shown in message boxes titled "NXPT Error". Calls must not overlap.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// 0 when the operation was done, 1 when it failed.
int nxptdr(int argc, char **argv);

#ifdef __cplusplus
}
#endif
