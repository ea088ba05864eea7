// Reads the version resource of a PE image: the resource directory of the optional header,
// the first entry of type 16 (its first name and language), and in it the tree of version
// nodes: "\VarFileInfo\Translation" names the language and code page whose
// "\StringFileInfo\<language><code page>\FileVersion" text is the version. Every offset is
// checked against the image before it is read.
#include "pe_version.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace hollvard {

namespace {

// Digs the FileVersion text out of a PE file held in memory. pe_file_version goes through the
// headers, the section table and three resource levels, turning image addresses into file offsets
// with rva_to_offset. The version block it reaches is then searched with find_child and read_node,
// whose offsets count from the start of the block and not of the file. Image reads little-endian
// numbers without checking, so has must cover the bytes before u16 or u32 is called.
class Image {
public:
    Image(const unsigned char *data, size_t size) : data_(data), size_(size) {}
    // Written as a subtraction because offset + count could wrap around. In 100 bytes, 4 at offset
    // 96 pass and 5 do not.
    bool has(size_t offset, size_t count) const { return offset <= size_ && count <= size_ - offset; }
    uint16_t u16(size_t offset) const { return uint16_t(data_[offset] | (data_[offset + 1] << 8)); }
    uint32_t u32(size_t offset) const { return uint32_t(u16(offset)) | (uint32_t(u16(offset + 2)) << 16); }
    const unsigned char *at(size_t offset) const { return data_ + offset; }

private:
    const unsigned char *data_;
    size_t size_;
};

struct Section {
    // address and extent describe the section in memory, raw and raw_size its bytes in the file.
    uint32_t address, extent, raw, raw_size;
};

// One node of the version tree: its key, where its value lies and where its children run.
struct Node {
    std::u16string key;
    size_t value = 0;
    size_t value_bytes = 0;
    uint16_t type = 0;
    size_t children = 0;
    size_t end = 0;
};

size_t align4(size_t offset)
{
    // 30 becomes 32, and 32 stays 32.
    return (offset + 3) & ~size_t(3);
}

bool read_node(const unsigned char *block, size_t block_size, size_t at, Node &node)
{
    Image image(block, block_size);
    if (!image.has(at, 6))
        return false;
    uint16_t length = image.u16(at), value_length = image.u16(at + 2);
    node.type = image.u16(at + 4);
    // A length below 6 could not hold the node's own header and would let find_child stand still.
    if (length < 6 || !image.has(at, length))
        return false;
    node.end = at + length;
    node.key.clear();
    size_t p = at + 6;
    for (;; p += 2) {
        // A key without a terminating zero inside its node is refused.
        if (p + 2 > node.end)
            return false;
        char16_t c = char16_t(image.u16(p));
        if (c == 0)
            break;
        node.key.push_back(c);
    }
    // Values start on a 4-byte boundary of the block. For "FileVersion" in a node at 0 the key's
    // zero lies at 28, so the value begins at 32.
    node.value = align4(p + 2);
    // Type 1 is text, whose length is counted in 16-bit units: 10 units are 20 bytes.
    node.value_bytes = node.type == 1 ? size_t(value_length) * 2 : value_length;
    // A value longer than its node is cut to fit and not refused; later reads rely on this bound.
    if (node.value > node.end || node.value_bytes > node.end - node.value)
        node.value_bytes = node.value > node.end ? 0 : node.end - node.value;
    // The padding may reach past the node, so the start of the children is held at its end, where
    // find_child finds none.
    node.children = std::min(align4(node.value + node.value_bytes), node.end);
    return true;
}

bool same_key(const std::u16string &key, const char *wanted)
{
    size_t i = 0;
    for (; wanted[i]; ++i) {
        if (i >= key.size())
            return false;
        char16_t a = key[i], b = char16_t(static_cast<unsigned char>(wanted[i]));
        if (a >= 'A' && a <= 'Z')
            a = char16_t(a + 32);
        if (b >= 'A' && b <= 'Z')
            b = char16_t(b + 32);
        if (a != b)
            return false;
    }
    // Both texts must end together, so a key that merely starts with the wanted one does not
    // match.
    return i == key.size();
}

bool find_child(const unsigned char *block, size_t size, const Node &parent, const char *key, Node &found)
{
    for (size_t at = parent.children; at + 6 <= parent.end;) {
        Node child;
        // One unreadable child ends the search, since the place of the next sibling depends on its
        // length.
        if (!read_node(block, size, at, child))
            return false;
        if (same_key(child.key, key)) {
            found = child;
            return true;
        }
        at = align4(child.end);
    }
    return false;
}

bool rva_to_offset(const std::vector<Section> &sections, uint32_t rva, size_t &offset)
{
    for (const Section &s : sections) {
        // The first test keeps the unsigned subtractions from wrapping. The raw_size bound leaves
        // out memory that has no bytes in the file. With address 0x3000 and raw 0x1200, rva 0x3010
        // gives 0x1210.
        if (rva >= s.address && rva - s.address < s.extent && rva - s.address < s.raw_size) {
            offset = size_t(s.raw) + (rva - s.address);
            return true;
        }
    }
    return false;
}

}  // namespace

