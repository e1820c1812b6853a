// The program entry for the window.
#pragma once

namespace punchvane {

// Sets the application title, creates the main window, shows it and runs the message loop
// until the window closes. Returns the loop's exit code.
int runApplication(int& argc, char** argv);

}  // namespace punchvane
