/*
 * Creates a uniquely named folder under the system's temporary directory and deletes it with its
 * content on destruction; also reads whole files back.
 */
#include "tests/support/scratch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

ScratchFolder::ScratchFolder() {
  // Counts across the whole process, so two folders made by one test differ even at the same clock
  // reading.
  static std::atomic<int> serial{0};
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::ostringstream name;
  name << "korvane-test-" << (test != nullptr ? test->name() : "none") << '-'
       << std::chrono::steady_clock::now().time_since_epoch().count() << '-' << serial++;
  std::string safe = name.str();
  for (char& c : safe) {
    if (c == '/' || c == '\\') c = '_';
  }
  path_ = std::filesystem::temp_directory_path() / safe;
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  // Taking an error code keeps remove_all from throwing out of the destructor, for instance when a
  // file is still open.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
