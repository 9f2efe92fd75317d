#include "test_support.h"

#include <unistd.h>

namespace {

std::string readAll(std::FILE* file) {
  std::string text;
  const int fd = fileno(file);
  if (lseek(fd, 0, SEEK_SET) < 0) return text;
  char chunk[4096];
  ssize_t count;
  while ((count = read(fd, chunk, sizeof chunk)) > 0)
    text.append(chunk, static_cast<size_t>(count));
  return text;
}

}  // namespace

CapturedOutput::CapturedOutput() {
  std::fflush(stdout);
  std::fflush(stderr);
  outFile_ = std::tmpfile();
  errFile_ = std::tmpfile();
  savedOut_ = dup(STDOUT_FILENO);
  savedErr_ = dup(STDERR_FILENO);
  dup2(fileno(outFile_), STDOUT_FILENO);
  dup2(fileno(errFile_), STDERR_FILENO);
}

CapturedOutput::~CapturedOutput() {
  finish();
}

void CapturedOutput::finish() {
  if (finished_) return;
  finished_ = true;
  out_ = readAll(outFile_);
  err_ = readAll(errFile_);
  // Whatever a buffer still holds goes to the discarded files, not into the test report.
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(savedOut_, STDOUT_FILENO);
  dup2(savedErr_, STDERR_FILENO);
  close(savedOut_);
  close(savedErr_);
  std::fclose(outFile_);
  std::fclose(errFile_);
}

Argv::Argv(std::initializer_list<const char*> arguments)
    : storage_(arguments.begin(), arguments.end()) {
  for (std::string& argument : storage_) pointers_.push_back(argument.data());
  pointers_.push_back(nullptr);
}
