/*
 * Builds log names and reads them back, ranks them and compares paths, working on text alone and
 * touching no file. logFileName and readLogName must agree on the format: a name that does not
 * read back is neither counted when the next number is chosen nor listed for deletion.
 */
#include "log/log_names.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>

#include "base/ascii.h"
#include "base/formatted.h"

namespace {

constexpr std::string_view kSuffix = ".log";

// The date and number of one of `program`'s names; false for any other name.
bool readLogName(std::string_view name, std::string_view program, std::string& date, int& number) {
  // "KorvaneSetup 2027-01-02 #001.log"
  const size_t prefix = program.size() + 1;
  // Leaves room for at least one digit: for KorvaneSetup 13 + 10 + 2 + 1 + 4, so 30 characters.
  // The fixed positions below rely on this check.
  if (name.size() < prefix + 10 + 2 + 1 + kSuffix.size()) return false;
  if (name.substr(0, program.size()) != program || name[program.size()] != ' ' ||
      name.substr(name.size() - kSuffix.size()) != kSuffix) {
    return false;
  }
  const std::string_view rest = name.substr(prefix, name.size() - prefix - kSuffix.size());
  const std::string_view day = rest.substr(0, 10);
  for (size_t i = 0; i < day.size(); ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? day[i] != '-' : (day[i] < '0' || day[i] > '9')) return false;
  }
  if (rest.substr(10, 2) != " #") return false;
  const std::string_view digits = rest.substr(12);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // The digits must fill the whole rest: "001 copy" is refused, and so is a number too large for
  // int. More than three digits, as in #1000, are accepted.
  if (error != std::errc() || end != digits.data() + digits.size() || number < 0) return false;
  date = std::string(day);
  return true;
}

}  // namespace

std::string logFileName(const std::string& date, int number, std::string_view program) {
  char name[96];
  formatInto(name, sizeof name, "%.*s %s #%03d.log", static_cast<int>(program.size()), program.data(), date.c_str(),
             number);
  return name;
}

int highestLogNumber(const std::vector<std::string>& names, const std::string& date, std::string_view program) {
  // Starting from 0 makes a day's first log number 1.
  int highest = 0;
  for (const std::string& name : names) {
    std::string day;
    int number = 0;
    if (readLogName(name, program, day, number) && day == date && number > highest) highest = number;
  }
  return highest;
}

std::vector<std::string> logsToRemove(const std::vector<std::string>& names, size_t keep, std::string_view program) {
  struct Log {
    std::string date;
    int number;
    const std::string* name;
  };
  std::vector<Log> logs;
  for (const std::string& name : names) {
    Log log{{}, 0, &name};
    if (readLogName(name, program, log.date, log.number)) logs.push_back(std::move(log));
  }
  std::sort(logs.begin(), logs.end(), [](const Log& a, const Log& b) {
    // Dates written year first sort correctly as text; numbers compare as ints, so 1000 ranks
    // above 999.
    return a.date != b.date ? a.date > b.date : a.number > b.number;
  });
  std::vector<std::string> removed;
  for (size_t i = keep; i < logs.size(); ++i) removed.push_back(*logs[i].name);
  return removed;
}

bool isOpenedPath(std::string_view named, std::string_view opened) {
  std::string system(opened);
  if (system.rfind("\\\\?\\UNC\\", 0) == 0) {
    system = "\\\\" + system.substr(8);
  } else if (system.rfind("\\\\?\\", 0) == 0) {
    system = system.substr(4);
  } else {
    return false;  // not what the system reports for a whole path
  }
  std::string asked(named);
  std::replace(asked.begin(), asked.end(), '/', '\\');
  return !asked.empty() && equalsIgnoreCase(asked, system);
}
