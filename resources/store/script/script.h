// The script context shared by the store's script reader and writer: the open stream, the
// reading position, the quote delimiters, the version that decides the order of hexadecimal
// words, and the blocks kept for the context's life.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "record_layer.h"

struct ros_script {
    ros_script() = default;
    ros_script(const ros_script &) = delete;
    ros_script &operator=(const ros_script &) = delete;
    // A stream still open when the context ends is closed with it.
    ~ros_script()
    {
        if (file) std::fclose(file);
    }

    ros_store *store = nullptr;
    FILE *file = nullptr;
    std::string filename;  // at most 79 characters, for messages
    long line = 0;
    std::string buf;  // the current line
    size_t pos = 0;
    bool at_eof = false;
    // Bytes read from the stream ahead of the line reader, which takes its lines from here.
    std::vector<char> ahead;
    size_t ahead_pos = 0, ahead_len = 0;
    std::string token;
    int kind = 0;
    uint32_t type = 0;
    int32_t threshold = 0;
    bool error_free = true;
    std::string begq = "<<\"", endq = "\">>";
    uint32_t version = 0, swap_threshold = 0;
    int statements = 0;
    // Descriptors made while reading or writing; the named entries of kind 9001 point here.
    std::vector<std::unique_ptr<rosStrcD>> descriptors;
    std::vector<std::unique_ptr<std::vector<rosFldD>>> fields;
    std::vector<std::unique_ptr<std::string>> texts;
    std::vector<std::string> classes;  // names entered under kind 9001 by this context
    std::vector<rosStrcD *> built;     // descriptors built from the dictionary, freed with roscbf
    // The writer's view of the mappings: "MAP.value text" -> constant name, and
    // "class.attribute" -> mapping name.
    std::map<std::string, std::string> names_by_value;
    std::map<std::string, std::string> usage;
};

namespace ros::script {

// Token kinds besides the keyword and type-keyword token numbers.
enum {
    TK_EOF = -1, TK_NAME = 1, TK_LPAREN = 2, TK_RPAREN = 3, TK_EQ = 4, TK_CSTART = 5, TK_CEND = 6, TK_QUOTED = 7,
    TK_NUMBER = 8, TK_QNAME = 11, TK_HEX = 12, TK_BARNAME = 13, TK_COLON = 14, TK_HASH = 15, TK_COMMA = 16,
    TK_OTHER = 30,
};
enum {
    KW_DESCRIBE = 1000, KW_DEFINE = 1001, KW_BEGIN = 1002, KW_END = 1003, KW_NULLP = 1004, KW_LOAD = 1005,
    KW_SAVE = 1006, KW_DELETE = 1007, KW_COMPARE = 1008, KW_EXTENSIONPAGE = 1015, KW_NEXTPAGE = 1016,
    TT_BINARY = 2012, TT_BLONG = 2013, TT_TLONG = 2014,
};

// Reports error or warning `code` at the current line; returns true when reading goes on.
bool report(ut_context *ctx, ros_script *sc, int code);
// The first type keyword of a type code, or null.
const char *type_keyword(uint32_t type);
// The class's descriptor: under kind 9001, else built from the store's dictionary and entered.
const rosStrcD *class_descriptor(ut_context *ctx, ros_script *sc, const char *name);
// Loads the writer's view of the mapping and usage tables into the context.
bool load_writer_tables(ut_context *ctx, ros_script *sc);
// Mapping and usage tables as raw bytes of their long values (empty when absent).
bool read_table(ut_context *ctx, ros_store *st, const char *key, std::string &bytes, int32_t *number);

}  // namespace ros::script
