# Built-in settings: compiled into the program, never read at run time.
# Production values are the defaults; the test build (KORVANE_TEST_BUILD)
# points every service at the release-service stand-in on loopback and
# compiles in the stand-in's test certificate authority.

option(KORVANE_TEST_BUILD "Point the services at the local stand-in" OFF)

set(KORVANE_STANDIN_HTTP_PORT 47080 CACHE STRING "Stand-in plain http port (test build)")
set(KORVANE_STANDIN_HTTPS_PORT 47443 CACHE STRING "Stand-in https port (test build)")
set(KORVANE_STANDIN_WRONGHOST_PORT 47444 CACHE STRING "Stand-in https port with a certificate for another host")
set(KORVANE_STANDIN_PROXY_PORT "" CACHE STRING "Port of the stand-in's test proxy (empty: the http port + 1)")
# Trees that give the stand-in ports of their own then never share a proxy.
if(KORVANE_STANDIN_PROXY_PORT STREQUAL "")
  math(EXPR KORVANE_STANDIN_PROXY_PORT "${KORVANE_STANDIN_HTTP_PORT} + 1")
endif()
set(KORVANE_STANDIN_DIR "${CMAKE_BINARY_DIR}/standin" CACHE PATH "Stand-in state folder (certificates, logs)")

if(KORVANE_TEST_BUILD)
  set(_version_host "localhost:${KORVANE_STANDIN_HTTP_PORT}")
  set(_telemetry_host "localhost:${KORVANE_STANDIN_HTTPS_PORT}")
  set(_download_host "localhost:${KORVANE_STANDIN_HTTPS_PORT}")
  set(_maker_site "https://localhost:${KORVANE_STANDIN_HTTPS_PORT}")
  # A Windows program under Wine sees the Linux root as drive Z:.
  if(WIN32)
    set(_test_ca "Z:${KORVANE_STANDIN_DIR}/ca.pem")
  else()
    set(_test_ca "${KORVANE_STANDIN_DIR}/ca.pem")
  endif()
else()
  set(_version_host "update.tenbrook.com")
  set(_telemetry_host "stat.tenbrook.com")
  set(_download_host "dl.tenbrook.com")
  set(_maker_site "https://www.tenbrook.com")
  set(_test_ca "")
endif()
# Whose signature the package's programs must carry: the signing
# certificate's subject (common name, organisation, country where set) and
# the CAs that may have issued it. The build signs the demo product with a
# test certificate of this subject, issued by the first of these CAs
# (tools/package/sign.py).
if(KORVANE_TEST_BUILD)
  set(_maker_signer "Korvane Test Code Signing")
  set(_maker_organisation "Korvane Test")
  set(_maker_country "DE")
  set(_maker_issuers "Korvane Test Code Signing CA")
else()
  set(_maker_signer "Tenbrook Technology Co., Ltd")
  set(_maker_organisation "Tenbrook Technology Co., Ltd")
  set(_maker_country "")
  set(_maker_issuers "DigiCert Trusted G4 Code Signing RSA4096 SHA384 2021 CA1"
                     "Sectigo Public Code Signing CA R36"
                     "GlobalSign GCC R45 CodeSigning CA 2020")
endif()

set(KORVANE_VERSION_CHECK_HOST "${_version_host}" CACHE STRING "Host of the version check (plain http)")
set(KORVANE_TELEMETRY_HOST "${_telemetry_host}" CACHE STRING "Host of the install reports (https)")
set(KORVANE_DOWNLOAD_HOST "${_download_host}" CACHE STRING "The host packages are accepted from (https)")
# Test builds name the stand-in's listener with another host's certificate:
# a redirect there is followed, and its certificate then refused.
if(KORVANE_TEST_BUILD)
  set(_mirror_hosts "localhost:${KORVANE_STANDIN_WRONGHOST_PORT}")
else()
  set(_mirror_hosts "")
