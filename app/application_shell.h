#pragma once
// The program's run: the application object, the main window Form1, the message loop and the
// end of the program.
#include <exception>

namespace app {

class Application;

// The entry point's steps; returns the exit code.
int Run(int argc, char** argv);

// Creates Form1, shows it, runs the message loop until it is closed and destroys it: returns 0.
// When creating Form1 fails, the window is never shown, Form1 is cleared, the "Application
// Error" box reports the error (its text also goes to standard error) and 1 is returned.
int RunMainForm(Application& application);

// The "Application Error" box and its text on standard error, for an error that ended start-up.
void ReportStartupFailure(const std::exception_ptr& error);

}  // namespace app
