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

#include "command_output.h"

/* Drops what the command wrote since, waiting `quiet_ms` for more. */
static void drain(int quiet_ms) {
  while (next_line_with("\n", quiet_ms) > 0) {
  }
  pending_length = 0;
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