endif()
set(KORVANE_MIRROR_HOSTS "${_mirror_hosts}" CACHE STRING "Other hosts packages are accepted from (https; a list)")
set(KORVANE_MAKER_SITE "${_maker_site}" CACHE STRING "Address of the maker's web site")
set(KORVANE_GUIDE_LANGUAGES "en;zh-CN" CACHE STRING
  "Languages the maker's site has a download guide page in (tags, ';' between them); the others get the English one")
set(KORVANE_MAKER_SIGNER "${_maker_signer}" CACHE STRING "Common name of the certificate that signs the product's programs")
set(KORVANE_MAKER_ORGANISATION "${_maker_organisation}" CACHE STRING "Organisation of that certificate's subject")
set(KORVANE_MAKER_COUNTRY "${_maker_country}" CACHE STRING "Country of that certificate's subject (empty: not compared)")
set(KORVANE_MAKER_ISSUERS "${_maker_issuers}" CACHE STRING "Common names of the CAs that may issue that certificate (a list; a renewal adds one)")
# The subject as openssl writes it, for signing the test packages.
set(KORVANE_MAKER_SUBJECT "/O=${KORVANE_MAKER_ORGANISATION}/CN=${KORVANE_MAKER_SIGNER}")
if(NOT KORVANE_MAKER_COUNTRY STREQUAL "")
  set(KORVANE_MAKER_SUBJECT "/C=${KORVANE_MAKER_COUNTRY}${KORVANE_MAKER_SUBJECT}")
endif()
list(GET KORVANE_MAKER_ISSUERS 0 KORVANE_MAKER_FIRST_ISSUER)
# The keys of that certificate and of its CA, pinned: the SHA-256 of each
# one's SubjectPublicKeyInfo (hex; a list, as a renewal adds one). Test
# builds pin their own test certificate's, made here if need be, and trust
# its CA as one of the machine's roots; a build given no keys checks the
# names alone.
set(KORVANE_SIGNING_DIR "${CMAKE_BINARY_DIR}/product/signing" CACHE PATH "The build's test code-signing certificates")
if(KORVANE_TEST_BUILD)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/package/sign.py --dir ${KORVANE_SIGNING_DIR}
                          --signer ${KORVANE_MAKER_SUBJECT} --ca ${KORVANE_MAKER_FIRST_ISSUER} --pins
                  OUTPUT_VARIABLE _pins RESULT_VARIABLE _pinned OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "\n" ";" _pins "${_pins}")
  list(LENGTH _pins _pin_lines)
  if(NOT _pinned EQUAL 0 OR NOT _pin_lines EQUAL 3)
    message(FATAL_ERROR "tools/package/sign.py could not make the build's test certificate")
  endif()
  list(GET _pins 0 _signer_keys)
  list(GET _pins 1 _issuer_keys)
  list(GET _pins 2 _signing_root)
  if(WIN32)
    set(_signing_root "Z:${_signing_root}")
  endif()
  set(KORVANE_MAKER_SIGNER_KEYS "${_signer_keys}")  # always the build's own
  set(KORVANE_MAKER_ISSUER_KEYS "${_issuer_keys}")
else()
  set(KORVANE_MAKER_SIGNER_KEYS "" CACHE STRING "SHA-256 of the signing certificate's public key (hex; a list)")
  set(KORVANE_MAKER_ISSUER_KEYS "" CACHE STRING "SHA-256 of the issuing CAs' public keys (hex; a list)")
  set(_signing_root "")
  if(WIN32 AND (KORVANE_MAKER_SIGNER_KEYS STREQUAL "" OR KORVANE_MAKER_ISSUER_KEYS STREQUAL ""))
    message(WARNING "KORVANE_MAKER_SIGNER_KEYS or KORVANE_MAKER_ISSUER_KEYS is empty: "
                    "the maker's signature is checked by its names alone")
  endif()
