// The product's registration, written to and read from the prefix's real
// registry and checked through the explicit 64-bit view, where the 32-bit
// view's keys lie below WOW6432Node.
#include "system/registration.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/settings.h"
#include "base/product.h"
#include "tests/system/helpers.h"

namespace {

using systest::readValue;
using systest::storedText;
using systest::StoredValue;

// As a 32-bit program names it. With KEY_WOW64_32KEY this path reaches the same key as
// kProductKey32 does through the 64-bit view; with KEY_WOW64_64KEY it names a different key, which
// a correct write leaves absent.
constexpr char kProductKey[] = "Software\\Korvane";
constexpr char kUninstallParent[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvane";
// Where the 32-bit view's keys really are.
constexpr char kProductKey32[] = "Software\\WOW6432Node\\Korvane";
constexpr char kUninstallParent32[] =
    "Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr char kUninstallKey32[] =
    "Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvane";

// Each case starts and ends with neither key in the registry.
class ProductKeys : public ::testing::Test {
 protected:
  // Also before each case, so that keys left by a run that was cut short cannot pass for this
  // one's.
  void SetUp() override { removeKeys(); }
  // GoogleTest runs this even after a failed ASSERT has left the test body early.
  void TearDown() override { removeKeys(); }

  // What an installation into `folder` that the service announced `version`
  // for writes.
  static Result write(const std::string& folder, const std::string& version) {
    return writeProductRegistration({folder, productName, version, productPublisher, productHelpLink, {}, {}, 0});
  }

  // From both views: keys in the 64-bit one would be left by a broken build.
  static void removeKeys() {
    for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
      systest::deleteKey(HKEY_LOCAL_MACHINE, kProductKey, view);
      systest::deleteKey(HKEY_LOCAL_MACHINE, kUninstallKey, view);
    }
  }

  // Spells out WOW6432Node and asks for the 64-bit view, so what is read does not depend on the
  // redirection that the code under test goes through.
  static std::optional<StoredValue> product(const char* name) {
    return readValue(HKEY_LOCAL_MACHINE, kProductKey32, name, KEY_WOW64_64KEY);
  }
  static std::optional<StoredValue> uninstall(const char* name) {
    return readValue(HKEY_LOCAL_MACHINE, kUninstallKey32, name, KEY_WOW64_64KEY);
  }
};

TEST_F(ProductKeys, WritesEveryValueAsTextIntoTheThirtyTwoBitView) {
  const struct {
    const char* folder;
    const char* version;
    std::vector<std::pair<const char*, std::string>> product;
    std::vector<std::pair<const char*, std::string>> uninstall;
  } cases[] = {
      {"C:\\Program Files (x86)",
       "9.3.4",
       {{"InstallDir", "C:\\Program Files (x86)"}, {"Version", "9.3.4"}, {"AllUser", "1"}},
       {{"DisplayName", "Korvane"},
        {"UninstallString", "\"C:\\Program Files (x86)\\Korvane\\unins000.exe\""},
        {"QuietUninstallString", "\"C:\\Program Files (x86)\\Korvane\\unins000.exe\" /S"},
        {"DisplayIcon", "C:\\Program Files (x86)\\Korvane\\Korvane.exe"},
        {"Publisher", "Tenbrook Technology Co., Ltd"},
        {"HelpLink", settings::makerSite},
        {"URLInfoAbout", settings::makerSite},
        {"DisplayVersion", "9.3.4"},
        {"InstallLocation", "C:\\Program Files (x86)\\Korvane"}}},
      // A root keeps its backslash, and the version check may have left the
      // version empty.
      {"D:\\",
       "",
       {{"InstallDir", "D:\\"}, {"Version", ""}, {"AllUser", "1"}},
       {{"DisplayName", "Korvane"},
        {"UninstallString", "\"D:\\\\Korvane\\unins000.exe\""},
        {"DisplayIcon", "D:\\\\Korvane\\Korvane.exe"},
        {"Publisher", "Tenbrook Technology Co., Ltd"},
        {"HelpLink", settings::makerSite},
        {"DisplayVersion", ""},
        {"InstallLocation", "D:\\\\Korvane"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    removeKeys();
    const Result written = write(c.folder, c.version);
    ASSERT_TRUE(written.ok()) << written.text;
    for (const auto& [name, text] : c.product) EXPECT_EQ(product(name), storedText(text)) << name;
    for (const auto& [name, text] : c.uninstall) {
      EXPECT_EQ(uninstall(name), storedText(text)) << name;
    }
    // Nothing in the 64-bit view.
    EXPECT_FALSE(systest::keyExists(HKEY_LOCAL_MACHINE, kProductKey, KEY_WOW64_64KEY));
    EXPECT_FALSE(systest::keyExists(HKEY_LOCAL_MACHINE, kUninstallKey, KEY_WOW64_64KEY));

    std::string folder;
    std::string version = "untouched";
    EXPECT_EQ(readProductRegistration(folder, version), 0);
    EXPECT_EQ(folder, c.folder);
    EXPECT_EQ(version, c.version);
  }
}

TEST_F(ProductKeys, WritesWhatAppsAndFeaturesShowsAndDeploymentToolsRead) {
  const auto number = [](DWORD value) {
    return StoredValue{REG_DWORD, std::string(reinterpret_cast<const char*>(&value), sizeof value)};
  };
  const ProductRegistration registration{"E:\\Apps", productName,    "9.3.4", productPublisher,
                                         productHelpLink, {},        "20270102", 6215};
  ASSERT_TRUE(writeProductRegistration(registration).ok());
  EXPECT_EQ(uninstall("InstallDate"), storedText("20270102"));
  EXPECT_EQ(uninstall("EstimatedSize"), number(6215));
  EXPECT_EQ(uninstall("NoModify"), number(1));
  EXPECT_EQ(uninstall("NoRepair"), number(1));
  // Not known: not written, nor any value left by an earlier one.
  removeKeys();
  ASSERT_TRUE(write("E:\\Apps", "9.3.4").ok());
  EXPECT_EQ(uninstall("InstallDate"), std::nullopt);
  EXPECT_EQ(uninstall("EstimatedSize"), std::nullopt);
  EXPECT_EQ(uninstall("NoModify"), number(1));
}

TEST_F(ProductKeys, AFolderOutsideTheCodePageIsRecordedAsItself) {
  // The bytes are U+65E5, U+672C, a space, U+00E9, "t" and U+00E9, the same characters that the
  // wide literal at the end of this test spells out.
  const std::string folder = "C:\\\xE6\x97\xA5\xE6\x9C\xAC \xC3\xA9t\xC3\xA9";  // UTF-8
  ASSERT_TRUE(write(folder, "9.3.0").ok());
  std::string read, version;
  ASSERT_EQ(readProductRegistration(read, version), 0);
  // The round trip alone proves little: a writer and a reader that shared the same wrong encoding
  // would agree as well. Hence the second look through the wide API.
  EXPECT_EQ(read, folder);
  // As Windows' own readers see it: UTF-16.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvane",
                          0, KEY_READ | KEY_WOW64_64KEY, &key),
            ERROR_SUCCESS);
  const ScopedKey closed(key);
  wchar_t data[256] = {};
  // One wchar_t is held back, 510 of the 512 bytes on offer. The registry does not promise a
  // terminator, and the zeroed last element ends the text in any case.
  DWORD size = sizeof data - sizeof(wchar_t);
  ASSERT_EQ(RegQueryValueExW(key, L"InstallLocation", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(data), L"C:\\\u65e5\u672c \u00e9t\u00e9\\Korvane");
}

TEST_F(ProductKeys, ASecondInstallationOverwritesOurValuesAndKeepsOthers) {
  // The length is given because the constructor without one would stop at the first NUL and keep a
  // single byte instead of the four that a REG_DWORD has.
  const StoredValue foreign{REG_DWORD, std::string("\x2a\0\0\0", 4)};
  // Planted before the first write, so that both installations meet keys that already exist and
  // must add to them, not make them anew.
  systest::writeValue(HKEY_LOCAL_MACHINE, kProductKey, "Channel", storedText("beta"),
                      KEY_WOW64_32KEY);
  systest::writeValue(HKEY_LOCAL_MACHINE, kUninstallKey, "EstimatedSize", foreign, KEY_WOW64_32KEY);

  // The first folder and version are longer than the second ones, so any remainder of them would
  // show in the comparisons below.
  ASSERT_TRUE(write("C:\\Program Files (x86)", "9.2.190").ok());
  ASSERT_TRUE(write("E:\\Apps", "9.4.0").ok());

  EXPECT_EQ(product("InstallDir"), storedText("E:\\Apps"));
  EXPECT_EQ(product("Version"), storedText("9.4.0"));
  EXPECT_EQ(uninstall("UninstallString"), storedText("\"E:\\Apps\\Korvane\\unins000.exe\""));
  EXPECT_EQ(uninstall("DisplayIcon"), storedText("E:\\Apps\\Korvane\\Korvane.exe"));
  EXPECT_EQ(uninstall("InstallLocation"), storedText("E:\\Apps\\Korvane"));
  EXPECT_EQ(uninstall("DisplayVersion"), storedText("9.4.0"));
  EXPECT_EQ(product("Channel"), storedText("beta"));
  EXPECT_EQ(uninstall("EstimatedSize"), foreign);

  std::string folder;
  std::string version;
  EXPECT_EQ(readProductRegistration(folder, version), 0);
  EXPECT_EQ(folder, "E:\\Apps");
  EXPECT_EQ(version, "9.4.0");
}

// The folder is read first, then the version, and the first failure ends it. So "no version" still
// hands over the folder, while "no folder" leaves the version at "before" although one is stored.
// A caller that gets -1 may therefore hold a changed folder.
TEST_F(ProductKeys, ReadsBothValuesOrGivesMinusOne) {
  const std::string longest(510, 'x');  // with its NUL, one byte short of 512
  const std::string tooLong(511, 'x');  // 512 with its NUL
  const struct {
    const char* what;
    std::vector<std::pair<const char*, StoredValue>> values;  // none: no key at all
    int result;
    std::string folder;
    std::string version;
  } cases[] = {
      {"never installed", {}, -1, "before", "before"},
      {"no version", {{"InstallDir", storedText("C:\\Apps")}}, -1, "C:\\Apps", "before"},
      {"no folder", {{"Version", storedText("9.2.190")}}, -1, "before", "before"},
      {"both",
       {{"InstallDir", storedText("C:\\Apps")}, {"Version", storedText("9.1")}},
       0,
       "C:\\Apps",
       "9.1"},
      {"longest folder",
       {{"InstallDir", storedText(longest)}, {"Version", storedText("9.1")}},
       0,
       longest,
       "9.1"},
      {"folder of 512 bytes",
       {{"InstallDir", storedText(tooLong)}, {"Version", storedText("9.1")}},
       -1,
       "before",
       "before"},
      {"version of 512 bytes",
       {{"InstallDir", storedText("C:\\Apps")}, {"Version", storedText(tooLong)}},
       -1,
       "C:\\Apps",
       "before"},
      // Stored without a NUL, or as another type: the text is what counts.
      {"no terminator",
       {{"InstallDir", {REG_SZ, "C:\\Apps"}},
        {"Version", {REG_EXPAND_SZ, std::string("9.1\0", 4)}}},
       0,
       "C:\\Apps",
       "9.1"},
      {"text after a NUL",
       {{"InstallDir", {REG_BINARY, std::string("C:\\Apps\0junk", 12)}},
        {"Version", storedText("9.1")}},
       0,
       "C:\\Apps",
       "9.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Otherwise "no folder" would find the InstallDir that "no version" stored just before it.
    removeKeys();
    for (const auto& [name, value] : c.values) {
      // Type and bytes are given as they should be stored, which the last two cases need:
      // "C:\Apps" without its NUL is 7 bytes, and with a NUL and "junk" behind it 12, of which
      // only the first 7 may be returned.
      systest::writeValue(HKEY_LOCAL_MACHINE, kProductKey, name, value, KEY_WOW64_32KEY);
    }
    std::string folder = "before";
    std::string version = "before";
    EXPECT_EQ(readProductRegistration(folder, version), c.result);
    EXPECT_EQ(folder, c.folder);
    EXPECT_EQ(version, c.version);
  }
}

// A non-volatile key cannot be made below a volatile one: a volatile parent
// of the uninstall entry makes the second key fail after the first is done.
TEST_F(ProductKeys, AFailureHalfWayKeepsWhatWasWritten) {
  // May find no key at all; the counts below then stay 0 and the parent is treated as empty.
  const ScopedKey parent =
      openKey(HKEY_LOCAL_MACHINE, kUninstallParent32, KEY_READ | KEY_WOW64_64KEY);
  DWORD subkeys = 0;
  DWORD values = 0;
  if (parent) {
    RegQueryInfoKeyA(parent.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                     nullptr, nullptr, nullptr, nullptr);
  }
  // The parent is deleted below with all it holds, so entries of other programs must stop the test
  // here. SetUp has already removed the product's own entry, which therefore does not count.
  if (subkeys != 0 || values != 0) GTEST_SKIP() << "the 32-bit uninstall key holds other entries";
  const bool parentExisted = static_cast<bool>(parent);
  // The volatile option counts only when a key is created; on an existing one RegCreateKeyExA
  // would just open it and leave it non-volatile, and the write below would succeed.
  systest::deleteKey(HKEY_LOCAL_MACHINE, kUninstallParent, KEY_WOW64_32KEY);
  {
    HKEY volatileParent = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kUninstallParent, 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_READ | KEY_WOW64_32KEY, nullptr, &volatileParent, nullptr),
              ERROR_SUCCESS);
    // Only the handle is closed. The volatile key itself stays until it is deleted, so it is in
    // place for the write.
    const ScopedKey closed(volatileParent);
  }

  // The product key is written in full first; then creating the uninstall entry fails below the
  // volatile parent.
  const Result written = write("C:\\Apps", "9.5");

  // The registry is put right before anything is checked, and only the outcome kept in `written`
  // is judged afterwards. TearDown removes just the product's own keys: a volatile parent left
  // here would make later tests fail to write their uninstall entry.
  systest::deleteKey(HKEY_LOCAL_MACHINE, kUninstallParent, KEY_WOW64_32KEY);
  if (parentExisted) {
    HKEY restored = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, kUninstallParent, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ | KEY_WOW64_32KEY, nullptr, &restored, nullptr),
        ERROR_SUCCESS);
    const ScopedKey closed(restored);
  }

  EXPECT_EQ(written.code, ErrorCode::kRegistry);
  EXPECT_EQ(written.source, ErrorSource::kWin32);
  EXPECT_NE(written.cause, 0);
  // Nothing is rolled back: the values written before the failure remain.
  EXPECT_EQ(product("InstallDir"), storedText("C:\\Apps"));
  EXPECT_EQ(product("Version"), storedText("9.5"));
  EXPECT_EQ(product("AllUser"), storedText("1"));
}

}  // namespace
