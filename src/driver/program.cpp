#include "driver/program.h"

#include "console/program.h"
#include "driver/conversion.h"

namespace korva {

int RunConversionProgram(Console& console) {
  Run run(console);
  return RunConversion(run);
}

int RunProgram(std::string_view name, int (*body)(Console&)) {
  return RunOnTerminal(name, PipeDialect::kKorva, body);
}

}  // namespace korva
