#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "test_support.h"

namespace quarnel::wine_test {
namespace {

TEST(InstanceGuard, SecondCopySeesTheMutexAndADeadHolderFreesIt) {
  const std::wstring name = L"QuarnelWineTest-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring ready_name = name + L"-ready";
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, ready_name.c_str());
  ASSERT_NE(ready, nullptr);
  HANDLE holder = start_self(L"--hold-lock " + name + L" " + ready_name);
  ASSERT_NE(holder, nullptr);
  ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);
  ASSERT_EQ(wait_exit_code(holder, 0), STILL_ACTIVE) << "holder could not take the lock";

  HANDLE second = start_self(L"--probe-lock " + name);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(wait_exit_code(second, 20000), 1u) << "the second copy did not see the first";
  // What the guard relies on: the system says 183 to a second creator of the name.
  HANDLE direct = CreateMutexW(nullptr, TRUE, name.c_str());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(GetLastError(), 183u);
  if (direct != nullptr) CloseHandle(direct);

  // A copy that dies without releasing anything must not block the next start.
  ASSERT_TRUE(TerminateProcess(holder, 9));
  ASSERT_EQ(WaitForSingleObject(holder, 20000), WAIT_OBJECT_0);
  HANDLE next = start_self(L"--probe-lock " + name);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(wait_exit_code(next, 20000), 0u) << "a dead copy still holds the lock";
  for (HANDLE h : {ready, holder, second, next}) CloseHandle(h);
}

}  // namespace
}  // namespace quarnel::wine_test
