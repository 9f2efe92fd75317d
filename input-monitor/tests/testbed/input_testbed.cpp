// A umockdev testbed for simulated input devices, driven one command per line on standard input,
// so that node tests, the benchmark and the demo can plug devices in, make them produce evdev
// events and unplug them for a program that reads them through libinput. Must itself run under
// the umockdev preload (uevents go through it).
//
// At start it prints "ready <UMOCKDEV_DIR>". Every command answers one line, "ok ..." or
// "err <reason>". Tokens are separated by blanks.
//
//   load <file.umockdev>              -> ok      devices described in the file (no uevent)
//   ioctl <devnode> <file.ioctl>      -> ok      the node's evdev ioctl answers
//   uevent <syspath> <action>         -> ok
//   events <devnode> <type>:<code>:<value>... [| <type>:<code>:<value>...]...
//                                     -> ok <t>  frames, each closed by SYN_REPORT, written at
//                                                once and stamped alike (a tap that no delay of
//                                                a busy machine can stretch)
//   remove <syspath>                  -> ok      "remove" sent, then the device removed
//   quit                              -> ok, then the testbed directory is removed
//
// <t> is the frame's CLOCK_MONOTONIC timestamp in nanoseconds, for latency figures.
#include <linux/input.h>
#include <time.h>
#include <unistd.h>

#include <umockdev.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Testbed {
  UMockdevTestbed* testbed;
};

std::string takeError(GError* error) {
  std::string message = error != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return message;
}

std::string load(Testbed& bed, std::istringstream& args) {
  std::string file;
  args >> file;
  GError* error = nullptr;
  if (!umockdev_testbed_add_from_file(bed.testbed, file.c_str(), &error)) {
    return "err " + takeError(error);
  }
  return "ok";
}

std::string loadIoctl(Testbed& bed, std::istringstream& args) {
  std::string node;
  std::string file;
  args >> node >> file;
  GError* error = nullptr;
  if (!umockdev_testbed_load_ioctl(bed.testbed, node.c_str(), file.c_str(), &error)) {
    return "err " + takeError(error);
  }
  return "ok";
}

std::string uevent(Testbed& bed, std::istringstream& args) {
  std::string syspath;
  std::string action;
  args >> syspath >> action;
  if (syspath.empty() || action.empty()) return "err uevent needs a syspath and an action";
  umockdev_testbed_uevent(bed.testbed, syspath.c_str(), action.c_str());
  return "ok";
}

std::string events(Testbed& bed, std::istringstream& args) {
  std::string node;
  args >> node;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::vector<input_event> frame;
  std::string token;
  while (args >> token) {
    if (token == "|") {
      frame.push_back(input_event{{}, EV_SYN, SYN_REPORT, 0});
      continue;
    }
    unsigned int type = 0;
    unsigned int code = 0;
    int value = 0;
    if (std::sscanf(token.c_str(), "%u:%u:%d", &type, &code, &value) != 3) {
      return "err bad event " + token;
    }
    input_event event{};
    event.type = static_cast<__u16>(type);
    event.code = static_cast<__u16>(code);
    event.value = value;
    frame.push_back(event);
  }
  frame.push_back(input_event{{}, EV_SYN, SYN_REPORT, 0});
  for (input_event& event : frame) {
    event.input_event_sec = now.tv_sec;
    event.input_event_usec = now.tv_nsec / 1000;
  }
  const int fd = umockdev_testbed_get_dev_fd(bed.testbed, node.c_str());
  if (fd < 0) return "err no such device node " + node;
  const auto size = static_cast<ssize_t>(frame.size() * sizeof(input_event));
  if (write(fd, frame.data(), static_cast<size_t>(size)) != size) return "err short write";
  return "ok " + std::to_string(static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
}

std::string remove(Testbed& bed, std::istringstream& args) {
  std::string syspath;
  args >> syspath;
  if (syspath.empty()) return "err remove needs a syspath";
  umockdev_testbed_uevent(bed.testbed, syspath.c_str(), "remove");
  umockdev_testbed_remove_device(bed.testbed, syspath.c_str());
  return "ok";
}

}  // namespace

int main() {
  Testbed bed{umockdev_testbed_new()};
  gchar* root = umockdev_testbed_get_root_dir(bed.testbed);
  std::cout << "ready " << root << std::endl;
  g_free(root);

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream args(line);
    std::string command;
    args >> command;
    std::string answer;
    if (command == "load") {
      answer = load(bed, args);
    } else if (command == "ioctl") {
      answer = loadIoctl(bed, args);
    } else if (command == "uevent") {
      answer = uevent(bed, args);
    } else if (command == "events") {
      answer = events(bed, args);
    } else if (command == "remove") {
      answer = remove(bed, args);
    } else if (command == "quit") {
      std::cout << "ok" << std::endl;
      break;
    } else if (command.empty()) {
      continue;
    } else {
      answer = "err unknown command " + command;
    }
    std::cout << answer << std::endl;
  }
  // Unref removes the testbed directory.
  g_object_unref(bed.testbed);
  return 0;
}
