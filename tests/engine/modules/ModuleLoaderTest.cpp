// Game modules from the bytes of signed catalog assets: registration, trust, and clear refusals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/catalog/Digest.h"
#include "engine/core/ComponentTypes.h"
#include "engine/core/Scenes.h"
#include "engine/modules/ModuleLoader.h"
#include "tests/engine/modules/ModuleTestSupport.h"

namespace {

using engine::LogType;
using engine::modules::LoadModule;
using moduletest::ModuleBytes;

// Loads native game modules from text assets and checks when the loader accepts them, what it
// registers and how it words a refusal. MakeContent builds a catalog with bundles, LoadOne fetches
// an asset through it, and LoadModule compares the asset with the catalog before it maps the
// bytes. ModuleBytes gives numbered variants of a test module, some broken on purpose. The tests
// share process-wide registries of modules, component types and scenes, so loading a second copy
// needs a reset in between.
class ModuleLoaderTest : public moduletest::ModuleTest {};

TEST_F(ModuleLoaderTest, AModuleOfASignedBundleRegistersItsComponentTypesAndScenes) {
  // The second entry goes into a separate remote bundle, RemoteDlls, so both ways for bytes to
  // arrive are covered by one test.
  MakeContent({{"Local.dll", ModuleBytes(1)}, {"Remote.dll", ModuleBytes(2), true, "RemoteDlls"}});
  engine::testing::ConsoleCapture console;
  auto loaded = LoadModule(*LoadOne("Local.dll"));
  ASSERT_TRUE(loaded) << loaded.Error();
  EXPECT_EQ(loaded.Value(), "TestModule 1.0.0");
  EXPECT_EQ(engine::modules::LoadedModules(), (std::vector<std::string>{"TestModule 1.0.0"}));
  EXPECT_TRUE(engine::ComponentTypes::IsRegistered("testmodule.Greeter"));
  EXPECT_NE(engine::ComponentTypes::Create("testmodule.Greeter"), nullptr);

  // Stops here if the scene is missing, since the next line loads it by name.
  ASSERT_TRUE(engine::Scenes::IsRegistered("ModuleScene"));
  engine::Scenes::Load("ModuleScene");
  // The scene's object and its start message are looked for only after a frame has run.
  engine::Engine::Step();
  EXPECT_NE(engine::FindObject("Greeter"), nullptr);
  EXPECT_EQ(console.Count(LogType::Log, "Greeter 1 started on Greeter"), 1u);

  // A remote bundle's module, from the download cache.
  engine::modules::ResetForTests();
  // Needed because both variants call themselves TestModule 1.0.0: without the two resets the
  // second load would be refused as a duplicate.
  engine::testing::ResetEngineCore();
  auto remote = LoadOne("Remote.dll", "RemoteDlls");
  auto second = LoadModule(*remote);
  ASSERT_TRUE(second) << second.Error();
  EXPECT_EQ(second.Value(), "TestModule 1.0.0");
}

TEST_F(ModuleLoaderTest, BytesTheSignedCatalogDoesNotVouchForNeverRun) {
  engine::testing::ConsoleCapture console;
  engine::TextAsset loose{"Local.dll", ModuleBytes(1)};
  // Comes before MakeContent on purpose: with no catalog there is nothing to check the bytes
  // against, and the load must fail rather than let them through.
  auto early = LoadModule(loose);
  ASSERT_FALSE(early);
  EXPECT_NE(early.Error().find("not initialised"), std::string::npos) << early.Error();

  MakeContent({{"Local.dll", ModuleBytes(1)}, {"Remote.dll", ModuleBytes(1), true, "RemoteDlls"}});
  struct Case {
    const char* name;
    engine::TextAsset asset;
    const char* error;
  };
  // Each case must give both the general refusal and its own reason, so a refusal for another
  // cause does not pass. The name is looked up first and then the bytes are compared, which is why
  // empty bytes under a known name count as different.
  for (const Case& c :
       {Case{"a name the catalog lacks", {"Other.dll", ModuleBytes(1)}, "holds no text asset"},
        Case{"other bytes under a catalog name", {"Local.dll", ModuleBytes(2)}, "bytes differ"},
        Case{"bytes of the bundle's neighbour", {"Local.dll", ""}, "bytes differ"}}) {
    SCOPED_TRACE(c.name);
    auto refused = LoadModule(c.asset);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.Error().find("did not come through the signed content catalog"), std::string::npos);
    EXPECT_NE(refused.Error().find(c.error), std::string::npos) << refused.Error();
  }

