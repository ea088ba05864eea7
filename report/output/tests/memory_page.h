// A character page in memory for the character writer's and the previewer's tests.
#pragma once

#include "character_writer.h"

#include <map>
#include <string>
#include <vector>

// A character page in memory: single-byte cells, attributes and marks.
class MemoryPage : public chr_cells {
public:
    MemoryPage(int width, int height)
        : width_(width), text_(size_t(height), std::string(size_t(width) + 1, ' ')),
          attributes_(size_t(height), std::vector<uint8_t>(size_t(width) + 1, 0))
    {
    }
    void put(int line, int column, const std::string &s, uint8_t attribute = 0)
    {
        for (size_t i = 0; i < s.size(); ++i) {
            text_[size_t(line)][size_t(column) + i] = s[i];
            attributes_[size_t(line)][size_t(column) + i] |= attribute;
        }
    }
    void line_cell(int line, int column, uint8_t segment)
    {
        text_[size_t(line)][size_t(column)] = static_cast<char>(segment);
        attributes_[size_t(line)][size_t(column)] |= CHR_LINE_CELL;
    }
    void mark(int line, int column, uint16_t code)
    {
        marks_[{line, column}].push_back({0, code});
        attributes_[size_t(line)][size_t(column)] |= CHR_MARKED;
    }
    bool single_byte() const override { return true; }
    uint16_t text(int line, int column) const override
    {
        return static_cast<unsigned char>(text_[size_t(line)][size_t(column)]);
    }
    uint8_t attribute(int line, int column) const override { return attributes_[size_t(line)][size_t(column)]; }
    std::vector<chr_mark> marks(int line, int column) const override
    {
        auto it = marks_.find({line, column});
        return it == marks_.end() ? std::vector<chr_mark>() : it->second;
    }
    int width() const { return width_; }
    int height() const { return int(text_.size()); }

private:
    int width_;
    std::vector<std::string> text_;
    std::vector<std::vector<uint8_t>> attributes_;
    std::map<std::pair<int, int>, std::vector<chr_mark>> marks_;
};