endif()
set(KORVANE_TEST_SIGNING_ROOT "${_signing_root}")
list(JOIN KORVANE_MAKER_SIGNER_KEYS ";" KORVANE_MAKER_SIGNER_KEYS_TEXT)
list(JOIN KORVANE_MAKER_ISSUER_KEYS ";" KORVANE_MAKER_ISSUER_KEYS_TEXT)
# As the items of a C++ array; the names hold no quote or backslash.
list(JOIN KORVANE_MAKER_ISSUERS "\", \"" KORVANE_MAKER_ISSUERS_TEXT)
set(KORVANE_TEST_CA_FILE "${_test_ca}" CACHE STRING "CA file handed to every transfer; empty trusts the system store")
# The keys whose signature a package's release manifest must carry
# (release/release_manifest.h): "id=X and Y of the public point in hex", ";"
# between keys, so that the maker can rotate (a new key ships in a new
# installer; the old one stays until it is retired). The private keys never
# enter the project: the release tool reads the one it signs with from the
# file it is given. Every build makes a key of its own on first use, in its
# tree, as the test CA is made, and signs the demo packages (product/) with
# it; only a test build's installer accepts it.
set(KORVANE_RELEASE_KEY_DIR "${CMAKE_BINARY_DIR}/release-key" CACHE PATH "The build's own release key (demo and test packages)")
set(KORVANE_TEST_RELEASE_KEY "${KORVANE_RELEASE_KEY_DIR}/test.pem")
if(NOT EXISTS "${KORVANE_TEST_RELEASE_KEY}")
  file(MAKE_DIRECTORY "${KORVANE_RELEASE_KEY_DIR}")
  execute_process(COMMAND openssl ecparam -name prime256v1 -genkey -noout -out "${KORVANE_TEST_RELEASE_KEY}.part"
                  RESULT_VARIABLE _made OUTPUT_QUIET ERROR_QUIET)
  if(NOT _made EQUAL 0)
    message(FATAL_ERROR "openssl could not make the build's release key")
  endif()
  file(RENAME "${KORVANE_TEST_RELEASE_KEY}.part" "${KORVANE_TEST_RELEASE_KEY}")
endif()
execute_process(COMMAND openssl ec -in "${KORVANE_TEST_RELEASE_KEY}" -pubout -outform DER
                -out "${KORVANE_RELEASE_KEY_DIR}/test.pub.der" RESULT_VARIABLE _read OUTPUT_QUIET ERROR_QUIET)
file(READ "${KORVANE_RELEASE_KEY_DIR}/test.pub.der" _public HEX)
if(NOT _read EQUAL 0 OR NOT _public MATCHES "^3059301306072a8648ce3d020106082a8648ce3d030107034200")
  message(FATAL_ERROR "openssl could not read the build's release key back")
endif()
# The point's X and Y: the last 64 bytes of the SubjectPublicKeyInfo.
string(SUBSTRING "${_public}" 54 128 KORVANE_TEST_RELEASE_POINT)
if(KORVANE_TEST_BUILD)
  set(_release_keys "test=${KORVANE_TEST_RELEASE_POINT}")
else()
  set(_release_keys "2027a=b6e4dd35ca86f506742029c9966f7abeb7941dc47a31a50116433abcd2e6c982"
                          "8fc3e096cc80669ac94090baf69cd1dc1a703807ef82a3e87bf92460000e1368")
  string(JOIN "" _release_keys ${_release_keys})
endif()
set(KORVANE_RELEASE_KEYS "${_release_keys}" CACHE STRING "Release manifest keys: id=hex of X and Y, ';' between them")
if(KORVANE_TEST_BUILD)
  set(KORVANE_RELEASE_KEYS "${_release_keys}")  # always the key the build holds
endif()

# libcurl's verbose output writes every request's headers, a proxy's
# credentials among them, to the standard error stream: test builds only.
if(KORVANE_TEST_BUILD)
  set(KORVANE_VERBOSE_TRANSFERS_TEXT true)
else()
  set(KORVANE_VERBOSE_TRANSFERS_TEXT false)
endif()

configure_file(${PROJECT_SOURCE_DIR}/base/settings.h.in
               ${PROJECT_BINARY_DIR}/generated/base/settings.h @ONLY)
