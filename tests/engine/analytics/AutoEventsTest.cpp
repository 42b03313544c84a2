// The automatic events: install once, start and end around pauses and quit, crash on exceptions.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/analytics/AnalyticsClient.h"
#include "engine/core/Preferences.h"
#include "tests/engine/analytics/AnalyticsTestSupport.h"

namespace {

using engine::analytics::AnalyticsClient;
using engine::analytics::AutoEvents;

// Throws in each frame it runs in, so the number of frames it lives through decides how many
// exceptions are raised.
struct Thrower : engine::Component {
  void OnFrame() override { throw std::runtime_error("boom in a frame call"); }
};

class AutoEventsTest : public analyticstest::AnalyticsTest {
 protected:
  // Steps frames until the queue is empty and only then reads the server's list, so the names come
  // back in order of arrival. EXPECT rather than ASSERT is needed in a function that returns a
  // value; after a timeout the test goes on with what has arrived.
  std::vector<std::string> Names(analyticstest::Ingestion& ingestion) {
    EXPECT_TRUE(StepUntil([] { return AnalyticsClient::Default()->PendingEvents() == 0; }));
    return ingestion.EventNames();
  }
};

TEST_F(AutoEventsTest, AllFlagsInstallOnceThenStartAndEndAroundPausesAndQuit) {
  // Pins the combined bits: 51 is 32 + 16 + 2 + 1, so adding a flag to All or renumbering one
  // shows up here.
  EXPECT_EQ(static_cast<unsigned>(AutoEvents::All), 51u);
  analyticstest::Ingestion ingestion;
  MakeClient({analyticstest::Token(ingestion.Address(), "game")})->Initialize();
  auto* analytics = AnalyticsClient::Default();
  analytics->EnableAutoEvents(AutoEvents::All);
  engine::Engine::Step();
  engine::Engine::Pause(true);
  engine::Engine::Pause(true);  // already ended: nothing more
  engine::Engine::Pause(false);
  engine::Engine::SendQuitNotification();
  // Enabling gives app_install and app_start, the first pause app_end, the resume a second
  // app_start, and the quit the last app_end.
  EXPECT_EQ(Names(ingestion),
            (std::vector<std::string>{"app_install", "app_start", "app_end", "app_start", "app_end"}));
  // Index 2 is the app_end of the first pause.
  EXPECT_GE(ingestion.Events()[2]["properties"]["duration"].get<double>(), 0.0);

  // The next start of the app (same data folder) is no install.
  engine::Preferences::Unload();
  // Together with the unload above this stands in for a restart of the process. The mark that the
  // app is installed has to outlast both calls.
  AnalyticsClient::ResetForTests();
  MakeClient({analyticstest::Token(ingestion.Address(), "game")})->Initialize();
  AnalyticsClient::Default()->EnableAutoEvents(AutoEvents::All);
  auto names = Names(ingestion);
  // The same ingestion served both runs, so its list still begins with the five events of the
  // first one. Skipping them leaves what the second start sent.
  EXPECT_EQ(std::vector<std::string>(names.begin() + 5, names.end()),
            (std::vector<std::string>{"app_start"}));
}

TEST_F(AutoEventsTest, WhatWaitsAtQuitIsSentWithoutAnotherFrame) {
  analyticstest::Ingestion ingestion;
  MakeClient({analyticstest::Token(ingestion.Address(), "game")})->Initialize();
  auto* analytics = AnalyticsClient::Default();
  analytics->EnableAutoEvents(AutoEvents::AppStart | AutoEvents::AppEnd);
  analytics->Track("queued");
  // No frame runs after the quit notification: the events must be on the server when it returns.
  engine::Engine::SendQuitNotification();
  // Reads the server directly, because Names() would step frames and hide a quit that had left
  // events waiting.
  EXPECT_EQ(ingestion.EventNames(), (std::vector<std::string>{"app_start", "queued", "app_end"}));
}

TEST_F(AutoEventsTest, WhatCannotBeSentAtQuitIsKeptAndSentFirstAtTheNextStart) {
  analyticstest::Ingestion ingestion;
  // Refusing starts before the client exists, so none of the events can get out early.
  ingestion.Server().SetRefusing(true);
  MakeClient({analyticstest::Token(ingestion.Address(), "game")})->Initialize();
  AnalyticsClient::Default()->EnableAutoEvents(AutoEvents::AppStart | AutoEvents::AppEnd);
  AnalyticsClient::Default()->Track("unsent");
  engine::Engine::SendQuitNotification();
  EXPECT_TRUE(ingestion.EventNames().empty());

  // The next start, with the same data folder and a server that answers.
  ingestion.Server().SetRefusing(false);
  // After the reset the old events can come only from what the first run stored. Auto events are
  // not enabled again, so the app_start and app_end expected below are both from that first run.
  AnalyticsClient::ResetForTests();
  MakeClient({analyticstest::Token(ingestion.Address(), "game")})->Initialize();
  AnalyticsClient::Default()->Track("next start");
  EXPECT_EQ(Names(ingestion), (std::vector<std::string>{"app_start", "unsent", "app_end", "next start"}));
}

TEST_F(AutoEventsTest, OnlyTheEnabledFlagsSendAndAnExceptionOnTheConsoleIsACrash) {
  analyticstest::Ingestion ingestion;
  MakeClient({analyticstest::Token(ingestion.Address())})->Initialize();
  // AppStart is left out, so no app_start may appear in the list although the app runs and pauses.
  AnalyticsClient::Default()->EnableAutoEvents(AutoEvents::AppEnd | AutoEvents::Crash);
  auto* thrower = engine::Object::Create("Thrower")->AddComponent<Thrower>();
  engine::Engine::Step();
  // Removed after a single frame: another step with it alive would throw again and could add a
  // second app_crash.
  engine::DestroyImmediate(thrower);
  engine::Engine::Step();  // the console's report is taken on in the next frame
  engine::Engine::Pause(true);
  auto names = Names(ingestion);
  EXPECT_EQ(names, (std::vector<std::string>{"app_crash", "app_end"}));
  auto crash = ingestion.Events().at(0);
  // Looks for the exception's text inside the reason, which leaves the words around it free to
  // change.
  EXPECT_NE(crash["properties"]["reason"].get<std::string>().find("boom in a frame call"), std::string::npos);
}

}  // namespace
