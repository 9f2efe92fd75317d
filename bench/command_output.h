/* What the X latency benchmarks share: a clock, a command started with its standard output on a
 * pipe (in a process group of its own), and that output read line by line as it comes. Included
 * by one program each, so its functions are static. */
#ifndef QV_BENCH_COMMAND_OUTPUT_H
#define QV_BENCH_COMMAND_OUTPUT_H

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static long long now_ns(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

/* The command's output, read as it comes: lines are looked at as soon as they are complete. */
static int output_fd = -1;
static char pending[1 << 16];
static size_t pending_length = 0;

/* Reads what is there, waiting at most `timeout_ms` (-1: for ever) for the next line containing
 * `text`; returns 1 when one was read, 0 on timeout, -1 when the output ended. Lines before it
 * are dropped. */
static int next_line_with(const char* text, int timeout_ms) {
  for (;;) {
    char* newline;
    while ((newline = memchr(pending, '\n', pending_length)) != NULL) {
      *newline = '\0';
      int found = strstr(pending, text) != NULL;
      size_t used = (size_t)(newline - pending) + 1;
      memmove(pending, pending + used, pending_length - used);
      pending_length -= used;
      if (found) return 1;
    }
    if (pending_length == sizeof pending) pending_length = 0; /* an endless line: dropped */
    struct pollfd readable = {output_fd, POLLIN, 0};
    int ready = poll(&readable, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return 0;
    ssize_t got = read(output_fd, pending + pending_length, sizeof pending - pending_length);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return -1;
    pending_length += (size_t)got;
  }
}

static pid_t start_command(char** command) {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0); /* a group of its own, ended as a whole with whatever it started */
    dup2(ends[1], STDOUT_FILENO);
    close(ends[0]);
    close(ends[1]);
    execvp(command[0], command);
    perror(command[0]);
    _exit(127);
  }
  close(ends[1]);
  output_fd = ends[0];
  return child;
}

#endif
