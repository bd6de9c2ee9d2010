#pragma once

// The program's console and the processors it may run on.
namespace Terminal {

// True when the descriptor (1 = standard output, 2 = standard error) is a terminal.
bool isTerminal(int fd);

// The terminal's width in columns; 0 when it cannot be told.
int columns(int fd);

// How many processors this process may run on (its affinity mask), at least 1.
int usableProcessors();

} // namespace Terminal
