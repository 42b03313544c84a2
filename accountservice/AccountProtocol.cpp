/*
 * Signs, sends and checks account service requests and decrypts the data in their replies. A
 * request first gets its envelope, then its values and the game key are sorted, joined and hashed
 * into the signature, which the caller adds last. The transport task posts the finished body and
 * hands the response to a callback, where CheckError turns it into a message that is empty on
 * success. The replaceable nonce and clock sources and the count of live requests are shared by
 * the whole process.
 */
#include "accountservice/AccountProtocol.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <stdexcept>

#include "accountservice/AccountBuildSettings.h"
#include "engine/core/BoundedJson.h"
#include "engine/core/Console.h"
#include "engine/core/ProcessState.h"
#include "engine/crypto/DesCbc.h"
#include "engine/crypto/Digest.h"
#include "engine/crypto/Hex.h"
#include "engine/http/HttpAwait.h"
#include "engine/http/HttpRequest.h"

namespace Sdk {

namespace {

// Guards nonceSource and the generator inside NewNonce. clockSource is read and written without
// it.
std::mutex randomMutex;
std::function<int()> nonceSource;
std::function<std::chrono::system_clock::time_point()> clockSource;
std::atomic<int> liveRequests{0};

// The test sources of nonces and time go back to the real ones.
void ResetSources() {
  {
    std::lock_guard lock(randomMutex);
    nonceSource = nullptr;
  }
  clockSource = nullptr;
}
const engine::ProcessState::Holder holder{"Sdk::AccountProtocol", engine::ProcessState::Stage::System,
                                          &ResetSources};

std::chrono::system_clock::time_point Now() {
  return clockSource ? clockSource() : std::chrono::system_clock::now();
}

// UTF-8 bytes in an order under which comparing texts byte by byte gives the order of their UTF-16
// code units: the lead bytes of characters outside the Basic Multilingual Plane (F0 and up) move
// below those of U+E000..U+FFFF (EE, EF). Everywhere else byte order is already code point order,
// which is UTF-16 order; a malformed text still gets one fixed place.
constexpr std::array<unsigned char, 256> kUtf16Rank = [] {
  // The table is a permutation, so different bytes never get equal ranks. EE and EF become FE and
  // FF, while F0 becomes EE. U+1F600 (lead byte F0) therefore sorts before U+E000 (lead byte EE),
  // just as its surrogate D83D comes before E000.
  std::array<unsigned char, 256> rank{};
  for (int b = 0; b < 256; ++b)
    rank[b] = static_cast<unsigned char>(b <= 0xED ? b : b >= 0xF0 ? b - 2 : b + 0x10);
  return rank;
}();

// The integer value of "code": a JSON integer, or a string holding a decimal integer.
std::optional<int> CodeOf(const nlohmann::json& code) {
  if (code.is_number_integer()) {
    // The JSON library keeps non-negative parsed integers as unsigned. Reading one above 2^63-1 as
    // signed would wrap round, so the two kinds have their ranges checked separately.
    if (code.is_number_unsigned()) {
      auto v = code.get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
      return static_cast<int>(v);
    }
    auto v = code.get<std::int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(v);
  }
  if (!code.is_string()) return std::nullopt;
  std::string_view text = code.get_ref<const std::string&>();
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  // from_chars takes a leading "-" but no "+".
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The parse has to use up the whole text: "200" passes, "200x" and "2.0" do not. A number
  // outside the int range fails through the error value.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string MessageForCode(int code) {
  switch (code) {
    case 200:
    case 2000:
    case 2100:
    case 2200:
      return {};
    case 4001:
      return "错误的随机数";
    case 4002:
      return "错误的时间";
    case 4003:
      return "错误的签名";
    case 4004:
      return "错误的游戏";
    case 4005:
      return "错误的授权";
    case 4006:
      return "错误的订单";
    case 4007:
      return "错误的标识";
    case 4008:
      return "用户登录异常";
    case 4009:
      return "服务器维护中";
    default:
      return std::string(AccountProtocol::kOther);
  }
}

// The build checks that the setting is 16 hexadecimal digits.
std::string IvFromHex(std::string_view hex) {
  auto bytes = engine::crypto::FromHex(hex);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Keeps the count of live requests in step with the request it owns.
struct CountedRequest {
  std::unique_ptr<engine::HttpRequest> request;
  explicit CountedRequest(std::unique_ptr<engine::HttpRequest> r) : request(std::move(r)) { ++liveRequests; }
  ~CountedRequest() { Release(); }
  CountedRequest(const CountedRequest&) = delete;
  CountedRequest& operator=(const CountedRequest&) = delete;
  // The pointer doubles as the mark that the request still counts. After an explicit Release the
  // destructor finds it null and does not lower the count again.
  void Release() {
    if (request) {
      request.reset();
      --liveRequests;
    }
  }
};

}  // namespace

std::string AccountProtocol::NewNonce() {
  int value;
  {
    std::lock_guard lock(randomMutex);
    if (nonceSource) {
      value = nonceSource();
    } else {
      // Seeded once, at the first draw without a test source, and shared by later calls. Drawing
      // changes the generator's state, so it has to happen under the lock.
      static std::mt19937 random{std::random_device{}()};
      value = std::uniform_int_distribution<int>(0, 99999999)(random);
    }
  }
  return std::to_string(value);
}

void AccountProtocol::AddEnvelope(AccountRequest& request, const std::string& gameId,
                                  std::int64_t timestamp) {
  // The signature sorts the values, so this order shows in the JSON text but does not affect the
  // hash.
  request.AddText("nonce", NewNonce()).AddNumber("timestamp", timestamp).AddText("gameid", gameId);
}

std::int64_t AccountProtocol::UnixSecondsTruncated() {
  using namespace std::chrono;
  return duration_cast<seconds>(Now().time_since_epoch()).count();
}

std::int32_t AccountProtocol::UnixSecondsRounded() {
  using namespace std::chrono;
  const auto ticks = duration_cast<microseconds>(Now().time_since_epoch()).count();
  // Whole seconds and the fraction apart, so the half second stays exact at any date.
  std::int64_t whole = ticks / 1000000;
  std::int64_t fraction = ticks % 1000000;
  // Before 1970 the remainder is negative. Moving it into 0..999999 lets one rounding rule serve
  // both sides: -1.5 s becomes whole -2 and fraction 500000.
  if (fraction < 0) {
    fraction += 1000000;
    --whole;
  }
  // A half goes up only from an odd second: 2.5 stays 2, 3.5 becomes 4, and -1.5 gives -2.
  if (fraction > 500000 || (fraction == 500000 && whole % 2 != 0)) ++whole;
  return static_cast<std::int32_t>(whole);
}

bool AccountProtocol::OrdinalLess(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i])
      return kUtf16Rank[static_cast<unsigned char>(a[i])] < kUtf16Rank[static_cast<unsigned char>(b[i])];
  }
  return a.size() < b.size();  // a prefix sorts first
}

