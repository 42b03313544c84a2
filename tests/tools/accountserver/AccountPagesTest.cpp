// The feedback and leaderboard pages at the addresses the clients build, opened in headless
// Chromium: what the page shows once the browser has parsed it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "tests/accountservice/AccountTestSupport.h"
#include "tests/engine/TempFolderTest.h"
#include "tests/tools/accountserver/Browser.h"
#include "tests/tools/accountserver/SignedClient.h"

namespace {

using accounttest::DumpDom;
using accounttest::SignedClient;

// Each test gets a service of its own, with its data in the test's temporary folder.
class AccountPagesTest : public engine::testing::TempFolderTest {
 protected:
  AccountPagesTest() : TempFolderTest("wrenfel-accountpages") {}
  void SetUp() override {
    TempFolderTest::SetUp();
    // GTEST_SKIP returns from SetUp, so service_ is still null when TearDown resets it, which does
    // nothing.
    if (!accounttest::HaveBrowser()) GTEST_SKIP() << "no chromium";
    service_ = std::make_unique<accounttest::ReferenceService>(dir_);
  }
  void TearDown() override {
    // The service works in dir_, so it is destroyed before the base class tears the folder down.
    service_.reset();
    TempFolderTest::TearDown();
  }
  // The client has its own connection and no user yet: userid and token stay empty until SignIn
  // succeeds.
  SignedClient Client() {
    return SignedClient(service_->Server().Port(), service_->Certificate().string(), accounttest::kGameId,
                        accounttest::kGameKey);
  }
  std::unique_ptr<accounttest::ReferenceService> service_;
};

TEST_F(AccountPagesTest, TheFeedbackPageShowsThePlayerAndTheAttachedData) {
  SignedClient player = Client();
  ASSERT_EQ(player.SignIn("page-player").value("code", 0), 200);
  Sdk::AccountRequest extra;
  // The note carries markup on purpose. The page must show it as text, which the checks for the
  // escaped and the plain script tag below rely on.
  extra.AddText("content", R"({"level":"7","note":"<script>alert(1)</script>"})")
      .AddText("clientuserid", player.userid);
  // Signed without the base members of a user, so clientuserid alone says whom the data belongs
  // to.
  ASSERT_EQ(player.Post("/api/Feedback/AddExtraData", player.Sign(extra))["code"], 200);

  const std::string url =
      service_->BaseUrl() +
      "/pages/feedbackserve/feedbackserve.html?gameid=1001&clientuserid=" + player.userid +
      "&appver=1.4.2&device=Android&lang=CN";
  const std::string dom = DumpDom(url, dir_ / "profile-feedback");
  // The heading is asserted first: with no page at all, for instance an empty dump, the checks
  // after it would say nothing useful.
  ASSERT_NE(dom.find("<h1>Feedback</h1>"), std::string::npos) << dom;
  EXPECT_NE(dom.find("Wrenfel Test"), std::string::npos);
  EXPECT_NE(dom.find("<td id=\"userid\">" + player.userid + "</td>"), std::string::npos) << dom;
  EXPECT_NE(dom.find("<td id=\"appver\">1.4.2</td>"), std::string::npos);
  EXPECT_NE(dom.find("<td id=\"lang\">CN</td>"), std::string::npos);
  EXPECT_NE(dom.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos)
      << "attached data shows as text";
  // This searches the whole DOM, so it also fails if the page itself gains a plain script tag.
  EXPECT_EQ(dom.find("<script>"), std::string::npos);

  // With an empty clientuserid the page must still open and say that nobody is signed in. The run
  // has a profile folder of its own, apart from the first one.
  const std::string anonymous =
      DumpDom(service_->BaseUrl() +
                  "/pages/feedbackserve/feedbackserve.html?gameid=1001&clientuserid=&appver="
                  "1.0&device=Android&lang=CN",
              dir_ / "profile-anonymous");
  EXPECT_NE(anonymous.find("(not signed in)"), std::string::npos) << anonymous;
  EXPECT_NE(anonymous.find("Nothing attached yet."), std::string::npos);
}

TEST_F(AccountPagesTest, TheLeaderboardPageRanksTheScoresAndMarksThePlayer) {
  std::vector<SignedClient> players;
  // Uploaded out of order, so that neither sign-in nor upload order can pass for the ranking.
  // Sorted they are 900, 700, 500: board-1, board-2, board-0, which puts players[2] second of
  // three.
  const int scores[] = {500, 900, 700};
  for (int i = 0; i < 3; ++i) {
    players.push_back(Client());
    ASSERT_EQ(players.back().SignIn("board-" + std::to_string(i)).value("code", 0), 200);
    ASSERT_EQ(players.back().UploadScore("season1", scores[i]), 200);
  }
  const std::string url =
      service_->BaseUrl() + "/ranking/index?gameid=1001&userid=" + players[2].userid + "&rankid=season1";
  const std::string dom = DumpDom(url, dir_ / "profile-board");
  ASSERT_NE(dom.find("<h1>Leaderboard season1</h1>"), std::string::npos) << dom;
  EXPECT_NE(dom.find("Your rank: 2 of 3, score 700"), std::string::npos) << dom;
  // These are the first places where the names occur in the page, so comparing them compares the
  // order of the rows.
  const auto first = dom.find("board-1"), second = dom.find("board-2"), third = dom.find("board-0");
  ASSERT_NE(first, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  // The class "own" belongs to the row of the userid in the address, here the second one.
  EXPECT_NE(dom.find("<tr class=\"own\"><td>2</td><td>board-2</td><td>700</td></tr>"), std::string::npos)
      << dom;

  // A game id the service does not know must give a page with the reason.
  const std::string unknown =
      DumpDom(service_->BaseUrl() + "/ranking/index?gameid=42&userid=&rankid=x", dir_ / "profile-unknown");
  EXPECT_NE(unknown.find("unknown game"), std::string::npos) << unknown;
}

}  // namespace
