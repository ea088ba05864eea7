// Colour index maps between colour tables: exact colours keep or find their place, the others
// take the nearest target colour, the first of equally near ones.
#include "object_fixture.h"

#include "kolvane.h"

namespace {

ui_colour colour(uint16_t red, uint16_t green, uint16_t blue)
{
    ui_colour c{};
    c.mask = 2;
    c.red = red;
    c.green = green;
    c.blue = blue;
    return c;
}

const ui_colour none{};

}  // namespace

class ColourMaps : public ObjectModel {
protected:
    std::vector<uint16_t> map(const std::vector<ui_colour> &target, const std::vector<ui_colour> &source)
    {
        uint16_t *m = nullptr;
        EXPECT_EQ(vgioca(&ctx, target.data(), uint16_t(target.size()), source.data(), uint16_t(source.size()), &m), 0u);
        std::vector<uint16_t> out;
        if (m) {
            out.assign(m, m + source.size());
            vg_free(&ctx, m);
        }
        return out;
    }
};

TEST_F(ColourMaps, ColoursGoToTheSameOrTheNearestTargetColour)
{
    const std::vector<ui_colour> table = {colour(0, 0, 0), none, colour(0xFFFF, 0, 0), colour(0, 0, 0xFFFF)};
    EXPECT_EQ(map(table, table), (std::vector<uint16_t>{0, 0, 2, 3}));

    const std::vector<ui_colour> target = {none, colour(0x8000, 0x8000, 0x8000), colour(0xFFFF, 0, 0),
                                           colour(0x4000, 0x4000, 0x4000), colour(0xC000, 0xC000, 0xC000)};
    const std::vector<ui_colour> source = {
        colour(0x4000, 0x4000, 0x4000),  // the same colour elsewhere: found by the scan
        colour(0xF000, 0x1000, 0),       // nearest: red
        colour(0xA000, 0xA000, 0xA000),  // equally near 0x8000 and 0xC000: the first
        none,                            // no colour: 0
        colour(0, 0, 0),                 // nearest: the darkest grey
    };
    EXPECT_EQ(map(target, source), (std::vector<uint16_t>{3, 2, 1, 0, 3}));
    EXPECT_EQ(map({none, none}, {colour(1, 2, 3)}), (std::vector<uint16_t>{0}));

    uint16_t *m = reinterpret_cast<uint16_t *>(1);
    EXPECT_EQ(vgioca(&ctx, table.data(), uint16_t(table.size()), nullptr, 0, &m), 0u);
    EXPECT_EQ(m, nullptr);
}
