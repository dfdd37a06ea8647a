// The main of every layer's test program: runs the one test class named first on the command line.
#include "support/test_main.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
  std::string stem = file;
  if (const auto slash = stem.find_last_of("/\\"); slash != std::string::npos) stem.erase(0, slash + 1);
  if (const auto dot = stem.rfind('.'); dot != std::string::npos) stem.erase(dot);
  if (!registry().emplace(stem, run).second) {
    std::fprintf(stderr, "two test classes registered as %s\n", stem.c_str());
    std::abort();
  }
  return true;
}

QString current_test_name() { return QString::fromStdString(running); }
}  // namespace test_support

int main(int argc, char **argv) {
  const auto &tests = registry();
  if (argc < 2 || std::strcmp(argv[1], "--list") == 0) {
    if (argc < 2) std::fprintf(stderr, "usage: %s <test> [Qt Test options]; the tests:\n", argv[0]);
    for (const auto &[name, run] : tests) std::printf("%s\n", name.c_str());
    return argc < 2 ? 2 : 0;
  }
  const auto found = tests.find(argv[1]);
  if (found == tests.end()) {
    std::fprintf(stderr, "%s: no test named %s (--list names them)\n", argv[0], argv[1]);
    return 2;
  }
  running = found->first;
  // The test class reads the rest of the command line as Qt Test options.
  std::vector<char *> args{argv[0]};
  args.insert(args.end(), argv + 2, argv + argc);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  return found->second(count, args.data());
}
