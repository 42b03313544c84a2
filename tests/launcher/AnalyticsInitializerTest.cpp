// The analytics start: parallel HTTPS health probes, strict fastest-wins with the first host as
// fallback, and the client's set-up in order.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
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
#include "engine/ui/ComponentRules.h"
#include "launcher/Analytics/AnalyticsInitializer.h"
#include "tools/server/LoopbackServer.h"

namespace {

using engine::analytics::AnalyticsClient;
using engine::analytics::AutoEvents;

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
    engine::Application::SetDeviceId("device-42");
  }

  // A server answering the health check with body (and status), after delayMs. Every server's
  // certificate joins the CA bundle the HTTP client trusts.
  AnalyticsServer& AddServer(std::string body = "ok", int delayMs = 0, int status = 200) {
    auto path = DataFolder() / ("server-" + std::to_string(servers_.size()) + ".pem");
    auto server = std::make_unique<testserver::LoopbackServer>(testserver::ServerOptions{
        .https = true, .certificateFile = path, .postPath = engine::analytics::kIngestionPath});
    server->AddHandler(AnalyticsInitializer::kHealthCheckPath,
                       [body, status](const testserver::RecordedRequest&) {
                         return testserver::Reply{status, body};
                       });
    if (delayMs > 0) server->SetFault(AnalyticsInitializer::kHealthCheckPath, {.delayMs = delayMs});
    server->Start();
    std::ifstream pem(path);
    bundle_ += std::string(std::istreambuf_iterator<char>(pem), {});
    auto bundlePath = DataFolder() / "bundle.pem";
    std::ofstream(bundlePath) << bundle_;
    engine::HttpClient::SetCaBundle(bundlePath.string());
    servers_.push_back(AnalyticsServer{std::move(server)});
    return servers_.back();
  }

  // The analytics object as the editor builds it: the initializer, and the client it requires.
  AnalyticsInitializer* MakeInitializer(const std::vector<const AnalyticsServer*>& list) {
    auto* object = engine::Object::Create("Analytics");
    auto* initializer = engine::AddComponentByRules<AnalyticsInitializer>(*object);
    for (const auto* s : list) initializer->ServerList.push_back(s->Host());
    engine::analytics::AnalyticsToken token;
    token.serverUrl = "https://editor.example";
    initializer->GetComponent<AnalyticsClient>()->Tokens = {token};
    return initializer;
  }

  std::string ChosenAddress(AnalyticsInitializer* initializer) {
    return initializer->GetComponent<AnalyticsClient>()->Tokens.at(0).serverUrl;
  }

  // Starts Initialize on a host of its own and steps frames until it ends; false after 20 s.
  bool RunInitialize(AnalyticsInitializer* initializer) {
    auto handle = Starter()->StartTask(initializer->Initialize());
    return StepUntil([&] { return handle.Done(); });
  }
  Host* Starter() {
    if (!starter_) starter_ = engine::Object::Create("Starter")->AddComponent<Host>();
    return starter_;
  }

  std::deque<AnalyticsServer> servers_;  // AddServer hands out references into it
  std::string bundle_;
  Host* starter_ = nullptr;
};

TEST_F(AnalyticsInitializerTest, TheFastestHealthyServerWinsAndTheClientIsSetUpInOrder) {
  auto& slow = AddServer("ok", 400);
  auto& fast = AddServer("ok");
  auto& sick = AddServer("down");
  auto* initializer = MakeInitializer({&slow, &fast, &sick});
  // Left over from an earlier session: must not ride on the automatic events.
  AnalyticsClient::Default()->SetCommonProperties({{"stale", 1}});

  ASSERT_TRUE(RunInitialize(initializer));
  EXPECT_TRUE(initializer->IsInitialized());
  EXPECT_EQ(ChosenAddress(initializer), "https://" + fast.Host());
  for (const auto* s : {&slow, &fast, &sick}) EXPECT_EQ(s->Probes(), 1u);

  auto* analytics = AnalyticsClient::Default();
  EXPECT_EQ(analytics->ServerUrl(), "https://" + fast.Host());
  EXPECT_EQ(analytics->DistinctId(), "device-42");
  EXPECT_EQ(analytics->CommonProperties(), nlohmann::json::object());
  EXPECT_EQ(static_cast<unsigned>(analytics->EnabledAutoEvents()), 51u);

  // The automatic events went to the chosen server, identified and without the old properties.
  ASSERT_TRUE(StepUntil([&] { return analytics->PendingEvents() == 0; }));
  EXPECT_EQ(fast.EventNames(), (std::vector<std::string>{"app_install", "app_start"}));
  auto first = nlohmann::json::parse(fast.server->PostedBodies().at(0))["events"][0];
  EXPECT_EQ(first["device_id"], "device-42");
  EXPECT_EQ(first["properties"], nlohmann::json::object());
  EXPECT_TRUE(slow.EventNames().empty());
}

