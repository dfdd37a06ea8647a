/*
 * Maps the stems of source files to entry mains and runs one of them: entries are added first,
 * pick then reads the command line, and run calls the chosen main with the arguments pick left.
 */
#include "support/named_program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace named_program {
std::string file_stem(const char *file) {
  std::string stem = file;
  // The folder goes first, so a dot in a folder name is not taken for the extension:
  // "a.b/login.cpp" gives "login".
  if (const auto slash = stem.find_last_of("/\\"); slash != std::string::npos) stem.erase(0, slash + 1);
  if (const auto dot = stem.rfind('.'); dot != std::string::npos) stem.erase(dot);
  return stem;
}

void Registry::add(const char *file, Main main) {
  const std::string stem = file_stem(file);
  if (!mains_.emplace(stem, main).second) {
    std::fprintf(stderr, "two %ss registered as %s\n", what_, stem.c_str());
    std::abort();
  }
}

std::optional<int> Registry::pick(int argc, char **argv, std::string &picked,
                                  std::vector<char *> &rest) const {
  if (argc < 2 || std::strcmp(argv[1], "--list") == 0) {
    if (argc < 2) std::fprintf(stderr, "usage: %s <%s> [options], the %s one of:\n", argv[0], what_, what_);
    for (const auto &entry : mains_) std::printf("%s\n", entry.first.c_str());
    return argc < 2 ? 2 : 0;
  }
  if (!contains(argv[1])) {
    std::fprintf(stderr, "%s: no %s named %s (--list names them)\n", argv[0], what_, argv[1]);
    return 2;
  }
  picked = argv[1];
  // `prog orders -v` leaves {prog, -v, null}; run subtracts the null, so the entry gets argc 2.
  rest.assign({argv[0]});
  rest.insert(rest.end(), argv + 2, argv + argc);
  rest.push_back(nullptr);
  return std::nullopt;
}

int Registry::run(const std::string &name, std::vector<char *> &rest) const {
  return mains_.at(name)(static_cast<int>(rest.size()) - 1, rest.data());
}
}  // namespace named_program
