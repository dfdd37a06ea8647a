#pragma once
// The command line of a program that holds several named entries (the test classes of a layer, the
// benches) and runs the one named first: `<program> <name> [options]`, or `<program> --list`.
#include <optional>
#include <string>
#include <vector>

namespace named_program {
// The stem of a source file's path (its __FILE__): the name its entry is registered under.
std::string file_stem(const char *file);

// Reads the name off the command line. Returns the exit status when the program is to stop here (the
// names printed for --list, usage without a name, an unknown name); otherwise sets `picked` to the name
// and `rest` to the command line without it (argv[0] kept, null-terminated; its size less one is argc).
std::optional<int> pick(const std::vector<std::string> &names, const char *what, int argc, char **argv,
                        std::string &picked, std::vector<char *> &rest);
}  // namespace named_program
