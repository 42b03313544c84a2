// The reference service under load and under attack: many signed clients at once, and requests
// replayed, tampered with, stale, for another game or with another user's token, each refused
// with its code.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/accountservice/AccountTestSupport.h"
#include "tests/engine/TempFolderTest.h"
#include "tests/tools/accountserver/SignedClient.h"

namespace {

using accounttest::SignedClient;

// Starts a service for each test in a folder of its own, and destroys it before the base class
// tears down.
class AccountServerTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    service_ = std::make_unique<accounttest::ReferenceService>(DataFolder() / "service");
  }
  void TearDown() override {
    service_.reset();
    EngineTest::TearDown();
  }
  // The defaults give a client the service accepts. Tests pass another key or game id to sign
  // requests that it must refuse.
  SignedClient Client(const std::string& key = accounttest::kGameKey,
                      const std::string& gameid = accounttest::kGameId) {
    return SignedClient(service_->Server().Port(), service_->Certificate().string(), gameid, key);
  }
  std::unique_ptr<accounttest::ReferenceService> service_;
};

TEST_F(AccountServerTest, ManyConcurrentSignedClientsAreAllServed) {
  constexpr int kClients = 48, kRounds = 8;
  // The threads count their failures here, and one check after the joins judges them all.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < kClients; ++c) {
    threads.emplace_back([&, c] {
      // Each thread has its own client, because the connection, userid and token belong to the
      // client and change as it signs in.
      SignedClient client = Client();
      if (client.SignIn("load-" + std::to_string(c)).value("code", 0) != 200) ++failures;
      for (int r = 1; r <= kRounds; ++r) {
        // Versions rise from 1 to 8, so each archive is newer than the last and the reply must
        // carry the version just offered.
        auto synced = client.Sync("archive " + std::to_string(c) + "/" + std::to_string(r), r);
        if (synced.code != 200 || synced.version != r) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST_F(AccountServerTest, ReplayedTamperedAndForeignRequestsAreRefusedWithTheirCodes) {
  SignedClient client = Client();
  ASSERT_EQ(client.SignIn("victim").value("code", 0), 200);
  Sdk::AccountRequest config;
  config.AddText("appVer", "0").AddNumber("lastVer", 0);
  // Kept as text so that exactly the same request can be sent twice: accepted on the next line,
  // refused as a replay in the table.
  const std::string body = client.Sign(config);
  ASSERT_EQ(client.Post("/api/Config/Sync", body)["code"], 200);

  // The value changes after signing while the old signature stays in place. An ordered_json keeps
  // the members in their order, so the order is not what gets the request refused.
  auto tampered = nlohmann::ordered_json::parse(body);
  tampered["appVer"] = "1";
  // Signs a new request like config after edit has had its turn. The table passes an edit that
  // does nothing, then inserts a member right behind the opening brace, where the signature does
  // not cover it.
  auto resigned = [&](std::function<void(Sdk::AccountRequest&)> edit) {
    Sdk::AccountRequest r;
    r.AddText("appVer", "0").AddNumber("lastVer", 0);
    edit(r);
    return client.Sign(r);
  };
  // The request is signed under a clock ten minutes slow. The clock is put back straight
  // afterwards, so the requests signed later carry the current time.
  Sdk::AccountProtocol::SetClockForTesting(
      [] { return std::chrono::system_clock::now() - std::chrono::minutes(10); });
  const std::string stale = client.Sign(config);
  Sdk::AccountProtocol::SetClockForTesting({});

  SignedClient other = Client();
  ASSERT_EQ(other.SignIn("thief").value("code", 0), 200);
  // The request is still signed with the right game key, so the mismatch of user and token is the
  // one thing wrong with it.
  other.userid = client.userid;  // the victim's id with the thief's own token

  struct Case {
    const char* name;
    std::string path;
    std::string body;
    int code;
  };
  // The changed value, the added member and the wrong key share 4003, since in all three the
  // signature does not match the content. The tampered row also repeats an accepted request, yet
  // must be refused for its signature and not as a replay.
  const Case cases[] = {
      {"replayed", "/api/Config/Sync", body, 4001},
      {"tampered value", "/api/Config/Sync", tampered.dump(), 4003},
      {"added member", "/api/Config/Sync", resigned([](auto&) {}).replace(1, 0, "\"extra\":\"x\","), 4003},
      {"stale", "/api/Config/Sync", stale, 4002},
      {"wrong key", "/api/Config/Sync", Client("ffffffffffffffff").Sign(config), 4003},
      {"unknown game", "/api/Config/Sync", Client(accounttest::kGameKey, "9999").Sign(config), 4004},
      {"another user's id", "/api/User/Heartbeat", other.Sign({}, true), 4005},
      {"not JSON", "/api/Config/Sync", "appVer=0", 4000},
  };
  // Post sends a body as it stands, so one client can deliver requests that others signed.
  for (const auto& c : cases) EXPECT_EQ(client.Post(c.path, c.body)["code"], c.code) << c.name;
  // A newly signed heartbeat shows that the refused requests did not cost the victim the session.
  EXPECT_EQ(client.Post("/api/User/Heartbeat", client.Sign({}, true))["code"], 200)
      << "the victim still gets in";
}

TEST_F(AccountServerTest, ScoresKeepTheBestPerRankingAndRankApart) {
  std::vector<SignedClient> players;
  const int scores[] = {300, 100, 200};
  for (int i = 0; i < 3; ++i) {
    players.push_back(Client());
    ASSERT_EQ(players.back().SignIn("p" + std::to_string(i)).value("code", 0), 200);
    ASSERT_EQ(players.back().UploadScore("weekly", scores[i]), 200);
  }
  // A lower score is accepted but must not replace the 300. If it did, player 0 would hold 50 and
  // drop behind 200 and 100 to rank 3.
  ASSERT_EQ(players[0].UploadScore("weekly", 50), 200);
  // Asks as the given player for that player's own place in a ranking.
  auto rank = [&](SignedClient& p, const std::string& ranking) {
    Sdk::AccountRequest r;
    r.AddText("rankingid", ranking);
    return p.Post("/api/User/GetUserRank", p.Sign(r, true))["data"];
  };
  EXPECT_EQ(rank(players[0], "weekly")["rank"], 1) << "the best score stays";
  EXPECT_EQ(rank(players[0], "weekly")["score"], 300);
  EXPECT_EQ(rank(players[2], "weekly")["rank"], 2);
  EXPECT_EQ(rank(players[1], "weekly")["rank"], 3);
  // Rank 0 stands for a ranking in which the player has no score.
  EXPECT_EQ(rank(players[1], "daily")["rank"], 0) << "rankings are apart";
}

class AccountServerLogTest : public engine::testing::TempFolderTest {
 protected:
  AccountServerLogTest() : TempFolderTest("wrenfel-accountlog") {}
};

TEST_F(AccountServerLogTest, TheLogNamesNeitherKeysNorTokens) {
  const auto folder = dir_;
  char* text = nullptr;
  std::size_t size = 0;
  // The stream allocates and grows the buffer itself. The pointer and size are valid after a flush
  // or close, so they are read after fclose, and the buffer is freed by hand.
  FILE* log = open_memstream(&text, &size);
  std::string token;
  {
    accountserver::ServerOptions options;
    options.config = accountserver::ServiceConfig::Parse(accounttest::kConfig);
    options.dataFolder = folder / "data";
    options.certificateFile = folder / "service.pem";
    options.log = log;
    // Built directly rather than through ReferenceService, so that the test can hand in its own
    // log stream.
    accountserver::AccountServer server(std::move(options));
    server.Start();
    SignedClient client(server.Port(), (folder / "service.pem").string(), accounttest::kGameId,
                        accounttest::kGameKey);
    ASSERT_EQ(client.SignIn("logged").value("code", 0), 200);
    // Copied now because client.token is overwritten below, and the real token must be searched
    // for too.
    token = client.token;
    // One signed text is sent twice: the first gets 200, the second 4001 as a replay.
    const std::string heartbeat = client.Sign({}, true);
    EXPECT_EQ(client.Post("/api/User/Heartbeat", heartbeat)["code"], 200);
    EXPECT_EQ(client.Post("/api/User/Heartbeat", heartbeat)["code"], 4001);
    client.token = "wrong-token-value";
    EXPECT_EQ(client.Post("/api/User/Heartbeat", client.Sign({}, true))["code"], 4005);
    SignedClient wrongKey(server.Port(), (folder / "service.pem").string(), accounttest::kGameId, "badkey12");
    EXPECT_EQ(wrongKey.SignIn("x")["code"], 4003);
    // The server writes to the log stream, so it is stopped and destroyed before the stream is
    // closed.
    server.Stop();
  }
  std::fclose(log);
  const std::string logged(text, size);
  std::free(text);
  // Finding both codes proves that the refusals were logged; an empty log would pass the search
  // for secrets below.
  EXPECT_NE(logged.find("4005"), std::string::npos) << logged;
  EXPECT_NE(logged.find("4001"), std::string::npos) << logged;
  for (const std::string& secret :
       {std::string(accounttest::kGameKey), std::string("badkey12"), token, std::string("wrong-token-value")})
    EXPECT_EQ(logged.find(secret), std::string::npos) << logged;
}

}  // namespace
