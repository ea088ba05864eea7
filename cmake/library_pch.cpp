// The object the libraries' precompiled header is made beside; it holds nothing.
