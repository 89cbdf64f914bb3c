#pragma once
// What the tests that run the real binary need of the file system: where that binary
// is, and a whole small file read or written, as the test makes or checks it.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// The drav2 beside this test program.
inline std::string Drav2() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "drav2").string();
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
