// The analytics start: parallel HTTPS health probes, strict fastest-wins with the first host as
// fallback, and the client's set-up in order. Where the answer times matter, the probes go to the
// in-process HTTP stand-in on a real clock the test moves; elsewhere to real HTTPS servers.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Log/Log.h"
#include "Utility/CoroutineRunner.h"
#include "Utility/SingletonBehaviour.h"
#include "engine/analytics/AnalyticsClient.h"
#include "engine/core/Application.h"
#include "engine/core/ComponentTypes.h"
#include "engine/core/Engine.h"
#include "engine/core/Resources.h"
#include "engine/core/TestSupport.h"
#include "engine/core/Time.h"
#include "engine/http/HttpClient.h"
#include "engine/http/HttpStandIn.h"
#include "engine/ui/ComponentRules.h"
#include "launcher/Analytics/AnalyticsInitializer.h"
#include "tools/server/LoopbackServer.h"

namespace {

using engine::analytics::AnalyticsClient;
using engine::analytics::AutoEvents;

// A bare component whose only job is to carry tasks that the tests start.
struct Host : engine::Component {};

// One analytics server: HTTPS, a health-check answer, and the event ingestion path.
struct AnalyticsServer {
  std::unique_ptr<testserver::LoopbackServer> server;
  std::string Host() const { return "127.0.0.1:" + std::to_string(server->Port()); }
  std::size_t Probes() const { return server->RequestCount(AnalyticsInitializer::kHealthCheckPath); }
  std::vector<std::string> EventNames() const {
    std::vector<std::string> names;
    for (const auto& body : server->PostedBodies()) {
      auto batch = nlohmann::json::parse(body);
      for (const auto& e : batch["events"]) names.push_back(e["event"]);
    }
    return names;
  }
};

class AnalyticsInitializerTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Set before any client is set up, so tests can recognise this id in the client and in its
    // events.
    engine::Application::SetDeviceId("device-42");
  }

  // A server answering the health check with body (and status). Every server's certificate joins
  // the CA bundle the HTTP client trusts.
  AnalyticsServer& AddServer(std::string body = "ok", int status = 200) {
    // The number of servers so far goes into the name, so each server has a certificate file of
    // its own.
    auto path = DataFolder() / ("server-" + std::to_string(servers_.size()) + ".pem");
    auto server = std::make_unique<testserver::LoopbackServer>(testserver::ServerOptions{
        .https = true, .certificateFile = path, .postPath = engine::analytics::kIngestionPath});
    server->AddHandler(AnalyticsInitializer::kHealthCheckPath,
                       [body, status](const testserver::RecordedRequest&) {
                         return testserver::Reply{status, body};
                       });
    server->Start();
    // Read only after Start, when the server's certificate file is in place.
    std::ifstream pem(path);
    bundle_ += std::string(std::istreambuf_iterator<char>(pem), {});
    auto bundlePath = DataFolder() / "bundle.pem";
    // The bundle is rewritten with all certificates so far, so servers added earlier stay trusted
    // when another one joins.
    std::ofstream(bundlePath) << bundle_;
    engine::HttpClient::SetCaBundle(bundlePath.string());
    servers_.push_back(AnalyticsServer{std::move(server)});
    return servers_.back();
  }

  // The analytics object as the editor builds it: the initializer, and the client it requires.
  AnalyticsInitializer* MakeInitializer(const std::vector<const AnalyticsServer*>& list) {
    std::vector<std::string> hosts;
    for (const auto* s : list) hosts.push_back(s->Host());
    return MakeInitializerFor(hosts);
  }
  AnalyticsInitializer* MakeInitializerFor(const std::vector<std::string>& hosts) {
    auto* object = engine::Object::Create("Analytics");
    // Attaching by the rules also brings in the AnalyticsClient that the initializer requires,
    // which is why it can be fetched a few lines below.
    auto* initializer = engine::AddComponentByRules<AnalyticsInitializer>(*object);
    initializer->ServerList = hosts;
    engine::analytics::AnalyticsToken token;
    // A placeholder for the configured address. A test that still finds it afterwards knows that
    // Initialize chose no server.
    token.serverUrl = "https://editor.example";
    initializer->GetComponent<AnalyticsClient>()->Tokens = {token};
    return initializer;
  }

  // Reads the address Initialize wrote into the first token. With no tokens at(0) throws, so tests
  // that clear the list must not call this.
  std::string ChosenAddress(AnalyticsInitializer* initializer) {
    return initializer->GetComponent<AnalyticsClient>()->Tokens.at(0).serverUrl;
  }

  // Starts Initialize on a host of its own and steps frames until it ends; false after 20 s.
  bool RunInitialize(AnalyticsInitializer* initializer) {
    // The task runs on the starter object and not on the analytics object, so it can outlive the
    // latter.
    auto handle = Starter()->StartTask(initializer->Initialize());
    return StepUntil([&] { return handle.Done(); });
  }
  // From here on requests wait in the stand-in until the test answers them, and the real clock
  // reads now_.
  void UseStandIn() {
    // Call this before StartInitialize; probes sent earlier would go to the real backend.
    standIn_ = std::make_shared<engine::HttpStandIn>();
    engine::HttpClient::UseBackend(standIn_);
    // Reads the member at each call, so assigning now_ is enough to move the clock.
    engine::Time::SetRealClock([this] { return now_; });
  }
  // Starts Initialize; every probe is sent at once, in the order of the list.
  engine::TaskHandle StartInitialize(AnalyticsInitializer* initializer) {
    auto handle = Starter()->StartTask(initializer->Initialize());
    // Checked without stepping a frame: all probes must be out as soon as the task starts, not one
    // after the other.
    EXPECT_EQ(standIn_->WaitingCount(AnalyticsInitializer::kHealthCheckPath), initializer->ServerList.size());
    return handle;
  }
  // The probe of host answers when the real clock reads at.
  void AnswerProbe(const std::string& host, double at, std::string body = "ok", long status = 200) {
    // The clock moves before the answer is given, so the probe measures at minus the start time.
    // With a start at 100, an answer at 100.1 took 0.1 s.
    now_ = at;
    ASSERT_TRUE(
        standIn_->Answer("https://" + host + AnalyticsInitializer::kHealthCheckPath, status, std::move(body)))
        << host;
    // Runs a frame while the clock still reads this time, before the next call moves it. Answers
    // are thus reported in the order of the calls.
    engine::Engine::Step();
  }

  // Made on first use and then shared, so every task of a test runs on the same object. The engine
  // owns it; the fixture keeps only a pointer.
  Host* Starter() {
    if (!starter_) starter_ = engine::Object::Create("Starter")->AddComponent<Host>();
    return starter_;
  }

  std::shared_ptr<engine::HttpStandIn> standIn_;
  // The reading at which probes start unless a test moves it first; the times passed to
  // AnswerProbe count from here.
  double now_ = 100;
  std::deque<AnalyticsServer> servers_;  // AddServer hands out references into it
  std::string bundle_;
  Host* starter_ = nullptr;
};

