// What an event carries: name, time in the token's zone, device id, sequence and properties.
#include <gtest/gtest.h>

#include <regex>

#include "engine/analytics/AnalyticsClient.h"
#include "tests/engine/analytics/AnalyticsTestSupport.h"

namespace {

using engine::analytics::AnalyticsClient;
using engine::analytics::FormatEventTime;

// Tracks events on the default instance and reads back what the ingestion server accepted, or
// checks the console and the pending count where nothing needs to be delivered.
class AnalyticsInstanceTest : public analyticstest::AnalyticsTest {
 protected:
  // Steps frames until the default instance has nothing pending. The check is an EXPECT because
  // ASSERT cannot be used in a function that returns a value; after a timeout the events that did
  // arrive are still returned, so callers check the size before indexing.
  std::vector<nlohmann::json> Deliver(analyticstest::Ingestion& ingestion) {
    EXPECT_TRUE(StepUntil([] { return AnalyticsClient::Default()->PendingEvents() == 0; }));
    return ingestion.Events();
  }
};

TEST_F(AnalyticsInstanceTest, CommonPropertiesRideOnEveryEventUntilClearedAndTheEventsOwnWin) {
  analyticstest::Ingestion ingestion;
  MakeClient({analyticstest::Token(ingestion.Address())})->Initialize();
  auto* analytics = AnalyticsClient::Default();
  analytics->SetCommonProperties({{"channel", "store"}, {"level", 1}});
  analytics->Track("first", {{"level", 2}, {"extra", true}});
  // No frame has run since the first Track, so that event is still waiting here. It must have
  // taken the common properties when it was tracked, not when it is uploaded.
  analytics->ClearCommonProperties();
  analytics->Track("second");
  // A null JSON value counts as no properties and arrives as an empty object, unlike the array and
  // the number refused in the next test.
  analytics->Track("third", nullptr);

  auto events = Deliver(ingestion);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]["properties"], (nlohmann::json{{"channel", "store"}, {"level", 2}, {"extra", true}}));
  EXPECT_EQ(events[1]["properties"], nlohmann::json::object());
  EXPECT_EQ(events[2]["properties"], nlohmann::json::object());
}

TEST_F(AnalyticsInstanceTest, EventsWithoutANameOrWithPropertiesThatAreNoObjectAreRefused) {
  engine::testing::ConsoleCapture console;
  // No client is initialised, so nothing could upload an accepted event: it would stay in the
  // pending count, which must be 0.
  auto* analytics = AnalyticsClient::Default();
  analytics->Track("", {});
  analytics->Track("list", nlohmann::json::array({1, 2}));
  analytics->Track("number", 3);
  analytics->SetCommonProperties("not an object");
  EXPECT_EQ(analytics->PendingEvents(), 0u);
  EXPECT_EQ(analytics->CommonProperties(), nlohmann::json::object());
  // One error for each of the four refused calls.
  EXPECT_EQ(console.Count(engine::LogType::Error, "Analytics:"), 4u);
}

TEST_F(AnalyticsInstanceTest, TheTimeIsWrittenInTheTokensZoneAndTheOffsetGoesWithIt) {
  analyticstest::Ingestion ingestion;
  MakeClient({analyticstest::Token(ingestion.Address(), "", "+05:30")})->Initialize();
  AnalyticsClient::Default()->Track("zoned");
  auto events = Deliver(ingestion);
  ASSERT_EQ(events.size(), 1u);
  // The offset travels in hours: 5 h 30 min is 330 / 60 = 5.5.
  EXPECT_EQ(events[0]["zone_offset"], 5.5);
  std::string time = events[0]["time"];
  // The time is the moment of the call, so only its shape can be checked here; the fixed cases
  // below check the values.
  EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})"))) << time;

  struct Case {
    std::int64_t ms;
    int offset;
    const char* text;
  };
  // Milliseconds since 1970 in UTC, then the offset in minutes: 1234 ms is 00:00:01.234, and -60
  // moves it to 23:00:01.234 of the day before. The -1 case needs rounding down, not towards zero,
  // to land on .999 of the previous second.
  for (const Case& c : {Case{0, 0, "1970-01-01 00:00:00.000"}, Case{0, 480, "1970-01-01 08:00:00.000"},
                        Case{1234, -60, "1969-12-31 23:00:01.234"}, Case{-1, 0, "1969-12-31 23:59:59.999"},
                        Case{951782400000, 0, "2000-02-29 00:00:00.000"}}) {
    EXPECT_EQ(FormatEventTime(c.ms, c.offset), c.text) << c.ms << " " << c.offset;
  }
}

TEST_F(AnalyticsInstanceTest, DebugModeAlsoWritesEachEventToTheConsole) {
  engine::testing::ConsoleCapture console;
  auto token = analyticstest::Token("http://127.0.0.1:9", "dbg");
  // Set before MakeClient, which copies the token into the component.
  token.mode = engine::analytics::ReportMode::Debug;
  MakeClient({token})->Initialize();
  AnalyticsClient::Default()->Track("shown", {{"k", "v"}});
  // Checked without stepping a frame, so the line must be written during Track itself, whether or
  // not the upload succeeds.
  EXPECT_EQ(console.Count(engine::LogType::Log, R"("event":"shown")"), 1u);
  EXPECT_EQ(console.Count(engine::LogType::Log, R"("k":"v")"), 1u);
}

}  // namespace
