#include "orvix_app.h"

// Calling into the application's own file makes the linker keep it (and
// with it the application object's factory) in the program.
int main(int argc, char** argv) { return orvix::RunOrvix(argc, argv); }
