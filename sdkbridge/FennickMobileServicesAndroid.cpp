/*
 * Forwards each backend request to a static method of one Java class and returns without a result.
 * Every request goes through PluginClass(), which on first use looks up the Java class and has
 * InitManager make sure a receiver exists, then hands out the same handle from there on. That
 * order matters because the Java side answers later with a message to the receiver's object. The
 * handle is the only state the requests share.
 */
#include "sdkbridge/FennickMobileServicesAndroid.h"

#include <string>
#include <utility>

#include "engine/core/ProcessState.h"
#include "engine/java/JavaObject.h"

namespace {

using engine::java::JavaClass;

// The class-wide handle, bound by the set-up and kept for the life of the process.
struct Handles {
  bool ready = false;
  JavaClass PluginClass;
};

// The function-local static is built on first call, so the handle can be used safely even while
// other files' static objects are still being initialised.
Handles& State() {
  static Handles handles;
  return handles;
}

// The static set-up; a failing step leaves nothing bound, so the next request tries again.
const JavaClass& PluginClass() {
  Handles& state = State();
  if (state.ready) return state.PluginClass;
  Handles next;
  // The lookup comes before InitManager, so a lookup that throws leaves no receiver object behind.
  // Both steps fill the local copy, and the shared state stays unready until both have returned.
  next.PluginClass = JavaClass::Find("com.velmora.api.ApiManager");
  FennickMobileServicesBase::InitManager();
  next.ready = true;
  state = std::move(next);
  return state.PluginClass;
}

const engine::ProcessState::Holder holder{"FennickMobileServicesAndroid", engine::ProcessState::Stage::System,
                                          &FennickMobileServicesAndroid::ResetForTests};

}  // namespace

FennickMobileServicesAndroid::FennickMobileServicesAndroid() { PluginClass(); }

// Overwrites the handle in place, so a reference obtained earlier from PluginClass() then refers
// to an unbound class.
void FennickMobileServicesAndroid::ResetForTests() { State() = Handles(); }

void FennickMobileServicesAndroid::_configSync(const std::string& appVer, std::int32_t lastVer) {
  PluginClass().CallStatic("configSync", appVer, lastVer);
}
void FennickMobileServicesAndroid::_channelPayGetAppVersion(std::int32_t channel) {
  PluginClass().CallStatic("channelPayGetAppVersion", std::to_string(channel));
}
void FennickMobileServicesAndroid::_userLogin(const std::string& id, std::int32_t type,
                                              const std::string& name, const std::string& icon) {
  PluginClass().CallStatic("userLogin", id, type, name, icon);
}
void FennickMobileServicesAndroid::_userSync(const std::string& archive, std::int32_t archiveVersion) {
  PluginClass().CallStatic("userSync", archive, archiveVersion);
}
void FennickMobileServicesAndroid::_userHeartbeat() { PluginClass().CallStatic("userHeartbeat"); }
void FennickMobileServicesAndroid::_userUploadScore(std::int32_t score, const std::string& info,
                                                    const std::string& rankingid) {
  PluginClass().CallStatic("userUploadScore", score, info, rankingid);
}
void FennickMobileServicesAndroid::_userGetUserRank(const std::string& rankingid) {
  PluginClass().CallStatic("userGetUserRank", rankingid);
}
void FennickMobileServicesAndroid::_getActivitiesWithChannel(const std::string& channel,
                                                             const std::string& language) {
  PluginClass().CallStatic("getActivitiesWithChannel", channel, language);
}
void FennickMobileServicesAndroid::_getGameAnoncementsWithChannel(const std::string& channel,
                                                                  const std::string& version,
                                                                  const std::string& language) {
  // The Java name has no "get", unlike this method's; Java names are case-sensitive, so the
  // spelling must stay exactly as it is.
  PluginClass().CallStatic("gameAnoncementsWithChannel", channel, version, language);
}
void FennickMobileServicesAndroid::_Serverinfo() { PluginClass().CallStatic("Serverinfo"); }
void FennickMobileServicesAndroid::_FeedBackSubmit(const std::string& msg, const std::string& connect,
                                                   const std::string& docInfo) {
  PluginClass().CallStatic("feedbackSubmit", msg, connect, docInfo);
}
void FennickMobileServicesAndroid::_GameInfoUpload(const std::optional<LabelDictionary>& lable) {
  // Fetching the class first means the set-up has finished before any JSON is built; if it throws,
  // LabelJson never runs.
  const JavaClass& plugin = PluginClass();
  plugin.CallStatic("gameInfoUpload", LabelJson(lable));
}
