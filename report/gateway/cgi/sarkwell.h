// The web gateway sarkwell: one web request (a URL-encoded query) turned into a run request
// for the report server through the key map file, and the steps it is made of, so that the
// tests and the fuzz target reach them without a server.
#pragma once

#include <cstdint>
#include <string>

// Codes of the request's own failures; others are message numbers.
enum : int32_t {
    CGI_TOO_MANY = 5000, CGI_BAD_ESCAPE = 5001, CGI_BAD_MAP = 5002, CGI_NO_KEY = 5003, CGI_NO_MEMORY = 3447,
    CGI_BAD_VALUE = 5004,
};
constexpr int32_t kCgiMaxParameters = 128;
// The texts of the request's own faults, which the CGI program answers as a bad request.
constexpr const char kCgiTooManyText[] = "Your URL contains too many parameters.";
constexpr const char kCgiBadEscapeText[] = "Your URL contains badly-formed escapes.";
constexpr const char kCgiBadValueText[] = "Your URL contains a value that cannot be passed on.";

// The request cut in place: pointers into the decoded text.
struct cgi_parameters {
    char *items[kCgiMaxParameters];
    bool used[kCgiMaxParameters];
    int32_t count = 0;
};

// Decodes the request in place and cuts it into parameters: 0, 5000, 5001 or 5004 (a NUL or
// another control character, escaped or not).
int32_t cgi_url_decode(char *request, cgi_parameters *out);
// Empties every parameter whose name a later parameter has too (ASCII case ignored).
void cgi_drop_duplicates(cgi_parameters *parameters);
// The command text from the key map's text (the map file read whole); P0 is the key.
// Request parameters never carry a runner keyword or a bare word: only the template sets
// what the run does. 0, 5002, 5003 or 5004 (a value no quote can carry).
int32_t cgi_build_command(cgi_parameters *parameters, const std::string &key_map, std::string *command);
// Appends one parameter as name='value', each apostrophe of the value doubled (the runner's
// own quoting); false when the value holds a control character or is the parser's help word
// ("?", "-?").
bool cgi_quote_param(const char *parameter, std::string *command);
// The command-line keyword of web mode.
constexpr const char report_parameter_key[] = "report_parameter_key";
// Web mode: the only argument is report_parameter_key=REQUEST; true and the request.
bool cgi_get_request_key(int argc, char **argv, std::string *request);
// A variable of the configuration, else of the environment: its length (below 1 when unset).
int32_t cgi_get_variable(const char *name, std::string *value);
// The path of the key map file: TARVEX30_CGIMAP, else $YM25/cgicmd.dat; "" when neither is set.
std::string cgi_key_map_path();
// Decode, duplicates, key map: 0 and the command text, or a code.
int32_t cgi_map_request(char *request, std::string *command);
// The fixed text of codes 5000 to 5004, or null.
const char *cgi_fixed_text(int32_t code);
// The program: web mode when the only argument is report_parameter_key=...; 0 or 3.
int cgi_main(int argc, char **argv);
