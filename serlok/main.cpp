/*
 * Hands the process's arguments to RunSerlok and returns its result as the exit code.
 */
#include "serlok/serlok_app.h"

int main(int argc, char** argv) { return orvix::serlok::RunSerlok(argc, argv); }
