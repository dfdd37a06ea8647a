#pragma once
// The command line of a program that holds several named entries (the test classes of a layer, the
// benches) and runs the one named first: `<program> <name> [options]`, or `<program> --list`.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace named_program {
using Main = int (*)(int argc, char **argv);

// The stem of a source file's path (its __FILE__): the name its entry is registered under.
std::string file_stem(const char *file);

// The entries' mains by the stem of the file that registers each.
class Registry {
 public:
  // `what` names an entry in messages ("test", "bench").
  explicit Registry(const char *what) : what_(what) {}

  // A second entry under one stem (two files of one name in different folders) ends the program.
  void add(const char *file, Main main);
  bool contains(const std::string &name) const { return mains_.count(name) != 0; }

  // Reads the name off the command line. Returns the exit status when the program is to stop here (the
  // names printed for --list, usage without a name, an unknown name); otherwise sets `picked` to the name
  // and `rest` to the command line without it (argv[0] kept, null-terminated).
  std::optional<int> pick(int argc, char **argv, std::string &picked, std::vector<char *> &rest) const;
  // Runs the entry `name` with the command line `pick` left.
  int run(const std::string &name, std::vector<char *> &rest) const;

 private:
  const char *what_;
  std::map<std::string, Main> mains_;
};
}  // namespace named_program
