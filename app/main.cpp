// The entry point: initialise the application object, create the main window, run the message
// loop, end the program.
#include "app/application_shell.h"

int main(int argc, char** argv) { return app::Run(argc, argv); }
