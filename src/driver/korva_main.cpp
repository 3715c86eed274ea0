// korva: converts a Renegade installation over a Telegard v3.0 installation.
#include <string>
#include <vector>

#include "driver/program.h"
#include "platform/host/environment.h"

int main(int argc, char** argv) {
  // The environment is read here, once; the run is handed what it says.
  return korva::KorvaMain(std::vector<std::string>(argv + 1, argv + argc),
                          korva::ReadHostSettings());
}
