// Program entry of the Qt window. Without arguments the window runs; --once runs one export cycle
// headless (window/program_entry.h).

#include "ui/application.h"
#include "window/program_entry.h"

int main(int argc, char** argv) {
  return punchvane::runProgram(argc, argv, [&] { return punchvane::runApplication(argc, argv); });
}
