// How high ImageMagick draws a text: the measure, made apart from our own raster, that the
// display tests hold a program's letters on the screen to.
#pragma once

#include <string>

#include "run_command.h"
#include "temporary_folder.h"

// The height in pixels of ImageMagick's unsmoothed drawing of `text` in the font file `font`
// at an em of `pixels`, from its highest ink to its lowest; -1 when ImageMagick cannot draw it.
inline int drawn_text_height(const TemporaryFolder &folder, const std::string &text, const std::string &font,
                             int pixels)
{
    const std::string drawn = folder.file("drawn.png");
    int status = 0;
    run_command("convert -font '" + font + "' -density 72 -pointsize " + std::to_string(pixels) +
                    " +antialias label:'" + text + "' -threshold 50% -trim +repage '" + drawn + "'",
                &status);
    return status == 0 ? std::stoi(run_command("identify -format '%h' '" + drawn + "'")) : -1;
}
