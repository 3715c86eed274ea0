// The host as one run sees it: the volume its files go through, the settings
// read from the environment at start-up (drive map, file sharing, clock), and
// the run's DOS file-sharing state. The run owns one and hands it down to
// everything that opens a file.
#pragma once

#include <memory>
#include <utility>

#include "platform/host/clock.h"
#include "platform/host/environment.h"
#include "platform/host/sharing.h"
#include "platform/host/threads.h"
#include "platform/host/volume.h"

namespace korva {

class Host {
 public:
  explicit Host(HostSettings settings_in = {}, Volume& volume_in = RealVolume())
      : settings(std::move(settings_in)), volume_(&volume_in) {}
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Every file operation of the run goes through this volume.
  Volume& volume() const { return *volume_; }
  // Puts another volume in place (the staging volume, for the stages of a
  // run or a dry run; the lookup cache, for a check). Files already open
  // stay with the volume that opened them.
  void set_volume(Volume& volume_in) { volume_ = &volume_in; }

  // The run's one pool of threads, made on first use with at most
  // settings.threads threads (KORVA_THREADS), or one a usable processor when
  // that is 0. Asked for by the thread that runs the stages only.
  ThreadPool& threads() const {
    if (!threads_) {
      threads_ = std::make_unique<ThreadPool>(settings.threads != 0 ? settings.threads
                                                                    : UsableProcessors());
    }
    return *threads_;
  }

  // The local date and time: the fixed clock of the settings, if any.
  DateTime Now() const { return settings.fixed_now ? *settings.fixed_now : LocalNow(); }

  HostSettings settings;
  FileSharing sharing;  // SharePresent and DefaultOpenMode

 private:
  Volume* volume_;
  // Made by threads(), on the stages' thread; the pool guards itself.
  mutable std::unique_ptr<ThreadPool> threads_;
};

}  // namespace korva
