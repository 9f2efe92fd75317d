/* The benchmark's start-up peer: lists the USB devices present the way the addon does, with
 * nothing around it. Each entry of the bus directory is a link to the device's own directory,
 * resolved by reading the link and dropping ".." against the bus directory; the device is looked up
 * by that path, kept when it is a whole USB device, and its two names are read.
 * Lists once per line read on standard input and answers each with a line: the number of USB
 * devices, the nanoseconds the listing took (CLOCK_MONOTONIC), from the udev context made to the
 * last device let go, and the CPU time it used (CLOCK_PROCESS_CPUTIME_ID). Prints "ready" first;
 * ends when its input ends. */
#include <dirent.h>
#include <libudev.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define BUS_DIRECTORY "/sys/bus/usb/devices"

static long long now_ns(clockid_t clock) {
  struct timespec now;
  clock_gettime(clock, &now);
  return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

/* The device's path for an entry: its link, resolved against the bus directory; the entry itself
 * when it is no relative link. `path` holds PATH_MAX bytes. */
static void device_path(const char* entry, char* path) {
  char target[PATH_MAX];
  ssize_t length = readlink(entry, target, sizeof target - 1);
  if (length <= 0 || target[0] == '/') {
    snprintf(path, PATH_MAX, "%s", entry);
    return;
  }
  target[length] = '\0';
  char relative[2 * PATH_MAX];
  snprintf(relative, sizeof relative, "%s/%s", BUS_DIRECTORY + 1, target);
  size_t used = 0;
  path[0] = '\0';
  for (char* part = strtok(relative, "/"); part != NULL; part = strtok(NULL, "/")) {
    if (strcmp(part, "..") == 0) {
      char* last = strrchr(path, '/');
      if (last != NULL) *last = '\0';
      used = strlen(path);
    } else if (strcmp(part, ".") != 0 && used + strlen(part) + 2 < PATH_MAX) {
      path[used++] = '/';
      strcpy(path + used, part);
      used += strlen(part);
    }
  }
}

static int equals(const char* text, const char* expected) {
  return text != NULL && strcmp(text, expected) == 0;
}

/* A sysfs attribute of the device, else the udev property, else "". */
static const char* name_of(struct udev_device* device, const char* attribute,
                           const char* property) {
  const char* value = udev_device_get_sysattr_value(device, attribute);
  if (value == NULL || value[0] == '\0') value = udev_device_get_property_value(device, property);
  return value == NULL ? "" : value;
}

/* Lists the devices; returns how many are USB devices, or -1. */
static long list_devices(void) {
  struct udev* context = udev_new();
  DIR* directory = context == NULL ? NULL : opendir(BUS_DIRECTORY);
  if (directory == NULL) {
    udev_unref(context);
    return -1;
  }
  size_t capacity = 64;
  size_t count = 0;
  struct udev_device** devices = malloc(capacity * sizeof *devices);
  size_t names = 0;
  int failed = devices == NULL;
  struct dirent* entry;
  while (!failed && (entry = readdir(directory)) != NULL) {
    if (entry->d_name[0] == '.') continue;
    char link[PATH_MAX];
    char path[PATH_MAX];
    snprintf(link, sizeof link, "%s/%s", BUS_DIRECTORY, entry->d_name);
    device_path(link, path);
    struct udev_device* device = udev_device_new_from_syspath(context, path);
    if (device == NULL) continue;
    if (!equals(udev_device_get_subsystem(device), "usb") ||
        !equals(udev_device_get_devtype(device), "usb_device")) {
      udev_device_unref(device);
      continue;
    }
    names += strlen(name_of(device, "product", "ID_MODEL_FROM_DATABASE"));
    names += strlen(name_of(device, "manufacturer", "ID_VENDOR_FROM_DATABASE"));
    if (count == capacity) {
      capacity *= 2;
      struct udev_device** grown = realloc(devices, capacity * sizeof *devices);
      if (grown == NULL) {
        udev_device_unref(device);
        failed = 1;
        break;
      }
      devices = grown;
    }
    devices[count++] = device;
  }
  closedir(directory);
  for (size_t i = 0; i < count; ++i) udev_device_unref(devices[i]);
  free(devices);
  udev_unref(context);
  (void)names;
  return failed ? -1 : (long)count;
}

int main(void) {
  setvbuf(stdout, NULL, _IOLBF, 0);
  puts("ready");
  char line[64];
  while (fgets(line, sizeof line, stdin) != NULL) {
    long long cpu = now_ns(CLOCK_PROCESS_CPUTIME_ID);
    long long begin = now_ns(CLOCK_MONOTONIC);
    long count = list_devices();
    long long took = now_ns(CLOCK_MONOTONIC) - begin;
    printf("%ld %lld %lld\n", count, took, now_ns(CLOCK_PROCESS_CPUTIME_ID) - cpu);
  }
  return 0;
}
