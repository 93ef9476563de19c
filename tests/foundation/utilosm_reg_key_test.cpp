/*
 * Checks the registry key wrapper by writing values and keys below HKEY_CURRENT_USER and reading
 * them back through the same or a second object. Sizes go both ways: the caller passes the room in
 * its buffer and gets back the size of the data, so the variable has to be set again before the
 * next query. Some values are stored through platform::reg directly, to get data that the
 * wrapper's own setters would terminate.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/libutilosm/reg_key.h"
#include "platform/host_profile.h"
#include "platform/win_error.h"
#include "tests/support/temp_home.h"

namespace {

using libutilosm::CMyRegKey;
namespace reg = platform::reg;

// Members are destroyed in reverse order, so key_ goes before home_. A failed assertion in SetUp
// keeps the test body from running without a key.
class UtilosmRegKeyTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(key_.Create(HKEY_CURRENT_USER, "Software\\Lib"), 0); }

  testsupport::TempHome home_;
  CMyRegKey key_;
};

TEST_F(UtilosmRegKeyTest, TypedReadsFlagMismatches) {
  ASSERT_EQ(key_.SetString("text", "abc"), ERROR_SUCCESS);
  ASSERT_EQ(key_.SetDword("number", 42), ERROR_SUCCESS);
  ASSERT_EQ(key_.SetMultiString("multi", {"a", "b"}), ERROR_SUCCESS);
  int number = 0;
  EXPECT_EQ(key_.QueryDword("number", number), ERROR_SUCCESS);
  EXPECT_EQ(number, 42);
  EXPECT_FALSE(key_.typeMismatch());
  EXPECT_EQ(key_.QueryDword("text", number), -1);  // 4 bytes "abc\0", but not a DWORD
  EXPECT_TRUE(key_.typeMismatch());
  // The output is filled in spite of the -1: the bytes 61 62 63 00 read as a little-endian number.
  // Callers must look at the result or at typeMismatch before they use it.
  EXPECT_EQ(number, 0x00636261);
  ASSERT_EQ(key_.SetBinary("none", nullptr, 0), ERROR_SUCCESS);  // a value of no bytes
  EXPECT_EQ(key_.QueryDword("none", number), -1);
  EXPECT_EQ(number, 0);

  char buffer[8];
  std::uint32_t size = sizeof buffer;
  // A multi-string passes as a string. Its size is 5: "a" and "b" with a zero each, and one more
  // zero to end the list.
  EXPECT_EQ(key_.QueryString("multi", buffer, size), ERROR_SUCCESS);
  EXPECT_EQ(size, 5u);
  size = sizeof buffer;
  EXPECT_EQ(key_.QueryString("number", buffer, size), -1);
  // Two bytes can't hold "abc" and its terminator. The call fails and reports the 4 bytes needed,
  // so the caller can retry with enough room.
  size = 2;
  EXPECT_EQ(key_.QueryString("text", buffer, size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  // A null buffer of size 0 asks for the size alone and counts as success, not as too little room.
  size = 0;
  EXPECT_EQ(key_.QueryValue("text", nullptr, size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  // A text stored without its terminator is read back terminated.
  ASSERT_EQ(reg::SetValue(key_.GetHandle(), "bare", REG_SZ, "xyz", 3), 0u);
  size = sizeof buffer;
  EXPECT_EQ(key_.QueryString("bare", buffer, size), ERROR_SUCCESS);
  EXPECT_STREQ(buffer, "xyz");
}

TEST_F(UtilosmRegKeyTest, MultiStrings) {
  ASSERT_EQ(key_.SetMultiString("m", {"a", "b"}), ERROR_SUCCESS);
  std::uint32_t size = 0;
  ASSERT_EQ(key_.QueryValue("m", nullptr, size), ERROR_SUCCESS);
  EXPECT_EQ(size, 5u);
  std::vector<std::string> texts = {"old"};
  ASSERT_EQ(key_.QueryMultiString("m", texts), ERROR_SUCCESS);
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(key_.IsMultiString("m"));
  // An empty list is refused.
  EXPECT_EQ(key_.SetMultiString("m", {}), -1);
  ASSERT_EQ(key_.SetString("s", "x"), ERROR_SUCCESS);
  EXPECT_FALSE(key_.IsMultiString("s"));
  // A value of the wrong type and a missing value both give -1, and the list keeps the texts from
  // the earlier read.
  EXPECT_EQ(key_.QueryMultiString("s", texts), -1);
  EXPECT_EQ(key_.QueryMultiString("none", texts), -1);
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b"}));
  // Data without a final zero yields only the texts that end in one.
  ASSERT_EQ(reg::SetValue(key_.GetHandle(), "raw", REG_MULTI_SZ, "a\0bc", 4), 0u);
  ASSERT_EQ(key_.QueryMultiString("raw", texts), ERROR_SUCCESS);
  EXPECT_TRUE(texts.empty());
}

TEST_F(UtilosmRegKeyTest, OpenKeepsTheHeldKeyOnFailure) {
  ASSERT_EQ(key_.SetString("here", "1"), ERROR_SUCCESS);
  EXPECT_EQ(key_.Open(HKEY_CURRENT_USER, "Software\\Nope"), ERROR_FILE_NOT_FOUND);
  // The failed Open has not let go of the old key: "here" can still be read through it.
  EXPECT_TRUE(key_.ValueReadable("here"));
  // The two sizes mark the limit from both sides: a value of 10000 bytes counts as readable, one
  // of 10001 doesn't, although both are stored without error.
  ASSERT_EQ(key_.SetBinary("big", std::string(10001, 'b').data(), 10001), ERROR_SUCCESS);
  ASSERT_EQ(key_.SetBinary("fits", std::string(10000, 'b').data(), 10000), ERROR_SUCCESS);
  EXPECT_FALSE(key_.ValueReadable("big"));
  EXPECT_TRUE(key_.ValueReadable("fits"));
  EXPECT_FALSE(key_.ValueReadable("none"));
  EXPECT_EQ(key_.Close(), ERROR_SUCCESS);
  // Closing a key that is already closed succeeds too, and reads after it fail quietly.
  EXPECT_EQ(key_.Close(), ERROR_SUCCESS);
  EXPECT_FALSE(key_.ValueReadable("here"));
}

TEST_F(UtilosmRegKeyTest, DefaultStrings) {
  // The missing keys on the way are created by this call. The lookup after it is in lower case,
  // since key names ignore case.
  ASSERT_EQ(key_.SetDefaultString("Sub\\Deeper", "value"), ERROR_SUCCESS);
  EXPECT_TRUE(key_.KeyExists("sub\\deeper"));
  EXPECT_FALSE(key_.KeyExists("sub\\other"));
  char buffer[16];
  std::uint32_t size = sizeof buffer;
  ASSERT_EQ(key_.QueryDefaultString("Sub\\Deeper", buffer, size), ERROR_SUCCESS);
  EXPECT_STREQ(buffer, "value");
  // The length 5 leaves out the terminator, yet the text has to come back terminated.
  ASSERT_EQ(key_.SetDefaultString("Sub\\Deeper", "other", 5), ERROR_SUCCESS);
  size = sizeof buffer;
  ASSERT_EQ(key_.QueryDefaultString("Sub\\Deeper", buffer, size), ERROR_SUCCESS);
  EXPECT_STREQ(buffer, "other");
  EXPECT_EQ(key_.QueryDefaultString("Sub\\Missing", buffer, size), ERROR_FILE_NOT_FOUND);
}

TEST_F(UtilosmRegKeyTest, DeleteAndCopyTrees) {
  CMyRegKey tree;
  // One object builds the whole tree: each Create or Open makes it hold another key. It ends on
  // "Tree", the root for the copies below.
  ASSERT_EQ(tree.Create(key_.GetHandle(), "Tree\\A\\A1"), 0);
  ASSERT_EQ(tree.SetString("leaf", "1"), 0);
  ASSERT_EQ(tree.Create(key_.GetHandle(), "Tree\\B"), 0);
  ASSERT_EQ(tree.SetDword("n", 2), 0);
  ASSERT_EQ(tree.Open(key_.GetHandle(), "Tree"), 0);
  ASSERT_EQ(tree.SetBinary("top", "\x01", 1), 0);

  // The copy is checked at three depths, by "leaf" in A\\A1, "n" in B and "top" in the root,
  // because values directly in the root are easily missed when only subkeys are walked.
  ASSERT_EQ(tree.CopyTreeTo(HKEY_CURRENT_USER, "Software\\Copy"), ERROR_SUCCESS);
  CMyRegKey copy;
  ASSERT_EQ(copy.Open(HKEY_CURRENT_USER, "Software\\Copy\\A\\A1"), 0);
  char buffer[8];
  std::uint32_t size = sizeof buffer;
  EXPECT_EQ(copy.QueryString("leaf", buffer, size), 0);
  ASSERT_EQ(copy.Open(HKEY_CURRENT_USER, "Software\\Copy\\B"), 0);
  int n = 0;
  EXPECT_EQ(copy.QueryDword("n", n), 0);
  EXPECT_EQ(n, 2);
  ASSERT_EQ(copy.Open(HKEY_CURRENT_USER, "Software\\Copy"), 0);
  size = sizeof buffer;
  EXPECT_EQ(copy.QueryValue("top", buffer, size), 0);
  EXPECT_EQ(size, 1u);

  // A copy into its own subtree ends instead of recursing for ever.
  EXPECT_EQ(tree.CopyTreeTo(tree.GetHandle(), "Inner"), ERROR_SUCCESS);
  // The copy holds the keys that were there before, but not the new "Inner" itself.
  EXPECT_TRUE(tree.KeyExists("Inner\\A\\A1"));
  EXPECT_FALSE(tree.KeyExists("Inner\\Inner"));

  // DeleteSubKey refuses a key that still has subkeys; DeleteTree removes them with it. A second
  // DeleteTree finds nothing and says so.
  EXPECT_EQ(key_.DeleteSubKey("Tree"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(key_.DeleteTree("Tree"), ERROR_SUCCESS);
  EXPECT_FALSE(key_.KeyExists("Tree"));
  EXPECT_EQ(key_.DeleteTree("Tree"), ERROR_FILE_NOT_FOUND);
  // An object that has never opened a key reports an invalid handle instead of copying.
  CMyRegKey none;
  EXPECT_EQ(none.CopyTreeTo(HKEY_CURRENT_USER, "Software\\X"), ERROR_INVALID_HANDLE);
}

TEST_F(UtilosmRegKeyTest, EnumerationAndClassText) {
  CMyRegKey child;
  ASSERT_EQ(child.Create(key_.GetHandle(), "Zeta"), 0);
  ASSERT_EQ(key_.SetString("name", "v"), 0);
  char name[256];
  ASSERT_EQ(key_.EnumKey(0, name), 0);
  EXPECT_STREQ(name, "Zeta");
  // Enumeration counts from 0, and this result marks its regular end, here after the single
  // subkey.
  EXPECT_EQ(key_.EnumKey(1, name), static_cast<long>(ERROR_NO_MORE_ITEMS));
  libutilosm::RegValueInfo value;
  ASSERT_EQ(key_.EnumValue(0, value), 0);
  EXPECT_STREQ(value.name, "name");
  // The length counts the terminator: "v" and a zero.
  EXPECT_EQ(value.dataLength, 2u);
  libutilosm::RegKeyInfo info;
  ASSERT_EQ(key_.QueryInfo(info), 0);
  EXPECT_EQ(info.subKeys, 1u);
  EXPECT_EQ(info.values, 1u);
  EXPECT_EQ(key_.DeleteValue("name"), 0);
  EXPECT_EQ(key_.DeleteValue("name"), static_cast<long>(ERROR_FILE_NOT_FOUND));

  // Both calls are made on the class, without an open key.
  CMyRegKey::SetClassText("class");
  EXPECT_EQ(CMyRegKey::GetClassText(), "class");
}

}  // namespace
