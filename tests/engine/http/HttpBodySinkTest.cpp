// Bodies handed to a body sink on the network thread: every byte in order and none on the main
// thread, the request held until the sink has ended, a full sink holding its transfer, and the
// answers that never reach the sink.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/http/HttpBodySink.h"
#include "engine/http/HttpClient.h"
#include "engine/http/HttpRequest.h"
#include "engine/http/HttpStandIn.h"
#include "tests/engine/http/HttpTestSupport.h"
#include "tools/server/LoopbackServer.h"

namespace {

using engine::HttpRequest;

class RecordingSink final : public engine::HttpBodySink {
 public:
  void Take(std::span<const std::uint8_t> chunk) override {
    std::lock_guard lock(mutex_);
    // Checked before this chunk is stored: the call that fills the sink does not count, a later
    // one that arrives before MakeRoom does.
    if (full_) takenWhileFull_ = true;
    if (std::this_thread::get_id() == mainThread) takenOnMain_ = true;
    bytes_.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    // The chunk is already recorded when this throws: with failAfter = 1 the first non-empty chunk
    // is kept and then fails the transfer. 0 turns the switch off.
    if (failAfter != 0 && bytes_.size() >= failAfter) throw std::runtime_error("the disk is full");
    // Holds a single time. The size stays past holdAfter for the rest of the body, so without
    // heldOnce_ the next chunk after MakeRoom would fill the sink again, and the test makes room
    // only once.
    if (holdAfter != 0 && bytes_.size() >= holdAfter && !heldOnce_) {
      heldOnce_ = true;
      full_ = true;
    }
  }
  bool Full() const override { return full_.load(); }
  void End() override {
    // Counted even when endLater keeps Ended false, which lets a test see that the transfer is
    // over while the sink is not.
    ++ends;
    if (!endLater) ended_ = true;
  }
  bool Ended() const override { return ended_.load(); }

  // From another thread, as a writer that has caught up would.
  void MakeRoom() {
    // full_ is cleared before RoomAgain, so a check of Full made in response to the call already
    // finds room. The join keeps the thread from outliving the sink it points to.
    std::thread([this] {
      full_ = false;
      RoomAgain();
    }).join();
  }
  void FinishEnd() { ended_ = true; }
  std::string Bytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
  }
  std::size_t Size() {
    std::lock_guard lock(mutex_);
    return bytes_.size();
  }
  bool TakenWhileFull() {
    std::lock_guard lock(mutex_);
    return takenWhileFull_;
  }
  bool TakenOnMain() {
    std::lock_guard lock(mutex_);
    return takenOnMain_;
  }

  // Taken at construction, so the sink has to be created on the thread that pumps the client.
  std::thread::id mainThread = std::this_thread::get_id();
  std::size_t failAfter = 0;  // Take throws once this many bytes are in
  std::size_t holdAfter = 0;  // Full turns true once this many bytes are in, until MakeRoom
  bool endLater = false;      // End leaves Ended false until FinishEnd
  std::atomic<int> ends{0};

 private:
  std::mutex mutex_;
  std::string bytes_;
  bool heldOnce_ = false;
  bool takenWhileFull_ = false;
  bool takenOnMain_ = false;
  std::atomic<bool> full_{false};
  std::atomic<bool> ended_{false};
};

// 8 MiB, 8388608 bytes: the body must be too big to arrive in one chunk, or a sink that fills on
// its first chunk would already hold all of it.
constexpr std::size_t kSize = 8u << 20;

class HttpBodySinkTest : public httptest::ServedFilesTest<kSize> {};

TEST_F(HttpBodySinkTest, EveryByteReachesTheSinkOffTheMainThreadAndTheRequestEndsOnlyAfterTheSink) {
  auto sink = std::make_shared<RecordingSink>();
  sink->endLater = true;
  auto request = HttpRequest::Get(server_.Url("/big.bin"));
  request->SetBodySink(sink);
  request->Send();
  ASSERT_TRUE(httptest::PumpUntil([&] { return sink->ends.load() == 1; }));
  // The transfer is over, but its sink is still finishing: the request waits for it.
  for (int pump = 0; pump < 20; ++pump) engine::HttpClient::Pump();
  EXPECT_FALSE(request->IsDone());
  sink->FinishEnd();
  ASSERT_TRUE(httptest::PumpUntil([&] { return request->IsDone(); }));

  EXPECT_TRUE(request->Response().succeeded) << request->Response().error;
  // The body went to the sink alone, so the response keeps none of it, while the byte count still
  // covers the whole 8 MiB.
  EXPECT_EQ(request->Response().body, "");
  EXPECT_EQ(request->DownloadedBytes(), kSize);
  EXPECT_TRUE(httptest::SameBytes(sink->Bytes(), httptest::Pattern(kSize)));
  EXPECT_FALSE(sink->TakenOnMain());
  EXPECT_EQ(sink->ends.load(), 1);
}

