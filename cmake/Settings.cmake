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
set(KORVANE_DOWNLOAD_HOST "${_download_host}" CACHE STRING "The only host packages are accepted from (https)")
set(KORVANE_MAKER_SITE "${_maker_site}" CACHE STRING "Address of the maker's web site")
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
# As the items of a C++ array; the names hold no quote or backslash.
list(JOIN KORVANE_MAKER_ISSUERS "\", \"" KORVANE_MAKER_ISSUERS_TEXT)
set(KORVANE_TEST_CA_FILE "${_test_ca}" CACHE STRING "CA file handed to every transfer; empty trusts the system store")
# libcurl's verbose output writes every request's headers, a proxy's
# credentials among them, to the standard error stream: test builds only.
if(KORVANE_TEST_BUILD)
  set(KORVANE_VERBOSE_TRANSFERS_TEXT true)
else()
  set(KORVANE_VERBOSE_TRANSFERS_TEXT false)
endif()

configure_file(${PROJECT_SOURCE_DIR}/base/settings.h.in
               ${PROJECT_BINARY_DIR}/generated/base/settings.h @ONLY)
