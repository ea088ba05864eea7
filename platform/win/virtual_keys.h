// The window system's virtual keys: the number a key event carries for the key pressed, the
// same on every keyboard layout (the character it types travels beside it). Letters and
// digits are their upper-case character ('A', '7'); the other keys are named here, for every
// library that tells keys apart.
#pragma once

enum {
    WIN_VK_LEFT_BUTTON = 0x01,  // the mouse's buttons, as the key state reports them
    WIN_VK_RIGHT_BUTTON = 0x02,
    WIN_VK_BACKSPACE = 0x08,
    WIN_VK_TAB = 0x09,
    WIN_VK_RETURN = 0x0D,
    WIN_VK_SHIFT = 0x10,
    WIN_VK_CONTROL = 0x11,
    WIN_VK_ALT = 0x12,
    WIN_VK_PAUSE = 0x13,
    WIN_VK_CAPS_LOCK = 0x14,
    WIN_VK_ESCAPE = 0x1B,
    WIN_VK_SPACE = 0x20,
    WIN_VK_PAGE_UP = 0x21,
    WIN_VK_PAGE_DOWN = 0x22,
    WIN_VK_END = 0x23,
    WIN_VK_HOME = 0x24,
    WIN_VK_LEFT = 0x25,
    WIN_VK_UP = 0x26,
    WIN_VK_RIGHT = 0x27,
    WIN_VK_DOWN = 0x28,
    WIN_VK_PRINT_SCREEN = 0x2C,
    WIN_VK_INSERT = 0x2D,
    WIN_VK_DELETE = 0x2E,
    WIN_VK_LEFT_LOGO = 0x5B,
    WIN_VK_RIGHT_LOGO = 0x5C,
    WIN_VK_APPS = 0x5D,  // the context-menu key
    WIN_VK_KEYPAD_0 = 0x60,  // to 0x69 for keypad 9
    WIN_VK_KEYPAD_MULTIPLY = 0x6A,
    WIN_VK_KEYPAD_ADD = 0x6B,
    WIN_VK_KEYPAD_SUBTRACT = 0x6D,
    WIN_VK_KEYPAD_DECIMAL = 0x6E,
    WIN_VK_KEYPAD_DIVIDE = 0x6F,
    WIN_VK_F1 = 0x70,  // to 0x87 for F24
    WIN_VK_F10 = 0x79,
    WIN_VK_NUM_LOCK = 0x90,
    WIN_VK_SCROLL_LOCK = 0x91,
    WIN_VK_RIGHT_ALT = 0xA5,  // AltGr where the layout has one
    WIN_VK_SEMICOLON = 0xBA,  // the punctuation keys, after what they type on a US layout
    WIN_VK_EQUALS = 0xBB,
    WIN_VK_COMMA = 0xBC,
    WIN_VK_MINUS = 0xBD,
    WIN_VK_PERIOD = 0xBE,
    WIN_VK_SLASH = 0xBF,
    WIN_VK_GRAVE = 0xC0,
    WIN_VK_LEFT_BRACKET = 0xDB,
    WIN_VK_BACKSLASH = 0xDC,
    WIN_VK_RIGHT_BRACKET = 0xDD,
    WIN_VK_APOSTROPHE = 0xDE,
    WIN_VK_EXTRA_102 = 0xE2,  // the key beside left Shift on 102-key keyboards
};
