#include "app/startup.h"

// libcurl is opened and set up at the client's first request, after the window has painted.
int main(int argc, char **argv) { return startup::run(argc, argv); }
