#include "tests/packages/download_test_support.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "core/text_traits.h"

namespace zet::test {

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::size_t requestsFor(const HttpTestServer& server, const std::string& path) {
  const auto lines = server.requests();
  return std::count_if(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(" " + path + " ") != std::string::npos; });
}

DownloadServer::DownloadServer() {
  for (int i = 0; i < 300000; ++i) content_.push_back(static_cast<char>(i * 13 % 253));
  writeHostFile(root_.file("f.bin"), content_);
  const std::string sum = runCommand("sha1sum " + shellQuote(root_.file("f.bin")));
  if (sum.size() < 40) throw std::runtime_error("sha1sum gave no digest");
  digest_ = sum.substr(0, 40);
  server_.emplace(root_.path());
}

CString DownloadServer::url(const std::string& path) const { return core::fromUtf8(server_->url(path)); }

}  // namespace zet::test
