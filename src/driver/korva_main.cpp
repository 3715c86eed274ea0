// korva: converts a Renegade installation over a Telegard v3.0 installation.
#include "driver/program.h"

int main() {
  return korva::RunProgram("korva", korva::RunConversionProgram);
}