std::string AccountProtocol::MD5Hash(std::string_view text) {
  return engine::crypto::HexUpper(engine::crypto::DigestOf(engine::crypto::DigestKind::Md5, text));
}

namespace {

std::string SignTexts(std::vector<std::string_view>& items) {
  // Reorders the caller's vector in place. The items are only views, so the texts behind them must
  // stay alive until the join below is done.
  std::sort(items.begin(), items.end(),
            [](std::string_view a, std::string_view b) { return AccountProtocol::OrdinalLess(a, b); });
  // Starts with one byte per item for the separators, so the joined text grows without a second
  // allocation.
  std::size_t length = items.size();
  for (auto item : items) length += item.size();
  std::string joined;
  joined.reserve(length);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) joined += '&';
    joined += items[i];
  }
  return AccountProtocol::MD5Hash(joined);
}

}  // namespace

std::string AccountProtocol::EncrpytParam(const std::vector<std::string>* paramList) {
  if (paramList == nullptr) throw std::invalid_argument("EncrpytParam: paramList is missing");
  std::vector<std::string_view> items(paramList->begin(), paramList->end());
  return SignTexts(items);
}

// Covers the members present at the time of the call, so "sign" itself must be added afterwards.
// Only values enter the signature, not member names.
std::string AccountProtocol::GetSign(const AccountRequest& request, std::string_view gameKey) {
  // The texts are viewed where they are; numbers are written into a buffer of their own.
  const auto& members = request.Members();
  std::vector<std::string_view> items;
  items.reserve(members.size() + 1);
  // A request has a dozen members at most; more get buffers from the heap.
  std::array<std::array<char, 24>, 16> local;
  // Sized once before the loop, because items holds views into these buffers and a later
  // reallocation would leave them dangling.
  std::vector<std::array<char, 24>> more(members.size() > local.size() ? members.size() : 0);
  std::array<char, 24>* digits = more.empty() ? local.data() : more.data();
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (const auto* text = std::get_if<std::string>(&members[i].value)) {
      items.emplace_back(*text);
    } else {
      // The longest value, the lowest int64, takes 20 characters, so 24 always suffice and the
      // error needs no check.
      auto [end, error] = std::to_chars(digits[i].data(), digits[i].data() + digits[i].size(),
                                        std::get<std::int64_t>(members[i].value));
      items.emplace_back(digits[i].data(), static_cast<std::size_t>(end - digits[i].data()));
    }
  }
  // The key is sorted in with the values and does not stay at the end: values "b" and "d" with key
  // "c" are hashed as "b&c&d".
  items.push_back(gameKey);
  return SignTexts(items);
}