TEST_F(AnalyticsInitializerTest, TheFastestHealthyServerWinsAndTheClientIsSetUpInOrder) {
  UseStandIn();
  auto* initializer = MakeInitializerFor({"slow.test", "fast.test", "sick.test"});
  // Left over from an earlier session: must not ride on the automatic events.
  AnalyticsClient::Default()->SetCommonProperties({{"stale", 1}});

  auto handle = StartInitialize(initializer);
  // Quickest of all at 0.05 s, but with the wrong body, so its speed must not count.
  AnswerProbe("sick.test", 100.05, "down");
  AnswerProbe("fast.test", 100.1);
  // A healthy answer is already in, yet five more frames must not end the task while slow.test is
  // still open.
  StepFrames(5);
  EXPECT_FALSE(handle.Done()) << "the selection waits for every probe";
  AnswerProbe("slow.test", 100.4);
  ASSERT_TRUE(StepUntil([&] { return handle.Done(); }));
  EXPECT_TRUE(initializer->IsInitialized());
  // Of the healthy answers, 0.1 s beats 0.4 s, although slow.test stands first in the list.
  EXPECT_EQ(ChosenAddress(initializer), "https://fast.test");
  EXPECT_EQ(standIn_->History().size(), 3u) << "one probe each";

  auto* analytics = AnalyticsClient::Default();
  EXPECT_EQ(analytics->ServerUrl(), "https://fast.test");
  EXPECT_EQ(analytics->DistinctId(), "device-42");
  // The stale property set before the start must be gone by the time the client is ready.
  EXPECT_EQ(analytics->CommonProperties(), nlohmann::json::object());
  EXPECT_EQ(static_cast<unsigned>(analytics->EnabledAutoEvents()), 51u);

  // The automatic events go to the chosen server, identified and without the old properties.
  const std::string ingestion = std::string("https://fast.test") + engine::analytics::kIngestionPath;
  ASSERT_TRUE(
      StepUntil([&] { return standIn_->WaitingCount(ingestion) == 1; }, "the events' batch", {100, {}}));
  // The body is read while the request is still waiting; once answered it is no longer in this
  // list.
  const auto batch = nlohmann::json::parse(standIn_->Waiting().at(0).body);
  ASSERT_TRUE(standIn_->Answer(ingestion, 200, "ok"));
  // The batch counts as delivered only when the client has taken in the answer and has no events
  // left to send.
  ASSERT_TRUE(StepUntil([&] { return analytics->PendingEvents() == 0; }, "the upload", {100, {}}));
  std::vector<std::string> names;
  for (const auto& e : batch["events"]) names.push_back(e["event"]);
  EXPECT_EQ(names, (std::vector<std::string>{"app_install", "app_start"}));
  EXPECT_EQ(batch["events"][0]["device_id"], "device-42");
  EXPECT_EQ(batch["events"][0]["properties"], nlohmann::json::object());
  // Three probes and one batch of events.
  EXPECT_EQ(standIn_->History().size(), 4u) << "nothing went to another host";
}

