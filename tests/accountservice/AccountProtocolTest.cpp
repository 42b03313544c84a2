// The protocol pieces both clients share: request text, signature, timestamps, nonce, reply check,
// decryption and message keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <stdexcept>

#include "accountservice/AccountProtocol.h"
#include "accountservice/AccountRequest.h"
#include "engine/core/TestSupport.h"
#include "engine/crypto/DesCbc.h"
#include "tools/accountserver/AccountServer.h"

namespace {

using Sdk::AccountProtocol;
using Sdk::AccountRequest;

// Sorts with the order used for signing and puts "|" between the items. An empty item stays
// visible: sorted first, it shows as a leading "|".
std::string Joined(std::vector<std::string> items) {
  std::sort(items.begin(), items.end(), AccountProtocol::OrdinalLess);
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "|" : "") + items[i];
  return out;
}

// In UTF-16, U+1F600 begins with the unit D83D, which lies between D7FF and E000. In UTF-8 it
// begins with F0, above the EE and EF of the other two, so comparing bytes would put it last and
// give a different signature.
TEST(AccountProtocolTest, SortsByUtf16CodeUnits) {
  // The comparison goes character by character, not by numeric value, so "10" comes before "9",
  // and capitals come before small letters.
  EXPECT_EQ(Joined({"b", "B", "", "10", "9"}), "|10|9|B|b");
  // U+1F600 (a surrogate pair) sorts before U+E000 and U+FFFD, after U+D7FF; bytes would say otherwise.
  EXPECT_EQ(Joined({"\uFFFD", "\U0001F600", "\uE000", "\uD7FF"}), "\uD7FF|\U0001F600|\uE000|\uFFFD");
  EXPECT_EQ(Joined({"ab", "a", "abc"}), "a|ab|abc");
}

TEST(AccountProtocolTest, SignsTheSortedValuesJoinedWithAmpersands) {
  // The values are sorted first, so b, a, c is hashed as "a&b&c". Empty values sort to the front
  // and keep their ampersand: two of them with x and y give "&&x&y".
  EXPECT_EQ(AccountProtocol::EncrpytParam({"b", "a", "c"}), AccountProtocol::MD5Hash("a&b&c"));
  EXPECT_EQ(AccountProtocol::EncrpytParam({"x", "", "y"}), AccountProtocol::MD5Hash("&x&y"));
  EXPECT_EQ(AccountProtocol::EncrpytParam({"x", "", "", "y"}), AccountProtocol::MD5Hash("&&x&y"));
  // The digest is written as capital hexadecimal. Since signatures are compared as text, the case
  // of the letters matters.
  EXPECT_EQ(AccountProtocol::MD5Hash("abc"), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(AccountProtocol::MD5Hash(""), "D41D8CD98F00B204E9800998ECF8427E");
  try {
    // A missing list is an error that names the parameter, which keeps it apart from a list that
    // is merely empty.
    AccountProtocol::EncrpytParam(nullptr);
    ADD_FAILURE() << "no list must throw";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("paramList"), std::string::npos) << e.what();
  }
}

TEST(AccountProtocolTest, TheSignatureTakesValuesOnlyAndAgreesWithTheService) {
  AccountRequest a, b;
  // The two requests have different field names but the same values in the same order, so their
  // signatures must be equal.
  a.AddText("markid", "abc").AddNumber("type", 2).AddText("name", "");
  b.AddText("other", "abc").AddNumber("count", 2).AddText("x", "");
  EXPECT_EQ(AccountProtocol::GetSign(a, "key12345"), AccountProtocol::GetSign(b, "key12345"));
  EXPECT_NE(AccountProtocol::GetSign(a, "key12345"), AccountProtocol::GetSign(a, "key12346"));
  const std::vector<std::string> values = {"\U0001F600", "\uE000", "-7", "名字", "", "B", "b"};
  // The key is signed as one more value and sorted among the rest: here "k" lands after "b" and
  // before the Chinese text. The service's function takes the key separately and must reach the
  // same result. The two non-ASCII symbols make sure that both sides sort by UTF-16 units.
  auto withKey = values;
  withKey.push_back("k");
  EXPECT_EQ(AccountProtocol::EncrpytParam(withKey), accountserver::ServiceSignature(values, "k"));
}

