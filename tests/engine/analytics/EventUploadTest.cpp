// Tracked events travel: queued, posted as JSON batches in order, retried, or dropped when refused.
#include <gtest/gtest.h>

#include "engine/analytics/AnalyticsClient.h"
#include "engine/analytics/EventUploader.h"
#include "engine/http/HttpStandIn.h"
#include "tests/engine/analytics/AnalyticsTestSupport.h"

namespace {

using engine::analytics::AnalyticsClient;
using engine::analytics::EventUploader;

class EventUploadTest : public analyticstest::AnalyticsTest {};

TEST_F(EventUploadTest, EventsArriveInTrackOrderInBatchesOneRequestAtATime) {
  analyticstest::Ingestion ingestion;
  auto* client = MakeClient({analyticstest::Token(ingestion.Address(), "demo")});
  client->Initialize();
  auto* analytics = AnalyticsClient::Default();
  analytics->Identify("device-7");
  // Two full batches and a rest of seven, so the upload needs exactly three requests and the last
  // one is only partly filled.
  const int count = static_cast<int>(EventUploader::kBatchSize) * 2 + 7;
  for (int i = 0; i < count; ++i) analytics->Track("step", {{"i", i}});
  // No frame has run since the first Track, so everything still waits in the queue.
  EXPECT_EQ(analytics->PendingEvents(), static_cast<std::size_t>(count));

  ASSERT_TRUE(StepUntil([&] { return analytics->PendingEvents() == 0; }));
  auto batches = ingestion.Batches();
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0]["events"].size(), EventUploader::kBatchSize);
  auto events = ingestion.Events();
  ASSERT_EQ(events.size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(events[i]["properties"]["i"], i);
    // Sequence numbers start at 1 and follow the order of the Track calls: the event with i = 0
    // carries seq 1.
    EXPECT_EQ(events[i]["seq"], i + 1);
    EXPECT_EQ(events[i]["device_id"], "device-7");
  }
  // The app id belongs to the batch as a whole, while the device id is checked on each event
  // above.
  for (const auto& batch : batches) EXPECT_EQ(batch["app_id"], "demo");
  auto requests = ingestion.Server().Requests();
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
}

TEST_F(EventUploadTest, EventsTrackedBeforeInitializeWaitForTheServerItThenGets) {
  analyticstest::StandInIngestion ingestion;
  AnalyticsClient::Default()->Track("early");
  // Without a client there is no address to post to, so these frames must not lead to an attempt,
  // nor may they lose the event.
  StepFrames(20);
  EXPECT_EQ(ingestion.Attempts(), 0u);

  // The address is given with a slash at its end, but the URL expected below is the plain address
  // followed by kIngestionPath, so the extra slash must not reach the request.
  MakeClient({analyticstest::Token(std::string(ingestion.kAddress) + "/")})->Initialize();
  AnalyticsClient::Default()->Track("late");
  ASSERT_TRUE(UploadAll(ingestion));
  EXPECT_EQ(ingestion.EventNames(), (std::vector<std::string>{"early", "late"}));
  EXPECT_EQ(ingestion.Server().History().at(0).url,
            std::string(ingestion.kAddress) + engine::analytics::kIngestionPath);
}

