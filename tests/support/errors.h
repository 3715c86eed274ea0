// The run-time error an action stops with, for tests.
#pragma once

#include "platform/host/error.h"

namespace korva::testing {

// The DOS error number of the run-time error the action raises; 0 when it
// raises none.
template <typename Action>
int ErrorOf(Action&& action) {
  try {
    action();
  } catch (const RuntimeError& error) {
    return error.code();
  }
  return 0;
}

}  // namespace korva::testing
