// korva: converts a Renegade installation over a Telegard v3.0 installation.
#include <string>
#include <vector>

#include "driver/program.h"

int main(int argc, char** argv) {
  return korva::KorvaMain(std::vector<std::string>(argv + 1, argv + argc));
}
