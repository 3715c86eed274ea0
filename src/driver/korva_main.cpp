// korva: converts a Renegade installation over a Telegard v3.0 installation.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "driver/program.h"
#include "platform/host/environment.h"

int main(int argc, char** argv) {
  // The environment is read here, once; the run is handed what it says.
  std::string refused;
  korva::HostSettings settings = korva::ReadHostSettings(refused);
  if (!refused.empty()) {
    std::fprintf(stderr, "korva: %s\n", refused.c_str());
    return 2;
  }
  return korva::KorvaMain(std::vector<std::string>(argv + 1, argv + argc), std::move(settings));
}
