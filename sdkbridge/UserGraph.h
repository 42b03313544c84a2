#pragma once
// A plain record for the game modules; nothing in the system creates or reads one.
#include <cstdint>
#include <string>

struct UserGraph {
  std::string userID;
  std::int32_t platform = 0;
  std::string nickName;
  std::string imageUrl;
};
