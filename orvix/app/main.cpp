#include "orvix_app.h"

int main(int argc, char** argv) {
    // Calling into the application's own file also links its code in from
    // the library.
    return orvix::RunOrvix(argc, argv);
}
