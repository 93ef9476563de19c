// One setup per user at a time: an exclusive lock on a file in the user's runtime folder, held
// for as long as the lock object (the setup keeps it until the process ends; the system lets it
// go when the process is gone, however it ended).
#pragma once

#include <string>

namespace platform {

class InstanceLock {
 public:
  enum class State {
    Held,         // this object holds the lock
    Busy,         // another holder has it
    Unavailable,  // no private folder or file for it
  };

  // Tries once, without waiting.
  explicit InstanceLock(const std::string& path);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  State state() const { return state_; }

 private:
  int fd_ = -1;
  State state_ = State::Unavailable;
};

// "pelmor-setup.lock" in $XDG_RUNTIME_DIR when that is a folder of this user's that no one else
// may write, else in the folder "pelmor-setup" of the user's configuration folder (made 0700).
// Empty when neither is usable.
std::string SetupLockPath();

}  // namespace platform
