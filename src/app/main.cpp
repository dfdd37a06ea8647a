#include "api/api_global.h"
#include "app/startup.h"

int main(int argc, char **argv) {
  // The HTTP client's global set-up, once and before any thread starts.
  api_global_init();
  return startup::run(argc, argv);
}