std::string AccountProtocol::CheckError(const engine::HttpResponse& response) {
  std::string message;
  int code = 0;
  if (!response.succeeded) {
    message = response.error;
    // -1 appears only in the log line, for a transfer that failed. An empty or unreadable reply is
    // logged with code 0.
    code = -1;
  } else if (response.body.empty()) {
    message = kOther;
  } else {
    auto reply = engine::ReadBoundedJson<nlohmann::json>(response.body).value;
    if (reply.is_discarded() || !reply.is_object()) {
      message = kReplyNotJson;
    } else if (auto found = reply.find("code"); found == reply.end() || !CodeOf(*found)) {
      message = kReplyNoCode;
    } else {
      code = *CodeOf(*found);
      message = MessageForCode(code);
    }
  }
  // An empty message means success to the callers, so a failed transfer without error text must
  // still get one.
  if (!response.succeeded && message.empty()) message = "HTTP request failed";
  if (!message.empty())
    engine::Console::Error("CheckErrcode : code = " + std::to_string(code) + ", Msg = " + message);
  return message;
}

engine::Task<> AccountProtocol::HttpPostHelper(std::string url, std::string body, Finished finished,
                                               int timeoutSeconds) {
  // Lives in the coroutine frame, so its destructor also runs when the task is destroyed while
  // waiting or when finished throws. The parameters are taken by value for the same reason: the
  // task outlives the call that made it.
  CountedRequest held(engine::HttpRequest::Post(std::move(url), std::move(body)));
  held.request->SetHeader("Content-Type", "application/json;charset=utf-8");
  if (timeoutSeconds > 0) held.request->SetTimeout(timeoutSeconds);
  co_await *held.request;
  // Runs before the release, so the request is still held while the callback reads its response.
  if (finished) finished(held.request->Response());
  held.Release();
}

int AccountProtocol::LiveRequestCount() { return liveRequests.load(); }

const std::string& AccountProtocol::InitVector() {
  // Decoded once, at the first use. The language makes this initialisation thread-safe, which
  // decryption on other threads relies on.
  static const std::string iv = IvFromHex(AccountBuildSettings::kDesIvHex);
  return iv;
}

std::string AccountProtocol::DecryptDES(const std::string& text, std::string_view key) {
  auto cipher = engine::Base64Decode(text);
  // A Base64 error is passed on as the outcome's error, so one branch below reports both kinds of
  // failure.
  auto plain = cipher ? engine::DesCbcDecrypt(cipher.Value(), key, InitVector())
                      : engine::Outcome<std::string>::Fail(cipher.Error());
  if (!plain) {
    engine::Console::Error("DES解密字符串错误 : " + plain.Error());
    // The return value alone does not show the failure: the caller gets its own input back, and
    // only the console line tells.
    return text;
  }
  return std::move(plain).Value();
}

std::string AccountProtocol::KeyWithoutToken(std::string_view gameKey) {
  // Counts bytes, not characters. A longer key is simply cut: "abcdefghij" gives "abcdefgh".
  if (gameKey.size() < 8)
    throw std::out_of_range("KeyWithoutToken: the game key has fewer than 8 characters");
  return std::string(gameKey.substr(0, 8));
}

std::string AccountProtocol::UserKey(std::string_view tokenid, std::string_view gameKey) {
  std::string token;
  for (char c : tokenid)
    if (c != '-') token += c;
  if (token.size() < 4)
    throw std::out_of_range("GetDescryptKey: the token id has fewer than 4 characters besides \"-\"");
  if (gameKey.size() < 4) throw std::out_of_range("GetDescryptKey: the game key has fewer than 4 characters");
  // Two halves of four bytes make the eight that DES needs: token "12-34-56" and game key "wxyz99"
  // give "1234wxyz".
  return token.substr(0, 4) + std::string(gameKey.substr(0, 4));
}

void AccountProtocol::SetNonceSourceForTesting(std::function<int()> source) {
  std::lock_guard lock(randomMutex);
  nonceSource = std::move(source);
}

void AccountProtocol::SetClockForTesting(std::function<std::chrono::system_clock::time_point()> clock) {
  clockSource = std::move(clock);
}

}  // namespace Sdk