TEST_F(EventUploadTest, ErrorStatusesWorthRetryingKeepTheBatchAndRetryAfterAGrowingPause) {
  double now = 100;
  // The lambda holds now by reference, so real time stands still for the engine until the test
  // adds to the variable. That makes the retry pauses exact instead of dependent on the speed of
  // the machine.
  engine::Time::SetRealClock([&] { return now; });
  // HTTP's service unavailable, too many requests and request timeout: the same batch may well
  // succeed later, unlike the 400 tested further down.
  for (int status : {503, 429, 408}) {
    SCOPED_TRACE(status);
    // Each status starts with a new client. Otherwise the grown pause and the queue of the round
    // before would carry over.
    AnalyticsClient::ResetForTests();
    analyticstest::StandInIngestion ingestion;
    MakeClient({analyticstest::Token(ingestion.kAddress)})->Initialize();
    auto* analytics = AnalyticsClient::Default();
    engine::testing::ConsoleCapture console;
    analytics->Track("a");
    analytics->Track("b");
    // The condition does the answering itself: it is tried frame after frame until Answer reports
    // success.
    ASSERT_TRUE(StepUntil([&] { return ingestion.Answer(status); }, "the first batch", {100, {}}));
    // The warning shows that the client has taken in the failure. Moving the clock before that
    // would not test the pause, which is counted from there.
    ASSERT_TRUE(StepUntil([&] { return console.Count(engine::LogType::Warning, "sent again") == 1; },
                          "the warning", {100, {}}));
    analytics->Track("c");  // waits behind the batch that failed
    StepFrames(20);
    EXPECT_EQ(ingestion.Attempts(), 1u);  // the clock has not moved: no retry yet

    // The clock goes from 100 to 101 in the first round, which is enough for the first retry. This
    // fails as well, and the next pause is twice as long.
    now += 1.0;  // the first pause
    ASSERT_TRUE(StepUntil([&] { return ingestion.Answer(status); }, "the retry", {100, {}}));
    StepFrames(20);
    // Now at 102.5, only 1.5 seconds after the second failure, so the number of attempts has to
    // stay at two.
    now += 1.5;  // less than the doubled pause
    StepFrames(20);
    EXPECT_EQ(ingestion.Attempts(), 2u);

    // Far more than the pause can have grown to after two failures.
    now += 100;
    ASSERT_TRUE(UploadAll(ingestion));
    // The failed batch keeps its place at the head, so c arrives after a and b although it was
    // tracked between two attempts.
    EXPECT_EQ(ingestion.EventNames(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(console.Count(engine::LogType::Warning, "sent again"), 1u);  // once per failing streak
  }
}

TEST_F(EventUploadTest, EventsWaitOutARefusedConnection) {
  double now = 100;
  engine::Time::SetRealClock([&] { return now; });
  analyticstest::Ingestion ingestion;
  MakeClient({analyticstest::Token(ingestion.Address())})->Initialize();
  auto* analytics = AnalyticsClient::Default();
  engine::testing::ConsoleCapture console;
  // Here no HTTP status comes back at all. A connection that fails must keep the event just as a
  // retryable status does.
  ingestion.Server().SetRefusing(true);
  analytics->Track("a");
  ASSERT_TRUE(StepUntil([&] { return console.Count(engine::LogType::Warning, "sent again") == 1; }));
  EXPECT_EQ(analytics->PendingEvents(), 1u);

  ingestion.Server().SetRefusing(false);
  // Skips the pause before the retry; with the clock still at 100 the server's return would go
  // unnoticed.
  now += 100;
  ASSERT_TRUE(StepUntil([&] { return analytics->PendingEvents() == 0; }));
  EXPECT_EQ(ingestion.EventNames(), (std::vector<std::string>{"a"}));
  // The first success after a failing streak is logged once, as the counterpart to the warning.
  EXPECT_EQ(console.Count(engine::LogType::Log, "works again"), 1u);
}

TEST_F(EventUploadTest, ABatchTheServerRefusesIsDroppedWithAnErrorAndTheQueueGoesOn) {
  analyticstest::Ingestion ingestion;
  auto* client = MakeClient({analyticstest::Token(ingestion.Address())});
  client->Initialize();
  auto* analytics = AnalyticsClient::Default();
  engine::testing::ConsoleCapture console;
  // A 400 means the batch itself is not accepted, so sending it again would block the queue for
  // good.
  ingestion.Answer(400);
  analytics->Track("refused");
  // The queue empties although the server took nothing: the batch was given up, not delivered.
  ASSERT_TRUE(StepUntil([&] { return analytics->PendingEvents() == 0; }));
  EXPECT_EQ(console.Count(engine::LogType::Error, "refused 1 events"), 1u);

  ingestion.Answer(200);
  analytics->Track("taken");
  ASSERT_TRUE(StepUntil([&] { return analytics->PendingEvents() == 0; }));
  EXPECT_EQ(ingestion.EventNames(), (std::vector<std::string>{"taken"}));
  // One attempt for each event, so the refused batch was not tried a second time.
  EXPECT_EQ(ingestion.Attempts(), 2u);
}

TEST_F(EventUploadTest, TheFrameLoopRunsOnWhileTheServerIsSlow) {
  auto server = std::make_shared<engine::HttpStandIn>();
  engine::HttpClient::UseBackend(server);
  MakeClient({analyticstest::Token("http://ingest.test")})->Initialize();
  auto* analytics = AnalyticsClient::Default();
  analytics->Track("slow");
  ASSERT_TRUE(StepUntil([&] { return server->WaitingCount(engine::analytics::kIngestionPath) == 1; },
                        "the batch's request", {100, {}}));

  // However long the server takes, frames go on and the event stays queued until the answer.
  StepFrames(200);
  EXPECT_EQ(server->WaitingCount(), 1u);
  EXPECT_EQ(analytics->PendingEvents(), 1u);
  ASSERT_TRUE(server->Answer(engine::analytics::kIngestionPath, 200, "ok"));
  // The analytics hook runs before the HTTP client's (it was installed first): in the next frame
  // the client ends the request after the uploader looked, and the uploader takes it one frame on.
  StepFrames(1);
  EXPECT_EQ(analytics->PendingEvents(), 1u);
  StepFrames(1);
  EXPECT_EQ(analytics->PendingEvents(), 0u);
  // A single request in the history: the 200 frames of waiting did not make the uploader post the
  // batch again.
  ASSERT_EQ(server->History().size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(server->History()[0].body)["events"][0]["event"], "slow");
}

TEST_F(EventUploadTest, TheOldestEventsGoWhenTooManyWait) {
  engine::testing::ConsoleCapture console;
  auto* analytics = AnalyticsClient::Default();  // unbound: nothing leaves the queue
  // Five events more than fit, numbered from 0, so 0 to 4 have to give way.
  for (std::size_t i = 0; i < EventUploader::kMaxQueued + 5; ++i) analytics->Track("e", {{"i", i}});
  EXPECT_EQ(analytics->PendingEvents(), EventUploader::kMaxQueued);
  // Five events are lost but the console is told once, so a long time offline does not flood it.
  EXPECT_EQ(console.Count(engine::LogType::Warning, "oldest are dropped"), 1u);

  analyticstest::Ingestion ingestion;
  MakeClient({analyticstest::Token(ingestion.Address())})->Initialize();
  ASSERT_TRUE(StepUntil([&] { return analytics->PendingEvents() == 0; }));
  auto events = ingestion.Events();
  ASSERT_EQ(events.size(), EventUploader::kMaxQueued);
  // With 0 to 4 dropped, the oldest event left is number 5. Had the newest been dropped instead, 0
  // would be here.
  EXPECT_EQ(events.front()["properties"]["i"], 5);
}

}  // namespace
