// How GetPrivateProfileIntA reads the ryx.config files users write, and the
// one the package ships. The tests run on Wine's reader: the win32 build's
// tests alone (the native build's stand-in reads only what the native tests
// write). The README's and the guides' tables of values are tried through
// the plugin itself, by the guides' tests.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>

#include "host/windows_api.h"
#include "tests/notation.h"
#include "tests/temp_dir.h"

namespace {

const int32_t Default = 999;

struct IniCase {
    const char* name;
    const char* contents;
    int32_t expected;
};

// What the README and the guides tell users, each row known of Windows
// itself: from Microsoft's documentation (the number at the start of the
// value, the default where the key is not found) or from Wine's conformance
// tests of GetPrivateProfileIntA, which pass on Windows too (signs, 32 bits,
// a letter first).
const IniCase promised[] = {
    {"plain", "[general][LF]recvmax=3[LF]", 3},
    {"CR LF lines", "[general][CR][LF]recvmax=5[CR][LF]", 5},
    {"comment lines", "; settings[LF];recvmax=1[LF][general][LF]; recvmax=2[LF]recvmax=10[LF]", 10},
    {"zero", "[general][LF]recvmax=0[LF]", 0},
    {"minus one", "[general][LF]recvmax=-1[LF]", -1},
    {"negative", "[general][LF]recvmax=-5[LF]", -5},
    {"digits then letters", "[general][LF]recvmax=18abc[LF]", 18},
    {"the documentation's example", "[general][LF]recvmax=102abc[LF]", 102},
    {"digits then a space and a word", "[general][LF]recvmax=3 lines[LF]", 3},
    {"a letter among the digits", "[general][LF]recvmax=42A94967297[LF]", 42},
    {"a letter first", "[general][LF]recvmax=B4294967297[LF]", 0},
    {"non-numeric", "[general][LF]recvmax=many[LF]", 0},
    {"2^32 is 0", "[general][LF]recvmax=4294967296[LF]", 0},
    {"2^32 + 1 is 1", "[general][LF]recvmax=4294967297[LF]", 1},
    {"-(2^32 + 1) is -1", "[general][LF]recvmax=-4294967297[LF]", -1},
    {"too large for 32 bits wraps", "[general][LF]recvmax=4294967298[LF]", 2},
    {"largest int", "[general][LF]recvmax=2147483647[LF]", 2147483647},
    {"past largest int", "[general][LF]recvmax=2147483648[LF]", INT32_MIN},
    {"smallest int", "[general][LF]recvmax=-2147483648[LF]", INT32_MIN},
    {"key in another section", "[other][LF]recvmax=3[LF]", Default},
    {"misspelt key", "[general][LF]recvmx=3[LF]", Default},
    {"misspelt section", "[genral][LF]recvmax=3[LF]", Default},
    {"no section", "", Default},
};

void ExpectRead(const IniCase& c) {
    TempDir dir;
    const std::string file = dir.Write("ryx.config", Bytes(c.contents));
    const int32_t got = static_cast<int32_t>(GetPrivateProfileIntA("general", "recvmax", Default, file.c_str()));
    EXPECT_EQ(got, c.expected) << c.name << ": " << c.contents;
}

TEST(PrivateProfileInt, ReadsWhatTheGuidesPromise) {
    for (const IniCase& c : promised) ExpectRead(c);
}

TEST(PrivateProfileInt, MissingFileGivesTheDefault) {
    TempDir dir;
    const std::string file = dir.Path() + "/ryx.config";
    EXPECT_EQ(static_cast<int32_t>(GetPrivateProfileIntA("general", "recvmax", -3, file.c_str())), -3);
}

// The sample ryx.config of the release package: read through the INI reader
// of this build (the real one under Wine), it gives what no file gives; with
// its example line switched on, it gives the example's value. RYX_SAMPLE_CONFIG
// names another copy to check, such as the one unpacked from the ZIP.
TEST(SampleConfig, ChangesNothingUntilItsExampleIsSwitchedOn) {
    const char* named = getenv("RYX_SAMPLE_CONFIG");
    const std::string sample = named ? named : RYX_SAMPLE_CONFIG_PATH;
    std::ifstream file(sample, std::ios::binary);
    ASSERT_TRUE(file) << sample;
    const std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    TempDir dir;
    const std::string missing = dir.Path() + "/ryx.config";
    for (int32_t fallback : {Default, -7}) {
        EXPECT_EQ(static_cast<int32_t>(GetPrivateProfileIntA("general", "recvmax", fallback, sample.c_str())),
                  static_cast<int32_t>(GetPrivateProfileIntA("general", "recvmax", fallback, missing.c_str())));
        EXPECT_EQ(static_cast<int32_t>(GetPrivateProfileIntA("general", "recvmax", fallback, sample.c_str())),
                  fallback);
    }

    const size_t example = contents.find(";recvmax=3");
    ASSERT_NE(example, std::string::npos);
    std::string edited = contents;
    edited.erase(example, 1);
    const std::string switchedOn = dir.Write("edited.config", edited);
    EXPECT_EQ(static_cast<int32_t>(GetPrivateProfileIntA("general", "recvmax", Default, switchedOn.c_str())), 3);
}

}  // namespace
