#include "support/named_program.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace named_program {
std::string file_stem(const char *file) {
  std::string stem = file;
  if (const auto slash = stem.find_last_of("/\\"); slash != std::string::npos) stem.erase(0, slash + 1);
  if (const auto dot = stem.rfind('.'); dot != std::string::npos) stem.erase(dot);
  return stem;
}

std::optional<int> pick(const std::vector<std::string> &names, const char *what, int argc, char **argv,
                        std::string &picked, std::vector<char *> &rest) {
  if (argc < 2 || std::strcmp(argv[1], "--list") == 0) {
    if (argc < 2) std::fprintf(stderr, "usage: %s <%s> [options], the %s one of:\n", argv[0], what, what);
    for (const std::string &name : names) std::printf("%s\n", name.c_str());
    return argc < 2 ? 2 : 0;
  }
  if (std::find(names.begin(), names.end(), argv[1]) == names.end()) {
    std::fprintf(stderr, "%s: no %s named %s (--list names them)\n", argv[0], what, argv[1]);
    return 2;
  }
  picked = argv[1];
  rest.assign({argv[0]});
  rest.insert(rest.end(), argv + 2, argv + argc);
  rest.push_back(nullptr);
  return std::nullopt;
}
}  // namespace named_program
