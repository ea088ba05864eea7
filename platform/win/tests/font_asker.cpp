// Asks the window system for the fonts named on its input, one face a line, and answers each
// with the file it was given, as soon as it is asked: a test can change the machine between
// two questions.
#include <cstdio>
#include <iostream>
#include <string>

#include "win_font.h"

int main()
{
    std::string face;
    while (std::getline(std::cin, face)) {
        win_logfont request{};
        request.height = -16;
        request.weight = 400;
        std::snprintf(request.face, sizeof request.face, "%s", face.c_str());
        win_font *font = win_font_create(&request, 96);
        std::printf("%s\n", font ? win_font_file(font) : "");
        std::fflush(stdout);
        if (font)
            win_font_destroy(font);
    }
    return 0;
}