TEST_F(AnalyticsInitializerTest, OnlyTheExactBodyOkIsHealthy) {
  // Every unhealthy server answers at once; the one healthy server is the slowest and still wins.
  UseStandIn();
  // Pairs of body and status. The bodies differ from "ok" in case or white space, or are empty;
  // the last has the right body but a status of 500.
  const std::vector<std::pair<std::string, long>> unhealthy = {{"OK", 200}, {"ok ", 200}, {"ok\n", 200},
                                                               {"", 200},   {" ok", 200}, {"ok", 500}};
  std::vector<std::string> hosts;
  for (std::size_t i = 0; i < unhealthy.size(); ++i) hosts.push_back("sick" + std::to_string(i) + ".test");
  hosts.push_back("healthy.test");
  auto* initializer = MakeInitializerFor(hosts);
  auto handle = StartInitialize(initializer);
  for (std::size_t i = 0; i < unhealthy.size(); ++i)
    AnswerProbe(hosts[i], 100.01, unhealthy[i].first, unhealthy[i].second);
  // Takes 0.3 s against 0.01 s for the others, so it can win only if all of them are ruled out. It
  // is also last in the list, so the fallback cannot pick it by chance.
  AnswerProbe("healthy.test", 100.3);
  ASSERT_TRUE(StepUntil([&] { return handle.Done(); }));
  EXPECT_EQ(ChosenAddress(initializer), "https://healthy.test");
}

TEST_F(AnalyticsInitializerTest, WithoutAHealthyServerTheFirstEntryIsUsed) {
  // Both servers answer with status 200, so only their bodies make them unhealthy.
  auto& first = AddServer("OK");
  auto& second = AddServer("nope");
  auto* initializer = MakeInitializer({&first, &second});
  ASSERT_TRUE(RunInitialize(initializer));
  // With no healthy answer the choice falls back to the order of the list and not to the order of
  // the answers.
  EXPECT_EQ(ChosenAddress(initializer), "https://" + first.Host());
  EXPECT_TRUE(initializer->IsInitialized());
}

