/* The benchmark's second peer: the least an addon of this design can do. A libudev monitor on a
 * thread of its own reads the same two names as the bare reader and hands each event through a
 * thread-safe function to JavaScript, which gets { event, deviceName, manufacturer }. Exports
 * start(callback), stop() and isRunning(), as the product does; no listing, no cache, no second
 * channel. */
#include <libudev.h>
#include <node_api.h>
#include <poll.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <unistd.h>

struct change {
  char* event;
  char* name;
  char* manufacturer;
};

static napi_threadsafe_function tsfn;
static pthread_t thread;
static int stop_fd = -1;
static int running;

static char* copy(const char* text) {
  return strdup(text == NULL ? "" : text);
}

/* A sysfs attribute of the device, else the udev property, else "". */
static const char* name_of(struct udev_device* device, const char* attribute,
                           const char* property) {
  const char* value = udev_device_get_sysattr_value(device, attribute);
  if (value == NULL || value[0] == '\0') value = udev_device_get_property_value(device, property);
  return value == NULL ? "" : value;
}

static void free_change(struct change* change) {
  free(change->event);
  free(change->name);
  free(change->manufacturer);
  free(change);
}

static void set_string(napi_env env, napi_value object, const char* key, const char* text) {
  napi_value value;
  napi_create_string_utf8(env, text, NAPI_AUTO_LENGTH, &value);
  napi_set_named_property(env, object, key, value);
}

static void call_js(napi_env env, napi_value callback, void* context, void* data) {
  (void)context;
  struct change* change = data;
  if (env != NULL && callback != NULL) {
    napi_value object;
    napi_value undefined;
    napi_create_object(env, &object);
    set_string(env, object, "event", change->event);
    set_string(env, object, "deviceName", change->name);
    set_string(env, object, "manufacturer", change->manufacturer);
    napi_get_undefined(env, &undefined);
    napi_call_function(env, undefined, callback, 1, &object, NULL);
  }
  free_change(change);
}

static void* monitor_thread(void* unused) {
  (void)unused;
  struct udev* context = udev_new();
  struct udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
  udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device");
  udev_monitor_enable_receiving(monitor);
  struct pollfd fds[2] = {{udev_monitor_get_fd(monitor), POLLIN, 0}, {stop_fd, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) break;
    struct udev_device* device = udev_monitor_receive_device(monitor);
    if (device == NULL) continue;
    struct change* change = malloc(sizeof *change);
    change->event = copy(udev_device_get_action(device));
    change->name = copy(name_of(device, "product", "ID_MODEL_FROM_DATABASE"));
    change->manufacturer = copy(name_of(device, "manufacturer", "ID_VENDOR_FROM_DATABASE"));
    udev_device_unref(device);
    if (napi_call_threadsafe_function(tsfn, change, napi_tsfn_blocking) != napi_ok) {
      free_change(change);
    }
  }
  udev_monitor_unref(monitor);
  udev_unref(context);
  return NULL;
}

static napi_value result_undefined(napi_env env) {
  napi_value undefined;
  napi_get_undefined(env, &undefined);
  return undefined;
}

static napi_value start(napi_env env, napi_callback_info info) {
  size_t argc = 1;
  napi_value callback;
  napi_get_cb_info(env, info, &argc, &callback, NULL, NULL);
  if (running) return result_undefined(env);
  napi_value name;
  napi_create_string_utf8(env, "bare_usb", NAPI_AUTO_LENGTH, &name);
  napi_create_threadsafe_function(env, callback, NULL, name, 0, 1, NULL, NULL, NULL, call_js,
                                  &tsfn);
  stop_fd = eventfd(0, EFD_CLOEXEC);
  running = 1;
  pthread_create(&thread, NULL, monitor_thread, NULL);
  return result_undefined(env);
}

static napi_value stop(napi_env env, napi_callback_info info) {
  (void)info;
  if (!running) return result_undefined(env);
  const uint64_t one = 1;
  if (write(stop_fd, &one, sizeof one) < 0) return result_undefined(env);
  pthread_join(thread, NULL);
  close(stop_fd);
  napi_release_threadsafe_function(tsfn, napi_tsfn_release);
  running = 0;
  return result_undefined(env);
}

static napi_value is_running(napi_env env, napi_callback_info info) {
  (void)info;
  napi_value result;
  napi_get_boolean(env, running, &result);
  return result;
}

NAPI_MODULE_INIT() {
  napi_property_descriptor functions[] = {
      {"start", NULL, start, NULL, NULL, NULL, napi_default, NULL},
      {"stop", NULL, stop, NULL, NULL, NULL, napi_default, NULL},
      {"isRunning", NULL, is_running, NULL, NULL, NULL, napi_default, NULL},
  };
  napi_define_properties(env, exports, 3, functions);
  return exports;
}
