// Replaced by the substitute server.
int pos_sandbox_placeholder() { return 0; }
