#pragma once
// When line mode colours its rows, as Linux tools decide it: --color=WHEN, and
// for auto the NO_COLOR convention and whether the stream is a terminal.

enum class ColorWhen { kAuto, kAlways, kNever };

// no_color: the value of NO_COLOR, or null when it is not set. Colours for the
// stream fd: always, never, or with auto when fd is a terminal and NO_COLOR is
// unset or empty.
bool ColorsFor(ColorWhen when, int fd, const char* no_color);
// The same with this process's NO_COLOR.
bool ColorsFor(ColorWhen when, int fd);
