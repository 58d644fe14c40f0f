#include "platform/log_text.h"

#include <gtest/gtest.h>

namespace tlvx {
namespace {

TEST(LogTextTest, AnIdIsShownAsAPlainWordOrEscaped) {
    EXPECT_TRUE(IsPlainWord("my-site_2.0"));
    for (const char* id : {"", "my site", "a;b", "$(x)", "`x`", "a|b", "-\n", "\xd0\xb6"})
        EXPECT_FALSE(IsPlainWord(id)) << id;

    EXPECT_EQ("my-site_2.0", LogId("my-site_2.0"));
    EXPECT_EQ("with\\x20space\\x3brm\\x20-rf", LogId("with space;rm -rf"));
    EXPECT_EQ("\\x24\\x28x\\x29\\x60\\x22\\x27\\x5c\\x0a", LogId("$(x)`\"'\\\n"));
    // UTF-8 letters as they are; a C1 control, a direction mark, a line
    // separator, a stray or short sequence and Windows-1251 bytes escaped.
    EXPECT_EQ("\xd0\xb6\xe2\x82\xac", LogId("\xd0\xb6\xe2\x82\xac"));
    EXPECT_EQ("\\xc2\\x9b\\xe2\\x80\\xae\\xe2\\x80\\xa8\\x80\\xd0", LogId("\xc2\x9b\xe2\x80\xae\xe2\x80\xa8\x80\xd0"));
    EXPECT_EQ("\\xc6\\xe5", LogId("\xc6\xe5"));

    // The cut keeps 40 bytes at most and never splits a character or an
    // escape.
    EXPECT_EQ(std::string(40, 'a') + "...[cut, 41 bytes]", LogId(std::string(41, 'a')));
    EXPECT_EQ(std::string(39, 'a') + "...[cut, 41 bytes]", LogId(std::string(39, 'a') + "\xd0\xb6"));
    EXPECT_EQ(std::string(38, 'a') + "\xd0\xb6", LogId(std::string(38, 'a') + "\xd0\xb6"));
    EXPECT_EQ(std::string(37, 'a') + "...[cut, 38 bytes]", LogId(std::string(37, 'a') + " "));
}

}  // namespace
}  // namespace tlvx
