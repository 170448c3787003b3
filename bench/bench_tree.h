// The file trees the installation benchmarks install: installer-like files
// (text and tables with some already compressed, random, stretches) whose
// sizes vary around the mean and add up exactly to the total.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <system_error>

namespace zet::bench {

// Writes `files` files below the folder, the i-th at `pathOf(i)` (with '/'
// between its names; its folders are made as needed). The same seed gives
// the same tree.
inline bool writeFileTree(const std::string& folder, std::size_t totalBytes, int files, uint64_t seed,
                          const std::function<std::string(int)>& pathOf) {
  static const char* const words[] = {"<File Name=\"", "Feature", "\" Size=\"", "1024", "\"/>\n", "Program Files\\",
                                      "Language", "English", "Deutsch", "0x1CA9999E", " ", "\t", "WM6", "setup"};
  std::mt19937_64 generator(seed);
  const std::size_t mean = totalBytes / static_cast<std::size_t>(files);
  std::size_t left = totalBytes;
  std::string content;
  for (int i = 0; i < files; ++i) {
    const std::filesystem::path path = std::filesystem::path(folder) / pathOf(i);
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return false;
    std::size_t size = i + 1 == files ? left : std::min(left, mean / 4 + generator() % (mean * 3 / 2 + 1));
    left -= size;
    content.clear();
    while (content.size() < size) {
      if (generator() % 5 == 0) {
        for (int k = 0; k < 256; ++k) content.push_back(static_cast<char>(generator()));
      } else {
        for (int k = 0; k < 16; ++k) content += words[generator() % 14];
      }
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    std::fwrite(content.data(), 1, size, out);
    if (std::fclose(out) != 0) return false;
  }
  return true;
}

}  // namespace zet::bench
