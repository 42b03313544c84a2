// The client inside the engine: the frame loop pumps it, and tasks wait for requests.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/core/TestSupport.h"
#include "engine/core/Time.h"
#include "engine/http/HttpAwait.h"
#include "engine/http/HttpClient.h"
#include "tools/server/LoopbackServer.h"

namespace {

using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpResponse;

// Runs requests from tasks on a host component, with real transfers from a loopback server and
// only engine frames to drive them. A task sends its request by awaiting it, a later frame pumps
// the client, and the finished response resumes the task, which copies it into the test's Outcome.
// Destroying the host stops the task and with it the request.
class Host : public engine::Component {};

struct Outcome {
  bool finished = false;
  HttpResponse response;
};

// The URL is taken by value so the coroutine owns its text, as the argument is a temporary at the
// call sites.
engine::Task<> Fetch(std::string url, Outcome* out) {
  auto request = HttpRequest::Get(std::move(url));
  request->SetTimeout(10);
  const HttpResponse& response = co_await *request;
  // Copied before the flag is set and before the local request, which owns the response, is
  // destroyed.
  out->response = response;
  out->finished = true;
}

class HttpTaskTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Added before the server starts, so the file is there for the first request.
    server_.AddFile("/manifest", "{\"PackageVersion\":\"2\"}");
    server_.Start();
  }
  Host* NewHost() { return engine::Object::Create("host")->AddComponent<Host>(); }

  testserver::LoopbackServer server_;
};

TEST_F(HttpTaskTest, ATaskWaitsForItsRequestWhileFramesRun) {
  Outcome out;
  NewHost()->StartTask(Fetch(server_.Url("/manifest"), &out));
  EXPECT_EQ(HttpClient::ActiveCount(), 1u) << "the first step sent the request";
  EXPECT_FALSE(out.finished);
  // Frames only: the test never pumps the client itself.
  const auto before = engine::Time::FrameCount();
  ASSERT_TRUE(StepUntil([&] { return out.finished; }, "the task's response"));
  EXPECT_GE(engine::Time::FrameCount() - before, 1u);
  EXPECT_TRUE(out.response.succeeded) << out.response.error;
  EXPECT_EQ(out.response.Text(), "{\"PackageVersion\":\"2\"}");
}

TEST_F(HttpTaskTest, StoppingTheTaskAbortsItsRequest) {
  server_.SetFault("/manifest", {.delayMs = 10000});
  Outcome out;
  Host* host = NewHost();
  host->StartTask(Fetch(server_.Url("/manifest"), &out));
  // The request must have reached the server, so that stopping the task interrupts a real
  // transfer.
  StepUntil([&] { return server_.RequestCount("/manifest") == 1; });
  engine::Destroy(&host->GetObject());
  // One frame is enough for the destruction to end both task and transfer, long before the 10 s
  // delay is over.
  engine::Engine::Step();
  EXPECT_EQ(HttpClient::ActiveCount(), 0u);
  // The task must not resume with an aborted response; it is dropped where it waited.
  EXPECT_FALSE(out.finished);
}

TEST_F(HttpTaskTest, FramesStillPumpAfterTheEngineDroppedItsHooks) {
  Outcome first;
  NewHost()->StartTask(Fetch(server_.Url("/manifest"), &first));
  StepUntil([&] { return first.finished; });
  // The first fetch proves that frames pumped the client before the reset.
  ASSERT_TRUE(first.finished);

  engine::testing::ResetEngineCore();
  Outcome second;
  // A new host is made after the reset. Sending again has to get the client pumped by frames once
  // more, or this request would stay active without ever finishing.
  NewHost()->StartTask(Fetch(server_.Url("/manifest"), &second));
  StepUntil([&] { return second.finished; });
  ASSERT_TRUE(second.finished);
  EXPECT_TRUE(second.response.succeeded);
}

}  // namespace
