// A umockdev testbed driven one command per line on standard input, so that node tests, benchmarks
// and shell scripts can plug and unplug simulated USB devices for a process that talks to libudev.
// Must itself run under the umockdev preload (uevents are sent through it).
//
// At start it prints "ready <UMOCKDEV_DIR>"; processes started with that directory and the
// preload see the testbed. Every command answers exactly one line, "ok ..." or "err <reason>".
// Tokens are separated by blanks and percent-encoded (%20 for a blank, %25 for '%').
//
//   add <subsystem> <name> <parent syspath or -> [A:attr=value]... [P:PROP=value]...
//       -> ok <syspath> <t>   (the testbed sends the "add" uevent itself)
//   add-unannounced ...    -> ok <syspath> <t>   (the same without the uevent: a device the
//                             kernel is still setting up)
//   attribute <syspath> <name> <value> -> ok   (sets a sysfs attribute, no uevent)
//   property <syspath> <name> <value>  -> ok   (sets a property of its uevents, no uevent)
//   strip <syspath>        -> ok       (attributes deleted, as when a device starts to go)
//   remove <syspath>       -> ok <t>   (attributes deleted, "remove" sent, device removed)
//   uevent <syspath> <action> -> ok <t>
//   load <file.umockdev>   -> ok       (a recording; each device is announced with "add")
//   format udev|kernel     -> ok       (uevents from now on as udev's or as the kernel's)
//   quit                   -> ok, then the testbed directory is removed and the program ends
//
// <t> is CLOCK_MONOTONIC in nanoseconds at the first send of the uevent to a listener's socket
// (before the send when nobody listens), for latency figures.
// A listener that lags is waited for, one that is gone is skipped (uevent_delivery.h).
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <umockdev.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "uevent_delivery.h"

namespace {

std::string percentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

long long monotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// When the uevent sent since `before` reached its first listener, else `before`.
long long sentAt(long long before) {
  const long long first = qv::testbed::takeFirstSendTime();
  return first != 0 ? first : before;
}

// A NULL-terminated array of "name", "value", ... pairs as umockdev_testbed_add_devicev wants.
class PairList {
 public:
  void add(std::string name, std::string value) {
    items_.push_back(std::move(name));
    items_.push_back(std::move(value));
  }
  gchar** data() {
    pointers_.clear();
    for (auto& item : items_) pointers_.push_back(&item[0]);
    pointers_.push_back(nullptr);
    return pointers_.data();
  }

 private:
  std::vector<std::string> items_;
  std::vector<gchar*> pointers_;
};

// Real hardware takes its attributes with it when it goes: the monitor must not be able to read
// them at removal. The uevent file stays, since the testbed builds the event from it.
void deleteAttributeFiles(const std::string& deviceDir) {
  DIR* dir = opendir(deviceDir.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "uevent") continue;
    std::string path = deviceDir + "/" + name;
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) unlink(path.c_str());
  }
  closedir(dir);
}

class Harness {
 public:
  Harness() : testbed_(umockdev_testbed_new()) {
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    root_ = root;
    g_free(root);
  }
  ~Harness() { g_object_unref(testbed_); }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  const std::string& root() const { return root_; }

