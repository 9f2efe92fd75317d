// Standard output of the program: unbuffered, one word per line.
#pragma once

// Makes every line reach the reader at once, in one write: standard output unbuffered (on Windows
// holding one line until writeLine empties it). Called before anything is written.
void makeOutputUnbuffered();

// Writes the word, then "\n", to standard output. False when the line could not be written
// whole (errno tells why); a monitor's words go on regardless.
bool writeLine(const char* word);

// Ends the process because the reader of standard output is gone, as a write to the closed pipe
// would end it: by SIGPIPE with its default action, whatever the process inherited, where the
// system has that signal; elsewhere with exit code 1.
[[noreturn]] void endWithoutReader();
