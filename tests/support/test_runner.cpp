// The main of every layer's test program: runs the one test class named first on the command line.
#include "support/test_main.h"
#include "support/named_program.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {
std::map<std::string, test_support::TestRun> &registry() {
  static std::map<std::string, test_support::TestRun> tests;
  return tests;
}

std::string running;
}  // namespace

namespace test_support {
bool register_test(const char *file, TestRun run) {
  const std::string stem = named_program::file_stem(file);
  if (!registry().emplace(stem, run).second) {
    std::fprintf(stderr, "two test classes registered as %s\n", stem.c_str());
    std::abort();
  }
  return true;
}

QString current_test_name() { return QString::fromStdString(running); }
}  // namespace test_support

int main(int argc, char **argv) {
  std::vector<std::string> names;
  for (const auto &entry : registry()) names.push_back(entry.first);
  // The test class reads the rest of the command line as Qt Test options.
  std::vector<char *> args;
  if (const auto exit = named_program::pick(names, "test", argc, argv, running, args)) return *exit;
  int count = static_cast<int>(args.size()) - 1;
  return registry().at(running)(count, args.data());
}