  // A downloaded bundle altered in the cache after it was checked: its asset no longer passes.
  auto remote = LoadOne("Remote.dll", "RemoteDlls");
  for (const auto& file : std::filesystem::directory_iterator(DataFolder() / "catalog" / "bundles")) {
    std::fstream f(file.path(), std::ios::in | std::ios::out | std::ios::binary);
    // Overwrites the last byte in place, so the file keeps its length and only its content gives
    // the change away.
    f.seekp(-1, std::ios::end);
    f.put('\x55');
  }
  // The asset was fetched before the file changed, so this refusal comes from checking the cached
  // bundle again at load time, not from trusting the earlier check.
  auto tampered = LoadModule(*remote);
  ASSERT_FALSE(tampered);
  EXPECT_NE(tampered.Error().find("does not match the signed catalog"), std::string::npos)
      << tampered.Error();

  EXPECT_EQ(console.Count(LogType::Log, "mapped"), 0u);  // not a byte of them was run
  EXPECT_TRUE(engine::modules::LoadedModules().empty());
}

TEST_F(ModuleLoaderTest, AModuleLoadedTwiceIsRefusedTheSecondTime) {
  MakeContent({{"First.dll", ModuleBytes(1)}, {"Same.dll", ModuleBytes(1)}, {"Rebuilt.dll", ModuleBytes(2)}});
  ASSERT_TRUE(LoadModule(*LoadOne("First.dll")));
  // Created after the first load, so the count below does not include what that load wrote.
  engine::testing::ConsoleCapture console;

  // Another asset name with the same bytes: the loader recognises a module by its content,
  // whatever the asset is called.
  auto again = LoadModule(*LoadOne("Same.dll"));
  ASSERT_FALSE(again);
  EXPECT_NE(again.Error().find("already loaded as TestModule 1.0.0"), std::string::npos) << again.Error();
  EXPECT_EQ(console.Count(LogType::Log, "mapped"), 0u);  // known bytes are not mapped again

  // Different bytes get past the content check, but the module gives the same name and version as
  // the loaded one and is refused for that.
  auto rebuilt = LoadModule(*LoadOne("Rebuilt.dll"));
  ASSERT_FALSE(rebuilt);
  EXPECT_NE(rebuilt.Error().find("a module named TestModule 1.0.0 is already loaded"), std::string::npos)
      << rebuilt.Error();
  EXPECT_EQ(engine::modules::LoadedModules().size(), 1u);
  // The scene is still the first build's.
  engine::Scenes::Load("ModuleScene");
  engine::Engine::Step();
  // The number in the text is the build's own, so it shows which library's code ran for the scene.
  EXPECT_EQ(console.Count(LogType::Log, "Greeter 1 started"), 1u);
  EXPECT_EQ(console.Count(LogType::Log, "Greeter 2 started"), 0u);
}

// The descriptor of the memory file that holds the loaded module of that asset, or -1.
int MemoryFileOf(const std::string& assetName) {
  // Linux lists each open descriptor of the process here as a link named by its number.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    // A descriptor may be closed while the folder is being read; with an error code such an entry
    // is skipped, where the other overload would throw.
    auto target = std::filesystem::read_symlink(entry.path(), ec).string();
    // The link of a memory file reads like "/memfd:Sealed.dll (deleted)". The space after the name
    // keeps a longer name with the same beginning from matching.
    if (!ec && target.rfind("/memfd:" + assetName + " ", 0) == 0) return std::stoi(entry.path().filename());
  }
  return -1;
}