TEST_F(HttpBodySinkTest, OnlyTheBodyOfASuccessfulAnswerReachesTheSink) {
  struct Case {
    const char* path;
    bool succeeded;
    int ends;  // an empty body ends the sink too
  };
  for (const Case& c : {Case{"/empty.bin", true, 1}, Case{"/missing.bin", false, 0}}) {
    SCOPED_TRACE(c.path);
    auto sink = std::make_shared<RecordingSink>();
    auto request = HttpRequest::Get(server_.Url(c.path));
    request->SetBodySink(sink);
    httptest::Complete(*request);
    EXPECT_EQ(request->Response().succeeded, c.succeeded) << request->Response().error;
    EXPECT_EQ(sink->Size(), 0u);
    // No bytes arrive in either case, so this count is what tells an empty success (1) from a
    // refused path (0).
    EXPECT_EQ(sink->ends.load(), c.ends);
  }
}

TEST_F(HttpBodySinkTest, AFullSinkHoldsItsTransferUntilItMakesRoom) {
  auto sink = std::make_shared<RecordingSink>();
  sink->holdAfter = 1;
  auto request = HttpRequest::Get(server_.Url("/big.bin"));
  request->SetBodySink(sink);
  request->Send();
  ASSERT_TRUE(httptest::PumpUntil([&] { return sink->Full(); }));
  // These pumps give a transfer that ignored Full the chance to run on. The size is only checked
  // to be short of the whole, as nothing here fixes how large a chunk is.
  for (int pump = 0; pump < 50; ++pump) engine::HttpClient::Pump();
  EXPECT_FALSE(request->IsDone());
  EXPECT_LT(sink->Size(), kSize);

  sink->MakeRoom();
  ASSERT_TRUE(httptest::PumpUntil([&] { return request->IsDone(); }));
  EXPECT_TRUE(request->Response().succeeded) << request->Response().error;
  EXPECT_TRUE(httptest::SameBytes(sink->Bytes(), httptest::Pattern(kSize)));
  EXPECT_FALSE(sink->TakenWhileFull());
}

TEST_F(HttpBodySinkTest, ASinkThatThrowsFailsTheRequestWithItsErrorAndIsNotEnded) {
  auto sink = std::make_shared<RecordingSink>();
  sink->failAfter = 1;
  auto request = HttpRequest::Get(server_.Url("/big.bin"));
  request->SetBodySink(sink);
  httptest::Complete(*request);
  EXPECT_FALSE(request->Response().succeeded);
  EXPECT_NE(request->Response().error.find("the disk is full"), std::string::npos)
      << request->Response().error;
  EXPECT_EQ(sink->ends.load(), 0);
}

TEST_F(HttpBodySinkTest, TheStandInFeedsTheSinkAndWaitsForItsEnd) {
  auto standIn = std::make_shared<engine::HttpStandIn>();
  engine::HttpClient::UseBackend(standIn);
  auto sink = std::make_shared<RecordingSink>();
  sink->endLater = true;
  auto request = HttpRequest::Get("http://127.0.0.1:9/package");
  request->SetBodySink(sink);
  request->Send();
  ASSERT_TRUE(standIn->Answer("/package", 200, "the whole body"));
  // This one pump hands over the body and ends the sink, yet the request stays open because Ended
  // is still false; the pump after FinishEnd completes it.
  engine::HttpClient::Pump();
  EXPECT_EQ(sink->Bytes(), "the whole body");
  EXPECT_EQ(sink->ends.load(), 1);
  EXPECT_FALSE(request->IsDone());
  sink->FinishEnd();
  engine::HttpClient::Pump();
  ASSERT_TRUE(request->IsDone());
  EXPECT_TRUE(request->Response().succeeded);
  EXPECT_EQ(request->Response().body, "");
}

}  // namespace
