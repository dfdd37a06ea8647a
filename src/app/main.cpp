#include "app/startup.h"

int main(int argc, char **argv) {
  // HTTP client global set-up goes here, before any thread starts (the REST client's own call).
  return startup::run(argc, argv);
}