TEST_F(AnalyticsInitializerTest, OnEqualTimesTheEarlierReportStays) {
  // A stopped real clock: every healthy probe takes 0 seconds.
  UseStandIn();
  auto* initializer = MakeInitializerFor({"listed-first.test", "answers-first.test"});
  auto handle = StartInitialize(initializer);
  // The server listed second reports first, so list order and report order give different winners
  // here.
  AnswerProbe("answers-first.test", 100);
  AnswerProbe("listed-first.test", 100);
  ASSERT_TRUE(StepUntil([&] { return handle.Done(); }));
  // Both took 0 seconds. A later report has to be strictly faster to replace the current best, and
  // 0 is not less than 0.
  EXPECT_EQ(ChosenAddress(initializer), "https://answers-first.test");
}

TEST_F(AnalyticsInitializerTest, ASingleServerIsUsedWhateverItsProbeSays) {
  auto& only = AddServer();
  // Switched on after the server has started, so its address is valid but the health check cannot
  // succeed. The only entry must be chosen all the same.
  only.server->SetRefusing(true);
  auto* initializer = MakeInitializer({&only});
  ASSERT_TRUE(RunInitialize(initializer));
  EXPECT_EQ(ChosenAddress(initializer), "https://" + only.Host());
}

TEST_F(AnalyticsInitializerTest, ProbesGiveUpAfterFiveSecondsAndTheFirstHostStands) {
  UseStandIn();
  auto* initializer = MakeInitializerFor({"first.test", "second.test"});
  auto handle = StartInitialize(initializer);
  // The limit is checked on the requests themselves, so the test need not wait five seconds.
  for (const auto& probe : standIn_->Waiting()) EXPECT_EQ(probe.timeoutSeconds, 5) << probe.url;
  // What the HTTP client reports for a request that ran out of time.
  ASSERT_TRUE(standIn_->Fail("second.test", "Timeout was reached"));
  ASSERT_TRUE(standIn_->Fail("first.test", "Timeout was reached"));
  ASSERT_TRUE(StepUntil([&] { return handle.Done(); }));
  EXPECT_EQ(ChosenAddress(initializer), "https://first.test");
  EXPECT_TRUE(initializer->IsInitialized());
}

TEST_F(AnalyticsInitializerTest, ASecondInitializeEndsInItsFirstStepAndCallsNothing) {
  auto& server = AddServer();
  auto* initializer = MakeInitializer({&server});
  ASSERT_TRUE(RunInitialize(initializer));
  auto* client = initializer->GetComponent<AnalyticsClient>();
  // This and the property below are changed after the first run. A second run that did any work
  // would overwrite them and so give itself away.
  client->Tokens[0].serverUrl = "https://changed.example";
  AnalyticsClient::Default()->SetCommonProperties({{"kept", true}});

  auto handle = Starter()->StartTask(initializer->Initialize());
  // Tested before any frame is stepped: the task must end within StartTask.
  EXPECT_TRUE(handle.Completed());  // without a frame
  engine::Engine::Step(3);
  // Still the one probe from the first run, even after three more frames.
  EXPECT_EQ(server.Probes(), 1u);
  EXPECT_EQ(client->Tokens[0].serverUrl, "https://changed.example");
  // The client keeps the address it was set up with; editing the token later does not reach it.
  EXPECT_EQ(AnalyticsClient::Default()->ServerUrl(), "https://" + server.Host());
  EXPECT_EQ(AnalyticsClient::Default()->CommonProperties(), (nlohmann::json{{"kept", true}}));
}