TEST_F(AnalyticsInitializerTest, OnlyTheExactBodyOkIsHealthy) {
  // Every unhealthy server answers at once; the one healthy server is the slowest and still wins.
  std::vector<const AnalyticsServer*> list;
  for (const auto& [body, status] : std::vector<std::pair<std::string, int>>{
           {"OK", 200}, {"ok ", 200}, {"ok\n", 200}, {"", 200}, {" ok", 200}, {"ok", 500}})
    list.push_back(&AddServer(body, 0, status));
  auto& healthy = AddServer("ok", 300);
  list.push_back(&healthy);
  auto* initializer = MakeInitializer(list);
  ASSERT_TRUE(RunInitialize(initializer));
  EXPECT_EQ(ChosenAddress(initializer), "https://" + healthy.Host());
}

TEST_F(AnalyticsInitializerTest, WithoutAHealthyServerTheFirstEntryIsUsed) {
  auto& first = AddServer("OK");
  auto& second = AddServer("nope");
  auto* initializer = MakeInitializer({&first, &second});
  ASSERT_TRUE(RunInitialize(initializer));
  EXPECT_EQ(ChosenAddress(initializer), "https://" + first.Host());
  EXPECT_TRUE(initializer->IsInitialized());
}

TEST_F(AnalyticsInitializerTest, OnEqualTimesTheEarlierReportStays) {
  // A stopped real clock: every healthy probe takes 0 seconds.
  engine::Time::SetRealClock([] { return 42.0; });
  auto& listedFirst = AddServer("ok", 300);
  auto& answersFirst = AddServer("ok");
  auto* initializer = MakeInitializer({&listedFirst, &answersFirst});
  ASSERT_TRUE(RunInitialize(initializer));
  EXPECT_EQ(ChosenAddress(initializer), "https://" + answersFirst.Host());
}

TEST_F(AnalyticsInitializerTest, ASingleServerIsUsedWhateverItsProbeSays) {
  auto& only = AddServer();
  only.server->SetRefusing(true);
  auto* initializer = MakeInitializer({&only});
  ASSERT_TRUE(RunInitialize(initializer));
  EXPECT_EQ(ChosenAddress(initializer), "https://" + only.Host());
}

TEST_F(AnalyticsInitializerTest, ProbesGiveUpAfterFiveSeconds) {
  auto& first = AddServer("ok", 10000);
  auto& second = AddServer("ok", 10000);
  auto* initializer = MakeInitializer({&first, &second});
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(RunInitialize(initializer));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_GE(seconds, 4.5);
  EXPECT_LT(seconds, 9.0);  // the servers would have answered after 10
  EXPECT_EQ(ChosenAddress(initializer), "https://" + first.Host());
}

TEST_F(AnalyticsInitializerTest, ASecondInitializeEndsInItsFirstStepAndCallsNothing) {
  auto& server = AddServer();
  auto* initializer = MakeInitializer({&server});
  ASSERT_TRUE(RunInitialize(initializer));
  auto* client = initializer->GetComponent<AnalyticsClient>();
  client->Tokens[0].serverUrl = "https://changed.example";
  AnalyticsClient::Default()->SetCommonProperties({{"kept", true}});

  auto handle = Starter()->StartTask(initializer->Initialize());
  EXPECT_TRUE(handle.Completed());  // without a frame
  engine::Engine::Step(3);
  EXPECT_EQ(server.Probes(), 1u);
  EXPECT_EQ(client->Tokens[0].serverUrl, "https://changed.example");
  EXPECT_EQ(AnalyticsClient::Default()->ServerUrl(), "https://" + server.Host());
  EXPECT_EQ(AnalyticsClient::Default()->CommonProperties(), (nlohmann::json{{"kept", true}}));
}

