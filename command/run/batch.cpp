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
#include "command/wine/slot_pool.h"
#include "command/os/signals.h"

namespace {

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
std::optional<std::size_t> Take(const BatchPlan& plan, Shared* shared, SlotPool* pool,
                                std::optional<std::size_t> own = std::nullopt) {
  for (;;) {
    // Images in hand learn of the stop by their own steps' outcomes.
    if (StopSignal() != 0) shared->stopped.store(true);
    if (shared->stopped.load() || shared->broken.load()) return std::nullopt;
    std::size_t i = own ? *own : shared->next.fetch_add(1);
    own.reset();
    if (i >= plan.jobs.size()) return std::nullopt;
    if (!plan.skipExisting || !Exists(plan.jobs[i].output)) return i;
    pool->WillNotTake();
    Slot slot;
    slot.skipped = true;
    Store(shared, i, std::move(slot));
  }
}

// The module's pause lasts until the seconds clock passes its start + 3, so
// a worker's pauses end on whole seconds, one round of its images every 3 s.
// Hosts started all at once would end their pauses on the same second and
// leave the cores idle in between; spread over this cycle, a third of the
// workers finish each second. (Over half of it, more finished on a second
// than the cores could save and decode for, and a batch took longer.)
constexpr double kPauseCycleSeconds = 3.0;
// A worker's next image is decoded this long before its host is due to end
// the run in hand, not as soon as that run starts: it then holds a second
// slot for a fraction of the round, not for all of it. A run handed over any
// time in the second after the last one ended ends on the same whole second,
// so a decode that takes longer than this costs the host nothing; with
// half a second, decodes in the busiest seconds took longer than that
// second, and their runs ended a round later.
constexpr double kDecodeLeadSeconds = 1.0;
// A run shorter than this had no pause (a filter that only passes the pixels
// through): the worker's next image is decoded while it runs, as soon as it
// starts.
constexpr double kShortestPausedRun = 1.5;

// The run in hand of a worker, for the decode of the image after it.
struct RunClock {
  std::mutex lock;
  std::condition_variable changed;
  bool started = false;
  bool ended = false;
  std::chrono::system_clock::time_point startedAt;

  void Start() {
    std::lock_guard<std::mutex> hold(lock);
    started = true;
    startedAt = std::chrono::system_clock::now();
    changed.notify_all();
  }
  void End() {
    std::lock_guard<std::mutex> hold(lock);
    ended = true;
    changed.notify_all();
  }
  // Until the run is due to end within the lead (on the whole second its
  // pause ends on), or has ended (a stop ends it too).
  void WaitForTheEnd() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return started || ended; });
    using namespace std::chrono;
    const auto due = floor<seconds>(startedAt) +
                     duration_cast<system_clock::duration>(
                         duration<double>(kPauseCycleSeconds - kDecodeLeadSeconds));
    changed.wait_until(hold, due, [this] { return ended; });
  }
};

// Waits the delay, or less when a stop comes.
void WaitUnlessStopped(double seconds) {
  if (seconds <= 0) return;
  pollfd stop{StopDescriptor(), POLLIN, 0};
  poll(&stop, 1, static_cast<int>(seconds * 1000));
}

// A host, started after the delay unless a stop came first.
Outcome StartAfter(const HostLaunch& launch, double delay, HostProcess* host) {
  WaitUnlessStopped(delay);
  return host->Start(launch);
}

