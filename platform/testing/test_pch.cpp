// The object the test programs' precompiled header is made beside; it holds nothing.
