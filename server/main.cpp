// tarvello-sandbox: the substitute API server on 127.0.0.1.
//   tarvello-sandbox [--port N] [--seed FILE] [--cert FILE --key FILE] [--quiet]
// The first line on stdout is "listening on {base url}"; SIGTERM or SIGINT stops it.
#include "sandbox.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

int usage(const char *message) {
  std::fprintf(stderr, "tarvello-sandbox: %s\n", message);
  std::fprintf(stderr,
               "usage: tarvello-sandbox [--port N] [--seed FILE] [--cert FILE --key FILE] [--quiet]\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  int port = 0;
  std::string seed_path = Sandbox::default_seed_path();
  SandboxOptions options;
  options.log_requests = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](const char *name) -> const char * {
      if (i + 1 >= argc) return nullptr;
      (void)name;
      return argv[++i];
    };
    if (arg == "--port") {
      const char *v = value("--port");
      if (!v) return usage("--port needs a number");
      char *end = nullptr;
      const long n = std::strtol(v, &end, 10);
      if (!end || *end || n < 0 || n > 65535) return usage("--port needs a number from 0 to 65535");
      port = static_cast<int>(n);
    } else if (arg == "--seed") {
      const char *v = value("--seed");
      if (!v) return usage("--seed needs a file");
      seed_path = v;
    } else if (arg == "--cert") {
      const char *v = value("--cert");
      if (!v) return usage("--cert needs a file");
      options.cert_path = v;
    } else if (arg == "--key") {
      const char *v = value("--key");
      if (!v) return usage("--key needs a file");
      options.key_path = v;
    } else if (arg == "--quiet") {
      options.log_requests = false;
    } else if (arg == "--help" || arg == "-h") {
      usage("the substitute API server");
      return 0;
    } else {
      return usage(("unknown argument " + arg).c_str());
    }
  }
  if (options.cert_path.empty() != options.key_path.empty()) return usage("--cert and --key go together");

  // Block the stop signals before any thread starts, so every thread inherits the mask and the main
  // thread alone receives them through sigwait.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  try {
    Sandbox sandbox(load_seed_file(seed_path), options);
    sandbox.start(port);
    std::printf("listening on %s\n", sandbox.base_url().c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&stop_signals, &received);
    std::fprintf(stderr, "tarvello-sandbox: stopping (%s)\n", received == SIGTERM ? "SIGTERM" : "SIGINT");
    sandbox.stop();
  } catch (const std::exception &e) {
    std::fprintf(stderr, "tarvello-sandbox: %s\n", e.what());
    return 1;
  }
  return 0;
}
