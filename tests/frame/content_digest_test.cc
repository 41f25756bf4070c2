/*
 * Checks SHA-256 over whole strings against fixed digests, then uses that one-call form as the
 * yardstick for the digest fed in pieces, and last checks which strings pass as a digest's text.
 */
#include "frame/content_digest.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvar {
namespace {

TEST(ContentDigest, GivesTheStandardSha256) {
  struct {
    std::string bytes;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) EXPECT_EQ(digest_of(c.bytes), c.digest) << c.bytes.size();
}

TEST(ContentDigest, APrefixTakenOnTheWayIsThePrefixsOwnDigestAndTheWholeGoesOn) {
  const std::string bytes = std::string(100, 'x') + "a tail of other bytes";
  content_digest digest;
  digest.add(std::string_view(bytes).substr(0, 40));
  digest.add(std::string_view(bytes).substr(40, 60));
  // Asking for the text midway must not finish the running state, or the bytes added below would
  // give a wrong digest for the whole.
  EXPECT_EQ(digest.text(), digest_of(bytes.substr(0, 100)));
  EXPECT_EQ(digest.length(), 100u);
  digest.add(std::string_view(bytes).substr(100));
  EXPECT_EQ(digest.text(), digest_of(bytes));
}

TEST(ContentDigest, OnlySixtyFourLowerCaseHexDigitsAreADigestsText) {
  EXPECT_TRUE(is_digest_text(digest_of("x")));
  EXPECT_FALSE(is_digest_text(std::string(63, 'a')));
  // The length is right here, so it is the upper case alone that fails.
  EXPECT_FALSE(is_digest_text(std::string(64, 'A')));
  EXPECT_FALSE(is_digest_text(std::string(63, 'a') + "g"));
}

}  // namespace
}  // namespace tolvar
