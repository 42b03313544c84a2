/*
 * Runs the account calls of one shared service object: login, feedback data and the feedback page.
 * Init has to supply the host component and the game's id and key before a request can go out.
 * Each call builds its members and passes them to PostJson, which signs them, starts the transfer
 * on the host and answers with code 1 and the reply body, or 2 and a message. A successful login
 * stores the user and token ids, which later feedback calls and the user message key draw on.
 */
#include "accountservice/SdkVelmoraServices.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "accountservice/AccountBuildSettings.h"
#include "accountservice/AccountProtocol.h"
#include "accountservice/AccountRequest.h"
#include "accountservice/VelmoraServices.h"
#include "engine/core/Application.h"
#include "engine/core/Browser.h"
#include "engine/core/Console.h"
#include "engine/core/Object.h"
#include "engine/core/ProcessState.h"
#include "engine/java/JavaObject.h"
#include "engine/java/Player.h"

namespace Sdk {

namespace {

const std::string IUserLogin = "/api/User/Login";
const std::string IFeedbackAddExtraData = "/api/Feedback/AddExtraData";

void Call(const VelmoraServices::Callback& callback, int code, const std::string& text) {
  if (callback) callback(code, text);
}

std::optional<std::string> TextMember(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return std::nullopt;
  auto found = object.find(name);
  if (found == object.end()) return std::nullopt;
  if (found->is_string()) return found->get<std::string>();
  // An id sent as a number is accepted as its JSON text: 1024 gives "1024". Booleans, null and
  // nested values count as missing.
  if (found->is_number()) return found->dump();
  return std::nullopt;
}

// One UTF-8 character from text at i (advancing i); a broken sequence gives U+FFFD for its first byte.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  int length = lead < 0x80           ? 1
               : (lead >> 5) == 0x6  ? 2
               : (lead >> 4) == 0xE  ? 3
               : (lead >> 3) == 0x1E ? 4
                                     : 0;
  if (length == 1) return text[i++];
  if (length == 0 || i + length > text.size()) {
    ++i;
    return 0xFFFD;
  }
  // Keeps the payload bits of the lead byte; for three bytes the mask is 0x0F. E4 B8 AD starts as
  // 4, becomes 0x138 and ends as U+4E2D.
  char32_t cp = lead & (0xFF >> (length + 1));
  for (int k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses code points written in more bytes than they need, such as C0 80 for 0, as well as
  // surrogates and values beyond Unicode. Only one byte is skipped, so reading resumes at the very
  // next one.
  if (cp < kMin[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += length;
  return cp;
}

void AppendUnit(std::string& out, unsigned unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  // Four hex digits, highest first, in lower case, unlike the escapes that AccountRequest writes.
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

void AppendFeedbackString(std::string& out, std::string_view text) {
  out += '"';
  // The loop has no step of its own: NextCodePoint moves i forward by at least one byte each time.
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = NextCodePoint(text, i);
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Only printable ASCII is written as it is. 0x7F and everything above it are escaped, so
        // the output is pure ASCII.
        if (cp >= 0x20 && cp <= 0x7E) {
          out += static_cast<char>(cp);
        } else if (cp >= 0x10000) {
          AppendUnit(out, 0xD800 + ((cp - 0x10000) >> 10));
          AppendUnit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
          AppendUnit(out, static_cast<unsigned>(cp));
        }
    }
  }
  out += '"';
}

void Reset() { VelmoraServices::ResetForTesting(std::string(AccountBuildSettings::kServiceBase)); }

const engine::ProcessState::Holder holder{"Sdk::VelmoraServices", engine::ProcessState::Stage::System,
                                          &Reset};

}  // namespace

VelmoraServices::VelmoraServices() : apiUrl(AccountBuildSettings::kServiceBase) {}

VelmoraServices& VelmoraServices::Instance() {
  static VelmoraServices instance;
  return instance;
}

void VelmoraServices::Init(engine::Component* behaviour, const std::string& gameId_,
                           const std::string& gameKey_, const std::optional<std::string>& apiBase) {
  // While a host is held, a further Init changes nothing, not even the id, key or address.
  if (!_holder.IsNull()) return;
  _holder = behaviour;
  gameId = gameId_;
  gameKey = gameKey_;
  if (apiBase) apiUrl = *apiBase;
}

bool VelmoraServices::HasHost() const {
  engine::Component* host = _holder.Get();
  return host != nullptr && host->GetObject().ActiveInHierarchy();
}

void VelmoraServices::PostJson(const std::string& path, AccountRequest request, Callback completion) {
  // Thrown directly to the caller before anything is signed or sent; the completion is not called
  // in this case.
  if (!HasHost() || !gameId || !gameKey)
    throw std::logic_error("Sdk.VelmoraServices: no live host for the request tasks (Init has not run)");
  AccountProtocol::AddEnvelope(request, *gameId, AccountProtocol::UnixSecondsTruncated());
  // Has to follow the envelope, because the signature covers the members present at this point.
  request.AddText("sign", AccountProtocol::GetSign(request, *gameKey));
  std::string url = apiUrl + path;
  std::string body = request.ToJson();
  // Holds its own copies of url and body, since it runs after PostJson has returned.
  auto finished = [url, body, completion = std::move(completion)](const engine::HttpResponse& response) {
    std::string message = AccountProtocol::CheckError(response);
    if (message.empty()) return Call(completion, 1, response.body);
    engine::Console::Error("PostJson:Url=" + url + ",data=" + body);
    Call(completion, 2, message);
  };
  // The -1 leaves the HTTP client's default time-out in place.
  _holder->StartTask(AccountProtocol::HttpPostHelper(url, body, std::move(finished), -1));
}

void VelmoraServices::Login(const std::string& id, std::int32_t type, const std::string& name,
                            const std::string& icon, Callback action) {
  AccountRequest request;
  request.AddText("markid", id).AddNumber("type", type).AddText("name", name).AddText("icon", icon);
  // The callback captures this, so the service object must still exist when the reply arrives.
  PostJson(
      IUserLogin, std::move(request), [this, action = std::move(action)](int code, const std::string& text) {
        if (code != 1) return Call(action, 2, text);
        // Parses without exceptions. A broken body gives a discarded value that is not an object,
        // so data stays null and the login ends as a failure below.
        nlohmann::json reply = nlohmann::json::parse(text, nullptr, false);
        const nlohmann::json* data = reply.is_object() && reply.contains("data") ? &reply["data"] : nullptr;
        std::optional<std::string> token = data ? TextMember(*data, "tokenid") : std::nullopt;
        std::optional<std::string> user = data ? TextMember(*data, "userid") : std::nullopt;
        // Both ids are required before either is stored, so a partial reply leaves the ids of an
        // earlier login untouched.
        if (!token || !user) {
          engine::Console::Error(std::string("Sdk.VelmoraServices.Login: ") +
                                 ::VelmoraServices::kLoginWithoutIds);
          return Call(action, 2, ::VelmoraServices::kLoginWithoutIds);
        }
        tokenid = std::move(*token);
        userid = std::move(*user);
        // Called after both ids are stored, so the action can already use the user message key.
        Call(action, 1, userid);
      });
}

void VelmoraServices::FeedbackAddExtraData(const std::string& contact, Callback action) {
  AccountRequest request;
  // Before a login userid is empty, and the empty text is sent.
  request.AddText("content", contact).AddText("clientuserid", userid);
  PostJson(IFeedbackAddExtraData, std::move(request),
           [action = std::move(action)](int code, const std::string& text) {
             Call(action, code == 1 ? 1 : 2, text);
           });
}

std::string VelmoraServices::FeedbackPageUrl(const std::string& language) const {
  return apiUrl + "/pages/feedbackserve/feedbackserve.html?gameid=" + gameId.value_or("") +
         "&clientuserid=" + userid + "&appver=" + engine::Application::Version() +
         "&device=Android&lang=" + language;
}

void VelmoraServices::ShowFeedbackHtml(const std::optional<FeedbackLabel>& lable) {
  // The page below opens without waiting for this answer, which is only logged. Without a live
  // host, though, the call throws and the page does not open.
  FeedbackAddExtraData(FeedbackJson(lable), [](int code, const std::string& text) {
    engine::Console::Log("反馈追加参数结果:" + std::to_string(code) + " , " + text);
  });
  if (engine::Application::GetPlatform() == engine::Platform::Android) {
    using engine::java::JavaClass;
    std::string language = JavaClass::Find("java.util.Locale")
                               .CallStatic<engine::java::JavaObject>("getDefault")
                               .Call<std::string>("getLanguage");
    JavaClass::Find("com.zvk.component.WebViewActivity")
        .CallStatic("openHtml", engine::java::Player::CurrentActivity(), FeedbackPageUrl(language), nullptr);
    return;
  }
  // Outside Android the system locale is not asked and the language is fixed.
  if (auto opened = engine::Browser::OpenUrl(FeedbackPageUrl("CN")); !opened)
    engine::Console::Error("ShowFeedbackHtml: " + opened.Error());
}

std::string VelmoraServices::FeedbackJson(const std::optional<FeedbackLabel>& lable) {
  // No label at all gives the JSON text null, while an empty one gives {}. A key without a value
  // is written as {"k":null}.
  if (!lable) return "null";
  std::string out = "{";
  for (std::size_t i = 0; i < lable->size(); ++i) {
    if (i != 0) out += ',';
    const auto& [key, value] = (*lable)[i];
    AppendFeedbackString(out, key);
    out += ':';
    if (value)
      AppendFeedbackString(out, *value);
    else
      out += "null";
  }
  out += '}';
  return out;
}

std::string VelmoraServices::EncrpytParam(const std::vector<std::string>* paramList) const {
  return AccountProtocol::EncrpytParam(paramList);
}

std::string VelmoraServices::GetDescryptKey() const {
  // Before a login the token is empty, so UserKey throws std::out_of_range. This happens before
  // DecryptDES runs, so its fallback of returning the text does not apply.
  return AccountProtocol::UserKey(tokenid, gameKey.value_or(""));
}

std::string VelmoraServices::GetGetDecryptDESWithoutToken(const std::string& text) const {
  // Without Init the key counts as empty and KeyWithoutToken throws.
  return DecryptDES(text, AccountProtocol::KeyWithoutToken(gameKey.value_or("")));
}

std::string VelmoraServices::GetDecryptDESDecodeMsg(const std::string& text) const {
  return DecryptDES(text, GetDescryptKey());
}

std::string VelmoraServices::MD5Hash(const std::string& text) { return AccountProtocol::MD5Hash(text); }

std::string VelmoraServices::DecryptDES(const std::string& text, const std::string& key) {
  return AccountProtocol::DecryptDES(text, key);
}

void VelmoraServices::ResetForTesting(std::string apiUrl) {
  VelmoraServices& s = Instance();
  s.apiUrl = std::move(apiUrl);
  s.gameId.reset();
  s.gameKey.reset();
  s.userid.clear();
  s.tokenid.clear();
  // Letting go of the host makes the next Init take effect again.
  s._holder.Reset();
}

}  // namespace Sdk