TEST_F(ModuleLoaderTest, TheCodeOfALoadedModuleCannotBeChangedThroughItsMemoryFile) {
  const std::string bytes = ModuleBytes(1);
  MakeContent({{"Sealed.dll", bytes}});
  ASSERT_TRUE(LoadModule(*LoadOne("Sealed.dll")));
  int fd = MemoryFileOf("Sealed.dll");
  ASSERT_GE(fd, 0);
  // Compares the full set, so a missing seal fails the test. Write, grow and shrink protect the
  // content, and the last one keeps the set itself from changing.
  EXPECT_EQ(fcntl(fd, F_GET_SEALS), F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL);

  // What another process of this user could do: open the file by its /proc path and write.
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  // Opening by path makes a new writable descriptor, and that must succeed: seals belong to the
  // file, not to a descriptor, so the refusals below come from them and not from a read-only open.
  int writer = open(path.c_str(), O_RDWR);
  ASSERT_GE(writer, 0) << std::strerror(errno);
  EXPECT_EQ(pwrite(writer, "\xcc\xcc\xcc\xcc", 4, 4096), -1);
  EXPECT_EQ(errno, EPERM);
  // One call would shorten the file and the next would lengthen it, since separate seals cover the
  // two directions.
  EXPECT_EQ(ftruncate(writer, 16), -1);
  EXPECT_EQ(ftruncate(writer, static_cast<off_t>(bytes.size()) + 4096), -1);
  // A shared writable mapping would change the file without a write call, so the write seal has to
  // refuse it as well.
  EXPECT_EQ(mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, writer, 0), MAP_FAILED);
  // Adding even an empty set fails once the set is sealed.
  EXPECT_EQ(fcntl(writer, F_ADD_SEALS, 0), -1);  // and the seals stay as they are
  close(writer);

  // Reads the content back after all attempts, so a change that slipped past the return values
  // would still show.
  EXPECT_EQ(moduletest::ReadFile(path), bytes);
}

TEST_F(ModuleLoaderTest, BrokenModulesFailWithAClearErrorAndRegisterNothing) {
  std::string whole = ModuleBytes(1);
  MakeContent({{"Garbage.dll", "MZ this is not a library at all, but it is long enough for a header......"},
               {"Cut.dll", whole.substr(0, 1024)},
               {"NoEntry.dll", ModuleBytes(3)},
               {"Throws.dll", ModuleBytes(4)},
               {"Conflicted.dll", ModuleBytes(5)},
               {"OldApi.dll", ModuleBytes(6)},
               {"Unbound.dll", ModuleBytes(7)},
               {"Empty.dll", ""}});
  // Takes the scene name first, so that Conflicted.dll runs into it when its own registrations are
  // made.
  engine::Scenes::Register("Taken", [] {});
  // In this order on purpose: a module whose entry point ran stays mapped, and the ones after it
  // must still be themselves (a reused memory-file path once handed back the earlier library).
  struct Case {
    const char* asset;
    const char* error;
  };
  // The cases fail at successive stages: the file format, the exported entry point, the entry
  // point's run, its registrations, the API number and the symbols. Cut.dll keeps its first 1024
  // bytes, enough for an ELF header, and so is reported as cut off and not as a foreign format.
  for (const Case& c :
       {Case{"Garbage.dll", "not a loadable code module: not an ELF file"},
        Case{"Empty.dll", "not an ELF file"}, Case{"Cut.dll", "cut off"},
        Case{"NoEntry.dll", "exports no wrenfel_module_api"},
        Case{"Throws.dll", "its entry point failed: the module's set-up broke"},
        Case{"Conflicted.dll", "nothing of it is registered: the scene Taken is already registered"},
        Case{"OldApi.dll", "built for module API 0, this player runs 1"},
        Case{"Unbound.dll", "cannot be loaded: Unbound.dll: undefined symbol"}}) {
    SCOPED_TRACE(c.asset);
    auto result = LoadModule(*LoadOne(c.asset));
    ASSERT_FALSE(result);
    // rfind with position 0 matches only at the start, so the message has to open with the asset's
    // name.
    EXPECT_EQ(result.Error().rfind(std::string("Module ") + c.asset + ": ", 0), 0u) << result.Error();
    EXPECT_NE(result.Error().find(c.error), std::string::npos) << result.Error();
  }
  // A refused module must not leave a part of itself behind: after the scene conflict no component
  // type may stay registered either.
  EXPECT_FALSE(engine::ComponentTypes::IsRegistered("testmodule.Bystander"));
  EXPECT_TRUE(engine::modules::LoadedModules().empty());
}

}  // namespace
