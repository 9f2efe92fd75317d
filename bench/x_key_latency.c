/* Times how long a program takes to tell of a key press on an X server: runs the command given
 * with its standard output on a pipe, presses and releases the key "a" through XTest, and takes
 * the time from right before the press is sent to the server to the moment the command's first
 * line containing TEXT has been read.
 *   x_key_latency TEXT PRESSES command [args...]
 * Waits until the command hears a press at all, then measures PRESSES presses, one at a time,
 * and prints each delay in nanoseconds, one per line; ends the command (its process group) with
 * SIGTERM. The display is $DISPLAY. */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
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

/* Drops what the command wrote since, waiting `quiet_ms` for more. */
static void drain(int quiet_ms) {
  while (next_line_with("\n", quiet_ms) > 0) {
  }
  pending_length = 0;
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

static void end_command(pid_t child) {
  kill(-child, SIGTERM);
  waitpid(child, NULL, 0);
}

static void press(Display* display, KeyCode key, int down) {
  XTestFakeKeyEvent(display, key, down ? True : False, CurrentTime);
  XFlush(display);
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: x_key_latency TEXT PRESSES command [args...]\n");
    return 2;
  }
  const char* text = argv[1];
  long presses = strtol(argv[2], NULL, 10);
  Display* display = XOpenDisplay(NULL);
  int unused;
  if (display == NULL || !XTestQueryExtension(display, &unused, &unused, &unused, &unused)) {
    fprintf(stderr, "x_key_latency: no X server with XTest\n");
    return 1;
  }
  KeyCode key = XKeysymToKeycode(display, XK_a);
  pid_t child = start_command(argv + 3);
  if (child < 0) return 1;

  /* The command listens once it hears a press; presses sent before are lost to it. */
  int heard = 0;
  for (int attempt = 0; attempt < 100 && !heard; ++attempt) {
    press(display, key, 1);
    press(display, key, 0);
    XSync(display, False);
    heard = next_line_with(text, 200);
    if (heard < 0) break;
  }
  if (heard != 1) {
    fprintf(stderr, "x_key_latency: %s never told of a key press\n", argv[3]);
    end_command(child);
    return 1;
  }
  drain(100);

  long long* delays = calloc((size_t)presses, sizeof *delays);
  int failed = delays == NULL;
  for (long i = 0; i < presses && !failed; ++i) {
    long long sent = now_ns();
    press(display, key, 1);
    if (next_line_with(text, 20000) != 1) {
      fprintf(stderr, "x_key_latency: no line for press %ld\n", i);
      failed = 1;
      break;
    }
    delays[i] = now_ns() - sent;
    press(display, key, 0);
    XSync(display, False);
    /* Whatever the release makes the command do is done before the next press. */
    drain(2);
  }
  end_command(child);
  XCloseDisplay(display);
  if (failed) return 1;
  for (long i = 0; i < presses; ++i) printf("%lld\n", delays[i]);
  free(delays);
  return 0;
}