TEST(AccountProtocolTest, WritesCompactJsonWithTheRequestsEscaping) {
  AccountRequest request;
  // Covers the short escapes, control characters without one, and the characters that pass
  // unchanged: 0x7F, the slash and é.
  request.AddText("a", "q\"b\\s\b\t\n\f\r\x01\x1f\x7f/é")
      .AddNumber("n", -42)
      .AddNumber("z", 0)
      .AddText("e", "");
  EXPECT_EQ(request.ToJson(), R"({"a":"q\"b\\s\b\t\n\f\r\u0001\u001F)"
                              "\x7f/é"
                              R"(","n":-42,"z":0,"e":""})");
  // Values() returns the text before escaping and numbers in decimal, so the signature does not
  // depend on how the JSON is escaped.
  EXPECT_EQ(request.Values(), (std::vector<std::string>{"q\"b\\s\b\t\n\f\r\x01\x1f\x7f/é", "-42", "0", ""}));
  AccountRequest withToken;
  withToken.AddText("userid", "u").AddText("token", "secret-token").AddText("gameid", "g");
  // The named field is left out completely, name and value, so the token does not reach the log
  // while the rest stays readable.
  EXPECT_EQ(withToken.ToLoggedJson("token"), R"({"userid":"u","gameid":"g"})");
}

class ClockTest : public engine::testing::EngineTest {
 protected:
  // Fixes the protocol's clock at the given microseconds since 1970, so both timestamp functions
  // read the same instant.
  static void At(std::int64_t micros) {
    AccountProtocol::SetClockForTesting(
        [micros] { return std::chrono::system_clock::time_point(std::chrono::microseconds(micros)); });
  }
};

TEST_F(ClockTest, EditorTimestampsRoundHalfToEvenFacadeTimestampsTruncate) {
  struct Case {
    std::int64_t micros;
    std::int32_t rounded;
    std::int64_t truncated;
  };
  // A half goes to the even second: .5 after 1700000000 stays there, .5 after 1700000001 goes up
  // to 1700000002, and .5 after 1700000002 stays. One microsecond more than a half goes up to
  // 1700000003. Truncation just drops the fraction, so the two can differ by one second.
  const Case cases[] = {
      {1700000000500000, 1700000000, 1700000000}, {1700000001500000, 1700000002, 1700000001},
      {1700000002500000, 1700000002, 1700000002}, {1700000002500001, 1700000003, 1700000002},
      {1700000002499999, 1700000002, 1700000002}, {1700000003999999, 1700000004, 1700000003},
  };
  for (const auto& c : cases) {
    At(c.micros);
    EXPECT_EQ(AccountProtocol::UnixSecondsRounded(), c.rounded) << c.micros;
    EXPECT_EQ(AccountProtocol::UnixSecondsTruncated(), c.truncated) << c.micros;
  }
}

TEST_F(ClockTest, TheNonceIsUnpaddedAndFreshEveryTime) {
  int next = 7;
  // The source reads next by reference, so assigning next below changes the following nonce
  // without setting the source again.
  AccountProtocol::SetNonceSourceForTesting([&] { return next; });
  EXPECT_EQ(AccountProtocol::NewNonce(), "7");
  next = 0;
  EXPECT_EQ(AccountProtocol::NewNonce(), "0");
  next = 99999999;
  EXPECT_EQ(AccountProtocol::NewNonce(), "99999999");
  // An empty function brings back the built-in source. The lambda set above refers to a local
  // variable and must not be called after this test ends.
  AccountProtocol::SetNonceSourceForTesting({});
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string nonce = AccountProtocol::NewNonce();
    ASSERT_LE(nonce.size(), 8u);
    // No padding means that a leading zero is allowed for the number 0 alone.
    ASSERT_TRUE(nonce == "0" || nonce[0] != '0') << nonce;
    seen.insert(nonce);
  }
  // Random numbers may repeat now and then, so the bound leaves room for a few duplicates among
  // the 200 while still catching a stuck source.
  EXPECT_GT(seen.size(), 190u);
}

