// The host as one run sees it: the volume its files go through, the settings
// read from the environment at start-up (drive map, file sharing, clock), and
// the run's DOS file-sharing state. The run owns one and hands it down to
// everything that opens a file.
#pragma once

#include <utility>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/sharing.h"
#include "platform/volume.h"

namespace korva {

class Host {
 public:
  explicit Host(HostSettings settings_in = {}, Volume& volume_in = RealVolume())
      : settings(std::move(settings_in)), volume_(&volume_in) {}
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Every file operation of the run goes through this volume.
  Volume& volume() const { return *volume_; }
  // Puts another volume in place (the dry run's overlay, for its pass).
  // Files already open stay with the volume that opened them.
  void set_volume(Volume& volume_in) { volume_ = &volume_in; }

  // The local date and time: the fixed clock of the settings, if any.
  DateTime Now() const { return settings.fixed_now ? *settings.fixed_now : LocalNow(); }

  HostSettings settings;
  FileSharing sharing;  // SharePresent and DefaultOpenMode

 private:
  Volume* volume_;
};

}  // namespace korva
