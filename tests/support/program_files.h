#pragma once
// What the tests that run the real binary need: where that binary is, how a forked
// child becomes it, and a whole small file read or written, as the test makes or
// checks it.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The drav2 beside this test program.
inline std::string Drav2() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "drav2").string();
}

// In a forked child: becomes that drav2 with the arguments, or ends with status 127.
[[noreturn]] inline void ExecDrav2(std::vector<std::string> args) {
  args.insert(args.begin(), Drav2());
  std::vector<char*> ptrs;
  ptrs.reserve(args.size() + 1);
  for (std::string& a : args) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);
  execv(ptrs[0], ptrs.data());
  _exit(127);
}

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void Spit(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}