  // Runs one command; returns the reply line without its newline.
  std::string run(const std::vector<std::string>& words) {
    const std::string& verb = words[0];
    if (verb == "add" && words.size() >= 4) return add(words);
    if (verb == "add-unannounced" && words.size() >= 4) {
      qv::testbed::setAnnouncing(false);
      std::string reply = add(words);
      qv::testbed::setAnnouncing(true);
      return reply;
    }
    if (verb == "attribute" && words.size() == 4) {
      if (!exists(words[1])) return "err no such device: " + words[1];
      umockdev_testbed_set_attribute(testbed_, words[1].c_str(), words[2].c_str(),
                                     words[3].c_str());
      return "ok";
    }
    if (verb == "property" && words.size() == 4) {
      if (!exists(words[1])) return "err no such device: " + words[1];
      umockdev_testbed_set_property(testbed_, words[1].c_str(), words[2].c_str(), words[3].c_str());
      return "ok";
    }
    if (verb == "strip" && words.size() == 2) {
      if (!exists(words[1])) return "err no such device: " + words[1];
      deleteAttributeFiles(root_ + words[1]);
      return "ok";
    }
    if (verb == "format" && words.size() == 2 && (words[1] == "udev" || words[1] == "kernel")) {
      qv::testbed::setUeventFormat(words[1] == "udev" ? qv::testbed::UeventFormat::Udev
                                                      : qv::testbed::UeventFormat::Kernel);
      return "ok";
    }
    if (verb == "remove" && words.size() == 2) return remove(words[1]);
    if (verb == "uevent" && words.size() == 3) {
      qv::testbed::takeFirstSendTime();
      long long before = monotonicNanoseconds();
      umockdev_testbed_uevent(testbed_, words[1].c_str(), words[2].c_str());
      return "ok " + std::to_string(sentAt(before));
    }
    if (verb == "load" && words.size() == 2) return load(words[1]);
    return "err unknown command or wrong number of arguments: " + verb;
  }

 private:
  std::string add(const std::vector<std::string>& words) {
    PairList attributes;
    PairList properties;
    for (size_t i = 4; i < words.size(); ++i) {
      const std::string& word = words[i];
      size_t equals = word.find('=');
      if (word.size() < 3 || word[1] != ':' || equals == std::string::npos) {
        return "err malformed attribute or property: " + word;
      }
      std::string name = word.substr(2, equals - 2);
      std::string value = word.substr(equals + 1);
      (word[0] == 'A' ? attributes : properties).add(name, value);
    }
    const char* parent = words[3] == "-" ? nullptr : words[3].c_str();
    qv::testbed::takeFirstSendTime();
    long long before = monotonicNanoseconds();
    gchar* syspath = umockdev_testbed_add_devicev(testbed_, words[1].c_str(), words[2].c_str(),
                                                  parent, attributes.data(), properties.data());
    if (syspath == nullptr) return "err device not added: " + words[2];
    std::string reply = "ok " + std::string(syspath) + " " + std::to_string(sentAt(before));
    g_free(syspath);
    return reply;
  }

  bool exists(const std::string& syspath) const {
    struct stat info {};
    return stat((root_ + syspath).c_str(), &info) == 0;
  }

  std::string remove(const std::string& syspath) {
    if (!exists(syspath)) return "err no such device: " + syspath;
    deleteAttributeFiles(root_ + syspath);
    qv::testbed::takeFirstSendTime();
    long long before = monotonicNanoseconds();
    umockdev_testbed_uevent(testbed_, syspath.c_str(), "remove");
    const long long sent = sentAt(before);
    umockdev_testbed_remove_device(testbed_, syspath.c_str());
    return "ok " + std::to_string(sent);
  }

  std::string load(const std::string& file) {
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_file(testbed_, file.c_str(), &error)) {
      std::string reply = "err " + std::string(error != nullptr ? error->message : "load failed");
      if (error != nullptr) g_error_free(error);
      return reply;
    }
    return "ok";
  }

  UMockdevTestbed* testbed_;
  std::string root_;
};

std::vector<std::string> splitWords(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream stream(line);
  std::string word;
  while (stream >> word) words.push_back(percentDecode(word));
  return words;
}

}  // namespace

int main() {
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload == nullptr || std::string(preload).find("libumockdev-preload") == std::string::npos) {
    std::cerr << "usb_testbed: run me under umockdev-wrapper or LD_PRELOAD=libumockdev-preload.so.0"
              << std::endl;
    return 1;
  }
  Harness harness;
  std::cout << "ready " << harness.root() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::vector<std::string> words = splitWords(line);
    if (words.empty()) continue;
    if (words[0] == "quit") {
      std::cout << "ok" << std::endl;
      break;
    }
    std::cout << harness.run(words) << std::endl;
  }
  return 0;
}
