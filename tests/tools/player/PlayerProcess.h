#pragma once
// The player program run to its end with its output kept in files, for tests of what it prints.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Files.h"

extern char** environ;

namespace playertest {

struct PlayerRun {
  int exitCode = -1;  // -1: it did not exit by itself
  std::string out;
  std::string err;
};

// Runs WRENFEL_PLAYER with args and, added to the test's environment, the NAME=value words of
// extraEnv; its standard output and error go to files in folder.
inline PlayerRun RunPlayerCapturing(std::vector<std::string> args, const std::filesystem::path& folder,
                                    std::vector<std::string> extraEnv = {}) {
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  for (auto& word : extraEnv) env.push_back(word.data());
  env.push_back(nullptr);
  std::string program = WRENFEL_PLAYER;
  std::vector<char*> argv{program.data()};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string outFile = (folder / "player.out").string();
  const std::string errFile = (folder / "player.err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  PlayerRun run;
  pid_t pid = 0;
  const bool spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!spawned) return run;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.out = engine::ReadFileText(outFile);
  run.err = engine::ReadFileText(errFile);
  return run;
}

}  // namespace playertest
