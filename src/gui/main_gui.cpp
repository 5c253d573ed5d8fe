#include "gui/TrelvikApp.h"

// The one application object.
static CTrelvikApp theApp;

int main(int argc, char** argv) {
    return theApp.Run(argc, argv);
}