// A transfer that succeeded with status 200 and no error text, so that CheckError goes on to judge
// the body.
engine::HttpResponse Ok(std::string body) { return {true, 200, "", std::move(body)}; }

TEST(AccountProtocolReplyTest, MapsEveryCodeOfTheTable) {
  engine::testing::ConsoleCapture console;
  struct Case {
    std::string body;
    std::string message;
    std::string logged;  // the error line, or empty for none
  };
  // An empty message means success. The code may be an integer or digits in a string, as in the
  // 4003 row, but 200.5 and 99999999999, which does not fit in 32 bits, count as no integer code.
  // An empty body is read as code 0 and ends up as unknown, while a body that is not a JSON object
  // has a message of its own.
  const Case cases[] = {
      {R"({"code":200})", "", ""},
      {R"({"code":2000,"data":"x"})", "", ""},
      {R"({"code":2100})", "", ""},
      {R"({"code":2200})", "", ""},
      {R"({"code":4001})", "错误的随机数", "CheckErrcode : code = 4001, Msg = 错误的随机数"},
      {R"({"code":4002})", "错误的时间", "CheckErrcode : code = 4002, Msg = 错误的时间"},
      {R"({"code":"4003"})", "错误的签名", "CheckErrcode : code = 4003, Msg = 错误的签名"},
      {R"({"code":4004})", "错误的游戏", "CheckErrcode : code = 4004, Msg = 错误的游戏"},
      {R"({"code":4005})", "错误的授权", "CheckErrcode : code = 4005, Msg = 错误的授权"},
      {R"({"code":4006})", "错误的订单", "CheckErrcode : code = 4006, Msg = 错误的订单"},
      {R"({"code":4007})", "错误的标识", "CheckErrcode : code = 4007, Msg = 错误的标识"},
      {R"({"code":4008})", "用户登录异常", "CheckErrcode : code = 4008, Msg = 用户登录异常"},
      {R"({"code":4009})", "服务器维护中", "CheckErrcode : code = 4009, Msg = 服务器维护中"},
      {R"({"code":4010})", "其他", "CheckErrcode : code = 4010, Msg = 其他"},
      // A code of -1 is an unknown code, not a success.
      {R"({"code":-1})", "其他", "CheckErrcode : code = -1, Msg = 其他"},
      {"", "其他", "CheckErrcode : code = 0, Msg = 其他"},
      {"<html>busy</html>", "回复不是JSON对象", "Msg = 回复不是JSON对象"},
      {"[200]", "回复不是JSON对象", "Msg = 回复不是JSON对象"},
      {R"({"data":"x"})", "回复没有整数code", "Msg = 回复没有整数code"},
      {R"({"code":"two hundred"})", "回复没有整数code", "Msg = 回复没有整数code"},
      {R"({"code":200.5})", "回复没有整数code", "Msg = 回复没有整数code"},
      {R"({"code":99999999999})", "回复没有整数code", "Msg = 回复没有整数code"},
  };
  for (const auto& c : cases) {
    // The capture is shared by all rows, so it is emptied first; the counts below then belong to
    // this row.
    console.Clear();
    EXPECT_EQ(AccountProtocol::CheckError(Ok(c.body)), c.message) << c.body;
    EXPECT_EQ(console.Count(engine::LogType::Error), c.logged.empty() ? 0u : 1u) << c.body;
    if (!c.logged.empty()) {
      EXPECT_EQ(console.Count(engine::LogType::Error, c.logged), 1u) << c.body;
    }
  }
}

TEST(AccountProtocolReplyTest, AnHttpFailureGivesTheClientsErrorWithoutLookingAtTheBody) {
  engine::testing::ConsoleCapture console;
  // The body claims success on purpose. The failed transfer must win, with the client's error as
  // the message and -1 as the logged code.
  engine::HttpResponse failed{false, 503, "HTTP/1.1 503 Service Unavailable", R"({"code":200})"};
  EXPECT_EQ(AccountProtocol::CheckError(failed), "HTTP/1.1 503 Service Unavailable");
  EXPECT_EQ(console.Count(engine::LogType::Error,
                          "CheckErrcode : code = -1, Msg = HTTP/1.1 503 Service Unavailable"),
            1u);
}

