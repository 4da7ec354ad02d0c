#include "orvix_app.h"

int main(int argc, char** argv) {
    // Creating the application here also links its code in from the library.
    wxApp::SetInstance(new orvix::COrvixApp);
    return wxEntry(argc, argv);
}
