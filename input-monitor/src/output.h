// Standard output of the program: unbuffered, one word per line.
#pragma once

// Drops the buffer of standard output so that every write reaches the reader at once. Called
// before anything is written.
void makeOutputUnbuffered();

// Writes the word, then "\n", to standard output; write errors are ignored.
void writeLine(const char* word);
