// The in-process HTTP backend: requests wait until the test answers, and the answer arrives in a
// known frame, through the same sinks the real transfers use.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/TestSupport.h"
#include "engine/core/Time.h"
#include "engine/http/HttpAwait.h"
#include "engine/http/HttpClient.h"
#include "engine/http/HttpStandIn.h"

namespace {

using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpResponse;
using engine::HttpStandIn;

// Replaces the network with a backend the test controls: requests sent through the normal client
// queue up in it, the test answers or fails them by path, and the next frame's pump delivers the
// result. This makes the frame of completion exact, which a real server cannot offer. The backend
// is shared between client and fixture, so the test can still read its history after the client
// has let go of it. An engine reset ends waiting requests and removes the backend.
class Host : public engine::Component {};

struct Outcome {
  bool finished = false;
  std::uint64_t frame = 0;
  HttpResponse response;
};

// The request lives in the coroutine's frame and dies when the task ends, so the response is
// copied out instead of keeping the reference. The caller's Outcome has to outlive the task.
engine::Task<> Post(Outcome* out) {
  auto request = HttpRequest::Post("http://service.test/submit", "payload");
  request->SetHeader("X-Kind", "score");
  request->SetTimeout(7);
  const HttpResponse& response = co_await *request;
  out->response = response;
  out->frame = engine::Time::FrameCount();
  out->finished = true;
}

class HttpStandInTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Installed after the base set-up and anew for each test, since an engine reset puts libcurl
    // back in charge.
    HttpClient::UseBackend(server_);
  }
  std::shared_ptr<HttpStandIn> server_ = std::make_shared<HttpStandIn>();
};

TEST_F(HttpStandInTest, ATaskResumesInTheFrameThatPumpsTheAnswer) {
  Outcome out;
  engine::Object::Create("host")->AddComponent<Host>()->StartTask(Post(&out));
  // StartTask() runs the task up to its first wait, so the request is queued before any frame has
  // passed.
  ASSERT_EQ(server_->WaitingCount("/submit"), 1u);
  const HttpStandIn::Received got = server_->Waiting().at(0);
  EXPECT_EQ(got.method, HttpRequest::Method::Post);
  EXPECT_EQ(got.url, "http://service.test/submit");
  EXPECT_EQ(got.body, "payload");
  EXPECT_EQ(got.timeoutSeconds, 7);
  EXPECT_EQ(got.headers.at(0), (std::pair<std::string, std::string>{"X-Kind", "score"}));

  // Frames alone must never complete a request; only an answer does.
  StepFrames(50);
  EXPECT_FALSE(out.finished);
  EXPECT_EQ(HttpClient::ActiveCount(), 1u);
  ASSERT_TRUE(server_->Answer("/submit", 200, "taken"));
  EXPECT_FALSE(server_->Answer("/submit", 200, "twice")) << "one answer per request";
  // Answer() only stores the result. If this reads frame 50, the task must resume in frame 51,
  // neither inside Answer() nor a frame later.
  const auto answeredAfter = engine::Time::FrameCount();
  StepFrames(1);
  ASSERT_TRUE(out.finished);
  EXPECT_EQ(out.frame, answeredAfter + 1);
  EXPECT_TRUE(out.response.succeeded);
  EXPECT_EQ(out.response.status, 200);
  EXPECT_EQ(out.response.Text(), "taken");
  EXPECT_EQ(HttpClient::ActiveCount(), 0u);
  // History keeps answered requests, and the refused second answer added nothing to it.
  EXPECT_EQ(server_->History().size(), 1u);
}

TEST_F(HttpStandInTest, AnswersGoToTheSinksTheRequestChose) {
  const auto file = DataFolder() / "bundle.bin";
  auto streamed = HttpRequest::Get("http://cdn.test/bundle");
  streamed->SetOutputFile(file);
  std::string chunks;
  streamed->SetChunkHandler([&](std::span<const std::uint8_t> c) { chunks.append(c.begin(), c.end()); });
  streamed->Send();
  auto refused = HttpRequest::Get("http://cdn.test/missing");
  // The output file is chosen before the status is known; a 404 must then bypass it.
  refused->SetOutputFile(DataFolder() / "missing.bin");
  refused->Send();
  auto cut = HttpRequest::Get("http://cdn.test/cut");
  cut->Send();

  ASSERT_TRUE(server_->Answer("/bundle", 200, "bundle bytes"));
  ASSERT_TRUE(server_->Answer("/missing", 404, "not here"));
  ASSERT_TRUE(server_->Fail("/cut", "Connection reset by peer"));
  // One frame delivers all three results, whatever their outcome.
  StepFrames(1);

  ASSERT_TRUE(streamed->IsDone());
  EXPECT_TRUE(streamed->Response().succeeded);
  EXPECT_EQ(streamed->Response().body, "") << "a streamed body is not kept in memory";
  EXPECT_EQ(chunks, "bundle bytes");
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "bundle bytes");

  ASSERT_TRUE(refused->IsDone());
  EXPECT_FALSE(refused->Response().succeeded);
  EXPECT_EQ(refused->Response().status, 404);
  EXPECT_EQ(refused->Response().body, "not here") << "an error status's body stays in memory";
  // The file must not be created at all, not even empty.
  EXPECT_FALSE(std::filesystem::exists(DataFolder() / "missing.bin"));

  ASSERT_TRUE(cut->IsDone());
  EXPECT_FALSE(cut->Response().succeeded);
  // The text given to Fail() becomes the request's error unchanged.
  EXPECT_EQ(cut->Response().error, "Connection reset by peer");
}

TEST_F(HttpStandInTest, RequestsThatGoAwayCannotBeAnsweredAndAResetReturnsToTheRealClient) {
  auto aborted = HttpRequest::Get("http://service.test/a");
  aborted->Send();
  // The returned owner is a temporary, so the request is destroyed at the end of this statement,
  // while still waiting.
  HttpRequest::Get("http://service.test/b")->Send();  // destroyed at once
  aborted->Abort();
  EXPECT_EQ(aborted->Response().error, "Request aborted");
  EXPECT_EQ(HttpClient::ActiveCount(), 0u);
  // Both paths were sent but no longer wait, so there is nothing to answer and false comes back.
  EXPECT_FALSE(server_->Answer("/a", 200, ""));
  EXPECT_FALSE(server_->Answer("/b", 200, ""));

  auto waiting = HttpRequest::Get("http://service.test/c");
  waiting->Send();
  // The reset has to finish the waiting request itself, because no later pump of this backend
  // will.
  engine::testing::ResetEngine();
  EXPECT_TRUE(waiting->IsDone());
  EXPECT_EQ(waiting->Response().error, "Request aborted");
  HttpRequest::Get("http://127.0.0.1:9/")->Send();
  // The three are a, b and c: ended requests stay in the history, and the one sent after the reset
  // is missing from it.
  EXPECT_EQ(server_->History().size(), 3u) << "after a reset the requests go to libcurl again";
}

}  // namespace