// A worker's images go through three steps at once: while its host runs
// one, the one before is saved and the next decoded, so the host waits on
// neither. An image lies in a pixel slot of the batch's pool from its decode
// to its save; the next one is decoded shortly before the run in hand is due
// to end (RunClock), so a worker holds a second image only then, and while
// its last one is saved. The worker's own host starts (after its turn in the
// stagger) while its first image decodes. Every image taken gets its result
// slot, stopped or not.
void Work(const BatchPlan& plan, Shared* shared, SlotPool* pool, std::size_t worker,
          HostProcess* given, double startDelay) {
  std::unique_ptr<HostProcess> own;
  HostProcess* host = plan.look != nullptr ? nullptr : given;
  bool restarted = false;
  // A series maps its images in the command, with no host to share with.
  const bool slots = plan.look == nullptr;
  auto decode = [&plan, pool, slots](std::size_t i) {
    auto hand = std::make_shared<ImageInHand>();
    hand->slot = slots ? pool->Take() : nullptr;
    hand->index = i;
    // Each index is taken once, so its entry is this worker's alone.
    if (plan.decoded != nullptr && i < plan.decoded->size() && (*plan.decoded)[i].width > 0) {
      AdoptStep(hand.get(), std::move((*plan.decoded)[i]), plan.jobs[i].input, plan.settings);
      return hand;
    }
    DecodeStep(hand.get(), plan.jobs[i].input, plan.settings);
    return hand;
  };
  std::optional<std::size_t> current = Take(plan, shared, pool, worker);
  std::future<std::shared_ptr<ImageInHand>> decoding;
  // At the worker's turn, with its host: the first decodes of a few hundred
  // workers at once would hold up the first workers' runs as much as the
  // last ones'.
  if (current) {
    decoding = std::async(std::launch::async, [decode, startDelay, i = *current] {
      WaitUnlessStopped(startDelay);
      return decode(i);
    });
  }
  std::future<Outcome> starting;
  if (current && host == nullptr && plan.look == nullptr) {
    own = std::make_unique<HostProcess>();
    starting = std::async(std::launch::async, StartAfter, std::cref(plan.launch), startDelay,
                          own.get());
  }
  // Until a run shows the module's pause, the next decode waits for it.
  bool paused = slots;
  std::shared_future<void> saving;
  while (current) {
    std::shared_ptr<ImageInHand> hand = decoding.get();
    auto clock = std::make_shared<RunClock>();
    std::optional<std::size_t> next = Take(plan, shared, pool);
    if (next) {
      decoding = std::async(std::launch::async, [decode, clock, paused, i = *next] {
        if (paused) clock->WaitForTheEnd();
        return decode(i);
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
      // A slot the host does not map sends its pixels through the pipes.
      if (hand->slot != nullptr) host->Share(*hand->slot);
      clock->Start();
      const auto ran = std::chrono::steady_clock::now();
      HostStep(hand.get(), host, job.input, plan.settings);
      paused = std::chrono::duration<double>(std::chrono::steady_clock::now() - ran).count() >=
               kShortestPausedRun;
    } else if (hand->decoded) {
      // Stopped, or a host broke: not done, and not failed. After a broken
      // host that is no stop, and the count says so.
      hand->decoded = false;
      hand->result.status = RunStatus::kStopped;
      leftForBroken = !shared->stopped.load();
    }
    clock->End();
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
        starting = std::async(std::launch::async, StartAfter, std::cref(plan.launch), 0.0,
                              own.get());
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
    saving = std::async(std::launch::async, [shared, pool, i, hand, &job, &plan, leftForBroken] {
               SaveStep(hand.get(), job.output, plan.settings);
               pool->GiveBack(hand->slot);
               hand->slot = nullptr;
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
  // Each image takes a slot once, in its decode (a series' none), and the
  // pool lets go of the slots given back after the last.
  SlotPool pool(SlotsFor(workers), plan.look == nullptr ? plan.jobs.size() : 0);
  // The first image of each worker is its own (see Take).
  shared.next.store(static_cast<std::size_t>(workers));
  RaiseOpenFileLimit();
  // Each worker decodes and saves on threads of its own, beside its host's
  // run (libjpeg and libpng work on one thread anyway); libvips' pool of
  // threads for each would only add threads and their buffers.
  vips_concurrency_set(1);
  // A batch of one round gains nothing from a stagger, and would wait for it;
  // a series has no hosts, and no pauses to spread.
  bool stagger = plan.look == nullptr && plan.jobs.size() > static_cast<std::size_t>(workers);
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) {
    double delay = stagger ? kPauseCycleSeconds * w / workers : 0;
    threads.emplace_back(Work, std::cref(plan), &shared, &pool, static_cast<std::size_t>(w),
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