bool pe_file_version(const unsigned char *data, size_t size, std::string &version)
{
    version.clear();
    Image image(data, size);
    // The DOS header takes 0x40 bytes, and its last four, at 0x3C, hold the offset of the PE
    // header.
    if (!image.has(0, 0x40) || data[0] != 'M' || data[1] != 'Z')
        return false;
    size_t pe = image.u32(0x3C);
    if (!image.has(pe, 24) || image.u32(pe) != 0x00004550u)
        return false;
    uint16_t section_count = image.u16(pe + 6), optional_size = image.u16(pe + 20);
    size_t optional = pe + 24;
    if (!image.has(optional, optional_size) || optional_size < 2)
        return false;
    uint16_t magic = image.u16(optional);
    // The count of data directories lies at 108 in a 64-bit optional header and at 92 in a 32-bit
    // one.
    size_t count_at = magic == 0x20b ? 108 : magic == 0x10b ? 92 : 0;
    if (count_at == 0 || optional_size < count_at + 4 || image.u32(optional + count_at) < 3 ||
        optional_size < count_at + 4 + 3 * 8)
        return false;
    // The resource directory is the third entry, hence the skip of two entries of 8 bytes.
    uint32_t resource_rva = image.u32(optional + count_at + 4 + 2 * 8);
    std::vector<Section> sections;
    size_t table = optional + optional_size;
    for (uint16_t i = 0; i < section_count; ++i) {
        size_t s = table + size_t(i) * 40;
        if (!image.has(s, 40))
            return false;
        uint32_t virtual_size = image.u32(s + 8), raw_size = image.u32(s + 16);
        sections.push_back({image.u32(s + 12), std::max(virtual_size, raw_size), image.u32(s + 20), raw_size});
    }
    size_t root = 0;
    if (!resource_rva || !rva_to_offset(sections, resource_rva, root))
        return false;
    // Walks one directory level: the entry with `id` (or the first entry when id is 0) and
    // whether it leads to a further directory.
    auto entry = [&](size_t directory, uint32_t id, size_t &next, bool &is_directory) {
        if (!image.has(directory, 16))
            return false;
        // Named and numbered entries are counted separately but stored in one run.
        uint32_t entries = uint32_t(image.u16(directory + 12)) + image.u16(directory + 14);
        for (uint32_t i = 0; i < entries; ++i) {
            size_t e = directory + 16 + size_t(i) * 8;
            if (!image.has(e, 8))
                return false;
            uint32_t name = image.u32(e), target = image.u32(e + 4);
            if (id && name != id)
                continue;
            is_directory = (target & 0x80000000u) != 0;
            // Offsets inside the tree count from the resource root, not from the directory being
            // read.
            next = root + (target & 0x7FFFFFFFu);
            return true;
        }
        return false;
    };
    size_t level = root;
    bool is_directory = true;
    for (uint32_t id : {16u, 0u, 0u}) {
        // level is both input and output; this works because entry takes the directory by value.
        if (!is_directory || !entry(level, id, level, is_directory))
            return false;
    }
    if (is_directory || !image.has(level, 8))
        return false;
    size_t block_offset = 0;
    uint32_t block_size = image.u32(level + 4);
    // The leaf gives the data's place as an image address, so it goes through the sections again
    // and not from root.
    if (block_size == 0 || block_size >= 65536 || !rva_to_offset(sections, image.u32(level), block_offset) ||
        !image.has(block_offset, block_size))
        return false;
    const unsigned char *block = image.at(block_offset);
    Node top, files, translation, strings, table_node, text;
    if (!read_node(block, block_size, 0, top))
        return false;
    if (!find_child(block, block_size, top, "VarFileInfo", files) ||
        !find_child(block, block_size, files, "Translation", translation) || translation.value_bytes < 4)
        return false;
    Image values(block, block_size);
    char name[16];
    // 0x0409 and 0x04B0 give "040904b0"; same_key ignores ASCII case, so a table named "040904B0"
    // is found.
    std::snprintf(name, sizeof name, "%04x%04x", values.u16(translation.value), values.u16(translation.value + 2));
    if (!find_child(block, block_size, top, "StringFileInfo", strings) ||
        !find_child(block, block_size, strings, name, table_node) ||
        !find_child(block, block_size, table_node, "FileVersion", text))
        return false;
    for (size_t p = text.value; p + 2 <= text.value + text.value_bytes; p += 2) {
        uint16_t c = values.u16(p);
        if (c == 0)
            break;
        // The version's digits and dots are ASCII; anything else is kept as UTF-8.
        if (c < 0x80) {
            version.push_back(char(c));
        } else if (c < 0x800) {
            // U+00E9 becomes the bytes C3 A9.
            version.push_back(char(0xC0 | (c >> 6)));
            version.push_back(char(0x80 | (c & 0x3F)));
        } else {
            version.push_back(char(0xE0 | (c >> 12)));
            version.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            version.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    // An empty FileVersion value still counts as found, so version may be empty on success.
    return true;
}

}  // namespace hollvard
