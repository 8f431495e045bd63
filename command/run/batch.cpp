// batch.cpp - worker threads over one shared index; their results handed
// to the batch's status in input order from the calling thread.
#include "command/run/batch.h"

#include <poll.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "command/run/job_count.h"
#include "command/run/batch_status.h"
#include "command/os/signals.h"

namespace {

// A worker's pixel slots: the image in its host, and the one before it being
// saved, then the one after it decoded into the same slot.
constexpr int kSlots = 2;

struct Slot {
  bool ready = false;
  bool skipped = false;
  RunResult result;
};

struct Shared {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<Slot> slots;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> broken{false};
  std::atomic<bool> stopped{false};  // an image ended by a stop: no new one starts
  int workersLeft = 0;
};

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

void Store(Shared* shared, std::size_t i, Slot slot) {
  slot.ready = true;
  std::lock_guard<std::mutex> hold(shared->lock);
  shared->slots[i] = std::move(slot);
  shared->changed.notify_all();
}

// The next image for this worker, or none: after a stop, once the host
// broke, or at the end. Outputs that exist are passed over here when asked.
// own: the worker's first image, by its place among the workers. The
// first images are handed out so, and only the rest from the shared index:
// a worker whose first decode ends early would otherwise take a second image
// while a worker still starting has none, and a batch of one round would
// take two.
std::optional<std::size_t> Take(const BatchPlan& plan, Shared* shared,
                                std::optional<std::size_t> own = std::nullopt) {
  for (;;) {
    // Images in hand learn of the stop by their own steps' outcomes.
    if (StopSignal() != 0) shared->stopped.store(true);
    if (shared->stopped.load() || shared->broken.load()) return std::nullopt;
    std::size_t i = own ? *own : shared->next.fetch_add(1);
    own.reset();
    if (i >= plan.jobs.size()) return std::nullopt;
    if (!plan.skipExisting || !Exists(plan.jobs[i].output)) return i;
    Slot slot;
    slot.skipped = true;
    Store(shared, i, std::move(slot));
  }
}

// The module's pause lasts until the seconds clock passes its start + 3, so
// a worker's pauses end on whole seconds, one round of its images every 3 s.
// Hosts started all at once would end their pauses on the same second and
// leave the cores idle in between; spread over this cycle, a third of the
// workers finish each second.
constexpr double kPauseCycleSeconds = 3.0;

// Waits the delay, or less when a stop comes.
void WaitUnlessStopped(double seconds) {
  if (seconds <= 0) return;
  pollfd stop{StopDescriptor(), POLLIN, 0};
  poll(&stop, 1, static_cast<int>(seconds * 1000));
}

// A host with the worker's pixel slots shared (a slot it did not take only
// sends its pixels through the pipes); stopped when a stop came first.
Outcome StartShared(const HostLaunch& launch, double delay, HostProcess* host,
                    PixelSlot* pixels) {
  WaitUnlessStopped(delay);
  Outcome started = host->Start(launch);
  if (!started.done()) return started;
  for (int k = 0; k < kSlots; ++k) host->Share(pixels[k]);
  return started;
}

// A worker's images go through three steps at once: while its host runs
// one, the one before is saved and then the next decoded, so the host waits
// on neither. An image lies in a pixel slot from its decode to its save; the
// next decode waits for the save before it, whose slot it takes, so a
// worker holds two images, not three (the pause of 2 to 3 s has room for
// both steps one after the other). The worker's own host starts (after its
// turn in the stagger) while its first image decodes. Every image taken gets
// its result slot, stopped or not.
void Work(const BatchPlan& plan, Shared* shared, std::size_t worker, HostProcess* given,
          double startDelay) {
  PixelSlot pixels[kSlots] = {PixelSlot(0), PixelSlot(1)};
  std::size_t taken = 0;
  std::unique_ptr<HostProcess> own;
  HostProcess* host = plan.look != nullptr ? nullptr : given;
  bool restarted = false;
  // A series maps its images in the command, with no host to share with.
  const bool slots = plan.look == nullptr;
  auto decode = [&plan, slots](std::size_t i, PixelSlot* slot) {
    auto hand = std::make_shared<ImageInHand>();
    hand->slot = slots ? slot : nullptr;
    hand->index = i;
    // Each index is taken once, so its entry is this worker's alone.
    if (plan.decoded != nullptr && i < plan.decoded->size() && (*plan.decoded)[i].width > 0) {
      AdoptStep(hand.get(), std::move((*plan.decoded)[i]), plan.jobs[i].input, plan.settings);
      return hand;
    }
    DecodeStep(hand.get(), plan.jobs[i].input, plan.settings);
    return hand;
  };
  std::optional<std::size_t> current = Take(plan, shared, worker);
  std::future<std::shared_ptr<ImageInHand>> decoding;
  if (current) decoding = std::async(std::launch::async, decode, *current, &pixels[taken++ % kSlots]);
  std::future<Outcome> starting;
  if (current && host == nullptr && plan.look == nullptr) {
    own = std::make_unique<HostProcess>();
    starting = std::async(std::launch::async, StartShared, std::cref(plan.launch), startDelay,
                          own.get(), pixels);
  } else if (current && host != nullptr) {
    for (PixelSlot& slot : pixels) host->Share(slot);
  }
  std::shared_future<void> saving;
  while (current) {
    std::shared_ptr<ImageInHand> hand = decoding.get();
    std::optional<std::size_t> next = Take(plan, shared);
    if (next) {
      // A series holds its images in memory of their own, and need not wait.
      std::shared_future<void> before = slots ? saving : std::shared_future<void>();
      decoding = std::async(std::launch::async,
                            [decode, before, i = *next, slot = &pixels[taken++ % kSlots]] {
                              if (before.valid()) before.wait();
                              return decode(i, slot);
                            });
    }
    const Job& job = plan.jobs[*current];
    bool leftForBroken = false;
    if (starting.valid() && hand->decoded) {
      Outcome started = starting.get();
      if (started.done()) {
        host = own.get();
      } else if (started.stopped()) {
        shared->stopped.store(true);
      } else {
        hand->decoded = false;
        hand->result.status = RunStatus::kHostBroken;
        hand->result.failure = started.failure();
      }
    }
    if (hand->result.status == RunStatus::kStopped) shared->stopped.store(true);
    if (plan.look != nullptr && hand->decoded && !shared->stopped.load()) {
      MapStep(hand.get(), *plan.look, job.input, plan.settings);
    } else if (plan.look == nullptr && hand->decoded && !shared->stopped.load() &&
               !shared->broken.load() && host != nullptr) {
      HostStep(hand.get(), host, job.input, plan.settings);
    } else if (hand->decoded) {
      // Stopped, or a host broke: not done, and not failed. After a broken
      // host that is no stop, and the count says so.
      hand->decoded = false;
      hand->result.status = RunStatus::kStopped;
      leftForBroken = !shared->stopped.load();
    }
    if (hand->result.status == RunStatus::kHostBroken) {
      RunResult& r = hand->result;
      // A host that died (killed, its wineserver gone) takes only its image
      // with it: the worker starts a new one, once. A second death, or a
      // host that cannot run the module at all, ends the batch.
      if (r.hostDied && !restarted) {
        restarted = true;
        r.status = RunStatus::kFailed;
        r.failure = job.input + ": " + r.failure + "; a new host program takes the next image";
        host = nullptr;
        own = std::make_unique<HostProcess>();
        starting = std::async(std::launch::async, StartShared, std::cref(plan.launch), 0.0,
                              own.get(), pixels);
      } else {
        // Said once, by the worker that ends the batch: another worker's
        // host may die at the same moment.
        bool first = !shared->broken.exchange(true);
        if (r.failure.rfind(job.input + ": ", 0) != 0) r.failure = job.input + ": " + r.failure;
        if (r.hostDied && first) r.failure += "; the host programs keep ending, so the batch stops";
      }
    }
    if (hand->result.status == RunStatus::kStopped && !leftForBroken) shared->stopped.store(true);
    if (saving.valid()) saving.get();
    std::size_t i = *current;
    saving = std::async(std::launch::async, [shared, i, hand, &job, &plan, leftForBroken] {
               SaveStep(hand.get(), job.output, plan.settings);
               if (hand->result.status == RunStatus::kStopped && !leftForBroken) {
                 shared->stopped.store(true);
               }
               Slot slot;
               slot.result = std::move(hand->result);
               Store(shared, i, std::move(slot));
             }).share();
    current = next;
  }
  if (saving.valid()) saving.get();
  // A host still starting (its worker took no image it could run) is waited for.
  if (starting.valid()) (void)starting.get();
  if (own) own->Finish();
  std::lock_guard<std::mutex> hold(shared->lock);
  --shared->workersLeft;
  shared->changed.notify_all();
}

}  // namespace

