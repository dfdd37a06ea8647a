#pragma once
// libcurl's process-wide set-up. main calls it once before any thread starts; the client calls it
// too, so a tool or test that forgets still works when it builds its first client on one thread.
void api_global_init();
