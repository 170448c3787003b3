// The file trees the installation benchmarks install: files whose sizes
// vary around the mean and add up exactly to the total, with installer-like
// content (text and tables with some already compressed, random, stretches)
// or mostly text, as most of a real product's files are.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace zet::bench {

enum class TreeContent {
  // About 40% random bytes: decoding bounds the time of an installation.
  kInstallerLike,
  // Lines of words, numbers and markup with a random stretch now and then
  // (about 3% of the bytes), which decode several times faster.
  kMostlyText,
};

namespace detail {

inline void appendInstallerLike(std::mt19937_64& generator, std::size_t size, std::string& content) {
  static const char* const words[] = {"<File Name=\"", "Feature", "\" Size=\"", "1024", "\"/>\n", "Program Files\\",
                                      "Language", "English", "Deutsch", "0x1CA9999E", " ", "\t", "WM6", "setup"};
  while (content.size() < size) {
    if (generator() % 5 == 0) {
      for (int k = 0; k < 256; ++k) content.push_back(static_cast<char>(generator()));
    } else {
      for (int k = 0; k < 16; ++k) content += words[generator() % 14];
    }
  }
}

// A vocabulary of pronounceable words made from the seed.
inline std::vector<std::string> makeVocabulary(std::mt19937_64& generator) {
  static const char consonants[] = "bcdfghklmnprstvwz";
  static const char vowels[] = "aeiou";
  std::vector<std::string> words(600);
  for (auto& word : words) {
    const int syllables = 1 + static_cast<int>(generator() % 4);
    for (int s = 0; s < syllables; ++s) {
      word.push_back(consonants[generator() % (sizeof consonants - 1)]);
      word.push_back(vowels[generator() % (sizeof vowels - 1)]);
      if (generator() % 3 == 0) word.push_back(consonants[generator() % (sizeof consonants - 1)]);
    }
  }
  return words;
}

inline void appendMostlyText(std::mt19937_64& generator, const std::vector<std::string>& words, std::size_t size,
                             std::string& content) {
  // Words are drawn with a skew, as in any text: a few are frequent.
  const auto word = [&]() -> const std::string& {
    const std::size_t a = generator() % words.size();
    const std::size_t b = generator() % words.size();
    return words[std::min(a, b)];
  };
  while (content.size() < size) {
    const auto pick = generator() % 100;
    if (pick == 0) {
      for (int k = 0; k < 200; ++k) content.push_back(static_cast<char>(generator()));
    } else if (pick < 15) {
      content += "  <" + word() + " Name=\"" + word() + "_" + word() + "\" Value=\"" +
                 std::to_string(generator() % 100000) + "\"/>\n";
    } else if (pick < 25) {
      content += word() + std::to_string(generator() % 100) + "=" + word() + " " + word() + "\n";
    } else {
      const int count = 4 + static_cast<int>(generator() % 12);
      for (int k = 0; k < count; ++k) {
        content += word();
        content += k + 1 == count ? ".\n" : generator() % 8 == 0 ? ", " : " ";
      }
    }
  }
}

}  // namespace detail

// Writes `files` files below the folder, the i-th at `pathOf(i)` (with '/'
// between its names; its folders are made as needed). The same seed gives
// the same tree.
inline bool writeFileTree(const std::string& folder, std::size_t totalBytes, int files, uint64_t seed,
                          const std::function<std::string(int)>& pathOf,
                          TreeContent kind = TreeContent::kInstallerLike) {
  std::mt19937_64 generator(seed);
  const std::vector<std::string> words =
      kind == TreeContent::kMostlyText ? detail::makeVocabulary(generator) : std::vector<std::string>();
  const std::size_t mean = totalBytes / static_cast<std::size_t>(files);
  std::size_t left = totalBytes;
  std::string content;
  std::filesystem::path lastFolder;
  for (int i = 0; i < files; ++i) {
    const std::filesystem::path path = std::filesystem::path(folder) / pathOf(i);
    if (path.parent_path() != lastFolder) {
      std::error_code error;
      std::filesystem::create_directories(path.parent_path(), error);
      if (error) return false;
      lastFolder = path.parent_path();
    }
    std::size_t size = i + 1 == files ? left : std::min(left, mean / 4 + generator() % (mean * 3 / 2 + 1));
    left -= size;
    content.clear();
    if (kind == TreeContent::kMostlyText) {
      detail::appendMostlyText(generator, words, size, content);
    } else {
      detail::appendInstallerLike(generator, size, content);
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    std::fwrite(content.data(), 1, size, out);
    if (std::fclose(out) != 0) return false;
  }
  return true;
}

// The paths of a product's files: folders of 10 to 30 files, forty to a
// folder above them, in the order a package lists them. The same seed
// gives the same folders.
class ProductLayout {
 public:
  ProductLayout(int files, uint64_t seed) {
    std::mt19937_64 generator(seed);
    for (int first = 0; first < files;) {
      firsts_.push_back(first);
      first += 10 + static_cast<int>(generator() % 21);
    }
  }

  std::string operator()(int i) const {
    const auto folder = static_cast<std::size_t>(std::upper_bound(firsts_.begin(), firsts_.end(), i) - firsts_.begin() - 1);
    return "part" + std::to_string(folder / 40) + "/set" + std::to_string(folder % 40) + "/file" + std::to_string(i) +
           ".txt";
  }

 private:
  std::vector<int> firsts_;
};

}  // namespace zet::bench
