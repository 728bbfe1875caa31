// Lines typed by the person at the terminal.
#pragma once

#include <cstdio>
#include <string>

namespace pagehost {

// Reads one line from `in` without its line end; false at the end of input. With `echo` false
// and `in` a terminal, the typed characters are not shown (and a new line is written to stderr
// once read); an interrupt while echo is off puts the terminal back before the process ends.
// The read buffer is wiped, so a secret read here lives only in `line`, which the caller wipes.
// `prompt`, when given, is written to stderr once echo is off: a person (or a program at the
// terminal) answering as soon as the prompt shows never has the first keys echoed, nor thrown
// away by the switch.
bool ReadTerminalLine(std::FILE* in, std::string& line, bool echo, const char* prompt = nullptr);

}  // namespace pagehost
