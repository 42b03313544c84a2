#pragma once
// The shared task host: an otherwise empty persistent component on which any part of the system
// starts detached tasks, so that they outlive whoever started them and survive scene loads.
//
//   CoroutineRunner::Instance()->StartTask(DownloadPackage(...));
#include "Utility/SingletonBehaviour.h"

namespace Wrenfel {

class CoroutineRunner : public SingletonBehaviour<CoroutineRunner> {
 public:
  // Stops every task running on the runner, whoever started it.
  void Reset();
};

}  // namespace Wrenfel