// These are the eight bytes of one DES block. None of them is zero, so building the string from a
// literal keeps them all.
const std::string kIv = "\x12\x34\x56\x78\x90\xAB\xCD\xEF";

TEST(AccountProtocolDataTest, DecryptsWhatTheServiceEncryptedAndHandsBackWhatItCannot) {
  ASSERT_EQ(AccountProtocol::InitVector(), kIv);
  auto cipher = engine::DesCbcEncrypt("{\"Archive\":\"存档\"}", "abcd0123", kIv);
  ASSERT_TRUE(cipher) << cipher.Error();
  const std::string text = engine::Base64Encode(cipher.Value());
  EXPECT_EQ(AccountProtocol::DecryptDES(text, "abcd0123"), "{\"Archive\":\"存档\"}");
  // Made apart by "openssl enc -des-cbc -K 6162636430313233 -iv 1234567890ABCDEF -base64".
  EXPECT_EQ(
      AccountProtocol::DecryptDES("iOc0FpiiRJ0tiVP8r4qGqKCTSXhpFLe9r+X0cvz9u7WWFozbkczxlQ==", "abcd0123"),
      R"({"Archiveversion":3,"Archive":"saved"})");

  engine::testing::ConsoleCapture console;
  struct Case {
    std::string text;
    std::string key;
  };
  // Dropping the first character leaves a length that is not a multiple of four. "abcd0124"
  // differs from the right key in more than the lowest bit of a byte, which DES ignores;
  // "abcd0122" would decrypt normally. "short" has five bytes instead of eight, the empty text has
  // no block, and the last one is valid base64 for three bytes, less than a block.
  const Case failures[] = {
      {"not base64!", "abcd0123"},
      {text.substr(1), "abcd0123"},
      {text, "abcd0124"},
      {text, "short"},
      {"", "abcd0123"},
      {"QUJD", "abcd0123"},
  };
  for (const auto& c : failures) {
    console.Clear();
    // The caller gets its own text back on failure, so the error line is the one sign that
    // decryption did not happen.
    EXPECT_EQ(AccountProtocol::DecryptDES(c.text, c.key), c.text) << c.text << " / " << c.key;
    EXPECT_EQ(console.Count(engine::LogType::Error, "DES解密字符串错误 : "), 1u) << c.text << " / " << c.key;
  }
}

TEST(AccountProtocolDataTest, BuildsBothMessageKeys) {
  // The short key is the first eight characters. The user key drops the token's dashes,
  // "a-b-c9d1e2" to "abc9d1e2", and joins its first four characters to the first four of the game
  // key, "abc9" and "0123". Either way the result has the eight bytes DES needs.
  EXPECT_EQ(AccountProtocol::KeyWithoutToken("0123456789abcdef"), "01234567");
  EXPECT_EQ(AccountProtocol::UserKey("a-b-c9d1e2", "0123456789abcdef"), "abc90123");
  EXPECT_THROW(AccountProtocol::KeyWithoutToken("0123456"), std::out_of_range);
  // Without dashes only "abc" is left, one character short of the four required. Throwing here
  // avoids a key of the wrong length.
  EXPECT_THROW(AccountProtocol::UserKey("a-b-c", "0123456789abcdef"), std::out_of_range);
  EXPECT_THROW(AccountProtocol::UserKey("", "0123456789abcdef"), std::out_of_range);
  EXPECT_THROW(AccountProtocol::UserKey("abcd", "012"), std::out_of_range);
}

TEST(AccountProtocolDataTest, Base64IsStrict) {
  EXPECT_EQ(engine::Base64Encode("ab"), "YWI=");
  EXPECT_EQ(engine::Base64Decode("YWI=").Value(), "ab");
  EXPECT_EQ(engine::Base64Decode("YQ==").Value(), "a");
  EXPECT_EQ(engine::Base64Decode("").Value(), "");
  // In order: padding missing, padding in the middle, a blank, a line break, too much padding, and
  // a character outside the alphabet. Skipping such characters would let damaged data reach the
  // decryption.
  for (const char* bad : {"YWI", "Y=I=", "YW I", "YW\nI", "A===", "YWI*"})
    EXPECT_FALSE(engine::Base64Decode(bad)) << bad;
}

}  // namespace