TEST_F(AnalyticsInitializerTest, TheAnalyticsTemplateMakesThePersistentInstance) {
  // The template names both component types by string, so they must be registered before it is
  // loaded.
  engine::ComponentTypes::Register<AnalyticsInitializer>();
  engine::analytics::RegisterAnalyticsTypes();
  auto& server = AddServer();
  std::filesystem::create_directories(ResourcesFolder() / "Analytics");
  // Written in one statement so the file is closed before LoadTemplate reads it. ServerList and
  // tokens are filled from the fields given here.
  std::ofstream(ResourcesFolder() / "Analytics" / "Default.json") << nlohmann::json{
      {"name", "Analytics"},
      {"components",
       {{{"type", "AnalyticsInitializer"}, {"fields", {{"ServerList", {server.Host()}}}}},
        {{"type", "engine.analytics.AnalyticsClient"},
         {"fields", {{"tokens", {{{"appId", ""}, {"serverUrl", "https://editor.example"}}}}}}}}}};
  auto made = engine::Resources::LoadTemplate("Analytics/Default");
  ASSERT_NE(made, nullptr);
  engine::Instantiate(*made);

  // Instance has to return the component made from the template. The list checked below proves it,
  // since a newly made one would not know the server.
  auto* initializer = AnalyticsInitializer::Instance();
  ASSERT_NE(initializer, nullptr);
  EXPECT_EQ(initializer->Name(), "AnalyticsInitializer (Singleton)");
  EXPECT_EQ(initializer->ServerList, (std::vector<std::string>{server.Host()}));
  ASSERT_TRUE(RunInitialize(initializer));
  EXPECT_EQ(AnalyticsClient::Default()->ServerUrl(), "https://" + server.Host());
}

TEST_F(AnalyticsInitializerTest, DestroyingTheAnalyticsObjectDuringTheSelectionEndsInitializeQuietly) {
  UseStandIn();
  auto* initializer = MakeInitializerFor({"only.test"});
  auto handle = StartInitialize(initializer);
  engine::Engine::Step();
  // Destroy takes effect with the frame that follows, so the step after it is needed before the
  // probe is answered.
  engine::Destroy(&initializer->GetObject());
  engine::Engine::Step();
  AnswerProbe("only.test", 100.2);  // the probe runs on the shared host and still reports
  ASSERT_TRUE(StepUntil([&] { return handle.Done(); }));
  // The task ends as completed, not failed, although the object it was working for is gone.
  EXPECT_TRUE(handle.Completed());
  // The client was never set up, because its object vanished before a server was chosen.
  EXPECT_FALSE(AnalyticsClient::Default()->IsBound());
}

TEST_F(AnalyticsInitializerTest, ProbesStoppedOnTheTaskHostCountAsUnhealthy) {
  UseStandIn();
  auto* initializer = MakeInitializerFor({"first.test", "second.test"});
  auto handle = StartInitialize(initializer);
  engine::Engine::Step();
  // Stops the probes' tasks on the shared runner. Initialize itself runs on the starter object and
  // is not stopped.
  Wrenfel::CoroutineRunner::Instance()->Reset();
  EXPECT_EQ(standIn_->WaitingCount(), 0u) << "the probes' requests went with them";
  // None of the probes will ever report now, so the wait in Initialize must notice that they were
  // stopped or it would not end.
  ASSERT_TRUE(StepUntil([&] { return handle.Done(); }));
  EXPECT_EQ(ChosenAddress(initializer), "https://first.test");
  EXPECT_TRUE(initializer->IsInitialized());
}

TEST_F(AnalyticsInitializerTest, AnEmptyServerListKeepsTheConfiguredServer) {
  auto* initializer = MakeInitializer({});
  ASSERT_TRUE(RunInitialize(initializer));
  // With nothing to choose from, the token is left alone and the client is set up with the address
  // it already had.
  EXPECT_EQ(ChosenAddress(initializer), "https://editor.example");
  EXPECT_EQ(AnalyticsClient::Default()->ServerUrl(), "https://editor.example");
  EXPECT_TRUE(initializer->IsInitialized());
}

TEST_F(AnalyticsInitializerTest, AClientWithoutTokensIsReportedAndStillInitialised) {
  auto& server = AddServer();
  auto* initializer = MakeInitializer({&server});
  // Initialize then has no token to write the chosen address into, and the client none to start
  // with; each reports that once.
  initializer->GetComponent<AnalyticsClient>()->Tokens.clear();
  engine::testing::ConsoleCapture console;
  ASSERT_TRUE(RunInitialize(initializer));
  // The initializer counts as initialised even so, while the client stays unbound as checked
  // below.
  EXPECT_TRUE(initializer->IsInitialized());
  EXPECT_EQ(console.Count(engine::LogType::Error, "no token"), 2u);  // ours and the client's
  EXPECT_FALSE(AnalyticsClient::Default()->IsBound());
}

}  // namespace
