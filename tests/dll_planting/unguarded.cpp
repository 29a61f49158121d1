// A program that never restricts where its DLLs come from: built once with
// crypt32 linked the ordinary way and once delay-loaded. Either way a
// crypt32.dll beside it is the one it gets, which the planting tests must see.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>

int main() {
  BYTE bytes[4] = {};
  DWORD size = sizeof bytes;
  const BOOL decoded =
      CryptStringToBinaryA("S29y", 0, CRYPT_STRING_BASE64, bytes, &size, nullptr, nullptr);
  std::printf("%s\n", decoded ? "decoded by crypt32" : "not decoded");
  return 0;
}
