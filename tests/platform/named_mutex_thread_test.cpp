/*
 * Checks that equal names share one recursive mutex, and that a thread handle survives a timed
 * wait, repeated joins and being dropped by its own thread. Atomic flags hold the workers in a
 * loop until the test lets them go.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "platform/named_mutex.h"
#include "platform/thread.h"
#include "tests/support/wait_until.h"

namespace {

TEST(NamedMutexTest, OneMutexPerNameSharedByItsHandles) {
  auto first = platform::CreateNamedMutex("Download_File");
  auto second = platform::CreateNamedMutex("Download_File");
  auto other = platform::CreateNamedMutex("Other");
  EXPECT_EQ(first.get(), second.get());
  EXPECT_NE(first.get(), other.get());
  // Recursive for its owner; a dropped handle leaves the others working.
  first->lock();
  first->lock();
  first->unlock();
  first->unlock();
  first.reset();
  EXPECT_TRUE(second->try_lock());
  second->unlock();
}

TEST(ThreadTest, TimedWaitThenJoin) {
  std::atomic<bool> release{false};
  auto thread = platform::Thread::Start([&] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  ASSERT_TRUE(thread);
  // The worker cannot leave its loop before release is set, so this wait has to run out.
  EXPECT_FALSE(thread->WaitFor(30));
  release = true;
  EXPECT_TRUE(thread->WaitFor(5000));
  thread->Join();
  thread->Join();  // a second join is harmless
  auto next = platform::Thread::Start([] {});
  EXPECT_GT(next->Id(), thread->Id());
}

TEST(ThreadTest, LastHandleDroppedOnItsOwnThread) {
  std::shared_ptr<platform::Thread> handle;
  std::atomic<bool> go{false};
  std::atomic<bool> done{false};
  // The worker gets the handle's address because a copied shared_ptr would keep a second
  // reference, and reset() would then destroy nothing.
  auto* slot = &handle;
  handle = platform::Thread::Start([slot, &go, &done] {
    while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    slot->reset();  // destroys the handle here: it must detach, not wait for itself
    done = true;
  });
  // Set only after the assignment to handle is complete, so the worker never resets it while it is
  // being written.
  go = true;
  testsupport::WaitUntil([&] { return done.load(); });
  EXPECT_TRUE(done);
}

}  // namespace