BatchCounts RunBatch(const BatchPlan& plan, HostProcess* first, std::vector<BatchImage>* each) {
  BatchCounts counts;
  Shared shared;
  shared.slots.resize(plan.jobs.size());
  int workers = plan.workers < 1 ? 1 : plan.workers;
  if (static_cast<std::size_t>(workers) > plan.jobs.size())
    workers = static_cast<int>(plan.jobs.size());
  shared.workersLeft = workers;
  // The first image of each worker is its own (see Take).
  shared.next.store(static_cast<std::size_t>(workers));
  RaiseOpenFileLimit();
  // Each worker decodes and saves on threads of its own, beside its host's
  // run (libjpeg and libpng work on one thread anyway); libvips' pool of
  // threads for each would only add threads and their buffers.
  vips_concurrency_set(1);
  // A batch of one round gains nothing from a stagger, and would wait for it.
  bool stagger = plan.jobs.size() > static_cast<std::size_t>(workers);
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) {
    double delay = stagger ? kPauseCycleSeconds * w / workers : 0;
    threads.emplace_back(Work, std::cref(plan), &shared, static_cast<std::size_t>(w),
                         w == 0 ? first : nullptr, delay);
  }
  BatchStatus status(plan);
  auto started = std::chrono::steady_clock::now();
  std::size_t printed = 0;
  std::unique_lock<std::mutex> hold(shared.lock);
  while (printed < plan.jobs.size()) {
    if (!shared.slots[printed].ready) {
      if (shared.workersLeft == 0) break;
      shared.changed.wait(hold);
      continue;
    }
    Slot slot = std::move(shared.slots[printed]);
    hold.unlock();
    if (slot.skipped) {
      status.Skipped(printed);
      ++counts.skipped;
    } else {
      status.Finished(printed, slot.result);
      if (slot.result.status == RunStatus::kDone || slot.result.status == RunStatus::kOtherMode) {
        ++counts.done;
      } else if (slot.result.status == RunStatus::kStopped) {
        ++counts.notDone;
      } else {
        ++counts.failed;
      }
    }
    if (each != nullptr) each->push_back(BatchImage{slot.skipped, std::move(slot.result)});
    ++printed;
    status.Progress(counts, std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                          started).count());
    hold.lock();
  }
  hold.unlock();
  for (std::thread& t : threads) t.join();
  status.EndProgress();
  counts.notDone += plan.jobs.size() - printed;
  counts.stopped = shared.stopped.load();
  return counts;
}
