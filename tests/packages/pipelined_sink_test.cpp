#include "packages/pipelined_sink.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using zet::packages::ExtractSink;
using zet::packages::PipelinedSink;

// Keeps what arrives and how; refuses the piece that would pass `refuseAt`
// bytes, or throws there when asked.
class RecordingSink : public ExtractSink {
 public:
  void begin(uint64_t announced) override {
    calls += "begin;";
    this->announced = announced;
    beginThread = std::this_thread::get_id();
  }
  bool write(uint32_t count, const uint8_t* bytes) override {
    if (bytes_.size() + count > refuseAt) {
      if (throws) throw std::runtime_error("refused");
      return false;
    }
    bytes_.insert(bytes_.end(), bytes, bytes + count);
    ++writes;
    return true;
  }
  bool end() override {
    calls += "end;";
    return endResult;
  }

  std::vector<uint8_t> bytes_;
  std::string calls;
  uint64_t announced = 0;
  std::size_t refuseAt = SIZE_MAX;
  bool throws = false;
  bool endResult = true;
  int writes = 0;
  std::thread::id beginThread;
};

std::vector<uint8_t> randomBytes(std::size_t size) {
  std::mt19937 random(5);
  std::vector<uint8_t> bytes(size);
  for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

// Feeds the body in pieces of every size: empty, one byte, more than a
// buffer, more than the whole ring.
bool feed(PipelinedSink& sink, const std::vector<uint8_t>& body) {
  std::mt19937 random(3);
  std::size_t at = 0;
  for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{65536}, std::size_t{300 * 1024},
                            std::size_t{1500 * 1024}}) {
    if (!sink.write(static_cast<uint32_t>(piece), body.data() + at)) return false;
    at += piece;
  }
  while (at < body.size()) {
    const std::size_t piece = std::min<std::size_t>(body.size() - at, 1 + random() % 70000);
    if (!sink.write(static_cast<uint32_t>(piece), body.data() + at)) return false;
    at += piece;
  }
  return true;
}

// Every byte arrives in order, begin before and end after all of them,
// both on the caller's thread; the inner end's answer is the pipeline's.
TEST(PipelinedSink, PassesEveryByteInOrder) {
  const auto body = randomBytes(5 * 1024 * 1024 + 123);
  for (bool endResult : {true, false}) {
    RecordingSink inner;
    inner.endResult = endResult;
    PipelinedSink sink(inner);
    sink.begin(body.size());
    EXPECT_EQ(std::this_thread::get_id(), inner.beginThread);
    ASSERT_TRUE(feed(sink, body));
    EXPECT_EQ(endResult, sink.end());
    EXPECT_EQ(body, inner.bytes_);
    EXPECT_EQ("begin;end;", inner.calls);
    EXPECT_EQ(body.size(), inner.announced);
  }
}

// A refused piece fails the pipeline: the caller learns it by a later
// write or by end, nothing after the refused piece reaches the inner sink,
// and end is not passed on.
TEST(PipelinedSink, RefusalEndsThePipeline) {
  const auto body = randomBytes(4 * 1024 * 1024);
  RecordingSink inner;
  inner.refuseAt = 1024 * 1024;
  PipelinedSink sink(inner);
  sink.begin(body.size());
  EXPECT_FALSE(feed(sink, body) && sink.end());
  EXPECT_EQ("begin;", inner.calls);
  ASSERT_LE(inner.bytes_.size(), inner.refuseAt);
  EXPECT_TRUE(std::equal(inner.bytes_.begin(), inner.bytes_.end(), body.begin()));
  EXPECT_FALSE(sink.write(1, body.data()));
}

// An exception of the inner sink reaches the caller instead of ending the process.
TEST(PipelinedSink, InnerExceptionReachesTheCaller) {
  const auto body = randomBytes(2 * 1024 * 1024);
  RecordingSink inner;
  inner.refuseAt = 512 * 1024;
  inner.throws = true;
  PipelinedSink sink(inner);
  sink.begin(body.size());
  EXPECT_THROW(feed(sink, body) && sink.end(), std::runtime_error);
}

// A decoder that gives up in the middle: the pieces it handed over are all
// written by the time the pipeline is gone, the last short one included.
TEST(PipelinedSink, DestructionWritesWhatWasHandedOver) {
  const auto body = randomBytes(1024 * 1024 + 777);
  RecordingSink inner;
  {
    PipelinedSink sink(inner);
    sink.begin(UINT64_MAX);
    ASSERT_TRUE(sink.write(static_cast<uint32_t>(body.size()), body.data()));
  }
  EXPECT_EQ(body, inner.bytes_);
  EXPECT_EQ("begin;", inner.calls);
}

}  // namespace