TEST_F(AnalyticsInitializerTest, TheAnalyticsTemplateMakesThePersistentInstance) {
  engine::ComponentTypes::Register<AnalyticsInitializer>();
  engine::analytics::RegisterAnalyticsTypes();
  auto& server = AddServer();
  std::filesystem::create_directories(ResourcesFolder() / "Analytics");
  std::ofstream(ResourcesFolder() / "Analytics" / "Default.json") << nlohmann::json{
      {"name", "Analytics"},
      {"components",
       {{{"type", "AnalyticsInitializer"}, {"fields", {{"ServerList", {server.Host()}}}}},
        {{"type", "engine.analytics.AnalyticsClient"},
         {"fields", {{"tokens", {{{"appId", ""}, {"serverUrl", "https://editor.example"}}}}}}}}}};
  auto made = engine::Resources::LoadTemplate("Analytics/Default");
  ASSERT_NE(made, nullptr);
  engine::Instantiate(*made);

  auto* initializer = AnalyticsInitializer::Instance();
  ASSERT_NE(initializer, nullptr);
  EXPECT_EQ(initializer->Name(), "AnalyticsInitializer (Singleton)");
  EXPECT_EQ(initializer->ServerList, (std::vector<std::string>{server.Host()}));
  ASSERT_TRUE(RunInitialize(initializer));
  EXPECT_EQ(AnalyticsClient::Default()->ServerUrl(), "https://" + server.Host());
}

TEST_F(AnalyticsInitializerTest, DestroyingTheAnalyticsObjectDuringTheSelectionEndsInitializeQuietly) {
  auto& slow = AddServer("ok", 300);
  auto* initializer = MakeInitializer({&slow});
  auto handle = Starter()->StartTask(initializer->Initialize());
  engine::Engine::Step();
  engine::Destroy(&initializer->GetObject());
  ASSERT_TRUE(StepUntil([&] { return handle.Done(); }));
  EXPECT_TRUE(handle.Completed());
  EXPECT_FALSE(AnalyticsClient::Default()->IsBound());
}

TEST_F(AnalyticsInitializerTest, ProbesStoppedOnTheTaskHostCountAsUnhealthy) {
  auto& slow = AddServer("ok", 300);
  auto& second = AddServer("ok", 300);
  auto* initializer = MakeInitializer({&slow, &second});
  auto handle = Starter()->StartTask(initializer->Initialize());
  engine::Engine::Step();
  Wrenfel::CoroutineRunner::Instance()->Reset();
  ASSERT_TRUE(StepUntil([&] { return handle.Done(); }));
  EXPECT_EQ(ChosenAddress(initializer), "https://" + slow.Host());
  EXPECT_TRUE(initializer->IsInitialized());
}

TEST_F(AnalyticsInitializerTest, AnEmptyServerListKeepsTheConfiguredServer) {
  auto* initializer = MakeInitializer({});
  ASSERT_TRUE(RunInitialize(initializer));
  EXPECT_EQ(ChosenAddress(initializer), "https://editor.example");
  EXPECT_EQ(AnalyticsClient::Default()->ServerUrl(), "https://editor.example");
  EXPECT_TRUE(initializer->IsInitialized());
}

TEST_F(AnalyticsInitializerTest, AClientWithoutTokensIsReportedAndStillInitialised) {
  auto& server = AddServer();
  auto* initializer = MakeInitializer({&server});
  initializer->GetComponent<AnalyticsClient>()->Tokens.clear();
  engine::testing::ConsoleCapture console;
  ASSERT_TRUE(RunInitialize(initializer));
  EXPECT_TRUE(initializer->IsInitialized());
  EXPECT_EQ(console.Count(engine::LogType::Error, "no token"), 2u);  // ours and the client's
  EXPECT_FALSE(AnalyticsClient::Default()->IsBound());
}

}  // namespace
