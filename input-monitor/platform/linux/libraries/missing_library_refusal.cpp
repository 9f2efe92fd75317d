// The refused tap's message, and what was missing.
#include "missing_library_refusal.h"

#include <unistd.h>

#include <string>

#include "library_loader.h"

namespace qv::platform {

// The program's own message for a refused tap is written by the program itself, which knows
// nothing of libraries; the message is the same word for word, so hosts that look for it still
// find it, and the libraries follow on the same line: one message, as for every refusal.
void endIfLibrariesMissing() {
  const std::string missing = missingLibraries();
  if (missing.empty()) return;
  const std::string message =
      "QuorvelInputMonitor: CGEvent.tapCreate failed (Input Monitoring permission?); missing: " +
      missing + "\n";
  const ssize_t ignored = write(STDERR_FILENO, message.data(), message.size());
  (void)ignored;
  // As after any refused tap: exit code 1, nothing else written.
  _exit(1);
}

}  // namespace qv::platform
