// Helpers for tests of the program's code: capturing standard output and error, and building an
// argument vector.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

// Redirects file descriptors 1 and 2 into temporary files until finish().
class CapturedOutput {
 public:
  CapturedOutput();
  ~CapturedOutput();
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  // Stops capturing. What is read is what reached the descriptors: bytes still held in a stdio
  // buffer are not counted, so a missing unbuffering shows as missing output.
  void finish();
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  std::FILE* outFile_ = nullptr;
  std::FILE* errFile_ = nullptr;
  int savedOut_ = -1;
  int savedErr_ = -1;
  bool finished_ = false;
  std::string out_;
  std::string err_;
};

// An argument vector as main receives it, ending in a null pointer.
class Argv {
 public:
  Argv(std::initializer_list<const char*> arguments);
  int argc() const { return static_cast<int>(storage_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> storage_;
  std::vector<char*> pointers_;
};
