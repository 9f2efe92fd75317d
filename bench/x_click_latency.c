/* Times how long a Windows program under Wine takes to tell of a left click: runs the command
 * given with its standard output on a pipe, clicks through XTest in this process (no process
 * started per click), and takes the time from right before the press is sent to the X server to
 * the moment the command's next line containing "leftclick" has been read.
 *   x_click_latency PRESSES command [args...]
 * Waits until the command hears a click at all, then measures PRESSES clicks, one at a time, and
 * prints each delay in nanoseconds, one per line. Ends the command as a host going away would:
 * closes the pipe and clicks once more, so that its next write fails; only if it still runs
 * after that, SIGTERM to its process group (Wine stops giving later hooks input at times once a
 * program that held hooks was killed). The display is $DISPLAY. */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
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

static const char kWord[] = "leftclick";

static void sleep_ms(long ms) {
  struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

static void button(Display* display, int down) {
  XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
  XFlush(display);
}

static void click(Display* display) {
  button(display, 1);
  button(display, 0);
  XSync(display, False);
}

static int ended_within(pid_t child, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    if (waitpid(child, NULL, WNOHANG) == child) return 1;
    sleep_ms(20);
  }
  return 0;
}

static void end_command(Display* display, pid_t child) {
  close(output_fd);
  for (int attempt = 0; attempt < 10; ++attempt) {
    click(display);
    if (ended_within(child, 500)) return;
  }
  kill(-child, SIGTERM);
  waitpid(child, NULL, 0);
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: x_click_latency PRESSES command [args...]\n");
    return 2;
  }
  long presses = strtol(argv[1], NULL, 10);
  Display* display = XOpenDisplay(NULL);
  int unused;
  if (display == NULL || !XTestQueryExtension(display, &unused, &unused, &unused, &unused)) {
    fprintf(stderr, "x_click_latency: no X server with XTest\n");
    return 1;
  }
  signal(SIGPIPE, SIG_IGN);
  pid_t child = start_command(argv + 2);
  if (child < 0) return 1;

  /* The command hears clicks once its hook is set; Wine takes a while to start it. */
  int heard = 0;
  for (int attempt = 0; attempt < 300 && !heard; ++attempt) {
    click(display);
    heard = next_line_with(kWord, 200);
    if (heard < 0) break;
  }
  if (heard != 1) {
    fprintf(stderr, "x_click_latency: %s never told of a click\n", argv[2]);
    end_command(display, child);
    return 1;
  }
  while (next_line_with(kWord, 100) > 0) {
  }

  long long* delays = calloc((size_t)presses, sizeof *delays);
  int failed = delays == NULL;
  for (long i = 0; i < presses && !failed; ++i) {
    long long sent = now_ns();
    button(display, 1);
    if (next_line_with(kWord, 20000) != 1) {
      fprintf(stderr, "x_click_latency: no line for click %ld\n", i);
      failed = 1;
      break;
    }
    delays[i] = now_ns() - sent;
    button(display, 0);
    XSync(display, False);
    /* The release is heard and done with before the next press. */
    sleep_ms(5);
  }
  end_command(display, child);
  XCloseDisplay(display);
  if (failed) return 1;
  for (long i = 0; i < presses; ++i) printf("%lld\n", delays[i]);
  free(delays);
  return 0;
}
